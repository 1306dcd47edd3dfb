// What the engine needs from the operating system: its code page 932 converter (iconv, or the
// Win32 conversion functions), between bytes and UTF-16 text, the input files, and memory for
// their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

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

// Memory for the input files' bytes that grows without copying what it holds: on Linux a mapping
// that mremap(2) grows in place or moves, on Windows address space reserved once and committed
// as it is needed. Empty: Data null and Bytes 0.
struct InputMemory {
    char* Data = nullptr;
    std::size_t Bytes = 0;
};

// Makes `memory` hold at least `wanted` bytes, keeping what it holds (which may move). The bytes
// added are not filled; with `present`, on Linux, their pages are made present, which costs less
// than a fault at each page for memory that will all be filled. `most` is the most it will ever
// be asked to hold, which Windows reserves at first. False when the system has not the memory
// (or `wanted` is more than `most`): `memory` is then as it was.
bool GrowInputMemory(InputMemory& memory, std::size_t wanted, std::size_t most, bool present);
// Gives back all but the first `kept` bytes (rounded up to a page), or all of it for 0.
void ShrinkInputMemory(InputMemory& memory, std::size_t kept);

// An input file open for reading, closed when dropped.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens `path` for reading. A folder, and a character or block device, which could give
    // bytes without end or wait for them, are refused before they are opened (is_a_directory,
    // no_such_device), and again if the open file is one; opening waits for nothing but a FIFO's
    // writer and never makes a terminal the process's own. False with `error` set.
    bool Open(const std::filesystem::path& path, std::error_code& error);
    // As the open file says: whether it is a regular file, and then its size.
    bool Regular() const { return regular_; }
    std::uint64_t Size() const { return size_; }
    // Reads up to `count` bytes into `into`, and sets `got` to how many: 0 at the end. False with
    // `error` set.
    bool Read(char* into, std::size_t count, std::size_t& got, std::error_code& error);

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int descriptor_ = -1;
#endif
    bool regular_ = false;
    std::uint64_t size_ = 0;
};

#ifdef _WIN32
// What a Win32 error code means, as the messages name it.
std::error_code ErrorFromWin32(unsigned long code);
#endif

} // namespace jvtmerge
