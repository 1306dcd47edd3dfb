// Timetable files as code page 932 bytes: whole-file reading, line splitting, and the writer that
// gathers the merged file in a small fixed buffer and hands it to a byte sink.
#pragma once

#include "format/timetable_cells.h"
#include "jvtmerge/byte_sink.h"
#include "system/platform.h"
#include "text/byte_scan.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace jvtmerge {

// A larger input file is refused; no real timetable comes near it.
inline constexpr std::uintmax_t MaxInputFileBytes = std::uintmax_t{1} << 30;

// How many bytes past a piece of the input, or of the writer's buffer, may be read or written:
// scans load and copies move that many at once without looking for the end.
inline constexpr std::size_t ReadPadding = 64;

// The input files' bytes, read straight into memory that nothing fills first, and followed by
// ReadPadding bytes that hold zeros. It holds at most MaxTotalInputBytes, and grows without
// copying what it holds, which may move. Dropped, it frees its memory; a process that is about to
// end may leave it to the system instead.
class InputBuffer {
public:
    InputBuffer() = default;
    ~InputBuffer();
    InputBuffer(const InputBuffer&) = delete;
    InputBuffer& operator=(const InputBuffer&) = delete;

    const char* Data() const { return memory_.Data != nullptr ? memory_.Data : NoBytes; }
    char* Data() { return memory_.Data; }
    std::size_t Size() const { return size_; }
    operator std::string_view() const { return {Data(), size_}; }

    // Empties the buffer for the next run, keeping up to 16 MiB of its memory and giving back the
    // rest.
    void Clear();
    // Empties the buffer and gives back all of its memory.
    void Release();
    // Room for `count` more bytes after the end, for a reader to fill; Extend then takes them.
    // Its pages are made present (see GrowInputMemory). Out of memory, or past
    // MaxTotalInputBytes, it fails as operator new does.
    char* Room(std::size_t count);
    // Room for bytes that may not all come, as a pipe's: its pages are left to fault in as they
    // are filled, and null when the memory cannot be had.
    char* TryRoom(std::size_t count);
    // How many more bytes fit before the memory must grow.
    std::size_t Spare() const;
    void Extend(std::size_t count);
    // Drops the bytes from `size` on.
    void Truncate(std::size_t size);
    void Append(std::string_view bytes);
    // Gives back the memory past the end and its padding, which no byte was read into.
    void Fit();

private:
    static constexpr char NoBytes[ReadPadding] = {};
    bool Grow(std::size_t count, bool present);
    void PadEnd();

    InputMemory memory_; // the bytes held, then at least ReadPadding more
    std::size_t size_ = 0;
};

// Memory whose pages are made present when it is allocated, as the input's are: for a table that
// the reader fills from end to end, where a fault at each new page would cost more.
template <class T> struct PresentAllocator {
    using value_type = T;

    PresentAllocator() = default;
    template <class U> explicit PresentAllocator(const PresentAllocator<U>&) {}

    T* allocate(std::size_t count) {
        return reinterpret_cast<T*>(AllocateInputBytes(count * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t count) {
        FreeInputBytes(reinterpret_cast<char*>(memory), count * sizeof(T));
    }
    bool operator==(const PresentAllocator&) const = default;
};

// How reading an input file ended.
enum class InputRead {
    Whole,     // it was read to its end
    Failed,    // it could not be opened or read, or it is larger than MaxInputFileBytes
    PastTotal, // with its bytes the buffer would hold more than the total it may hold
};

// Appends the whole file to `bytes`, as long as `bytes` then holds no more than `total` in all.
// A folder, and a character or block device, which could give bytes without end or wait for
// them, is refused before anything is read; a pipe is read to its end. Its size is the open
// file's, and memory grows with what it gives, a pipe's or a growing file's as it comes. Unless it
// returns Whole, `bytes` is as it was, and on Failed `error` says why.
InputRead AppendFileBytes(const std::filesystem::path& path, InputBuffer& bytes, std::size_t total,
                          std::error_code& error);

// 1-based number of the line that holds byte `offset`; CR LF, a lone LF and a lone CR end a line.
long LineNumberAt(std::string_view bytes, std::size_t offset);

// The same for many offsets that only grow, in one pass over the bytes.
class LineCounter {
public:
    explicit LineCounter(std::string_view bytes) : bytes_(bytes) {}
    long LineAt(std::size_t offset);

private:
    std::string_view bytes_;
    std::size_t counted_ = 0; // the bytes before it are counted
    long line_ = 1;
};

// True when the bytes look like UTF-8 text: a byte order mark, or valid UTF-8 with at least
// one multi-byte character.
bool LooksLikeUtf8(std::string_view bytes);

// The position of the next line in the input text and the number of the line last returned.
struct TimetableReader {
    std::size_t Start = 0; // of this file's bytes in the text
    std::size_t Position = 0;
    std::size_t End = 0;
    long LineNumber = 0;
};

inline bool AtEnd(const TimetableReader& reader) {
    return reader.Position >= reader.End;
}

// The next line of `text` without its line end, as its start and length. CR LF, a lone LF and a
// lone CR each end a line; a last line without a line end is still a line. Must not be called at
// the end.
std::size_t NextLine(const InputBuffer& text, TimetableReader& reader, std::size_t& length);

// NextLine, and what ScanCommas finds in the line, which one look at its bytes gives.
std::size_t NextLine(const InputBuffer& text, TimetableReader& reader, std::size_t& length,
                     CommaScan& commas);

// That NextLine through `Scan`, which gives the masks of 64 bytes: for a loop over lines that
// chooses its scan once, and has it inlined.
template <scan::BlockMasks (*Scan)(const char*)>
[[gnu::always_inline]] inline std::size_t NextLineWith(const InputBuffer& text,
                                                       TimetableReader& reader, std::size_t& length,
                                                       CommaScan& commas) {
    const std::size_t start = reader.Position;
    const char* const bytes = text.Data();
    const char* const line = bytes + start;
    // No trail byte of a double-byte character is a CR, an LF or a comma, so the bytes are
    // searched directly: nearly every line ends within 64 bytes, whose one look gives its end and
    // its commas.
    const scan::BlockMasks masks = Scan(line);
    const std::uint64_t before = scan::LowBits(reader.End - start);
    std::size_t next = 0;
    if (const std::uint64_t ends = masks.LineEnds & before; ends != 0) {
        length = static_cast<std::size_t>(std::countr_zero(ends));
        const std::uint64_t inside = scan::LowBits(length);
        commas = CommasIn(line, masks.Commas & inside, masks.Tabs & inside);
        // A CR LF when the CR is followed by an LF of the pass, which the masks show but for a
        // CR at the block's end: the next line's start without waiting for its bytes.
        const std::uint64_t lfs = ends & ~masks.Crs;
        next = start + length + 1 +
               (length + 1 < 64 ? (masks.Crs >> length & lfs >> (length + 1) & 1)
                                : (line[length] == '\r' && start + length + 1 < reader.End &&
                                   line[length + 1] == '\n'));
    } else {
        length = static_cast<std::size_t>(FindLineEnd(line + 64, bytes + reader.End) - line);
        commas = ScanCommas(line, line + length);
        next = start + length;
        if (next < reader.End) {
            next += bytes[next] == '\r' && next + 1 < reader.End && bytes[next + 1] == '\n' ? 2 : 1;
        }
    }
    reader.Position = next;
    ++reader.LineNumber;
    return start;
}

// Gathers the merged file's bytes in a fixed buffer and hands each bufferful to the sink. A
// writer whose sink failed keeps its first error and drops further bytes.
class TimetableWriter {
public:
    static constexpr std::size_t BufferBytes = 256 * 1024;

    explicit TimetableWriter(ByteSink& sink);

    void Write(std::string_view bytes) {
        // Most pieces are a few bytes: copied here, the rest through WriteLarge.
        if (bytes.size() <= BufferBytes - used_) {
            // Cells are a few bytes: a loop beats a call to memcpy, and copies nothing from
            // an empty cell, whose view may have no data at all.
            char* out = buffer_.get() + used_;
            if (bytes.size() <= 16) {
                for (const char b : bytes) {
                    *out++ = b;
                }
            } else {
                std::memcpy(out, bytes.data(), bytes.size());
            }
            used_ += bytes.size();
        } else {
            WriteLarge(bytes);
        }
    }
    // For bytes followed by ReadPadding bytes that may be read, as every piece of the input is:
    // a short piece goes in one fixed-width copy into the buffer's padding.
    void WritePadded(std::string_view bytes) {
        if (bytes.size() <= ReadPadding && bytes.size() <= BufferBytes - used_) {
            std::memcpy(buffer_.get() + used_, bytes.data(), ReadPadding);
            used_ += bytes.size();
        } else {
            Write(bytes);
        }
    }
    void Write(char byte) {
        if (used_ == BufferBytes) {
            Flush();
        }
        buffer_[used_++] = byte;
    }
    void WriteLineEnd() { Write(std::string_view("\r\n")); }
    void WriteLine(std::string_view bytes) {
        Write(bytes);
        WriteLineEnd();
    }

    // Room for `bytes` more bytes, and ReadPadding after them, at the end of the buffer, which
    // is handed to the sink first if they do not fit; null when they could never fit. Extend then
    // takes what was put there, up to `end`.
    char* Room(std::size_t bytes) {
        if (bytes > BufferBytes - used_) {
            Flush();
            if (bytes > BufferBytes) {
                return nullptr;
            }
        }
        return buffer_.get() + used_;
    }
    void Extend(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

    // Hands what is gathered to the sink. False once the sink has failed.
    bool Flush();

    const std::error_code& Error() const { return error_; }
    ByteSink& Sink() { return sink_; }

private:
    void WriteLarge(std::string_view bytes);

    ByteSink& sink_;
    std::unique_ptr<char[]> buffer_; // BufferBytes, then ReadPadding for the fixed-width copies
    std::size_t used_ = 0;
    std::error_code error_;
};

} // namespace jvtmerge
