// Which byte sequences count as code page 932 text. The platforms' converters disagree at the
// edges (one takes the single byte 0x80, another does not), so both refuse what this check
// refuses and a file reads the same everywhere.
#pragma once

#include <cstddef>
#include <string_view>

namespace jvtmerge {

// Offset of the first byte that does not begin a valid code page 932 character, or
// std::string_view::npos when all are valid. Valid: the single bytes 0x00-0x7F and 0xA1-0xDF,
// and the assigned double-byte codes (lead 0x81-0x9F or 0xE0-0xFC, trail 0x40-0x7E or 0x80-0xFC,
// within the rows that hold characters, the user-defined rows 0xF040-0xF9FC included).
std::size_t FindInvalidCp932(std::string_view bytes);

// True when `text` holds a character that one system's table encodes although no valid bytes
// decode to it, such as U+00A5 (to 0x5C) or U+0080 (to 0x80). Both encoders refuse these, so
// that exactly the characters that can be read can be written, on every system.
bool HasOneWayCp932Character(std::u16string_view text);

// True for the bytes that open a double-byte character.
constexpr bool IsCp932LeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

} // namespace jvtmerge
