// The engine's side of the emergency module: the file a run works on, the pending temporary files
// of the output and of its report, and the signals held back while they replace their targets.
#pragma once

#include "jvtmerge/emergency.h"
#include "jvtmerge/merge_problem.h"

#include <filesystem>
#include <vector>
#ifndef _WIN32
#include <csignal>
#endif

namespace jvtmerge {

// Renders what is said when memory runs out in a run over `inputs` (`inputCount` of them not
// empty) to `output`, with its report at `report` (empty: none), once for each file the run may be
// working on then, in the form the front end chose; nothing in a process without the handlers.
// Until the run sets one, the output is the file in work.
void PrepareOutOfMemoryTexts(const std::vector<std::filesystem::path>& inputs, int inputCount,
                             const std::filesystem::path& output,
                             const std::filesystem::path& report = {});

// Which file the run is working on, for the out-of-memory message: the input it reads, or the
// output once no input is being read; SetReportInWork while the report is made.
void SetFileInWork(RunFile file);
void SetReportInWork();

// From just before the output replaces its target: the terminating signals wait until the run
// ends (ReleaseInterrupts), so that a run whose new file is in place is not reported as
// interrupted; the output releases them at once when it fails to replace its target. Nothing is
// held in a process without the handlers.
void HoldInterrupts();

// For the output file. Registers a temporary file being written, so that every handler removes
// it: on POSIX its folder's descriptor and its name there, on Windows its full path (`folder`
// unused); the name is copied. Up to PendingOutputSlots at once (a merged file and its report):
// returns the slot it took, for ClearPendingOutput, or -1 when none is free or the name is too
// long, and then nothing is registered.
inline constexpr int PendingOutputSlots = 2;
int RegisterPendingOutput(int folder, const std::filesystem::path::value_type* name);
void ClearPendingOutput(int slot);
// Removes every registered temporary file. Safe in a signal handler and a new-handler.
void RemovePendingOutputNow();
// True while a temporary file is registered.
bool OutputPending();

#ifndef _WIN32
// The signals that end the process through its handler: those the output file blocks around the
// creation of its temporary file, so that no handler runs between creating and registering it.
sigset_t TerminatingSignals();
#endif

} // namespace jvtmerge
