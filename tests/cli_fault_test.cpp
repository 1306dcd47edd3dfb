// jvtmerge-cli against inputs that fail: every row must print its message, exit with status 3
// and leave the old output file and its folder exactly as they were. (What the output path
// names is cli_output_test's.)
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace jvtmerge::test {
namespace {

namespace fs = std::filesystem;

const fs::path Cli = JVTMERGE_CLI;

std::string Replace(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A plain merge: one station, one train each way.
std::string SmallFile(std::u16string_view station) {
    return Cp932Lines({u"[Korvel]", u"線", u"", u"[駅]", std::u16string(station) + u",0", u"",
                       u"[下り]", u"1,普通,0,0,600", u"", u"[上り]", u"2,普通,0,0,700,%備考"});
}

// The rows of the tables below print as their Name where a check fails.
using test::PrintTo;

struct FaultCase {
    const char* Name;
    std::vector<std::string> Arguments; // "{dir}" stands for the test's folder
    std::string Stderr;                 // likewise
    std::function<void(const fs::path&)> Prepare = nullptr;
};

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
    ChildOptions options;
    options.StderrPath = logs / "stderr";
    ChildProcess child(Cli, arguments, options);

    EXPECT_EQ(child.Wait().Status, ExitNotWritten);
    EXPECT_EQ(ReadMessages(logs / "stderr"), Replace(row.Stderr, "{dir}", dir.string()));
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
     "ファイル：{dir}/none.jvt\n"
     "理由：ファイルまたはフォルダーがありません\n"},
    {"DownSideFileMissing",
     {UpFile, "{dir}/none.jvt", "-o", "{dir}/out.jvt"},
     "jvtmerge-cli: 下り側ファイルを読み込めません\n"
     "ファイル：{dir}/none.jvt\n"
     "理由：ファイルまたはフォルダーがありません\n"},
    {"UpSideIsAFolder",
     {"{dir}/folder", DownFile, "-o", "{dir}/out.jvt"},
     "jvtmerge-cli: 上り側ファイルを読み込めません\n"
     "ファイル：{dir}/folder\n"
     "理由：フォルダーです（ファイルを指定してください）\n",
     [](const fs::path& dir) { fs::create_directory(dir / "folder"); }},
    {"DownSideIsAFolder",
     {UpFile, "{dir}", "-o", "{dir}/out.jvt"},
     "jvtmerge-cli: 下り側ファイルを読み込めません\n"
     "ファイル：{dir}\n"
     "理由：フォルダーです（ファイルを指定してください）\n"},
    // A device is refused before a byte is read: this one would give bytes without end.
    {"UpSideIsADevice",
     {"/dev/zero", DownFile, "-o", "{dir}/out.jvt"},
     "jvtmerge-cli: 上り側ファイルを読み込めません\n"
     "ファイル：/dev/zero\n"
     "理由：装置です（ファイルを指定してください）\n"},
    // Reading this file's first page fails in the kernel, as a failing disk would.
    {"UpSideFailsWhileRead",
     {"/proc/self/mem", DownFile, "-o", "{dir}/out.jvt"},
     "jvtmerge-cli: 上り側ファイルを読み込めません\n"
     "ファイル：/proc/self/mem\n"
     "理由：装置の入出力エラーです（ディスクや接続を確かめてください）\n"},
    {"DownSideSavedAsUtf8",
     {UpFile, "{dir}/utf8.jvt", "-o", "{dir}/out.jvt"},
     "jvtmerge-cli: 下り側ファイルはコードページ 932 のテキストではありません\n"
     "ファイル：{dir}/utf8.jvt\n"
     "4 行目に読めないバイト 0x85 があります\n"
     "このファイルは UTF-8 で保存されているようです。Shift_JIS（コードページ 932）"
     "で保存し直してください。\n",
     [](const fs::path& dir) {
         WriteBytes(dir / "utf8.jvt", "[Korvel]\r\nsouth\r\n\r\n[駅]\r\n南口,0\r\n");
     }},
    // A name that would act on the terminal is shown with U+FFFD in place of each control.
    {"UpSideNameWithControlCharacters",
     {"{dir}/a\x1B[2Jb\n.jvt", DownFile, "-o", "{dir}/out.jvt"},
     "jvtmerge-cli: 上り側ファイルを読み込めません\n"
     "ファイル：{dir}/a\xEF\xBF\xBD[2Jb\xEF\xBF\xBD.jvt\n"
     "理由：ファイルまたはフォルダーがありません\n"},
};

INSTANTIATE_TEST_SUITE_P(Rows, CliFaultTest, ::testing::ValuesIn(FaultCases), RowName{});

} // namespace
} // namespace jvtmerge::test
