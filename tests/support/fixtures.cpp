// Fixtures every test program shares: code page 932 text, files, folders, the examples.
#include "fixtures.h"

#include "system/platform.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace jvtmerge::test {

namespace fs = std::filesystem;

std::string Cp932(std::u16string_view text) {
    std::string bytes;
    // Text that cannot be encoded throws, so a mistake in a fixture shows at once and not as a
    // puzzling merge result.
    if (!EncodeCp932(text, bytes)) {
        throw std::invalid_argument("fixture text has no code page 932 form");
    }
    return bytes;
}

std::string Cp932Lines(std::initializer_list<std::u16string_view> lines) {
    // The explicit vector selects the other overload; passing `lines` as it is would call this
    // function again.
    return Cp932Lines(std::vector<std::u16string_view>(lines));
}

std::string Cp932Lines(const std::vector<std::u16string_view>& lines) {
    std::u16string text;
    for (const std::u16string_view line : lines) {
        text.append(line);
        // The last line gets its line end too, and an empty list gives empty text.
        text.append(u"\r\n");
    }
    return Cp932(text);
}

std::u16string Utf16(std::string_view bytes) {
    std::u16string text;
    std::size_t badOffset = 0;
    if (!DecodeCp932(bytes, text, badOffset)) {
        throw std::invalid_argument("bytes are not code page 932 text");
    }
    return text;
}

std::string Utf8Of(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            // Joins a surrogate pair and steps past its second half: D83D DE00 gives 0x10000 +
            // 0xF400 + 0x200, which is U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits, the case for kana and kanji: 駅, U+99C5, becomes
            // E9 A7 85.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Finds each ASCII colon whose nearest character before it, blanks skipped, is not ASCII, and
// returns its line from the start through that colon. "駅 : 3" gives "駅 :", while "a: 3" gives
// nothing. A line with two such colons is returned twice.
std::vector<std::string> ColonsAfterJapanese(std::string_view text) {
    std::vector<std::string> found;
    for (std::size_t colon = text.find(':'); colon != std::string_view::npos;
         colon = text.find(':', colon + 1)) {
        std::size_t before = colon;
        while (before > 0 && text[before - 1] == ' ') {
            --before;
        }
        // In UTF-8, a byte from 0x80 up belongs to a character outside ASCII, so the last byte
        // alone decides.
        if (before > 0 && static_cast<unsigned char>(text[before - 1]) >= 0x80) {
            const std::size_t line = text.rfind('\n', colon);
            const std::size_t start = line == std::string_view::npos ? 0 : line + 1;
            found.emplace_back(text.substr(start, colon + 1 - start));
        }
    }
    return found;
}

std::string ReadBytes(const fs::path& path) {
    // Binary mode keeps CR LF as it stands; text mode on Windows would turn it into LF and byte
    // comparisons would fail.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A full disk may show only when the buffer is written out, and the destructor would not
    // report it. A failed open is caught here as well.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

namespace {

// Each entry that `Iterator` walks from `folder`, named by its path from there, sorted and
// joined with blanks.
template <class Iterator> std::string ListEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : Iterator(folder)) {
        // The generic form has '/' between folders on Windows too, so one expected string serves
        // each platform.
        const std::u8string name = entry.path().lexically_relative(folder).generic_u8string();
        names.emplace_back(name.begin(), name.end());
    }
    // Directory iterators promise no order, so the names are sorted to make the result comparable.
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const auto& name : names) {
        joined += (joined.empty() ? "" : " ") + name;
    }
    return joined;
}

} // namespace

std::size_t Count(std::string_view text, std::string_view what) {
    std::size_t count = 0;
    // Counts matches that do not overlap: "aa" is found once in "aaa". The search resumes after
    // the whole match, so `what` must not be empty.
    for (std::size_t at = text.find(what); at != std::string_view::npos;
         at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

std::string ListFolder(const fs::path& folder) {
    return ListEntries<fs::directory_iterator>(folder);
}

std::string ListTree(const fs::path& folder) {
    // Folders are entries too: a folder a holding b.txt lists as "a a/b.txt".
    return ListEntries<fs::recursive_directory_iterator>(folder);
}

TemporaryFolder::TemporaryFolder() {
    std::random_device random;
    // The random number keeps test programs that run at the same time out of each other's folders.
    path_ = fs::temp_directory_path() / ("jvtmerge-test-" + std::to_string(random()));
    fs::create_directories(path_);
}

TemporaryFolder::~TemporaryFolder() {
    // With an error code remove_all reports failure without a filesystem exception, which must not
    // leave a destructor. A folder that cannot be removed is left behind.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void CopyExamples(const fs::path& folder) {
    // Without copy options copy_file throws when the target exists, so `folder` must not hold
    // these names yet.
    fs::copy_file(fs::path(JVTMERGE_EXAMPLES) / "north.jvt", folder / "north.jvt");
    fs::copy_file(fs::path(JVTMERGE_EXAMPLES) / "south.jvt", folder / "south.jvt");
}

std::string ExamplesMerged() {
    return ReadBytes(fs::path(JVTMERGE_TEST_DATA) / "north_.jvt");
}

} // namespace jvtmerge::test
