// jvtmerge-bench-data: writes a seeded pair of benchmark timetables, up.jvt and down.jvt.
#include "timetable_generator.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

// The 1000 is typed out here, while main takes its default from FullTrainsPerDirection, so the two
// must be changed together.
constexpr const char* Usage =
    "usage: jvtmerge-bench-data FOLDER [--trains N] [--seed S]\n"
    "Writes FOLDER/up.jvt and FOLDER/down.jvt, each with 250 stations and N trains (1000 unless\n"
    "given) in each direction, in code page 932. The same seed gives the same bytes.\n";

// Replaces an existing file. Binary mode keeps the bytes as generated, with no line-end
// translation on Windows.
bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the test below also catches a write that fails only then; the
    // destructor would drop that failure silently.
    out.close();
    if (!out) {
        std::fprintf(stderr, "jvtmerge-bench-data: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

// Accepts a decimal number from low to high with nothing after it: "12x" fails on the leftover x,
// and "" because no digit was read. `value` is overwritten even on failure, so callers must stop
// then.
bool ParseCount(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

} // namespace

int main(int argc, char** argv) {
    std::filesystem::path folder;
    long trains = jvtmerge::generator::FullTrainsPerDirection;
    long seed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // An option given last, without its value, fails this test and ends at the usage text,
        // since no folder may start with "-".
        if (argument == "--trains" && i + 1 < argc) {
            if (!ParseCount(argv[++i], 1, 2000, trains)) {
                std::fputs("jvtmerge-bench-data: --trains takes 1 to 2000\n", stderr);
                return 2;
            }
        } else if (argument == "--seed" && i + 1 < argc) {
            if (!ParseCount(argv[++i], 0, 0x7FFFFFFF, seed)) {
                std::fputs("jvtmerge-bench-data: --seed takes a number\n", stderr);
                return 2;
            }
        } else if (folder.empty() && !argument.starts_with("-")) {
            folder = argument;
        } else {
            std::fputs(Usage, stderr);
            return 2;
        }
    }
    if (folder.empty()) {
        std::fputs(Usage, stderr);
        return 2;
    }
    jvtmerge::generator::TimetablePair pair;
    if (!jvtmerge::generator::GeneratePair(static_cast<std::uint32_t>(seed),
                                           static_cast<int>(trains), pair)) {
        std::fputs("jvtmerge-bench-data: code page 932 conversion is not available\n", stderr);
        return 1;
    }
    std::error_code error;
    // An existing folder is no error but makes the call return false, so `error` is tested
    // instead.
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "jvtmerge-bench-data: cannot create %s\n", folder.string().c_str());
        return 1;
    }
    // If up.jvt fails, down.jvt is not tried.
    return WriteFile(folder / "up.jvt", pair.UpSide) &&
                   WriteFile(folder / "down.jvt", pair.DownSide)
               ? 0
               : 1;
}
