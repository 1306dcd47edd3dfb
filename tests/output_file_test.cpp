// The output file itself: what it replaces only on commit, the temporary names it takes and
// passes over, and what a target path resolves to and what it refuses. (How Windows puts the new
// file in place is output_file_win32_test's.)
#include "output/output_file.h"
#include "system/pending_output.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#ifndef _WIN32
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

} // namespace
} // namespace jvtmerge::test
