// Which byte sequences count as code page 932 text, and their check and rewrite, scalar and in
// vectors.
#include "text/cp932_bytes.h"

#include "system/platform.h"
#include "text/byte_scan.h"
#include "text/utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

// The vector check: SSE2 on every x86-64 processor, and AVX2 where byte_scan.h finds it.
#ifdef __SSE2__
#define JVTMERGE_CP932_VECTORS 1
#endif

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

constexpr bool IsTrailByte(unsigned char b) {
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

constexpr bool IsAssigned(std::uint16_t code) {
    return (AssignedBits[code / 64] >> (code % 64)) & 1;
}

struct Rewrite {
    std::uint16_t From;
    std::uint16_t To;
};

constexpr Rewrite Rewrites[] = {
#include "text/cp932_rewrites.inc"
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

inline std::uint16_t CodeAt(const char* bytes) {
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

// Rewrites the double-byte code at `bytes` to the code the converter writes for its character.
void RewriteCode(char* bytes) {
    if (RewriteTable.Rows[static_cast<unsigned char>(bytes[0])]) {
        if (const std::uint16_t to = RewriteTable.To[CodeAt(bytes)]; to != 0) {
            bytes[0] = static_cast<char>(to >> 8);
            bytes[1] = static_cast<char>(to & 0xFF);
        }
    }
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

std::size_t CanonicaliseCp932Scalar(char* bytes, std::size_t size) {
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
        if (length == 2) {
            RewriteCode(bytes + i);
        }
        i += length;
    }
    return std::string_view::npos;
}

#ifdef JVTMERGE_CP932_VECTORS
namespace {

// The codes nearly all Japanese text is made of, which the vector check takes without a look-up:
// the kanji rows that are assigned whole and rewrite nothing, and the common part of the rows of
// punctuation, hiragana and katakana.
struct CodeBlock {
    unsigned LeadFirst;
    unsigned LeadLast;
    unsigned TrailFirst; // 0x40 to 0xFC: any trail byte
    unsigned TrailLast;
};

constexpr CodeBlock CommonCodes[] = {
    {0x89, 0x97, 0x40, 0xFC}, {0x99, 0x9F, 0x40, 0xFC}, {0xE0, 0xE9, 0x40, 0xFC},
    {0x81, 0x81, 0x40, 0xAC}, {0x82, 0x82, 0x9F, 0xF1}, {0x83, 0x83, 0x40, 0x96},
};

static_assert(
    [] {
        for (const CodeBlock& block : CommonCodes) {
            for (unsigned lead = block.LeadFirst; lead <= block.LeadLast; ++lead) {
                for (unsigned trail = block.TrailFirst; trail <= block.TrailLast; ++trail) {
                    const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
                    if (IsTrailByte(static_cast<unsigned char>(trail)) &&
                        (!IsAssigned(code) || RewriteTable.To[code] != 0)) {
                        return false;
                    }
                }
            }
        }
        return true;
    }(),
    "a common code must be assigned and written as it is read");

// What 64 bytes hold, one bit per byte, the first byte in the lowest bit. "Next" is the byte
// after, the trail byte where the byte opens a double-byte character.
struct BlockMasks {
    std::uint64_t High;       // the high bit is set
    std::uint64_t LeadRange;  // 0x81-0x9F or 0xE0-0xFC: a lead byte, unless it is a trail byte
    std::uint64_t NotSingle;  // the high bit set, and not a single-byte character (0xA1-0xDF)
    std::uint64_t GoodNext;   // next is a trail byte: 0x40-0xFC but 0x7F
    std::uint64_t CommonCode; // with next, one of CommonCodes
};

// The checks and rewrites of one block from its masks. False when the block holds a byte that
// is not text, so that the scalar check finds it; `carry` says whether the first byte of the
// block is the trail byte of a pair already checked, and is set for the next block.
[[gnu::always_inline]] inline bool CheckBlock(const BlockMasks& m, char* block,
                                              std::uint64_t& carry) {
    if (m.High == 0) {
        carry = 0;
        return true;
    }
    constexpr std::uint64_t EvenBits = 0x5555555555555555u;
    // A lead byte takes the next byte as its trail byte whatever it is, so in a run of bytes of
    // the lead range the first, the third and so on are lead bytes. Adding the first bit of a
    // run clears the run: so the runs that start on an odd bit are found.
    const std::uint64_t range = m.LeadRange & ~carry;
    const std::uint64_t starts = range & ~(range << 1);
    const std::uint64_t oddRuns = range & ~(range + (starts & ~EvenBits));
    const std::uint64_t leads = (oddRuns & ~EvenBits) | (range & ~oddRuns & EvenBits);
    const std::uint64_t trails = leads << 1 | carry;
    if ((m.NotSingle & ~leads & ~trails) != 0 || (leads & ~m.GoodNext) != 0) {
        return false;
    }
    // The other codes are looked up one by one, and rewritten only once the whole block is
    // known to be text: the scalar check leaves the bytes after a bad one as they are.
    const std::uint64_t others = leads & ~m.CommonCode;
    for (std::uint64_t rest = others; rest != 0; rest &= rest - 1) {
        if (!IsAssigned(CodeAt(block + static_cast<unsigned>(std::countr_zero(rest))))) {
            return false;
        }
    }
    for (std::uint64_t rest = others; rest != 0; rest &= rest - 1) {
        RewriteCode(block + static_cast<unsigned>(std::countr_zero(rest)));
    }
    carry = leads >> 63;
    return true;
}

// 64 bytes a step through `Classify`, which reads 65 from where it is given; the rest, and a
// block that is not all text, through the scalar check, which finds the offset of a bad byte.
template <BlockMasks (*Classify)(const char*)>
[[gnu::always_inline]] inline std::size_t CanonicaliseBlocks(char* bytes, std::size_t size) {
    std::size_t i = 0;
    std::uint64_t carry = 0;
    while (i + 65 <= size && CheckBlock(Classify(bytes + i), bytes + i, carry)) {
        i += 64;
    }
    const std::size_t from = i + static_cast<std::size_t>(carry);
    const std::size_t bad = CanonicaliseCp932Scalar(bytes + from, size - from);
    return bad == std::string_view::npos ? bad : from + bad;
}

// A byte's range test in one compare: the range moved to the bottom of the signed bytes.
inline __m128i InRange(__m128i x, unsigned first, unsigned last) {
    const __m128i moved = _mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(0x80 - first)));
    return _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(last - first + 1 - 0x80)), moved);
}

inline __m128i Equal(__m128i x, unsigned byte) {
    return _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(byte)));
}

// The bytes' high bits, as the bits from `first` on of a block's mask.
inline std::uint64_t MaskBits(__m128i x, int first) {
    return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(x))} << first;
}

inline BlockMasks ClassifySse2(const char* p) {
    BlockMasks m{};
    for (int part = 0; part < 4; ++part) {
        const char* at = p + 16 * part;
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
        __m128i common = _mm_setzero_si128();
        for (const CodeBlock& block : CommonCodes) {
            __m128i in = block.LeadFirst == block.LeadLast
                             ? Equal(x, block.LeadFirst)
                             : InRange(x, block.LeadFirst, block.LeadLast);
            if (block.TrailFirst != 0x40 || block.TrailLast != 0xFC) {
                in = _mm_and_si128(in, InRange(next, block.TrailFirst, block.TrailLast));
            }
            common = _mm_or_si128(common, in);
        }
        const int first = 16 * part;
        m.High |= MaskBits(x, first);
        // The lead range, with bit 5 flipped, is the one range 0xA1-0xDC.
        m.LeadRange |= MaskBits(InRange(_mm_xor_si128(x, _mm_set1_epi8(0x20)), 0xA1, 0xDC), first);
        m.NotSingle |= MaskBits(_mm_andnot_si128(InRange(x, 0xA1, 0xDF), x), first);
        m.GoodNext |=
            MaskBits(_mm_andnot_si128(Equal(next, 0x7F), InRange(next, 0x40, 0xFC)), first);
        m.CommonCode |= MaskBits(common, first);
    }
    return m;
}

std::size_t CanonicaliseSse2(char* bytes, std::size_t size) {
    return CanonicaliseBlocks<ClassifySse2>(bytes, size);
}

#ifdef JVTMERGE_AVX2
[[gnu::target("avx2")]] inline __m256i InRange(__m256i x, unsigned first, unsigned last) {
    const __m256i moved = _mm256_add_epi8(x, _mm256_set1_epi8(static_cast<char>(0x80 - first)));
    return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(last - first + 1 - 0x80)), moved);
}

[[gnu::target("avx2")]] inline __m256i Equal(__m256i x, unsigned byte) {
    return _mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(byte)));
}

[[gnu::target("avx2")]] inline std::uint64_t MaskBits(__m256i x, int first) {
    return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(x))} << first;
}

// As ClassifySse2, 32 bytes at a time.
[[gnu::target("avx2")]] inline BlockMasks ClassifyAvx2(const char* p) {
    BlockMasks m{};
    for (int part = 0; part < 2; ++part) {
        const char* at = p + 32 * part;
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
        __m256i common = _mm256_setzero_si256();
        for (const CodeBlock& block : CommonCodes) {
            __m256i in = block.LeadFirst == block.LeadLast
                             ? Equal(x, block.LeadFirst)
                             : InRange(x, block.LeadFirst, block.LeadLast);
            if (block.TrailFirst != 0x40 || block.TrailLast != 0xFC) {
                in = _mm256_and_si256(in, InRange(next, block.TrailFirst, block.TrailLast));
            }
            common = _mm256_or_si256(common, in);
        }
        const int first = 32 * part;
        m.High |= MaskBits(x, first);
        m.LeadRange |=
            MaskBits(InRange(_mm256_xor_si256(x, _mm256_set1_epi8(0x20)), 0xA1, 0xDC), first);
        m.NotSingle |= MaskBits(_mm256_andnot_si256(InRange(x, 0xA1, 0xDF), x), first);
        m.GoodNext |=
            MaskBits(_mm256_andnot_si256(Equal(next, 0x7F), InRange(next, 0x40, 0xFC)), first);
        m.CommonCode |= MaskBits(common, first);
    }
    return m;
}

[[gnu::target("avx2")]] std::size_t CanonicaliseAvx2(char* bytes, std::size_t size) {
    return CanonicaliseBlocks<ClassifyAvx2>(bytes, size);
}
#endif

} // namespace
#endif

bool Cp932KernelAvailable(Cp932Kernel kernel) {
    switch (kernel) {
    case Cp932Kernel::Scalar:
        return true;
    case Cp932Kernel::Sse2:
#ifdef JVTMERGE_CP932_VECTORS
        return true;
#else
        return false;
#endif
    case Cp932Kernel::Avx2:
#ifdef JVTMERGE_AVX2
        return scan::HasAvx2();
#else
        return false;
#endif
    }
    return false;
}

std::size_t CanonicaliseCp932With(Cp932Kernel kernel, char* bytes, std::size_t size) {
    switch (kernel) {
    case Cp932Kernel::Scalar:
        break;
    case Cp932Kernel::Sse2:
#ifdef JVTMERGE_CP932_VECTORS
        return CanonicaliseSse2(bytes, size);
#else
        break;
#endif
    case Cp932Kernel::Avx2:
#ifdef JVTMERGE_AVX2
        return CanonicaliseAvx2(bytes, size);
#else
        break;
#endif
    }
    return CanonicaliseCp932Scalar(bytes, size);
}

std::size_t CanonicaliseCp932(char* bytes, std::size_t size) {
    static const Cp932Kernel fastest = Cp932KernelAvailable(Cp932Kernel::Avx2) ? Cp932Kernel::Avx2
                                       : Cp932KernelAvailable(Cp932Kernel::Sse2)
                                           ? Cp932Kernel::Sse2
                                           : Cp932Kernel::Scalar;
    return CanonicaliseCp932With(fastest, bytes, size);
}

std::string DisplayCp932(std::string_view checked, std::size_t maxChars, bool& cut) {
    std::size_t end = 0;
    std::size_t characters = 0;
    while (end < checked.size() && characters < maxChars) {
        end += IsCp932LeadByte(static_cast<unsigned char>(checked[end])) ? std::size_t{2} : 1;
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

std::string DisplayCp932(std::string_view checked, std::size_t maxChars) {
    bool cut = false;
    return DisplayCp932(checked, maxChars, cut);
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
