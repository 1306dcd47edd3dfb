// Fixed-capacity tables of text cells, every cell a slice of one character pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jvtmerge {

// Rows and columns count from 1. A cell is the position of its text in the pool, where every text
// is kept behind its length, so that a cell takes four bytes; position 0 holds the empty text, and
// a cell never written points there. The room for every cell is reserved when the table is made,
// but a row takes memory only once something is stored in it or in a later row; emptying the
// table keeps that memory for the next run.
struct TextTable {
    int RowCapacity = 0;
    int ColumnCount = 0;
    std::vector<std::uint32_t> Cells;
    std::u16string Pool;
};

// A length below this takes one character in the pool; a longer one takes two, this bit marking
// the first, which holds the high half.
inline constexpr char16_t LongLengthMark = 0x8000;

TextTable MakeTextTable(int rowCapacity, int columnCount);

// Stores nothing and returns false when (row, column) lies outside the table, or when the pool
// has no room left for the text.
bool StoreCell(TextTable& table, int row, int column, std::u16string_view text);

// The text that `cell`, one of the table's cells, points to.
inline std::u16string_view TextOf(const TextTable& table, std::uint32_t cell) {
    const char16_t* text = table.Pool.data() + cell;
    if (text[0] < LongLengthMark) {
        return std::u16string_view(text + 1, text[0]);
    }
    const std::size_t length = (static_cast<std::size_t>(text[0] - LongLengthMark) << 16) | text[1];
    return std::u16string_view(text + 2, length);
}

// The cells of one row, column 1 first, for walking a whole row without the checks of CellText;
// empty when nothing was stored in the row or a later one.
inline std::span<const std::uint32_t> RowCells(const TextTable& table, int row) {
    const std::size_t width = static_cast<std::size_t>(table.ColumnCount);
    if (row < 1 || static_cast<std::size_t>(row) * width > table.Cells.size()) {
        return {};
    }
    return std::span<const std::uint32_t>(table.Cells)
        .subspan(static_cast<std::size_t>(row - 1) * width, width);
}

// Empty text for a cell never written and for any position outside the table.
inline std::u16string_view CellText(const TextTable& table, int row, int column) {
    const std::span<const std::uint32_t> cells = RowCells(table, row);
    if (column < 1 || static_cast<std::size_t>(column) > cells.size()) {
        return {};
    }
    return TextOf(table, cells[static_cast<std::size_t>(column - 1)]);
}

void EmptyTable(TextTable& table);

} // namespace jvtmerge
