// Whole merge runs: two input files in, the merged file's bytes and the run's outcome out.
#include "merge_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace jvtmerge::test {
namespace {

struct RunOutput {
    MergeResult Result;
    std::vector<MergeMessage> Warnings;
    std::string Bytes; // of the merged file, empty when none was written
    bool Written = false;
};

// Writes the inputs that are given (an empty optional side is left out of the run), merges them
// into out.jvt and reads the result back.
class MergeRunTest : public ::testing::Test {
protected:
    RunOutput Merge(const std::string* up, const std::string* down) {
        MergePaths paths;
        if (up != nullptr) {
            paths.UpSidePath = folder / "up.jvt";
            WriteBytes(paths.UpSidePath, *up);
        }
        if (down != nullptr) {
            paths.DownSidePath = folder / "down.jvt";
            WriteBytes(paths.DownSidePath, *down);
        }
        paths.OutputPath = folder / "out.jvt";
        RunOutput output;
        output.Result = RunMerge(workspace, paths, [&](const MergeMessage& message) {
            output.Warnings.push_back(message);
        });
        output.Written = std::filesystem::exists(paths.OutputPath);
        if (output.Written) {
            output.Bytes = ReadBytes(paths.OutputPath);
            std::filesystem::remove(paths.OutputPath);
        }
        return output;
    }
    RunOutput Merge(const std::string& up, const std::string& down) { return Merge(&up, &down); }
    RunOutput MergeUpOnly(const std::string& up) { return Merge(&up, nullptr); }

    TemporaryFolder folder;
    MergeWorkspace workspace;
};

TEST_F(MergeRunTest, TypicalRunJoinsStationsAndTrainsOfBothFiles) {
    const std::string north = Cp932Lines({
        u"[Korvel]",
        u"北線",
        u"",
        u"[駅]",
        u"北浜,1",
        u"表町,0",
        u"中央,1",
        u"",
        u"[線種]",
        u"普通,0",
        u"",
        u"[下り]",
        u"101,普通,0,0,600,605,610",
        u"103,快速,0,0,630,レ,638,%土休日運休",
        u"",
        u"[上り]",
        u"102,普通,0,0,700,705,710",
    });
    const std::string south = Cp932Lines({
        u"[Korvel]",
        u"南線",
        u"",
        u"[駅]",
        u"南口,0",
        u"ソ十字,1", // ソ and 十 end in byte 0x5C
        u"港,0",
        u"岬,1",
        u"",
        u"[線種]",
        u"各駅,0",
        u"",
        u"[下り]",
        u"201,普通,0,0,700,,710,720",
        u"",
        u"[上り]",
        u"202,普通,0,0,800,805,\\",
        u"\t810,815",
    });
    const RunOutput output = Merge(north, south);

    EXPECT_EQ(output.Result.Outcome, MergeOutcome::Merged);
    EXPECT_EQ(output.Result.StationCount, 7);
    EXPECT_EQ(output.Result.DownTrainCount, 3);
    EXPECT_EQ(output.Result.UpTrainCount, 2);
    EXPECT_TRUE(output.Warnings.empty());
    EXPECT_EQ(output.Bytes, Cp932Lines({
                                u"[Korvel]",
                                u"北線",
                                u"",
                                u"[駅]",
                                u"北浜,1",
                                u"表町,0",
                                u"中央,1",
                                u"南口,0",
                                u"ソ十字,1",
                                u"港,0",
                                u"岬,1",
                                u"",
                                u"[線種]",
                                u"普通,0",
                                u"",
                                u"[下り]",
                                u"101,普通,0,0,600,605,610,,,,",
                                u"103,快速,0,0,630,レ,638,,,,,\\",
                                u"\t%土休日運休",
                                u"201,普通,0,0,,,,700,,710,720",
                                u"",
                                u"[上り]",
                                u"102,普通,0,0,700,705,710,,,,",
                                u"202,普通,0,0,,,,800,805,810,815",
                            }));
}

} // namespace
} // namespace jvtmerge::test
