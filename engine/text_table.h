// Fixed-capacity tables of text cells, every cell a slice of one character pool.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Stores nothing and returns false when (row, column) lies outside the table.
bool StoreCell(TextTable& table, int row, int column, std::u16string_view text);

// Empty text for a cell never written and for any position outside the table. Inline, because
// the writer asks for every cell of the merged timetable.
inline std::u16string_view CellText(const TextTable& table, int row, int column) {
    if (row < 1 || row > table.RowCapacity || column < 1 || column > table.ColumnCount) {
        return {};
    }
    const std::size_t index =
        static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(table.ColumnCount) +
        static_cast<std::size_t>(column - 1);
    if (index >= table.Cells.size()) {
        return {};
    }
    const char16_t* text = table.Pool.data() + table.Cells[index];
    if (text[0] < LongLengthMark) {
        return std::u16string_view(text + 1, text[0]);
    }
    const std::size_t length = (static_cast<std::size_t>(text[0] - LongLengthMark) << 16) | text[1];
    return std::u16string_view(text + 2, length);
}

void EmptyTable(TextTable& table);

} // namespace jvtmerge
