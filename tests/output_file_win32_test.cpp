// How Windows puts the new output file in place, which it does its own way: an output another
// program holds open is left as it was, an existing file is replaced by ReplaceFileW with full
// paths and a backup name, and a replacement that fails half-way puts the old file back.
#include "merge/merge_run.h"
#include "output/output_file.h"
#include "system/pending_output.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace jvtmerge::test {
namespace {

namespace fs = std::filesystem;

class WindowsOutputFileTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
};

// Windows does not replace a file that another program holds open (POSIX systems do): the run
// fails, says so, and leaves both the old file and the folder as they were.
TEST_F(WindowsOutputFileTest, AnOutputHeldOpenElsewhereIsLeftAsItWas) {
    MergePaths paths{{folder / "up.jvt"}, folder / "out.jvt"};
    WriteBytes(paths.InputPaths[0], Cp932Lines({u"[駅]", u"A,1"}));
    WriteBytes(paths.OutputPath, "old");
    const HANDLE held = CreateFileW(paths.OutputPath.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    MergeWorkspace workspace;
    const MergeResult result = RunMerge(workspace, paths);
    CloseHandle(held);
    EXPECT_EQ(result.Outcome, MergeOutcome::NotWritten);
    const MergeMessage failure = RenderMessage(result.Problem);
    EXPECT_NE(failure.Detail.find("アクセスが拒否されました"), std::string::npos) << failure.Detail;
    EXPECT_EQ(ReadBytes(paths.OutputPath), "old");
    EXPECT_EQ(ListFolder(folder.Path()), "out.jvt up.jvt");
}

// The calls that put the new file in place, as the output file made them, for the stand-ins
// below: Wine keeps neither the DACL nor the attributes through ReplaceFileW, so how the calls
// are made is what shows that Windows keeps them.
struct PlacingCall {
    std::string Function;
    fs::path From; // ReplaceFileW: the replacement
    fs::path To;   // ReplaceFileW: the replaced file
    fs::path Backup;
    unsigned long Flags;
};
std::vector<PlacingCall> Calls;
// What the stand-in ReplaceFileW fails with, after leaving what the system's leaves then; 0:
// it succeeds.
DWORD ReplaceFailure = 0;

bool RecordedReplace(const wchar_t* replaced, const wchar_t* replacement, const wchar_t* backup,
                     unsigned long flags) {
    Calls.push_back(
        {"ReplaceFileW", replacement, replaced, backup != nullptr ? backup : L"", flags});
    if (ReplaceFailure == 0) {
        return ReplaceFileW(replaced, replacement, backup, flags, nullptr, nullptr);
    }
    if (ReplaceFailure == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        // The old file under the backup name, the new one still under its own.
        MoveFileExW(replaced, backup, 0);
    }
    SetLastError(ReplaceFailure);
    return false;
}

bool RecordedMove(const wchar_t* from, const wchar_t* to, unsigned long flags) {
    Calls.push_back({"MoveFileExW", from, to, {}, flags});
    return MoveFileExW(from, to, flags);
}

// Writes "new" through an OutputFile for `output`, named from the folder it runs in, with the
// calls recorded.
bool CommitThroughTheStandIns(const fs::path& folder, const fs::path& output,
                              std::error_code& error) {
    Calls.clear();
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    OutputFile file(nullptr, ReplaceCalls{RecordedReplace, RecordedMove});
    const bool opened = !file.Open(output).Error && file.Create(error) && file.Write("new", error);
    fs::current_path(before);
    return opened && file.Commit(error);
}

// Whether `path` is a temporary name of the output file's in `folder`: jvtmerge-XXXXXXXX.tmp.
bool IsTemporaryIn(const fs::path& path, const fs::path& folder) {
    const std::wstring name = path.filename().native();
    return path.parent_path() == folder && name.size() == 21 && name.starts_with(L"jvtmerge-") &&
           name.ends_with(L".tmp") && name.find_first_not_of(L"0123456789abcdef", 9) == 17;
}

// An existing file is replaced by ReplaceFileW, which keeps its DACL and attributes, with full
// paths and a backup name beside it, which is gone afterwards; a new one is moved into place.
TEST_F(WindowsOutputFileTest, ReplacesAnExistingFileWithReplaceFileAndFullPaths) {
    WriteBytes(folder / "out.jvt", "old");
    std::error_code error;
    ASSERT_TRUE(CommitThroughTheStandIns(folder.Path(), "out.jvt", error)) << error.message();
    ASSERT_EQ(Calls.size(), 1u);
    const PlacingCall& replace = Calls[0];
    EXPECT_EQ(replace.Function, "ReplaceFileW");
    EXPECT_EQ(replace.To, folder / "out.jvt");
    EXPECT_TRUE(IsTemporaryIn(replace.From, folder.Path())) << replace.From;
    EXPECT_TRUE(IsTemporaryIn(replace.Backup, folder.Path())) << replace.Backup;
    EXPECT_NE(replace.Backup, replace.From);
    EXPECT_EQ(replace.Flags, 0u);
    EXPECT_EQ(ReadBytes(folder / "out.jvt"), "new");
    EXPECT_EQ(ListFolder(folder.Path()), "out.jvt");

    ASSERT_TRUE(CommitThroughTheStandIns(folder.Path(), "made.jvt", error)) << error.message();
    ASSERT_EQ(Calls.size(), 1u);
    const PlacingCall& move = Calls[0];
    EXPECT_EQ(move.Function, "MoveFileExW");
    EXPECT_EQ(move.To, folder / "made.jvt");
    EXPECT_TRUE(IsTemporaryIn(move.From, folder.Path())) << move.From;
    EXPECT_EQ(move.Flags,
              static_cast<unsigned long>(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(ReadBytes(folder / "made.jvt"), "new");
    EXPECT_EQ(ListFolder(folder.Path()), "made.jvt out.jvt");
}

// A replacement that fails leaves the old file under its own name, put back from the backup name
// where the failure left it there, and the run fails.
TEST_F(WindowsOutputFileTest, AReplacementThatFailsHalfWayPutsTheOldFileBack) {
    const DWORD failures[] = {ERROR_UNABLE_TO_MOVE_REPLACEMENT, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2,
                              ERROR_UNABLE_TO_REMOVE_REPLACED};
    for (const DWORD failure : failures) {
        SCOPED_TRACE(failure);
        WriteBytes(folder / "out.jvt", "old");
        ReplaceFailure = failure;
        std::error_code error;
        EXPECT_FALSE(CommitThroughTheStandIns(folder.Path(), "out.jvt", error));
        ReplaceFailure = 0;
        EXPECT_EQ(error, std::errc::permission_denied) << error.message();
        EXPECT_EQ(ReadBytes(folder / "out.jvt"), "old");
        EXPECT_EQ(ListFolder(folder.Path()), "out.jvt");
        EXPECT_FALSE(OutputPending());
        ASSERT_FALSE(Calls.empty());
        const bool putBack = failure == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
        ASSERT_EQ(Calls.size(), putBack ? 2u : 1u);
        if (putBack) {
            EXPECT_EQ(Calls[1].Function, "MoveFileExW");
            EXPECT_EQ(Calls[1].From, Calls[0].Backup);
            EXPECT_EQ(Calls[1].To, folder / "out.jvt");
        }
    }
}

} // namespace
} // namespace jvtmerge::test
