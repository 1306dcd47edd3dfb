// Searching and counting bytes in the input, 64 bytes a step in SSE2 or AVX2, or eight in a word.
// No trail byte of a double-byte character is a comma, a TAB, a CR or an LF, so those are found in
// the bytes themselves, and the lines and records are full of short pieces, where a call to
// memchr costs more than the search.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
// AVX2 where the processor has it, chosen when the program runs; not on Windows, whose 16-byte
// aligned stack GCC may spill 32-byte vectors to misaligned.
#if defined(__x86_64__) && !defined(_WIN32)
#define JVTMERGE_AVX2 1
#include <immintrin.h>
#endif
#endif

namespace jvtmerge {

namespace scan {

constexpr std::uint64_t Ones = 0x0101010101010101u;
constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7Fu;

// A word with the high bit of each byte set where that byte of `word` equals `byte`, and no other.
inline std::uint64_t Matches(std::uint64_t word, char byte) {
    const std::uint64_t y = word ^ (Ones * static_cast<unsigned char>(byte));
    return ~(((y & Low7) + Low7) | y | Low7);
}

inline std::uint64_t Load(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// The bytes of a block of 64 that are line ends (CR or LF), commas and TABs, one bit for each,
// the first byte in the lowest bit.
struct BlockMasks {
    std::uint64_t LineEnds = 0;
    std::uint64_t Crs = 0; // the line ends that are CRs
    std::uint64_t Commas = 0;
    std::uint64_t Tabs = 0;
};

inline BlockMasks ScanBlock(const char* p) {
    BlockMasks masks;
#ifdef __SSE2__
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
        const auto bits = [&](__m128i hits) {
            return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hits))}
                   << (16 * part);
        };
        const auto is = [&](char byte) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte)); };
        const __m128i crs = is('\r');
        masks.LineEnds |= bits(_mm_or_si128(crs, is('\n')));
        masks.Crs |= bits(crs);
        masks.Commas |= bits(is(','));
        masks.Tabs |= bits(is('\t'));
    }
#else
    for (int i = 0; i < 64; ++i) {
        masks.LineEnds |= std::uint64_t{p[i] == '\r' || p[i] == '\n'} << i;
        masks.Crs |= std::uint64_t{p[i] == '\r'} << i;
        masks.Commas |= std::uint64_t{p[i] == ','} << i;
        masks.Tabs |= std::uint64_t{p[i] == '\t'} << i;
    }
#endif
    return masks;
}

#ifdef JVTMERGE_AVX2
// As ScanBlock, 32 bytes at a time.
[[gnu::target("avx2")]] inline std::uint64_t MaskOf(__m256i hits, int part) {
    return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(hits))} << (32 * part);
}

[[gnu::target("avx2")]] inline __m256i Is(__m256i bytes, char byte) {
    return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(byte));
}

[[gnu::target("avx2")]] inline BlockMasks ScanBlockAvx2(const char* p) {
    BlockMasks masks;
    for (int part = 0; part < 2; ++part) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * part));
        const __m256i crs = Is(bytes, '\r');
        masks.LineEnds |= MaskOf(_mm256_or_si256(crs, Is(bytes, '\n')), part);
        masks.Crs |= MaskOf(crs, part);
        masks.Commas |= MaskOf(Is(bytes, ','), part);
        masks.Tabs |= MaskOf(Is(bytes, '\t'), part);
    }
    return masks;
}
#endif

// Whether the processor runs AVX2, asked once.
inline bool HasAvx2() {
#ifdef JVTMERGE_AVX2
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

// The bits below bit `count`, all 64 of them from 64 on.
inline std::uint64_t LowBits(std::size_t count) {
    return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// The set bits of `x`, without the population count instruction, which the build does not
// assume (the library's fallback is a call).
inline std::size_t CountBits(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<std::size_t>((x * Ones) >> 56);
}

} // namespace scan

// The scans below read 64 bytes at a time, up to 63 past `end`: they are for the input, whose
// padding may be read. Nearly every line is shorter than that, so that most lines take one step
// and no branch that depends on their lengths.

// The first CR or LF in [p, end), or end.
inline const char* FindLineEnd(const char* p, const char* end) {
    for (; p < end; p += 64) {
        if (const std::uint64_t found = scan::ScanBlock(p).LineEnds; found != 0) {
            return std::min(p + std::countr_zero(found), end);
        }
    }
    return end;
}

// What one scan of a line's fields finds: how many commas, the last of them, and whether a
// field after a comma starts with a TAB.
struct CommaScan {
    std::size_t Commas = 0;
    const char* LastComma = nullptr; // null: none
    bool TabAfterComma = false;
    std::uint64_t Mask = 0; // of a piece of at most 64 bytes: its commas, one bit each; else 0
};

// What ScanCommas finds in a piece of at most 64 bytes, from its masks, which hold nothing past
// its end.
inline CommaScan CommasIn(const char* p, std::uint64_t commas, std::uint64_t tabs) {
    CommaScan found;
    found.Commas = scan::CountBits(commas);
    if (commas != 0) {
        found.LastComma = p + (63 - std::countl_zero(commas));
    }
    found.TabAfterComma = ((commas << 1) & tabs) != 0;
    found.Mask = commas;
    return found;
}

inline CommaScan ScanCommas(const char* p, const char* end) {
    CommaScan found;
    std::uint64_t afterComma = 0; // 1: the byte before p is a comma
    for (; p < end; p += 64) {
        // The bytes before `end`, and none after, which belong to the next line or the padding.
        const std::uint64_t inside = scan::LowBits(static_cast<std::size_t>(end - p));
        const scan::BlockMasks masks = scan::ScanBlock(p);
        const std::uint64_t commas = masks.Commas & inside;
        found.TabAfterComma |= ((commas << 1 | afterComma) & masks.Tabs & inside) != 0;
        afterComma = commas >> 63;
        found.Commas += scan::CountBits(commas);
        if (commas != 0) {
            found.LastComma = p + (63 - std::countl_zero(commas));
        }
    }
    return found;
}

// The first `byte` in [p, end), or end.
inline const char* FindByte(const char* p, const char* end, char byte) {
    if constexpr (std::endian::native == std::endian::little) {
        while (end - p >= 8) {
            if (const std::uint64_t found = scan::Matches(scan::Load(p), byte); found != 0) {
                return p + std::countr_zero(found) / 8;
            }
            p += 8;
        }
    }
    while (p != end && *p != byte) {
        ++p;
    }
    return p;
}

// The first comma, CR or LF in [p, end), or end: where a field of a line ends.
inline const char* FindFieldEnd(const char* p, const char* end) {
    if constexpr (std::endian::native == std::endian::little) {
        while (end - p >= 8) {
            const std::uint64_t word = scan::Load(p);
            if (const std::uint64_t found = scan::Matches(word, ',') | scan::Matches(word, '\r') |
                                            scan::Matches(word, '\n');
                found != 0) {
                return p + std::countr_zero(found) / 8;
            }
            p += 8;
        }
    }
    while (p != end && *p != ',' && *p != '\r' && *p != '\n') {
        ++p;
    }
    return p;
}

// The `n`-th `byte` in [p, end), counting from 1, or end when there are fewer; `seen` is how many
// were passed.
inline const char* FindNthByte(const char* p, const char* end, char byte, std::size_t n,
                               std::size_t& seen) {
    seen = 0;
    if constexpr (std::endian::native == std::endian::little) {
        while (end - p >= 8) {
            std::uint64_t found = scan::Matches(scan::Load(p), byte);
            const auto count = static_cast<std::size_t>(((found >> 7) * scan::Ones) >> 56);
            if (seen + count >= n) {
                while (true) {
                    if (++seen == n) {
                        return p + std::countr_zero(found) / 8;
                    }
                    found &= found - 1;
                }
            }
            seen += count;
            p += 8;
        }
    }
    for (; p != end; ++p) {
        if (*p == byte && ++seen == n) {
            return p;
        }
    }
    return end;
}

} // namespace jvtmerge
