// The train sections: train records with their continuation lines and remarks, read into one
// direction's head and time tables and written back with one time per merged station.
#include "format/train_sections.h"

#include "format/head_sections.h"
#include "text/byte_scan.h"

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
        // What a piece of it may be copied with, at a fixed width.
        separators_.append(ReadPadding, '\0');
    }

    int Columns() const { return columns_; }
    int Stations() const { return stations_; }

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

// Writes the time cells of one row from its lines. Within a line, fields between plain commas
// come out as they stand, so a run of them up to the next line break of the merged record is one
// copy; the rules of TimeCellCursor hold (one TAB dropped at the start of a field, a continuation
// mark that is not a cell, the remark that is not a time, a comma at the end of a line that adds
// no field). Returns the last column written.
template <class Out>
int WriteRowCells(Out& output, const MergeWorkspace& workspace, const TimeRow& row,
                  const RecordLayout& layout) {
    const int columns = layout.Columns();
    const char* const text = workspace.InputText.Data();
    int done = 0;
    int column = row.FirstColumn;
    const TimeLine* line = workspace.TimeLineTable.data() + row.FirstLine;
    const TimeLine* const linesEnd = line + row.LineCount;
    for (; line != linesEnd && column <= columns; ++line) {
        const char* const p = text + line->Start;
        const char* fieldsStop = p + line->Length;
        std::size_t fields = line->Fields;
        // A continuation mark with a line after it, and the remark, are not written here.
        if (line + 1 != linesEnd ? line->EndsInMark : row.EndsInRemark) {
            if (fields == 1) {
                continue;
            }
            --fields;
            if (line->EndsInMark) {
                fieldsStop -= line->MarkAfterComma ? 2 : 3; // ",\" or ",\t\"
            } else {
                do {
                    --fieldsStop;
                } while (*fieldsStop != ',');
            }
        }
        // Runs of fields go out as they stand, each up to the next line break of the merged
        // record, and up to a field that starts with a TAB, which is dropped.
        const char* field = p;
        if (field < fieldsStop && line->StartsWithTab) {
            ++field; // the TAB that opens a continuation line
        }
        const bool tabbed = line->TabAfterComma;
        const char* stop = tabbed ? TabbedFieldComma(field, fieldsStop) : fieldsStop;
        while (column <= columns) {
            const int runLimit = std::min(layout.NextBreak(column) - 1, columns);
            const auto wanted = static_cast<std::size_t>(runLimit - column) + 1;
            std::size_t passed = 0;
            const char* at = fieldsStop;
            if (!tabbed && fields <= wanted) {
                passed = fields - 1; // the rest of the line, whose commas the reader counted
            } else {
                at = FindNthByte(field, stop, ',', wanted, passed);
            }
            // The comma that ends the run at its limit is not inside it.
            const int runEnd = column + static_cast<int>(at < stop ? passed - 1 : passed);
            if (at > field) {
                output.WritePadded(layout.Between(done, column));
                output.WritePadded(std::string_view(field, static_cast<std::size_t>(at - field)));
                done = runEnd;
            }
            column = runEnd + 1;
            if (at >= fieldsStop) {
                break;
            }
            field = at + 1;
            fields -= wanted;
            if (at == stop) {
                ++field; // the TAB of the field after it
                stop = TabbedFieldComma(field, fieldsStop);
            }
        }
    }
    return done;
}

// A row whose lines hold twelve times each, with the very bytes between them that a merged record
// has (",\", CR LF, TAB), goes out in a few copies of its bytes: in one when its lines break where
// the merged record's do (from a column that opens a line), else in two for each line, split
// after the time that the merged record's line break follows. False, having written nothing, for
// any other row.
template <class Out>
bool WriteUniformRow(Out& output, const MergeWorkspace& workspace, const TimeRow& row,
                     const RecordLayout& layout, int& done) {
    if (row.LineCount == 0) {
        return false;
    }
    const char* const text = workspace.InputText.Data();
    const TimeLine* const lines = workspace.TimeLineTable.data() + row.FirstLine;
    // The last line that writes a time: not a remark alone on its line.
    std::uint32_t last = row.LineCount - 1;
    const bool remarkAlone = row.EndsInRemark && lines[last].Fields == 1;
    if (remarkAlone && last-- == 0) {
        return false;
    }
    // Only the lines' flags are read here: their bytes may have left the cache long ago.
    for (std::uint32_t i = 0; i < last; ++i) {
        const TimeLine& line = lines[i];
        if (line.Fields != TimesPerLine + 1 || !line.MarkAfterComma || line.TabAfterComma ||
            !line.CrLfAfter || !lines[i + 1].StartsWithTab ||
            lines[i + 1].Start != line.Start + line.Length + 2) {
            return false;
        }
    }
    const TimeLine& line = lines[last];
    const int column = row.FirstColumn + TimesPerLine * static_cast<int>(last);
    int fields = line.Fields;
    const char* end = text + line.Start + line.Length;
    if (remarkAlone) {
        // Followed by the remark's line, this line's continuation mark is not a time.
        if (!line.MarkAfterComma || fields == 1) {
            return false;
        }
        --fields;
        end -= 2;
    } else if (row.EndsInRemark) {
        if (fields == 1) {
            return false;
        }
        --fields;
        do {
            --end;
        } while (*end != ',');
    }
    const int lastColumn = column + fields - 1;
    if (line.TabAfterComma || fields > TimesPerLine || lastColumn > layout.Columns()) {
        return false;
    }
    // The times of a line before the merged record's line break in it.
    const int before = TimesPerLine - (row.FirstColumn - 1) % TimesPerLine;
    if (before == TimesPerLine) {
        if (last != 0 && column >= layout.Stations()) {
            return false; // no line break before a last time that opens a line
        }
        const char* start = text + lines[0].Start;
        if (start < end && lines[0].StartsWithTab) {
            ++start; // the TAB that opens a continuation line
        }
        output.WritePadded(layout.Between(0, row.FirstColumn));
        output.WritePadded(std::string_view(start, static_cast<std::size_t>(end - start)));
        done = lastColumn;
        return true;
    }
    output.WritePadded(layout.Between(0, row.FirstColumn));
    for (std::uint32_t i = 0; i <= last; ++i) {
        const TimeLine& at = lines[i];
        const char* first = text + at.Start;
        if (first < end && at.StartsWithTab) {
            ++first;
        }
        // Up to the comma before the continuation mark, which goes on to the next line's time.
        const char* const stop = i < last ? text + at.Start + at.Length - 1 : end;
        const int times = i < last ? TimesPerLine : fields;
        const int breakColumn = row.FirstColumn + TimesPerLine * static_cast<int>(i) + before;
        if (times > before && breakColumn < layout.Stations()) {
            std::size_t passed = 0;
            const char* const comma =
                at.SplitAt != 0
                    ? text + at.Start + at.SplitAt
                    : FindNthByte(first, stop, ',', static_cast<std::size_t>(before), passed);
            output.WritePadded(
                std::string_view(first, static_cast<std::size_t>(comma + 1 - first)));
            output.Write(LineBreak);
            output.WritePadded(
                std::string_view(comma + 1, static_cast<std::size_t>(stop - comma - 1)));
        } else {
            output.WritePadded(std::string_view(first, static_cast<std::size_t>(stop - first)));
        }
    }
    done = lastColumn;
    return true;
}

// The writer's buffer as one record fills it, through a cursor of its own: a byte stored through
// it cannot be taken to change the cursor, as it could the writer's count. Made with room for the
// whole record and the padding after it; Finish hands the bytes to the writer.
class RecordOutput {
public:
    explicit RecordOutput(char* room) : at_(room) {}

    void Write(std::string_view bytes) {
        std::memcpy(at_, bytes.data(), bytes.size());
        at_ += bytes.size();
    }
    void WritePadded(std::string_view bytes) {
        if (bytes.size() <= ReadPadding) {
            std::memcpy(at_, bytes.data(), ReadPadding);
        } else {
            std::memcpy(at_, bytes.data(), bytes.size());
        }
        at_ += bytes.size();
    }
    void Write(char byte) { *at_++ = byte; }
    void WriteLineEnd() { Write(std::string_view("\r\n")); }
    void Finish(TimetableWriter& writer) const { writer.Extend(at_); }

private:
    char* at_;
};

// The most bytes a record of `head` and `times` alone can take.
std::size_t RecordBytesAtMost(const HeadRow& head, const TimeRow& times,
                              const RecordLayout& layout) {
    std::size_t bytes = times.Fields.Length + layout.Between(0, layout.Columns() + 1).size() + 16;
    for (const TextRange& cell : head) {
        bytes += cell.Length + 1;
    }
    return bytes;
}

template <class Out>
void WriteRecordTo(Out& output, const MergeWorkspace& workspace, Direction direction,
                   TrainRecordRef record, const RecordLayout& layout) {
    const TrainTables& trains = workspace.Trains[direction];
    const std::vector<HeadRow>& heads = trains.HeadTable;
    const std::vector<TimeRow>& times = trains.TimeTable;
    const HeadRow& head = heads[static_cast<std::size_t>(record.Row - 1)];
    for (std::size_t c = 0; c < 4; ++c) {
        output.WritePadded(TextOf(workspace, head[c]));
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
        if (!WriteUniformRow(output, workspace, own, layout, done)) {
            done = WriteRowCells(output, workspace, own, layout);
        }
    } else {
        const std::vector<int>& after = trains.JoinedAfter;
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
            output.WritePadded(layout.Between(done, column));
            output.WritePadded(cell);
            done = column;
        }
    }
    output.WritePadded(layout.Between(done, columns + 1));
    if (!remark.empty()) {
        output.Write(std::string_view(",\\\r\n\t"));
        output.WritePadded(remark);
    }
    output.WriteLineEnd();
}

// A record of one train that fits the writer's buffer goes into it through a cursor of its own;
// a longer one, and one that joins trains (of any number of files), goes piece by piece.
void WriteRecord(TimetableWriter& output, const MergeWorkspace& workspace, Direction direction,
                 TrainRecordRef record, const RecordLayout& layout) {
    const TrainTables& trains = workspace.Trains[direction];
    const auto row = static_cast<std::size_t>(record.Row - 1);
    char* const room =
        record.JoinedRow == 0
            ? output.Room(RecordBytesAtMost(trains.HeadTable[row], trains.TimeTable[row], layout))
            : nullptr;
    if (room != nullptr) {
        RecordOutput out(room);
        WriteRecordTo(out, workspace, direction, record, layout);
        out.Finish(output);
    } else {
        WriteRecordTo(output, workspace, direction, record, layout);
    }
}

} // namespace

void ReadTrainLine(MergeWorkspace& workspace, Direction direction) {
    const char* const line = workspace.InputText.Data() + workspace.Reader.CurrentLine.Start;
    ReadTrainLine(workspace, direction,
                  ScanCommas(line, line + workspace.Reader.CurrentLine.Length));
}

namespace {

// ReadTrainLine, inlined into the loop over a section's lines.
[[gnu::always_inline]] inline void ReadTrainLineIn(MergeWorkspace& workspace, Direction direction,
                                                   const CommaScan& lineCommas) {
    const TextRange range = workspace.Reader.CurrentLine;
    if (range.Length == 0) {
        CloseTrainSection(workspace);
        return;
    }
    TrainTables& trains = workspace.Trains[direction];
    const std::string_view line = TextOf(workspace, range);
    const std::size_t n = line.size();

    // The head fields, one by one; no trail byte of a double-byte character is a comma.
    std::size_t start = 0;
    while (workspace.Reader.RecordStage == StageOpensRecord && start < n) {
        const auto end = static_cast<std::size_t>(
            FindByte(line.data() + start, line.data() + n, ',') - line.data());
        if (workspace.Reader.HeadColumn == 1) {
            if (trains.TrainCount >= MaxTrainsPerDirection) {
                workspace.Reader.LimitExceeded = LimitKind::Trains;
                workspace.Reader.LimitDirection = direction;
                return;
            }
            trains.HeadTable.emplace_back();
            trains.TimeTable.emplace_back();
            ++trains.TrainCount;
        }
        trains.HeadTable.back()[static_cast<std::size_t>(workspace.Reader.HeadColumn - 1)] =
            RangeOf(range.Start + start, end - start);
        start = end + 1;
        if (workspace.Reader.HeadColumn == 4) {
            workspace.Reader.RecordStage = StageInsideRecord;
            workspace.Reader.TimeColumn = workspace.Reader.StationOffset + 1;
            TimeRow& times = trains.TimeTable.back();
            times.Fields = RangeOf(range.Start + std::min(start, n), 0);
            times.FirstColumn = workspace.Reader.TimeColumn;
            times.FirstLine = static_cast<std::uint32_t>(workspace.TimeLineTable.size());
        }
        ++workspace.Reader.HeadColumn;
    }
    if (workspace.Reader.RecordStage != StageInsideRecord) {
        if (workspace.Reader.RecordStage != StageOpensRecord) {
            workspace.Reader.FormatError = true;
            workspace.Reader.FormatFault = FormatRule::FieldOutsideRecord;
        } else {
            workspace.Reader.HeadColumn = 1; // a head of four fields or fewer is a whole record
        }
        return;
    }

    // The times: only how many there are and the last of them matter here, since the record's
    // cells are read again from its bytes when it is written. A comma at the very end of the
    // line adds no field.
    if (start >= n) {
        // A head line that holds no time leaves its record complete.
        workspace.Reader.HeadColumn = 1;
        workspace.Reader.RecordStage = StageOpensRecord;
        return;
    }
    const char* const fields = line.data() + start;
    const char* const fieldsEnd = line.back() == ',' ? line.data() + n - 1 : line.data() + n;
    // The line's own scan serves a line of times alone; a head line's, or one that ends in a
    // comma, counts commas that are not between its times.
    const CommaScan commas =
        start == 0 && fieldsEnd == line.data() + n ? lineCommas : ScanCommas(fields, fieldsEnd);
    const int count = static_cast<int>(commas.Commas) + 1;
    const char* lastTime = commas.LastComma == nullptr ? fields : commas.LastComma + 1;
    if (lastTime != fieldsEnd && *lastTime == Tab) {
        ++lastTime;
    }
    const bool endsInMark = fieldsEnd - lastTime == 1 && *lastTime == ContinuationMark[0];
    const int firstColumn = workspace.Reader.TimeColumn;
    workspace.Reader.TimeColumn += count;
    // Only the line's last field may stand past the last column, and only as a continuation
    // mark or a remark: any field after one past it shows that one was a time.
    if (count >= 2 && firstColumn + count - 2 > MaxTimeColumns) {
        workspace.Reader.LimitExceeded = LimitKind::TimeColumns;
        return;
    }
    const bool lastPastCapacity = firstColumn + count - 1 > MaxTimeColumns;

    const char* const text = workspace.InputText.Data();
    TimeRow& row = trains.TimeTable.back();
    row.Fields.Length = range.Start + range.Length - row.Fields.Start;
    if (workspace.KeepTimeLines) {
        // What the writer needs to know of the line's bytes, read here while they are in the
        // cache.
        const char* const lineEnd = line.data() + n;
        // The times before the merged record's line break in this line, and the comma after
        // them, which the reader's masks give for a line of times alone.
        const int before = TimesPerLine - (firstColumn - 1) % TimesPerLine;
        std::uint8_t splitAt = 0;
        if (before < count && commas.Mask != 0) {
            std::uint64_t after = commas.Mask;
            for (int k = 1; k < before; ++k) {
                after &= after - 1;
            }
            splitAt = static_cast<std::uint8_t>(std::countr_zero(after));
        }
        const TimeLine timeLine{static_cast<std::uint32_t>(fields - text),
                                static_cast<std::uint32_t>(fieldsEnd - fields),
                                static_cast<std::uint16_t>(count),
                                endsInMark,
                                endsInMark && lastTime != fields && lastTime[-1] == ',',
                                commas.TabAfterComma,
                                fields != fieldsEnd && *fields == Tab,
                                lineEnd[0] == '\r' && lineEnd[1] == '\n',
                                splitAt};
        auto& lines = workspace.TimeLineTable;
        if (row.LineCount != 0 && lines.back().Fields == 1 && lines.back().EndsInMark) {
            lines.back() = timeLine; // a lone mark with a line after it adds no cell
        } else {
            lines.push_back(timeLine);
            ++row.LineCount;
        }
    }
    if (endsInMark) {
        // The next line's first time takes this column, overwriting the mark.
        --workspace.Reader.TimeColumn;
        return;
    }
    if (lastTime != fieldsEnd && *lastTime == RemarkMark) {
        trains.HeadTable.back()[HeadColumns - 1] =
            RangeOf(static_cast<std::size_t>(lastTime - text),
                    static_cast<std::size_t>(fieldsEnd - lastTime));
        row.EndsInRemark = true;
    } else if (lastPastCapacity) {
        workspace.Reader.LimitExceeded = LimitKind::TimeColumns;
        return;
    }
    // Once per record, where it ends; the checks above keep it within the time columns.
    row.LastColumn =
        static_cast<std::uint16_t>(workspace.Reader.TimeColumn - (row.EndsInRemark ? 2 : 1));
    workspace.Reader.HeadColumn = 1;
    workspace.Reader.RecordStage = StageOpensRecord;
}

// The lines of a train section one by one, as ReadLine hands each to ReadTrainLine, through
// `Scan`, in one loop that calls nothing per line.
template <scan::BlockMasks (*Scan)(const char*)>
[[gnu::always_inline]] inline void ReadTrainLinesWith(MergeWorkspace& workspace,
                                                      TimetableReader& input, Direction direction,
                                                      TextRange& previous) {
    const int section = workspace.Reader.CurrentSection;
    while (true) {
        std::size_t length = 0;
        CommaScan commas;
        const std::size_t start = NextLineWith<Scan>(workspace.InputText, input, length, commas);
        workspace.Reader.CurrentLine = {static_cast<std::uint32_t>(start),
                                        static_cast<std::uint32_t>(length)};
        ReadTrainLineIn(workspace, direction, commas);
        if (workspace.Reader.LimitExceeded != LimitKind::None || workspace.Reader.FormatError ||
            workspace.Reader.CurrentSection != section || AtEnd(input)) {
            return;
        }
        previous = workspace.Reader.CurrentLine;
    }
}

// Not inlined into ReadTrainLines, which then only chooses.
[[gnu::noinline]] void ReadTrainLinesPortable(MergeWorkspace& workspace, TimetableReader& input,
                                              Direction direction, TextRange& previous) {
    ReadTrainLinesWith<scan::ScanBlock>(workspace, input, direction, previous);
}

#ifdef JVTMERGE_AVX2
[[gnu::target("avx2")]] void ReadTrainLinesAvx2(MergeWorkspace& workspace, TimetableReader& input,
                                                Direction direction, TextRange& previous) {
    ReadTrainLinesWith<scan::ScanBlockAvx2>(workspace, input, direction, previous);
}
#endif

} // namespace

void ReadTrainLine(MergeWorkspace& workspace, Direction direction, const CommaScan& lineCommas) {
    ReadTrainLineIn(workspace, direction, lineCommas);
}

void ReadTrainLines(MergeWorkspace& workspace, TimetableReader& input, Direction direction,
                    TextRange& previous) {
#ifdef JVTMERGE_AVX2
    if (scan::HasAvx2()) {
        ReadTrainLinesAvx2(workspace, input, direction, previous);
        return;
    }
#endif
    ReadTrainLinesPortable(workspace, input, direction, previous);
}

void CloseTrainSection(MergeWorkspace& workspace) {
    // StageInsideRecord between lines means the last line ended in a continuation mark, which
    // no line followed: it stays a time, the record's last cell.
    if (workspace.Reader.RecordStage == StageInsideRecord) {
        if (workspace.Reader.TimeColumn > MaxTimeColumns) {
            workspace.Reader.LimitExceeded = LimitKind::TimeColumns;
        } else {
            const Direction direction = TrainSectionDirection(workspace.Reader.CurrentSection);
            workspace.Trains[direction].TimeTable.back().LastColumn =
                static_cast<std::uint16_t>(workspace.Reader.TimeColumn);
        }
    }
    workspace.Reader.CurrentSection = SectionBetween;
}

PastStationTimes FindTimesPast(const MergeWorkspace& workspace,
                               const MergeWorkspace::FileStart& start, int lastColumn) {
    PastStationTimes past;
    for (const Direction direction : Directions) {
        const std::vector<TimeRow>& rows = workspace.Trains[direction].TimeTable;
        for (auto r = static_cast<std::size_t>(start.Trains[direction]); r < rows.size(); ++r) {
            // Nearly every row ends at or before the file's last station, and is not walked.
            if (rows[r].LastColumn <= lastColumn) {
                continue;
            }
            TimeCellCursor cursor(workspace.InputText, rows[r]);
            std::string_view cell;
            int column = 0;
            bool counted = false;
            while (cursor.Next(cell, column)) {
                if (column <= lastColumn || cell.empty()) {
                    continue;
                }
                ++past.Times;
                const auto after = static_cast<std::size_t>(column - lastColumn - 1);
                if (past.PerColumn.size() <= after) {
                    past.PerColumn.resize(after + 1);
                }
                ++past.PerColumn[after];
                if (counted) {
                    continue;
                }
                counted = true;
                ++past.Records;
                const auto at = static_cast<std::size_t>(cell.data() - workspace.InputText.Data());
                if (past.Records == 1 || at < past.FirstAt) {
                    past.FirstAt = at;
                    past.FirstDirection = direction;
                    past.FirstRow = static_cast<int>(r) + 1;
                }
            }
        }
    }
    return past;
}

void WriteTrainRecord(TimetableWriter& output, const MergeWorkspace& workspace, Direction direction,
                      TrainRecordRef record, int stationCount) {
    WriteRecord(output, workspace, direction, record, RecordLayout(stationCount));
}

void WriteTrainSection(TimetableWriter& output, const MergeWorkspace& workspace,
                       Direction direction, int stationCount) {
    output.WriteLine(TrainsHeaders[direction]);
    const TrainTables& trains = workspace.Trains[direction];
    const std::vector<TrainRecordRef>& order = trains.RecordOrder;
    const RecordLayout layout(stationCount);
    if (order.empty()) {
        for (int t = 1; t <= trains.TrainCount; ++t) {
            WriteRecord(output, workspace, direction, {t, 0}, layout);
        }
        return;
    }
    for (const TrainRecordRef record : order) {
        WriteRecord(output, workspace, direction, record, layout);
    }
}

} // namespace jvtmerge
