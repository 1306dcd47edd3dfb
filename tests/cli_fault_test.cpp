// jvtmerge-cli against failing files and folders: every row must print its message, exit with
// status 3 and leave the old output file and its folder exactly as they were.
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace jvtmerge::test {
namespace {

namespace fs = std::filesystem;

const fs::path Cli = JVTMERGE_CLI;

// Starts `program` with `arguments`, its stderr going to `stderrPath`, with `environment` added.
pid_t Start(const fs::path& program, const std::vector<std::string>& arguments,
            const fs::path& stderrPath, const std::vector<std::string>& environment = {}) {
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> variables(environment);
    std::vector<char*> envp;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        envp.push_back(*variable);
    }
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(error);
        return -1;
    }
    return pid;
}

// The exit status, or -1 for a process that a signal ended.
int Wait(pid_t pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Replace(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A plain merge: two stations, one train each way, about `padding` more bytes in a remark.
std::string SmallFile(std::u16string_view station, std::size_t padding = 0) {
    return Cp932Lines({u"[Korvel]", u"線", u"", u"[駅]", std::u16string(station) + u",0", u"",
                       u"[下り]", u"1,普通,0,0,600", u"", u"[上り]",
                       u"2,普通,0,0,700,%" + std::u16string(padding, u'x')});
}

struct FaultCase {
    const char* Name;
    std::vector<std::string> Arguments; // "{dir}" stands for the test's folder
    std::string Stderr;                 // likewise
    std::function<void(const fs::path&)> Prepare = nullptr;
};

void PrintTo(const FaultCase& row, std::ostream* os) {
    *os << row.Name;
}

class CliFaultTest : public ::testing::TestWithParam<FaultCase> {};

// Every row starts from two good inputs and the output of an earlier run beside them.
TEST_P(CliFaultTest, ReportsAndLeavesTheOldOutputAlone) {
    const FaultCase& row = GetParam();
    TemporaryFolder folder;
    TemporaryFolder logs;
    const fs::path dir = folder.Path() / "files";
    fs::create_directory(dir);
    WriteBytes(dir / "up.jvt", SmallFile(u"北浜"));
    WriteBytes(dir / "down.jvt", SmallFile(u"南口"));
    const std::string oldOutput = SmallFile(u"前回の併合");
    WriteBytes(dir / "out.jvt", oldOutput);
    if (row.Prepare) {
        row.Prepare(dir);
    }
    const std::string up = ReadBytes(dir / "up.jvt");
    const std::string listing = ListFolder(dir);

    std::vector<std::string> arguments;
    for (const std::string& argument : row.Arguments) {
        arguments.push_back(Replace(argument, "{dir}", dir.string()));
    }
    const pid_t pid = Start(Cli, arguments, logs / "stderr");

    EXPECT_EQ(Wait(pid), 3);
    EXPECT_EQ(ReadBytes(logs / "stderr"), Replace(row.Stderr, "{dir}", dir.string()));
    EXPECT_EQ(ReadBytes(dir / "out.jvt"), oldOutput);
    EXPECT_EQ(ReadBytes(dir / "up.jvt"), up);
    EXPECT_EQ(ListFolder(dir), listing);
}

const std::string UpFile = "{dir}/up.jvt";
const std::string DownFile = "{dir}/down.jvt";

const FaultCase FaultCases[] = {
    {"UpSideFileMissing",
     {"{dir}/none.jvt", DownFile, "-o", "{dir}/out.jvt"},
     "jvtmerge-cli: 上り側ファイルを読み込めません\n"
     "ファイル: {dir}/none.jvt\n"
     "理由: ファイルまたはフォルダーがありません\n"},
    {"DownSideFileMissing",
     {UpFile, "{dir}/none.jvt", "-o", "{dir}/out.jvt"},
     "jvtmerge-cli: 下り側ファイルを読み込めません\n"
     "ファイル: {dir}/none.jvt\n"
     "理由: ファイルまたはフォルダーがありません\n"},
    {"UpSideIsAFolder",
     {"{dir}/folder", DownFile, "-o", "{dir}/out.jvt"},
     "jvtmerge-cli: 上り側ファイルを読み込めません\n"
     "ファイル: {dir}/folder\n"
     "理由: フォルダーです（ファイルを指定してください）\n",
     [](const fs::path& dir) { fs::create_directory(dir / "folder"); }},
    {"DownSideIsAFolder",
     {UpFile, "{dir}", "-o", "{dir}/out.jvt"},
     "jvtmerge-cli: 下り側ファイルを読み込めません\n"
     "ファイル: {dir}\n"
     "理由: フォルダーです（ファイルを指定してください）\n"},
    // Reading this file's first page fails in the kernel, as a failing disk would.
    {"UpSideFailsWhileRead",
     {"/proc/self/mem", DownFile, "-o", "{dir}/out.jvt"},
     "jvtmerge-cli: 上り側ファイルを読み込めません\n"
     "ファイル: /proc/self/mem\n"
     "理由: 装置の入出力エラーです（ディスクや接続を確かめてください）\n"},
    {"DownSideSavedAsUtf8",
     {UpFile, "{dir}/utf8.jvt", "-o", "{dir}/out.jvt"},
     "jvtmerge-cli: 下り側ファイルはコードページ 932 のテキストではありません\n"
     "ファイル: {dir}/utf8.jvt\n"
     "4 行目に読めないバイト 0x85 があります\n"
     "このファイルは UTF-8 で保存されているようです。Shift_JIS (コードページ 932) "
     "で保存し直してください。\n",
     [](const fs::path& dir) {
         WriteBytes(dir / "utf8.jvt", "[Korvel]\r\nsouth\r\n\r\n[駅]\r\n南口,0\r\n");
     }},
    {"OutputFolderMissing",
     {UpFile, DownFile, "-o", "{dir}/none/out.jvt"},
     "jvtmerge-cli: 併合ファイルを書き込めません\n"
     "ファイル: {dir}/none/out.jvt\n"
     "理由: ファイルまたはフォルダーがありません\n"},
    {"OutputIsAFolder",
     {UpFile, DownFile, "-o", "{dir}/folder"},
     "jvtmerge-cli: 併合ファイルを書き込めません\n"
     "ファイル: {dir}/folder\n"
     "理由: フォルダーです（ファイルを指定してください）\n",
     [](const fs::path& dir) { fs::create_directory(dir / "folder"); }},
    {"OutputFolderIsAFile",
     {UpFile, DownFile, "-o", "{dir}/down.jvt/out.jvt"},
     "jvtmerge-cli: 併合ファイルを書き込めません\n"
     "ファイル: {dir}/down.jvt/out.jvt\n"
     "理由: パスの途中にフォルダーではなくファイルがあります\n"},
};

INSTANTIATE_TEST_SUITE_P(Rows, CliFaultTest, ::testing::ValuesIn(FaultCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Killed while it writes, the command line leaves the old output whole; only here may its
// temporary file stay behind, and it stands in the way of no later run.
TEST(CliKilledWhileWriting, LeavesThePreviousOutputWhole) {
    TemporaryFolder folder;
    const fs::path dir = folder.Path() / "files";
    fs::create_directory(dir);
    // Two thousand trains with a long time each: tens of megabytes, long enough to write that
    // the test sees the temporary file grow before the run ends.
    std::string up = Cp932Lines({u"[駅]", u"北浜,0", u"", u"[下り]"});
    for (int train = 1; train <= 2000; ++train) {
        up += std::to_string(train) + ",a,b,c," + std::string(20000, '9') + "\r\n";
    }
    WriteBytes(dir / "up.jvt", up);
    const std::string oldOutput = SmallFile(u"前回の併合");
    WriteBytes(dir / "out.jvt", oldOutput);

    const pid_t pid = Start(Cli, {(dir / "up.jvt").string(), "-o", (dir / "out.jvt").string()},
                            folder / "stderr");
    ASSERT_GT(pid, 0);
    bool caughtWriting = false;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!caughtWriting && std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            break; // finished before it was caught: fails below
        }
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::error_code error;
            if (entry.path().extension() == ".tmp" && fs::file_size(entry.path(), error) > 0) {
                kill(pid, SIGKILL);
                caughtWriting = true;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(caughtWriting) << "the run ended before its output was seen being written";
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(ReadBytes(dir / "out.jvt"), oldOutput);

    // The next run replaces the old output despite the leftover.
    EXPECT_EQ(Wait(Start(Cli, {(dir / "up.jvt").string(), "-o", (dir / "out.jvt").string()},
                         folder / "stderr")),
              0);
    EXPECT_EQ(ReadBytes(dir / "out.jvt"),
              Cp932Lines({u"[Korvel]", u"", u""}) + up + Cp932Lines({u"", u"[上り]"}));
}

} // namespace
} // namespace jvtmerge::test
