// Writing: train records twelve times to a line, with and without a remark.
#include "merge_run.h"
#include "test_support.h"
#include "train_sections.h"

#include <gtest/gtest.h>

#include <vector>

namespace jvtmerge::test {
namespace {

// "first,first+1,...,last"
std::u16string Times(int first, int last) {
    std::u16string text;
    for (int k = first; k <= last; ++k) {
        for (const char c : std::to_string(k)) {
            text.push_back(static_cast<char16_t>(c));
        }
        if (k != last) {
            text.push_back(u',');
        }
    }
    return text;
}

struct WrapCase {
    int StationCount;
    std::u16string_view Remark;
    std::u16string Expected; // after the four head fields
};

TEST(TrainRecordWriter, TwelveTimesToALineAndNeverABreakBeforeTheLast) {
    const std::vector<WrapCase> cases = {
        {0, u"", u"\r\n"},
        {0, u"%R", u",\\\r\n\t%R\r\n"},
        {1, u"", Times(1, 1) + u"\r\n"},
        {12, u"", Times(1, 12) + u"\r\n"},
        {13, u"", Times(1, 13) + u"\r\n"},
        {14, u"", Times(1, 12) + u",\\\r\n\t" + Times(13, 14) + u"\r\n"},
        {14, u"%R", Times(1, 12) + u",\\\r\n\t" + Times(13, 14) + u",\\\r\n\t%R\r\n"},
        {25, u"", Times(1, 12) + u",\\\r\n\t" + Times(13, 25) + u"\r\n"},
        {26, u"",
         Times(1, 12) + u",\\\r\n\t" + Times(13, 24) + u",\\\r\n\t" + Times(25, 26) + u"\r\n"},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.StationCount);
        TextTable head = MakeTextTable(1, HeadColumns);
        TextTable time = MakeTextTable(1, MaxTimeColumns);
        const std::u16string_view fields[] = {u"h1", u"h2", u"h3", u"h4", c.Remark};
        for (int column = 1; column <= HeadColumns; ++column) {
            StoreCell(head, 1, column, fields[column - 1]);
        }
        for (int k = 1; k <= c.StationCount; ++k) {
            StoreCell(time, 1, k, Times(k, k));
        }

        TemporaryFolder folder;
        TimetableWriter output;
        ASSERT_TRUE(OpenOutput(output, folder / "out.jvt"));
        WriteTrainRecord(output, head, time, 1, c.StationCount);
        ASSERT_TRUE(CommitOutput(output));
        EXPECT_EQ(ReadBytes(folder / "out.jvt"), Cp932(u"h1,h2,h3,h4," + c.Expected));
    }
}

} // namespace
} // namespace jvtmerge::test
