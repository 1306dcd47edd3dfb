// What the process does when it must stop in the middle of a run: a signal (on Windows a console
// event) or memory running out. One module owns the output's pending temporary file, the handlers
// that remove it, and the texts that the front end hands it for saying that memory ran out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace jvtmerge {

// Shows the user that memory ran out; `text` is UTF-8. It runs with the memory reserve freed and
// must need little more; the process then ends with ExitNotWritten.
using OutOfMemoryReport = void (*)(std::string_view text);

// For a front end, first thing in main, before anything else allocates: installs the new-handler
// (which says `outOfMemoryText`, a literal, until SetOutOfMemoryTexts gives the run's own) and the
// signal handlers. A terminating signal (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
// SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGPWR, SIGSTKFLT and the real-time ones; on
// Windows Ctrl-C, Ctrl-Break and closing the console) removes the pending temporary file and ends
// the process with 128 + its number; a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP,
// SIGSYS) removes it and is raised again as it would have acted. SIGXFSZ and SIGPIPE are
// ignored, so that a write past a size limit or to a closed pipe fails instead of killing the
// run. A signal the process was started ignoring stays ignored. Null `report`: stderr.
void InstallEmergencyHandlers(std::string_view outOfMemoryText, OutOfMemoryReport report = nullptr);

// The messages for memory running out in the next run, rendered beforehand since nothing can be
// allocated then: element 0 while the output is written (or no file is being read), element
// 1 + i while input i is read.
void SetOutOfMemoryTexts(std::vector<std::string> texts);

// After a merge in a program that goes on: a signal held back while the run put its new file in
// place acts now. The command line never calls it, and so keeps such a signal waiting until it
// exits; a run that has replaced its output has succeeded. A run that held signals back and then
// could not put its file in place releases them itself, so that such a signal ends the run as it
// would have: the temporary file removed, 128 + its number.
void ReleaseInterrupts();

} // namespace jvtmerge
