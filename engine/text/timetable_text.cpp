// Timetable files as code page 932 bytes: whole-file reading, line splitting, and the writer that
// gathers the merged file in a small fixed buffer and hands it to a byte sink.
#include "text/timetable_text.h"

#include "system/platform.h"
#include "text/byte_scan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace jvtmerge {

namespace fs = std::filesystem;

namespace {

// The most the buffer's memory holds: every input byte, the one past them that shows the total
// passed, and the padding.
constexpr std::size_t MostInputMemory = std::size_t{MaxTotalInputBytes} + 1 + ReadPadding;

} // namespace

InputBuffer::~InputBuffer() {
    ShrinkInputMemory(memory_, 0);
}

void InputBuffer::Clear() {
    constexpr std::size_t AlwaysKept = std::size_t{16} << 20;
    size_ = 0;
    ShrinkInputMemory(memory_, std::min(memory_.Bytes, AlwaysKept));
    if (memory_.Data != nullptr) {
        PadEnd();
    }
}

void InputBuffer::Release() {
    size_ = 0;
    ShrinkInputMemory(memory_, 0);
}

void InputBuffer::PadEnd() {
    std::memset(memory_.Data + size_, 0, ReadPadding);
}

std::size_t InputBuffer::Spare() const {
    return memory_.Bytes > size_ + ReadPadding ? memory_.Bytes - size_ - ReadPadding : 0;
}

bool InputBuffer::Grow(std::size_t count, bool present) {
    return Spare() >= count ||
           GrowInputMemory(memory_, size_ + count + ReadPadding, MostInputMemory, present);
}

char* InputBuffer::TryRoom(std::size_t count) {
    return Grow(count, false) ? memory_.Data + size_ : nullptr;
}

char* InputBuffer::Room(std::size_t count) {
    while (true) {
        if (Grow(count, true)) {
            return memory_.Data + size_;
        }
        // As operator new does: the new-handler may free some memory, and without one the
        // process ends.
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            std::abort();
        }
        handler();
    }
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

void InputBuffer::Fit() {
    ShrinkInputMemory(memory_, size_ + ReadPadding);
}

InputRead AppendFileBytes(const fs::path& path, InputBuffer& bytes, std::size_t total,
                          std::error_code& error) {
    error.clear();
    InputFile file;
    if (!file.Open(path, error)) {
        return InputRead::Failed;
    }
    if (file.Regular() && file.Size() > MaxInputFileBytes) {
        error = std::make_error_code(std::errc::file_too_large);
        return InputRead::Failed;
    }
    const std::size_t start = bytes.Size();
    // What the file may add: as much as a file may hold, and no more than the total leaves.
    const std::size_t allowed = static_cast<std::size_t>(
        std::min<std::uintmax_t>(MaxInputFileBytes, total > start ? total - start : 0));
    const auto refuse = [&](InputRead read) {
        bytes.Truncate(start);
        bytes.Fit();
        return read;
    };
    // A file's size and one byte more, which meets its end at once; a pipe, or a file that has
    // grown since, in pieces as large as what it has given, so that its memory grows with it.
    constexpr std::size_t FirstPiece = 64 * 1024;
    constexpr std::size_t LargestPiece = std::size_t{64} << 20;
    std::size_t piece = file.Regular() ? static_cast<std::size_t>(file.Size()) + 1 : FirstPiece;
    while (true) {
        const std::size_t used = bytes.Size() - start;
        // Up to one byte past what is allowed, which shows that it is passed.
        std::size_t count = std::min(piece, allowed + 1 - used);
        char* into = file.Regular() && used == 0 ? bytes.Room(count) : bytes.TryRoom(count);
        if (into == nullptr) {
            // A piece that may never be filled is not worth running out of memory for: the
            // least one first.
            count = std::min(count, FirstPiece);
            into = bytes.Room(count);
        }
        std::size_t got = 0;
        if (!file.Read(into, count, got, error)) {
            return refuse(InputRead::Failed);
        }
        if (got == 0) {
            break;
        }
        bytes.Extend(got);
        if (used + got > MaxInputFileBytes) {
            error = std::make_error_code(std::errc::file_too_large);
            return refuse(InputRead::Failed);
        }
        if (used + got > allowed) {
            return refuse(InputRead::PastTotal);
        }
        piece =
            bytes.Spare() != 0 ? bytes.Spare() : std::clamp(used + got, FirstPiece, LargestPiece);
    }
    bytes.Fit();
    return InputRead::Whole;
}

long LineNumberAt(std::string_view bytes, std::size_t offset) {
    return LineCounter(bytes).LineAt(offset);
}

long LineCounter::LineAt(std::size_t offset) {
    const std::size_t end = std::min(offset, bytes_.size());
    const char* const data = bytes_.data();
    // Every LF ends a line, and so does a CR that no LF follows: 64 bytes a step where the range
    // holds them, then byte by byte.
    std::size_t at = counted_;
    for (; at + 64 <= end; at += 64) {
        const scan::BlockMasks masks = scan::ScanBlock(data + at);
        const std::uint64_t lineFeeds = masks.LineEnds & ~masks.Crs;
        const bool lineFeedAfter = at + 64 < bytes_.size() && data[at + 64] == '\n';
        const std::uint64_t beforeLineFeeds =
            (lineFeeds >> 1) | (std::uint64_t{lineFeedAfter} << 63);
        line_ += static_cast<long>(scan::CountBits(lineFeeds) +
                                   scan::CountBits(masks.Crs & ~beforeLineFeeds));
    }
    for (; at < end; ++at) {
        if (data[at] == '\n' ||
            (data[at] == '\r' && (at + 1 >= bytes_.size() || data[at + 1] != '\n'))) {
            ++line_;
        }
    }
    counted_ = std::max(counted_, end);
    return line_;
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
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
        } else {
            return false;
        }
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
    return multiByte;
}

namespace {

// Not inlined into NextLine, which then only chooses, without saving any registers.
[[gnu::noinline]] std::size_t NextLinePortable(const InputBuffer& text, TimetableReader& reader,
                                               std::size_t& length, CommaScan& commas) {
    return NextLineWith<scan::ScanBlock>(text, reader, length, commas);
}

#ifdef JVTMERGE_AVX2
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
    CommaScan commas;
    return NextLine(text, reader, length, commas);
}

TimetableWriter::TimetableWriter(ByteSink& sink)
    : sink_(sink), buffer_(std::make_unique_for_overwrite<char[]>(BufferBytes + ReadPadding)) {}

void TimetableWriter::WriteLarge(std::string_view bytes) {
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
    used_ = 0;
    return !error_;
}

} // namespace jvtmerge
