// Searching and counting bytes in the input, sixteen bytes a step in SSE2 or eight in a word. No
// trail byte of a double-byte character is a comma, a TAB, a CR or an LF, so those are found in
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

#ifdef __SSE2__
inline std::uint32_t Matches16(__m128i bytes, char byte) {
    return static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte))));
}

inline __m128i Load16(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

} // namespace scan

// The scans below read whole blocks of 16 bytes, up to 15 past `end`: they are for the input,
// whose padding may be read.

// The first CR or LF in [p, end), or end.
inline const char* FindLineEnd(const char* p, const char* end) {
#ifdef __SSE2__
    for (; p < end; p += 16) {
        const __m128i bytes = scan::Load16(p);
        if (const std::uint32_t found = scan::Matches16(bytes, '\n') | scan::Matches16(bytes, '\r');
            found != 0) {
            return std::min(p + std::countr_zero(found), end);
        }
    }
    return end;
#else
    while (p != end && *p != '\n' && *p != '\r') {
        ++p;
    }
    return p;
#endif
}

// What one scan of a line's fields finds: how many commas, the last of them, and whether a
// field after a comma starts with a TAB.
struct CommaScan {
    std::size_t Commas = 0;
    const char* LastComma = nullptr; // null: none
    bool TabAfterComma = false;
};

inline CommaScan ScanCommas(const char* p, const char* end) {
    CommaScan found;
    bool afterComma = false; // the byte before p is a comma
#ifdef __SSE2__
    const __m128i ones = _mm_set1_epi8(1);
    const __m128i positions = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i counts = _mm_setzero_si128();
    for (; p < end; p += 16) {
        // The bytes before `end`, and none after, which belong to the next line or the padding.
        const auto left = static_cast<char>(std::min<std::ptrdiff_t>(end - p, 16));
        const __m128i inside = _mm_cmpgt_epi8(_mm_set1_epi8(left), positions);
        const __m128i bytes = scan::Load16(p);
        const __m128i isComma = _mm_and_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')), inside);
        const __m128i isTab = _mm_and_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')), inside);
        const auto commas = static_cast<std::uint32_t>(_mm_movemask_epi8(isComma));
        const auto tabs = static_cast<std::uint32_t>(_mm_movemask_epi8(isTab));
        found.TabAfterComma |= ((commas << 1 | static_cast<std::uint32_t>(afterComma)) & tabs) != 0;
        afterComma = (commas >> 15) != 0;
        if (commas != 0) {
            // Summed in the vector: no machine this is built for need have a population count.
            counts = _mm_add_epi64(counts,
                                   _mm_sad_epu8(_mm_and_si128(isComma, ones), _mm_setzero_si128()));
            found.LastComma = p + (31 - std::countl_zero(commas));
        }
    }
    found.Commas = static_cast<std::size_t>(_mm_cvtsi128_si64(counts)) +
                   static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(counts, counts)));
#else
    for (; p != end; ++p) {
        if (*p == ',') {
            ++found.Commas;
            found.LastComma = p;
            afterComma = true;
        } else {
            found.TabAfterComma |= afterComma && *p == '\t';
            afterComma = false;
        }
    }
#endif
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
