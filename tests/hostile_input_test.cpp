// Hostile but decodable input: huge lines, odd characters, endless sections and records, and files
// at and just past every capacity. Each ends with its exit status, in time linear in its size.
#include "merge/merge_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace jvtmerge::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Linear work on the largest of these inputs takes under two seconds, even under the
// sanitizers; a step quadratic in their size would take minutes.
constexpr auto LinearTimeBudget = std::chrono::seconds(10);

// Ends the process when a run goes on far past the budget, so that a step quadratic in the input
// fails its row within seconds instead of hanging the suite.
class Watchdog {
public:
    explicit Watchdog(const char* name)
        : thread_([this, name] {
              std::unique_lock lock(mutex_);
              if (!stopped_.wait_for(lock, 3 * LinearTimeBudget, [this] { return done_; })) {
                  std::fprintf(stderr, "%s: still running at three times its time budget\n", name);
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        stopped_.notify_one();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool done_ = false;
    std::thread thread_; // last, so that it starts once the rest is ready
};

std::u16string Number(int n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

std::u16string Repeat(std::u16string_view text, int times) {
    std::u16string out;
    out.reserve(text.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) {
        out.append(text);
    }
    return out;
}

// "[駅]" and `count` stations named with `prefix`, then the closing empty line.
std::u16string Stations(std::u16string_view prefix, int count) {
    std::u16string out = u"[駅]\r\n";
    for (int k = 1; k <= count; ++k) {
        out.append(prefix).append(Number(k)).append(u",0\r\n");
    }
    return out + u"\r\n";
}

std::u16string LineTypes(int count) {
    std::u16string out = u"[線種]\r\n";
    for (int k = 1; k <= count; ++k) {
        out.append(u"種別").append(Number(k)).append(u",0,0\r\n");
    }
    return out + u"\r\n";
}

// One train record on one line: four head fields and `times` times, then `tail` as it stands.
std::u16string Train(int number, int times, std::u16string_view tail = u"") {
    std::u16string out = Number(number) + u",普通,0,0";
    for (int k = 1; k <= times; ++k) {
        out.append(u",").append(Number(600 + k));
    }
    return out.append(tail).append(u"\r\n");
}

// A train section of `count` trains, each with `times` times and a remark on a line of its own.
std::u16string Trains(std::u16string_view header, int count, int times) {
    std::u16string out(header);
    out.append(u"\r\n");
    for (int t = 1; t <= count; ++t) {
        out.append(Train(t, times, u",\\\r\n\t%備考"));
    }
    return out + u"\r\n";
}

std::u16string Title(std::u16string_view title) {
    return u"[Korvel]\r\n" + std::u16string(title) + u"\r\n\r\n";
}

// A file at the capacities' halves: two of them fill every table.
std::u16string HalfFull(std::u16string_view prefix) {
    return Title(prefix) + Stations(prefix, MaxStations / 2) + LineTypes(MaxLineTypes) +
           Trains(u"[下り]", MaxTrainsPerDirection / 2, MaxTimeColumns / 2) +
           Trains(u"[上り]", MaxTrainsPerDirection / 2, MaxTimeColumns / 2);
}

using Builder = std::function<std::string()>;

Builder Text(std::function<std::u16string()> build) {
    return [build] { return Cp932(build()); };
}

// The rows of the tables below print as their Name where a check fails.
using test::PrintTo;

struct HostileCase {
    const char* Name;
    Builder Up;
    Builder Down; // none: the run has no down-side file
    ExitStatus Status;
    // Each must appear in the message the run ended with, its text or its detail.
    std::vector<std::string> MessageParts;
    // The merged file, merged again on its own, must come back byte for byte.
    bool ReadsBack = false;
};

class HostileInputTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInputTest, EndsWithItsStatusInLinearTime) {
    const HostileCase& row = GetParam();
    TemporaryFolder folder;
    MergePaths paths{{folder / "up.jvt"}, folder / "out.jvt"};
    WriteBytes(paths.InputPaths[0], row.Up());
    if (row.Down) {
        paths.InputPaths.push_back(folder / "down.jvt");
        WriteBytes(paths.InputPaths[1], row.Down());
    }

    MergeWorkspace workspace;
    std::size_t warnings = 0;
    const auto started = std::chrono::steady_clock::now();
    MergeResult result;
    {
        const Watchdog watchdog(row.Name);
        MergeOptions options;
        options.ShowWarnings = [&](const std::vector<MergeProblem>& shown) {
            warnings += shown.size();
        };
        result = RunMerge(workspace, paths, options);
    }
    const auto elapsed = std::chrono::steady_clock::now() - started;

    EXPECT_LT(elapsed, LinearTimeBudget);
    EXPECT_EQ(ExitStatusFor(result.Outcome), row.Status);
    EXPECT_EQ(warnings, row.Status == ExitMergedWithWarning ? 1u : 0u);
    const MergeMessage message = RenderMessage(result.Problem);
    const std::string shown = message.Text + "\n" + message.Detail;
    for (const std::string& part : row.MessageParts) {
        EXPECT_NE(shown.find(part), std::string::npos) << "missing «" << part << "» in\n" << shown;
    }
    // A message shows a line cut short and never a byte that would end or garble it on a terminal.
    EXPECT_LT(shown.size(), 1000u);
    const auto control = std::find_if(shown.begin(), shown.end(), [](char c) {
        return (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') || c == 0x7F;
    });
    EXPECT_EQ(control, shown.end()) << "control character at " << control - shown.begin();

    if (row.Status == ExitNotWritten) {
        EXPECT_FALSE(fs::exists(paths.OutputPath));
        EXPECT_EQ(ListFolder(folder.Path()), row.Down ? "down.jvt up.jvt" : "up.jvt");
        return;
    }
    ASSERT_TRUE(fs::exists(paths.OutputPath));
    if (row.ReadsBack) {
        const std::string merged = ReadBytes(paths.OutputPath);
        const MergePaths again{{paths.OutputPath}, folder / "again.jvt"};
        EXPECT_EQ(RunMerge(workspace, again).Outcome, MergeOutcome::Merged);
        EXPECT_EQ(ReadBytes(again.OutputPath), merged);
    }
}

constexpr int Megabytes = 1024 * 1024;

const HostileCase HostileCases[] = {
    {"StationLineOfSeveralMegabytes",
     Text([] { return u"[駅]\r\n" + Repeat(u"長", 4 * Megabytes) + u",0\r\n"; }),
     {},
     ExitMerged,
     {},
     true},
    {"TimeOfSeveralMegabytes",
     Text([] {
         return Stations(u"駅", 2) + u"[下り]\r\na,b,c,d,1," + Repeat(u"長", 4 * Megabytes) +
                u",%備考";
     }),
     {},
     ExitMerged,
     {},
     true},
    {"TrainLineOfMillionsOfTimes",
     Text([] { return u"[下り]\r\na,b,c,d," + Repeat(u"1,", 3 * Megabytes); }),
     {},
     ExitNotWritten,
     {"時刻の欄が上限の 500 列を超えます", "2 行目"}},
    {"FirstLineOfSeveralMegabytesIsShownCut",
     Text([] { return Repeat(u"ソ", 4 * Megabytes); }),
     {},
     ExitMergedWithWarning,
     {"上り側ファイルが異常です", "1 行目：ソソソ", "…"}},
    {"OnlyBackslashesAndTabs",
     [] { return std::string(2 * Megabytes, '\\') + std::string(Megabytes, '\t'); },
     {},
     ExitMergedWithWarning,
     {"上り側ファイルが異常です", "1 行目：\\\\\\"}},
    {"BackslashesAndTabsInsideTrainRecords",
     Text([] {
         return Stations(u"駅", 6) + u"[上り]\r\n" +
                Repeat(u"\\,\t\\,\\\t,\t\\\t,\t\\,\\\r\n\t\\\r\n\t\\\t\r\n", MaxTrainsPerDirection);
     }),
     {},
     ExitMerged,
     {}},
    {"NulBytesAreText",
     Text([] {
         return u"[Korvel]\r\n\0\r\n\r\n[駅]\r\n\0,\0\r\n\r\n[下り]\r\n\0,\0,\0,\0,\0\r\n"s +
                std::u16string(Megabytes, u'\0');
     }),
     {},
     ExitMerged,
     {},
     true},
    {"OnlyNulBytesAndTerminalControls",
     [] {
         std::string bytes;
         for (int i = 0; i < Megabytes / 8; ++i) {
             bytes += "\0\x1B[2J\a\x7F\b"s;
         }
         return bytes;
     },
     {},
     ExitMergedWithWarning,
     {"上り側ファイルが異常です", "1 行目：\xEF\xBF\xBD\xEF\xBF\xBD[2J\xEF\xBF\xBD"}},
    {"ThousandsOfRepeatedSections",
     Text([] {
         return Repeat(
                    u"[Korvel]\r\n題\r\n\r\n[駅]\r\n\r\n[線種]\r\n\r\n[下り]\r\n\r\n[上り]\r\n\r\n",
                    100000) +
                Title(u"最後");
     }),
     {},
     ExitMerged,
     {},
     true},
    {"RecordContinuedOverThousandsOfLines",
     Text([] {
         return Stations(u"駅", 2) + u"[下り]\r\na,b,c,d,1,\\\r\n" + Repeat(u"\t\\\r\n", 300000) +
                u"\t2\r\n";
     }),
     {},
     ExitMerged,
     {},
     true},
    {"RecordContinuedPastTheLastTimeColumn",
     Text([] { return u"[下り]\r\na,b,c,d,\\\r\n" + Repeat(u"\t1,\\\r\n", 300000); }),
     {},
     ExitNotWritten,
     {"上り側ファイルを併合できません", "時刻の欄が上限の 500 列", "503 行目：\t1"}},

    // Capacities: exactly at each one is merged, one past it stops the run and names it.
    {"TwoFilesThatFillEveryTableReadBack",
     Text([] { return HalfFull(u"北"); }),
     Text([] { return HalfFull(u"南"); }),
     ExitMerged,
     {},
     true},
    {"StationsAtCapacity",
     Text([] { return Stations(u"駅", MaxStations); }),
     {},
     ExitMerged,
     {},
     true},
    {"StationsPastCapacityInTheUpSideFile",
     Text([] { return Stations(u"駅", MaxStations + 1); }),
     {},
     ExitNotWritten,
     {"上り側ファイルを併合できません：駅の数が上限の 500 を超えます", "up.jvt",
      "502 行目：駅501,0"}},
    {"StationsPastCapacityInBothFilesTogether",
     Text([] { return Stations(u"北", 250); }),
     Text([] { return Stations(u"南", 251); }),
     ExitNotWritten,
     {"下り側ファイルを併合できません：駅の数が上限の 500 を超えます", "down.jvt",
      "252 行目：南251,0"}},
    {"LineTypesAtCapacity", Text([] { return LineTypes(MaxLineTypes); }), {}, ExitMerged, {}, true},
    {"LineTypesPastCapacity",
     Text([] { return LineTypes(MaxLineTypes + 1); }),
     {},
     ExitNotWritten,
     {"上り側ファイルを併合できません：線種の数が上限の 18 を超えます", "20 行目：種別19,0,0"}},
    {"DownSideLineTypesAreDroppedSoTheyHaveNoCapacity",
     Text([] { return LineTypes(MaxLineTypes); }),
     Text([] { return LineTypes(100); }),
     ExitMerged,
     {},
     true},
    {"TrainsAtCapacity",
     Text([] {
         return Stations(u"駅", 3) + Trains(u"[下り]", MaxTrainsPerDirection, 3) +
                Trains(u"[上り]", MaxTrainsPerDirection, 3);
     }),
     {},
     ExitMerged,
     {},
     true},
    {"DownTrainsPastCapacity",
     Text([] { return Trains(u"[下り]", MaxTrainsPerDirection + 1, 1); }),
     {},
     ExitNotWritten,
     {"上り側ファイルを併合できません：下り列車の数が上限の 2000 を超えます", "4002 行目：2001,"}},
    {"UpTrainsPastCapacityInBothFilesTogether",
     Text([] { return Stations(u"北", 1) + Trains(u"[上り]", 1000, 1); }),
     Text([] { return Trains(u"[上り]", 1001, 1); }),
     ExitNotWritten,
     {"下り側ファイルを併合できません：上り列車の数が上限の 2000 を超えます", "2002 行目：1001,"}},
    // Every time of every train past the stations, as a file without any has them: each is
    // counted, in time linear in the times, and only the first of each record is written.
    {"EveryTimePastTheStations",
     Text([] {
         return Trains(u"[下り]", MaxTrainsPerDirection, MaxTimeColumns) +
                Trains(u"[上り]", MaxTrainsPerDirection, MaxTimeColumns);
     }),
     {},
     ExitMergedWithWarning,
     {"上り側ファイルが異常です", "2 行目：1,普通,0,0,601,602,", "列車 4000 本、時刻 2000000 個",
      "ただ一つの時刻として書き出すもの 4000 個", "書き出さないもの 1996000 個"}},
    {"TrainWithTimesInEveryColumn",
     Text([] { return Stations(u"駅", MaxStations) + u"[下り]\r\n" + Train(1, MaxTimeColumns); }),
     {},
     ExitMerged,
     {},
     true},
    {"TrainWithOneTimePastTheLastColumn",
     Text([] { return u"[下り]\r\n" + Train(1, MaxTimeColumns + 1); }),
     {},
     ExitNotWritten,
     {"上り側ファイルを併合できません：時刻の欄が上限の 500 列を超えます", "2 行目：1,普通"}},
    {"DownSideTrainPastTheColumnsTheUpSideLeft",
     Text([] { return Stations(u"北", 300); }),
     Text([] { return u"[上り]\r\n" + Train(1, 201); }),
     ExitNotWritten,
     {"下り側ファイルを併合できません：時刻の欄が上限の 500 列を超えます", "down.jvt", "2 行目"}},

    // Neither a remark nor a continuation mark is a time, so both may stand past the last column.
    {"RemarkAfterTheLastColumn",
     Text([] { return Stations(u"駅", MaxStations) + u"[下り]\r\n" + Train(1, 500, u",%備考"); }),
     {},
     ExitMerged,
     {},
     true},
    {"RemarkOnItsOwnLineAfterTheLastColumn",
     Text([] {
         return Stations(u"駅", MaxStations) + u"[下り]\r\n" + Train(1, 500, u",\\\r\n\t%備考");
     }),
     {},
     ExitMerged,
     {},
     true},
    {"ContinuedTimePastTheLastColumn",
     Text([] { return u"[下り]\r\n" + Train(1, 500, u",\\\r\n\t1101"); }),
     {},
     ExitNotWritten,
     {"時刻の欄が上限の 500 列を超えます", "3 行目：\t1101"}},
    // A mark that no line continues stays a time, and one past the last column would be lost.
    {"ContinuationMarkPastTheLastColumnThatTheSectionEnds",
     Text([] { return u"[下り]\r\n" + Train(1, 500, u",\\\r\n") + u"[上り]\r\n"; }),
     {},
     ExitNotWritten,
     {"時刻の欄が上限の 500 列を超えます", "2 行目：1,普通"}},
    {"ContinuationMarkPastTheLastColumnThatTheFileEnds",
     Text([] { return u"[下り]\r\n" + Train(1, 500, u",\\"); }),
     {},
     ExitNotWritten,
     {"時刻の欄が上限の 500 列を超えます", "2 行目：1,普通"}},
};

INSTANTIATE_TEST_SUITE_P(Rows, HostileInputTest, ::testing::ValuesIn(HostileCases), RowName{});

} // namespace
} // namespace jvtmerge::test
