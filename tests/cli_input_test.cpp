// jvtmerge-cli over many and large inputs, on POSIX: the limit on all inputs together, on real
// files; memory that does not depend on whether an input is a file or a pipe; and a pipe named
// twice.
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace jvtmerge::test {
namespace {

namespace fs = std::filesystem;

const fs::path Cli = JVTMERGE_CLI;

// A timetable file of exactly `size` bytes whose title line is a hole, which reads as NUL bytes
// (text, as every byte below 0x80 is) and takes no disk, followed by one station.
void WriteHollowFile(const fs::path& path, std::uintmax_t size, std::u16string_view station) {
    const std::string tail = "\r\n" + Cp932Lines({u"", u"[駅]", std::u16string(station) + u",0"});
    WriteBytes(path, "[Korvel]\r\n");
    fs::resize_file(path, size - tail.size());
    std::ofstream(path, std::ios::binary | std::ios::app) << tail;
}

// Waits at most `seconds` for the program: one still running then is ended, and fails the test.
ChildEnd WaitAtMost(ChildProcess& child, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (child.Running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (child.Running()) {
        ADD_FAILURE() << "the run did not end within " << seconds << " s";
        kill(child.Id(), SIGKILL);
    }
    return child.Wait();
}

// Runs the command line on `arguments` in `folder`, with stderr kept in `logs`.
ChildEnd RunCli(const std::vector<std::string>& arguments, const fs::path& folder,
                const TemporaryFolder& logs, std::uintmax_t addressSpaceLimit = 0) {
    ChildOptions options;
    options.WorkingFolder = folder;
    options.StderrPath = logs / "stderr";
    options.AddressSpaceLimit = addressSpaceLimit;
    ChildProcess child(Cli, arguments, options);
    return WaitAtMost(child, 120);
}

// Files of 1 GiB, the most one may hold, whose title lines (read and dropped, as every later
// file's title is) are holes. Five of them together may hold 4 GiB - 1 bytes and merge whole;
// past that the file whose bytes pass the limit stops the run. Without the limit, the bytes past
// 4 GiB were read from the first file's: the last file's station came out as the first file's
// bytes.
TEST(CliTotalInput, AllFilesTogetherHoldAtMostFourGibibytesLessOne) {
    TemporaryFolder folder;
    TemporaryFolder logs;
    const std::string head = Cp932Lines({u"[Korvel]", u"表", u"", u"[駅]", u"北浜,0"});
    WriteBytes(folder / "head.jvt", head);
    constexpr std::uintmax_t Most = std::uintmax_t{1} << 30;
    WriteHollowFile(folder / "big1.jvt", Most, u"南1");
    WriteHollowFile(folder / "big2.jvt", Most, u"南2");
    WriteHollowFile(folder / "big3.jvt", Most, u"南3");
    WriteHollowFile(folder / "big4.jvt", Most, u"終点");
    // With it the five hold 4,294,967,295 bytes.
    WriteHollowFile(folder / "fits.jvt", Most - head.size() - 1, u"終点");
    const std::vector<std::string> first = {"head.jvt", "big1.jvt", "big2.jvt", "big3.jvt"};

    std::vector<std::string> arguments = first;
    arguments.insert(arguments.end(), {"fits.jvt", "-o", "out.jvt"});
    const ChildEnd fits = RunCli(arguments, folder.Path(), logs);
    EXPECT_EQ(fits.Status, ExitMerged) << ReadMessages(logs / "stderr");
    EXPECT_EQ(ReadBytes(folder / "out.jvt"),
              Cp932Lines({u"[Korvel]", u"表", u"", u"[駅]", u"北浜,0", u"南1,0", u"南2,0", u"南3,0",
                          u"終点,0", u"", u"[下り]", u"", u"[上り]"}));

    WriteBytes(folder / "out.jvt", "old");
    const std::string listing = ListFolder(folder.Path());
    arguments = first;
    arguments.insert(arguments.end(), {"big4.jvt", "-o", "out.jvt"});
    const ChildEnd passes = RunCli(arguments, folder.Path(), logs);
    const std::string messages = ReadMessages(logs / "stderr");
    EXPECT_EQ(passes.Status, ExitNotWritten) << messages;
    for (const std::string_view part :
         {"下り側ファイルを併合できません：ファイルの大きさが上限の 4,294,967,295 "
          "バイトを超えます（すべてのファイルの合計）\n",
          "5 番目のファイル：big4.jvt\n"}) {
        EXPECT_NE(messages.find(part), std::string::npos) << messages;
    }
    EXPECT_EQ(messages.find("行目"), std::string::npos) << messages;
    EXPECT_EQ(ReadBytes(folder / "out.jvt"), "old");
    EXPECT_EQ(ListFolder(folder.Path()), listing);
}

// Writes `bytes` into the FIFO at `path` once a reader has opened it, from a thread of its own;
// gives up when dropped before one has.
class FifoWriter {
public:
    FifoWriter(fs::path path, std::string bytes)
        : path_(std::move(path)), bytes_(std::move(bytes)), thread_([this] { Write(); }) {}
    ~FifoWriter() {
        stop_ = true;
        thread_.join();
    }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

private:
    void Write() {
        int descriptor = -1;
        // Opening without waiting fails until a reader has the FIFO open.
        while (!stop_ &&
               (descriptor = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
               errno == ENXIO) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (descriptor < 0) {
            return;
        }
        fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
        for (std::size_t at = 0; at < bytes_.size();) {
            const ssize_t written = write(descriptor, bytes_.data() + at, bytes_.size() - at);
            if (written <= 0) {
                break;
            }
            at += static_cast<std::size_t>(written);
        }
        close(descriptor);
    }

    fs::path path_;
    std::string bytes_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Three files of 100 MB and a small one: with the small one through a FIFO, first or last, or a
// large one through it, the run holds no more memory than with the files alone, bar a little for
// the pipe, merges the same bytes, and merges under an address-space limit that leaves the files
// little more room than their size. Before, a pipe, which tells nothing of its size, made the
// whole input grow to twice its room and be copied: three times the memory.
TEST(CliInputMemory, APipeAmongLargeFilesTakesNoMoreThanAFile) {
#ifdef JVTMERGE_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space at start";
#endif
    TemporaryFolder folder;
    TemporaryFolder logs;
    constexpr std::uintmax_t Large = 100'000'000;
    WriteHollowFile(folder / "big1.jvt", Large, u"南1");
    WriteHollowFile(folder / "big2.jvt", Large, u"南2");
    WriteHollowFile(folder / "big3.jvt", Large, u"南3");
    WriteBytes(folder / "small.jvt", Cp932Lines({u"[Korvel]", u"表", u"", u"[駅]", u"北浜,0", u"",
                                                 u"[下り]", u"1,普通,0,0,600"}));
    ASSERT_EQ(mkfifo((folder / "pipe.jvt").c_str(), 0600), 0);
    const std::uintmax_t limit = 3 * Large + (std::uintmax_t{16} << 20);
    constexpr std::uintmax_t PipeAllowance = std::uintmax_t{16} << 20;
    struct Arrangement {
        const char* Name;
        std::vector<std::string> Files;
        std::string ThroughPipe;
    };
    const Arrangement arrangements[] = {
        {"the small file first", {"small.jvt", "big1.jvt", "big2.jvt", "big3.jvt"}, "small.jvt"},
        {"the small file last", {"big1.jvt", "big2.jvt", "big3.jvt", "small.jvt"}, "small.jvt"},
        {"a large file last", {"small.jvt", "big1.jvt", "big2.jvt", "big3.jvt"}, "big3.jvt"},
    };
    for (const Arrangement& arrangement : arrangements) {
        SCOPED_TRACE(arrangement.Name);
        const auto run = [&](const std::string& piped) {
            std::vector<std::string> arguments;
            for (const std::string& name : arrangement.Files) {
                arguments.push_back(name == piped ? "pipe.jvt" : name);
            }
            arguments.insert(arguments.end(), {"-o", "out.jvt"});
            const ChildEnd end = RunCli(arguments, folder.Path(), logs, limit);
            EXPECT_EQ(end.Status, ExitMerged) << ReadMessages(logs / "stderr");
            return end;
        };
        const ChildEnd files = run("");
        const std::string merged = ReadBytes(folder / "out.jvt");
        fs::remove(folder / "out.jvt");
        ChildEnd piped;
        {
            FifoWriter writer(folder / "pipe.jvt", ReadBytes(folder / arrangement.ThroughPipe));
            piped = run(arrangement.ThroughPipe);
        }
        EXPECT_TRUE(ReadBytes(folder / "out.jvt") == merged);
        EXPECT_GT(files.PeakResidentBytes, 3 * Large);
        EXPECT_LE(piped.PeakResidentBytes, files.PeakResidentBytes + PipeAllowance)
            << "through the FIFO " << piped.PeakResidentBytes << " bytes, as files "
            << files.PeakResidentBytes;
    }
}

// The rows of the tables below print as their Name where a check fails.
using test::PrintTo;

struct TwiceCase {
    const char* Name;
    std::string Command; // for bash, with the command line as $0, in the test's folder
    int Status;
    std::string Stderr; // with "{dir}" for the folder
};

class CliPipeTwiceTest : public ::testing::TestWithParam<TwiceCase> {};

// A pipe's bytes can be read once: the same pipe named twice, however spelled, is refused before
// any input is opened (a FIFO without a writer would keep the run waiting, and a pipe read
// already would be an empty stretch). A regular file named twice is read twice.
TEST_P(CliPipeTwiceTest, IsRefusedBeforeAnyInputIsOpened) {
    const TwiceCase& row = GetParam();
    TemporaryFolder folder;
    TemporaryFolder logs;
    WriteBytes(folder / "up.jvt", Cp932Lines({u"[Korvel]", u"表", u"", u"[駅]", u"北浜,0"}));
    ASSERT_EQ(mkfifo((folder / "p").c_str(), 0600), 0);
    ChildOptions options;
    options.WorkingFolder = folder.Path();
    options.StderrPath = logs / "stderr";
    ChildProcess child("/bin/bash", {"-c", row.Command, Cli.string()}, options);
    // A run that opened the FIFO would wait there for a writer.
    EXPECT_EQ(WaitAtMost(child, 30).Status, row.Status);
    std::string expected = row.Stderr;
    if (const std::size_t at = expected.find("{dir}"); at != std::string::npos) {
        expected.replace(at, 5, folder.Path().string());
    }
    EXPECT_EQ(ReadMessages(logs / "stderr"), expected);
    if (row.Status == ExitMerged) {
        EXPECT_EQ(ReadBytes(folder / "out.jvt"),
                  Cp932Lines({u"[Korvel]", u"表", u"", u"[駅]", u"北浜,0", u"北浜,0", u"",
                              u"[下り]", u"", u"[上り]"}));
    } else {
        EXPECT_FALSE(fs::exists(folder / "out.jvt"));
    }
}

std::string TwiceMessage(int earlier, int later, std::string_view name) {
    return "jvtmerge-cli: 同じパイプが二度指定されています\n" + std::to_string(later) +
           " 番目のファイル：" + std::string(name) + "\n理由：" + std::to_string(earlier) +
           " 番目のファイルと同じパイプです（パイプの中身は一度しか読めません）\n";
}

const TwiceCase TwiceCases[] = {
    {"FifoTwice", R"(exec "$0" up.jvt p p -o out.jvt)", ExitNotWritten, TwiceMessage(2, 3, "p")},
    {"FifoSpelledTwoWays", R"(exec "$0" p up.jvt "$PWD/p" -o out.jvt)", ExitNotWritten,
     TwiceMessage(1, 3, "{dir}/p")},
    {"PipeTwice", R"(exec "$0" up.jvt /dev/fd/3 /dev/fd/3 -o out.jvt 3< <(cat up.jvt))",
     ExitNotWritten, TwiceMessage(2, 3, "/dev/fd/3")},
    {"PipeSpelledTwoWays",
     R"(exec "$0" up.jvt /dev/fd/3 /proc/self/fd/3 -o out.jvt 3< <(cat up.jvt))", ExitNotWritten,
     TwiceMessage(2, 3, "/proc/self/fd/3")},
    {"RegularFileTwice", R"(exec "$0" up.jvt up.jvt -o out.jvt)", ExitMerged, ""},
};

INSTANTIATE_TEST_SUITE_P(Rows, CliPipeTwiceTest, ::testing::ValuesIn(TwiceCases), RowName{});

} // namespace
} // namespace jvtmerge::test
