// The workspace: emptied for each run, and its cells looked up by row and column.
#include "merge/workspace.h"

namespace jvtmerge {

// Clearing a vector keeps its memory, so a workspace used for run after run need not allocate its
// tables again; ReleaseWorkspace is the call that gives it back.
void ResetWorkspace(MergeWorkspace& workspace) {
    workspace.InputText.Clear();
    workspace.LineTypeTable.clear();
    workspace.StationTable.clear();
    for (TrainTables& trains : workspace.Trains) {
        trains.HeadTable.clear();
        trains.TimeTable.clear();
        trains.TrainCount = 0;
        trains.RecordOrder.clear();
        trains.JoinedAfter.clear();
    }
    workspace.TimeLineTable.clear();
    // RunMerge sets this from its options after the reset; set before it, the choice would be lost
    // here.
    workspace.KeepTimeLines = true;
    workspace.FileStarts.clear();
    workspace.StationCount = 0;
    workspace.LineTypeCount = 0;
    workspace.TitleLine = {};
    workspace.Reader = {};
}

void ReleaseWorkspace(MergeWorkspace& workspace) {
    // The reset comes first so that counters such as StationCount and TrainCount do not go on
    // describing rows whose memory is gone.
    ResetWorkspace(workspace);
    workspace.InputText.Release();
    // Swapping with an empty temporary hands the table's memory to the temporary, which frees it
    // at the end of the statement. The decay strips the reference that decltype gives for the
    // parameter.
    const auto release = [](auto& table) { std::decay_t<decltype(table)>().swap(table); };
    release(workspace.StationTable);
    release(workspace.LineTypeTable);
    for (TrainTables& trains : workspace.Trains) {
        release(trains.HeadTable);
        release(trains.TimeTable);
        release(trains.RecordOrder);
        release(trains.JoinedAfter);
    }
    release(workspace.TimeLineTable);
    release(workspace.FileStarts);
}

namespace {

template <class Row> const Row* RowAt(const std::vector<Row>& table, int row) {
    // Row 0 needs the first test: it would pass the size test and then wrap to a huge index. With
    // three rows stored, 1 to 3 give elements 0 to 2, and 0 or 4 gives null.
    return row >= 1 && static_cast<std::size_t>(row) <= table.size()
               ? &table[static_cast<std::size_t>(row - 1)]
               : nullptr;
}

// Columns is deduced from the row's array, so each table brings its own bound: column 3 is outside
// a station row but inside a head row.
template <std::size_t Columns>
std::string_view RangeCell(const MergeWorkspace& workspace,
                           const std::vector<std::array<TextRange, Columns>>& table, int row,
                           int column) {
    const auto* cells = RowAt(table, row);
    if (cells == nullptr || column < 1 || static_cast<std::size_t>(column) > Columns) {
        return {};
    }
    return TextOf(workspace, (*cells)[static_cast<std::size_t>(column - 1)]);
}

} // namespace

std::string_view StationCell(const MergeWorkspace& workspace, int row, int column) {
    return RangeCell(workspace, workspace.StationTable, row, column);
}

std::string_view LineTypeCell(const MergeWorkspace& workspace, int row) {
    const TextRange* range = RowAt(workspace.LineTypeTable, row);
    return range != nullptr ? TextOf(workspace, *range) : std::string_view();
}

std::string_view HeadCell(const MergeWorkspace& workspace, Direction direction, int row,
                          int column) {
    return RangeCell(workspace, workspace.Trains[direction].HeadTable, row, column);
}

std::string_view TimeCell(const MergeWorkspace& workspace, Direction direction, int row,
                          int column) {
    const TimeRow* times = RowAt(workspace.Trains[direction].TimeTable, row);
    if (times == nullptr) {
        return {};
    }
    TimeCellCursor cursor(workspace.InputText, *times);
    std::string_view cell;
    int at = 0;
    // The early stop relies on the cursor giving cells in rising column order. With cells at 3 and
    // 7, a request for 5 passes 3, stops at 7 and returns empty.
    while (cursor.Next(cell, at) && at <= column) {
        if (at == column) {
            return cell;
        }
    }
    return {};
}

void WorkspaceDeleter::operator()(MergeWorkspace* workspace) const {
    delete workspace;
}

// The record's own initialisers give its start values. The handle owns it and deletes it through
// WorkspaceDeleter.
WorkspaceHandle NewWorkspace() {
    return WorkspaceHandle(new MergeWorkspace);
}

} // namespace jvtmerge
