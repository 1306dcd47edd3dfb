// What the command line needs on Windows only: its arguments as UTF-8, UTF-8 text written so that
// a console or a redirected stream shows it, and its usage in a message box when it was started
// from Explorer.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace jvtmerge::cli {

// Chooses, once for the run and before it prints, how a redirected stdout and stderr are
// written: in the system's ANSI code page when that holds every character of `texts` (all that
// the run may print), so that `type` shows a saved message, and otherwise in UTF-8, which holds
// them all. Until it is called, UTF-8.
void ChooseRedirectedEncoding(std::string_view texts);

// Writes UTF-8 text to stdout or stderr: as UTF-16 through the console when the stream is one
// (whatever its code page); otherwise unbuffered, in the encoding chosen for the run, with each
// "\n" written as "\r\n". False when not all of it could be written.
bool WriteUtf8(std::FILE* stream, std::string_view text);

// What the message box says to someone who started the program from Explorer: that it is run
// from a console, that jvtmerge.exe is the window, and the first form of the command in `usage`,
// which is the whole --help text; its lines broken by the program where Japanese lines break.
std::string UsageBoxText(std::string_view usage);

// Runs `run` on the arguments; but started from Explorer with none, shows UsageBoxText in a
// message box instead, which stays until it is closed, and returns the usage error's status.
int RunOrShowUsage(int argc, wchar_t** argv, std::string_view usage,
                   const std::function<int(const std::vector<std::string>&)>& run);

} // namespace jvtmerge::cli
