// Fixed-capacity tables of text cells, every cell a slice of one character pool.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jvtmerge {

struct TextCell {
    std::uint32_t Offset = 0;
    std::uint32_t Length = 0;
};

// Rows and columns count from 1. A row takes memory only once something is stored in it or in a
// later row, and emptying the table keeps that memory for the next run.
struct TextTable {
    int RowCapacity = 0;
    int ColumnCount = 0;
    std::vector<TextCell> Cells;
    std::u16string Pool;
};

TextTable MakeTextTable(int rowCapacity, int columnCount);

// Stores nothing and returns false when (row, column) lies outside the table.
bool StoreCell(TextTable& table, int row, int column, std::u16string_view text);

// Empty text for a cell never written and for any position outside the table.
std::u16string_view CellText(const TextTable& table, int row, int column);

void EmptyTable(TextTable& table);

} // namespace jvtmerge
