// The generator's seeded pairs, which the benchmarks time, merge to the very bytes that the engine
// wrote before it worked on the code page 932 bytes directly: their size and FNV-1a hash, as that
// engine gave them.
#include "merge/merge_run.h"
#include "test_support.h"
#include "timetable_generator.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace jvtmerge::test {
namespace {

std::uint64_t Fnv1a(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char b : bytes) {
        hash = (hash ^ static_cast<unsigned char>(b)) * 0x100000001b3u;
    }
    return hash;
}

struct PairCase {
    std::uint32_t Seed;
    int Trains;
    std::size_t Size;
    std::uint64_t Hash;
};

TEST(SeededPairs, MergeToTheBytesTheEarlierEngineWrote) {
    // The whole pair fills every table: 500 stations and 2000 trains each way.
    for (const PairCase& c : {PairCase{1, 1000, 5082045, 0xf07412b34022b09a},
                              PairCase{7, 250, 1281917, 0x86c8c94873f91506}}) {
        SCOPED_TRACE(c.Seed);
        generator::TimetablePair pair;
        ASSERT_TRUE(generator::GeneratePair(c.Seed, c.Trains, pair));
        TemporaryFolder folder;
        WriteBytes(folder / "up.jvt", pair.UpSide);
        WriteBytes(folder / "down.jvt", pair.DownSide);
        MergeWorkspace workspace;
        MemorySink sink;
        MergeOptions options;
        options.Output = &sink;
        const MergeResult result = RunMerge(
            workspace, {{folder / "up.jvt", folder / "down.jvt"}, folder / "out.jvt"}, options);
        ASSERT_EQ(result.Outcome, MergeOutcome::Merged);
        EXPECT_EQ(sink.Bytes.size(), c.Size);
        EXPECT_EQ(Fnv1a(sink.Bytes), c.Hash);
    }
}

} // namespace
} // namespace jvtmerge::test
