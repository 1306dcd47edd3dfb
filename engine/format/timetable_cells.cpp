// Walking the time cells of one train's record.
#include "format/timetable_cells.h"

namespace jvtmerge {

// Starts a walk over one row's bytes, and merges several such walks by column, each cursor waiting
// on its next non-empty cell.
TimeCellCursor::TimeCellCursor(std::string_view text, const TimeRow& row)
    : text_(text), position_(row.Fields.Start),
      end_(std::size_t{row.Fields.Start} + row.Fields.Length), column_(row.FirstColumn),
      endsInRemark_(row.EndsInRemark), done_(row.Fields.Length == 0) {}

FilledCells::FilledCells(std::string_view text, const std::vector<const TimeRow*>& rows) {
    cursors_.reserve(rows.size());
    for (const TimeRow* row : rows) {
        cursors_.emplace_back(text, *row);
    }
}

bool FilledCells::Next(std::string_view& cell, int& column) {
    FilledCellCursor* from = nullptr;
    for (FilledCellCursor& cursor : cursors_) {
        // Strictly less, so the earlier row wins a tie: of cursors at columns 5, 3 and 3, the
        // second is taken.
        if (cursor.Has && (from == nullptr || cursor.Column < from->Column)) {
            from = &cursor;
        }
    }
    if (from == nullptr) {
        return false;
    }
    // Copied out first, since the loop below advances `from` too and overwrites both.
    cell = from->Cell;
    column = from->Column;
    // Tied cursors move on as well, or the column would come out twice.
    for (FilledCellCursor& cursor : cursors_) {
        if (cursor.Has && cursor.Column == column) {
            cursor.Advance();
        }
    }
    return true;
}

} // namespace jvtmerge
