// The facts a run gathers for its report, read from a merge of three stretches that meet at
// shared stations: each input, each junction with the pairs followed across it and why one was
// not joined, and the merged records as a diagram's points. And the pairs not joined, named for
// the join report of a run that gathers nothing.
#include "merge/merge_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace jvtmerge::test {
namespace {

namespace fs = std::filesystem;

const fs::path Stretches = fs::path(JVTMERGE_TEST_DATA) / "report";

// A train as "position:line number".
std::string At(const TrainAt& train) {
    return std::to_string(train.Position) + ":" + std::to_string(train.Line) + " " + train.Number;
}

// Points as "column arrival[/departure]" in clock minutes from 03:00, a break as "|" before one.
std::string Points(const DiagramRecord& record) {
    std::string text;
    for (const DiagramPoint& point : record.Points) {
        text += text.empty() ? "" : " ";
        text += point.BreaksBefore ? "|" : "";
        text += std::to_string(point.Column);
        text += '@';
        text += std::to_string(point.Arrival);
        if (point.Departure != point.Arrival) {
            text += '/';
            text += std::to_string(point.Departure);
        }
    }
    return text;
}

class RunFactsTest : public ::testing::Test {
protected:
    MergeResult Merge(bool gather) {
        for (const char* name : {"in1.jvt", "in2.jvt", "in3.jvt"}) {
            fs::copy_file(Stretches / name, folder / name, fs::copy_options::overwrite_existing);
        }
        MergeOptions options;
        options.SharedStation = true;
        options.Arrange.MergeTrains = true;
        options.GatherFacts = gather;
        return RunMerge(
            workspace,
            {{folder / "in1.jvt", folder / "in2.jvt", folder / "in3.jvt"}, folder / "line.jvt"},
            options);
    }

    TemporaryFolder folder;
    MergeWorkspace workspace;
};

TEST_F(RunFactsTest, EachInputWithItsStationsTrainsAndNotes) {
    const MergeResult result = Merge(true);
    ASSERT_EQ(result.Outcome, MergeOutcome::Merged);
    const std::vector<InputFacts>& inputs = result.Facts.Inputs;
    ASSERT_EQ(inputs.size(), 3u);
    // position, side, stations, first and last, columns, trains each way, line types, taken
    using Row = std::tuple<int, Side, int, std::string, std::string, int, int, int, int, int, bool>;
    const Row expected[] = {{1, Side::Up, 3, "北浜", "中央", 1, 3, 5, 2, 2, true},
                            {2, Side::Down, 3, "中央", "港", 3, 5, 5, 1, 2, false},
                            {3, Side::Down, 3, "港", "岬", 5, 7, 3, 2, 2, false}};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const InputFacts& input = inputs[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(Row(input.Position, input.FileSide, input.StationCount, input.FirstStation,
                      input.LastStation, input.FirstColumn, input.LastColumn, input.DownTrains,
                      input.UpTrains, input.LineTypes, input.LineTypesTaken),
                  expected[i]);
        EXPECT_EQ(input.Path, folder / ("in" + std::to_string(i + 1) + ".jvt"));
        EXPECT_EQ(input.State, InputReadState::Whole);
        EXPECT_EQ(input.SharesStation, i > 0);
        EXPECT_FALSE(input.HasFormatWarning || input.HasTimesPast);
    }
    EXPECT_EQ(inputs[1].SharedStation, "中央");
    // 港 is "1" in the second file and "0" in the third: the note is the run's one event.
    EXPECT_FALSE(inputs[1].SharedAttributesDiffer);
    EXPECT_TRUE(inputs[2].SharedAttributesDiffer);
    ASSERT_EQ(result.Facts.Events.size(), 1u);
    EXPECT_EQ(result.Facts.Events[0].What, ProblemKind::SharedAttributesDiffer);
    EXPECT_EQ(result.Facts.Events[0].Where, RunFile::Input(2));
    EXPECT_EQ(result.Facts.Stations,
              (std::vector<std::string>{"北浜", "表町", "中央", "川端", "港", "A&B<\"", "岬"}));
}

TEST_F(RunFactsTest, EachJunctionWithThePairsFollowedAndTheTrainsLeftOver) {
    const MergeResult result = Merge(true);
    const std::vector<JunctionFacts>& junctions = result.Facts.Junctions;
    ASSERT_EQ(junctions.size(), 2u);
    const JunctionFacts& first = junctions[0];
    EXPECT_EQ(first.After, 1);
    EXPECT_TRUE(first.Shared);
    EXPECT_EQ(first.EarlierStation, "中央");
    EXPECT_EQ(first.LaterStation, "中央");
    EXPECT_FALSE(first.SameNameHint);
    std::vector<std::string> pairs;
    for (const FollowedPair& pair : first.Pairs) {
        pairs.push_back(std::string(DirectionName(pair.Dir)) + " " + At(pair.Earlier) + " > " +
                        At(pair.Later) + (pair.Joined ? " joined" : " apart") +
                        (pair.RunsBackwards ? " backwards" : ""));
    }
    EXPECT_EQ(pairs, (std::vector<std::string>{"下り 1:14 101M > 2:14 101M joined",
                                               "下り 1:15 103M > 2:15 103M apart",
                                               "下り 1:16 105M > 2:16 105M joined backwards",
                                               "下り 1:18 121M > 2:18 121M joined",
                                               "上り 1:21 102M > 2:21 102M joined"}));
    // The times that differ at the shared station, as its cells hold them.
    const FollowedPair& apart = first.Pairs[1];
    EXPECT_EQ(apart.Failure, JoinFailure::Times);
    EXPECT_EQ(apart.Column, 3);
    EXPECT_EQ(apart.Station, "中央");
    EXPECT_EQ(apart.EarlierValue, "650");
    EXPECT_EQ(apart.LaterValue, "652");
    ASSERT_EQ(first.Unpaired.size(), 1u);
    EXPECT_EQ(At(first.Unpaired[0].second), "2:17 201M");
    ASSERT_EQ(first.NoContinuation.size(), 2u);
    EXPECT_EQ(At(first.NoContinuation[0].second), "1:17 107M");
    EXPECT_EQ(first.NoContinuation[1].first, Direction::Up);
    EXPECT_EQ(At(first.NoContinuation[1].second), "1:22 106M");

    const JunctionFacts& second = junctions[1];
    EXPECT_EQ(second.After, 2);
    EXPECT_EQ(second.EarlierStation, "港");
    EXPECT_EQ(second.Pairs.size(), 4u);
    for (const FollowedPair& pair : second.Pairs) {
        EXPECT_TRUE(pair.Joined) << At(pair.Later);
        EXPECT_EQ(pair.Earlier.Position, 2);
        EXPECT_EQ(pair.Later.Position, 3);
    }
    ASSERT_EQ(second.Unpaired.size(), 1u);
    EXPECT_EQ(second.Unpaired[0].first, Direction::Up);
    EXPECT_EQ(At(second.Unpaired[0].second), "3:20 104M");
    // 105M joined through the first junction ends in the second file, and so does 201M.
    ASSERT_EQ(second.NoContinuation.size(), 2u);
    EXPECT_EQ(At(second.NoContinuation[0].second), "2:16 105M");
    EXPECT_EQ(At(second.NoContinuation[1].second), "2:17 201M");

    // The join report names the same pair, with its lines.
    ASSERT_EQ(result.Arrangement.Down.NotJoined.size(), 1u);
    EXPECT_EQ(At(result.Arrangement.Down.NotJoined[0].Later), "2:15 103M");
    EXPECT_TRUE(result.Arrangement.Up.NotJoined.empty());
}

TEST_F(RunFactsTest, TheMergedRecordsAsTheDiagramDrawsThem) {
    const MergeResult result = Merge(true);
    std::vector<std::string> records;
    for (const DiagramRecord& record : result.Facts.Records) {
        std::string trains;
        for (const TrainAt& train : record.Trains) {
            trains += ' ';
            trains += std::to_string(train.Position);
            trains += ':';
            trains += std::to_string(train.Line);
        }
        std::string joins;
        for (const int column : record.JoinColumns) {
            joins += ' ';
            joins += std::to_string(column);
        }
        records.push_back(std::string(DirectionName(record.Dir)) + " " + record.Number + trains +
                          " [" + Points(record) + "] joins" + joins + " apart " +
                          std::to_string(record.NotJoinedColumn));
    }
    // Minutes from 03:00: 06:00 is 180; 00:05 the next night 1265. A pass mark is no point, an
    // arrival and a departure one point, a time that runs backwards a break; up records run from
    // the last station back.
    EXPECT_EQ(records,
              (std::vector<std::string>{
                  "下り 101M 1:14 2:14 3:14 [1@180 2@185 3@190 4@195 5@200 6@204/206 7@210] "
                  "joins 3 5 apart 0",
                  "下り 103M 1:15 [1@220 2@225 3@230] joins apart 3",
                  "下り 103M 2:15 3:15 [3@232 4@237 5@242 6@246 7@250] joins 5 apart 3",
                  "下り 105M 1:16 2:16 [1@300 2@305 3@310 |4@290 5@295] joins 3 apart 0",
                  "下り 107M 1:17 [1@240 |2@235 3@245] joins apart 0",
                  "下り 121M 1:18 2:18 3:16 [1@1240 2@1250 3@1258 4@1265 5@1272 6@1280 7@1290] "
                  "joins 3 5 apart 0",
                  "下り 201M 2:17 [3@260 5@270] joins apart 0",
                  "上り 102M 1:21 2:21 3:19 [7@240 6@244 5@248 4@253 3@258 2@263 1@268] joins 3 5 "
                  "apart 0",
                  "上り 106M 1:22 [3@300 1@310] joins apart 0",
                  "上り 104M 3:20 [7@270 6@274/276 5@280] joins apart 0",
              }));
}

// Without a report the run gathers nothing, but the join report still names the pair it left
// apart, by its files' positions.
TEST_F(RunFactsTest, ARunWithoutAReportGathersNothingButNamesThePairsNotJoined) {
    const MergeResult result = Merge(false);
    EXPECT_TRUE(result.Facts.Inputs.empty());
    EXPECT_TRUE(result.Facts.Records.empty());
    ASSERT_EQ(result.Arrangement.Down.NotJoined.size(), 1u);
    const FollowedPair& pair = result.Arrangement.Down.NotJoined[0];
    EXPECT_EQ(At(pair.Earlier), "1:0 103M");
    EXPECT_EQ(At(pair.Later), "2:0 103M");
    EXPECT_EQ(pair.Failure, JoinFailure::Times);
    EXPECT_EQ(pair.Station, "中央");
    EXPECT_EQ(
        RenderNotJoined(pair),
        "下り列車 103M（1 番目と 2 番目のファイル）：マージできませんでした。駅「中央」に両方の"
        "時刻があります（650 と 652）");
}

} // namespace
} // namespace jvtmerge::test
