// Whole merge runs as data: each row is a folder of input files under tests/data/merge and the
// merged file they must give, run once as a merge and once as a check, which must report the
// same and write nothing. Messages are matched with the temporary folder left out of their paths.
#include "merge/merge_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jvtmerge::test {
namespace {

namespace fs = std::filesystem;

const fs::path Cases = fs::path(JVTMERGE_TEST_DATA) / "merge";

struct MergeCase {
    const char* Folder;
    int Inputs; // in1.jvt to inN.jvt, named whether the folder holds them or not
    bool SharedStation = false;
    ArrangeOptions Arrange = {};
    MergeOutcome Outcome = MergeOutcome::Merged;
    int Stations = 0; // what the merged file holds, when the run read its files
    int DownTrains = 0;
    int UpTrains = 0;
    const char* Text = "";   // the first warning's or the failure's text, "" for none
    const char* Detail = ""; // a part of its detail
    int ProblemFile = -1;    // the input it is about
    std::vector<std::string> Notes = {};
    // The whole detail of every warning after the first, in the order met; of a run that wrote
    // nothing, of every warning met before the failure.
    std::vector<std::string> MoreWarnings = {};
};

void PrintTo(const MergeCase& row, std::ostream* os) {
    *os << row.Folder;
}

constexpr ArrangeOptions Joining{.MergeTrains = true};
constexpr ArrangeOptions Sorting{.SortByTime = true};

const std::string NotAHeader =
    "理由：セクションの外の行が見出し（[Korvel]、[駅]、[線種]、[下り]、[上り]）ではありません";

// The detail of a warning on times past a file's stations, from its line on.
std::string PastStations(std::string_view line, int stations, std::string_view train,
                         std::string_view counts, bool readWhole) {
    return std::string(line) + "\n理由：このファイルの駅の数（" + std::to_string(stations) +
           "）より後の欄に時刻があります\n列車番号：" + std::string(train) + "\n駅より後の時刻：" +
           std::string(counts) + (readWhole ? "\nこのファイルは最後まで読みました" : "");
}

// Adding a case: HACKING.md, "A merge case".
const MergeCase MergeCases[] = {
    // Two files, as the window merges them.
    {.Folder = "typical-run", .Inputs = 2, .Stations = 7, .DownTrains = 3, .UpTrains = 2},
    {.Folder = "up-side-alone", .Inputs = 1, .Stations = 2, .UpTrains = 1},
    {.Folder = "empty-up-side", .Inputs = 2, .Stations = 1},
    // The down side is not even opened: it is missing, and that is no error.
    {.Folder = "up-side-format-error",
     .Inputs = 2,
     .Outcome = MergeOutcome::MergedWithWarning,
     .Text = "上り側ファイルが異常です",
     .Detail = "1 行目：（空行）",
     .ProblemFile = 0},
    {.Folder = "down-side-format-error",
     .Inputs = 2,
     .Outcome = MergeOutcome::MergedWithWarning,
     .Stations = 2,
     .DownTrains = 2,
     .Text = "下り側ファイルが異常です",
     .Detail = "7 行目：C,3",
     .ProblemFile = 1},
    // A character with two codes comes out in the code the system's converter writes.
    {.Folder = "codes-with-a-second-form", .Inputs = 1, .Stations = 1, .DownTrains = 1},

    // Many stretches: each file's stations and trains after all those before it.
    {.Folder = "three-files", .Inputs = 3, .Stations = 8, .DownTrains = 4, .UpTrains = 3},
    {.Folder = "five-files", .Inputs = 5, .Stations = 10, .DownTrains = 5, .UpTrains = 5},
    // The third file is named but missing, and never opened after the second's warning.
    {.Folder = "format-error-in-a-middle-file",
     .Inputs = 3,
     .Outcome = MergeOutcome::MergedWithWarning,
     .Stations = 2,
     .DownTrains = 2,
     .Text = "下り側ファイルが異常です",
     .Detail = "7 行目：謎",
     .ProblemFile = 1},
    {.Folder = "stations-counted-over-all-files",
     .Inputs = 3,
     .Outcome = MergeOutcome::NotWritten,
     .Text =
         "下り側ファイルを併合できません：駅の数が上限の 500 を超えます（すべてのファイルの合計）",
     .Detail = "in3.jvt\n102 行目：南100,0",
     .ProblemFile = 2},
    // Trains followed by number stretch by stretch, and sorted over all files.
    {.Folder = "train-that-skips-a-file",
     .Inputs = 3,
     .Arrange = Joining,
     .Stations = 6,
     .DownTrains = 3},
    {.Folder = "sort-across-files",
     .Inputs = 3,
     .Arrange = Sorting,
     .Stations = 6,
     .DownTrains = 5,
     .UpTrains = 3},

    // --shared-station: each junction written once, and a through train joined across it.
    {.Folder = "shared-three-joined",
     .Inputs = 3,
     .SharedStation = true,
     .Arrange = Joining,
     .Stations = 6,
     .DownTrains = 2,
     .UpTrains = 2},
    {.Folder = "shared-five-joined",
     .Inputs = 5,
     .SharedStation = true,
     .Arrange = Joining,
     .Stations = 6,
     .DownTrains = 1,
     .UpTrains = 1},
    // 101M waits at the junction: two times there, so two records; the third stretch still
    // joins the second's.
    {.Folder = "shared-unequal-time-not-joined",
     .Inputs = 3,
     .SharedStation = true,
     .Arrange = Joining,
     .Stations = 6,
     .DownTrains = 3,
     .UpTrains = 2},
    // Exactly the capacity: the shared lines are compared, not counted.
    {.Folder = "shared-stations-are-not-counted-twice",
     .Inputs = 3,
     .SharedStation = true,
     .Stations = 500},
    {.Folder = "shared-one-file",
     .Inputs = 1,
     .SharedStation = true,
     .Stations = 2,
     .DownTrains = 1},
    // The two codes of one character are one name; the later file's attributes are dropped,
    // and the report says so.
    {.Folder = "shared-two-codes-of-one-character",
     .Inputs = 2,
     .SharedStation = true,
     .Stations = 2,
     .Notes = {"共有した駅「A≒」の属性が違います"}},
    // The up-side file's time, which no station of its own takes, is warned of before the
    // failure; nothing is written, so it goes nowhere.
    {.Folder = "shared-no-station-before",
     .Inputs = 2,
     .SharedStation = true,
     .Outcome = MergeOutcome::NotWritten,
     .Text = "下り側ファイルを併合できません：前のファイルに駅がないので、最初の駅を共有できません",
     .Detail = "in2.jvt",
     .ProblemFile = 1,
     .MoreWarnings = {"ファイル：in1.jvt\n5 行目：1,x,x,x,600\n理由：駅のないファイルに時刻があり"
                      "ます\n列車番号：1\n駅より後の時刻：列車 1 本、時刻 1 個\nこのファイルは最後"
                      "まで読みました"}},
    {.Folder = "shared-other-name",
     .Inputs = 2,
     .SharedStation = true,
     .Outcome = MergeOutcome::NotWritten,
     .Text = "下り側ファイルを併合できません：最初の駅が前のファイルの最後の駅と違います",
     .Detail =
         "in2.jvt\n5 行目：中野,1\n前のファイルの最後の駅：中央\nこのファイルの最初の駅：中野",
     .ProblemFile = 1},
    // The whole name counts, not the first five characters.
    {.Folder = "shared-names-differ-past-five-characters",
     .Inputs = 2,
     .SharedStation = true,
     .Outcome = MergeOutcome::NotWritten,
     .Text = "下り側ファイルを併合できません：最初の駅が前のファイルの最後の駅と違います",
     .Detail = "前のファイルの最後の駅：ABCDEFG\nこのファイルの最初の駅：ABCDEFH",
     .ProblemFile = 1},
    {.Folder = "shared-no-station-in-later-file",
     .Inputs = 2,
     .SharedStation = true,
     .Outcome = MergeOutcome::NotWritten,
     .Text = "下り側ファイルを併合できません：駅がないので、前のファイルと駅を共有できません",
     .Detail = "in2.jvt",
     .ProblemFile = 1},
    // The format error is the cause, not a warning of its own.
    {.Folder = "shared-format-error-before-stations",
     .Inputs = 2,
     .SharedStation = true,
     .Outcome = MergeOutcome::NotWritten,
     .Text = "下り側ファイルを併合できません：駅がないので、前のファイルと駅を共有できません",
     .Detail = "4 行目：謎\n原因：駅の前のこの行が形式に合わないため",
     .ProblemFile = 1},

    // Times past a file's own stations are written where they stand and warned of; the reading
    // goes on.
    {.Folder = "past-stations-spill-under-next-file",
     .Inputs = 2,
     .Outcome = MergeOutcome::MergedWithWarning,
     .Stations = 4,
     .DownTrains = 3,
     .UpTrains = 2,
     .Text = "上り側ファイルが異常です",
     .Detail =
         "ファイル：in1.jvt\n10 行目：103,普通,0,0,630,635,640,645\n理由：このファイルの駅の"
         "数（2）より後の欄に時刻があります\n列車番号：103\n駅より後の時刻：列車 2 本、時刻 3 "
         "個（後のファイルの駅の欄に入るもの 3 個）\nこのファイルは最後まで読みました",
     .ProblemFile = 0},
    // The first such time stands in a continuation line; a mark that ends a record's last line is
    // a time too.
    {.Folder = "past-stations-in-a-continuation-line",
     .Inputs = 2,
     .Outcome = MergeOutcome::MergedWithWarning,
     .Stations = 4,
     .DownTrains = 3,
     .Text = "上り側ファイルが異常です",
     .Detail = "7 行目：\t605,610\n理由：このファイルの駅の数（2）より後の欄に時刻があります\n"
               "列車番号：101\n駅より後の時刻：列車 2 本、時刻 2 個（後のファイルの駅の欄に入るもの"
               " 2 個）",
     .ProblemFile = 0},
    {.Folder = "past-stations-as-a-pass-mark",
     .Inputs = 2,
     .Outcome = MergeOutcome::MergedWithWarning,
     .Stations = 2,
     .DownTrains = 2,
     .Text = "上り側ファイルが異常です",
     .Detail =
         "5 行目：101,x,0,0,600,レ\n理由：このファイルの駅の数（1）より後の欄に時刻があります",
     .ProblemFile = 0},
    {.Folder = "past-stations-in-the-last-file",
     .Inputs = 2,
     .Outcome = MergeOutcome::MergedWithWarning,
     .Stations = 3,
     .DownTrains = 2,
     .Text = "下り側ファイルが異常です",
     .Detail = "ファイル：in2.jvt\n6 行目：201,x,0,0,700,705,710\n理由：このファイルの駅の数（2）"
               "より後の欄に時刻があります\n列車番号：201\n駅より後の時刻：列車 1 本、時刻 1 個（併"
               "合ファイルの最後の駅より後のため書き出さないもの 1 個）",
     .ProblemFile = 1},
    // With no station at all each record is still written with its first time.
    {.Folder = "past-stations-without-any-station",
     .Inputs = 1,
     .Outcome = MergeOutcome::MergedWithWarning,
     .DownTrains = 1,
     .Text = "上り側ファイルが異常です",
     .Detail =
         "2 行目：101,x,0,0,600,605\n理由：駅のないファイルに時刻があります\n列車番号：101\n"
         "駅より後の時刻：列車 1 本、時刻 2 個（駅のない併合ファイルにただ一つの時刻として書き"
         "出すもの 1 個、併合ファイルの最後の駅より後のため書き出さないもの 1 個）",
     .ProblemFile = 0},
    // The folded station is the later file's own: 201's two times are under its two stations.
    {.Folder = "past-stations-with-a-shared-station",
     .Inputs = 2,
     .SharedStation = true,
     .Outcome = MergeOutcome::MergedWithWarning,
     .Stations = 3,
     .DownTrains = 3,
     .Text = "下り側ファイルが異常です",
     .Detail = "7 行目：203,x,0,0,800,810,820\n理由：このファイルの駅の数（2）より後の欄に時刻が"
               "あります\n列車番号：203\n駅より後の時刻：列車 1 本、時刻 1 個（",
     .ProblemFile = 1},
    // Empty fields past the stations, and remarks, are no times.
    {.Folder = "empty-fields-past-the-stations",
     .Inputs = 1,
     .Stations = 2,
     .DownTrains = 2,
     .UpTrains = 1},
    {.Folder = "remark-after-the-last-time", .Inputs = 1, .Stations = 2, .DownTrains = 2},
    // The first warning is the run's; the second file's format error comes before its own times
    // past its stations, and the third file is not opened.
    {.Folder = "past-stations-then-a-format-error",
     .Inputs = 3,
     .Outcome = MergeOutcome::MergedWithWarning,
     .Stations = 2,
     .DownTrains = 2,
     .Text = "上り側ファイルが異常です",
     .Detail = "1 番目のファイル：in1.jvt\n5 行目：101,x,0,0,600,605\n",
     .ProblemFile = 0,
     .MoreWarnings = {"2 番目のファイル：in2.jvt\n7 行目：謎\n" + NotAHeader,
                      "2 番目のファイル：in2.jvt\n" +
                          PastStations("5 行目：201,x,0,0,700,705", 1, "201",
                                       "列車 1 本、時刻 1 個（併合ファイルの最後の駅より後のため"
                                       "書き出さないもの 1 個）",
                                       false)}},
};

class MergeCaseTest : public ::testing::TestWithParam<MergeCase> {
protected:
    struct Run {
        MergeResult Result;
        std::vector<MergeProblem> Warnings;
    };

    Run Merge(bool check) {
        const MergeCase& row = GetParam();
        MergePaths paths;
        for (int i = 1; i <= row.Inputs; ++i) {
            paths.InputPaths.push_back(folder / ("in" + std::to_string(i) + ".jvt"));
        }
        paths.OutputPath = folder / "out.jvt";
        Run run;
        MergeOptions options;
        options.ShowWarnings = [&](const std::vector<MergeProblem>& warnings) {
            EXPECT_TRUE(run.Warnings.empty()) << "told twice";
            run.Warnings = warnings;
        };
        options.CheckOnly = check;
        options.SharedStation = row.SharedStation;
        options.Arrange = row.Arrange;
        run.Result = RunMerge(workspace, paths, options);
        return run;
    }

    // What the user reads of `problem`, its paths named from the temporary folder.
    MergeMessage Shown(const MergeProblem& problem) const {
        MergeMessage message = RenderMessage(problem);
        const std::string prefix = ShownPath(folder.Path() / "");
        for (std::size_t at; (at = message.Detail.find(prefix)) != std::string::npos;) {
            message.Detail.erase(at, prefix.size());
        }
        return message;
    }

    TemporaryFolder folder;
    MergeWorkspace workspace;
};

TEST_P(MergeCaseTest, WritesTheExpectedFileAndCheckingReportsTheSame) {
    const MergeCase& row = GetParam();
    const fs::path source = Cases / row.Folder;
    for (const auto& entry : fs::directory_iterator(source)) {
        if (entry.path().filename().string().starts_with("in")) {
            fs::copy_file(entry.path(), folder.Path() / entry.path().filename());
        }
    }
    const std::string inputs = ListFolder(folder.Path());

    for (const bool check : {true, false}) {
        SCOPED_TRACE(check ? "checked" : "merged");
        const Run run = Merge(check);
        const MergeResult& result = run.Result;
        EXPECT_EQ(result.Outcome, row.Outcome);
        if (row.Outcome != MergeOutcome::NotWritten) {
            EXPECT_EQ(result.StationCount, row.Stations);
            EXPECT_EQ(result.DownTrainCount, row.DownTrains);
            EXPECT_EQ(result.UpTrainCount, row.UpTrains);
        }
        // Every warning is in the result, in the order met, and told once before anything is
        // written; a failure is the run's result, and one that ends the reading tells nothing.
        const std::size_t first = row.Outcome == MergeOutcome::MergedWithWarning ? 1 : 0;
        ASSERT_EQ(result.Warnings.size(), first + row.MoreWarnings.size());
        EXPECT_EQ(run.Warnings.size(),
                  row.Outcome == MergeOutcome::NotWritten ? 0 : result.Warnings.size());
        for (std::size_t k = 0; k < result.Warnings.size(); ++k) {
            if (k < run.Warnings.size()) {
                EXPECT_EQ(Shown(run.Warnings[k]), Shown(result.Warnings[k]));
            }
            if (k >= first) {
                EXPECT_EQ(Shown(result.Warnings[k]).Detail, row.MoreWarnings[k - first]);
            }
        }
        const MergeMessage message = Shown(result.Problem);
        if (first != 0) {
            EXPECT_EQ(message, Shown(result.Warnings[0]));
        }
        EXPECT_EQ(message.Text, row.Text);
        EXPECT_NE(message.Detail.find(row.Detail), std::string::npos) << message.Detail;
        if (*row.Text != '\0') {
            EXPECT_EQ(result.Problem.Where, RunFile::Input(row.ProblemFile));
        }
        std::vector<std::string> notes;
        for (const MergeProblem& note : result.Notes) {
            notes.push_back(RenderMessage(note).Text);
        }
        EXPECT_EQ(notes, row.Notes);

        const bool written = !check && row.Outcome != MergeOutcome::NotWritten;
        EXPECT_EQ(ListFolder(folder.Path()), written ? inputs + " out.jvt" : inputs);
        if (written) {
            EXPECT_EQ(ReadBytes(folder / "out.jvt"), ReadBytes(source / "expected.jvt"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, MergeCaseTest, ::testing::ValuesIn(MergeCases),
                         [](const ::testing::TestParamInfo<MergeCase>& row) {
                             std::string name;
                             for (const char c : std::string_view(row.param.Folder)) {
                                 name += c == '-' ? '_' : c;
                             }
                             return name;
                         });

} // namespace
} // namespace jvtmerge::test
