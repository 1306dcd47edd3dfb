// Walking the time cells of one train's record.
#include "timetable_cells.h"

namespace jvtmerge {

namespace {

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

} // namespace

TimeCellCursor::TimeCellCursor(std::string_view text, const TimeRow& row)
    : text_(text), position_(row.Fields.Start),
      end_(std::size_t{row.Fields.Start} + row.Fields.Length), column_(row.FirstColumn),
      endsInRemark_(row.EndsInRemark), done_(row.Fields.Length == 0) {}

bool TimeCellCursor::Next(std::string_view& cell, int& column) {
    while (!done_) {
        std::size_t fieldEnd = position_;
        while (fieldEnd < end_ && text_[fieldEnd] != ',' && !IsLineEnd(text_[fieldEnd])) {
            ++fieldEnd;
        }
        std::string_view field = text_.substr(position_, fieldEnd - position_);
        std::size_t next = fieldEnd;
        bool lastOfLine = true;
        if (next < end_ && text_[next] == ',') {
            ++next;
            // A comma at the very end of a line adds no field.
            lastOfLine = next >= end_ || IsLineEnd(text_[next]);
        }
        bool lineFollows = false;
        if (lastOfLine && next < end_) {
            next += text_[next] == '\r' && next + 1 < end_ && text_[next + 1] == '\n' ? 2 : 1;
            lineFollows = next < end_;
        }
        position_ = next;
        done_ = position_ >= end_;
        if (!field.empty() && field.front() == '\t') {
            field.remove_prefix(1);
        }
        if (lastOfLine && lineFollows && field == "\\") {
            continue; // the next line's first field takes this column
        }
        if (done_ && endsInRemark_) {
            return false;
        }
        cell = field;
        column = column_++;
        return true;
    }
    return false;
}

} // namespace jvtmerge
