// What the emergency module needs of each system: its handlers installed, a file removed at once,
// and text written to stderr, all without allocating.
#pragma once

#include <filesystem>
#include <string_view>

namespace jvtmerge::emergency_platform {

// Installs the signal handlers (on Windows the console's control handler); each calls
// RemovePendingOutputNow before the process ends.
void InstallHandlers();

void RemoveFileNow(int folder, const std::filesystem::path::value_type* name);

void WriteToStderrNow(std::string_view text);

} // namespace jvtmerge::emergency_platform
