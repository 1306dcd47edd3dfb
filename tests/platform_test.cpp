// The platform layer, run by every build: which bytes are code page 932 text, how text encodes
// back, the file replacement, and paths outside ASCII.
#include "cp932_bytes.h"
#include "merge_run.h"
#include "output_path.h"
#include "platform.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#undef ReplaceFile
#else
#include <iconv.h>
#include <random>
#endif

namespace jvtmerge::test {
namespace {

namespace fs = std::filesystem;

struct InvalidCase {
    std::string_view Bytes;
    std::size_t BadOffset;
};

TEST(Cp932, RefusesTheSameBytesOnEverySystem) {
    // 0x80 is the byte one system's table takes and another's refuses; the rest are bytes that
    // no table takes: stray single bytes, broken pairs and unassigned codes.
    const std::vector<InvalidCase> cases = {
        {"\x80", 0},     {"ab\x80", 2},
        {"\xA0", 0},     {"\xFD", 0},
        {"\xFE", 0},     {"\xFF", 0},
        {"\x81", 0},     {"ab\x83", 2},
        {"\x81\x7F", 0}, {"\x81\x20", 0},
        {"\x81\xFD", 0}, {"\x81\x0A", 0},
        {"\x85\x40", 0}, {"\x86\x9F", 0},
        {"\xEB\x40", 0}, {"\xEF\x40", 0},
        {"\x81\xAD", 0}, {"\x82\x40", 0},
        {"\x84\xBF", 0}, {"\x98\x73", 0},
        {"\xEA\xA5", 0}, {"\xEE\xED", 0},
        {"\xFC\x4C", 0}, {"\x83\x5C\x80", 2},
        {"\xB1\x80", 1}, {"\x95\x5C\x85\x40", 2},
    };
    for (const InvalidCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.Bytes)));
        std::u16string text;
        std::size_t badOffset = 99;
        EXPECT_FALSE(DecodeCp932(c.Bytes, text, badOffset));
        EXPECT_EQ(badOffset, c.BadOffset);
        EXPECT_EQ(FindInvalidCp932(c.Bytes), c.BadOffset);
    }
}

TEST(Cp932, EveryCodeTheCheckTakesDecodesToOneCharacter) {
    // Over the whole double-byte space: the check and this system's table must agree, or the two
    // systems could read one file differently.
    std::vector<std::string> refusedByTable;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
            if (FindInvalidCp932(bytes) != std::string_view::npos ||
                (lead >= 0xA1 && lead <= 0xDF)) {
                continue;
            }
            std::u16string text;
            std::size_t badOffset = 0;
            if (!DecodeCp932(bytes, text, badOffset) || text.size() != 1) {
                refusedByTable.push_back(::testing::PrintToString(bytes));
            }
        }
    }
    EXPECT_EQ(refusedByTable, std::vector<std::string>());
}

struct RoundTripCase {
    std::string_view Bytes;
    std::u16string_view Text;
    std::string_view Encoded; // what the text encodes back to
};

TEST(Cp932, DecodesAndEncodesBackAlikeOnEverySystem) {
    const std::vector<RoundTripCase> cases = {
        {"a\\~", u"a\\~", "a\\~"}, // 0x5C and 0x7E stay ASCII
        {"\x83\x5C\x8F\x5C\x95\x5C\x94\x5C", u"ソ十表能", "\x83\x5C\x8F\x5C\x95\x5C\x94\x5C"},
        {"\xB1\xDF", u"ｱﾟ", "\xB1\xDF"}, // half-width katakana
        {"\x81\x60\x81\x5F", u"～＼", "\x81\x60\x81\x5F"},
        {"\x87\x40\x87\x90", u"①≒", "\x87\x40\x81\xE0"}, // the row-13 duplicate encodes to row 2
        {"\xFA\x40\xEE\xEF", u"ⅰⅰ", "\xFA\x40\xFA\x40"}, // small roman one: both codes read alike
        {"\xED\x40", u"\u7E8A", "\xFA\x5C"},             // second byte 0x5C on the way out
        {"\xF0\x40\xF9\xFC", u"\uE000\uE757", "\xF0\x40\xF9\xFC"}, // user-defined rows
        {"\xFC\x4B", u"\u9ED1", "\xFC\x4B"},                       // the last assigned code
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.Bytes)));
        std::u16string text;
        std::size_t badOffset = 0;
        ASSERT_TRUE(DecodeCp932(c.Bytes, text, badOffset));
        EXPECT_EQ(text, c.Text);
        std::string bytes;
        ASSERT_TRUE(EncodeCp932(text, bytes));
        EXPECT_EQ(bytes, c.Encoded);
    }
}

TEST(Cp932, LongTextConvertsWholeWhereverItIsCut) {
    // A system may convert long text in pieces (Windows in pieces of 2^24 bytes): a double-byte
    // character across such a cut, and a bad byte after it, must come out as in short text.
    const std::size_t cut = std::size_t{1} << 24;
    std::string bytes(cut - 1, 'a');
    bytes += "\x83\x5C";
    bytes += std::string(100, 'b');
    std::u16string text;
    std::size_t badOffset = 0;
    ASSERT_TRUE(DecodeCp932(bytes, text, badOffset));
    ASSERT_EQ(text.size(), cut + 100);
    EXPECT_EQ(text.substr(cut - 2, 3), u"aソb");
    std::string encoded;
    ASSERT_TRUE(EncodeCp932(text, encoded));
    EXPECT_TRUE(encoded == bytes);

    bytes += "\x80";
    text.clear();
    EXPECT_FALSE(DecodeCp932(bytes, text, badOffset));
    EXPECT_EQ(badOffset, bytes.size() - 1);
}

TEST(Cp932, RefusesToEncodeWhatNoBytesReadBackAs) {
    // The last four: one system's table takes them one way (to 0x5C, 0x81 0x60, 0x80 and 0xA0).
    for (const std::u16string_view text :
         {u"é", u"한", u"\U0001F683", u"\xD800", u"\u00A5", u"\u301C", u"\u0080", u"\uF8F0"}) {
        std::string bytes;
        EXPECT_FALSE(EncodeCp932(text, bytes));
    }
}

#ifndef _WIN32
// Runs `input` through one iconv conversion as a whole.
std::string IconvWhole(const char* to, const char* from, std::string_view input) {
    iconv_t converter = iconv_open(to, from);
    std::string out(input.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const std::size_t result = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(converter);
    EXPECT_NE(result, static_cast<std::size_t>(-1));
    out.resize(out.size() - outLeft);
    return out;
}

TEST(Cp932, ConvertsAsIconvDoesOverWholeText) {
    // Every valid character, several times over in a shuffled order between ASCII, so that the
    // conversion's look-ups are checked against iconv reading and writing the same text at once.
    std::vector<std::string> characters;
    for (int code = 0; code <= 0xFFFF; ++code) {
        const std::string bytes = code < 0x100 ? std::string(1, static_cast<char>(code))
                                               : std::string{static_cast<char>(code >> 8),
                                                             static_cast<char>(code & 0xFF)};
        if (FindInvalidCp932(bytes) == std::string_view::npos &&
            (code < 0x100 || IsCp932LeadByte(static_cast<unsigned char>(code >> 8)))) {
            characters.push_back(bytes);
        }
    }
    std::mt19937 random(932);
    std::string input;
    for (int round = 0; round < 3; ++round) {
        std::shuffle(characters.begin(), characters.end(), random);
        for (const std::string& character : characters) {
            input += character;
            input += random() % 2 == 0 ? "," : "";
        }
    }
    std::u16string text;
    std::size_t badOffset = 0;
    ASSERT_TRUE(DecodeCp932(input, text, badOffset));
    const std::string utf16 = IconvWhole("UTF-16LE", "CP932", input);
    ASSERT_EQ(text.size() * 2, utf16.size());
    EXPECT_TRUE(
        std::equal(text.begin(), text.end(), reinterpret_cast<const char16_t*>(utf16.data())));
    std::string encoded;
    ASSERT_TRUE(EncodeCp932(text, encoded));
    EXPECT_TRUE(encoded == IconvWhole("CP932", "UTF-16LE", utf16));
}
#endif

TEST(ReplaceFile, PutsTheNewFileInPlaceOrLeavesTheOldOne) {
    TemporaryFolder folder;
    WriteBytes(folder / "new", "new");
    WriteBytes(folder / "old", "old");
    std::error_code error;
    EXPECT_TRUE(ReplaceFile(folder / "new", folder / "old", error)) << error.message();
    EXPECT_EQ(ReadBytes(folder / "old"), "new");
    EXPECT_EQ(ListFolder(folder.Path()), "old");

    EXPECT_FALSE(ReplaceFile(folder / "missing", folder / "old", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(ReadBytes(folder / "old"), "new");
}

// Windows protects a read-only file from replacement (Wine does not, so the engine checks it
// itself); POSIX systems replace it and keep its mode. Either way no temporary file is left.
TEST(ReplaceFile, AReadOnlyOutputIsReplacedOnlyOnPosix) {
    TemporaryFolder folder;
    MergePaths paths{folder / "up.jvt", {}, folder / "out.jvt"};
    WriteBytes(paths.UpSidePath, Cp932Lines({u"[駅]", u"A,1"}));
    WriteBytes(paths.OutputPath, "old");
    const fs::perms readOnly =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(paths.OutputPath, readOnly);

    MergeWorkspace workspace;
    const MergeResult result = RunMerge(workspace, paths, nullptr);
#ifdef _WIN32
    EXPECT_EQ(result.Outcome, MergeOutcome::NotWritten);
    EXPECT_NE(result.Failure.Detail.find("アクセスが拒否されました"), std::string::npos)
        << result.Failure.Detail;
    EXPECT_EQ(ReadBytes(paths.OutputPath), "old");
#else
    EXPECT_EQ(result.Outcome, MergeOutcome::Merged);
    EXPECT_EQ(ReadBytes(paths.OutputPath),
              Cp932Lines({u"[Korvel]", u"", u"", u"[駅]", u"A,1", u"", u"[下り]", u"", u"[上り]"}));
    EXPECT_EQ(fs::status(paths.OutputPath).permissions(), readOnly);
#endif
    EXPECT_EQ(ListFolder(folder.Path()), "out.jvt up.jvt");
    fs::permissions(paths.OutputPath, fs::perms::owner_all); // so that the folder can go
}

#ifdef _WIN32
// Windows does not replace a file that another program holds open (POSIX systems do): the run
// fails, says so, and leaves both the old file and the folder as they were.
TEST(ReplaceFile, AnOutputHeldOpenElsewhereIsLeftAsItWas) {
    TemporaryFolder folder;
    MergePaths paths{folder / "up.jvt", {}, folder / "out.jvt"};
    WriteBytes(paths.UpSidePath, Cp932Lines({u"[駅]", u"A,1"}));
    WriteBytes(paths.OutputPath, "old");
    const HANDLE held = CreateFileW(paths.OutputPath.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    MergeWorkspace workspace;
    const MergeResult result = RunMerge(workspace, paths, nullptr);
    CloseHandle(held);
    EXPECT_EQ(result.Outcome, MergeOutcome::NotWritten);
    EXPECT_NE(result.Failure.Detail.find("アクセスが拒否されました"), std::string::npos)
        << result.Failure.Detail;
    EXPECT_EQ(ReadBytes(paths.OutputPath), "old");
    EXPECT_EQ(ListFolder(folder.Path()), "out.jvt up.jvt");
}
#endif

// Folder and file names in Japanese, with characters whose second byte is 0x5C, the byte that
// separates folders on Windows.
TEST(JapanesePaths, MergeReadsAndWritesThemAndNamesThemInMessages) {
    TemporaryFolder folder;
    const fs::path sub = folder.Path() / fs::path(u8"時刻表ソ");
    fs::create_directory(sub);
    MergePaths paths;
    paths.UpSidePath = sub / fs::path(u8"北線十.v2.jvt");
    paths.DownSidePath = sub / fs::path(u8"南線能.jvt");
    paths.OutputPath = DeriveOutputPath(paths.UpSidePath);
    EXPECT_EQ(paths.OutputPath, sub / fs::path(u8"北線十_.jvt"));
    WriteBytes(paths.UpSidePath, Cp932Lines({u"[駅]", u"表町,1"}));
    WriteBytes(paths.DownSidePath, Cp932Lines({u"[駅]", u"能登,0"}));

    MergeWorkspace workspace;
    EXPECT_EQ(RunMerge(workspace, paths, nullptr).Outcome, MergeOutcome::Merged);
    EXPECT_EQ(ReadBytes(paths.OutputPath), Cp932Lines({u"[Korvel]", u"", u"", u"[駅]", u"表町,1",
                                                       u"能登,0", u"", u"[下り]", u"", u"[上り]"}));
    EXPECT_EQ(ListFolder(sub), "北線十.v2.jvt 北線十_.jvt 南線能.jvt");

    paths.DownSidePath = sub / fs::path(u8"無い表.jvt");
    const MergeResult missing = RunMerge(workspace, paths, nullptr);
    EXPECT_EQ(missing.Outcome, MergeOutcome::NotWritten);
    const std::u8string shown = paths.DownSidePath.u8string();
    EXPECT_NE(missing.Failure.Detail.find(std::string(shown.begin(), shown.end())),
              std::string::npos)
        << missing.Failure.Detail;
}

} // namespace
} // namespace jvtmerge::test
