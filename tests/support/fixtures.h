// Fixtures every test program shares, the window's QtTest program included: code page 932 text
// from UTF-16 literals, whole files read and written, folders listed, temporary folders, and the
// examples copied. A fixture that cannot be made throws, which fails the test that asked for it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace jvtmerge::test {

// The code page 932 bytes of `text`, which must be representable.
std::string Cp932(std::u16string_view text);

// Lines joined with CR LF, each one ended, in code page 932.
std::string Cp932Lines(std::initializer_list<std::u16string_view> lines);
std::string Cp932Lines(const std::vector<std::u16string_view>& lines);

// The text of code page 932 bytes, which must be valid.
std::u16string Utf16(std::string_view bytes);

// UTF-16 text as UTF-8.
std::string Utf8Of(std::u16string_view text);

// Each half-width colon of UTF-8 `text` that follows a Japanese character, with or without
// spaces between them, shown with what stands before it on its line: Japanese writes "理由：",
// "3 行目：". Empty when there is none.
std::vector<std::string> ColonsAfterJapanese(std::string_view text);

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

// How many times `what` stands in `text`, none overlapping.
std::size_t Count(std::string_view text, std::string_view what);

// Names of every entry in `folder` in UTF-8, sorted.
std::string ListFolder(const std::filesystem::path& folder);

// Every entry under `folder`, each as its path from there with "/" between folders, sorted;
// links are listed, not followed.
std::string ListTree(const std::filesystem::path& folder);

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

// Copies the examples north.jvt (an up-side file) and south.jvt (its down side) into `folder`.
void CopyExamples(const std::filesystem::path& folder);
// What those two merge into.
std::string ExamplesMerged();

} // namespace jvtmerge::test
