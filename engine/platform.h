// What the engine needs from the operating system: its code page 932 converter (iconv, or the
// Win32 conversion functions), between bytes and UTF-16 text, and memory for the input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace jvtmerge {

// Converts code page 932 bytes to UTF-16 text, appending to `text`. On bytes that are not valid
// code page 932 (on every platform those that FindInvalidCp932 finds) it returns false and sets
// `badOffset` to the first of them; `text` then holds what came before. The same on every platform.
bool DecodeCp932(std::string_view bytes, std::u16string& text, std::size_t& badOffset);

// Converts UTF-16 text to code page 932, appending to `bytes`. Returns false when a character has
// no code page 932 form that reads back as that character (see HasOneWayCp932Character). The same
// on every platform.
bool EncodeCp932(std::u16string_view text, std::string& bytes);

// The platform's own conversions behind those two, for bytes that FindInvalidCp932 passed and
// for text without one-way characters.
bool DecodeValidCp932(std::string_view valid, std::u16string& text, std::size_t& badOffset);
bool EncodeReadableCp932(std::u16string_view text, std::string& bytes);

// Memory for `bytes` bytes of input, not filled. On Linux its pages are made present at once,
// which costs much less than a fault for each page as a file is read into it. Out of memory, it
// fails as operator new does.
char* AllocateInputBytes(std::size_t bytes);
void FreeInputBytes(char* memory, std::size_t bytes);

} // namespace jvtmerge
