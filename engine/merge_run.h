// The merge: the workspace that holds the merged timetable, the run that fills it from the two
// input files and writes it out, and the dispatch of each input line by section state.
#pragma once

#include "arrange_trains.h"
#include "byte_sink.h"
#include "merge_problem.h"
#include "timetable_cells.h"
#include "timetable_text.h"

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace jvtmerge {

inline constexpr int MaxStations = 500; // in all, both files together
inline constexpr int MaxLineTypes = 18;
inline constexpr int MaxTrainsPerDirection = 2000;
inline constexpr int MaxTimeColumns = 500;
inline constexpr int StationColumns = 2; // name, attributes
inline constexpr int HeadColumns = 5;    // four head fields, then the remark

// Both inputs are kept in one buffer whose offsets fit a cell's 32 bits.
static_assert(2 * MaxInputFileBytes < (std::uintmax_t{1} << 32), "cells address both inputs");

enum SectionState : int {
    SectionBetween = 0,
    SectionTitle = 1,
    SectionStations = 2,
    SectionLineTypes = 3,
    SectionDownTrains = 4,
    SectionUpTrains = 5,
};

enum RecordStageState : int {
    StageNothingOpen = 0,
    StageOpensRecord = 1,  // the next line or field opens a record: the title line, a train's head
    StageInsideRecord = 2, // after the title line, or in a train's times
};

using StationRow = std::array<TextRange, StationColumns>;
using HeadRow = std::array<TextRange, HeadColumns>;

// One record of the merged file in the order it is written: a train row of the direction and,
// when two trains were joined into one, the row whose cells fill the first one's empty ones.
struct TrainRecordRef {
    int Row = 0;
    int JoinedRow = 0; // 0: none
};

struct MergeWorkspace {
    // Both input files, one after the other, checked and rewritten to the codes the system's
    // converter writes; every cell of the tables is a range of it.
    InputBuffer InputText;

    // Row k of a table is element k - 1. Each takes memory as rows are read, up to its capacity.
    std::vector<StationRow> StationTable;
    std::vector<TextRange> LineTypeTable;
    std::vector<HeadRow> DownHeadTable;
    std::vector<TimeRow> DownTimeTable;
    std::vector<HeadRow> UpHeadTable;
    std::vector<TimeRow> UpTimeTable;
    // The lines of every train's times, both directions', in the order they were read, for the
    // writer: not kept when the run writes nothing.
    std::vector<TimeLine, PresentAllocator<TimeLine>> TimeLineTable;
    bool KeepTimeLines = true;
    // The records to write per direction, when the trains were arranged; empty: every row in
    // its order.
    std::vector<TrainRecordRef> DownRecordOrder;
    std::vector<TrainRecordRef> UpRecordOrder;

    int StationCount = 0;
    int LineTypeCount = 0;
    int DownTrainCount = 0;
    int UpTrainCount = 0;
    int StationOffset = 0;
    int CurrentSection = SectionBetween;
    int RecordStage = StageNothingOpen;
    int HeadColumn = 0;
    int TimeColumn = 0;
    bool FormatError = false;
    FormatRule FormatFault = FormatRule::None; // which rule the line that set FormatError broke
    LimitKind LimitExceeded = LimitKind::None;
    Direction LimitDirection = Direction::Down; // for LimitKind::Trains
    int PassNumber = 0;
    TextRange TitleLine;
    TextRange CurrentLine;
};

// Empties every table and sets every counter, state field and text back to its start value.
void ResetWorkspace(MergeWorkspace& workspace);

// The text of a range of the workspace's input.
inline std::string_view TextOf(const MergeWorkspace& workspace, TextRange range) {
    return std::string_view(workspace.InputText).substr(range.Start, range.Length);
}

// Cells by row and column, counting from 1; empty for a cell never written and for any position
// outside the table. TimeCell walks the row's record, so it is for tests and single look-ups.
std::string_view StationCell(const MergeWorkspace& workspace, int row, int column);
std::string_view LineTypeCell(const MergeWorkspace& workspace, int row);
std::string_view HeadCell(const MergeWorkspace& workspace, Direction direction, int row,
                          int column);
std::string_view TimeCell(const MergeWorkspace& workspace, Direction direction, int row,
                          int column);

struct MergePaths {
    std::filesystem::path UpSidePath;
    std::filesystem::path DownSidePath; // may be empty: the up-side file is written out alone
    std::filesystem::path OutputPath;
};

enum class MergeOutcome {
    NoUpSideFile,      // the up-side path is empty: nothing was read or written
    Merged,            // read whole and written (with CheckOnly: read whole, nothing written)
    MergedWithWarning, // written with what was read, after a format warning
    NotWritten,        // the run stopped on an error; an existing output file is untouched
};

struct MergeResult {
    MergeOutcome Outcome = MergeOutcome::NoUpSideFile;
    int StationCount = 0; // what the merged file holds: a joined pair is one train
    int DownTrainCount = 0;
    int UpTrainCount = 0;
    MergeProblem Problem;      // for MergedWithWarning the warning, for NotWritten the failure
    ArrangeReport Arrangement; // what joining did, unless the run stopped before it
};

// Process exit statuses of the command line, one for each way a run can end.
enum ExitStatus : int {
    ExitMerged = 0,
    ExitMergedWithWarning = 1,
    ExitUsage = 2,
    ExitNotWritten = 3,
};

ExitStatus ExitStatusFor(MergeOutcome outcome);

using WarningCallback = std::function<void(const MergeProblem&)>;

struct MergeOptions {
    // Told once of a format warning, as soon as it is met.
    WarningCallback ShowWarning;
    // Where the merged bytes go instead of a file at OutputPath; the run commits it when the
    // whole file is written. Null: the output file.
    ByteSink* Output = nullptr;
    // Read and report as a merge would, and write nothing at all.
    bool CheckOnly = false;
    // How the trains of each direction are paired, joined and ordered; none of it by default.
    ArrangeOptions Arrange;
};

// Resets the workspace, reads the up-side file and then the down-side file, and writes the merged
// file. A format error in either file is passed to ShowWarning once, and the merged file is still
// written with what was read before it. An unreadable or undecodable input, a capacity passed, or
// an output that must not or cannot be written ends the run with NotWritten and its problem, and
// no file is created or changed. An output that is a link is followed; one that is not a regular
// file, or is read-only, is refused before anything is read.
// Between reading and writing, also after a format warning and with CheckOnly, the trains are
// arranged as Arrange says.
MergeResult RunMerge(MergeWorkspace& workspace, const MergePaths& paths,
                     const MergeOptions& options = {});

// Starts pass `passNumber` (1 the up side, 2 the down side) over input bytes that the caller then
// appends to InputText: sets the section state, the offsets and the pass's start.
void BeginPass(MergeWorkspace& workspace, int passNumber, TimetableReader& input);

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
// it is Complete, `problem` says why it ended, with the line and its number.
PassEnd ReadPassText(MergeWorkspace& workspace, TimetableReader& input, MergeProblem& problem);

// Reads the next line of `input` into CurrentLine and hands it to the current section's handler.
void ReadLine(MergeWorkspace& workspace, TimetableReader& input);

// Ends the pass at the end of its file: an open train section is closed there.
void EndPass(MergeWorkspace& workspace);

// Writes the whole merged file, every station and train of the workspace with the line types
// (only the up-side file's are ever stored), and hands the last of it to the sink; committing is
// the caller's. False with `output.Error` set when the sink failed.
bool WriteMergedFile(TimetableWriter& output, const MergeWorkspace& workspace);

} // namespace jvtmerge
