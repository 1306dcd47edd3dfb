// How jvtmerge.exe says that memory ran out: in a message box, since it has no console.
#pragma once

#include <string_view>

namespace jvtmerge::win32 {

// The report for PrepareForEmergencies: `text` (UTF-8) in a system-modal box with the stop icon
// and an OK button, titled as the engine titles the message. Needs no memory of the process's
// heap, which has run out. Returns once the box is closed, or at once when none can be shown.
void ShowOutOfMemoryBox(std::string_view text);

} // namespace jvtmerge::win32
