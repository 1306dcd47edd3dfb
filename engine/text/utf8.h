// UTF-8, as messages are written: one character appended, one read.
#pragma once

#include <string>
#include <string_view>

namespace jvtmerge {

// Turns code points into UTF-8 bytes and back, one character per call. Appending picks one to four
// bytes by the size of the value and does not check it, while reading replaces malformed input, so
// a reading loop always advances.
inline void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+3042 becomes E3 81 82: the top four bits, then two groups of six.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

inline constexpr char32_t ReplacementCharacter = 0xFFFD;

// Reads the character at `text[i]` and moves `i` past it; a byte that does not begin a valid,
// shortest-form sequence reads as one U+FFFD.
inline char32_t NextUtf8(std::string_view text, std::size_t& i) {
    // `i` must be below `text.size()`. Unsigned, so that bytes from 0x80 up do not compare as
    // negative.
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        ++i;
        return ReplacementCharacter;
    }
    // A sequence cut off by the end gives up only its lead byte.
    if (i + length > text.size()) {
        ++i;
        return ReplacementCharacter;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            // The byte that broke the sequence is read next: E3 41 gives U+FFFD, then "A".
            ++i;
            return ReplacementCharacter;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // E0 80 80 gets here with `c` 0, below `least` 0x800; F4 90 80 80 gives 0x110000.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return ReplacementCharacter;
    }
    i += length;
    return c;
}

} // namespace jvtmerge
