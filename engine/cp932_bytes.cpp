// Which byte sequences count as code page 932 text.
#include "cp932_bytes.h"

#include "platform.h"
#include "utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace jvtmerge {

namespace {

struct CodeRange {
    std::uint16_t First;
    std::uint16_t Last;
};

// The assigned double-byte codes, lead byte times 256 plus trail byte; a range may span lead
// bytes, and a code within it still needs a valid lead and trail byte. Rows 0x85, 0x86, 0xEB,
// 0xEC and 0xEF hold nothing.
constexpr std::array<CodeRange, 24> AssignedCodes = {{
    {0x8140, 0x81AC}, {0x81B8, 0x81BF}, {0x81C8, 0x81CE}, {0x81DA, 0x81E8}, {0x81F0, 0x81F7},
    {0x81FC, 0x81FC}, {0x824F, 0x8258}, {0x8260, 0x8279}, {0x8281, 0x829A}, {0x829F, 0x82F1},
    {0x8340, 0x8396}, {0x839F, 0x83B6}, {0x83BF, 0x83D6}, {0x8440, 0x8460}, {0x8470, 0x8491},
    {0x849F, 0x84BE}, {0x8740, 0x875D}, {0x875F, 0x8775}, {0x877E, 0x879C}, {0x889F, 0x9872},
    {0x989F, 0xEAA4}, {0xED40, 0xEEEC}, {0xEEEF, 0xEEFC}, {0xF040, 0xFC4B},
}};

bool IsTrailByte(unsigned char b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// One bit per double-byte code, set for the codes of AssignedCodes, built when compiling: every
// double-byte character of an input is looked up here, and Japanese text is full of them.
constexpr std::array<std::uint64_t, 1024> AssignedBits = [] {
    std::array<std::uint64_t, 1024> bits{};
    for (const CodeRange& range : AssignedCodes) {
        for (std::uint32_t code = range.First; code <= range.Last; ++code) {
            bits[code / 64] |= std::uint64_t{1} << (code % 64);
        }
    }
    return bits;
}();

bool IsAssigned(std::uint16_t code) {
    return (AssignedBits[code / 64] >> (code % 64)) & 1;
}

struct Rewrite {
    std::uint16_t From;
    std::uint16_t To;
};

constexpr Rewrite Rewrites[] = {
#include "cp932_rewrites.inc"
};

// By double-byte code: the code written instead, or 0 for the code itself; and by lead byte,
// whether any code of its row is rewritten, which keeps the big table out of the cache for all
// but four rows.
struct RewriteTables {
    std::array<std::uint16_t, 0x10000> To{};
    std::array<bool, 0x100> Rows{};
};

constexpr RewriteTables RewriteTable = [] {
    RewriteTables tables;
    for (const Rewrite& rewrite : Rewrites) {
        tables.To[rewrite.From] = rewrite.To;
        tables.Rows[rewrite.From >> 8] = true;
    }
    return tables;
}();

std::uint16_t CodeAt(const char* bytes) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) << 8 |
                                      static_cast<unsigned char>(bytes[1]));
}

// The length of the valid character that starts at `bytes[i]`: 1 or 2, or 0 when none does.
std::size_t CharacterLength(const char* bytes, std::size_t i, std::size_t size) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80 || (lead >= 0xA1 && lead <= 0xDF)) {
        return 1;
    }
    if (!IsCp932LeadByte(lead) || i + 1 >= size) {
        return 0;
    }
    const auto trail = static_cast<unsigned char>(bytes[i + 1]);
    return IsTrailByte(trail) && IsAssigned(CodeAt(bytes + i)) ? 2 : 0;
}

} // namespace

std::size_t FindInvalidCp932(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = CharacterLength(bytes.data(), i, bytes.size());
        if (length == 0) {
            return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

std::size_t CanonicaliseCp932(char* bytes, std::size_t size) {
    constexpr std::uint64_t HighBits = 0x8080808080808080u;
    std::size_t i = 0;
    while (i < size) {
        // Most of a timetable is ASCII: eight bytes a step, up to the first with its high bit.
        while (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            if constexpr (std::endian::native == std::endian::little) {
                if (const std::uint64_t high = word & HighBits; high != 0) {
                    i += static_cast<std::size_t>(std::countr_zero(high)) / 8;
                    break;
                }
            } else if ((word & HighBits) != 0) {
                break;
            }
            i += 8;
        }
        if (i >= size) {
            break;
        }
        const std::size_t length = CharacterLength(bytes, i, size);
        if (length == 0) {
            return i;
        }
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (length == 1) {
            ++i;
            continue;
        }
        const std::uint16_t code = CodeAt(bytes + i);
        if (RewriteTable.Rows[lead]) {
            if (const std::uint16_t to = RewriteTable.To[code]; to != 0) {
                bytes[i] = static_cast<char>(to >> 8);
                bytes[i + 1] = static_cast<char>(to & 0xFF);
            }
        }
        i += 2;
    }
    return std::string_view::npos;
}

std::string DisplayCp932(std::string_view checked, std::size_t maxChars, bool& cut) {
    std::size_t end = 0;
    std::size_t characters = 0;
    while (end < checked.size() && characters < maxChars) {
        end += IsCp932LeadByte(static_cast<unsigned char>(checked[end])) ? 2 : 1;
        ++characters;
    }
    end = std::min(end, checked.size());
    cut = end < checked.size();
    std::u16string text;
    std::size_t badOffset = 0;
    DecodeCp932(checked.substr(0, end), text, badOffset);
    std::string out;
    out.reserve(text.size() * 3);
    // Never a surrogate: every code page 932 character is one unit of the basic plane.
    for (const char16_t c : text) {
        AppendUtf8(out, c);
    }
    return out;
}

namespace {

bool IsOneWay(char16_t c) {
    switch (c) {
    case 0x0080:
    case 0x00A2:
    case 0x00A3:
    case 0x00A5:
    case 0x00AC:
    case 0x2014:
    case 0x2016:
    case 0x203E:
    case 0x2212:
    case 0x301C:
    case 0xF8F0:
    case 0xF8F1:
    case 0xF8F2:
    case 0xF8F3:
        return true;
    default:
        return false;
    }
}

} // namespace

bool HasOneWayCp932Character(std::u16string_view text) {
    // ASCII, kana and kanji, nearly all of the text, lie outside the span of IsOneWay's
    // characters. Each block is first counted for characters inside it, in a loop without an
    // early exit that the compiler runs over many characters a step; only a block that holds one
    // goes through the switch.
    constexpr std::size_t BlockChars = 256;
    for (std::size_t start = 0; start < text.size(); start += BlockChars) {
        const std::u16string_view block = text.substr(start, BlockChars);
        int inside = 0;
        for (const char16_t c : block) {
            inside += (c >= 0x80 && c <= 0x301C) || c >= 0xF8F0;
        }
        if (inside == 0) {
            continue;
        }
        for (const char16_t c : block) {
            if (IsOneWay(c)) {
                return true;
            }
        }
    }
    return false;
}

// The shared check decides what is valid, so that every platform refuses the same bytes and
// writes the same characters; the platform's converter only converts.
bool DecodeCp932(std::string_view bytes, std::u16string& text, std::size_t& badOffset) {
    const std::size_t invalid = FindInvalidCp932(bytes);
    if (!DecodeValidCp932(bytes.substr(0, invalid), text, badOffset)) {
        return false;
    }
    if (invalid != std::string_view::npos) {
        badOffset = invalid;
        return false;
    }
    return true;
}

bool EncodeCp932(std::u16string_view text, std::string& bytes) {
    return !HasOneWayCp932Character(text) && EncodeReadableCp932(text, bytes);
}

} // namespace jvtmerge
