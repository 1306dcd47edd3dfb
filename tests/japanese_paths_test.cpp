// Paths outside ASCII: folder and file names in Japanese, with characters whose second byte is
// 0x5C, the byte that separates folders on Windows, read, written and named in messages.
#include "jvtmerge/output_path.h"
#include "merge/merge_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace jvtmerge::test {
namespace {

namespace fs = std::filesystem;

TEST(JapanesePaths, MergeReadsAndWritesThemAndNamesThemInMessages) {
    TemporaryFolder folder;
    const fs::path sub = folder.Path() / fs::path(u8"時刻表ソ");
    fs::create_directory(sub);
    MergePaths paths;
    paths.InputPaths = {sub / fs::path(u8"北線十.v2.jvt"), sub / fs::path(u8"南線能.jvt")};
    paths.OutputPath = DeriveOutputPath(paths.InputPaths[0]);
    EXPECT_EQ(paths.OutputPath, sub / fs::path(u8"北線十_.jvt"));
    WriteBytes(paths.InputPaths[0], Cp932Lines({u"[駅]", u"表町,1"}));
    WriteBytes(paths.InputPaths[1], Cp932Lines({u"[駅]", u"能登,0"}));

    MergeWorkspace workspace;
    EXPECT_EQ(RunMerge(workspace, paths).Outcome, MergeOutcome::Merged);
    EXPECT_EQ(ReadBytes(paths.OutputPath), Cp932Lines({u"[Korvel]", u"", u"", u"[駅]", u"表町,1",
                                                       u"能登,0", u"", u"[下り]", u"", u"[上り]"}));
    EXPECT_EQ(ListFolder(sub), "北線十.v2.jvt 北線十_.jvt 南線能.jvt");

    paths.InputPaths[1] = sub / fs::path(u8"無い表.jvt");
    const MergeResult missing = RunMerge(workspace, paths);
    EXPECT_EQ(missing.Outcome, MergeOutcome::NotWritten);
    const std::u8string shown = paths.InputPaths[1].u8string();
    const MergeMessage failure = RenderMessage(missing.Problem);
    EXPECT_NE(failure.Detail.find(std::string(shown.begin(), shown.end())), std::string::npos)
        << failure.Detail;
}

} // namespace
} // namespace jvtmerge::test
