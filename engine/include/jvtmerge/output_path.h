// The name of the merged file: the up-side file's path, cut before the first "." of its file
// name (or whole when the name has none), followed by "_.jvt".
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

namespace jvtmerge {

// `title` is the file name at the end of `path`. Works on any character type, so the window can
// use its UTF-16 text and the command line the system's own path strings.
template <class Char>
std::basic_string<Char> DeriveOutputPath(std::basic_string_view<Char> path,
                                         std::basic_string_view<Char> title) {
    const std::size_t dot = std::min(title.find(Char('.')), title.size());
    // Characters of the path before the title's first dot; a title longer than the path keeps none.
    const std::size_t keep = path.size() >= title.size() ? path.size() - title.size() + dot : 0;
    std::basic_string<Char> result(path.substr(0, std::min(keep, path.size())));
    for (const char c : std::string_view("_.jvt")) {
        result.push_back(Char(c));
    }
    return result;
}

inline std::filesystem::path DeriveOutputPath(const std::filesystem::path& upSidePath) {
    using Char = std::filesystem::path::value_type;
    const auto& path = upSidePath.native();
    const auto title = upSidePath.filename().native();
    return DeriveOutputPath(std::basic_string_view<Char>(path),
                            std::basic_string_view<Char>(title));
}

} // namespace jvtmerge
