// Walking the time cells of one train's record.
#include "format/timetable_cells.h"

namespace jvtmerge {

TimeCellCursor::TimeCellCursor(std::string_view text, const TimeRow& row)
    : text_(text), position_(row.Fields.Start),
      end_(std::size_t{row.Fields.Start} + row.Fields.Length), column_(row.FirstColumn),
      endsInRemark_(row.EndsInRemark), done_(row.Fields.Length == 0) {}

bool TimeCellCursor::Next(std::string_view& cell, int& column) {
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

void FilledCellCursor::Advance() {
    do {
        Has = Cursor.Next(Cell, Column);
    } while (Has && Cell.empty());
}

FilledCells::FilledCells(std::string_view text, const std::vector<const TimeRow*>& rows) {
    cursors_.reserve(rows.size());
    for (const TimeRow* row : rows) {
        cursors_.emplace_back(text, *row);
    }
}

bool FilledCells::Next(std::string_view& cell, int& column) {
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

} // namespace jvtmerge
