// The command line end to end: the real jvtmerge-cli on files in a temporary folder, its exit
// status, what it prints and the bytes it writes.
#include "merge_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/wait.h>
#endif

namespace jvtmerge::test {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// A redirected stderr on Windows is in the system's ANSI code page; the tests read it as UTF-8.
std::string Utf8FromAnsi(const std::string& bytes) {
    const int size = static_cast<int>(bytes.size());
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), wideLength);
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, text.data(), length, nullptr, nullptr);
    return text;
}
#endif

struct CliRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

class CliTest : public ::testing::Test {
protected:
    // Runs jvtmerge-cli in the temporary folder with `arguments`, each quoted.
    CliRun Run(const std::vector<std::string>& arguments) {
#ifdef _WIN32
        // cmd.exe changes the drive only with /d and drops the first and the last quote of the
        // line; the program's path is made a Windows one, as a cross build names it the host's way.
        const std::string cli = fs::absolute(JVTMERGE_CLI).make_preferred().string();
        std::string command = "\"cd /d \"" + folder.Path().string() + "\" && \"" + cli + "\"";
#else
        std::string command = "cd \"" + folder.Path().string() + "\" && \"" JVTMERGE_CLI "\"";
#endif
        for (const std::string& argument : arguments) {
            command += " \"" + argument + "\"";
        }
        command += " >stdout.txt 2>stderr.txt";
#ifdef _WIN32
        command += "\"";
#endif
        const int status = std::system(command.c_str());
        CliRun run;
#ifdef _WIN32
        run.Status = status;
#else
        run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
        run.Out = ReadBytes(folder / "stdout.txt");
        run.Err = ReadBytes(folder / "stderr.txt");
#ifdef _WIN32
        run.Err = Utf8FromAnsi(run.Err);
#endif
        fs::remove(folder / "stdout.txt");
        fs::remove(folder / "stderr.txt");
        return run;
    }

    void CopyExamples() {
        fs::copy_file(fs::path(JVTMERGE_EXAMPLES) / "north.jvt", folder / "north.jvt");
        fs::copy_file(fs::path(JVTMERGE_EXAMPLES) / "south.jvt", folder / "south.jvt");
    }

    TemporaryFolder folder;
};

TEST_F(CliTest, MergesBesideTheUpSideFileSilently) {
    CopyExamples();
    const CliRun run = Run({"north.jvt", "south.jvt"});
    EXPECT_EQ(run.Status, ExitMerged);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(ReadBytes(folder / "north_.jvt"),
              ReadBytes(fs::path(JVTMERGE_TEST_DATA) / "north_.jvt"));
    EXPECT_EQ(ListFolder(folder.Path()), "north.jvt north_.jvt south.jvt");
}

TEST_F(CliTest, OutputOptionNamesTheMergedFile) {
    CopyExamples();
    const std::string expected = ReadBytes(fs::path(JVTMERGE_TEST_DATA) / "north_.jvt");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"north.jvt", "south.jvt", "-o", "a.jvt"},
          {"--output", "a.jvt", "north.jvt", "south.jvt"},
          {"north.jvt", "--output=a.jvt", "south.jvt"}}) {
        EXPECT_EQ(Run(arguments).Status, ExitMerged);
        EXPECT_EQ(ReadBytes(folder / "a.jvt"), expected);
        fs::remove(folder / "a.jvt");
    }
}

TEST_F(CliTest, DerivedOutputIsCutAtTheFirstDotOfTheFileName) {
    fs::create_directory(folder / "d.x");
    for (const auto& [input, output] : std::vector<std::pair<std::string, std::string>>{
             {"a.b.jvt", "a_.jvt"}, {"plain", "plain_.jvt"}, {"d.x/c.jvt", "d.x/c_.jvt"}}) {
        WriteBytes(folder / input, Cp932Lines({u"[駅]", u"表,1"}));
        EXPECT_EQ(Run({input}).Status, ExitMerged) << input;
        EXPECT_TRUE(fs::exists(folder / output)) << input;
    }
}

TEST_F(CliTest, UsageErrorsReadAndWriteNothing) {
    CopyExamples();
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{},
          {"north.jvt", "south.jvt", "third.jvt"},
          {"--frobnicate", "north.jvt"},
          {"north.jvt", "-o"},
          {"north.jvt", "-o", "a.jvt", "-o", "b.jvt"},
          {""},
          {"north.jvt", "-o", ""},
          {"--check", "north.jvt", "-o", "a.jvt"},
          {"north.jvt", "--train-number-field"},
          {"--train-number-field", "north.jvt"},
          {"north.jvt", "--train-number-field", "5"},
          {"--train-number-field=0", "north.jvt"},
          {"--train-number-field=", "north.jvt"},
          {"--train-number-field=12", "north.jvt"},
          {"--train-number-field", "1", "--train-number-field=2", "north.jvt"}}) {
        const CliRun run = Run(arguments);
        EXPECT_EQ(run.Status, ExitUsage) << arguments.size();
        EXPECT_NE(run.Err.find("jvtmerge-cli --help"), std::string::npos) << run.Err;
        EXPECT_EQ(ListFolder(folder.Path()), "north.jvt south.jvt");
    }
}

TEST_F(CliTest, HelpAndVersionGoToStandardOutput) {
    const CliRun help = Run({"--help"});
    EXPECT_EQ(help.Status, ExitMerged);
    EXPECT_NE(help.Out.find(
                  "使い方: jvtmerge-cli [-v] 上り側ファイル [下り側ファイル] [-o 出力ファイル]"),
              std::string::npos);
    const CliRun version = Run({"--version"});
    EXPECT_EQ(version.Status, ExitMerged);
    EXPECT_EQ(version.Out.rfind("jvtmerge-cli ", 0), 0u) << version.Out;
}

TEST_F(CliTest, FormatWarningIsPrintedAndTheMergedFileStillWritten) {
    WriteBytes(folder / "up.jvt", Cp932Lines({u"[駅]", u"A,1", u"", u"B,2"}));
    WriteBytes(folder / "down.jvt", Cp932Lines({u"[駅]", u"C,3"}));
    const CliRun run = Run({"up.jvt", "down.jvt"});
    EXPECT_EQ(run.Status, ExitMergedWithWarning);
    EXPECT_EQ(run.Err, "jvtmerge-cli: 上り側ファイルが異常です\nファイル: up.jvt\n4 行目: B,2\n"
                       "理由: セクションの外の行が見出し（[Korvel]、[駅]、[線種]、[下り]、[上り]）"
                       "ではありません\n");
    EXPECT_EQ(ReadBytes(folder / "up_.jvt"),
              Cp932Lines({u"[Korvel]", u"", u"", u"[駅]", u"A,1", u"", u"[下り]", u"", u"[上り]"}));
}

struct OrderingCase {
    std::vector<std::string> Arguments;
    int Status;
    std::string Err;
    std::string Files; // what the folder holds afterwards
};

// The trains of both files paired, joined and put in time order, as in the README's example;
// the report on joining comes after any warning and leaves the exit status alone.
TEST_F(CliTest, OrderingOptionsJoinThroughTrainsAndReportOnIt) {
    const fs::path data = JVTMERGE_TEST_DATA;
    fs::copy_file(data / "through-north.jvt", folder / "north.jvt");
    fs::copy_file(data / "through-south.jvt", folder / "south.jvt");
    WriteBytes(folder / "broken.jvt", ReadBytes(data / "through-south.jvt") + "\r\nx\r\n");
    const std::string joined =
        "jvtmerge-cli: 下り列車: 同じ列車番号の組を 2 組マージしました。1 組はマージできません"
        "でした（先頭の 4 欄が違う 0、備考が違う 1、同じ駅に両方の時刻がある 0）\n"
        "jvtmerge-cli: 上り列車: 同じ列車番号の組を 1 組マージしました\n";
    const std::vector<OrderingCase> cases = {
        {{"--check", "--sort-by-time", "--merge-trains", "--train-number-field", "2", "north.jvt",
          "south.jvt"},
         ExitMerged,
         "jvtmerge-cli: 下り列車: 同じ列車番号の組を 0 組マージしました。3 組はマージできません"
         "でした（先頭の 4 欄が違う 2、備考が違う 1、同じ駅に両方の時刻がある 0）\n"
         "jvtmerge-cli: 上り列車: 同じ列車番号の組を 1 組マージしました\n",
         "broken.jvt north.jvt south.jvt"},
        {{"north.jvt", "south.jvt", "--merge-trains", "--sort-by-time", "--train-number-field=1"},
         ExitMerged,
         joined,
         "broken.jvt north.jvt north_.jvt south.jvt"},
        {{"north.jvt", "broken.jvt", "--merge-trains", "--sort-by-time", "-o", "a.jvt"},
         ExitMergedWithWarning,
         "jvtmerge-cli: 下り側ファイルが異常です\nファイル: broken.jvt\n21 行目: x\n"
         "理由: セクションの外の行が見出し（[Korvel]、[駅]、[線種]、[下り]、[上り]）"
         "ではありません\n" +
             joined,
         "a.jvt broken.jvt north.jvt north_.jvt south.jvt"},
        {{"north.jvt", "south.jvt", "--sort-by-time", "--same-train-number", "-o", "b.jvt"},
         ExitMerged,
         "",
         "a.jvt b.jvt broken.jvt north.jvt north_.jvt south.jvt"},
    };
    for (const OrderingCase& c : cases) {
        SCOPED_TRACE(c.Arguments.size());
        const CliRun run = Run(c.Arguments);
        EXPECT_EQ(run.Status, c.Status);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, c.Err);
        EXPECT_EQ(ListFolder(folder.Path()), c.Files);
    }
    // The warning came after the last train, so the file written before it is the whole merge.
    EXPECT_EQ(ReadBytes(folder / "north_.jvt"), ReadBytes(data / "through_.jvt"));
    EXPECT_EQ(ReadBytes(folder / "a.jvt"), ReadBytes(data / "through_.jvt"));
    // Paired but not joined, the two halves of 101M stand next to each other.
    const std::string paired = ReadBytes(folder / "b.jvt");
    const std::size_t at101 = paired.find("101M,");
    EXPECT_NE(at101, std::string::npos);
    EXPECT_EQ(paired.find("101M,", at101 + 1), paired.find("\r\n", at101) + 2);
}

TEST_F(CliTest, FailureWritesNothingAndSaysWhy) {
    CopyExamples();
    const CliRun run = Run({"north.jvt", "missing.jvt"});
    EXPECT_EQ(run.Status, ExitNotWritten);
    EXPECT_EQ(run.Err, "jvtmerge-cli: 下り側ファイルを読み込めません\nファイル: missing.jvt\n理由: "
                       "ファイルまたはフォルダーがありません\n");
    EXPECT_EQ(ListFolder(folder.Path()), "north.jvt south.jvt");
}

} // namespace
} // namespace jvtmerge::test
