// The merge: the workspace that holds the merged timetable, the run that fills it from the two
// input files and writes it out, and the dispatch of each input line by section state.
#pragma once

#include "text_table.h"
#include "timetable_text.h"

#include <filesystem>
#include <functional>
#include <string>

namespace jvtmerge {

inline constexpr int MaxStations = 500; // in all, both files together
inline constexpr int MaxLineTypes = 18;
inline constexpr int MaxTrainsPerDirection = 2000;
inline constexpr int MaxTimeColumns = 500;
inline constexpr int StationColumns = 2; // name, attributes
inline constexpr int HeadColumns = 5;    // four head fields, then the remark

enum SectionState : int {
    SectionBetween = 0,
    SectionTitle = 1,
    SectionStations = 2,
    SectionLineTypes = 3,
    SectionDownTrains = 4,
    SectionUpTrains = 5,
};

enum class Direction { Down, Up };

// Which capacity a line would have passed; the run then stops and writes nothing.
enum class LimitKind { None, Stations, LineTypes, Trains, TimeColumns };

struct MergeWorkspace {
    TextTable StationTable = MakeTextTable(MaxStations, StationColumns);
    TextTable LineTypeTable = MakeTextTable(MaxLineTypes, 1);
    TextTable DownHeadTable = MakeTextTable(MaxTrainsPerDirection, HeadColumns);
    TextTable DownTimeTable = MakeTextTable(MaxTrainsPerDirection, MaxTimeColumns);
    TextTable UpHeadTable = MakeTextTable(MaxTrainsPerDirection, HeadColumns);
    TextTable UpTimeTable = MakeTextTable(MaxTrainsPerDirection, MaxTimeColumns);

    int StationCount = 0;
    int LineTypeCount = 0;
    int DownTrainCount = 0;
    int UpTrainCount = 0;
    int StationOffset = 0;
    int CurrentSection = SectionBetween;
    int RecordStage = 0; // 0 nothing open, 1 the next field opens a record, 2 inside a record
    int HeadColumn = 0;
    int TimeColumn = 0;
    bool FormatError = false;
    LimitKind LimitExceeded = LimitKind::None;
    Direction LimitDirection = Direction::Down; // for LimitKind::Trains
    int PassNumber = 0;
    std::u16string TitleLine;
    std::u16string CurrentLine;
};

// Empties every table and sets every counter, state field and text back to its start value.
void ResetWorkspace(MergeWorkspace& workspace);

struct MergePaths {
    std::filesystem::path UpSidePath;
    std::filesystem::path DownSidePath; // may be empty: the up-side file is written out alone
    std::filesystem::path OutputPath;
};

// A message for the user, in UTF-8: the box's title, its text, and the details below it.
struct MergeMessage {
    std::string Title;
    std::string Text;
    std::string Detail;
};

enum class MergeOutcome {
    NoUpSideFile,      // the up-side path is empty: nothing was read or written
    Merged,            // written
    MergedWithWarning, // written with what was read, after a format warning
    NotWritten,        // the run stopped on an error; an existing output file is untouched
};

struct MergeResult {
    MergeOutcome Outcome = MergeOutcome::NoUpSideFile;
    int StationCount = 0; // what the merged file holds
    int DownTrainCount = 0;
    int UpTrainCount = 0;
    MergeMessage Warning; // for MergedWithWarning: the warning that was shown
    MergeMessage Failure; // for NotWritten
};

// Process exit statuses of the command line, one for each way a run can end.
enum ExitStatus : int {
    ExitMerged = 0,
    ExitMergedWithWarning = 1,
    ExitUsage = 2,
    ExitNotWritten = 3,
};

ExitStatus ExitStatusFor(MergeOutcome outcome);

using WarningCallback = std::function<void(const MergeMessage&)>;

// Resets the workspace, reads the up-side file and then the down-side file, and writes the merged
// file. A format error in either file is passed to `showWarning` once, and the merged file is
// still written with what was read before it. An unreadable or undecodable input, a capacity
// passed, or an output that cannot be written ends the run with NotWritten and its message, and
// no file is created or changed.
MergeResult RunMerge(MergeWorkspace& workspace, const MergePaths& paths,
                     const WarningCallback& showWarning);

// Reads the next line of `input` into CurrentLine and hands it to the current section's handler.
void ReadLine(MergeWorkspace& workspace, TimetableReader& input);

} // namespace jvtmerge
