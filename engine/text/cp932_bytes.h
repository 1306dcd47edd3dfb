// Which byte sequences count as code page 932 text, and the few codes that stand for a character
// the system's converter writes as another code. The platforms' converters disagree at the edges
// (one takes the single byte 0x80, another does not), so both refuse what this check refuses and
// a file reads the same everywhere; and both write the same codes, which the table of rewrites,
// generated from a converter and checked against each platform's, holds.
#pragma once

#include <cstddef>
#include <string>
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

// Checks `size` bytes as FindInvalidCp932 does, and rewrites every double-byte code in place to the
// code the system's converter writes for its character, so that the bytes are what a round trip
// through Unicode would give: row 0x87 and rows 0xED, 0xEE and 0xFA hold a few hundred such codes.
// Returns the offset of the first byte that is not text (the bytes before it are rewritten), or
// std::string_view::npos.
// The vector check runs where the processor has one; the others are there for tests that hold
// them to the same results.
std::size_t CanonicaliseCp932(char* bytes, std::size_t size);

enum class Cp932Kernel { Scalar, Sse2, Avx2 };

// Whether this build on this processor has `kernel`.
bool Cp932KernelAvailable(Cp932Kernel kernel);

// CanonicaliseCp932 through `kernel`, or through the scalar one when it is not available.
std::size_t CanonicaliseCp932With(Cp932Kernel kernel, char* bytes, std::size_t size);

// Checked bytes as UTF-8 for a message: at most `maxChars` characters; `cut` is set when more
// follow.
std::string DisplayCp932(std::string_view checked, std::size_t maxChars, bool& cut);
// The same, where whether more follow does not matter.
std::string DisplayCp932(std::string_view checked, std::size_t maxChars = std::string_view::npos);

// True for the bytes that open a double-byte character.
constexpr bool IsCp932LeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

} // namespace jvtmerge
