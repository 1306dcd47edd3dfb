// Reading the train sections: train records with their continuation lines and remarks, into one
// direction's head and time tables.
#include "format/train_reader.h"

#include "format/train_sections.h"
#include "text/byte_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace jvtmerge {

namespace {

TextRange RangeOf(std::size_t start, std::size_t length) {
    return {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(length)};
}

} // namespace

void ReadTrainLine(MergeWorkspace& workspace, Direction direction) {
    const char* const line = workspace.InputText.Data() + workspace.Reader.CurrentLine.Start;
    ReadTrainLine(workspace, direction,
                  ScanCommas(line, line + workspace.Reader.CurrentLine.Length));
}

namespace {

// The head fields that `line` holds, one by one: the first opens a train, the fourth its times;
// no trail byte of a double-byte character is a comma. True when times follow in the line, from
// `start`; false when the line is done with: a capacity passed, a field outside any record, or a
// line that ends the head (a head of four fields or fewer, or one that no time follows, is a
// whole record).
[[gnu::always_inline]] inline bool ReadHeadFields(MergeWorkspace& workspace, TrainTables& trains,
                                                  Direction direction, TextRange range,
                                                  std::string_view line, std::size_t& start) {
    const std::size_t n = line.size();
    start = 0;
    while (workspace.Reader.RecordStage == StageOpensRecord && start < n) {
        const auto end = static_cast<std::size_t>(
            FindByte(line.data() + start, line.data() + n, ',') - line.data());
        if (workspace.Reader.HeadColumn == 1) {
            if (trains.TrainCount >= MaxTrainsPerDirection) {
                workspace.Reader.LimitExceeded = LimitKind::Trains;
                workspace.Reader.LimitDirection = direction;
                return false;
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
        return false;
    }
    if (start >= n) {
        // A head line that holds no time leaves its record complete.
        workspace.Reader.HeadColumn = 1;
        workspace.Reader.RecordStage = StageOpensRecord;
        return false;
    }
    return true;
}

// The time fields of one line of a record: only how many there are and the last of them matter
// to the reader, since the record's cells are read again from its bytes when it is written. A
// comma at the very end of the line adds no field.
struct TimeFields {
    const char* First; // where the first field starts
    const char* End;   // the line's end, or the comma that ends it
    CommaScan Commas;  // those between the fields
    int Count;
    const char* Last; // where the last field starts, after its TAB
    bool EndsInMark;  // the last field is a continuation mark
};

// Finds the time fields of `line` from `start`, given what ScanCommas found in the whole line.
// Filled in place: returned, they made the loop over a section's lines measurably slower.
[[gnu::always_inline]] inline void FindTimeFields(std::string_view line, std::size_t start,
                                                  const CommaScan& lineCommas, TimeFields& fields) {
    const char* const lineEnd = line.data() + line.size();
    fields.First = line.data() + start;
    fields.End = line.back() == ',' ? lineEnd - 1 : lineEnd;
    // The line's own scan serves a line of times alone; a head line's, or one that ends in a
    // comma, counts commas that are not between its times.
    fields.Commas =
        start == 0 && fields.End == lineEnd ? lineCommas : ScanCommas(fields.First, fields.End);
    fields.Count = static_cast<int>(fields.Commas.Commas) + 1;
    fields.Last = fields.Commas.LastComma == nullptr ? fields.First : fields.Commas.LastComma + 1;
    if (fields.Last != fields.End && *fields.Last == Tab) {
        ++fields.Last;
    }
    fields.EndsInMark = fields.End - fields.Last == 1 && *fields.Last == ContinuationMark[0];
}

// What the writer needs to know of a line of times, read here while its bytes are in the cache,
// kept in TimeLineTable for `row`, whose times in this line start in column `firstColumn`.
[[gnu::always_inline]] inline void KeepTimeLine(decltype(MergeWorkspace::TimeLineTable)& lines,
                                                const char* text, TimeRow& row,
                                                const TimeFields& fields, int firstColumn,
                                                const char* lineEnd) {
    // The times before the merged record's line break in this line, and the comma after them,
    // which the reader's masks give for a line of times alone.
    const int before = TimesPerLine - (firstColumn - 1) % TimesPerLine;
    std::uint8_t splitAt = 0;
    if (before < fields.Count && fields.Commas.Mask != 0) {
        std::uint64_t after = fields.Commas.Mask;
        for (int k = 1; k < before; ++k) {
            after &= after - 1;
        }
        splitAt = static_cast<std::uint8_t>(std::countr_zero(after));
    }
    const TimeLine timeLine{static_cast<std::uint32_t>(fields.First - text),
                            static_cast<std::uint32_t>(fields.End - fields.First),
                            static_cast<std::uint16_t>(fields.Count),
                            fields.EndsInMark,
                            fields.EndsInMark && fields.Last != fields.First &&
                                fields.Last[-1] == ',',
                            fields.Commas.TabAfterComma,
                            fields.First != fields.End && *fields.First == Tab,
                            lineEnd[0] == '\r' && lineEnd[1] == '\n',
                            splitAt};
    if (row.LineCount != 0 && lines.back().Fields == 1 && lines.back().EndsInMark) {
        lines.back() = timeLine; // a lone mark with a line after it adds no cell
    } else {
        lines.push_back(timeLine);
        ++row.LineCount;
    }
}

// Ends the line's part of the record of `row`, the last of `trains`: after a continuation mark the
// record goes on in the next line; else it ends here, its last field a remark or a time, which must
// stand within the time columns (`lastPastCapacity`: it does not).
[[gnu::always_inline]] inline void EndTimesLine(ReaderState& reader, const char* text,
                                                TrainTables& trains, TimeRow& row,
                                                const TimeFields& fields, bool lastPastCapacity) {
    if (fields.EndsInMark) {
        // The next line's first time takes this column, overwriting the mark.
        --reader.TimeColumn;
        return;
    }
    if (fields.Last != fields.End && *fields.Last == RemarkMark) {
        trains.HeadTable.back()[HeadColumns - 1] =
            RangeOf(static_cast<std::size_t>(fields.Last - text),
                    static_cast<std::size_t>(fields.End - fields.Last));
        row.EndsInRemark = true;
    } else if (lastPastCapacity) {
        reader.LimitExceeded = LimitKind::TimeColumns;
        return;
    }
    // Once per record, where it ends; the checks before keep it within the time columns.
    row.LastColumn = static_cast<std::uint16_t>(reader.TimeColumn - (row.EndsInRemark ? 2 : 1));
    reader.HeadColumn = 1;
    reader.RecordStage = StageOpensRecord;
}

// ReadTrainLine, inlined into the loop over a section's lines: the line's head fields, then its
// time fields, checked against the time columns and kept for the writer, and then whether the
// record goes on in the next line or ends.
[[gnu::always_inline]] inline void ReadTrainLineIn(MergeWorkspace& workspace, Direction direction,
                                                   const CommaScan& lineCommas) {
    const TextRange range = workspace.Reader.CurrentLine;
    if (range.Length == 0) {
        CloseTrainSection(workspace);
        return;
    }
    TrainTables& trains = workspace.Trains[direction];
    const std::string_view line = TextOf(workspace, range);
    std::size_t start = 0;
    if (!ReadHeadFields(workspace, trains, direction, range, line, start)) {
        return;
    }
    const char* const lineEnd = line.data() + line.size();
    TimeFields fields;
    FindTimeFields(line, start, lineCommas, fields);
    const int firstColumn = workspace.Reader.TimeColumn;
    workspace.Reader.TimeColumn += fields.Count;
    // Only the line's last field may stand past the last column, and only as a continuation
    // mark or a remark: any field after one past it shows that one was a time.
    if (fields.Count >= 2 && firstColumn + fields.Count - 2 > MaxTimeColumns) {
        workspace.Reader.LimitExceeded = LimitKind::TimeColumns;
        return;
    }
    const bool lastPastCapacity = firstColumn + fields.Count - 1 > MaxTimeColumns;
    const char* const text = workspace.InputText.Data();
    TimeRow& row = trains.TimeTable.back();
    row.Fields.Length = range.Start + range.Length - row.Fields.Start;
    if (workspace.KeepTimeLines) {
        KeepTimeLine(workspace.TimeLineTable, text, row, fields, firstColumn, lineEnd);
    }
    EndTimesLine(workspace.Reader, text, trains, row, fields, lastPastCapacity);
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

} // namespace jvtmerge
