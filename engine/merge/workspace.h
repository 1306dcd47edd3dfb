// The workspace: the one record that a run's procedures work on, holding the merged timetable
// as it is read (every table a range of the input bytes), the reader's state, and where each
// input file's stations and trains start. One for all of a front end's runs.
#pragma once

#include "format/timetable_cells.h"
#include "jvtmerge/merge.h"
#include "text/timetable_text.h"

#include <array>
#include <string_view>
#include <vector>

namespace jvtmerge {

inline constexpr int MaxStations = 500; // in all, every file's together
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

enum RecordStageState : int {
    StageNothingOpen = 0,
    StageOpensRecord = 1,  // the next line or field opens a record: the title line, a train's head
    StageInsideRecord = 2, // after the title line, or in a train's times
};

using StationRow = std::array<TextRange, StationColumns>;
using HeadRow = std::array<TextRange, HeadColumns>;

// One record of the merged file in the order it is written: a train row of the direction and,
// when trains were joined into one, the first row joined to it, whose cells (and those of the
// rows the direction's JoinedAfter chains after it) fill the first one's empty ones.
struct TrainRecordRef {
    int Row = 0;
    int JoinedRow = 0; // 0: none
};

// One element for each direction, indexed by Direction: down, then up.
template <class T> struct PerDirection {
    std::array<T, 2> Items{};

    constexpr T& operator[](Direction direction) {
        return Items[static_cast<std::size_t>(direction)];
    }
    constexpr const T& operator[](Direction direction) const {
        return Items[static_cast<std::size_t>(direction)];
    }
    constexpr T* begin() { return Items.data(); }
    constexpr T* end() { return Items.data() + Items.size(); }
    constexpr const T* begin() const { return Items.data(); }
    constexpr const T* end() const { return Items.data() + Items.size(); }
};

inline constexpr Direction Directions[] = {Direction::Down, Direction::Up};

// Whether a section holds trains, and then which direction's.
inline bool IsTrainSection(SectionState section) {
    return section == SectionDownTrains || section == SectionUpTrains;
}
inline Direction TrainSectionDirection(SectionState section) {
    return section == SectionDownTrains ? Direction::Down : Direction::Up;
}

// Where a pass stands in its file and what it has found: reset whole, with `= {}`, for each run.
struct ReaderState {
    int StationOffset = 0;
    SectionState CurrentSection = SectionBetween;
    RecordStageState RecordStage = StageNothingOpen;
    int HeadColumn = 0;
    int TimeColumn = 0;
    bool FormatError = false;
    FormatRule FormatFault = FormatRule::None; // which rule the line that set FormatError broke
    LimitKind LimitExceeded = LimitKind::None;
    Direction LimitDirection = Direction::Down; // for LimitKind::Trains
    // The input this pass reads: the up-side file's pass keeps the title and the line types.
    RunFile File = RunFile::Input(0);
    // The next station line of this pass is the station it shares with the file before it:
    // compared with the last station stored, not stored again.
    bool SharedStationPending = false;
    // That line named another station: the pass stops there.
    bool SharedStationMismatch = false;
    // The line-type lines this pass read, taken or read over.
    int LineTypeLines = 0;
    TextRange CurrentLine;
};

// The trains of one direction, every file's, in the order they were read.
struct TrainTables {
    // Row k of a table is element k - 1. Each takes memory as rows are read, up to its capacity.
    std::vector<HeadRow> HeadTable;
    std::vector<TimeRow> TimeTable;
    int TrainCount = 0;
    // The records to write, when the trains were arranged; empty: every row in its order.
    std::vector<TrainRecordRef> RecordOrder;
    // For a record that joins more than two trains: the row joined after row r is element r - 1,
    // 0 for none. Empty while no record joins more than two.
    std::vector<int> JoinedAfter;
};

// Calls `each` with every row of `trains` that `record` holds, in the order they were joined.
template <class Each>
void ForEachRecordRow(const TrainTables& trains, TrainRecordRef record, Each each) {
    each(record.Row);
    const std::vector<int>& after = trains.JoinedAfter;
    for (int row = record.JoinedRow; row != 0; row = static_cast<std::size_t>(row) <= after.size()
                                                         ? after[static_cast<std::size_t>(row - 1)]
                                                         : 0) {
        each(row);
    }
}

struct MergeWorkspace {
    // Every input file read, one after the other, checked and rewritten to the codes the system's
    // converter writes; every cell of the tables is a range of it.
    InputBuffer InputText;

    // Row k of a table is element k - 1. Each takes memory as rows are read, up to its capacity.
    std::vector<StationRow> StationTable;
    std::vector<TextRange> LineTypeTable;
    PerDirection<TrainTables> Trains;
    // The lines of every train's times, both directions', in the order they were read, for the
    // writer: not kept when the run writes nothing.
    std::vector<TimeLine, PresentAllocator<TimeLine>> TimeLineTable;
    bool KeepTimeLines = true;
    // Per input file read, in order.
    struct FileStart {
        PerDirection<int> Trains; // the trains stored before it in each direction
        int SharedColumn = 0;     // the station column it shares with the file before it, 0: none
        int Stations = 0;         // the stations stored before it
        // For a report:
        int Input = 0;               // its index among the run's paths
        std::uint32_t ByteStart = 0; // where its bytes start in InputText
        int LineTypeLines = 0;       // the line-type lines its pass read
    };
    std::vector<FileStart> FileStarts;

    int StationCount = 0;
    int LineTypeCount = 0;
    TextRange TitleLine;
    ReaderState Reader;
};

// Empties every table and sets every counter, state field and text back to its start value.
void ResetWorkspace(MergeWorkspace& workspace);

// Resets the workspace and gives back the memory of its input and its tables, for a run that has
// written its merged file and needs the memory for something else (its report).
void ReleaseWorkspace(MergeWorkspace& workspace);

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

} // namespace jvtmerge
