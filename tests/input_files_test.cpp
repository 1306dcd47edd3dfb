// The input files' reading: after what the buffer holds and up to its total, from a regular
// file and from a pipe, which tells nothing of its size.
#include "merge/merge_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace jvtmerge::test {
namespace {

// A file is read after what the buffer holds, which stays as it was, and its own bytes follow
// with the zeros of the padding after them; a file that would bring the buffer past its total is
// refused and leaves it as it was.
TEST(InputFiles, AreReadAfterWhatTheBufferHoldsUpToTheTotal) {
    TemporaryFolder folder;
    std::string bytes(300 * 1024, '\0');
    std::mt19937 random(7);
    for (char& b : bytes) {
        b = static_cast<char>('a' + random() % 26);
    }
    WriteBytes(folder / "in.jvt", bytes);
    for (const std::size_t total : {std::size_t{4} + bytes.size(), std::size_t{3} + bytes.size()}) {
        SCOPED_TRACE(total);
        InputBuffer buffer;
        buffer.Append("held");
        std::error_code error;
        const InputRead read = AppendFileBytes(folder / "in.jvt", buffer, total, error);
        EXPECT_FALSE(error);
        if (total == 4 + bytes.size()) {
            EXPECT_EQ(read, InputRead::Whole);
            EXPECT_TRUE(std::string_view(buffer) == "held" + bytes);
        } else {
            EXPECT_EQ(read, InputRead::PastTotal);
            EXPECT_EQ(std::string_view(buffer), "held");
        }
        EXPECT_EQ(std::string_view(buffer.Data() + buffer.Size(), ReadPadding),
                  std::string(ReadPadding, '\0'));
    }
}

#ifndef _WIN32
// A pipe tells nothing of its size: it is read to its end in pieces that grow with it, and what
// it gives past the total is refused as a file's would be.
TEST(InputFiles, APipeIsReadWholeInPiecesThatGrowWithIt) {
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    std::mt19937 random(11);
    for (char& b : bytes) {
        b = static_cast<char>('a' + random() % 26);
    }
    for (const bool withinTotal : {true, false}) {
        SCOPED_TRACE(withinTotal ? "within the total" : "past it");
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        std::thread writer([&] {
            for (std::size_t at = 0; at < bytes.size();) {
                const ssize_t written = write(ends[1], bytes.data() + at,
                                              std::min<std::size_t>(bytes.size() - at, 5000));
                if (written <= 0) {
                    break;
                }
                at += static_cast<std::size_t>(written);
            }
            close(ends[1]);
        });
        InputBuffer buffer;
        buffer.Append("held");
        std::error_code error;
        const std::size_t total = 4 + bytes.size() - (withinTotal ? 0 : 1);
        const InputRead read =
            AppendFileBytes("/dev/fd/" + std::to_string(ends[0]), buffer, total, error);
        // What the pipe still holds after a refusal.
        std::vector<char> rest(4096);
        while (read != InputRead::Whole && ::read(ends[0], rest.data(), rest.size()) > 0) {
        }
        writer.join();
        close(ends[0]);
        EXPECT_FALSE(error);
        EXPECT_EQ(read, withinTotal ? InputRead::Whole : InputRead::PastTotal);
        EXPECT_TRUE(std::string_view(buffer) == (withinTotal ? "held" + bytes : "held"));
    }
}
#endif

} // namespace
} // namespace jvtmerge::test
