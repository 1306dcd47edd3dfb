// How wide the command line's own texts are, for the help's columns and the usage box's lines.
#pragma once

#include <cstddef>
#include <string_view>

namespace jvtmerge {

// Columns a terminal gives UTF-8 `text`: two for every character outside ASCII, as for the kana
// and kanji of the program's texts.
inline std::size_t DisplayWidth(std::string_view text) {
    std::size_t width = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        width += byte < 0x80 ? 1 : (byte & 0xC0) == 0xC0 ? 2 : 0;
    }
    return width;
}

} // namespace jvtmerge
