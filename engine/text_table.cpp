// Fixed-capacity tables of text cells, every cell a slice of one character pool.
#include "text_table.h"

#include <limits>

namespace jvtmerge {

TextTable MakeTextTable(int rowCapacity, int columnCount) {
    TextTable table;
    table.RowCapacity = rowCapacity;
    table.ColumnCount = columnCount;
    // Room for every cell at once: growing by doubling would copy the cells over and over, and
    // room that no row uses is never touched, so it takes no memory.
    table.Cells.reserve(static_cast<std::size_t>(rowCapacity) *
                        static_cast<std::size_t>(columnCount));
    EmptyTable(table);
    return table;
}

bool StoreCell(TextTable& table, int row, int column, std::u16string_view text) {
    if (row < 1 || row > table.RowCapacity || column < 1 || column > table.ColumnCount) {
        return false;
    }
    // Two characters for the length, and every position must fit a cell.
    constexpr std::size_t poolLimit = std::numeric_limits<std::uint32_t>::max();
    if (text.size() + 2 > poolLimit - table.Pool.size() ||
        text.size() >= (std::size_t{LongLengthMark} << 16)) {
        return false;
    }
    const std::size_t index =
        static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(table.ColumnCount) +
        static_cast<std::size_t>(column - 1);
    if (index >= table.Cells.size()) {
        table.Cells.resize(static_cast<std::size_t>(row) *
                           static_cast<std::size_t>(table.ColumnCount));
    }
    if (text.empty()) {
        table.Cells[index] = 0;
        return true;
    }
    table.Cells[index] = static_cast<std::uint32_t>(table.Pool.size());
    if (text.size() < LongLengthMark) {
        table.Pool.push_back(static_cast<char16_t>(text.size()));
    } else {
        table.Pool.push_back(static_cast<char16_t>(LongLengthMark | (text.size() >> 16)));
        table.Pool.push_back(static_cast<char16_t>(text.size() & 0xFFFF));
    }
    table.Pool.append(text);
    return true;
}

void EmptyTable(TextTable& table) {
    table.Cells.clear();
    table.Pool.assign(1, u'\0'); // position 0: the empty text
}

} // namespace jvtmerge
