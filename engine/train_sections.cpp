// The train sections: train records with their continuation lines and remarks, read into one
// direction's head and time tables and written back with one time per merged station.
#include "train_sections.h"

#include "head_sections.h"

#include <algorithm>

namespace jvtmerge {

namespace {

constexpr std::u16string_view ContinuationMark = u"\\";
constexpr char16_t RemarkMark = u'%';
constexpr char16_t Tab = u'\t';
constexpr int TimesPerLine = 12;
// Ends a line inside a record: the continuation mark, the line end, and the TAB that opens the
// next.
constexpr std::u16string_view LineBreak = u"\\\r\n\t";

struct DirectionTables {
    TextTable& Head;
    TextTable& Time;
    int& Count;
};

DirectionTables TablesOf(MergeWorkspace& workspace, Direction direction) {
    if (direction == Direction::Down) {
        return {workspace.DownHeadTable, workspace.DownTimeTable, workspace.DownTrainCount};
    }
    return {workspace.UpHeadTable, workspace.UpTimeTable, workspace.UpTrainCount};
}

bool IsRemark(std::u16string_view field) {
    return !field.empty() && field.front() == RemarkMark;
}

} // namespace

void ReadTrainLine(MergeWorkspace& workspace, Direction direction) {
    const std::u16string_view line = workspace.CurrentLine;
    if (line.empty()) {
        CloseTrainSection(workspace);
        return;
    }
    DirectionTables tables = TablesOf(workspace, direction);
    const std::size_t n = line.size();

    // The last time field of this line: whether it was one, its text, and whether it fell past
    // the last time column, where only a continuation mark or a remark may stand.
    bool wroteTime = false;
    std::u16string_view lastTime;
    bool lastPastCapacity = false;

    std::size_t start = 0;
    std::size_t j = 0;
    while (j < n) {
        while (j < n && line[j] != u',') {
            ++j;
        }
        std::u16string_view field = line.substr(start, j - start);
        if (workspace.RecordStage == 1) {
            if (workspace.HeadColumn == 1) {
                if (tables.Count >= MaxTrainsPerDirection) {
                    workspace.LimitExceeded = LimitKind::Trains;
                    workspace.LimitDirection = direction;
                    return;
                }
                ++tables.Count;
            }
            StoreCell(tables.Head, tables.Count, workspace.HeadColumn, field);
            if (workspace.HeadColumn == 4) {
                workspace.RecordStage = 2;
                workspace.TimeColumn = workspace.StationOffset + 1;
            }
            ++workspace.HeadColumn;
        } else if (workspace.RecordStage == 2) {
            if (!field.empty() && field.front() == Tab) {
                field.remove_prefix(1);
            }
            if (lastPastCapacity) {
                // A field followed the one past the last column, so that one was a time.
                workspace.LimitExceeded = LimitKind::TimeColumns;
                return;
            }
            lastPastCapacity = workspace.TimeColumn > MaxTimeColumns;
            if (!lastPastCapacity) {
                StoreCell(tables.Time, tables.Count, workspace.TimeColumn, field);
            }
            wroteTime = true;
            lastTime = field;
            ++workspace.TimeColumn;
        } else {
            workspace.FormatError = true;
            break;
        }
        ++j;
        start = j;
    }

    // A line that wrote no time (a head of four fields or fewer) leaves its record complete.
    if (wroteTime && lastTime == ContinuationMark) {
        // The next line's first time takes this column, overwriting the mark.
        --workspace.TimeColumn;
        workspace.RecordStage = 2;
        return;
    }
    if (wroteTime && IsRemark(lastTime)) {
        StoreCell(tables.Head, tables.Count, workspace.HeadColumn, lastTime);
        StoreCell(tables.Time, tables.Count, workspace.TimeColumn - 1, u"");
    } else if (lastPastCapacity) {
        workspace.LimitExceeded = LimitKind::TimeColumns;
        return;
    }
    workspace.HeadColumn = 1;
    workspace.RecordStage = 1;
}

void CloseTrainSection(MergeWorkspace& workspace) {
    // RecordStage 2 between lines means the last line ended in a continuation mark.
    if (workspace.RecordStage == 2 && workspace.TimeColumn > MaxTimeColumns) {
        workspace.LimitExceeded = LimitKind::TimeColumns;
    }
    workspace.CurrentSection = SectionBetween;
}

void WriteTrainRecord(TimetableWriter& output, const TextTable& headTable,
                      const TextTable& timeTable, int row, int stationCount) {
    for (int c = 1; c <= 4; ++c) {
        WriteText(output, CellText(headTable, row, c));
        WriteText(output, u",");
    }
    // The times go straight into the writer's pending text: room for them first, then the copies.
    const std::span<const std::uint32_t> cells = RowCells(timeTable, row);
    const auto time = [&](int k) {
        return static_cast<std::size_t>(k) <= cells.size()
                   ? TextOf(timeTable, cells[static_cast<std::size_t>(k - 1)])
                   : std::u16string_view();
    };
    const int last = std::max(stationCount, 1);
    std::size_t room = 0;
    for (int k = 1; k <= last; ++k) {
        room += time(k).size();
    }
    // Besides itself, each time brings at most a comma and a line break.
    room += static_cast<std::size_t>(last) * (1 + LineBreak.size());
    char16_t* out = BeginText(output, room);
    const auto copy = [&out](std::u16string_view text) {
        for (const char16_t c : text) {
            *out++ = c;
        }
    };
    int k = 1;
    for (; k < stationCount; ++k) {
        // Twelve times to a line, but never a break before the last time.
        if (k != 1 && (k - 1) % TimesPerLine == 0) {
            copy(LineBreak);
        }
        copy(time(k));
        *out++ = u',';
    }
    copy(time(k));
    EndText(output, out);
    const std::u16string_view remark = CellText(headTable, row, HeadColumns);
    if (!remark.empty()) {
        WriteText(output, u",\\");
        WriteLineEnd(output);
        WriteText(output, u"\t");
        WriteText(output, remark);
    }
    WriteLineEnd(output);
}

void WriteTrainSection(TimetableWriter& output, const MergeWorkspace& workspace,
                       Direction direction, int trainCount, int stationCount) {
    const bool down = direction == Direction::Down;
    WriteLine(output, down ? DownTrainsHeader : UpTrainsHeader);
    const TextTable& head = down ? workspace.DownHeadTable : workspace.UpHeadTable;
    const TextTable& time = down ? workspace.DownTimeTable : workspace.UpTimeTable;
    for (int t = 1; t <= trainCount; ++t) {
        WriteTrainRecord(output, head, time, t, stationCount);
    }
}

} // namespace jvtmerge
