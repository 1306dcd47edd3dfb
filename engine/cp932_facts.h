// What the engine needs to know of code page 932 to work on the bytes themselves: which bytes are
// text, which code the system's converter writes for each character, and what a line reads as
// when a message shows it. All of it is asked of the system's converter once per process.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace jvtmerge {

struct Cp932Facts {
    // By double-byte code (lead byte * 256 + trail byte): the code that the system's converter
    // writes for the character it reads there (the same code for all but a few hundred
    // characters that have two), NotText for a code that is not code page 932 text, or
    // NotWritable for one whose character the converter reads but cannot write back.
    std::array<std::uint16_t, 0x10000> Canonical;
    // By single byte, or by double-byte code: the UTF-16 unit it reads as (0 for no text).
    std::array<char16_t, 0x10000> Decode;
    bool AnyNotWritable = false;
    bool Usable = false; // false when the system's converter could not be asked
};

inline constexpr std::uint16_t NotText = 0;
inline constexpr std::uint16_t NotWritable = 1;

// Built on first use from the platform's converter (iconv, or the Win32 conversion functions).
const Cp932Facts& SystemCp932Facts();

// Checks `size` bytes as code page 932 text, with the same verdict as FindInvalidCp932 and the
// system's converter together, and rewrites every double-byte character in place to the code the
// converter writes for it, so that the bytes are what a round trip through Unicode would give.
// Returns the offset of the first byte that is not text (the bytes before it are rewritten), or
// std::string_view::npos.
std::size_t CanonicaliseCp932(char* bytes, std::size_t size);

// True when checked, rewritten bytes hold a character that the converter cannot write back.
bool HoldsUnwritableCp932(std::string_view canonical);

// Checked bytes as UTF-8 for a message: at most `maxChars` characters; `cut` is set when more
// follow.
std::string DisplayCp932(std::string_view checked, std::size_t maxChars, bool& cut);

} // namespace jvtmerge
