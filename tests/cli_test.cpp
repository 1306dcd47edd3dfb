// The command line end to end: the real jvtmerge-cli on files in a temporary folder, its exit
// status, what it prints and the bytes it writes.
#include "display_width.h"
#include "merge/merge_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace jvtmerge::test {
namespace {

namespace fs = std::filesystem;

const fs::path Cli = JVTMERGE_CLI;

// Inputs beside the examples: a format error in the fourth line, and a file saved as UTF-8.
void WriteFaultyInputs(const fs::path& folder) {
    WriteBytes(folder / "bad.jvt", Cp932Lines({u"[駅]", u"A,1", u"", u"B,2"}));
    WriteBytes(folder / "utf8.jvt", "[駅]\r\n表町,1\r\n");
}

const std::string BadFileWarning =
    "jvtmerge-cli: 上り側ファイルが異常です\nファイル：bad.jvt\n4 行目：B,2\n"
    "理由：セクションの外の行が見出し（[Korvel]、[駅]、[線種]、[下り]、[上り]）ではありません\n";

// What follows a warning about bad.jvt: what was written, and that south.jvt was not read.
const std::string BadFileWritten =
    "jvtmerge-cli: bad_.jvt に、上り側ファイルの 4 行目の前までを書き出しました\n";
const std::string SouthNotRead = "jvtmerge-cli: 下り側ファイル south.jvt は読んでいません"
                                 "（上り側ファイルの異常で止めました）\n";

const std::string MissingDownSide = "jvtmerge-cli: 下り側ファイルを読み込めません\n"
                                    "ファイル：missing.jvt\n"
                                    "理由：ファイルまたはフォルダーがありません\n";

class CliTest : public ::testing::Test {
protected:
    ProgramRun Run(const std::vector<std::string>& arguments) {
        return RunProgram(Cli, arguments, folder.Path());
    }

    TemporaryFolder folder;
};

TEST_F(CliTest, MergesBesideTheUpSideFileSilently) {
    CopyExamples(folder.Path());
    const ProgramRun run = Run({"north.jvt", "south.jvt"});
    EXPECT_EQ(run.Status, ExitMerged);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(ReadBytes(folder / "north_.jvt"), ExamplesMerged());
    EXPECT_EQ(ListFolder(folder.Path()), "north.jvt north_.jvt south.jvt");
}

TEST_F(CliTest, OutputOptionNamesTheMergedFile) {
    CopyExamples(folder.Path());
    const std::string expected = ExamplesMerged();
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
    CopyExamples(folder.Path());
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{},
          {"--frobnicate", "north.jvt"},
          {"north.jvt", "-o"},
          {"north.jvt", "-o", "a.jvt", "-o", "b.jvt"},
          {""},
          {"north.jvt", "-o", ""},
          {"north.jvt", "--train-number-field"},
          {"--train-number-field", "north.jvt"},
          {"north.jvt", "--train-number-field", "5"},
          {"--train-number-field=0", "north.jvt"},
          {"--train-number-field=", "north.jvt"},
          {"--train-number-field=12", "north.jvt"},
          {"--train-number-field", "1", "--train-number-field=2", "north.jvt"}}) {
        const ProgramRun run = Run(arguments);
        EXPECT_EQ(run.Status, ExitUsage) << arguments.size();
        EXPECT_NE(run.Err.find("jvtmerge-cli --help"), std::string::npos) << run.Err;
        EXPECT_EQ(ListFolder(folder.Path()), "north.jvt south.jvt");
    }
}

// The earlier merged file picked as the down side: the derived output would replace it, so
// nothing is read or written, by a check as by a merge.
TEST_F(CliTest, TheDerivedOutputIsNeverAnInput) {
    CopyExamples(folder.Path());
    ASSERT_EQ(Run({"north.jvt", "south.jvt"}).Status, ExitMerged);
    const std::string earlier = ReadBytes(folder / "north_.jvt");
    for (const bool check : {false, true}) {
        std::vector<std::string> arguments = {"north.jvt", "north_.jvt"};
        if (check) {
            arguments.insert(arguments.begin(), "--check");
        }
        const ProgramRun run = Run(arguments);
        EXPECT_EQ(run.Status, ExitNotWritten) << check;
        EXPECT_EQ(run.Err, "jvtmerge-cli: 出力ファイルが下り側ファイルと同じです\n"
                           "ファイル：north_.jvt\n"
                           "理由：入力ファイルは上書きしません（別の名前の出力ファイルを指定して"
                           "ください）\n");
        EXPECT_EQ(ReadBytes(folder / "north_.jvt"), earlier);
        EXPECT_EQ(ListFolder(folder.Path()), "north.jvt north_.jvt south.jvt");
    }
}

// A line in three stretches in one run, joined at the stations where they meet: the output
// named like the third file is refused, a check reports as the merge does, and a warning in the
// middle file leaves the third unopened. With more than two files, each is named by its position.
TEST_F(CliTest, ManyStretchesMergeInOneRun) {
    const fs::path data = fs::path(JVTMERGE_TEST_DATA) / "merge" / "shared-three-joined";
    for (const char* name : {"in1.jvt", "in2.jvt", "in3.jvt"}) {
        fs::copy_file(data / name, folder / name);
    }
    const std::vector<std::string> files = {"in1.jvt", "in2.jvt", "in3.jvt"};
    const auto with = [&](std::vector<std::string> options) {
        options.insert(options.end(), files.begin(), files.end());
        return options;
    };
    const std::string joined =
        "jvtmerge-cli: 下り列車：同じ列車番号の組を 2 組マージしました\n"
        "jvtmerge-cli: 上り列車：同じ列車番号の組を 1 組マージしました。1 組は"
        "マージできませんでした（先頭の 4 欄が違う 0、備考が違う 0、同じ駅に"
        "両方の時刻がある 1）\n"
        "jvtmerge-cli: 上り列車 102M（2 番目と 3 番目のファイル）：マージできませんでした。駅"
        "「港」に両方の時刻があります（840 と 835）\n";
    const ProgramRun check = Run(with({"--check", "--shared-station", "--merge-trains"}));
    EXPECT_EQ(check.Status, ExitMerged);
    EXPECT_EQ(check.Err,
              joined + "jvtmerge-cli: 異常はありません（駅 6、下り列車 2 本、上り列車 2 本）\n");
    EXPECT_EQ(ListFolder(folder.Path()), "in1.jvt in2.jvt in3.jvt");

    const ProgramRun run = Run(with({"--shared-station", "--merge-trains", "-v"}));
    EXPECT_EQ(run.Status, ExitMerged);
    EXPECT_EQ(run.Err, joined);
    EXPECT_EQ(run.Out,
              "jvtmerge-cli: in1_.jvt を書き出しました（駅 6、下り列車 2 本、上り列車 2 本）\n");
    EXPECT_EQ(ReadBytes(folder / "in1_.jvt"), ReadBytes(data / "expected.jvt"));

    std::vector<std::string> third = with({"--shared-station", "-o", "./in3.jvt"});
    const ProgramRun refused = Run(third);
    EXPECT_EQ(refused.Status, ExitNotWritten);
    EXPECT_EQ(refused.Err.rfind("jvtmerge-cli: 出力ファイルが下り側ファイルと同じです\n"
                                "3 番目のファイル：in3.jvt\n",
                                0),
              0u)
        << refused.Err;
    EXPECT_EQ(ReadBytes(folder / "in3.jvt"), ReadBytes(data / "in3.jvt"));

    WriteBytes(folder / "in2.jvt", Cp932Lines({u"[駅]", u"中央,1", u"", u"謎"}));
    const ProgramRun warned = Run({"in1.jvt", "in2.jvt", "missing.jvt", "-o", "cut.jvt"});
    EXPECT_EQ(warned.Status, ExitMergedWithWarning);
    // Never opened, so never found missing.
    EXPECT_EQ(warned.Err,
              "jvtmerge-cli: 下り側ファイルが異常です\n2 番目のファイル：in2.jvt\n4 行目：謎\n"
              "理由：セクションの外の行が見出し（[Korvel]、[駅]、[線種]、[下り]、[上り]）ではありま"
              "せん\n"
              "jvtmerge-cli: cut.jvt に、2 番目のファイル in2.jvt（下り側）の 4 行目の前までを書き"
              "出しました\n"
              "jvtmerge-cli: 3 番目のファイル missing.jvt（下り側）は読んでいません（2 番目のファイ"
              "ルの異常で止めました）\n");
}

#ifndef _WIN32
// What cannot be printed is not reported as printed: --help and --version fail, and a verbose
// merge keeps its own status and says why on stderr.
TEST_F(CliTest, AFullStandardOutputIsAFailure) {
    CopyExamples(folder.Path());
    TemporaryFolder logs;
    ChildOptions options;
    options.WorkingFolder = folder.Path();
    options.StdoutPath = "/dev/full";
    options.StderrPath = logs / "stderr";
    const std::string full = "jvtmerge-cli: 標準出力に書き込めません\n"
                             "理由：ディスクの空き容量が足りません\n";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"--version"}, {"-v", "north.jvt", "south.jvt"}}) {
        const bool merges = arguments.size() > 1;
        ChildProcess child(Cli, arguments, options);
        EXPECT_EQ(child.Wait().Status, merges ? ExitMerged : ExitNotWritten) << arguments[0];
        EXPECT_EQ(ReadMessages(logs / "stderr"), full) << arguments[0];
    }
    EXPECT_EQ(ReadBytes(folder / "north_.jvt"), ExamplesMerged());
}
#endif

TEST_F(CliTest, HelpAndVersionGoToStandardOutput) {
    const ProgramRun help = Run({"--help"});
    EXPECT_EQ(help.Status, ExitMerged);
    EXPECT_EQ(help.Out.rfind(
                  "使い方：jvtmerge-cli [オプション] 上り側ファイル [下り側ファイル ...]\n", 0),
              0u)
        << help.Out;
    // It fits an 80-column terminal.
    std::size_t start = 0;
    while (start < help.Out.size()) {
        const std::size_t end = help.Out.find('\n', start);
        const std::string line = help.Out.substr(start, end - start);
        EXPECT_LE(jvtmerge::DisplayWidth(line), 80u) << line;
        start = end == std::string::npos ? end : end + 1;
    }
    // Every option of the table, each under the other at one column.
    for (const char* option : {"  -o, --output 出力ファイル  ", "      --shared-station      ",
                               "      --train-number-field N", "  -h, --help                "}) {
        EXPECT_NE(help.Out.find(option), std::string::npos) << option;
    }
    const ProgramRun version = Run({"--version"});
    EXPECT_EQ(version.Status, ExitMerged);
    EXPECT_EQ(version.Out.rfind("jvtmerge-cli ", 0), 0u) << version.Out;
}

// The program's own texts, beside the engine's, in the Japanese style: its --help, each usage
// error, and what -v and --check print.
TEST_F(CliTest, OwnTextsPutAFullWidthColonAfterJapanese) {
    CopyExamples(folder.Path());
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"},
          {},
          {"--frobnicate", "north.jvt"},
          {""},
          {"north.jvt", "-o"},
          {"north.jvt", "-o", ""},
          {"north.jvt", "-o", "a.jvt", "-o", "b.jvt"},
          {"north.jvt", "--train-number-field"},
          {"north.jvt", "--train-number-field", "5"},
          {"--train-number-field=1", "--train-number-field=2", "north.jvt"},
          {"--check", "-o", "a.jvt", "north.jvt"},
          {"north.jvt", "--report"},
          {"north.jvt", "--report", ""},
          {"north.jvt", "--report", "r.txt"},
          {"north.jvt", "--report", "r"},
          {"north.jvt", "--report", "a.html", "--report", "b.html"},
          {"-v", "north.jvt", "south.jvt", "-o", "v.jvt"},
          {"--check", "north.jvt", "south.jvt"},
          {"--check", "-v", "north.jvt"}}) {
        const ProgramRun run = Run(arguments);
        const std::string printed = run.Out + run.Err;
        EXPECT_FALSE(printed.empty()) << arguments.size();
        EXPECT_EQ(ColonsAfterJapanese(printed), std::vector<std::string>{}) << printed;
    }
}

TEST_F(CliTest, FormatWarningIsPrintedAndTheMergedFileStillWritten) {
    CopyExamples(folder.Path());
    WriteFaultyInputs(folder.Path());
    const ProgramRun run = Run({"bad.jvt", "south.jvt"});
    EXPECT_EQ(run.Status, ExitMergedWithWarning);
    EXPECT_EQ(run.Err, BadFileWarning + BadFileWritten + SouthNotRead);
    EXPECT_EQ(ReadBytes(folder / "bad_.jvt"),
              Cp932Lines({u"[Korvel]", u"", u"", u"[駅]", u"A,1", u"", u"[下り]", u"", u"[上り]"}));
}

// Times past a file's own stations: long.jvt's third time stands under the next file's first
// station, badlong.jvt's second past the merged file's last, after its format error.
void WriteLongInputs(const fs::path& folder) {
    WriteBytes(folder / "long.jvt",
               Cp932Lines({u"[駅]", u"A,1", u"B,0", u"", u"[下り]", u"1M,x,0,0,600,605,610"}));
    WriteBytes(folder / "badlong.jvt",
               Cp932Lines({u"[駅]", u"C,1", u"", u"[下り]", u"3M,y,0,0,700,705", u"", u"謎"}));
}

// The warning on long.jvt, which names it as `named`, its train by `number`; unless the run
// wrote nothing, it says where the time went.
std::string LongWarning(std::string_view named, std::string_view number = "1M",
                        bool placed = true) {
    return "jvtmerge-cli: 上り側ファイルが異常です\n" + std::string(named) +
           "long.jvt\n6 行目：1M,x,0,0,600,605,610\n"
           "理由：このファイルの駅の数（2）より後の欄に時刻があります\n列車番号：" +
           std::string(number) + "\n駅より後の時刻：列車 1 本、時刻 1 個" +
           (placed ? "（後のファイルの駅の欄に入るもの 1 個）" : "") +
           "\nこのファイルは最後まで読みました\n";
}

const std::string BadLongWarnings =
    "jvtmerge-cli: 下り側ファイルが異常です\n3 番目のファイル：badlong.jvt\n7 行目：謎\n"
    "理由：セクションの外の行が見出し（[Korvel]、[駅]、[線種]、[下り]、[上り]）ではありません\n"
    "jvtmerge-cli: 下り側ファイルが異常です\n3 番目のファイル：badlong.jvt\n"
    "5 行目：3M,y,0,0,700,705\n理由：このファイルの駅の数（1）より後の欄に時刻があります\n"
    "列車番号：3M\n駅より後の時刻：列車 1 本、時刻 1 個（併合ファイルの最後の駅より後のため書き出"
    "さないもの 1 個）\n";

// After badlong.jvt's format error, as the third of five files.
const std::string BadLongNotRead =
    "jvtmerge-cli: 4 番目のファイル badlong.jvt（下り側）は読んでいません（3 番目のファイルの異常"
    "で止めました）\n"
    "jvtmerge-cli: 5 番目のファイル long.jvt（下り側）は読んでいません（3 番目のファイルの異常で"
    "止めました）\n";

// The rows of the tables below print as their Name where a check fails.
using test::PrintTo;

struct WarningOrderCase {
    const char* Name;
    std::vector<std::string> Arguments; // a check runs them after --check
    int Status;
    std::string Err;
    std::string CheckErr = Err; // what the check prints, which writes nothing
};

class CliWarningOrderTest : public CliTest,
                            public ::testing::WithParamInterface<WarningOrderCase> {};

// Every warning of a run is printed, in the order met, the merge's and the check's alike; what
// the merged file holds, and the files not read, follow a format error only.
TEST_P(CliWarningOrderTest, PrintsEveryWarningInTheOrderMet) {
    const WarningOrderCase& row = GetParam();
    CopyExamples(folder.Path());
    WriteLongInputs(folder.Path());
    const std::string listing = ListTree(folder.Path());
    std::vector<std::string> check{"--check"};
    check.insert(check.end(), row.Arguments.begin(), row.Arguments.end());
    const ProgramRun checked = Run(check);
    EXPECT_EQ(checked.Status, row.Status);
    EXPECT_EQ(checked.Err, row.CheckErr);
    EXPECT_EQ(ListTree(folder.Path()), listing);

    std::vector<std::string> merge = row.Arguments;
    merge.insert(merge.end(), {"-o", "all.jvt"});
    const ProgramRun merged = Run(merge);
    EXPECT_EQ(merged.Status, row.Status);
    EXPECT_EQ(merged.Err, row.Err);
    EXPECT_EQ(fs::exists(folder / "all.jvt"), row.Status != ExitNotWritten);
}

const WarningOrderCase WarningOrderCases[] = {
    // Written whole, the third time under 南口.
    {"TimesPastTheStationsAlone",
     {"long.jvt", "south.jvt"},
     ExitMergedWithWarning,
     LongWarning("ファイル：")},
    {"TheTrainNumberOfTheFieldAskedFor",
     {"--train-number-field", "2", "long.jvt", "south.jvt"},
     ExitMergedWithWarning,
     LongWarning("ファイル：", "x")},
    // Five files: each named by its position, a name given twice as well.
    {"BeforeAndAfterAFormatError",
     {"long.jvt", "north.jvt", "badlong.jvt", "badlong.jvt", "long.jvt"},
     ExitMergedWithWarning,
     LongWarning("1 番目のファイル：") + BadLongWarnings +
         "jvtmerge-cli: all.jvt に、3 番目のファイル badlong.jvt（下り側）の 7 行目の前までを書き"
         "出しました\n" +
         BadLongNotRead,
     LongWarning("1 番目のファイル：") + BadLongWarnings + BadLongNotRead},
    // Met before a failure that writes nothing, the warning is still printed.
    {"BeforeAFailure",
     {"long.jvt", "north.jvt", "missing.jvt"},
     ExitNotWritten,
     LongWarning("1 番目のファイル：", "1M", false) +
         "jvtmerge-cli: 下り側ファイルを読み込めません\n3 番目のファイル：missing.jvt\n"
         "理由：ファイルまたはフォルダーがありません\n"},
};

INSTANTIATE_TEST_SUITE_P(Rows, CliWarningOrderTest, ::testing::ValuesIn(WarningOrderCases),
                         RowName{});

TEST_F(CliTest, TimesPastTheStationsAreWrittenWhereTheyStand) {
    CopyExamples(folder.Path());
    WriteLongInputs(folder.Path());
    ASSERT_EQ(Run({"long.jvt", "south.jvt"}).Status, ExitMergedWithWarning);
    const std::string merged = ReadBytes(folder / "long_.jvt");
    EXPECT_NE(merged.find("\r\n1M,x,0,0,600,605,610,,,\r\n"), std::string::npos) << merged;
    // Alone, the file keeps only its two times.
    ASSERT_EQ(Run({"long.jvt"}).Status, ExitMergedWithWarning);
    EXPECT_NE(ReadBytes(folder / "long_.jvt").find("\r\n1M,x,0,0,600,605\r\n"), std::string::npos);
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
        "jvtmerge-cli: 下り列車：同じ列車番号の組を 2 組マージしました。1 組はマージできません"
        "でした（先頭の 4 欄が違う 0、備考が違う 1、同じ駅に両方の時刻がある 0）\n"
        "jvtmerge-cli: 下り列車 103M（1 番目と 2 番目のファイル）：マージできませんでした。備考が"
        "違います（%土休日運休 と %平日のみ）\n"
        "jvtmerge-cli: 上り列車：同じ列車番号の組を 1 組マージしました\n";
    const std::vector<OrderingCase> cases = {
        {{"--check", "--sort-by-time", "--merge-trains", "--train-number-field", "2", "north.jvt",
          "south.jvt"},
         ExitMerged,
         "jvtmerge-cli: 下り列車：同じ列車番号の組を 0 組マージしました。3 組はマージできません"
         "でした（先頭の 4 欄が違う 2、備考が違う 1、同じ駅に両方の時刻がある 0）\n"
         // Numbered by head field 2, the pairs of 普通 differ in field 1.
         "jvtmerge-cli: 下り列車 普通（1 番目と 2 番目のファイル）：マージできませんでした。先頭の"
         " 1 番目の欄が違います（105M と 101M）\n"
         "jvtmerge-cli: 下り列車 普通（1 番目と 2 番目のファイル）：マージできませんでした。先頭の"
         " 1 番目の欄が違います（101M と 105M）\n"
         "jvtmerge-cli: 下り列車 快速（1 番目と 2 番目のファイル）：マージできませんでした。備考が"
         "違います（%土休日運休 と %平日のみ）\n"
         "jvtmerge-cli: 上り列車：同じ列車番号の組を 1 組マージしました\n"
         "jvtmerge-cli: 異常はありません（駅 5、下り列車 8 本、上り列車 2 本）\n",
         "broken.jvt north.jvt south.jvt"},
        {{"north.jvt", "south.jvt", "--merge-trains", "--sort-by-time", "--train-number-field=1"},
         ExitMerged,
         joined,
         "broken.jvt north.jvt north_.jvt south.jvt"},
        {{"north.jvt", "broken.jvt", "--merge-trains", "--sort-by-time", "-o", "a.jvt"},
         ExitMergedWithWarning,
         "jvtmerge-cli: 下り側ファイルが異常です\nファイル：broken.jvt\n21 行目：x\n"
         "理由：セクションの外の行が見出し（[Korvel]、[駅]、[線種]、[下り]、[上り]）"
         "ではありません\n"
         "jvtmerge-cli: a.jvt に、下り側ファイルの 21 行目の前までを書き出しました\n" +
             joined,
         "a.jvt broken.jvt north.jvt north_.jvt south.jvt"},
        {{"north.jvt", "south.jvt", "--sort-by-time", "--same-train-number", "-o", "b.jvt"},
         ExitMerged,
         "",
         "a.jvt b.jvt broken.jvt north.jvt north_.jvt south.jvt"},
    };
    for (const OrderingCase& c : cases) {
        SCOPED_TRACE(c.Arguments.size());
        const ProgramRun run = Run(c.Arguments);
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

#ifndef _WIN32
// An input may be a pipe, as a shell's process substitution passes one: read like the file it
// carries, whatever its length, although a pipe tells nothing of its size.
TEST_F(CliTest, ReadsAnInputFromAPipe) {
    std::string up = Cp932Lines({u"[駅]", u"北浜,0", u"", u"[下り]"});
    for (int train = 1; train <= 2000; ++train) {
        up += std::to_string(train) + ",a,b,c," + std::string(100, '9') + "\r\n";
    }
    WriteBytes(folder / "up.jvt", up);
    ASSERT_EQ(Run({"up.jvt", "-o", "from-file.jvt"}).Status, ExitMerged);

    const ProgramRun run = RunProgram(
        "/bin/bash", {"-c", R"("$1" <(cat up.jvt) -o from-pipe.jvt)", "bash", Cli.string()},
        folder.Path());
    EXPECT_EQ(run.Status, ExitMerged);
    EXPECT_EQ(run.Err, "");
    const std::string piped = ReadBytes(folder / "from-pipe.jvt");
    const std::string expected = ReadBytes(folder / "from-file.jvt");
    EXPECT_TRUE(piped == expected)
        << piped.size() << " bytes merged from the pipe, " << expected.size() << " from the file";
}
#endif

TEST_F(CliTest, FailureWritesNothingAndSaysWhy) {
    CopyExamples(folder.Path());
    const ProgramRun run = Run({"north.jvt", "missing.jvt"});
    EXPECT_EQ(run.Status, ExitNotWritten);
    EXPECT_EQ(run.Err, MissingDownSide);
    EXPECT_EQ(ListFolder(folder.Path()), "north.jvt south.jvt");
}

struct CheckCase {
    const char* Name;
    std::vector<std::string> Arguments; // after --check
    int Status;
    std::string Out;
    std::string Err;
    std::string MergeErr = Err; // what the merge itself prints, which may say what it wrote
};

class CliCheckTest : public CliTest, public ::testing::WithParamInterface<CheckCase> {};

// --check reads as a merge would and reports as it would, and writes nothing at all.
TEST_P(CliCheckTest, ReportsAsAMergeAndWritesNothing) {
    const CheckCase& row = GetParam();
    CopyExamples(folder.Path());
    WriteFaultyInputs(folder.Path());
    const std::string listing = ListTree(folder.Path());
    std::vector<std::string> arguments{"--check"};
    arguments.insert(arguments.end(), row.Arguments.begin(), row.Arguments.end());
    const ProgramRun check = Run(arguments);
    EXPECT_EQ(check.Status, row.Status);
    EXPECT_EQ(check.Out, row.Out);
    EXPECT_EQ(check.Err, row.Err);
    EXPECT_EQ(ListTree(folder.Path()), listing);

    if (row.Status != ExitUsage) {
        const ProgramRun merge = Run(row.Arguments);
        EXPECT_EQ(merge.Status, row.Status);
        EXPECT_EQ(merge.Err, row.MergeErr);
    }
}

const CheckCase CheckCases[] = {
    // A check is answered when all is well too.
    {"SoundPair",
     {"north.jvt", "south.jvt"},
     ExitMerged,
     "",
     "jvtmerge-cli: 異常はありません（駅 7、下り列車 3 本、上り列車 3 本）\n",
     ""},
    {"SoundPairVerbose",
     {"-v", "north.jvt", "south.jvt"},
     ExitMerged,
     "jvtmerge-cli: 読み終えました（駅 7、下り列車 3 本、上り列車 3 本）\n",
     "jvtmerge-cli: 異常はありません（駅 7、下り列車 3 本、上り列車 3 本）\n",
     ""},
    {"FormatError",
     {"--verbose", "bad.jvt", "south.jvt"},
     ExitMergedWithWarning,
     "jvtmerge-cli: 読み終えました（駅 1、下り列車 0 本、上り列車 0 本）\n",
     BadFileWarning + SouthNotRead,
     BadFileWarning + BadFileWritten + SouthNotRead},
    {"MissingInput", {"-v", "north.jvt", "missing.jvt"}, ExitNotWritten, "", MissingDownSide},
    {"InputNotCodePage932",
     {"north.jvt", "utf8.jvt"},
     ExitNotWritten,
     "",
     "jvtmerge-cli: 下り側ファイルはコードページ 932 のテキストではありません\nファイル：utf8.jvt\n"
     "1 行目に読めないバイト 0x85 があります\nこのファイルは UTF-8 で保存されているようです。"
     "Shift_JIS（コードページ 932）で保存し直してください。\n"},
    {"WithAnOutput",
     {"north.jvt", "-o", "a.jvt"},
     ExitUsage,
     "",
     "jvtmerge-cli: --check は何も書き出さないので、-o とは一緒に使えません\n"
     "詳しくは jvtmerge-cli --help を見てください。\n"},
};

INSTANTIATE_TEST_SUITE_P(Rows, CliCheckTest, ::testing::ValuesIn(CheckCases), RowName{});

struct VerboseCase {
    const char* Name;
    std::vector<std::string> Arguments;
    int Status;
    std::string Out;
    std::string Err;
    std::string Written; // the merged file, which must exist; empty: none
};

class CliVerboseTest : public CliTest, public ::testing::WithParamInterface<VerboseCase> {};

// --verbose names the merged file and what it holds on standard output; nothing else changes.
TEST_P(CliVerboseTest, NamesTheWrittenFileAndItsCounts) {
    const VerboseCase& row = GetParam();
    CopyExamples(folder.Path());
    WriteFaultyInputs(folder.Path());
    const ProgramRun run = Run(row.Arguments);
    EXPECT_EQ(run.Status, row.Status);
    EXPECT_EQ(run.Out, row.Out);
    EXPECT_EQ(run.Err, row.Err);
    if (!row.Written.empty()) {
        EXPECT_TRUE(fs::is_regular_file(folder / row.Written)) << row.Written;
    }
}

const VerboseCase VerboseCases[] = {
    {"DerivedName",
     {"-v", "north.jvt", "south.jvt"},
     ExitMerged,
     "jvtmerge-cli: north_.jvt を書き出しました（駅 7、下り列車 3 本、上り列車 3 本）\n",
     "",
     "north_.jvt"},
    {"OutputOption",
     {"north.jvt", "--verbose", "south.jvt", "-o", "all.jvt"},
     ExitMerged,
     "jvtmerge-cli: all.jvt を書き出しました（駅 7、下り列車 3 本、上り列車 3 本）\n",
     "",
     "all.jvt"},
    {"AfterAWarning",
     {"-v", "bad.jvt"},
     ExitMergedWithWarning,
     "jvtmerge-cli: bad_.jvt を書き出しました（駅 1、下り列車 0 本、上り列車 0 本）\n",
     BadFileWarning + BadFileWritten,
     "bad_.jvt"},
    {"NothingWritten", {"-v", "north.jvt", "missing.jvt"}, ExitNotWritten, "", MissingDownSide, ""},
#ifndef _WIN32
    // Windows allows no control character in a file name.
    {"ControlCharactersInTheName",
     {"-v", "north.jvt", "south.jvt", "-o", "a\x1B[2Jb\n.jvt"},
     ExitMerged,
     "jvtmerge-cli: a\xEF\xBF\xBD[2Jb\xEF\xBF\xBD.jvt"
     " を書き出しました（駅 7、下り列車 3 本、上り列車 3 本）\n",
     "",
     "a\x1B[2Jb\n.jvt"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Rows, CliVerboseTest, ::testing::ValuesIn(VerboseCases), RowName{});

struct EncodingCase {
    const char* Name;
    std::vector<std::string> Arguments;
    int Status;
    std::string Out;
    std::string Err;
    // Written in the ANSI code page when that holds the messages; false: in UTF-8 whatever it is.
    bool AnsiWhenItHoldsTheMessages;
};

class CliEncodingTest : public CliTest, public ::testing::WithParamInterface<EncodingCase> {};

// Redirected, stdout and stderr have one encoding for the whole run, chosen before it prints
// from all that it may print, the file names it was given among it: on Windows the ANSI code
// page when that holds every character (932 holds the messages, 1252 does not), and otherwise
// UTF-8, with lines ending in CR LF; never a "?" for a character. Elsewhere UTF-8 and LF.
TEST_P(CliEncodingTest, StdoutAndStderrShareTheRunsOneEncoding) {
    const EncodingCase& row = GetParam();
    const fs::path examples = JVTMERGE_EXAMPLES;
    fs::copy_file(examples / "north.jvt", folder.Path() / fs::path(u8"北線ソ.jvt"));
    fs::copy_file(examples / "north.jvt", folder.Path() / fs::path(u8"北線ü.jvt"));
    WriteBytes(folder.Path() / fs::path(u8"壊れ表.jvt"),
               ReadBytes(examples / "south.jvt") + "\r\nx\r\n");
    TemporaryFolder logs;
    ChildOptions options;
    options.WorkingFolder = folder.Path();
    options.StdoutPath = logs / "stdout";
    options.StderrPath = logs / "stderr";
    ChildProcess child(Cli, row.Arguments, options);
    EXPECT_EQ(child.Wait().Status, row.Status);
#ifdef _WIN32
    const unsigned codePage = row.AnsiWhenItHoldsTheMessages ? RedirectedCodePage() : CP_UTF8;
    std::printf("ANSI code page %u, written in %u\n", GetACP(), codePage);
    EXPECT_EQ(ReadBytes(options.StdoutPath), RedirectedBytes(row.Out, codePage));
    EXPECT_EQ(ReadBytes(options.StderrPath), RedirectedBytes(row.Err, codePage));
#else
    EXPECT_EQ(ReadBytes(options.StdoutPath), row.Out);
    EXPECT_EQ(ReadBytes(options.StderrPath), row.Err);
#endif
}

// What a merge of `up` with the broken down side says on stderr.
std::string BrokenDownSide(std::string_view up) {
    return "jvtmerge-cli: 下り側ファイルが異常です\nファイル：壊れ表.jvt\n"
           "21 行目：x\n"
           "理由：セクションの外の行が見出し（[Korvel]、[駅]、[線種]、[下り]、"
           "[上り]）ではありません\n"
           "jvtmerge-cli: " +
           std::string(up) + "_.jvt に、下り側ファイルの 21 行目の前までを書き出しました\n";
}

const EncodingCase EncodingCases[] = {
    {"JapaneseNames",
     {"-v", "北線ソ.jvt", "壊れ表.jvt"},
     ExitMergedWithWarning,
     "jvtmerge-cli: 北線ソ_.jvt を書き出しました（駅 7、下り列車 3 本、上り列車 3 本）\n",
     BrokenDownSide("北線ソ"),
     true},
    // A name with a character that code page 932 lacks, though 1252 has it: UTF-8 in both.
    {"ANameTheMessagesCodePageLacks",
     {"-v", "北線ü.jvt", "壊れ表.jvt"},
     ExitMergedWithWarning,
     "jvtmerge-cli: 北線ü_.jvt を書き出しました（駅 7、下り列車 3 本、上り列車 3 本）\n",
     BrokenDownSide("北線ü"),
     false},
    // A control character is shown as U+FFFD, which no ANSI code page has.
    {"AControlCharacterInAnArgument",
     {"--表\x01"},
     ExitUsage,
     "",
     "jvtmerge-cli: 不明なオプションです：--表\xEF\xBF\xBD\n"
     "詳しくは jvtmerge-cli --help を見てください。\n",
     false},
};

INSTANTIATE_TEST_SUITE_P(Rows, CliEncodingTest, ::testing::ValuesIn(EncodingCases), RowName{});

struct ShownNameCase {
    const char* Name;
    const char* Character; // in UTF-8
};

class CliShownNameTest : public CliTest, public ::testing::WithParamInterface<ShownNameCase> {};

// What a run printed on `path`: UTF-8 here; on Windows UTF-8 too, since no ANSI code page holds
// U+FFFD, with CR LF line ends.
std::string Printed(const fs::path& path) {
#ifdef _WIN32
    return ReadMessages(path, CP_UTF8);
#else
    return ReadMessages(path);
#endif
}

// A character in a name that would act on the terminal, or reorder or break the text around it
// (a bidirectional override or mark, a zero-width or other format character, a line or
// paragraph separator), is shown as U+FFFD wherever the name is: in a message on stderr and in
// what -v says on stdout. The files themselves keep their names.
TEST_P(CliShownNameTest, ShowsTheCharacterAsTheReplacementCharacter) {
    const std::string character = GetParam().Character;
    CopyExamples(folder.Path());
    const std::string output = "o" + character + ".jvt";
    const std::string missing = "a" + character + "b.jvt";
    TemporaryFolder logs;
    ChildOptions options;
    options.WorkingFolder = folder.Path();
    options.StdoutPath = logs / "stdout";
    options.StderrPath = logs / "stderr";

    EXPECT_EQ(ChildProcess(Cli, {"-v", "north.jvt", missing, "-o", output}, options).Wait().Status,
              ExitNotWritten);
    EXPECT_EQ(Printed(options.StderrPath),
              "jvtmerge-cli: 下り側ファイルを読み込めません\nファイル：a\xEF\xBF\xBD"
              "b.jvt\n理由：ファイルまたはフォルダーがありません\n");

    EXPECT_EQ(ChildProcess(Cli, {"-v", "north.jvt", "-o", output}, options).Wait().Status,
              ExitMerged);
    EXPECT_EQ(Printed(options.StdoutPath), "jvtmerge-cli: o\xEF\xBF\xBD.jvt を書き出しました（駅 "
                                           "3、下り列車 2 本、上り列車 1 本）\n");
    EXPECT_EQ(Printed(options.StderrPath), "");
    EXPECT_TRUE(
        fs::is_regular_file(folder.Path() / fs::path(std::u8string(output.begin(), output.end()))));
}

const ShownNameCase ShownNameCases[] = {
    {"RightToLeftOverride", "\u202E"},
    {"RightToLeftMark", "\u200F"},
    {"ZeroWidthSpace", "\u200B"},
    {"ZeroWidthJoiner", "\u200D"},
    {"LeftToRightIsolate", "\u2066"},
    {"ByteOrderMark", "\uFEFF"},
    {"SoftHyphen", "\u00AD"},
    {"ArabicLetterMark", "\u061C"},
    {"MongolianVowelSeparator", "\u180E"},
    {"TagLetterA", "\U000E0041"},
    {"LineSeparator", "\u2028"},
    {"ParagraphSeparator", "\u2029"},
#ifndef _WIN32
    // Windows allows no control character in a file name.
    {"Tab", "\t"},
    {"Escape", "\x1B"},
    {"NextLine", "\u0085"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Rows, CliShownNameTest, ::testing::ValuesIn(ShownNameCases), RowName{});

} // namespace
} // namespace jvtmerge::test
