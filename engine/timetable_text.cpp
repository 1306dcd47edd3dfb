// Timetable files as Unicode text: whole-file reading and decoding, line splitting, and the
// buffered writer that encodes back to code page 932 and replaces its target only when complete.
#include "timetable_text.h"

#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

namespace jvtmerge {

namespace fs = std::filesystem;

namespace {

// The writer's buffer, in characters: large enough to keep the encoder's setup cost
// out of sight, small enough to keep the output's copy in memory small.
constexpr std::size_t ChunkChars = 64 * 1024;

std::error_code LastSystemError(std::errc fallback) {
    return errno != 0 ? std::error_code(errno, std::generic_category())
                      : std::make_error_code(fallback);
}

} // namespace

bool ReadFileBytes(const fs::path& path, std::string& bytes, std::error_code& error) {
    error.clear();
    const fs::file_status status = fs::status(path, error);
    if (error) {
        return false;
    }
    if (fs::is_directory(status)) {
        error = std::make_error_code(std::errc::is_a_directory);
        return false;
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = LastSystemError(std::errc::io_error);
        return false;
    }
    bytes.clear();
    std::size_t expected = 64 * 1024;
    if (fs::is_regular_file(status)) {
        std::error_code sizeError;
        const std::uintmax_t size = fs::file_size(path, sizeError);
        if (!sizeError && size > MaxInputFileBytes) {
            error = std::make_error_code(std::errc::file_too_large);
            return false;
        }
        if (!sizeError) {
            expected = static_cast<std::size_t>(size) + 1; // one more byte meets the end at once
        }
    }
    // Read straight into the string, growing it until a read comes up short.
    std::size_t used = 0;
    while (true) {
        bytes.resize(used + expected);
        in.read(bytes.data() + used, static_cast<std::streamsize>(expected));
        used += static_cast<std::size_t>(in.gcount());
        if (used > MaxInputFileBytes) {
            error = std::make_error_code(std::errc::file_too_large);
            return false;
        }
        if (!in) {
            break;
        }
        expected = used;
    }
    bytes.resize(used);
    if (in.bad()) {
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

bool AtEnd(const TimetableReader& reader) {
    return reader.Position >= reader.Text.size();
}

std::u16string_view NextLine(TimetableReader& reader) {
    const std::u16string_view text(reader.Text);
    const std::size_t start = reader.Position;
    // A plain scan: find_first_of tests each character against a set, several times slower.
    std::size_t end = start;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') {
        ++end;
    }
    if (end == text.size()) {
        reader.Position = end;
    } else if (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') {
        reader.Position = end + 2;
    } else {
        reader.Position = end + 1;
    }
    ++reader.LineNumber;
    return text.substr(start, end - start);
}

bool OpenOutput(TimetableWriter& writer, const fs::path& target) {
    writer.TargetPath = target;
    writer.Error.clear();
    writer.BytesWritten = 0;
    if (!target.has_filename()) {
        writer.Error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    std::error_code statusError;
    if (fs::is_directory(fs::status(target, statusError))) {
        writer.Error = std::make_error_code(std::errc::is_a_directory);
        return false;
    }
    // The temporary file sits beside the target, so that the final rename stays on one file system.
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
        fs::path candidate = target;
        candidate += suffix;
        std::error_code existsError;
        if (fs::exists(fs::symlink_status(candidate, existsError))) {
            continue;
        }
        errno = 0;
        writer.Stream.open(candidate, std::ios::binary | std::ios::trunc);
        if (!writer.Stream) {
            writer.Error = LastSystemError(std::errc::io_error);
            return false;
        }
        writer.TemporaryPath = candidate;
        writer.Open = true;
        return true;
    }
    writer.Error = std::make_error_code(std::errc::file_exists);
    return false;
}

static OutputWriteFault WriteFault = nullptr;

void SetOutputWriteFault(OutputWriteFault fault) {
    WriteFault = fault;
}

static void WriteBytes(TimetableWriter& writer, std::string_view bytes) {
    std::error_code fault;
    if (WriteFault != nullptr) {
        bytes = bytes.substr(0, WriteFault(writer.BytesWritten, bytes.size(), fault));
    }
    errno = 0;
    writer.Stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    writer.BytesWritten += bytes.size();
    if (!writer.Stream) {
        writer.Error = LastSystemError(std::errc::io_error);
    } else if (fault) {
        writer.Error = fault;
    }
}

static void FlushPending(TimetableWriter& writer) {
    if (!writer.Error) {
        writer.Encoded.clear();
        if (EncodeCp932(std::u16string_view(writer.Pending.data(), writer.PendingLength),
                        writer.Encoded)) {
            WriteBytes(writer, writer.Encoded);
        } else {
            writer.Error = std::make_error_code(std::errc::illegal_byte_sequence);
        }
    }
    writer.PendingLength = 0;
}

char16_t* BeginText(TimetableWriter& writer, std::size_t count) {
    if (writer.PendingLength + count > writer.Pending.size()) {
        // A piece is never split, so that a surrogate pair reaches the encoder whole.
        if (writer.PendingLength != 0) {
            FlushPending(writer);
        }
        if (count > writer.Pending.size()) {
            writer.Pending.resize(std::max(count, ChunkChars));
        }
    }
    return writer.Pending.data() + writer.PendingLength;
}

void EndText(TimetableWriter& writer, const char16_t* end) {
    writer.PendingLength = static_cast<std::size_t>(end - writer.Pending.data());
}

void WriteText(TimetableWriter& writer, std::u16string_view text) {
    char16_t* out = BeginText(writer, text.size());
    EndText(writer, std::copy(text.begin(), text.end(), out));
}

void WriteLineEnd(TimetableWriter& writer) {
    WriteText(writer, u"\r\n");
}

void WriteLine(TimetableWriter& writer, std::u16string_view text) {
    WriteText(writer, text);
    WriteLineEnd(writer);
}

bool CommitOutput(TimetableWriter& writer) {
    if (!writer.Open) {
        return false;
    }
    FlushPending(writer);
    if (!writer.Error) {
        errno = 0;
        writer.Stream.flush();
        writer.Stream.close();
        if (!writer.Stream) {
            writer.Error = LastSystemError(std::errc::io_error);
        }
    }
    if (!writer.Error) {
        // A replaced file keeps its permissions.
        std::error_code statusError;
        const fs::file_status old = fs::status(writer.TargetPath, statusError);
        if (!statusError && fs::is_regular_file(old)) {
            std::error_code ignored;
            fs::permissions(writer.TemporaryPath, old.permissions(), ignored);
        }
        ReplaceFile(writer.TemporaryPath, writer.TargetPath, writer.Error);
    }
    if (writer.Error) {
        DiscardOutput(writer);
        return false;
    }
    writer.Open = false;
    return true;
}

void DiscardOutput(TimetableWriter& writer) {
    if (!writer.Open) {
        return;
    }
    writer.Stream.close();
    std::error_code ignored;
    fs::remove(writer.TemporaryPath, ignored);
    writer.Open = false;
}

} // namespace jvtmerge
