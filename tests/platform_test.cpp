// The platform layer, run by every build: which bytes are code page 932 text, how text encodes
// back, the input files' reading, the file replacement, and paths outside ASCII.
#include "jvtmerge/output_path.h"
#include "merge/merge_run.h"
#include "output/output_file.h"
#include "system/pending_output.h"
#include "system/platform.h"
#include "test_support.h"
#include "text/cp932_bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <thread>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>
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

// Every single byte, then every pair whose first byte opens a double-byte character, in the
// order of their codes.
std::vector<std::string> CharacterCodes() {
    std::vector<std::string> codes;
    for (int code = 0; code <= 0xFFFF; ++code) {
        if (code < 0x100) {
            codes.emplace_back(1, static_cast<char>(code));
        } else if (IsCp932LeadByte(static_cast<unsigned char>(code >> 8))) {
            codes.push_back({static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)});
        }
    }
    return codes;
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
    for (const std::string& bytes : CharacterCodes()) {
        if (FindInvalidCp932(bytes) == std::string_view::npos) {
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

// The engine's rewrite of each code, from its generated table, must be this system converter's
// round trip through UTF-16, and its reading for messages the converter's reading.
TEST(Cp932, TheRewriteTableIsThisSystemsRoundTripForEveryCode) {
    std::vector<std::string> differing;
    for (const std::string& bytes : CharacterCodes()) {
        std::u16string text;
        std::size_t badOffset = 0;
        const bool valid = DecodeCp932(bytes, text, badOffset);
        std::string roundTrip;
        const bool writable = valid && EncodeCp932(text, roundTrip);
        std::string rewritten = bytes;
        const bool checked =
            CanonicaliseCp932(rewritten.data(), rewritten.size()) == std::string_view::npos;
        bool cut = false;
        if (checked != valid || (valid && (!writable || rewritten != roundTrip)) ||
            (valid && DisplayCp932(bytes, 1, cut) != Utf8Of(text))) {
            differing.push_back(::testing::PrintToString(bytes));
        }
    }
    EXPECT_EQ(differing, std::vector<std::string>());
}

TEST(Cp932, RewritesOnlyWhatTheRoundTripChangesAndStopsAtTheFirstBadByte) {
    // Row 0x87 and rows 0xED and 0xEE have codes whose characters are written from other rows.
    std::string bytes = "a\\~\x87\x90\x83\x5C\xED\x40\xEE\xEF\x87\x40,\x85\x40\x87\x90";
    EXPECT_EQ(CanonicaliseCp932(bytes.data(), bytes.size()), 14u);
    EXPECT_EQ(bytes, "a\\~\x81\xE0\x83\x5C\xFA\x5C\xFA\x40\x87\x40,\x85\x40\x87\x90");
    bool cut = false;
    EXPECT_EQ(DisplayCp932(Cp932(u"表町ソ十字"), 3, cut), "表町ソ");
    EXPECT_TRUE(cut);
    EXPECT_EQ(DisplayCp932(Cp932(u"表町"), 3, cut), "表町");
    EXPECT_FALSE(cut);
}

// The vector checks take 64 bytes a step and leave the rest to the scalar one: whatever the bytes
// and wherever a block or the buffer ends, each must stop where the scalar check stops and leave
// every byte as it leaves it.
TEST(Cp932, EveryVectorCheckFindsAndRewritesWhatTheScalarCheckDoes) {
    std::vector<Cp932Kernel> kernels;
    for (const Cp932Kernel kernel : {Cp932Kernel::Sse2, Cp932Kernel::Avx2}) {
        if (Cp932KernelAvailable(kernel)) {
            kernels.push_back(kernel);
        }
    }
    if (kernels.empty()) {
        GTEST_SKIP() << "no vector check on this processor";
    }
    long compared = 0;
    const auto sameAsScalar = [&](const std::string& bytes) {
        std::string scalar = bytes;
        const std::size_t bad =
            CanonicaliseCp932With(Cp932Kernel::Scalar, scalar.data(), scalar.size());
        for (const Cp932Kernel kernel : kernels) {
            std::string vector = bytes;
            const std::size_t found = CanonicaliseCp932With(kernel, vector.data(), vector.size());
            if (found != bad || vector != scalar) {
                ADD_FAILURE() << "kernel " << static_cast<int>(kernel) << " on "
                              << ::testing::PrintToString(bytes) << ": " << found << " for " << bad;
                return false;
            }
            ++compared;
        }
        return true;
    };
    // Every pair of a byte from 0x80 and any byte, at each place around the ends of the first
    // two blocks and at the very end, after ASCII and after double-byte text, whose lead bytes
    // decide which of the pair's bytes is a lead byte.
    constexpr std::size_t Places[] = {0, 1, 62, 63, 64, 65, 126, 127, 128};
    const std::string ascii(130, ',');
    std::string japanese;
    while (japanese.size() < 130) {
        japanese += Cp932(u"表レ十ソ、ｱ0605,");
    }
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            for (const std::string& filler : {ascii, japanese}) {
                for (const std::size_t at : Places) {
                    std::string bytes = filler;
                    bytes.replace(at, 2, code);
                    ASSERT_TRUE(sameAsScalar(bytes));
                    ASSERT_TRUE(sameAsScalar(bytes.substr(0, at + 1))); // a lead byte at the end
                }
            }
        }
    }
    // Random bytes, near text and far from it, and every length of one mixed text, so that the
    // vector blocks hand over to the scalar check at every place.
    std::mt19937 random(932);
    const std::string pieces[] = {Cp932(u"表"), Cp932(u"レ"), Cp932(u"①"), Cp932(u"ﾃ"),
                                  "\xED\x40",   "\xEE\xEF",   "\xFA\x4A",  "\x81\x7F",
                                  "\x85\x40",   "\x80",       ",",         "\\"};
    std::string mixed;
    for (int round = 0; round < 4000; ++round) {
        std::string bytes;
        const std::size_t length = random() % 300;
        while (bytes.size() < length) {
            if (round % 3 == 0) {
                bytes += static_cast<char>(random());
            } else {
                bytes += pieces[random() % (round % 3 == 1 ? 7 : std::size(pieces))];
            }
        }
        ASSERT_TRUE(sameAsScalar(bytes));
        if (mixed.size() < 400 && round % 3 == 2) {
            mixed += bytes.substr(0, 20);
        }
    }
    for (std::size_t length = 0; length <= mixed.size(); ++length) {
        ASSERT_TRUE(sameAsScalar(mixed.substr(0, length)));
    }
    EXPECT_GT(compared, 0);
}

// The output file itself: what it replaces, what it leaves, and the names it refuses.
class OutputFileTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
};

TEST_F(OutputFileTest, ReplacesTheTargetOnlyOnCommitAndRemovesItselfOtherwise) {
    WriteBytes(folder / "out.jvt", "old");
    {
        OutputFile file;
        std::error_code error;
        ASSERT_FALSE(file.Open(folder / "out.jvt").Error);
        ASSERT_TRUE(file.Create(error)) << error.message();
        EXPECT_TRUE(OutputPending());
        ASSERT_TRUE(file.Write("new", error));
        EXPECT_EQ(ReadBytes(file.TemporaryPath()), "new");
        EXPECT_EQ(ReadBytes(folder / "out.jvt"), "old");
    }
    EXPECT_FALSE(OutputPending());
    EXPECT_EQ(ListFolder(folder.Path()), "out.jvt");
    EXPECT_EQ(ReadBytes(folder / "out.jvt"), "old");

    OutputFile file;
    std::error_code error;
    ASSERT_FALSE(file.Open(folder / "out.jvt").Error);
    ASSERT_TRUE(file.Create(error));
    ASSERT_TRUE(file.Write("new", error));
    ASSERT_TRUE(file.Commit(error)) << error.message();
    EXPECT_FALSE(OutputPending());
    EXPECT_EQ(ReadBytes(folder / "out.jvt"), "new");
    EXPECT_EQ(ListFolder(folder.Path()), "out.jvt");
}

// Names taken by others are passed over and never written through, even a link planted there
// to someone else's file (on POSIX systems: Windows lets no plain user make one).
TEST_F(OutputFileTest, TakesOnlyATemporaryNameNobodyHas) {
    static std::uint32_t next;
    next = 0; // the names 1, 2, 3, ... in every run of this test
#ifdef _WIN32
    WriteBytes(folder / "jvtmerge-00000001.tmp", "victim");
#else
    WriteBytes(folder / "victim", "victim");
    fs::create_symlink(folder / "victim", folder / "jvtmerge-00000001.tmp");
#endif
    WriteBytes(folder / "jvtmerge-00000002.tmp", "someone's");
    OutputFile file([] { return ++next; });
    std::error_code error;
    ASSERT_FALSE(file.Open(folder / "out.jvt").Error);
    ASSERT_TRUE(file.Create(error)) << error.message();
    EXPECT_EQ(file.TemporaryPath(), folder / "jvtmerge-00000003.tmp");
    ASSERT_TRUE(file.Write("new", error));
#ifndef _WIN32
    // Readable by its owner alone until it is complete.
    EXPECT_EQ(fs::status(file.TemporaryPath()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
#endif
    ASSERT_TRUE(file.Commit(error));
    // Through the link, where there is one: it still names the victim, which is unchanged.
    EXPECT_EQ(ReadBytes(folder / "jvtmerge-00000001.tmp"), "victim");
    EXPECT_EQ(ReadBytes(folder / "jvtmerge-00000002.tmp"), "someone's");
    EXPECT_EQ(ReadBytes(folder / "out.jvt"), "new");
}

struct TargetCase {
    const char* Name;
    std::function<fs::path(const fs::path&)> Make; // makes what the case needs; returns the path
    std::string Resolved;                          // the target's name in the folder, if any
    OutputRefusal Refusal;
    std::errc Error; // std::errc{} for none
};

TEST_F(OutputFileTest, ResolvesLinksAndRefusesWhatMustNotBeReplaced) {
    const auto file = [](const char* name) {
        return [name](const fs::path& dir) {
            WriteBytes(dir / name, "x");
            return dir / name;
        };
    };
#ifndef _WIN32
    // A symbolic link `name` to `target`, which may be missing.
    const auto link = [](const char* target, const char* name) {
        return [target, name](const fs::path& dir) {
            fs::create_symlink(target, dir / name);
            return dir / name;
        };
    };
#endif
    std::vector<TargetCase> cases = {
        {"new file", [](const fs::path& dir) { return dir / "new.jvt"; }, "new.jvt",
         OutputRefusal::None, std::errc{}},
        {"existing file", file("out.jvt"), "out.jvt", OutputRefusal::None, std::errc{}},
        {"folder",
         [](const fs::path& dir) {
             fs::create_directory(dir / "sub");
             return dir / "sub";
         },
         "sub", OutputRefusal::None, std::errc::is_a_directory},
        {"missing folder", [](const fs::path& dir) { return dir / "none" / "out.jvt"; }, "",
         OutputRefusal::None, std::errc::no_such_file_or_directory},
        {"a file as a folder",
         [](const fs::path& dir) {
             WriteBytes(dir / "f", "x");
             return dir / "f" / "out.jvt";
         },
         "", OutputRefusal::None, std::errc::not_a_directory},
        {"no file name", [](const fs::path& dir) { return dir / ""; }, "", OutputRefusal::None,
         std::errc::invalid_argument},
        {"read-only file",
         [](const fs::path& dir) {
             WriteBytes(dir / "ro.jvt", "x");
             fs::permissions(dir / "ro.jvt", fs::perms::owner_read | fs::perms::group_read |
                                                 fs::perms::others_read);
             return dir / "ro.jvt";
         },
         "ro.jvt", OutputRefusal::ReadOnly, std::errc{}},
#ifdef _WIN32
        {"device", [](const fs::path&) { return fs::path(L"NUL"); }, "", OutputRefusal::NotAFile,
         std::errc{}},
#else
        {"device", [](const fs::path&) { return fs::path("/dev/null"); }, "",
         OutputRefusal::NotAFile, std::errc{}},
        {"pipe",
         [](const fs::path& dir) {
             mkfifo((dir / "fifo").c_str(), 0600);
             return dir / "fifo";
         },
         "fifo", OutputRefusal::NotAFile, std::errc{}},
        {"link to a file",
         [](const fs::path& dir) {
             fs::create_directory(dir / "real");
             WriteBytes(dir / "real" / "target.jvt", "x");
             fs::create_symlink("real/target.jvt", dir / "link.jvt");
             fs::create_symlink("link.jvt", dir / "link2.jvt");
             return dir / "link2.jvt";
         },
         "real/target.jvt", OutputRefusal::None, std::errc{}},
        {"dangling link", link("made.jvt", "dangling.jvt"), "made.jvt", OutputRefusal::None,
         std::errc{}},
        {"link to a device", link("/dev/null", "null.jvt"), "", OutputRefusal::NotAFile,
         std::errc{}},
        {"link loop",
         [](const fs::path& dir) {
             fs::create_symlink("b", dir / "a");
             fs::create_symlink("a", dir / "b");
             return dir / "a";
         },
         "", OutputRefusal::None, std::errc::too_many_symbolic_link_levels},
#endif
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TemporaryFolder dir;
        const fs::path requested = c.Make(dir.Path());
        const std::string listing = ListFolder(dir.Path());
        const OutputTarget target = ResolveOutputTarget(requested);
        EXPECT_EQ(target.Refusal, c.Refusal);
        if (c.Error == std::errc{}) {
            EXPECT_FALSE(target.Error) << target.Error.message();
        } else {
            EXPECT_EQ(target.Error, c.Error) << target.Error.message();
        }
        if (!c.Resolved.empty()) {
            EXPECT_EQ(fs::weakly_canonical(target.Path), fs::weakly_canonical(dir / c.Resolved));
        }
        EXPECT_EQ(ListFolder(dir.Path()), listing);
        if (fs::exists(dir / "ro.jvt")) {
            fs::permissions(dir / "ro.jvt", fs::perms::owner_all); // so that the folder can go
        }
    }
}

#ifdef _WIN32
// Windows does not replace a file that another program holds open (POSIX systems do): the run
// fails, says so, and leaves both the old file and the folder as they were.
TEST_F(OutputFileTest, AnOutputHeldOpenElsewhereIsLeftAsItWas) {
    MergePaths paths{{folder / "up.jvt"}, folder / "out.jvt"};
    WriteBytes(paths.InputPaths[0], Cp932Lines({u"[駅]", u"A,1"}));
    WriteBytes(paths.OutputPath, "old");
    const HANDLE held = CreateFileW(paths.OutputPath.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    MergeWorkspace workspace;
    const MergeResult result = RunMerge(workspace, paths);
    CloseHandle(held);
    EXPECT_EQ(result.Outcome, MergeOutcome::NotWritten);
    const MergeMessage failure = RenderMessage(result.Problem);
    EXPECT_NE(failure.Detail.find("アクセスが拒否されました"), std::string::npos) << failure.Detail;
    EXPECT_EQ(ReadBytes(paths.OutputPath), "old");
    EXPECT_EQ(ListFolder(folder.Path()), "out.jvt up.jvt");
}
#endif

#ifdef _WIN32
// The calls that put the new file in place, as the output file made them, for the stand-ins
// below: Wine keeps neither the DACL nor the attributes through ReplaceFileW, so how the calls
// are made is what shows that Windows keeps them.
struct PlacingCall {
    std::string Function;
    fs::path From; // ReplaceFileW: the replacement
    fs::path To;   // ReplaceFileW: the replaced file
    fs::path Backup;
    unsigned long Flags;
};
std::vector<PlacingCall> Calls;
// What the stand-in ReplaceFileW fails with, after leaving what the system's leaves then; 0:
// it succeeds.
DWORD ReplaceFailure = 0;

bool RecordedReplace(const wchar_t* replaced, const wchar_t* replacement, const wchar_t* backup,
                     unsigned long flags) {
    Calls.push_back(
        {"ReplaceFileW", replacement, replaced, backup != nullptr ? backup : L"", flags});
    if (ReplaceFailure == 0) {
        return ReplaceFileW(replaced, replacement, backup, flags, nullptr, nullptr);
    }
    if (ReplaceFailure == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        // The old file under the backup name, the new one still under its own.
        MoveFileExW(replaced, backup, 0);
    }
    SetLastError(ReplaceFailure);
    return false;
}

bool RecordedMove(const wchar_t* from, const wchar_t* to, unsigned long flags) {
    Calls.push_back({"MoveFileExW", from, to, {}, flags});
    return MoveFileExW(from, to, flags);
}

// Writes "new" through an OutputFile for `output`, named from the folder it runs in, with the
// calls recorded.
bool CommitThroughTheStandIns(const fs::path& folder, const fs::path& output,
                              std::error_code& error) {
    Calls.clear();
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    OutputFile file(nullptr, ReplaceCalls{RecordedReplace, RecordedMove});
    const bool opened = !file.Open(output).Error && file.Create(error) && file.Write("new", error);
    fs::current_path(before);
    return opened && file.Commit(error);
}

bool IsTemporaryName(const fs::path& path) {
    const std::wstring name = path.filename().native();
    return name.size() == 21 && name.starts_with(L"jvtmerge-") && name.ends_with(L".tmp") &&
           name.find_first_not_of(L"0123456789abcdef", 9) == 17;
}

// An existing file is replaced by ReplaceFileW, which keeps its DACL and attributes, with full
// paths and a backup name beside it, which is gone afterwards; a new one is moved into place.
TEST_F(OutputFileTest, ReplacesAnExistingFileWithReplaceFileAndFullPaths) {
    WriteBytes(folder / "out.jvt", "old");
    std::error_code error;
    ASSERT_TRUE(CommitThroughTheStandIns(folder.Path(), "out.jvt", error)) << error.message();
    ASSERT_EQ(Calls.size(), 1u);
    const PlacingCall& replace = Calls[0];
    EXPECT_EQ(replace.Function, "ReplaceFileW");
    EXPECT_EQ(replace.To, folder / "out.jvt");
    EXPECT_EQ(replace.From.parent_path(), folder.Path());
    EXPECT_TRUE(IsTemporaryName(replace.From)) << replace.From;
    EXPECT_EQ(replace.Backup.parent_path(), folder.Path());
    EXPECT_TRUE(IsTemporaryName(replace.Backup)) << replace.Backup;
    EXPECT_NE(replace.Backup, replace.From);
    EXPECT_EQ(replace.Flags, 0u);
    EXPECT_EQ(ReadBytes(folder / "out.jvt"), "new");
    EXPECT_EQ(ListFolder(folder.Path()), "out.jvt");

    ASSERT_TRUE(CommitThroughTheStandIns(folder.Path(), "made.jvt", error)) << error.message();
    ASSERT_EQ(Calls.size(), 1u);
    const PlacingCall& move = Calls[0];
    EXPECT_EQ(move.Function, "MoveFileExW");
    EXPECT_EQ(move.To, folder / "made.jvt");
    EXPECT_EQ(move.From.parent_path(), folder.Path());
    EXPECT_TRUE(IsTemporaryName(move.From)) << move.From;
    EXPECT_EQ(move.Flags,
              static_cast<unsigned long>(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(ReadBytes(folder / "made.jvt"), "new");
    EXPECT_EQ(ListFolder(folder.Path()), "made.jvt out.jvt");
}

// A replacement that fails leaves the old file under its own name, put back from the backup name
// where the failure left it there, and the run fails.
TEST_F(OutputFileTest, AReplacementThatFailsHalfWayPutsTheOldFileBack) {
    const DWORD failures[] = {ERROR_UNABLE_TO_MOVE_REPLACEMENT, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2,
                              ERROR_UNABLE_TO_REMOVE_REPLACED};
    for (const DWORD failure : failures) {
        SCOPED_TRACE(failure);
        WriteBytes(folder / "out.jvt", "old");
        ReplaceFailure = failure;
        std::error_code error;
        EXPECT_FALSE(CommitThroughTheStandIns(folder.Path(), "out.jvt", error));
        ReplaceFailure = 0;
        EXPECT_EQ(error, std::errc::permission_denied) << error.message();
        EXPECT_EQ(ReadBytes(folder / "out.jvt"), "old");
        EXPECT_EQ(ListFolder(folder.Path()), "out.jvt");
        EXPECT_FALSE(OutputPending());
        ASSERT_FALSE(Calls.empty());
        const bool putBack = failure == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
        ASSERT_EQ(Calls.size(), putBack ? 2u : 1u);
        if (putBack) {
            EXPECT_EQ(Calls[1].Function, "MoveFileExW");
            EXPECT_EQ(Calls[1].From, Calls[0].Backup);
            EXPECT_EQ(Calls[1].To, folder / "out.jvt");
        }
    }
}
#endif

// Folder and file names in Japanese, with characters whose second byte is 0x5C, the byte that
// separates folders on Windows.
// A file is read after what the buffer holds, which stays as it was, and its own bytes follow
// with the zeros of the padding after them; a file that would bring the buffer past its total is
// refused and leaves it as it was.
TEST(InputFiles, AreReadAfterWhatTheBufferHoldsUpToTheTotal) {
    TemporaryFolder folder;
    std::string bytes(300 * 1024, '\0');
    std::mt19937 random(7);
    for (char& b : bytes) {
        b = static_cast<char>('a' + random() % 26);
    }
    WriteBytes(folder / "in.jvt", bytes);
    for (const std::size_t total : {std::size_t{4} + bytes.size(), std::size_t{3} + bytes.size()}) {
        SCOPED_TRACE(total);
        InputBuffer buffer;
        buffer.Append("held");
        std::error_code error;
        const InputRead read = AppendFileBytes(folder / "in.jvt", buffer, total, error);
        EXPECT_FALSE(error);
        if (total == 4 + bytes.size()) {
            EXPECT_EQ(read, InputRead::Whole);
            EXPECT_TRUE(std::string_view(buffer) == "held" + bytes);
        } else {
            EXPECT_EQ(read, InputRead::PastTotal);
            EXPECT_EQ(std::string_view(buffer), "held");
        }
        EXPECT_EQ(std::string_view(buffer.Data() + buffer.Size(), ReadPadding),
                  std::string(ReadPadding, '\0'));
    }
}

#ifndef _WIN32
// A pipe tells nothing of its size: it is read to its end in pieces that grow with it, and what
// it gives past the total is refused as a file's would be.
TEST(InputFiles, APipeIsReadWholeInPiecesThatGrowWithIt) {
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    std::mt19937 random(11);
    for (char& b : bytes) {
        b = static_cast<char>('a' + random() % 26);
    }
    for (const bool withinTotal : {true, false}) {
        SCOPED_TRACE(withinTotal ? "within the total" : "past it");
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        std::thread writer([&] {
            for (std::size_t at = 0; at < bytes.size();) {
                const ssize_t written = write(ends[1], bytes.data() + at,
                                              std::min<std::size_t>(bytes.size() - at, 5000));
                if (written <= 0) {
                    break;
                }
                at += static_cast<std::size_t>(written);
            }
            close(ends[1]);
        });
        InputBuffer buffer;
        buffer.Append("held");
        std::error_code error;
        const std::size_t total = 4 + bytes.size() - (withinTotal ? 0 : 1);
        const InputRead read =
            AppendFileBytes("/dev/fd/" + std::to_string(ends[0]), buffer, total, error);
        // What the pipe still holds after a refusal.
        std::vector<char> rest(4096);
        while (read != InputRead::Whole && ::read(ends[0], rest.data(), rest.size()) > 0) {
        }
        writer.join();
        close(ends[0]);
        EXPECT_FALSE(error);
        EXPECT_EQ(read, withinTotal ? InputRead::Whole : InputRead::PastTotal);
        EXPECT_TRUE(std::string_view(buffer) == (withinTotal ? "held" + bytes : "held"));
    }
}
#endif

TEST(JapanesePaths, MergeReadsAndWritesThemAndNamesThemInMessages) {
    TemporaryFolder folder;
    const fs::path sub = folder.Path() / fs::path(u8"時刻表ソ");
    fs::create_directory(sub);
    MergePaths paths;
    paths.InputPaths = {sub / fs::path(u8"北線十.v2.jvt"), sub / fs::path(u8"南線能.jvt")};
    paths.OutputPath = DeriveOutputPath(paths.InputPaths[0]);
    EXPECT_EQ(paths.OutputPath, sub / fs::path(u8"北線十_.jvt"));
    WriteBytes(paths.InputPaths[0], Cp932Lines({u"[駅]", u"表町,1"}));
    WriteBytes(paths.InputPaths[1], Cp932Lines({u"[駅]", u"能登,0"}));

    MergeWorkspace workspace;
    EXPECT_EQ(RunMerge(workspace, paths).Outcome, MergeOutcome::Merged);
    EXPECT_EQ(ReadBytes(paths.OutputPath), Cp932Lines({u"[Korvel]", u"", u"", u"[駅]", u"表町,1",
                                                       u"能登,0", u"", u"[下り]", u"", u"[上り]"}));
    EXPECT_EQ(ListFolder(sub), "北線十.v2.jvt 北線十_.jvt 南線能.jvt");

    paths.InputPaths[1] = sub / fs::path(u8"無い表.jvt");
    const MergeResult missing = RunMerge(workspace, paths);
    EXPECT_EQ(missing.Outcome, MergeOutcome::NotWritten);
    const std::u8string shown = paths.InputPaths[1].u8string();
    const MergeMessage failure = RenderMessage(missing.Problem);
    EXPECT_NE(failure.Detail.find(std::string(shown.begin(), shown.end())), std::string::npos)
        << failure.Detail;
}

} // namespace
} // namespace jvtmerge::test
