// Writing the train sections of the merged file: each record with one time per merged station,
// twelve to a line, a joined record with the cells of every train it joins.
#include "format/train_writer.h"

#include "format/head_sections.h"
#include "format/train_sections.h"
#include "text/byte_scan.h"

#include <algorithm>
#include <cstring>

namespace jvtmerge {

namespace {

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
        std::vector<const TimeRow*> rows;
        ForEachRecordRow(trains, record, [&](int row) {
            rows.push_back(&times[static_cast<std::size_t>(row - 1)]);
            if (remark.empty()) {
                remark =
                    TextOf(workspace, heads[static_cast<std::size_t>(row - 1)][HeadColumns - 1]);
            }
        });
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
