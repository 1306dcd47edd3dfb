// The train sections: train records with their continuation lines and remarks, read into one
// direction's head and time tables and written back with one time per merged station.
#include "train_sections.h"

#include "byte_scan.h"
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

// Where the text between the cells of a record goes: before the cell of column k (from 2 on) a
// comma, and a line break when twelve times fill the line, never before the last time. All of it
// for a record of `stationCount` times, once per section, so that a run of empty cells is one copy.
class RecordLayout {
public:
    explicit RecordLayout(int stationCount)
        : stations_(stationCount), columns_(std::max(stationCount, 1)) {
        ends_.assign(static_cast<std::size_t>(columns_) + 2, 0);
        for (int k = 2; k <= columns_; ++k) {
            separators_ += ',';
            if (k < stationCount && (k - 1) % TimesPerLine == 0) {
                separators_ += LineBreak;
            }
            ends_[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(separators_.size());
        }
        ends_.back() = static_cast<std::uint32_t>(separators_.size());
    }

    int Columns() const { return columns_; }

    // The first column after `column` that a line break comes before, or Columns() + 1.
    int NextBreak(int column) const {
        const int next = ((column - 1) / TimesPerLine + 1) * TimesPerLine + 1;
        return next < stations_ ? next : columns_ + 1;
    }

    // The text after the cell of column `after` (0: the start) up to the cell of column
    // `before` (Columns() + 1: the end).
    std::string_view Between(int after, int before) const {
        const std::uint32_t from = ends_[static_cast<std::size_t>(after)];
        return std::string_view(separators_)
            .substr(from, ends_[static_cast<std::size_t>(before)] - from);
    }

private:
    int stations_;
    int columns_;
    std::string separators_;
    // ends_[k]: where the text before column k ends; 0 for columns 0 and 1, which have none.
    std::vector<std::uint32_t> ends_;
};

// The non-empty cells of joined rows, in column order; where several have a cell (a shared
// station's, where joining asks for the same time), the first row's.
class FilledCells {
public:
    FilledCells(std::string_view text, const std::vector<const TimeRow*>& rows) {
        cursors_.reserve(rows.size());
        for (const TimeRow* row : rows) {
            cursors_.emplace_back(text, *row);
        }
    }

    bool Next(std::string_view& cell, int& column) {
        FilledCellCursor* from = nullptr;
        for (FilledCellCursor& cursor : cursors_) {
            if (cursor.Has && (from == nullptr || cursor.Column < from->Column)) {
                from = &cursor;
            }
        }
        if (from == nullptr) {
            return false;
        }
        cell = from->Cell;
        column = from->Column;
        for (FilledCellCursor& cursor : cursors_) {
            if (cursor.Has && cursor.Column == column) {
                cursor.Advance();
            }
        }
        return true;
    }

private:
    std::vector<FilledCellCursor> cursors_;
};

// The comma in [field, end) before the first field that starts with a TAB, or end.
const char* TabbedFieldComma(const char* field, const char* end) {
    for (const char* from = field; from < end;) {
        const auto* tab =
            static_cast<const char*>(std::memchr(from, Tab, static_cast<std::size_t>(end - from)));
        if (tab == nullptr) {
            break;
        }
        if (tab > field && tab[-1] == ',') {
            return tab - 1;
        }
        from = tab + 1;
    }
    return end;
}

// Writes the time cells of one row from its own bytes. Within one line of the record, fields
// between plain commas come out as they stand, so a run of them up to the next line break of the
// merged record is one copy; the rules of TimeCellCursor hold (one TAB dropped at the start of a
// field, a continuation mark that is not a cell, the remark that is not a time, a comma at the
// end of a line that adds no field). Returns the last column written.
int WriteRowCells(TimetableWriter& output, std::string_view text, const TimeRow& row,
                  const RecordLayout& layout) {
    const int columns = layout.Columns();
    int done = 0;
    int column = row.FirstColumn;
    const char* p = text.data() + row.Fields.Start;
    const char* const end = p + row.Fields.Length;
    while (p < end && column <= columns) {
        // No trail byte of a double-byte character is a CR, an LF, a comma or a TAB, so the
        // bytes are searched directly.
        const auto remaining = static_cast<std::size_t>(end - p);
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', remaining));
        if (lineEnd == nullptr) {
            lineEnd = end;
        }
        if (const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(lineEnd - p))) {
            lineEnd = static_cast<const char*>(cr);
        }
        const char* next = lineEnd;
        if (next < end) {
            next += *next == '\r' && next + 1 < end && next[1] == '\n' ? 2 : 1;
        }
        const bool lineFollows = next < end;
        const char* const fieldsEnd = lineEnd > p && lineEnd[-1] == ',' ? lineEnd - 1 : lineEnd;
        const char* lastStart = fieldsEnd;
        while (lastStart > p && lastStart[-1] != ',') {
            --lastStart;
        }
        std::string_view last(lastStart, static_cast<std::size_t>(fieldsEnd - lastStart));
        if (!last.empty() && last.front() == Tab) {
            last.remove_prefix(1);
        }
        const bool dropLast =
            (lineFollows && last == ContinuationMark) || (!lineFollows && row.EndsInRemark);
        // The fields to write: all of the line's, or all before a dropped last one.
        const bool anyField = !dropLast || lastStart != p;
        const char* const fieldsStop = dropLast ? std::max(p, lastStart - 1) : fieldsEnd;
        // Runs of fields go out as they stand, each up to the next line break of the merged
        // record, and up to a field that starts with a TAB, which is dropped.
        const char* field = p;
        if (field < fieldsStop && *field == Tab) {
            ++field; // the TAB that opens a continuation line
        }
        const char* stop = TabbedFieldComma(field, fieldsStop);
        while (anyField && column <= columns) {
            const int runLimit = std::min(layout.NextBreak(column) - 1, columns);
            std::size_t passed = 0;
            const char* const at = FindNthByte(
                field, stop, ',', static_cast<std::size_t>(runLimit - column) + 1, passed);
            // The comma that ends the run at its limit is not inside it.
            const int last = column + static_cast<int>(at < stop ? passed - 1 : passed);
            if (at > field) {
                output.Write(layout.Between(done, column));
                output.Write(std::string_view(field, static_cast<std::size_t>(at - field)));
                done = last;
            }
            column = last + 1;
            if (at >= fieldsStop) {
                break;
            }
            field = at + 1;
            if (at == stop) {
                ++field; // the TAB of the field after it
                stop = TabbedFieldComma(field, fieldsStop);
            }
        }
        p = next;
    }
    return done;
}

void WriteRecord(TimetableWriter& output, const MergeWorkspace& workspace, Direction direction,
                 TrainRecordRef record, const RecordLayout& layout) {
    const bool down = direction == Direction::Down;
    const std::vector<HeadRow>& heads = down ? workspace.DownHeadTable : workspace.UpHeadTable;
    const std::vector<TimeRow>& times = down ? workspace.DownTimeTable : workspace.UpTimeTable;
    const HeadRow& head = heads[static_cast<std::size_t>(record.Row - 1)];
    for (std::size_t c = 0; c < 4; ++c) {
        output.Write(TextOf(workspace, head[c]));
        output.Write(',');
    }
    const bool joined = record.JoinedRow != 0;
    const TimeRow& own = times[static_cast<std::size_t>(record.Row - 1)];
    const int columns = layout.Columns();
    int done = 0;
    std::string_view cell;
    int column = 0;
    // A joined record's remark is the first of its trains' that is not empty.
    std::string_view remark = TextOf(workspace, head[HeadColumns - 1]);
    if (!joined) {
        done = WriteRowCells(output, workspace.InputText, own, layout);
    } else {
        const std::vector<int>& after = down ? workspace.DownJoinedAfter : workspace.UpJoinedAfter;
        std::vector<const TimeRow*> rows{&own};
        for (int row = record.JoinedRow; row != 0;
             row = static_cast<std::size_t>(row) <= after.size()
                       ? after[static_cast<std::size_t>(row - 1)]
                       : 0) {
            rows.push_back(&times[static_cast<std::size_t>(row - 1)]);
            if (remark.empty()) {
                remark =
                    TextOf(workspace, heads[static_cast<std::size_t>(row - 1)][HeadColumns - 1]);
            }
        }
        FilledCells cells(workspace.InputText, rows);
        while (cells.Next(cell, column) && column <= columns) {
            output.Write(layout.Between(done, column));
            output.Write(cell);
            done = column;
        }
    }
    output.Write(layout.Between(done, columns + 1));
    if (!remark.empty()) {
        output.Write(std::string_view(",\\\r\n\t"));
        output.Write(remark);
    }
    output.WriteLineEnd();
}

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

    // The head fields, one by one; no trail byte of a double-byte character is a comma.
    std::size_t start = 0;
    while (workspace.RecordStage == StageOpensRecord && start < n) {
        const auto end = static_cast<std::size_t>(
            FindByte(line.data() + start, line.data() + n, ',') - line.data());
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
            RangeOf(range.Start + start, end - start);
        start = end + 1;
        if (workspace.HeadColumn == 4) {
            workspace.RecordStage = StageInsideRecord;
            workspace.TimeColumn = workspace.StationOffset + 1;
            TimeRow& times = tables.Time.back();
            times.Fields = RangeOf(range.Start + std::min(start, n), 0);
            times.FirstColumn = workspace.TimeColumn;
        }
        ++workspace.HeadColumn;
    }
    if (workspace.RecordStage != StageInsideRecord) {
        if (workspace.RecordStage != StageOpensRecord) {
            workspace.FormatError = true;
            workspace.FormatFault = FormatRule::FieldOutsideRecord;
        } else {
            workspace.HeadColumn = 1; // a head of four fields or fewer is a whole record
        }
        return;
    }

    // The times: only how many there are and the last of them matter here, since the record's
    // cells are read again from its bytes when it is written. A comma at the very end of the
    // line adds no field.
    if (start >= n) {
        // A head line that holds no time leaves its record complete.
        workspace.HeadColumn = 1;
        workspace.RecordStage = StageOpensRecord;
        return;
    }
    const std::string_view times = line.substr(start);
    const bool trailingComma = times.back() == ',';
    const std::string_view fields = trailingComma ? times.substr(0, times.size() - 1) : times;
    const auto commas =
        static_cast<int>(CountByte(fields.data(), fields.data() + fields.size(), ','));
    const int count = commas + 1;
    const std::size_t lastComma = fields.rfind(',');
    std::string_view lastTime =
        lastComma == std::string_view::npos ? fields : fields.substr(lastComma + 1);
    if (!lastTime.empty() && lastTime.front() == Tab) {
        lastTime.remove_prefix(1);
    }
    const int firstColumn = workspace.TimeColumn;
    workspace.TimeColumn += count;
    // Only the line's last field may stand past the last column, and only as a continuation
    // mark or a remark: any field after one past it shows that one was a time.
    if (count >= 2 && firstColumn + count - 2 > MaxTimeColumns) {
        workspace.LimitExceeded = LimitKind::TimeColumns;
        return;
    }
    const bool lastPastCapacity = firstColumn + count - 1 > MaxTimeColumns;

    TimeRow& row = tables.Time.back();
    row.Fields.Length = range.Start + range.Length - row.Fields.Start;
    if (lastTime == ContinuationMark) {
        // The next line's first time takes this column, overwriting the mark.
        --workspace.TimeColumn;
        return;
    }
    if (IsRemark(lastTime)) {
        tables.Head.back()[HeadColumns - 1] =
            RangeOf(static_cast<std::size_t>(lastTime.data() - workspace.InputText.data()),
                    lastTime.size());
        row.EndsInRemark = true;
    } else if (lastPastCapacity) {
        workspace.LimitExceeded = LimitKind::TimeColumns;
        return;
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
    WriteRecord(output, workspace, direction, record, RecordLayout(stationCount));
}

void WriteTrainSection(TimetableWriter& output, const MergeWorkspace& workspace,
                       Direction direction, int trainCount, int stationCount) {
    const bool down = direction == Direction::Down;
    output.WriteLine(down ? DownTrainsHeader : UpTrainsHeader);
    const std::vector<TrainRecordRef>& order =
        down ? workspace.DownRecordOrder : workspace.UpRecordOrder;
    const RecordLayout layout(stationCount);
    if (order.empty()) {
        for (int t = 1; t <= trainCount; ++t) {
            WriteRecord(output, workspace, direction, {t, 0}, layout);
        }
        return;
    }
    for (const TrainRecordRef record : order) {
        WriteRecord(output, workspace, direction, record, layout);
    }
}

} // namespace jvtmerge
