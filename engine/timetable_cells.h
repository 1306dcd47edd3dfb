// The cells of the timetable tables: ranges of the input bytes, which the engine keeps as read
// (checked and rewritten once), so that a cell costs no copy and a train no more than its record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace jvtmerge {

// Inputs are capped well below 4 GiB together, so every offset fits 32 bits.
struct TextRange {
    std::uint32_t Start = 0;
    std::uint32_t Length = 0;
};

// The time cells of one train: its record's time fields as they stand in the input, from the
// first time field to the end of the record's last line, continuation lines included. Column
// FirstColumn holds the first field, and every further field the next column; a row holds no
// cell before FirstColumn nor after its last field, which all read as empty.
struct TimeRow {
    TextRange Fields;
    int FirstColumn = 1;
    bool EndsInRemark = false; // the last field is the record's remark, so not a time
};

// Walks the time cells of a row in column order. One TAB at the start of a field is dropped; a
// "\" that ends a line followed by another line of the row is a continuation mark, not a cell.
class TimeCellCursor {
public:
    TimeCellCursor(std::string_view text, const TimeRow& row);

    // The next cell and its column; false after the last. Inline: the writer asks for every
    // cell of every train.
    inline bool Next(std::string_view& cell, int& column);

private:
    std::string_view text_;
    std::size_t position_;
    std::size_t end_;
    int column_;
    bool endsInRemark_;
    bool done_;
};

inline bool TimeCellCursor::Next(std::string_view& cell, int& column) {
    const char* const base = text_.data();
    const char* const end = base + end_;
    const char* p = base + position_;
    while (!done_) {
        const char* const start = p;
        while (p != end && *p != ',' && *p != '\r' && *p != '\n') {
            ++p;
        }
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

} // namespace jvtmerge
