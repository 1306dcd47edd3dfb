// The writer's one buffer: text that fills it many times over, pieces larger than it and room
// taken but not all filled reach the file whole and in order.
#include "test_support.h"
#include "timetable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace jvtmerge::test {
namespace {

TEST(TimetableWriterTest, TextAcrossAndBeyondTheBufferReachesTheFileWhole) {
    std::u16string expected;
    TemporaryFolder folder;
    TimetableWriter output;
    ASSERT_TRUE(OpenOutput(output, folder / "out.jvt"));
    // Short pieces, many bufferfuls of them, with characters whose second byte is 0x5C.
    for (int i = 0; i < 40000; ++i) {
        const std::u16string piece = i % 2 == 0 ? u"表能0605," : u"ソ十レ,";
        WriteText(output, piece);
        expected += piece;
    }
    // One piece larger than the whole buffer.
    const std::u16string large(150000, u'予');
    WriteText(output, large);
    expected += large;
    // Room taken for more than is filled: only what was filled is written.
    for (int i = 0; i < 3000; ++i) {
        char16_t* out = BeginText(output, 50);
        *out++ = u'\t';
        *out++ = static_cast<char16_t>(u'0' + i % 10);
        EndText(output, out);
        expected += u'\t';
        expected += static_cast<char16_t>(u'0' + i % 10);
    }
    WriteLineEnd(output);
    expected += u"\r\n";
    ASSERT_TRUE(CommitOutput(output));
    EXPECT_EQ(ReadBytes(folder / "out.jvt"), Cp932(expected));
}

TEST(TimetableWriterTest, TextWithoutACodePage932FormLeavesNoFile) {
    // A character with no form at all, and one whose form reads back as another character, each
    // deep inside text of ASCII, kana and kanji.
    for (const std::u16string_view bad : {u"\U0001F683", u"\u00A5", u"\u301C"}) {
        SCOPED_TRACE(static_cast<int>(bad.front()));
        TemporaryFolder folder;
        TimetableWriter output;
        ASSERT_TRUE(OpenOutput(output, folder / "out.jvt"));
        for (int i = 0; i < 700; ++i) {
            WriteText(output, u"0605,レ,表,");
        }
        WriteText(output, bad);
        for (int i = 0; i < 40000; ++i) {
            WriteText(output, u"0606,");
        }
        EXPECT_FALSE(CommitOutput(output));
        EXPECT_EQ(output.Error, std::make_error_code(std::errc::illegal_byte_sequence));
        EXPECT_EQ(ListFolder(folder.Path()), "");
    }
}

} // namespace
} // namespace jvtmerge::test
