// Shared by the tests: code page 932 fixtures from UTF-16 literals, temporary folders, and
// whole-file reading and writing.
#pragma once

#include "byte_sink.h"
#include "merge_run.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace jvtmerge::test {

// The code page 932 bytes of `text`, which must be representable.
std::string Cp932(std::u16string_view text);

// Lines joined with CR LF, each one ended, in code page 932.
std::string Cp932Lines(std::initializer_list<std::u16string_view> lines);

// The text of code page 932 bytes, which must be valid.
std::u16string Utf16(std::string_view bytes);

// UTF-16 text as UTF-8.
std::string Utf8Of(std::u16string_view text);

// A sink that keeps what it is given in memory, and fails with `error` once `failAt` bytes have
// been taken (writing the bytes before it), or in Commit when `failCommit` is set.
class MemorySink final : public ByteSink {
public:
    bool Write(std::string_view bytes, std::error_code& error) override;
    bool Commit(std::error_code& error) override;

    std::string Bytes;
    bool Committed = false;
    std::size_t FailAt = static_cast<std::size_t>(-1);
    bool FailCommit = false;
    std::error_code Error = std::make_error_code(std::errc::io_error);
    int Writes = 0;
};

// Runs one pass over `bytes` as the merge run does, without its files. Returns the number of the
// line that set FormatError, or 0 when none did; the bytes must be code page 932 text.
long FeedPass(MergeWorkspace& workspace, int passNumber, std::string_view bytes);

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

// Names of every entry in `folder`, sorted.
std::string ListFolder(const std::filesystem::path& folder);

// A fresh, empty folder that is removed with everything in it when the object goes.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace jvtmerge::test
