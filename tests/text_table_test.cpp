// The text table: what is stored is read back whole, in every length the pool records, and
// nothing lands outside the table.
#include "text_table.h"

#include <gtest/gtest.h>

#include <string>

namespace jvtmerge {
namespace {

std::u16string Repeated(char16_t c, std::size_t count) {
    return std::u16string(count, c);
}

TEST(TextTableTest, KeepsTextsOfEveryLengthApart) {
    TextTable table = MakeTextTable(3, 4);
    // Either side of the switch from a one-character length to a two-character one, and a length
    // whose high half is not zero.
    const std::u16string shortest = u"ソ";
    const std::u16string longestShort = Repeated(u'a', 0x7FFF);
    const std::u16string shortestLong = Repeated(u'b', 0x8000);
    const std::u16string longer = Repeated(u'十', 0x12345);
    ASSERT_TRUE(StoreCell(table, 1, 1, shortest));
    ASSERT_TRUE(StoreCell(table, 1, 2, longestShort));
    ASSERT_TRUE(StoreCell(table, 2, 4, shortestLong));
    ASSERT_TRUE(StoreCell(table, 3, 3, longer));
    ASSERT_TRUE(StoreCell(table, 3, 4, u"0605"));
    EXPECT_EQ(CellText(table, 1, 1), shortest);
    EXPECT_EQ(CellText(table, 1, 2), longestShort);
    EXPECT_EQ(CellText(table, 2, 4), shortestLong);
    EXPECT_EQ(CellText(table, 3, 3), longer);
    EXPECT_EQ(CellText(table, 3, 4), u"0605");
    // Cells never written, in rows that were and rows that were not.
    EXPECT_EQ(CellText(table, 1, 3), u"");
    EXPECT_EQ(CellText(table, 2, 1), u"");
}

TEST(TextTableTest, OverwritingAndEmptyingLeaveNoTrace) {
    TextTable table = MakeTextTable(2, 2);
    ASSERT_TRUE(StoreCell(table, 2, 2, u"\\"));
    ASSERT_TRUE(StoreCell(table, 2, 2, u"0712"));
    EXPECT_EQ(CellText(table, 2, 2), u"0712");
    ASSERT_TRUE(StoreCell(table, 2, 2, u""));
    EXPECT_EQ(CellText(table, 2, 2), u"");

    ASSERT_TRUE(StoreCell(table, 1, 1, u"表町"));
    EmptyTable(table);
    EXPECT_EQ(CellText(table, 1, 1), u"");
    ASSERT_TRUE(StoreCell(table, 1, 2, u"能"));
    EXPECT_EQ(CellText(table, 1, 2), u"能");
    EXPECT_EQ(CellText(table, 1, 1), u"");
}

TEST(TextTableTest, StoresNothingOutsideTheTable) {
    TextTable table = MakeTextTable(2, 3);
    for (const auto& [row, column] : {std::pair{0, 1}, {1, 0}, {3, 1}, {1, 4}, {-1, -1}}) {
        EXPECT_FALSE(StoreCell(table, row, column, u"x")) << row << "," << column;
        EXPECT_EQ(CellText(table, row, column), u"") << row << "," << column;
    }
    EXPECT_EQ(CellText(table, 1, 1), u"");
}

} // namespace
} // namespace jvtmerge
