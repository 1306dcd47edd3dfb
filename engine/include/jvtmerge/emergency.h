// What the process does when it must stop in the middle of a run: a signal (on Windows a console
// event) or memory running out. One module owns the output's pending temporary file, the handlers
// that remove it, and the texts that say that memory ran out, in the front end's form.
#pragma once

#include <string_view>

namespace jvtmerge {

// Shows the user that memory ran out; `text` is UTF-8. It runs with the memory reserve freed and
// must need little more; the process then ends with ExitNotWritten.
using OutOfMemoryReport = void (*)(std::string_view text);

// How a front end says that memory ran out: the message as RenderMessage words it ("メモリが足りま
// せん"), and the file the run was working on when it knows it.
enum class OutOfMemoryForm {
    Lines, // for a stream: the program's name before the first line, every line ended
    Box,   // for a box: the lines without the program's name, the last one not ended
};

// For a front end, first thing in main, before anything else allocates: installs the new-handler
// and the signal handlers. Memory running out is said in `form`, with `program` ("jvtmerge-cli: ",
// at most 64 bytes) before the first line of Lines, and through `report`; each run prepares the
// texts that name its files, since nothing can be allocated then. A terminating signal (SIGHUP,
// SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL,
// SIGPWR, SIGSTKFLT and the real-time ones; on Windows Ctrl-C, Ctrl-Break and closing the console)
// removes the pending temporary file and ends the process with 128 + its number; a fault (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) removes it and is raised again as it would have
// acted. SIGXFSZ and SIGPIPE are ignored, so that a write past a size limit or to a closed pipe
// fails instead of killing the run. A signal the process was started ignoring stays ignored. Null
// `report`: stderr.
void InstallEmergencyHandlers(std::string_view program, OutOfMemoryForm form,
                              OutOfMemoryReport report = nullptr);

// After a merge in a program that goes on: a signal held back while the run put its new file in
// place acts now. The command line never calls it, and so keeps such a signal waiting until it
// exits; a run that has replaced its output has succeeded. A run that held signals back and then
// could not put its file in place releases them itself, so that such a signal ends the run as it
// would have: the temporary file removed, 128 + its number.
void ReleaseInterrupts();

} // namespace jvtmerge
