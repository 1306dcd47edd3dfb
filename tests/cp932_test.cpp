// Code page 932 as every build reads and writes it: which bytes are text, how text encodes back,
// the rewrite table and the vector checks, alike on every system and for text of any length.
#include "system/platform.h"
#include "test_support.h"
#include "text/cp932_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#ifndef _WIN32
#include <iconv.h>
#endif

namespace jvtmerge::test {
namespace {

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

} // namespace
} // namespace jvtmerge::test
