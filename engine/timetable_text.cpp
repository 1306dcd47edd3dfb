// Timetable files as code page 932 bytes: whole-file reading, line splitting, and the writer that
// gathers the merged file in a small fixed buffer and hands it to a byte sink.
#include "timetable_text.h"

#include "byte_scan.h"
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace jvtmerge {

namespace fs = std::filesystem;

namespace {

// Moves timetable bytes from files into memory, through line splitting, and out to a sink.
// AppendFileBytes reads into an InputBuffer by asking for room, filling it and then extending, and
// each change of size puts zero padding back behind the data so that block scans may read past the
// end. NextLine walks that text with the scan chosen for the processor. TimetableWriter batches
// the output and remembers the first sink error, which callers learn from Flush or Error.
std::error_code LastSystemError(std::errc fallback) {
    // Stream failures need not set errno, so the fallback keeps an error from reading as success.
    return errno != 0 ? std::error_code(errno, std::generic_category())
                      : std::make_error_code(fallback);
}

} // namespace

InputBuffer::~InputBuffer() {
    if (bytes_ != nullptr) {
        // The size must be the one given to AllocateInputBytes, padding included.
        FreeInputBytes(bytes_, capacity_ + ReadPadding);
    }
}

// The capacity must be at least size_, since all held bytes are copied. Pointers and views into
// the old memory become invalid.
void InputBuffer::Reallocate(std::size_t capacity) {
    char* const bytes = AllocateInputBytes(capacity + ReadPadding);
    if (bytes_ != nullptr) {
        std::memcpy(bytes, bytes_, size_);
        FreeInputBytes(bytes_, capacity_ + ReadPadding);
    }
    bytes_ = bytes;
    capacity_ = capacity;
    PadEnd();
}

void InputBuffer::PadEnd() {
    // The zeros follow the data, not the capacity, so they must be written again whenever size_
    // changes.
    std::memset(bytes_ + size_, 0, ReadPadding);
}

void InputBuffer::Reserve(std::size_t total) {
    constexpr std::size_t AlwaysKept = std::size_t{16} << 20;
    // A total below what is held is raised to size_, so shrinking never cuts off data.
    const std::size_t wanted = std::max(total, size_);
    // With 100 MiB held, a need of 40 MiB reallocates because half, 50, exceeds it; a need of 50
    // MiB keeps the memory.
    if (capacity_ < wanted || (capacity_ > AlwaysKept && capacity_ / 2 > wanted)) {
        Reallocate(wanted);
    }
}

char* InputBuffer::Room(std::size_t count) {
    if (capacity_ - size_ < count) {
        // Doubling at least keeps repeated small appends from copying the whole buffer each time.
        Reallocate(std::max(size_ + count, 2 * capacity_));
    }
    return bytes_ + size_;
}

void InputBuffer::Extend(std::size_t count) {
    size_ += count;
    PadEnd();
}

void InputBuffer::Truncate(std::size_t size) {
    if (size < size_) {
        size_ = size;
        PadEnd();
    }
}

void InputBuffer::Append(std::string_view bytes) {
    if (!bytes.empty()) {
        std::memcpy(Room(bytes.size()), bytes.data(), bytes.size());
        Extend(bytes.size());
    }
}

std::size_t ExpectedInputSize(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::is_regular_file(status)) {
        return 0;
    }
    const std::uintmax_t size = fs::file_size(path, error);
    // Only a hint for reserving: errors give 0 here, and the cap also makes the cast fit.
    return error ? 0 : static_cast<std::size_t>(std::min(size, MaxInputFileBytes));
}

bool AppendFileBytes(const fs::path& path, InputBuffer& bytes, std::error_code& error) {
    error.clear();
    const std::size_t start = bytes.Size();
    const fs::file_status status = fs::status(path, error);
    if (error) {
        return false;
    }
    if (fs::is_directory(status)) {
        error = std::make_error_code(std::errc::is_a_directory);
        return false;
    }
    if (fs::is_character_file(status) || fs::is_block_file(status)) {
        error = std::make_error_code(std::errc::no_such_device);
        return false;
    }
    // Cleared so that a stale value from an earlier call is not reported for this open.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = LastSystemError(std::errc::io_error);
        return false;
    }
    std::size_t expected = 64 * 1024;
    if (fs::is_regular_file(status)) {
        std::error_code sizeError;
        const std::uintmax_t size = fs::file_size(path, sizeError);
        if (!sizeError && size > MaxInputFileBytes) {
            error = std::make_error_code(std::errc::file_too_large);
            return false;
        }
        if (!sizeError) {
            // For a file of 1000 bytes, 1001 are requested and 1000 arrive, so the short read ends
            // the loop without a second round.
            expected = static_cast<std::size_t>(size) + 1; // one more byte meets the end at once
        }
    }
    // Read straight into the buffer, growing it until a read comes up short (a pipe says nothing
    // of its size, and a file may grow while it is read).
    while (true) {
        in.read(bytes.Room(expected), static_cast<std::streamsize>(expected));
        bytes.Extend(static_cast<std::size_t>(in.gcount()));
        const std::size_t used = bytes.Size() - start;
        // Checked again after each read, because a pipe has no size beforehand and a file can
        // grow.
        if (used > MaxInputFileBytes) {
            bytes.Truncate(start);
            error = std::make_error_code(std::errc::file_too_large);
            return false;
        }
        // A short read sets the fail and end flags, which is the normal way out; only the bad flag
        // tested below means an error.
        if (!in) {
            break;
        }
        // Requests grow with what has arrived: 64 KiB, 64 KiB, 128 KiB, 256 KiB and so on.
        expected = std::max<std::size_t>(used, 64 * 1024);
    }
    if (in.bad()) {
        bytes.Truncate(start);
        error = LastSystemError(std::errc::io_error);
        return false;
    }
    return true;
}

long LineNumberAt(std::string_view bytes, std::size_t offset) {
    long line = 1;
    for (std::size_t i = 0; i < offset && i < bytes.size(); ++i) {
        if (bytes[i] == '\n' ||
            (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))) {
            ++line;
        }
    }
    return line;
}

bool LooksLikeUtf8(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        return true;
    }
    bool multiByte = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // C0 and C1 could only start overlong forms, and leads above F4 would pass the last
        // Unicode character, so both are rejected.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
        } else {
            return false;
        }
        // A sequence cut off by the end of the bytes counts as not UTF-8.
        if (i + length > bytes.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        multiByte = true;
        i += length;
    }
    // Pure ASCII gives false, as it is no evidence for UTF-8 over code page 932.
    return multiByte;
}

namespace {

// Not inlined into NextLine, which then only chooses, without saving any registers.
[[gnu::noinline]] std::size_t NextLinePortable(const InputBuffer& text, TimetableReader& reader,
                                               std::size_t& length, CommaScan& commas) {
    return NextLineWith<scan::ScanBlock>(text, reader, length, commas);
}

#ifdef JVTMERGE_AVX2
// Compiled with AVX2 instructions, so it may be called only after the processor has been found to
// support them.
[[gnu::target("avx2")]] std::size_t NextLineAvx2(const InputBuffer& text, TimetableReader& reader,
                                                 std::size_t& length, CommaScan& commas) {
    return NextLineWith<scan::ScanBlockAvx2>(text, reader, length, commas);
}
#endif

#ifdef JVTMERGE_AVX2
// Asked when the program starts, so that a line need not test whether it has been asked.
const bool LinesInAvx2 = scan::HasAvx2();
#endif

} // namespace

std::size_t NextLine(const InputBuffer& text, TimetableReader& reader, std::size_t& length,
                     CommaScan& commas) {
#ifdef JVTMERGE_AVX2
    if (LinesInAvx2) {
        return NextLineAvx2(text, reader, length, commas);
    }
#endif
    return NextLinePortable(text, reader, length, commas);
}

std::size_t NextLine(const InputBuffer& text, TimetableReader& reader, std::size_t& length) {
    // The comma results are discarded; this overload serves callers that need only the line.
    CommaScan commas;
    return NextLine(text, reader, length, commas);
}

// The extra ReadPadding lets WritePadded copy a fixed 64 bytes even when the buffer is nearly
// full.
TimetableWriter::TimetableWriter(ByteSink& sink)
    : sink_(sink), buffer_(std::make_unique_for_overwrite<char[]>(BufferBytes + ReadPadding)) {}

void TimetableWriter::WriteLarge(std::string_view bytes) {
    // Earlier bytes must reach the sink first to keep the output in order. With 200 KiB gathered,
    // a 100 KiB piece sends the 200 and then starts the buffer afresh; a 300 KiB piece bypasses
    // it.
    Flush();
    if (bytes.size() >= BufferBytes) {
        // A piece larger than the buffer goes to the sink as it is.
        if (!error_) {
            sink_.Write(bytes, error_);
        }
        return;
    }
    std::memcpy(buffer_.get(), bytes.data(), bytes.size());
    used_ = bytes.size();
}

bool TimetableWriter::Flush() {
    if (used_ != 0 && !error_) {
        sink_.Write(std::string_view(buffer_.get(), used_), error_);
    }
    // Reset even after a failure, so later writes still fit in the buffer and are simply dropped
    // at the next flush.
    used_ = 0;
    return !error_;
}

} // namespace jvtmerge
