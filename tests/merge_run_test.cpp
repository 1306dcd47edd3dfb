// Whole merge runs from fixtures built in the test: the run's outcome, its messages and the merged
// file's bytes; the cases that are files of their own are in merge_cases_test.cpp.
#include "merge/merge_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace jvtmerge::test {
namespace {

// Checks whole merges by what they leave behind: the outcome, the rendered messages, the merged
// bytes and the folder's listing. Simple tests go through the fixture's Merge helpers, which write
// the inputs, run the merge, keep the result in this struct and delete the output again. Tests
// that need their own paths, limits, sinks or check mode call RunMerge themselves. All runs of one
// test share the fixture's folder and workspace, so a table of cases also shows that a failed run
// leaves nothing behind for the next. The last tests need no files and compare rendered messages
// with EveryMessageText.
struct RunOutput {
    MergeResult Result;
    MergeMessage Failure; // for NotWritten, as the user reads it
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
        // Both slots exist even when a side is left out: an absent side is an empty path, not a
        // shorter list. A null pointer leaves its slot empty, while a pointer to an empty string
        // would write a file of no bytes and pass its path.
        paths.InputPaths.resize(2);
        if (up != nullptr) {
            paths.InputPaths[0] = folder / "up.jvt";
            WriteBytes(paths.InputPaths[0], *up);
        }
        if (down != nullptr) {
            paths.InputPaths[1] = folder / "down.jvt";
            WriteBytes(paths.InputPaths[1], *down);
        }
        paths.OutputPath = folder / "out.jvt";
        RunOutput output;
        MergeOptions options;
        // Warnings are rendered inside the callback, so the test keeps finished text and does not
        // depend on how long the list of problems lives.
        options.ShowWarnings = [&](const std::vector<MergeProblem>& warnings) {
            for (const MergeProblem& warning : warnings) {
                output.Warnings.push_back(RenderMessage(warning));
            }
        };
        output.Result = RunMerge(workspace, paths, options);
        // For every other outcome Failure stays empty, so a test that prints it after an
        // unexpected result sees text only when the run gave up.
        if (output.Result.Outcome == MergeOutcome::NotWritten) {
            output.Failure = RenderMessage(output.Result.Problem);
        }
        // Asks the disk and not the outcome, so an output file left there by a run that reports
        // failure is noticed. A file put there before the run counts as written too; the failure
        // table relies on this to read its old bytes back.
        output.Written = std::filesystem::exists(paths.OutputPath);
        if (output.Written) {
            output.Bytes = ReadBytes(paths.OutputPath);
            // Removed so that the next Merge in the same test starts without an output, and so
            // that a folder listing taken afterwards holds only the inputs and whatever the run
            // left by mistake.
            std::filesystem::remove(paths.OutputPath);
        }
        return output;
    }
    RunOutput Merge(const std::string& up, const std::string& down) { return Merge(&up, &down); }
    RunOutput MergeUpOnly(const std::string& up) { return Merge(&up, nullptr); }

    TemporaryFolder folder;
    // One workspace serves all runs of a test, and GoogleTest builds a new fixture for each test.
    // State carried from one run into the next can therefore show up within a test but not between
    // tests.
    MergeWorkspace workspace;
};

TEST_F(MergeRunTest, EmptyUpSidePathReadsAndWritesNothing) {
    const RunOutput output = Merge(nullptr, nullptr);
    EXPECT_EQ(output.Result.Outcome, MergeOutcome::NoUpSideFile);
    EXPECT_FALSE(output.Written);
    EXPECT_TRUE(output.Warnings.empty());
}

// The first run fills the title and station A. The second input has neither, so the expected bytes
// have an empty title line and station B alone; anything kept from the first run would appear
// there.
TEST_F(MergeRunTest, EveryRunStartsFromAnEmptyWorkspaceTitleIncluded) {
    const RunOutput first = MergeUpOnly(Cp932Lines({u"[Korvel]", u"前の表", u"", u"[駅]", u"A,1"}));
    ASSERT_EQ(first.Result.Outcome, MergeOutcome::Merged);
    const RunOutput second = MergeUpOnly(Cp932Lines({u"[駅]", u"B,2"}));
    EXPECT_EQ(second.Bytes,
              Cp932Lines({u"[Korvel]", u"", u"", u"[駅]", u"B,2", u"", u"[下り]", u"", u"[上り]"}));
}

TEST_F(MergeRunTest, AnyLineEndReadsAlikeAndTheOutputUsesCrLf) {
    // The train's line ends in a backslash and goes on in the next line, so the line ends are
    // tried inside a continued record as well as between records.
    const std::string crlf = Cp932(u"[駅]\r\nA,1\r\n\r\n[下り]\r\nt,x,x,x,1,\\\r\n\t2\r\n");
    const RunOutput expected = MergeUpOnly(crlf);
    // Line feeds alone with none at the end of the file, carriage returns alone, and a mix of all
    // three. In the mix, the lone \r after A,1\r\n has to read as the empty line that ends the
    // section.
    for (const std::u16string_view text :
         {u"[駅]\nA,1\n\n[下り]\nt,x,x,x,1,\\\n\t2", u"[駅]\rA,1\r\r[下り]\rt,x,x,x,1,\\\r\t2\r",
          u"[駅]\nA,1\r\n\r[下り]\r\nt,x,x,x,1,\\\n\t2\r\n"}) {
        EXPECT_EQ(MergeUpOnly(Cp932(text)).Bytes, expected.Bytes);
    }
    // The other variants are compared only with this run, so its own bytes are pinned here. The
    // fixture has one station, and of the train's times 1 and 2 only the first comes out.
    EXPECT_EQ(expected.Bytes, Cp932Lines({u"[Korvel]", u"", u"", u"[駅]", u"A,1", u"", u"[下り]",
                                          u"t,x,x,x,1", u"", u"[上り]"}));
}

// Text is compared whole and its first words also tell which input the detail must name. Detail is
// only searched for, because the full detail holds the path of a temporary folder.
struct FailureCase {
    const char* Name;
    std::string Up;
    std::string Down;
    std::string Text;   // the message's text
    std::string Detail; // a part of the message's detail
};

TEST_F(MergeRunTest, UndecodableOrOversizedInputStopsTheRunAndWritesNothing) {
    const std::string fine = Cp932Lines({u"[駅]", u"A,1"});
    std::u16string stations = u"[駅]\r\n";
    for (int k = 1; k <= MaxStations; ++k) {
        stations += u"駅,1\r\n";
    }
    std::u16string lineTypes = u"[線種]\r\n";
    for (int k = 1; k <= MaxLineTypes + 1; ++k) {
        lineTypes += u"t\r\n";
    }
    std::u16string trains = u"[上り]\r\n";
    for (int k = 1; k <= MaxTrainsPerDirection + 1; ++k) {
        trains += u"t,x,x,x,1\r\n";
    }
    std::u16string longTrain = u"[下り]\r\nt,x,x,x";
    for (int k = 1; k <= MaxTimeColumns + 1; ++k) {
        longTrain += u",1";
    }
    const std::vector<FailureCase> cases = {
        {"invalid byte in the up side", fine + "B,\x85\x40\r\n", fine,
         "上り側ファイルはコードページ 932 のテキストではありません",
         "3 行目に読めないバイト 0x85"},
        {"invalid byte in the down side", fine, "[\x80]",
         "下り側ファイルはコードページ 932 のテキストではありません",
         "1 行目に読めないバイト 0x80"},
        {"UTF-8 saved by mistake", "\xEF\xBB\xBF[\xE9\xA7\x85]\r\n", fine,
         "上り側ファイルはコードページ 932 のテキストではありません",
         "UTF-8 で保存されているようです"},
        {"UTF-8 without a byte order mark", fine, "[\xE9\xA7\x85]\r\n\xE6\x9D\xB1,1\r\n",
         "下り側ファイルはコードページ 932 のテキストではありません",
         "UTF-8 で保存されているようです"},
        {"one station too many in all", Cp932(stations), fine,
         "下り側ファイルを併合できません：駅の数が上限の 500 を超えます（すべてのファイルの合計）",
         "2 行目：A,1\nこの行の駅は、すべてのファイルを合わせて 501 番目の駅です"},
        {"one line type too many", Cp932(lineTypes), fine,
         "上り側ファイルを併合できません：線種の数が上限の 18 を超えます",
         "20 行目：t\nこの行の線種は 19 番目です（線種は上り側ファイルのものだけを数えます）"},
        {"one train too many", Cp932(trains), fine,
         "上り側ファイルを併合できません：上り列車の数が上限の 2000 を超えます",
         "2002 行目：t,x,x,x,1\nこの行の列車は、すべてのファイルを合わせて 2001 "
         "本目の上り列車です"},
        {"one time column too many", Cp932(longTrain), fine,
         "上り側ファイルを併合できません：時刻の欄が上限の 500 "
         "列を超えます（前のファイルの駅の数を含みます）",
         "2 行目：t,x,x,x,1,1"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Put back for each case, since Merge deletes the output after reading it. A stopped run
        // must leave these bytes as they are.
        WriteBytes(folder / "out.jvt", "old");
        const RunOutput output = Merge(c.Up, c.Down);
        EXPECT_EQ(output.Result.Outcome, MergeOutcome::NotWritten);
        EXPECT_EQ(output.Failure.Text, c.Text);
        EXPECT_NE(output.Failure.Detail.find(c.Detail), std::string::npos) << output.Failure.Detail;
        const bool upSide = c.Text.starts_with("上り側");
        EXPECT_NE(output.Failure.Detail.find(upSide ? "up.jvt" : "down.jvt"), std::string::npos);
        EXPECT_EQ(output.Bytes, "old");
        EXPECT_TRUE(output.Warnings.empty());
        // Merge has already taken out.jvt away, so just the two inputs may remain; a temporary
        // file left by the stopped run would show up here.
        EXPECT_EQ(ListFolder(folder.Path()), "down.jvt up.jvt");
    }
}

TEST_F(MergeRunTest, DownSideIsNotCheckedAfterAnUpSideFormatError) {
    // The x after the empty line is a format error in the up side. The down side's bytes cannot be
    // decoded and would end the run as NotWritten if they were looked at, so a merge with a
    // warning shows that they were not.
    const RunOutput output = Merge(Cp932Lines({u"[駅]", u"A,1", u"", u"x"}), "\x80\x80");
    EXPECT_EQ(output.Result.Outcome, MergeOutcome::MergedWithWarning);
}

TEST_F(MergeRunTest, TimesEndingAtTheLastColumnMayStillCarryARemark) {
    std::u16string stations = u"[駅]\r\n";
    std::u16string times;
    // As many stations as there may be time columns, so every time has its station and the last
    // one fills the last column. The remark that follows must not be counted as one more column.
    for (int k = 1; k <= MaxTimeColumns; ++k) {
        stations += u"駅,1\r\n";
        times += u",1";
    }
    // The same limit reached in two ways: the first train has its remark on the same line, the
    // second on a continuation line.
    const std::u16string upTrains = stations + u"\r\n[下り]\r\nt,x,x,x" + times + u",%r\r\n" +
                                    u"s,x,x,x" + times + u",\\\r\n\t%q\r\n";
    const RunOutput output = MergeUpOnly(Cp932(upTrains));
    ASSERT_EQ(output.Result.Outcome, MergeOutcome::Merged) << output.Failure.Detail;
    EXPECT_EQ(output.Result.DownTrainCount, 2);

    // The merged file reads back as it was written.
    WriteBytes(folder / "again.jvt", output.Bytes);
    // A list with a single input is accepted as well: a missing down side needs no empty slot.
    MergePaths again{{folder / "again.jvt"}, folder / "again_.jvt"};
    EXPECT_EQ(RunMerge(workspace, again).Outcome, MergeOutcome::Merged);
    EXPECT_EQ(ReadBytes(again.OutputPath), output.Bytes);
    // The first train's remark stood on the line of its times in the input. Here it is on a
    // continuation line, so the break is the writer's own and the second run above has read it
    // back.
    EXPECT_NE(output.Bytes.find(Cp932(u",1,\\\r\n\t%r\r\n")), std::string::npos);
}

TEST_F(MergeRunTest, UnreadableInputOrUnwritableOutputNamesTheFileAndTheReason) {
    WriteBytes(folder / "up.jvt", Cp932Lines({u"[駅]", u"A,1"}));
    std::filesystem::create_directory(folder / "sub");
    WriteBytes(folder / "out.jvt", "old");
    struct Case {
        const char* Name;
        MergePaths Paths;
        std::string Text;
        std::string Detail;
    };
    // Each case differs in its paths alone and must leave the folder as it was, so the cases share
    // one set of files and their order does not matter.
    const std::vector<Case> cases = {
        {"missing up side",
         {{folder / "none.jvt", {}}, folder / "out.jvt"},
         "上り側ファイルを読み込めません",
         "none.jvt\n理由：ファイルまたはフォルダーがありません"},
        {"folder as down side",
         {{folder / "up.jvt", folder / "sub"}, folder / "out.jvt"},
         "下り側ファイルを読み込めません",
         "理由：フォルダーです"},
        {"output folder missing",
         {{folder / "up.jvt", {}}, folder / "nowhere" / "out.jvt"},
         "併合ファイルを書き込めません",
         "理由：ファイルまたはフォルダーがありません"},
        {"output is a folder",
         {{folder / "up.jvt", {}}, folder / "sub"},
         "併合ファイルを書き込めません",
         "理由：フォルダーです"},
        // Refused before anything is read: the missing input is never looked at.
        {"output is a folder and the up side missing",
         {{folder / "none.jvt", {}}, folder / "sub"},
         "併合ファイルを書き込めません",
         "理由：フォルダーです"},
        {"no output path",
         {{folder / "up.jvt", {}}, {}},
         "併合ファイルを書き込めません",
         "理由：ファイルの名前が正しくありません"},
        {"output path names a folder",
         {{folder / "up.jvt", {}}, folder / "sub/"},
         "併合ファイルを書き込めません",
         "理由：ファイルの名前が正しくありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const MergeResult result = RunMerge(workspace, c.Paths);
        EXPECT_EQ(result.Outcome, MergeOutcome::NotWritten);
        const MergeMessage failure = RenderMessage(result.Problem);
        EXPECT_EQ(failure.Text, c.Text);
        EXPECT_NE(failure.Detail.find(c.Detail), std::string::npos) << failure.Detail;
        EXPECT_EQ(ReadBytes(folder / "out.jvt"), "old");
        // This listing shows that the missing folder was not created and no temporary file stayed
        // beside the inputs; the next check says the same for sub, which is the target in some
        // cases.
        EXPECT_EQ(ListFolder(folder.Path()), "out.jvt sub up.jvt");
        EXPECT_TRUE(std::filesystem::is_empty(folder / "sub"));
    }
}

TEST_F(MergeRunTest, AnExistingOutputIsReplacedWholeAndKeepsItsPermissions) {
    namespace fs = std::filesystem;
    MergePaths paths{{folder / "up.jvt"}, folder / "out.jvt"};
    WriteBytes(paths.InputPaths[0], Cp932Lines({u"[駅]", u"A,1"}));
    // Far longer than the merged text, so that old bytes would remain at the end if the new ones
    // were written over them in place.
    WriteBytes(paths.OutputPath, std::string(100000, 'x'));
    const fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    fs::permissions(paths.OutputPath, ownerOnly);
    // As the system keeps them: Windows keeps no more than a read-only flag.
    const fs::perms kept = fs::status(paths.OutputPath).permissions();

    EXPECT_EQ(RunMerge(workspace, paths).Outcome, MergeOutcome::Merged);
    EXPECT_EQ(ReadBytes(paths.OutputPath),
              Cp932Lines({u"[Korvel]", u"", u"", u"[駅]", u"A,1", u"", u"[下り]", u"", u"[上り]"}));
    EXPECT_EQ(fs::status(paths.OutputPath).permissions(), kept);
    EXPECT_EQ(ListFolder(folder.Path()), "out.jvt up.jvt");
}

// The output is never one of the inputs, however it is spelled: nothing is read or written, and
// the message names the input; a check, which writes nothing, says the same.
TEST_F(MergeRunTest, AnOutputThatIsAnInputIsRefused) {
    namespace fs = std::filesystem;
    const std::string up = Cp932Lines({u"[駅]", u"A,1"});
    const std::string down = Cp932Lines({u"[駅]", u"B,2"});
    WriteBytes(folder / "up.jvt", up);
    fs::create_directory(folder / "sub");
    WriteBytes(folder / "sub" / "down.jvt", down);
    // A second name for the same file, with no link to follow: comparing the paths, even resolved
    // ones, would not find it.
    fs::create_hard_link(folder / "up.jvt", folder / "hard.jvt");
    struct Case {
        const char* Name;
        fs::path Output;
        std::string Text;
        std::string File;
    };
    std::vector<Case> cases = {
        {"the up side itself", folder / "up.jvt", "出力ファイルが上り側ファイルと同じです",
         "up.jvt"},
        {"the down side spelled another way", folder / "sub" / ".." / "sub" / "down.jvt",
         "出力ファイルが下り側ファイルと同じです", "down.jvt"},
        {"a hard link to the up side", folder / "hard.jvt",
         "出力ファイルが上り側ファイルと同じです", "up.jvt"},
    };
#ifndef _WIN32
    // The target is relative to the folder that holds the link, not to the current directory of
    // the test.
    fs::create_symlink("sub/down.jvt", folder / "link.jvt");
    cases.push_back({"a link to the down side", folder / "link.jvt",
                     "出力ファイルが下り側ファイルと同じです", "down.jvt"});
#endif
    // Taken once all the links exist. It covers sub as well, so a file left beside the down side
    // would be seen too.
    const std::string listing = ListTree(folder.Path());
    for (const bool check : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (check ? ", checked" : ""));
            MergeOptions options;
            options.CheckOnly = check;
            const MergeResult result = RunMerge(
                workspace, {{folder / "up.jvt", folder / "sub" / "down.jvt"}, c.Output}, options);
            EXPECT_EQ(result.Outcome, MergeOutcome::NotWritten);
            const MergeMessage message = RenderMessage(result.Problem);
            EXPECT_EQ(message.Text, c.Text);
            EXPECT_NE(message.Detail.find(c.File), std::string::npos) << message.Detail;
            // Nothing was read.
            EXPECT_EQ(workspace.StationCount, 0);
            EXPECT_EQ(ReadBytes(folder / "up.jvt"), up);
            EXPECT_EQ(ReadBytes(folder / "sub" / "down.jvt"), down);
            EXPECT_EQ(ListTree(folder.Path()), listing);
        }
    }
}

// PassedIn counts from 0 and stays -1 where the limit is kept. SecondThroughPipe hands over the
// second file's bytes through a pipe instead of by its path on disk.
struct TotalCase {
    const char* Name;
    std::vector<std::string> Files;
    std::uint64_t Limit;
    MergeOutcome Outcome;
    int PassedIn = -1; // the input whose bytes pass the limit
    bool SecondThroughPipe = false;
};

// The bytes of all inputs together are limited, counted as each file is read, a pipe's too: the
// file whose bytes pass the limit stops the run, with nothing written, and is named by its place;
// a file not read, after a format error, counts for nothing.
TEST_F(MergeRunTest, AllInputsTogetherStayWithinTheirLimit) {
    const std::string a = Cp932Lines({u"[Korvel]", u"表", u"", u"[駅]", u"A,1"});
    const std::string b = Cp932Lines({u"[駅]", u"B,2"});
    const std::string broken = Cp932Lines({u"[駅]", u"B,2", u"", u"x"});
    // With two bytes for each kanji and CR LF after each line, a has 27 bytes and b has 11, so ab
    // is 38 and all three files make 49. Limits of 48, 37 and 26 are thus passed in the third,
    // second and first file. In the case with the broken file the limit is 27 + 16 = 43, which the
    // third file would pass if it were counted.
    const std::size_t ab = a.size() + b.size();
    using enum MergeOutcome;
    std::vector<TotalCase> cases = {
        {"all of the limit", {a, b, b}, ab + b.size(), Merged},
        {"one byte past it in the last file", {a, b, b}, ab + b.size() - 1, NotWritten, 2},
        {"past it in the second file", {a, b, b}, ab - 1, NotWritten, 1},
        {"past it in the first file", {a, b}, a.size() - 1, NotWritten, 0},
        {"a file not read counts for nothing",
         {a, broken, b},
         a.size() + broken.size(),
         MergedWithWarning},
    };
#ifndef _WIN32
    cases.push_back({"all of the limit through a pipe", {a, b}, ab, Merged, -1, true});
    cases.push_back({"past it through a pipe", {a, b}, ab - 1, NotWritten, 1, true});
#endif
    for (const TotalCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TemporaryFolder files;
        MergePaths paths;
        for (std::size_t i = 0; i < c.Files.size(); ++i) {
            paths.InputPaths.push_back(files / ("in" + std::to_string(i) + ".jvt"));
            WriteBytes(paths.InputPaths.back(), c.Files[i]);
        }
#ifndef _WIN32
        // The second file's bytes, waiting in a pipe whose writer has finished.
        int ends[2] = {-1, -1};
        if (c.SecondThroughPipe) {
            // All the bytes are written before anyone reads, which works only while they fit into
            // the pipe's buffer; a much larger fixture would block here.
            ASSERT_EQ(pipe(ends), 0);
            ASSERT_EQ(write(ends[1], c.Files[1].data(), c.Files[1].size()),
                      static_cast<ssize_t>(c.Files[1].size()));
            // The reader meets the end of the file only when no write end is open, so this must
            // come before the run.
            close(ends[1]);
            paths.InputPaths[1] = "/dev/fd/" + std::to_string(ends[0]);
        }
#endif
        paths.OutputPath = files / "out.jvt";
        WriteBytes(paths.OutputPath, "old");
        // Taken after the inputs and the old output are in place, so a stopped run must give the
        // same listing again.
        const std::string listing = ListFolder(files.Path());
        MergeOptions options;
        options.TotalInputLimit = c.Limit;
        const MergeResult result = RunMerge(workspace, paths, options);
#ifndef _WIN32
        if (c.SecondThroughPipe) {
            close(ends[0]);
        }
#endif
        EXPECT_EQ(result.Outcome, c.Outcome);
        // Merged and MergedWithWarning both replace the old output; what follows holds only for
        // runs that were stopped.
        if (c.Outcome != NotWritten) {
            EXPECT_NE(ReadBytes(paths.OutputPath), "old");
            continue;
        }
        EXPECT_EQ(result.Problem.What, ProblemKind::CapacityPassed);
        EXPECT_EQ(result.Problem.Where, RunFile::Input(c.PassedIn));
        const MergeMessage message = RenderMessage(result.Problem);
        // Only the first input is called the up side and all later ones the down side, so the text
        // alone cannot tell the second from the third. The detail therefore gives the position,
        // counted from 1: PassedIn 2 reads as the third file.
        EXPECT_EQ(message.Text, std::string(c.PassedIn == 0 ? "上り側" : "下り側") +
                                    "ファイルを併合できません：ファイルの大きさが上限の " +
                                    std::to_string(c.Limit) +
                                    " バイトを超えます（すべてのファイルの合計）");
        EXPECT_EQ(message.Detail,
                  std::to_string(c.PassedIn + 1) + " 番目のファイル：" +
                      ShownPath(paths.InputPaths[static_cast<std::size_t>(c.PassedIn)]));
        EXPECT_EQ(ReadBytes(paths.OutputPath), "old");
        EXPECT_EQ(ListFolder(files.Path()), listing);
    }
}

// FailAt sets how many bytes the sink takes before it fails with Error. With FailCommit it takes
// the whole output and fails only when it is committed.
struct SinkFaultCase {
    const char* Name;
    std::size_t FailAt; // bytes taken before the sink fails
    bool FailCommit;
    std::errc Error;
    std::string Reason;
};

// The merged bytes go to the sink it is given; a sink that fails anywhere, its commit included,
// ends the run with nothing written and the reason.
TEST_F(MergeRunTest, AFailingOutputEndsTheRunAndSaysWhy) {
    std::u16string trains = u"[駅]\r\nA,1\r\nB,1\r\n\r\n[下り]\r\n";
    for (int t = 1; t <= 2000; ++t) {
        trains += u"t,x,x,x,0600,0605,%" + std::u16string(500, u'x') + u"\r\n";
    }
    WriteBytes(folder / "up.jvt", Cp932(trains));
    MergeOptions whole;
    // A first run into a sink that does not fail gives the full bytes. Their size places the
    // failures below, and their content is what a broken-off output is compared with.
    MemorySink complete;
    whole.Output = &complete;
    ASSERT_EQ(RunMerge(workspace, {{folder / "up.jvt"}, folder / "out.jvt"}, whole).Outcome,
              MergeOutcome::Merged);
    ASSERT_TRUE(complete.Committed);
    // Several bufferfuls, so that a failure can come in the middle and in the last one.
    const std::size_t size = complete.Bytes.size();
    ASSERT_GT(size, 3 * TimetableWriter::BufferBytes);
    const std::vector<SinkFaultCase> cases = {
        {"disk full halfway", size / 2, false, std::errc::no_space_on_device,
         "ディスクの空き容量が足りません"},
        {"error at the first byte", 0, false, std::errc::io_error, "装置の入出力エラーです"},
        {"error in the last piece", size - 1000, false, std::errc::io_error,
         "装置の入出力エラーです"},
        {"error when committed", size, true, std::errc::permission_denied,
         "アクセスが拒否されました"},
    };
    for (const SinkFaultCase& c : cases) {
        SCOPED_TRACE(c.Name);
        MemorySink sink;
        sink.FailAt = c.FailAt;
        sink.FailCommit = c.FailCommit;
        sink.Error = std::make_error_code(c.Error);
        MergeOptions options;
        options.Output = &sink;
        const MergeResult result =
            RunMerge(workspace, {{folder / "up.jvt"}, folder / "out.jvt"}, options);
        EXPECT_EQ(result.Outcome, MergeOutcome::NotWritten);
        // The sink's own error has to arrive unchanged, as the reason shown to the user is made
        // from it.
        EXPECT_EQ(result.Problem.SystemError, c.Error);
        const MergeMessage failure = RenderMessage(result.Problem);
        EXPECT_EQ(failure.Text, "併合ファイルを書き込めません");
        EXPECT_NE(failure.Detail.find("out.jvt\n理由：" + c.Reason), std::string::npos)
            << failure.Detail;
        EXPECT_FALSE(sink.Committed);
        // What the sink took before it failed must be the beginning of the complete output, with
        // nothing skipped, repeated or out of order.
        EXPECT_EQ(complete.Bytes.substr(0, sink.Bytes.size()), sink.Bytes);
        // With a sink given, the output path serves only to name the file in messages: neither the
        // complete run nor a failing one creates it.
        EXPECT_EQ(ListFolder(folder.Path()), "up.jvt");
    }
}

TEST_F(MergeRunTest, CheckingReadsAndReportsAsAMergeButWritesNothing) {
    WriteBytes(folder / "up.jvt", Cp932Lines({u"[駅]", u"A,1", u"", u"[下り]", u"1,x,x,x,1"}));
    WriteBytes(folder / "down.jvt", Cp932Lines({u"[駅]", u"B,1", u"", u"B,2"}));
    MergeOptions options;
    options.CheckOnly = true;
    std::size_t warnings = 0;
    options.ShowWarnings = [&](const std::vector<MergeProblem>& shown) {
        warnings += shown.size();
    };
    // Not even an output that could not be written is looked at.
    const MergeResult result =
        RunMerge(workspace, {{folder / "up.jvt", folder / "down.jvt"}, folder / "none" / "out.jvt"},
                 options);
    // A check reports the outcome the merge would have had, so this value alone does not mean that
    // a file was written.
    EXPECT_EQ(result.Outcome, MergeOutcome::MergedWithWarning);
    EXPECT_EQ(warnings, 1u);
    EXPECT_EQ(result.Problem.Where, RunFile::Input(1));
    EXPECT_EQ(result.Problem.LineNumber, 4);
    EXPECT_EQ(result.StationCount, 2);
    EXPECT_EQ(result.DownTrainCount, 1);
    EXPECT_EQ(ListFolder(folder.Path()), "down.jvt up.jvt");
}

// A front end chooses how it prints from EveryMessageText before a run: no message may hold a
// character of its own that the text lacks, with inputs named by side or by position.
TEST(EveryMessageText, HoldsEveryCharacterOfTheMessages) {
    const std::u16string every = Utf16FromUtf8(EveryMessageText());
    std::vector<std::string> texts;
    // With two inputs the messages name the sides, with five they name positions; each wording has
    // characters that the other may lack.
    for (const int inputs : {2, 5}) {
        // Every count and field that can add a part to a message is given a value, since a part
        // that is not rendered is not checked. The file name, line and train number are ASCII, so
        // that all other characters come from the messages themselves. A new field with wording of
        // its own has to be set here too.
        MergeProblem problem;
        problem.Where = RunFile::Input(inputs - 1);
        problem.File = "x.jvt";
        problem.InputCount = inputs;
        problem.LineNumber = 7;
        problem.Line = "a,b";
        problem.SystemError = std::make_error_code(std::errc::no_such_file_or_directory);
        problem.FileStations = 2;
        problem.TrainNumber = "1M";
        problem.RecordsPast = 1;
        problem.TimesPast = 3;
        problem.TimesUnderLaterStations = 1;
        problem.TimesAsOnlyTime = 1;
        problem.TimesLeftOut = 1;
        problem.FileReadWhole = true;
        for (const ProblemKind kind : {ProblemKind::TimesPastStations, ProblemKind::FormatWarning,
                                       ProblemKind::InputUnreadable, ProblemKind::OutputRefused}) {
            problem.What = kind;
            // Set anew on each pass because the same problem is used for all kinds; a refusal
            // belongs only to OutputRefused.
            problem.Refusal = kind == ProblemKind::OutputRefused ? OutputRefusal::SameAsInput
                                                                 : OutputRefusal::None;
            const MergeMessage message = RenderMessage(problem);
            texts.insert(texts.end(), {message.Title, message.Text, message.Detail});
        }
        problem.What = ProblemKind::FormatWarning;
        texts.push_back(RenderWrittenUpToWarning(problem, "out.jvt"));
        texts.push_back(RenderNotRead(RunFile::Input(inputs), "y.jvt", problem));
        texts.push_back(SameAsInputBrief(problem));
    }
    texts.push_back(RenderMoreWarnings(3));
    texts.push_back(TimesPastBrief());
    for (const std::string& text : texts) {
        for (const char16_t c : Utf16FromUtf8(text)) {
            // ASCII is taken for granted and need not be in the list; all other characters are
            // looked up one UTF-16 unit at a time.
            EXPECT_TRUE(c < 0x80 || every.find(c) != std::u16string::npos)
                << "«" << Utf8Of(std::u16string(1, c)) << "» of «" << text << "»";
        }
    }
}

// Japanese puts a full-width colon after a label and after "N 行目"; a half-width one stays in
// times, paths, options and the program's name before its messages.
TEST(ColonsAfterJapanese, FindsAHalfWidthColonAfterJapaneseOnly) {
    // Found holds each label from its start through the colon, with a space before the colon
    // included, as in the second row. What stands before the colon decides: in the last row the
    // program's name is followed by Japanese, and that colon is left alone.
    const struct {
        std::string_view Text;
        std::vector<std::string> Found;
    } rows[] = {
        {"理由: x", {"理由:"}},
        {"ファイル:a.jvt\n3 行目 : B,2", {"ファイル:", "3 行目 :"}},
        {"理由：x\n一日は 3:00 から\nC:\\表\n--output=a\njvtmerge-cli: 上り側", {}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ColonsAfterJapanese(row.Text), row.Found) << row.Text;
    }
}

TEST(EveryMessageText, PutsAFullWidthColonAfterEveryJapaneseLabel) {
    // The whole list of messages is searched at once, and a failure prints the labels that have
    // the wrong colon.
    EXPECT_EQ(ColonsAfterJapanese(EveryMessageText()), std::vector<std::string>{});
}

} // namespace
} // namespace jvtmerge::test
