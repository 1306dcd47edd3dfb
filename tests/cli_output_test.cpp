// The merged file as the real jvtmerge-cli leaves it: what an output path may name and what a
// run does there, a run interrupted while it writes, and memory running out.
#include "merge/merge_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace jvtmerge::test {
namespace {

namespace fs = std::filesystem;

const fs::path Cli = JVTMERGE_CLI;

const std::string OldOutput = "the output of an earlier run\r\n";

std::string Refused(std::string_view output, std::string_view reason) {
    return "jvtmerge-cli: 併合ファイルを書き込めません\nファイル：" + std::string(output) +
           "\n理由：" + std::string(reason) + "\n";
}

// The refusal of an output that is the input on `side`, named as the run was given it.
std::string SameAsInput(std::string_view side, std::string_view input) {
    return "jvtmerge-cli: 出力ファイルが" + std::string(side) + "ファイルと同じです\nファイル：" +
           std::string(input) +
           "\n理由：入力ファイルは上書きしません（別の名前の出力ファイルを指定してください）\n";
}

constexpr std::string_view NotAFile =
    "通常のファイルではありません（装置やパイプなどは上書きしません）";
constexpr std::string_view ReadOnly = "読み取り専用のファイルです（上書きしません）";
constexpr std::string_view Missing = "ファイルまたはフォルダーがありません";
constexpr std::string_view IsAFolder = "フォルダーです（ファイルを指定してください）";

#ifndef _WIN32
struct stat StatusOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

// Nested folders of 200-character names below the folder `at`, made through descriptors since
// their path may pass PATH_MAX; returns the deepest one's descriptor, and its path from `at`.
int DeepFolders(int at, int levels, std::string& path) {
    const std::string name(200, 'd');
    int folder = dup(at);
    for (int level = 0; level < levels && folder >= 0; ++level) {
        EXPECT_EQ(mkdirat(folder, name.c_str(), 0755), 0);
        const int next = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(folder);
        folder = next;
        path += (path.empty() ? "" : "/") + name;
    }
    return folder;
}

// An access ACL in the kernel's form: the owner rw, user 12345 rw, the group r, the mask rw,
// others r.
std::string OwnerAndUserAcl() {
    struct Entry {
        std::uint16_t Tag;
        std::uint16_t Permissions;
        std::uint32_t Id;
    };
    const std::uint32_t version = 2;
    const Entry entries[] = {
        {0x01, 6, 0xFFFFFFFF}, {0x02, 6, 12345},      {0x04, 4, 0xFFFFFFFF},
        {0x10, 6, 0xFFFFFFFF}, {0x20, 4, 0xFFFFFFFF},
    };
    std::string bytes(reinterpret_cast<const char*>(&version), sizeof version);
    bytes.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return bytes;
}

std::string Attribute(const fs::path& path, const char* name) {
    char value[256];
    const ssize_t length = getxattr(path.c_str(), name, value, sizeof value);
    return length < 0 ? std::string("(none)")
                      : std::string(value, static_cast<std::size_t>(length));
}

mode_t Umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}
#endif

using Check = std::function<void(const fs::path& dir)>;

// A name in UTF-8 as a path, on every system.
fs::path Named(const std::string& name) {
    return fs::path(std::u8string(name.begin(), name.end()));
}

Check Holds(std::string name, std::string bytes) {
    return [name, bytes](const fs::path& dir) {
        EXPECT_EQ(ReadBytes(dir / Named(name)), bytes) << name;
    };
}

std::string Example(const char* name) {
    return ReadBytes(fs::path(JVTMERGE_EXAMPLES) / name);
}

// 83 kanji and "ab.jvt": 255 bytes of UTF-8.
std::string LongestName() {
    std::string name;
    for (int i = 0; i < 83; ++i) {
        name += "表";
    }
    return name + "ab.jvt";
}

// The rows of the tables below print as their Name where a check fails.
using test::PrintTo;

struct OutputCase {
    const char* Name;
    // Makes what the row needs beside the two inputs in `dir`; returns the output argument, or
    // nothing for a run that names no output.
    std::function<std::string(const fs::path& dir)> Prepare;
    int Status;
    std::string Stderr;
    std::string Listing = ""; // every entry under `dir` after the run; empty: as before it
    Check Checks = nullptr;   // the output's bytes and metadata
    bool NeedsRoot = false;
    std::vector<std::string> Inputs = {"north.jvt", "south.jvt"};
};

class CliOutputTest : public ::testing::TestWithParam<OutputCase> {};

// Every row merges its inputs, the examples unless it names others, with "-o" and what its
// Prepare returns.
TEST_P(CliOutputTest, ReplacesOnlyWhatItMay) {
    const OutputCase& row = GetParam();
#ifndef _WIN32
    if (row.NeedsRoot && geteuid() != 0) {
        GTEST_SKIP() << "only the superuser may give a file to another user";
    }
#endif
    TemporaryFolder folder;
    TemporaryFolder logs;
    const fs::path dir = folder.Path();
    CopyExamples(dir);
    const std::string output = row.Prepare(dir);
    const std::string before = ListTree(dir);

    ChildOptions options;
    options.WorkingFolder = dir;
    options.StderrPath = logs / "stderr";
#ifdef _WIN32
    options.StdoutPath = logs / "stdout";
#else
    // Standard output on a pipe, as `jvtmerge-cli ... | less` has it: "/dev/stdout" names it.
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    options.StdoutDescriptor = ends[1];
#endif
    std::vector<std::string> arguments = row.Inputs;
    if (!output.empty()) {
        arguments.insert(arguments.end(), {"-o", output});
    }
    ChildProcess child(Cli, arguments, options);
#ifdef _WIN32
    const ChildEnd end = child.Wait();
    const std::string printed = ReadMessages(logs / "stdout");
#else
    close(ends[1]);
    const ChildEnd end = child.Wait();
    std::string printed;
    char buffer[256];
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) {
        printed.append(buffer, static_cast<std::size_t>(got));
    }
    close(ends[0]);
#endif

    EXPECT_EQ(end.Status, row.Status);
    EXPECT_EQ(ReadMessages(logs / "stderr"), row.Stderr);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(ListTree(dir), row.Listing.empty() ? before : row.Listing);
    if (row.Checks) {
        row.Checks(dir);
    }
#ifdef _WIN32
    // A read-only file would keep its folder from being removed.
    std::error_code ignored;
    fs::permissions(dir / "out.jvt", fs::perms::owner_all, ignored);
#endif
}

std::string OldFile(const fs::path& dir) {
    WriteBytes(dir / "out.jvt", OldOutput);
    return "out.jvt";
}

// A row's Prepare: the output of an earlier run with the permission bits `mode`.
std::function<std::string(const fs::path&)> OldFileWithMode(fs::perms mode) {
    return [mode](const fs::path& dir) {
        const std::string output = OldFile(dir);
        fs::permissions(dir / output, mode);
        return output;
    };
}

const OutputCase OutputCases[] = {
    {"ExistingFileIsReplacedKeepingItsMode",
     OldFileWithMode(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read),
     ExitMerged, "", "north.jvt out.jvt south.jvt",
     [](const fs::path& dir) {
         Holds("out.jvt", ExamplesMerged())(dir);
#ifndef _WIN32
         EXPECT_EQ(StatusOf(dir / "out.jvt").st_mode & 07777, 0640u);
#endif
     }},
    {"NewFile", [](const fs::path&) { return "new.jvt"; }, ExitMerged, "",
     "new.jvt north.jvt south.jvt",
     [](const fs::path& dir) {
         Holds("new.jvt", ExamplesMerged())(dir);
#ifndef _WIN32
         // As any file the user creates; the temporary file's 0600 is not left on it.
         EXPECT_EQ(StatusOf(dir / "new.jvt").st_mode & 07777, 0666u & ~Umask());
#endif
     }},
    // Refused on every platform, and by the superuser too, who could write it.
    {"ReadOnlyFile",
     OldFileWithMode(fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read),
     ExitNotWritten, Refused("out.jvt", ReadOnly), "",
     [](const fs::path& dir) {
         Holds("out.jvt", OldOutput)(dir);
#ifndef _WIN32
         EXPECT_EQ(StatusOf(dir / "out.jvt").st_mode & 07777, 0444u);
#endif
     }},
    {"Folder",
     [](const fs::path& dir) {
         fs::create_directory(dir / "out.jvt");
         return "out.jvt";
     },
     ExitNotWritten, Refused("out.jvt", IsAFolder)},
    {"FolderMissing", [](const fs::path&) { return "none/out.jvt"; }, ExitNotWritten,
     Refused("none/out.jvt", Missing)},
    {"FolderIsAFile", [](const fs::path&) { return "south.jvt/out.jvt"; }, ExitNotWritten,
     Refused("south.jvt/out.jvt", "パスの途中にフォルダーではなくファイルがあります")},
    // The output is never one of the inputs, however it is named: nothing is read or written,
    // and the message names the input as the run was given it.
    {"TheUpSideFile", [](const fs::path&) { return "north.jvt"; }, ExitNotWritten,
     SameAsInput("上り側", "north.jvt"), "", Holds("north.jvt", Example("north.jvt"))},
    {"TheDownSideFileSpelledAnotherWay",
     [](const fs::path& dir) {
         fs::create_directory(dir / "sub");
#ifdef _WIN32
         return ".\\Sub\\..\\SOUTH.JVT";
#else
         return "./sub/../south.jvt";
#endif
     },
     ExitNotWritten, SameAsInput("下り側", "south.jvt"), "",
     Holds("south.jvt", Example("south.jvt"))},
    // The earlier result picked as the down side: the name the up side's output gets.
    {"TheDerivedNameOfTheUpSideFile",
     [](const fs::path& dir) {
         fs::copy_file(dir / "south.jvt", dir / "north_.jvt");
         return "";
     },
     ExitNotWritten,
     SameAsInput("下り側", "north_.jvt"),
     "",
     Holds("north_.jvt", Example("south.jvt")),
     false,
     {"north.jvt", "north_.jvt"}},
    {"AHardLinkToAnInput",
     [](const fs::path& dir) {
         fs::create_hard_link(dir / "south.jvt", dir / "other.jvt");
         return "other.jvt";
     },
     ExitNotWritten, SameAsInput("下り側", "south.jvt"), "",
     Holds("other.jvt", Example("south.jvt"))},
    // The temporary name is short whatever the output's: the longest name a folder takes, 255
    // bytes here (on Windows 89 UTF-16 code units), is written and replaced like any other.
    {"TheLongestName",
     [](const fs::path& dir) {
         WriteBytes(dir / Named(LongestName()), OldOutput);
         return LongestName();
     },
     ExitMerged, "", "north.jvt south.jvt " + LongestName(),
     [](const fs::path& dir) { Holds(LongestName(), ExamplesMerged())(dir); }},
#ifdef _WIN32
    {"Device", [](const fs::path&) { return "NUL"; }, ExitNotWritten, Refused("NUL", NotAFile)},
#else
    // Run as root, a rename would put a regular file in the system's place of the device.
    {"Device", [](const fs::path&) { return "/dev/null"; }, ExitNotWritten,
     Refused("/dev/null", NotAFile), "",
     [](const fs::path&) {
         const struct stat null = StatusOf("/dev/null");
         EXPECT_TRUE(S_ISCHR(null.st_mode));
         EXPECT_EQ(null.st_rdev, makedev(1, 3));
         for (const auto& entry : fs::directory_iterator("/dev")) {
             EXPECT_NE(entry.path().filename().string().rfind("null.", 0), 0u) << entry.path();
         }
     }},
    {"Fifo",
     [](const fs::path& dir) {
         EXPECT_EQ(mkfifo((dir / "out.jvt").c_str(), 0644), 0);
         return "out.jvt";
     },
     ExitNotWritten, Refused("out.jvt", NotAFile), "",
     [](const fs::path& dir) { EXPECT_TRUE(S_ISFIFO(StatusOf(dir / "out.jvt").st_mode)); }},
    {"Socket",
     [](const fs::path& dir) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const std::string path = (dir / "out.jvt").string();
         EXPECT_LT(path.size(), sizeof address.sun_path);
         path.copy(address.sun_path, sizeof address.sun_path - 1);
         const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
         EXPECT_EQ(bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
         close(socket);
         return "out.jvt";
     },
     ExitNotWritten, Refused("out.jvt", NotAFile), "",
     [](const fs::path& dir) { EXPECT_TRUE(S_ISSOCK(StatusOf(dir / "out.jvt").st_mode)); }},
    // "/dev/stdout" links to "/proc/self/fd/1", which links to "pipe:[N]": no file's name.
    {"StandardOutputOnAPipe", [](const fs::path&) { return "/dev/stdout"; }, ExitNotWritten,
     Refused("/dev/stdout", NotAFile)},
    // A link is followed: the file it finally names is replaced beside itself, the link stays.
    {"LinkToAFileInAnotherFolder",
     [](const fs::path& dir) {
         fs::create_directory(dir / "real");
         WriteBytes(dir / "real" / "target.jvt", OldOutput);
         fs::create_symlink("real/target.jvt", dir / "link.jvt");
         return "link.jvt";
     },
     ExitMerged, "", "link.jvt north.jvt real real/target.jvt south.jvt",
     [](const fs::path& dir) {
         EXPECT_TRUE(fs::is_symlink(dir / "link.jvt"));
         EXPECT_EQ(fs::read_symlink(dir / "link.jvt"), "real/target.jvt");
         Holds("real/target.jvt", ExamplesMerged())(dir);
     }},
    {"ChainOfLinks",
     [](const fs::path& dir) {
         fs::create_directory(dir / "real");
         WriteBytes(dir / "real" / "target.jvt", OldOutput);
         fs::create_symlink("target.jvt", dir / "real" / "first.jvt");
         fs::create_symlink(dir / "real" / "first.jvt", dir / "second.jvt");
         fs::create_symlink("second.jvt", dir / "third.jvt");
         return "third.jvt";
     },
     ExitMerged, "", "north.jvt real real/first.jvt real/target.jvt second.jvt south.jvt third.jvt",
     [](const fs::path& dir) {
         EXPECT_EQ(fs::read_symlink(dir / "third.jvt"), "second.jvt");
         EXPECT_EQ(fs::read_symlink(dir / "second.jvt"), dir / "real" / "first.jvt");
         EXPECT_EQ(fs::read_symlink(dir / "real" / "first.jvt"), "target.jvt");
         Holds("real/target.jvt", ExamplesMerged())(dir);
     }},
    {"DanglingLinkCreatesItsTarget",
     [](const fs::path& dir) {
         fs::create_symlink("made.jvt", dir / "dangling.jvt");
         return "dangling.jvt";
     },
     ExitMerged, "", "dangling.jvt made.jvt north.jvt south.jvt",
     [](const fs::path& dir) {
         EXPECT_EQ(fs::read_symlink(dir / "dangling.jvt"), "made.jvt");
         Holds("made.jvt", ExamplesMerged())(dir);
     }},
    {"DanglingLinkIntoAMissingFolder",
     [](const fs::path& dir) {
         fs::create_symlink("none/made.jvt", dir / "dangling.jvt");
         return "dangling.jvt";
     },
     ExitNotWritten, Refused("dangling.jvt", Missing)},
    {"OwnerGroupAndModeKept",
     [](const fs::path& dir) {
         OldFile(dir);
         EXPECT_EQ(chown((dir / "out.jvt").c_str(), 12345, 23456), 0);
         EXPECT_EQ(chmod((dir / "out.jvt").c_str(), 0640), 0);
         return "out.jvt";
     },
     ExitMerged, "", "north.jvt out.jvt south.jvt",
     [](const fs::path& dir) {
         Holds("out.jvt", ExamplesMerged())(dir);
         const struct stat status = StatusOf(dir / "out.jvt");
         EXPECT_EQ(status.st_uid, 12345u);
         EXPECT_EQ(status.st_gid, 23456u);
         EXPECT_EQ(status.st_mode & 07777, 0640u);
     },
     true},
    // The price of replacing the file whole: another name of the old file keeps the old bytes.
    {"HardLinkKeepsTheOldContent",
     [](const fs::path& dir) {
         OldFile(dir);
         fs::create_hard_link(dir / "out.jvt", dir / "other.jvt");
         return "out.jvt";
     },
     ExitMerged, "", "north.jvt other.jvt out.jvt south.jvt",
     [](const fs::path& dir) {
         Holds("out.jvt", ExamplesMerged())(dir);
         Holds("other.jvt", OldOutput)(dir);
         EXPECT_EQ(StatusOf(dir / "out.jvt").st_nlink, 1u);
         EXPECT_EQ(StatusOf(dir / "other.jvt").st_nlink, 1u);
     }},
    {"ALinkToAnInput",
     [](const fs::path& dir) {
         fs::create_symlink("south.jvt", dir / "link.jvt");
         return "link.jvt";
     },
     ExitNotWritten, SameAsInput("下り側", "south.jvt"), "",
     Holds("south.jvt", Example("south.jvt"))},
    // Found by a walk through folder descriptors, a target whose path is longer than PATH_MAX
    // is replaced, and not the link that names it.
    {"LinkPastPathMax",
     [](const fs::path& dir) {
         // Two links, each within PATH_MAX, through folders that together pass it.
         const int top = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
         std::string first;
         const int middle = DeepFolders(top, 15, first);
         std::string second;
         const int bottom = DeepFolders(middle, 15, second);
         const int target = openat(bottom, "target.jvt", O_WRONLY | O_CREAT, 0644);
         EXPECT_EQ(write(target, OldOutput.data(), OldOutput.size()),
                   static_cast<ssize_t>(OldOutput.size()));
         EXPECT_EQ(symlinkat((second + "/target.jvt").c_str(), middle, "hop.jvt"), 0);
         EXPECT_EQ(symlinkat((first + "/hop.jvt").c_str(), top, "link.jvt"), 0);
         EXPECT_GT(dir.native().size() + first.size() + second.size(), std::size_t{PATH_MAX});
         for (const int descriptor : {target, bottom, middle, top}) {
             close(descriptor);
         }
         return "link.jvt";
     },
     ExitMerged, "", "",
     [](const fs::path& dir) {
         EXPECT_TRUE(fs::is_symlink(dir / "link.jvt"));
         EXPECT_EQ(ReadBytes(dir / "link.jvt"), ExamplesMerged());
     }},
    // Another user could aim a link of theirs at any file of ours: it is not followed, even by
    // the superuser and in a folder of ours.
    {"LinkOfAnotherUser",
     [](const fs::path& dir) {
         WriteBytes(dir / "system.jvt", OldOutput);
         fs::create_symlink("system.jvt", dir / "planted.jvt");
         EXPECT_EQ(lchown((dir / "planted.jvt").c_str(), 12345, 12345), 0);
         return "planted.jvt";
     },
     ExitNotWritten,
     Refused("planted.jvt", "ほかのユーザーのシンボリックリンクはたどりません：planted.jvt"), "",
     Holds("system.jvt", OldOutput), true},
    // The ACL reads back the same, so the group bits (its mask) grant nothing new, and every
    // extended attribute comes along.
    {"AclAndExtendedAttributesKept",
     [](const fs::path& dir) {
         OldFile(dir);
         EXPECT_EQ(chmod((dir / "out.jvt").c_str(), 0640), 0);
         const std::string acl = OwnerAndUserAcl();
         EXPECT_EQ(setxattr((dir / "out.jvt").c_str(), "system.posix_acl_access", acl.data(),
                            acl.size(), 0),
                   0)
             << std::strerror(errno);
         EXPECT_EQ(setxattr((dir / "out.jvt").c_str(), "user.origin", "survey", 6, 0), 0)
             << std::strerror(errno);
         return "out.jvt";
     },
     ExitMerged, "", "",
     [](const fs::path& dir) {
         Holds("out.jvt", ExamplesMerged())(dir);
         EXPECT_EQ(Attribute(dir / "out.jvt", "system.posix_acl_access"), OwnerAndUserAcl());
         EXPECT_EQ(Attribute(dir / "out.jvt", "user.origin"), "survey");
         // The group bits show the ACL's mask, as they did.
         EXPECT_EQ(StatusOf(dir / "out.jvt").st_mode & 07777, 0664u);
     }},
    // A name that would act on the terminal is shown with U+FFFD in place of each control.
    {"ControlCharactersInTheName", [](const fs::path&) { return "o\x1B[2J\n/out.jvt"; },
     ExitNotWritten, Refused("o\xEF\xBF\xBD[2J\xEF\xBF\xBD/out.jvt", Missing)},
#endif
};

INSTANTIATE_TEST_SUITE_P(Rows, CliOutputTest, ::testing::ValuesIn(OutputCases), RowName{});

// An up-side file of tens of megabytes (two thousand trains with a long time each), and the
// merged file it gives on its own: long enough to write that a test sees the output's
// temporary file grow before the run ends.
std::string LargeUpSideFile() {
    std::string up = Cp932Lines({u"[駅]", u"北浜,0", u"", u"[下り]"});
    for (int train = 1; train <= 2000; ++train) {
        up += std::to_string(train) + ",a,b,c," + std::string(20000, '9') + "\r\n";
    }
    return up;
}

std::string LargeUpSideFileMerged() {
    return Cp932Lines({u"[Korvel]", u"", u""}) + LargeUpSideFile() + Cp932Lines({u"", u"[上り]"});
}

// Waits until a temporary output file ("*.tmp") in `folder` holds bytes while `child` still
// runs. False when the child ended first or a minute passed.
bool WaitUntilWriting(ChildProcess& child, const fs::path& folder) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (child.Running() && std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::error_code error;
            if (entry.path().extension() == ".tmp" && fs::file_size(entry.path(), error) > 0 &&
                !error) {
                return child.Running();
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

struct InterruptCase {
    const char* Name;
    int Event;                   // POSIX: the signal; Windows: the console's control event
    int Status;                  // -1: ended by EndSignal
    bool IgnoredAtStart = false; // POSIX: as nohup starts it
    int EndSignal = 0;           // POSIX: a fault, raised again once the temporary file is gone
};

#ifdef _WIN32
BOOL WINAPI IgnoreEvent(DWORD) {
    return TRUE;
}
#endif

class CliInterruptTest : public ::testing::TestWithParam<InterruptCase> {
protected:
#ifdef _WIN32
    // A console of the test's own, which the run shares: Wine gives a program started without a
    // terminal a console that no control event reaches. The test outlives the events it sends.
    static void SetUpTestSuite() {
        FreeConsole();
        ConsoleReady = AllocConsole() && SetConsoleCtrlHandler(IgnoreEvent, TRUE);
    }
    static void TearDownTestSuite() {
        SetConsoleCtrlHandler(IgnoreEvent, FALSE);
        FreeConsole();
    }
    static inline bool ConsoleReady = false;
#endif
};

// Caught while it writes, the run removes its temporary file and ends with 128 + the signal's
// number, the old output whole; a signal it was started ignoring changes nothing.
TEST_P(CliInterruptTest, LeavesTheOldOutputWholeAndNoTemporaryFile) {
    const InterruptCase& row = GetParam();
#ifndef _WIN32
    // The fault is raised again with the action it had before the program's handler: in a
    // sanitizer's build the sanitizer's own, which would report it instead of dying of it.
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    const std::string restore = sanitizerOptions != nullptr ? sanitizerOptions : "";
    setenv("ASAN_OPTIONS",
           (restore + ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0").c_str(), 1);
    struct Restore {
        std::string Options;
        bool Had;
        ~Restore() {
            if (Had) {
                setenv("ASAN_OPTIONS", Options.c_str(), 1);
            } else {
                unsetenv("ASAN_OPTIONS");
            }
        }
    } restoreOptions{restore, sanitizerOptions != nullptr};
#endif
    TemporaryFolder folder;
    TemporaryFolder logs;
    WriteBytes(folder / "up.jvt", LargeUpSideFile());
    WriteBytes(folder / "out.jvt", OldOutput);
    ChildOptions options;
    options.WorkingFolder = folder.Path();
    options.StderrPath = logs / "stderr";
#ifdef _WIN32
    ASSERT_TRUE(ConsoleReady) << "no console of the test's own: error " << GetLastError();
#else
    if (row.IgnoredAtStart) {
        options.IgnoredSignals = {row.Event};
    }
#endif
    ChildProcess child(Cli, {"up.jvt", "-o", "out.jvt"}, options);
    ASSERT_TRUE(WaitUntilWriting(child, folder.Path()))
        << "the run ended before its output was seen being written";
#ifdef _WIN32
    ASSERT_TRUE(GenerateConsoleCtrlEvent(static_cast<DWORD>(row.Event), 0)) << GetLastError();
#else
    ASSERT_EQ(kill(child.Id(), row.Event), 0);
#endif
    const ChildEnd end = child.Wait();

    EXPECT_EQ(end.Signal, row.EndSignal);
    EXPECT_EQ(end.Status, row.Status);
    EXPECT_EQ(ReadMessages(logs / "stderr"), "");
    EXPECT_EQ(ReadBytes(folder / "out.jvt"),
              row.Status == ExitMerged ? LargeUpSideFileMerged() : OldOutput);
    EXPECT_EQ(ListFolder(folder.Path()), "out.jvt up.jvt");
}

const InterruptCase InterruptCases[] = {
#ifdef _WIN32
    // Wine sends no Ctrl-Break (GenerateConsoleCtrlEvent fails with ERROR_INVALID_HANDLE), and
    // its console has no window to close.
    {"CtrlC", CTRL_C_EVENT, 128 + 2},
#else
    {"Interrupt", SIGINT, 128 + 2},
    {"Terminate", SIGTERM, 128 + 15},
    {"HangUp", SIGHUP, 128 + 1},
    {"Quit", SIGQUIT, 128 + SIGQUIT},
    {"User1", SIGUSR1, 128 + SIGUSR1},
    {"User2", SIGUSR2, 128 + SIGUSR2},
    {"Alarm", SIGALRM, 128 + SIGALRM},
    {"VirtualAlarm", SIGVTALRM, 128 + SIGVTALRM},
    {"Profiling", SIGPROF, 128 + SIGPROF},
    {"CpuLimit", SIGXCPU, 128 + SIGXCPU},
    {"Poll", SIGPOLL, 128 + SIGPOLL},
    {"Power", SIGPWR, 128 + SIGPWR},
    {"StackFault", SIGSTKFLT, 128 + SIGSTKFLT},
    {"FirstRealTime", SIGRTMIN, 128 + SIGRTMIN},
    {"LastRealTime", SIGRTMAX, 128 + SIGRTMAX},
    {"HangUpIgnoredAtStart", SIGHUP, ExitMerged, true},
    // A fault stays the fault it is, after the temporary file has gone.
    {"SegmentationFault", SIGSEGV, -1, false, SIGSEGV},
    {"BusError", SIGBUS, -1, false, SIGBUS},
    {"Abort", SIGABRT, -1, false, SIGABRT},
    {"Trap", SIGTRAP, -1, false, SIGTRAP},
    {"BadSystemCall", SIGSYS, -1, false, SIGSYS},
#endif
};

INSTANTIATE_TEST_SUITE_P(Rows, CliInterruptTest, ::testing::ValuesIn(InterruptCases), RowName{});

#ifndef _WIN32
// Killed outright, the run leaves the old output whole; only here may its temporary file stay
// behind, and it stands in the way of no later run.
TEST(CliKilledWhileWriting, LeavesThePreviousOutputWhole) {
    TemporaryFolder folder;
    WriteBytes(folder / "up.jvt", LargeUpSideFile());
    WriteBytes(folder / "out.jvt", OldOutput);
    ChildOptions options;
    options.WorkingFolder = folder.Path();
    ChildProcess child(Cli, {"up.jvt", "-o", "out.jvt"}, options);
    ASSERT_TRUE(WaitUntilWriting(child, folder.Path()))
        << "the run ended before its output was seen being written";
    ASSERT_EQ(kill(child.Id(), SIGKILL), 0);
    EXPECT_EQ(child.Wait().Signal, SIGKILL);
    EXPECT_EQ(ReadBytes(folder / "out.jvt"), OldOutput);

    EXPECT_EQ(RunProgram(Cli, {"up.jvt", "-o", "out.jvt"}, folder.Path()).Status, ExitMerged);
    EXPECT_EQ(ReadBytes(folder / "out.jvt"), LargeUpSideFileMerged());
}

// A signal that comes at any moment of a run either stops it with the old output whole, or
// comes once the new file is in place and changes nothing: never an "interrupted" run whose new
// file stands, and never a temporary file left.
TEST(CliInterruptedAtAnyMoment, EndsAsInterruptedOnlyWithTheOldOutput) {
    TemporaryFolder folder;
    CopyExamples(folder.Path());
    const std::string merged = ExamplesMerged();
    ChildOptions options;
    options.WorkingFolder = folder.Path();
    // The signals come at any moment from the start of a run to a while after its end, as long
    // as a run takes on this machine and in this build.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(ChildProcess(Cli, {"north.jvt", "south.jvt", "-o", "out.jvt"}, options).Wait().Status,
              ExitMerged);
    const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    std::mt19937 random(20261220);
    int interrupted = 0;
    int completed = 0;
    for (int run = 0; run < 200; ++run) {
        WriteBytes(folder / "out.jvt", OldOutput);
        ChildProcess child(Cli, {"north.jvt", "south.jvt", "-o", "out.jvt"}, options);
        std::this_thread::sleep_for(
            std::chrono::microseconds(random() % static_cast<unsigned>(runTime * 3 / 2 + 1)));
        kill(child.Id(), SIGTERM);
        const ChildEnd end = child.Wait();
        const std::string output = ReadBytes(folder / "out.jvt");
        if (end.Status == ExitMerged) {
            ++completed;
            EXPECT_EQ(output, merged) << "run " << run;
        } else {
            ++interrupted;
            // Killed before its handlers were installed, or stopped by them.
            EXPECT_TRUE(end.Signal == SIGTERM || end.Status == 128 + SIGTERM)
                << "run " << run << ": status " << end.Status << ", signal " << end.Signal;
            EXPECT_EQ(output, OldOutput) << "run " << run;
        }
        ASSERT_EQ(ListFolder(folder.Path()), "north.jvt out.jvt south.jvt") << "run " << run;
    }
    // Both ends were seen, or the row proved nothing.
    EXPECT_GT(interrupted, 0);
    EXPECT_GT(completed, 0);
}

// A file-size limit (`ulimit -f`) fails the write like a full disk: a message, exit 3, the old
// output whole, instead of SIGXFSZ killing the run.
TEST(CliOutputLimits, AFileSizeLimitFailsTheWriteWithItsReason) {
    TemporaryFolder folder;
    TemporaryFolder logs;
    WriteBytes(folder / "up.jvt", LargeUpSideFile());
    WriteBytes(folder / "out.jvt", OldOutput);
    ChildOptions options;
    options.WorkingFolder = folder.Path();
    options.StderrPath = logs / "stderr";
    options.FileSizeLimit = 100 * 1024;
    ChildProcess child(Cli, {"up.jvt", "-o", "out.jvt"}, options);
    const ChildEnd end = child.Wait();
    EXPECT_EQ(end.Signal, 0);
    EXPECT_EQ(end.Status, ExitNotWritten);
    EXPECT_EQ(ReadMessages(logs / "stderr"), Refused("out.jvt", "ファイルが大きすぎます"));
    EXPECT_EQ(ReadBytes(folder / "out.jvt"), OldOutput);
    EXPECT_EQ(ListFolder(folder.Path()), "out.jvt up.jvt");
}

// A warning that nobody reads (stderr a pipe whose reader has gone) does not stop the run.
TEST(CliOutputLimits, AnUnreadStderrDoesNotStopTheRun) {
    TemporaryFolder folder;
    CopyExamples(folder.Path());
    WriteBytes(folder / "bad.jvt", Cp932Lines({u"[駅]", u"A,1", u"", u"B,2"}));
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    close(ends[0]);
    ChildOptions options;
    options.WorkingFolder = folder.Path();
    options.StderrDescriptor = ends[1];
    ChildProcess child(Cli, {"bad.jvt", "south.jvt"}, options);
    close(ends[1]);
    const ChildEnd end = child.Wait();
    EXPECT_EQ(end.Signal, 0);
    EXPECT_EQ(end.Status, ExitMergedWithWarning);
    EXPECT_EQ(ReadBytes(folder / "bad_.jvt"),
              Cp932Lines({u"[Korvel]", u"", u"", u"[駅]", u"A,1", u"", u"[下り]", u"", u"[上り]"}));
}

// An output name that is a link flipped between a file and a pipe while runs go on: the pipe is
// never replaced, whichever way each run finds the link.
TEST(CliOutputRace, ALinkFlippedToAPipeNeverGetsThePipeReplaced) {
    TemporaryFolder folder;
    CopyExamples(folder.Path());
    WriteBytes(folder / "file.jvt", OldOutput);
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0644), 0);
    std::atomic<bool> done{false};
    std::thread flipper([&] {
        const std::string link = (folder / "out.jvt").string();
        const std::string next = (folder / "next").string();
        for (bool toPipe = false; !done.load(); toPipe = !toPipe) {
            symlink(toPipe ? "pipe" : "file.jvt", next.c_str());
            rename(next.c_str(), link.c_str());
        }
    });
    int replaced = 0;
    for (int run = 0; run < 300; ++run) {
        const ProgramRun result =
            RunProgram(Cli, {"north.jvt", "south.jvt", "-o", "out.jvt"}, folder.Path());
        EXPECT_TRUE(result.Status == ExitMerged || result.Status == ExitNotWritten)
            << result.Status << result.Err;
        replaced += result.Status == ExitMerged;
        struct stat pipe {};
        if (lstat((folder / "pipe").c_str(), &pipe) != 0 || !S_ISFIFO(pipe.st_mode)) {
            ADD_FAILURE() << "the pipe was replaced in run " << run;
            break;
        }
    }
    done.store(true);
    flipper.join();
    EXPECT_TRUE(fs::is_symlink(folder / "out.jvt"));
    EXPECT_EQ(replaced > 0, ReadBytes(folder / "file.jvt") == ExamplesMerged());
}

class CliOutOfMemoryTest : public ::testing::TestWithParam<const char*> {};

// Out of memory, the run names the file it could not hold and stops like any failed run: no
// abort, exit status 3, the old output whole and nothing new beside it.
TEST_P(CliOutOfMemoryTest, StopsWithItsMessage) {
#ifdef JVTMERGE_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space at start: no limit "
                    "that would starve the run leaves it room to begin";
#endif
    TemporaryFolder folder;
    TemporaryFolder logs;
    const fs::path dir = folder.Path();
    CopyExamples(dir);
    WriteBytes(dir / "out.jvt", OldOutput);
    // Zeros are text, so only memory can stop this file: a sparse file of 300 MB takes no disk.
    WriteBytes(dir / "huge.jvt", "");
    fs::resize_file(dir / "huge.jvt", 300u << 20);
    const std::string before = ListTree(dir);

    // A run holds the whole file at once beside its own code, so the file's size alone can
    // never be enough; it is still many times what a run of the small examples needs.
    ChildOptions options;
    options.WorkingFolder = dir;
    options.StderrPath = logs / "stderr";
    options.AddressSpaceLimit = fs::file_size(dir / "huge.jvt");
    {
        ChildProcess control(Cli, {"north.jvt", "south.jvt", "-o", "control.jvt"}, options);
        ASSERT_EQ(control.Wait().Status, ExitMerged) << ReadMessages(logs / "stderr");
        fs::remove(dir / "control.jvt");
    }

    const bool upSide = std::string_view(GetParam()) == "UpSide";
    ChildProcess child(
        Cli,
        {upSide ? "huge.jvt" : "north.jvt", upSide ? "south.jvt" : "huge.jvt", "-o", "out.jvt"},
        options);
    const ChildEnd end = child.Wait();
    EXPECT_EQ(end.Signal, 0);
    EXPECT_EQ(end.Status, ExitNotWritten);
    EXPECT_EQ(ReadMessages(logs / "stderr"),
              "jvtmerge-cli: メモリが足りません\nファイル：huge.jvt\n");
    EXPECT_EQ(ReadBytes(dir / "out.jvt"), OldOutput);
    EXPECT_EQ(ListTree(dir), before);
}

INSTANTIATE_TEST_SUITE_P(HugeFile, CliOutOfMemoryTest, ::testing::Values("UpSide", "DownSide"),
                         [](const auto& row) { return std::string(row.param); });

// Whatever the limit, from the least a process starts with up, a run merges or says that memory
// ran out and writes nothing: never an abort, never a temporary file left.
TEST(CliOutOfMemory, EveryLimitEndsTheRunCleanly) {
#ifdef JVTMERGE_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space at start";
#endif
    TemporaryFolder folder;
    TemporaryFolder logs;
    CopyExamples(folder.Path());
    WriteBytes(folder / "big.jvt", LargeUpSideFile());
    int merged = 0;
    int outOfMemory = 0;
    // big.jvt fills the train capacity alone.
    for (const auto& inputs : {std::vector<std::string>{"north.jvt", "south.jvt"}, {"big.jvt"}}) {
        for (std::uintmax_t kilobytes = 4096; kilobytes <= 96 * 1024;
             kilobytes += kilobytes < 6 * 1024 ? 64 : kilobytes / 4) {
            SCOPED_TRACE(inputs[0] + " in " + std::to_string(kilobytes) + " KiB");
            WriteBytes(folder / "out.jvt", OldOutput);
            ChildOptions options;
            options.WorkingFolder = folder.Path();
            options.StderrPath = logs / "stderr";
            options.AddressSpaceLimit = kilobytes * 1024;
            std::vector<std::string> arguments = inputs;
            arguments.insert(arguments.end(), {"-o", "out.jvt"});
            ChildProcess child(Cli, arguments, options);
            const ChildEnd end = child.Wait();
            const std::string messages = ReadMessages(logs / "stderr");
            EXPECT_EQ(end.Signal, 0);
            if (end.Status == ExitMerged) {
                ++merged;
                EXPECT_NE(ReadBytes(folder / "out.jvt"), OldOutput);
            } else if (end.Status == 127 &&
                       messages.find("error while loading shared libraries") != std::string::npos) {
                // The system's loader could not map the program (its message names the program's
                // path): none of its code ran.
                EXPECT_EQ(ReadBytes(folder / "out.jvt"), OldOutput);
            } else {
                ++outOfMemory;
                EXPECT_EQ(end.Status, ExitNotWritten);
                EXPECT_EQ(messages.rfind("jvtmerge-cli: メモリが足りません\n", 0), 0u) << messages;
                EXPECT_EQ(ReadBytes(folder / "out.jvt"), OldOutput);
            }
            EXPECT_EQ(ListFolder(folder.Path()), "big.jvt north.jvt out.jvt south.jvt");
        }
    }
    EXPECT_GT(merged, 0);
    EXPECT_GT(outOfMemory, 0);
}
#endif

} // namespace
} // namespace jvtmerge::test
