// Walking the time cells of one train's record.
#include "timetable_cells.h"

namespace jvtmerge {

// Splits a train's time fields at commas and line ends, handing out one cell per call without
// copying. Next resumes from the saved position and numbers the cells it returns from the row's
// first column; FilledCellCursor runs on top of it and skips the empty ones. The cells are views
// of the input, which must outlive them.
TimeCellCursor::TimeCellCursor(std::string_view text, const TimeRow& row)
    : text_(text), position_(row.Fields.Start),
      end_(std::size_t{row.Fields.Start} + row.Fields.Length), column_(row.FirstColumn),
      endsInRemark_(row.EndsInRemark), done_(row.Fields.Length == 0) {}

} // namespace jvtmerge
