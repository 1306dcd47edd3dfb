// The cells of the timetable tables: ranges of the input bytes, which the engine keeps as read
// (checked and rewritten once), so that a cell costs no copy and a train no more than its record.
#pragma once

#include "text/byte_scan.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace jvtmerge {

// The most bytes all of a run's inputs may hold together, 4 GiB - 1: every offset into them, and
// every length, fits the 32 bits of a range.
inline constexpr std::uint32_t MaxTotalInputBytes = std::numeric_limits<std::uint32_t>::max();

struct TextRange {
    std::uint32_t Start = 0;
    std::uint32_t Length = 0;
};

// One line of a train's time fields as the reader split it, so that the writer need not look
// for its ends again: from the first time field (its TAB, if it has one, included) to the line's
// end, a comma that ends it left out.
struct TimeLine {
    std::uint32_t Start = 0;
    std::uint32_t Length = 0;
    std::uint16_t Fields = 0;        // commas in it, plus one
    bool EndsInMark : 1 = false;     // its last field is a continuation mark, its TAB aside
    bool MarkAfterComma : 1 = false; // and it follows a comma at once, without a TAB
    bool TabAfterComma : 1 = false;  // a field other than the first starts with a TAB
    bool StartsWithTab : 1 = false;  // so does the first
    bool CrLfAfter : 1 = false;      // the line ends with CR LF
    // Where, from Start, the comma stands that the merged record's line break follows inside the
    // line, when the reader found it; 0: not found.
    std::uint8_t SplitAt = 0;
};
static_assert(sizeof(TimeLine) == 12, "a line of times takes 12 bytes");

// The time cells of one train: its record's time fields as they stand in the input, from the
// first time field to the end of the record's last line, continuation lines included. Column
// FirstColumn holds the first field, and every further field the next column; a row holds no
// cell before FirstColumn nor after its last field, which all read as empty.
struct TimeRow {
    TextRange Fields;
    int FirstColumn = 1;
    bool EndsInRemark = false; // the last field is the record's remark, so not a time
    // The column of its last cell, a continuation mark that no line followed included, so that
    // the check for times past the file's own stations walks only the rows that reach past them.
    std::uint16_t LastColumn = 0;
    // Its lines in the workspace's TimeLineTable. A line that holds nothing but a continuation
    // mark is kept only while it is the last: followed by another line, it adds no cell.
    std::uint32_t FirstLine = 0;
    std::uint32_t LineCount = 0;
};

// Walks the time cells of a row in column order. One TAB at the start of a field is dropped; a
// "\" that ends a line followed by another line of the row is a continuation mark, not a cell.
class TimeCellCursor {
public:
    TimeCellCursor(std::string_view text, const TimeRow& row);

    // The next cell and its column; false after the last.
    bool Next(std::string_view& cell, int& column);

private:
    std::string_view text_;
    std::size_t position_;
    std::size_t end_;
    int column_;
    bool endsInRemark_;
    bool done_;
};

// Inline: a report walks every cell of a timetable at the capacities through it.
inline bool TimeCellCursor::Next(std::string_view& cell, int& column) {
    const char* const base = text_.data();
    const char* const end = base + end_;
    const char* p = base + position_;
    while (!done_) {
        const char* const start = p;
        p = FindFieldEnd(p, end);
        const char* fieldEnd = p;
        bool lastOfLine = true;
        if (p != end && *p == ',') {
            ++p;
            // A comma at the very end of a line adds no field.
            lastOfLine = p == end || *p == '\r' || *p == '\n';
        }
        bool lineFollows = false;
        if (lastOfLine && p != end) {
            p += *p == '\r' && p + 1 != end && p[1] == '\n' ? 2 : 1;
            lineFollows = p != end;
        }
        done_ = p == end;
        const char* fieldStart = start != fieldEnd && *start == '\t' ? start + 1 : start;
        if (lastOfLine && lineFollows && fieldEnd - fieldStart == 1 && *fieldStart == '\\') {
            continue; // a continuation mark: the next line's first field takes this column
        }
        if (done_ && endsInRemark_) {
            break;
        }
        position_ = static_cast<std::size_t>(p - base);
        cell = std::string_view(fieldStart, static_cast<std::size_t>(fieldEnd - fieldStart));
        column = column_++;
        return true;
    }
    position_ = static_cast<std::size_t>(p - base);
    return false;
}

// The cells of a row that are not empty, in column order: Cell and Column hold the current one
// while Has is true.
struct FilledCellCursor {
    FilledCellCursor(std::string_view text, const TimeRow& row) : Cursor(text, row) { Advance(); }
    void Advance() {
        do {
            Has = Cursor.Next(Cell, Column);
        } while (Has && Cell.empty());
    }

    TimeCellCursor Cursor;
    std::string_view Cell;
    int Column = 0;
    bool Has = false;
};

// The non-empty cells of joined rows, in column order, as the merged record holds them: where
// several have a cell (a shared station's, where joining asks for the same time), the first row's.
class FilledCells {
public:
    FilledCells(std::string_view text, const std::vector<const TimeRow*>& rows);

    // The next cell and its column; false after the last.
    bool Next(std::string_view& cell, int& column);

private:
    std::vector<FilledCellCursor> cursors_;
};

} // namespace jvtmerge
