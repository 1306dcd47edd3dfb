// The train sections: train records with their continuation lines and remarks, read into one
// direction's head and time tables and written back with one time per merged station.
#include "train_sections.h"

#include "head_sections.h"

#include <algorithm>
#include <cstring>

namespace jvtmerge {

namespace {

constexpr std::string_view ContinuationMark = "\\";
constexpr char RemarkMark = '%';
constexpr char Tab = '\t';
constexpr int TimesPerLine = 12;
// Ends a line inside a record: the continuation mark, the line end, and the TAB that opens the
// next.
constexpr std::string_view LineBreak = "\\\r\n\t";

struct DirectionTables {
    std::vector<HeadRow>& Head;
    std::vector<TimeRow>& Time;
    int& Count;
};

DirectionTables TablesOf(MergeWorkspace& workspace, Direction direction) {
    if (direction == Direction::Down) {
        return {workspace.DownHeadTable, workspace.DownTimeTable, workspace.DownTrainCount};
    }
    return {workspace.UpHeadTable, workspace.UpTimeTable, workspace.UpTrainCount};
}

bool IsRemark(std::string_view field) {
    return !field.empty() && field.front() == RemarkMark;
}

TextRange RangeOf(std::size_t start, std::size_t length) {
    return {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(length)};
}

// The cells of one row in column order, asked for column by column.
class ColumnReader {
public:
    ColumnReader(std::string_view text, const TimeRow& row) : cursor_(text, row) { Advance(); }

    // The cell of `column`; columns must be asked in increasing order.
    std::string_view Cell(int column) {
        while (has_ && column_ < column) {
            Advance();
        }
        return has_ && column_ == column ? cell_ : std::string_view();
    }

private:
    void Advance() { has_ = cursor_.Next(cell_, column_); }

    TimeCellCursor cursor_;
    std::string_view cell_;
    int column_ = 0;
    bool has_ = false;
};

} // namespace

void ReadTrainLine(MergeWorkspace& workspace, Direction direction) {
    const TextRange range = workspace.CurrentLine;
    if (range.Length == 0) {
        CloseTrainSection(workspace);
        return;
    }
    DirectionTables tables = TablesOf(workspace, direction);
    const std::string_view line = TextOf(workspace, range);
    const std::size_t n = line.size();

    // The last time field of this line: whether it was one, its text, and whether it fell past
    // the last time column, where only a continuation mark or a remark may stand.
    bool wroteTime = false;
    std::string_view lastTime;
    bool lastPastCapacity = false;

    std::size_t start = 0;
    std::size_t j = 0;
    while (j < n) {
        // No trail byte of a double-byte character is a comma.
        const void* comma = std::memchr(line.data() + j, ',', n - j);
        j = comma != nullptr
                ? static_cast<std::size_t>(static_cast<const char*>(comma) - line.data())
                : n;
        std::string_view field = line.substr(start, j - start);
        if (workspace.RecordStage == StageOpensRecord) {
            if (workspace.HeadColumn == 1) {
                if (tables.Count >= MaxTrainsPerDirection) {
                    workspace.LimitExceeded = LimitKind::Trains;
                    workspace.LimitDirection = direction;
                    return;
                }
                tables.Head.emplace_back();
                tables.Time.emplace_back();
                ++tables.Count;
            }
            tables.Head.back()[static_cast<std::size_t>(workspace.HeadColumn - 1)] =
                RangeOf(range.Start + start, field.size());
            if (workspace.HeadColumn == 4) {
                workspace.RecordStage = StageInsideRecord;
                workspace.TimeColumn = workspace.StationOffset + 1;
                TimeRow& times = tables.Time.back();
                times.Fields = RangeOf(range.Start + std::min(j + 1, n), 0);
                times.FirstColumn = workspace.TimeColumn;
            }
            ++workspace.HeadColumn;
        } else if (workspace.RecordStage == StageInsideRecord) {
            if (!field.empty() && field.front() == Tab) {
                field.remove_prefix(1);
            }
            if (lastPastCapacity) {
                // A field followed the one past the last column, so that one was a time.
                workspace.LimitExceeded = LimitKind::TimeColumns;
                return;
            }
            lastPastCapacity = workspace.TimeColumn > MaxTimeColumns;
            wroteTime = true;
            lastTime = field;
            ++workspace.TimeColumn;
        } else {
            workspace.FormatError = true;
            workspace.FormatFault = FormatRule::FieldOutsideRecord;
            break;
        }
        ++j;
        start = j;
    }

    // A line that wrote no time (a head of four fields or fewer) leaves its record complete.
    if (wroteTime) {
        TimeRow& times = tables.Time.back();
        times.Fields.Length = range.Start + range.Length - times.Fields.Start;
        if (lastTime == ContinuationMark) {
            // The next line's first time takes this column, overwriting the mark.
            --workspace.TimeColumn;
            workspace.RecordStage = StageInsideRecord;
            return;
        }
        if (IsRemark(lastTime)) {
            tables.Head.back()[static_cast<std::size_t>(workspace.HeadColumn - 1)] =
                RangeOf(static_cast<std::size_t>(lastTime.data() - workspace.InputText.data()),
                        lastTime.size());
            times.EndsInRemark = true;
        } else if (lastPastCapacity) {
            workspace.LimitExceeded = LimitKind::TimeColumns;
            return;
        }
    }
    workspace.HeadColumn = 1;
    workspace.RecordStage = StageOpensRecord;
}

void CloseTrainSection(MergeWorkspace& workspace) {
    // StageInsideRecord between lines means the last line ended in a continuation mark.
    if (workspace.RecordStage == StageInsideRecord && workspace.TimeColumn > MaxTimeColumns) {
        workspace.LimitExceeded = LimitKind::TimeColumns;
    }
    workspace.CurrentSection = SectionBetween;
}

void WriteTrainRecord(TimetableWriter& output, const MergeWorkspace& workspace, Direction direction,
                      TrainRecordRef record, int stationCount) {
    const bool down = direction == Direction::Down;
    const std::vector<HeadRow>& heads = down ? workspace.DownHeadTable : workspace.UpHeadTable;
    const std::vector<TimeRow>& times = down ? workspace.DownTimeTable : workspace.UpTimeTable;
    const std::string_view text = workspace.InputText;
    const HeadRow& head = heads[static_cast<std::size_t>(record.Row - 1)];
    for (std::size_t c = 0; c < 4; ++c) {
        output.Write(TextOf(workspace, head[c]));
        output.Write(',');
    }
    ColumnReader first(text, times[static_cast<std::size_t>(record.Row - 1)]);
    const bool joined = record.JoinedRow != 0;
    const TimeRow none;
    ColumnReader second(text,
                        joined ? times[static_cast<std::size_t>(record.JoinedRow - 1)] : none);
    const auto cell = [&](int k) {
        const std::string_view own = first.Cell(k);
        return joined && own.empty() ? second.Cell(k) : own;
    };
    int k = 1;
    for (; k < stationCount; ++k) {
        // Twelve times to a line, but never a break before the last time.
        if (k != 1 && (k - 1) % TimesPerLine == 0) {
            output.Write(LineBreak);
        }
        output.Write(cell(k));
        output.Write(',');
    }
    output.Write(cell(k));
    std::string_view remark = TextOf(workspace, head[HeadColumns - 1]);
    if (remark.empty() && joined) {
        remark = TextOf(workspace,
                        heads[static_cast<std::size_t>(record.JoinedRow - 1)][HeadColumns - 1]);
    }
    if (!remark.empty()) {
        output.Write(std::string_view(",\\\r\n\t"));
        output.Write(remark);
    }
    output.WriteLineEnd();
}

void WriteTrainSection(TimetableWriter& output, const MergeWorkspace& workspace,
                       Direction direction, int trainCount, int stationCount) {
    const bool down = direction == Direction::Down;
    output.WriteLine(down ? DownTrainsHeader : UpTrainsHeader);
    const std::vector<TrainRecordRef>& order =
        down ? workspace.DownRecordOrder : workspace.UpRecordOrder;
    if (order.empty()) {
        for (int t = 1; t <= trainCount; ++t) {
            WriteTrainRecord(output, workspace, direction, {t, 0}, stationCount);
        }
        return;
    }
    for (const TrainRecordRef record : order) {
        WriteTrainRecord(output, workspace, direction, record, stationCount);
    }
}

} // namespace jvtmerge
