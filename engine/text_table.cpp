// Fixed-capacity tables of text cells, every cell a slice of one character pool.
#include "text_table.h"

#include <limits>

namespace jvtmerge {

// Keeps table texts back to back in one pool, each cell recording the offset and length of its
// text. StoreCell grows the cells and appends to the pool, CellText slices the pool again, and
// EmptyTable resets both for reuse. A returned view points into the pool, so a later store or
// emptying may invalidate it.
TextTable MakeTextTable(int rowCapacity, int columnCount) {
    TextTable table;
    table.RowCapacity = rowCapacity;
    table.ColumnCount = columnCount;
    return table;
}

static bool InTable(const TextTable& table, int row, int column) {
    return row >= 1 && row <= table.RowCapacity && column >= 1 && column <= table.ColumnCount;
}

static std::size_t CellIndex(const TextTable& table, int row, int column) {
    // Cells lie row by row: with 5 columns, row 2, column 3 gives 1 * 5 + 2 = 7.
    return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(table.ColumnCount) +
           static_cast<std::size_t>(column - 1);
}

bool StoreCell(TextTable& table, int row, int column, std::u16string_view text) {
    if (!InTable(table, row, column)) {
        return false;
    }
    constexpr std::size_t poolLimit = std::numeric_limits<std::uint32_t>::max();
    // Subtracting cannot wrap, because this check keeps the pool within 32 bits, as offsets and
    // lengths need.
    if (text.size() > poolLimit - table.Pool.size()) {
        return false;
    }
    const std::size_t index = CellIndex(table, row, column);
    if (index >= table.Cells.size()) {
        // Grows to whole rows, so storing in row 2 of 5 columns makes 10 cells.
        table.Cells.resize(static_cast<std::size_t>(row) *
                           static_cast<std::size_t>(table.ColumnCount));
    }
    TextCell& cell = table.Cells[index];
    // Storing to a cell again repoints it; the earlier text stays in the pool until EmptyTable.
    cell.Offset = static_cast<std::uint32_t>(table.Pool.size());
    cell.Length = static_cast<std::uint32_t>(text.size());
    table.Pool.append(text);
    return true;
}

std::u16string_view CellText(const TextTable& table, int row, int column) {
    if (!InTable(table, row, column)) {
        return {};
    }
    const std::size_t index = CellIndex(table, row, column);
    if (index >= table.Cells.size()) {
        return {};
    }
    const TextCell& cell = table.Cells[index];
    return std::u16string_view(table.Pool).substr(cell.Offset, cell.Length);
}

void EmptyTable(TextTable& table) {
    table.Cells.clear();
    table.Pool.clear();
}

} // namespace jvtmerge
