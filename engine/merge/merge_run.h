// The engine's side of the merge: the passes that fill the workspace from the input files, the
// dispatch of each input line by section state, and the writing of the merged file. RunMerge
// itself is in jvtmerge/merge.h.
#pragma once

#include "jvtmerge/merge.h"
#include "merge/arrange_trains.h"
#include "merge/workspace.h"

#include <vector>

namespace jvtmerge {

// Starts the pass over input `file` (the up-side file, or any down-side file) whose bytes the
// caller then appends to InputText: sets the section state, the offsets and the pass's start.
// With `sharedStation`, the pass's first station line is the last station stored, and its times
// start in that station's column.
void BeginPass(MergeWorkspace& workspace, RunFile file, TimetableReader& input,
               bool sharedStation = false);

// Checks and rewrites the bytes appended since BeginPass. On bytes that are not code page 932
// text it returns false and fills `problem` (What, LineNumber, BadByte, LooksLikeUtf8).
bool CheckPassText(MergeWorkspace& workspace, TimetableReader& input, MergeProblem& problem);

enum class PassEnd {
    Complete,    // the whole file was read
    FormatError, // a line broke the grammar: what came before it stays read
    Failed,      // the bytes are not code page 932 text, or a capacity would be passed
};

// Reads the bytes appended since BeginPass to their end or to the first line that ends the pass:
// checks them (CheckPassText), hands each line to ReadLine, and ends the pass (EndPass). Unless
// it is Complete, `problem` says why it ended, with the line and its number. A pass that was to
// share its first station and met none fails (SharedStationRefused, with the format error that
// ended it, if one did).
// Notes that do not end the pass (a shared station's attributes that differ) go to `notes`.
PassEnd ReadPassText(MergeWorkspace& workspace, TimetableReader& input, MergeProblem& problem,
                     std::vector<MergeProblem>* notes = nullptr);

// Reads the next line of `input` into CurrentLine and hands it to the current section's handler.
void ReadLine(MergeWorkspace& workspace, TimetableReader& input);

// Ends the pass at the end of its file: an open train section is closed there.
void EndPass(MergeWorkspace& workspace);

// Writes the whole merged file, every station and train of the workspace with the line types
// (only the up-side file's are ever stored), and hands the last of it to the sink; committing is
// the caller's. False with `output.Error` set when the sink failed.
bool WriteMergedFile(TimetableWriter& output, const MergeWorkspace& workspace);

} // namespace jvtmerge
