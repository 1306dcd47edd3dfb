// The output file itself: what it replaces only on commit, the temporary names it takes and
// passes over, what a target path resolves to and what it refuses, and on Windows how the new
// file is put in place.
#include "merge_run.h"
#include "output_file.h"
#include "pending_output.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace jvtmerge::test {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
};

TEST_F(OutputFileTest, ReplacesTheTargetOnlyOnCommitAndRemovesItselfOtherwise) {
    WriteBytes(folder / "out.jvt", "old");
    {
        OutputFile file;
        std::error_code error;
        ASSERT_FALSE(file.Open(folder / "out.jvt").Error);
        ASSERT_TRUE(file.Create(error)) << error.message();
        EXPECT_TRUE(OutputPending());
        ASSERT_TRUE(file.Write("new", error));
        EXPECT_EQ(ReadBytes(file.TemporaryPath()), "new");
        EXPECT_EQ(ReadBytes(folder / "out.jvt"), "old");
    }
    EXPECT_FALSE(OutputPending());
    EXPECT_EQ(ListFolder(folder.Path()), "out.jvt");
    EXPECT_EQ(ReadBytes(folder / "out.jvt"), "old");

    OutputFile file;
    std::error_code error;
    ASSERT_FALSE(file.Open(folder / "out.jvt").Error);
    ASSERT_TRUE(file.Create(error));
    ASSERT_TRUE(file.Write("new", error));
    ASSERT_TRUE(file.Commit(error)) << error.message();
    EXPECT_FALSE(OutputPending());
    EXPECT_EQ(ReadBytes(folder / "out.jvt"), "new");
    EXPECT_EQ(ListFolder(folder.Path()), "out.jvt");
}

// Names taken by others are passed over and never written through, even a link planted there
// to someone else's file (on POSIX systems: Windows lets no plain user make one).
TEST_F(OutputFileTest, TakesOnlyATemporaryNameNobodyHas) {
    static std::uint32_t next;
    next = 0; // the names 1, 2, 3, ... in every run of this test
#ifdef _WIN32
    WriteBytes(folder / "jvtmerge-00000001.tmp", "victim");
#else
    WriteBytes(folder / "victim", "victim");
    fs::create_symlink(folder / "victim", folder / "jvtmerge-00000001.tmp");
#endif
    WriteBytes(folder / "jvtmerge-00000002.tmp", "someone's");
    OutputFile file([] { return ++next; });
    std::error_code error;
    ASSERT_FALSE(file.Open(folder / "out.jvt").Error);
    ASSERT_TRUE(file.Create(error)) << error.message();
    EXPECT_EQ(file.TemporaryPath(), folder / "jvtmerge-00000003.tmp");
    ASSERT_TRUE(file.Write("new", error));
#ifndef _WIN32
    // Readable by its owner alone until it is complete.
    EXPECT_EQ(fs::status(file.TemporaryPath()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
#endif
    ASSERT_TRUE(file.Commit(error));
    // Through the link, where there is one: it still names the victim, which is unchanged.
    EXPECT_EQ(ReadBytes(folder / "jvtmerge-00000001.tmp"), "victim");
    EXPECT_EQ(ReadBytes(folder / "jvtmerge-00000002.tmp"), "someone's");
    EXPECT_EQ(ReadBytes(folder / "out.jvt"), "new");
}

struct TargetCase {
    const char* Name;
    std::function<fs::path(const fs::path&)> Make; // makes what the case needs; returns the path
    std::string Resolved;                          // the target's name in the folder, if any
    OutputRefusal Refusal;
    std::errc Error; // std::errc{} for none
};

TEST_F(OutputFileTest, ResolvesLinksAndRefusesWhatMustNotBeReplaced) {
    const auto file = [](const char* name) {
        return [name](const fs::path& dir) {
            WriteBytes(dir / name, "x");
            return dir / name;
        };
    };
#ifndef _WIN32
    // A symbolic link `name` to `target`, which may be missing.
    const auto link = [](const char* target, const char* name) {
        return [target, name](const fs::path& dir) {
            fs::create_symlink(target, dir / name);
            return dir / name;
        };
    };
#endif
    std::vector<TargetCase> cases = {
        {"new file", [](const fs::path& dir) { return dir / "new.jvt"; }, "new.jvt",
         OutputRefusal::None, std::errc{}},
        {"existing file", file("out.jvt"), "out.jvt", OutputRefusal::None, std::errc{}},
        {"folder",
         [](const fs::path& dir) {
             fs::create_directory(dir / "sub");
             return dir / "sub";
         },
         "sub", OutputRefusal::None, std::errc::is_a_directory},
        {"missing folder", [](const fs::path& dir) { return dir / "none" / "out.jvt"; }, "",
         OutputRefusal::None, std::errc::no_such_file_or_directory},
        {"a file as a folder",
         [](const fs::path& dir) {
             WriteBytes(dir / "f", "x");
             return dir / "f" / "out.jvt";
         },
         "", OutputRefusal::None, std::errc::not_a_directory},
        {"no file name", [](const fs::path& dir) { return dir / ""; }, "", OutputRefusal::None,
         std::errc::invalid_argument},
        {"read-only file",
         [](const fs::path& dir) {
             WriteBytes(dir / "ro.jvt", "x");
             fs::permissions(dir / "ro.jvt", fs::perms::owner_read | fs::perms::group_read |
                                                 fs::perms::others_read);
             return dir / "ro.jvt";
         },
         "ro.jvt", OutputRefusal::ReadOnly, std::errc{}},
#ifdef _WIN32
        {"device", [](const fs::path&) { return fs::path(L"NUL"); }, "", OutputRefusal::NotAFile,
         std::errc{}},
#else
        {"device", [](const fs::path&) { return fs::path("/dev/null"); }, "",
         OutputRefusal::NotAFile, std::errc{}},
        {"pipe",
         [](const fs::path& dir) {
             mkfifo((dir / "fifo").c_str(), 0600);
             return dir / "fifo";
         },
         "fifo", OutputRefusal::NotAFile, std::errc{}},
        {"link to a file",
         [](const fs::path& dir) {
             fs::create_directory(dir / "real");
             WriteBytes(dir / "real" / "target.jvt", "x");
             fs::create_symlink("real/target.jvt", dir / "link.jvt");
             fs::create_symlink("link.jvt", dir / "link2.jvt");
             return dir / "link2.jvt";
         },
         "real/target.jvt", OutputRefusal::None, std::errc{}},
        {"dangling link", link("made.jvt", "dangling.jvt"), "made.jvt", OutputRefusal::None,
         std::errc{}},
        {"link to a device", link("/dev/null", "null.jvt"), "", OutputRefusal::NotAFile,
         std::errc{}},
        {"link loop",
         [](const fs::path& dir) {
             fs::create_symlink("b", dir / "a");
             fs::create_symlink("a", dir / "b");
             return dir / "a";
         },
         "", OutputRefusal::None, std::errc::too_many_symbolic_link_levels},
#endif
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TemporaryFolder dir;
        const fs::path requested = c.Make(dir.Path());
        const std::string listing = ListFolder(dir.Path());
        const OutputTarget target = ResolveOutputTarget(requested);
        EXPECT_EQ(target.Refusal, c.Refusal);
        if (c.Error == std::errc{}) {
            EXPECT_FALSE(target.Error) << target.Error.message();
        } else {
            EXPECT_EQ(target.Error, c.Error) << target.Error.message();
        }
        if (!c.Resolved.empty()) {
            EXPECT_EQ(fs::weakly_canonical(target.Path), fs::weakly_canonical(dir / c.Resolved));
        }
        EXPECT_EQ(ListFolder(dir.Path()), listing);
        if (fs::exists(dir / "ro.jvt")) {
            fs::permissions(dir / "ro.jvt", fs::perms::owner_all); // so that the folder can go
        }
    }
}

#ifdef _WIN32
// Windows does not replace a file that another program holds open (POSIX systems do): the run
// fails, says so, and leaves both the old file and the folder as they were.
TEST_F(OutputFileTest, AnOutputHeldOpenElsewhereIsLeftAsItWas) {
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
#endif

#ifdef _WIN32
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

bool IsTemporaryName(const fs::path& path) {
    const std::wstring name = path.filename().native();
    return name.size() == 21 && name.starts_with(L"jvtmerge-") && name.ends_with(L".tmp") &&
           name.find_first_not_of(L"0123456789abcdef", 9) == 17;
}

// An existing file is replaced by ReplaceFileW, which keeps its DACL and attributes, with full
// paths and a backup name beside it, which is gone afterwards; a new one is moved into place.
TEST_F(OutputFileTest, ReplacesAnExistingFileWithReplaceFileAndFullPaths) {
    WriteBytes(folder / "out.jvt", "old");
    std::error_code error;
    ASSERT_TRUE(CommitThroughTheStandIns(folder.Path(), "out.jvt", error)) << error.message();
    ASSERT_EQ(Calls.size(), 1u);
    const PlacingCall& replace = Calls[0];
    EXPECT_EQ(replace.Function, "ReplaceFileW");
    EXPECT_EQ(replace.To, folder / "out.jvt");
    EXPECT_EQ(replace.From.parent_path(), folder.Path());
    EXPECT_TRUE(IsTemporaryName(replace.From)) << replace.From;
    EXPECT_EQ(replace.Backup.parent_path(), folder.Path());
    EXPECT_TRUE(IsTemporaryName(replace.Backup)) << replace.Backup;
    EXPECT_NE(replace.Backup, replace.From);
    EXPECT_EQ(replace.Flags, 0u);
    EXPECT_EQ(ReadBytes(folder / "out.jvt"), "new");
    EXPECT_EQ(ListFolder(folder.Path()), "out.jvt");

    ASSERT_TRUE(CommitThroughTheStandIns(folder.Path(), "made.jvt", error)) << error.message();
    ASSERT_EQ(Calls.size(), 1u);
    const PlacingCall& move = Calls[0];
    EXPECT_EQ(move.Function, "MoveFileExW");
    EXPECT_EQ(move.To, folder / "made.jvt");
    EXPECT_EQ(move.From.parent_path(), folder.Path());
    EXPECT_TRUE(IsTemporaryName(move.From)) << move.From;
    EXPECT_EQ(move.Flags,
              static_cast<unsigned long>(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(ReadBytes(folder / "made.jvt"), "new");
    EXPECT_EQ(ListFolder(folder.Path()), "made.jvt out.jvt");
}

// A replacement that fails leaves the old file under its own name, put back from the backup name
// where the failure left it there, and the run fails.
TEST_F(OutputFileTest, AReplacementThatFailsHalfWayPutsTheOldFileBack) {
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
#endif

} // namespace
} // namespace jvtmerge::test
