// Reading: the section grammar, station lines and train records, fed line by line into a
// workspace as a pass over one file would.
#include "format/head_sections.h"
#include "format/train_reader.h"
#include "merge/merge_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace jvtmerge::test {
namespace {

// Starts a pass as the merge run does and feeds it `lines`. Returns the number of the line that
// set FormatError, or 0 when none did.
long FeedPass(MergeWorkspace& workspace, int passNumber,
              const std::vector<std::u16string_view>& lines) {
    // The qualified name reaches the overload of the enclosing namespace, which takes the lines
    // joined into code page 932 bytes. An unqualified call would find this function first.
    return test::FeedPass(workspace, passNumber, Cp932Lines(lines));
}

// One input and the outcome expected of it. Line numbers count from 1 and include the header, so 0
// is free to mean that no line was refused.
struct GrammarCase {
    const char* Name;
    std::vector<std::u16string_view> Lines;
    long ErrorLine; // 0: the file is well formed
    // Defaults to None so that the well-formed cases can leave it out and still have the
    // workspace's fault compared.
    FormatRule Rule = FormatRule::None;
};

TEST(SectionGrammar, FormatErrorsStopAtTheOffendingLineAndSayWhichRule) {
    using enum FormatRule;
    const std::vector<GrammarCase> cases = {
        {"empty file", {}, 0},
        {"first line empty", {u""}, 1, EmptyLineOutsideSection},
        {"header with a trailing blank", {u"[駅] "}, 1, HeaderWithExtraCharacters},
        {"header after other text", {u"表[下り]"}, 1, HeaderWithExtraCharacters},
        // 0x5B, the byte of "[", as the second byte of a character is not a header's start.
        {"bracket byte inside a character", {u"ー駅]"}, 1, NotAHeader},
        {"unknown header", {u"[時刻]"}, 1, NotAHeader},
        {"text outside a section", {u"[駅]", u"A,1", u"", u"B,2"}, 4, NotAHeader},
        {"two empty lines after a section",
         {u"[駅]", u"A,1", u"", u""},
         4,
         EmptyLineOutsideSection},
        {"empty title then a header", {u"[Korvel]", u"", u"[駅]"}, 3, TitleNotClosed},
        {"empty title closed properly", {u"[Korvel]", u"", u"", u"[駅]"}, 0},
        {"second title line", {u"[Korvel]", u"T", u"U"}, 3, TitleNotClosed},
        {"sections in any order, repeated, without a final empty line",
         {u"[上り]", u"a,b,c,d,1", u"", u"[駅]", u"A,1", u"", u"[Korvel]", u"T", u"", u"[駅]",
          u"B,2", u"", u"[線種]", u"x"},
         0},
        {"file ends inside a continued record", {u"[下り]", u"a,b,c,d,1,\\"}, 0},
        {"file ends right after a header", {u"[Korvel]"}, 0},
    };
    for (const GrammarCase& c : cases) {
        // A new workspace for each case, since the fault, the open section and the counts are all
        // kept in it.
        MergeWorkspace workspace;
        // EXPECT rather than ASSERT, so that one failing case does not hide the ones after it.
        EXPECT_EQ(FeedPass(workspace, 1, c.Lines), c.ErrorLine) << c.Name;
        EXPECT_EQ(workspace.Reader.FormatFault, c.Rule) << c.Name;
    }
}

TEST(SectionGrammar, HeaderWithoutClosingEmptyLineIsReadAsALineOfTheOpenSection) {
    MergeWorkspace workspace;
    EXPECT_EQ(FeedPass(workspace, 1, {u"[駅]", u"A,1", u"[下り]", u"a,b,c,d,1"}), 0);
    EXPECT_EQ(workspace.StationCount, 3);
    EXPECT_EQ(Utf16(StationCell(workspace, 2, 1)), u"[下り]");
    EXPECT_EQ(Utf16(StationCell(workspace, 3, 1)), u"a");
    EXPECT_EQ(workspace.Trains[Direction::Down].TrainCount, 0);
}

// Pass 1 sets the title and the line types; pass 2 has both sections as well, and they must be
// read over without changing either.
TEST(SectionGrammar, TitleAndLineTypesAreTakenFromTheFirstPassOnly) {
    MergeWorkspace workspace;
    ASSERT_EQ(
        FeedPass(workspace, 1,
                 {u"[Korvel]", u"北線", u"", u"[線種]", u"普通", u"", u"[Korvel]", u"北線改"}),
        0);
    ASSERT_EQ(FeedPass(workspace, 2,
                       {u"[Korvel]", u"南線", u"", u"[線種]", u"快速", u"", u"[駅]", u"港,1"}),
              0);
    EXPECT_EQ(Utf16(TextOf(workspace, workspace.TitleLine)),
              u"北線改"); // a repeated title section replaces the title
    EXPECT_EQ(workspace.LineTypeCount, 1);
    EXPECT_EQ(Utf16(LineTypeCell(workspace, 1)), u"普通");
    // The station comes from pass 2, which shows that the pass went on past the sections it did
    // not take.
    EXPECT_EQ(workspace.StationCount, 1);
}

// The first cell is everything before the first comma and the second is everything after it, later
// commas included: "新大阪中央駅,1,2" gives "1,2" as its second cell. A missing comma leaves the second
// cell empty.
TEST(StationLine, SplitsAtTheFirstComma) {
    const std::vector<
        std::pair<std::u16string_view, std::pair<std::u16string_view, std::u16string_view>>>
        cases = {
            {u"ABC,xyz", {u"ABC", u"xyz"}},
            {u"ABCDE,xyz", {u"ABCDE", u"xyz"}},
            {u"ABC,", {u"ABC", u""}},
            {u"ABCDEFG,x", {u"ABCDEFG", u"x"}}, // a long name keeps every character
            {u"新大阪中央駅,1,2",
             {u"新大阪中央駅", u"1,2"}},              // five double-byte characters and more
            {u"ソ十表能予,0", {u"ソ十表能予", u"0"}}, // second bytes 0x5C are ordinary characters
            {u"AB", {u"AB", u""}},                    // no comma: all name
            {u"ABCDEFGH", {u"ABCDEFGH", u""}},
            {u",x", {u"", u"x"}},
        };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::u16string(line)));
        MergeWorkspace workspace;
        ASSERT_EQ(FeedPass(workspace, 1, {u"[駅]", line}), 0);
        ASSERT_EQ(workspace.StationCount, 1);
        EXPECT_EQ(Utf16(StationCell(workspace, 1, 1)), expected.first);
        EXPECT_EQ(Utf16(StationCell(workspace, 1, 2)), expected.second);
    }
}

// One train as read: its head fields, its remark and its written time cells by column.
struct TrainCase {
    const char* Name;
    // Stations already in the workspace when the pass starts; a down train's first time goes to
    // the column after them.
    int StationOffset;
    std::vector<std::u16string_view> Lines;
    // The fifth column is the remark, empty when the record has none; its text keeps the leading
    // "%".
    std::vector<std::u16string_view> Head; // columns 1-5
    // Only the columns listed here are compared. An empty text says that the cell must read as
    // empty, as for a column before the offset or one where a remark stood.
    std::map<int, std::u16string_view> Times;
    // Records read from Lines. Head and Times describe the last of them.
    int TrainCount;
};

// A lone backslash as the last field of a line carries the record on to the next line and is no
// time itself: "a,b,c,d,1,\" followed by a TAB and "2,3" gives times 1, 2 and 3 in columns 1 to 3.
// If an empty line follows instead, there is nothing to go on with and the mark stays as the time
// in column 2. One leading TAB is dropped from a field, and a last field that starts with "%" goes
// to head column 5, not to a time column.
TEST(TrainRecord, FieldsContinuationAndRemark) {
    const std::vector<TrainCase> cases = {
        {"plain record",
         0,
         {u"a,b,c,d,1,2,3"},
         {u"a", u"b", u"c", u"d", u""},
         {{1, u"1"}, {2, u"2"}, {3, u"3"}},
         1},
        {"remark as last field",
         0,
         {u"a,b,c,d,1,2,%note"},
         {u"a", u"b", u"c", u"d", u"%note"},
         {{1, u"1"}, {2, u"2"}, {3, u""}},
         1},
        {"empty time between commas",
         0,
         {u"a,b,c,d,1,,3"},
         {u"a", u"b", u"c", u"d", u""},
         {{1, u"1"}, {2, u""}, {3, u"3"}},
         1},
        {"trailing comma adds no field",
         0,
         {u"a,b,c,d,1,"},
         {u"a", u"b", u"c", u"d", u""},
         {{1, u"1"}, {2, u""}},
         1},
        {"continuation",
         0,
         {u"a,b,c,d,1,\\", u"\t2,3"},
         {u"a", u"b", u"c", u"d", u""},
         {{1, u"1"}, {2, u"2"}, {3, u"3"}},
         1},
        {"mark that is not the last field is a time",
         0,
         {u"a,b,c,d,\\,2"},
         {u"a", u"b", u"c", u"d", u""},
         {{1, u"\\"}, {2, u"2"}},
         1},
        {"remark after a continuation",
         0,
         {u"a,b,c,d,9,\\", u"\t%x"},
         {u"a", u"b", u"c", u"d", u"%x"},
         {{1, u"9"}, {2, u""}},
         1},
        {"section ends after a continuation mark",
         0,
         {u"a,b,c,d,1,\\", u""},
         {u"a", u"b", u"c", u"d", u""},
         {{1, u"1"}, {2, u"\\"}},
         1},
        {"only one tab is dropped",
         0,
         {u"a,b,c,d,\t1,\t\t2"},
         {u"a", u"b", u"c", u"d", u""},
         {{1, u"1"}, {2, u"\t2"}},
         1},
        {"second bytes 0x5C are no continuation",
         0,
         {u"ソ,十,表,能,ソ,\\", u"\t予"},
         {u"ソ", u"十", u"表", u"能", u""},
         {{1, u"ソ"}, {2, u"予"}},
         1},
        {"down side times shift by the offset",
         3,
         {u"a,b,c,d,1,2"},
         {u"a", u"b", u"c", u"d", u""},
         {{1, u""}, {3, u""}, {4, u"1"}, {5, u"2"}},
         1},
        {"head of four fields is a whole record",
         0,
         {u"a,b,c,d", u"e,f,g,h,1"},
         {u"e", u"f", u"g", u"h", u""},
         {{1, u"1"}},
         2},
        {"head of fewer than five fields",
         0,
         {u"a,b,c", u"e,f,g,h,1"},
         {u"e", u"f", u"g", u"h", u""},
         {{1, u"1"}},
         2},
    };
    for (const TrainCase& c : cases) {
        MergeWorkspace workspace;
        // The down side's pass starts after the up side's stations.
        workspace.StationCount = c.StationOffset;
        std::vector<std::u16string_view> lines = {u"[下り]"};
        lines.insert(lines.end(), c.Lines.begin(), c.Lines.end());
        // The offset cases run as pass 2, the pass in which stations from an earlier file are
        // already there.
        EXPECT_EQ(FeedPass(workspace, c.StationOffset == 0 ? 1 : 2, lines), 0) << c.Name;
        // This has to stop the test on a mismatch, because the count is used below as the number
        // of the row to read.
        ASSERT_EQ(workspace.Trains[Direction::Down].TrainCount, c.TrainCount) << c.Name;
        // Trains are numbered from 1, so the count is also the last train's number. In the cases
        // with two records the second is checked, which shows that the short first one took none
        // of its fields.
        const int t = c.TrainCount;
        // Columns count from 1 and the vector from 0: the remark in column 5 is Head[4].
        for (int column = 1; column <= HeadColumns; ++column) {
            EXPECT_EQ(Utf16(HeadCell(workspace, Direction::Down, t, column)),
                      c.Head[static_cast<std::size_t>(column - 1)])
                << c.Name << ", head column " << column;
        }
        for (const auto& [column, text] : c.Times) {
            EXPECT_EQ(Utf16(TimeCell(workspace, Direction::Down, t, column)), text)
                << c.Name << ", time column " << column;
        }
        // Nothing from a down section may end up among the up trains.
        EXPECT_EQ(workspace.Trains[Direction::Up].TrainCount, 0) << c.Name;
    }
}

// Each direction numbers its trains from 1. "u1" is the third record of the file but row 1 of the
// up side, and its time is in column 1, whatever the down side holds.
TEST(TrainRecord, EachDirectionFillsItsOwnTables) {
    MergeWorkspace workspace;
    ASSERT_EQ(FeedPass(workspace, 1,
                       {u"[下り]", u"d1,x,x,x,1", u"d2,x,x,x,2", u"", u"[上り]", u"u1,x,x,x,3"}),
              0);
    EXPECT_EQ(workspace.Trains[Direction::Down].TrainCount, 2);
    EXPECT_EQ(workspace.Trains[Direction::Up].TrainCount, 1);
    EXPECT_EQ(Utf16(HeadCell(workspace, Direction::Down, 2, 1)), u"d2");
    EXPECT_EQ(Utf16(HeadCell(workspace, Direction::Up, 1, 1)), u"u1");
    EXPECT_EQ(Utf16(TimeCell(workspace, Direction::Up, 1, 1)), u"3");
}

TEST(LineEnds, CrLfLoneLfAndLoneCrEachEndALine) {
    // Splits `bytes` with the reader's own loop: NextLine gives where a line starts and sets its
    // length without the line end, until AtEnd holds.
    const auto lines = [](std::string_view bytes) {
        InputBuffer text;
        text.Append(bytes);
        TimetableReader input;
        // The reader goes by End and not by the buffer's size, so End must be set before the first
        // AtEnd.
        input.End = text.Size();
        std::vector<std::string> read;
        while (!AtEnd(input)) {
            std::size_t length = 0;
            const std::size_t start = NextLine(text, input, length);
            // The buffer holds just the appended bytes, so an offset into it is also an offset
            // into `bytes`.
            read.emplace_back(bytes.substr(start, length));
        }
        return read;
    };
    // After "d" the first CR ends that line, and the CR LF behind it ends an empty one. A CR
    // directly before a LF counts with it as one end, so "a" is not followed by an empty line. "e"
    // is a line although nothing ends it.
    EXPECT_EQ(lines("a\r\nb\nc\rd\r\r\ne"),
              (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
    // No empty line after the last line end.
    EXPECT_EQ(lines("a\r\n"), (std::vector<std::string>{"a"}));
    // Line ends before, at and after each place where a look at 64 bytes ends, and past it.
    for (std::size_t length = 0; length < 140; ++length) {
        // With 63 bytes before a CR LF, the CR is the last byte of the first 64 and the LF the
        // first of the next; they must still count as one line end.
        const std::string line(length, 'x');
        SCOPED_TRACE(length);
        for (const std::string_view end : {"\r\n", "\n", "\r"}) {
            // The "y" shows that the next line starts right after the whole line end, with no byte
            // lost or left over.
            EXPECT_EQ(lines(line + std::string(end) + "y"), (std::vector<std::string>{line, "y"}));
        }
        // At length 0 the text has no bytes at all, and a single empty line is not expected of it.
        if (length != 0) {
            EXPECT_EQ(lines(line), (std::vector<std::string>{line}));
        }
    }
}

} // namespace
} // namespace jvtmerge::test
