// Timetable files as Unicode text: whole-file reading and decoding, line splitting, and the
// buffered writer that encodes back to code page 932 and replaces its target only when complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace jvtmerge {

// Larger inputs are refused; no real timetable comes near it, and it keeps every cell offset
// of both files within 32 bits.
inline constexpr std::uintmax_t MaxInputFileBytes = std::uintmax_t{1} << 30;

// Reads the whole file. On failure returns false with `error` set and `bytes` unspecified.
bool ReadFileBytes(const std::filesystem::path& path, std::string& bytes, std::error_code& error);

// 1-based number of the line that holds byte `offset`; CR LF, a lone LF and a lone CR end a line.
long LineNumberAt(std::string_view bytes, std::size_t offset);

// True when the bytes look like UTF-8 text: a byte order mark, or valid UTF-8 with at least
// one multi-byte character.
bool LooksLikeUtf8(std::string_view bytes);

// The decoded text of one input file and the position of the next line in it.
struct TimetableReader {
    std::u16string Text;
    std::size_t Position = 0;
    long LineNumber = 0; // of the line last returned
};

bool AtEnd(const TimetableReader& reader);

// The next line without its line end. CR LF, a lone LF and a lone CR each end a line; a last line
// without a line end is still a line. Must not be called at the end.
std::u16string_view NextLine(TimetableReader& reader);

// Writes the merged file: text is gathered in one buffer and encoded a bufferful at a time, into a
// temporary file beside the target, which replaces the target only in CommitOutput. A writer that
// failed keeps its first error and drops further text.
struct TimetableWriter {
    std::filesystem::path TargetPath;
    std::filesystem::path TemporaryPath;
    std::ofstream Stream;
    std::u16string Pending; // the buffer; its first PendingLength characters wait to be encoded
    std::size_t PendingLength = 0;
    std::string Encoded;
    std::error_code Error;
    std::uintmax_t BytesWritten = 0;
    bool Open = false;
};

// A seam for tests that make writing fail: called before each write of the merged file's bytes
// with what was written before and the size of this write, it returns how many of them to write;
// when that is fewer, the write fails with `error` after them. Production code never sets it.
using OutputWriteFault = std::size_t (*)(std::uintmax_t written, std::size_t size,
                                         std::error_code& error);
void SetOutputWriteFault(OutputWriteFault fault);

// Creates the temporary file. Returns false with `writer.Error` set.
bool OpenOutput(TimetableWriter& writer, const std::filesystem::path& target);

void WriteText(TimetableWriter& writer, std::u16string_view text);

// For a writer of many short pieces, which a call each would slow down: room for up to `count`
// characters at the end of the pending text, to be filled through the pointer returned and then
// closed by EndText at the end of what was filled.
char16_t* BeginText(TimetableWriter& writer, std::size_t count);
void EndText(TimetableWriter& writer, const char16_t* end);

// Ends the current line with CR LF.
void WriteLineEnd(TimetableWriter& writer);

void WriteLine(TimetableWriter& writer, std::u16string_view text);

// Writes out what is pending, closes the file and moves it over the target. On failure the
// temporary file is removed, the target is left as it was, and `writer.Error` says why.
bool CommitOutput(TimetableWriter& writer);

// Closes and removes the temporary file; the target is left as it was.
void DiscardOutput(TimetableWriter& writer);

} // namespace jvtmerge
