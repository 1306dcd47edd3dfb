// Shared by the tests: code page 932 fixtures from UTF-16 literals, temporary folders, and
// whole-file reading and writing.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace jvtmerge::test {

// The code page 932 bytes of `text`, which must be representable.
std::string Cp932(std::u16string_view text);

// Lines joined with CR LF, each one ended, in code page 932.
std::string Cp932Lines(std::initializer_list<std::u16string_view> lines);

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
