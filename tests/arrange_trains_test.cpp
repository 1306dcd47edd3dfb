// Arranging the merged trains: pairing by train number, joining pairs, the order of the first
// clock times, and the report on joining, each checked on the bytes of the merged file.
#include "merge/merge_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace jvtmerge::test {
namespace {

using Lines = std::vector<std::u16string_view>;

// The up-side file has the stations A and B (columns 1 and 2 of the merged file), the down-side
// file C and D (columns 3 and 4); each holds `trains` in the section of `direction`.
std::string File(bool upSide, Direction direction, const Lines& trains, const Lines& after = {}) {
    return Cp932Lines({u"[駅]", upSide ? u"A,1" : u"C,1", upSide ? u"B,1" : u"D,1", u"",
                       direction == Direction::Down ? u"[下り]" : u"[上り]"}) +
           Cp932Lines(trains) + Cp932Lines(after);
}

// The records of one direction's section in merged bytes, one line each.
std::string Section(const std::string& merged, Direction direction) {
    // The line end is part of the search text, so only a header that ends its line matches, and
    // `from` lands on the first record.
    const std::string header = Cp932(direction == Direction::Down ? u"[下り]\r\n" : u"[上り]\r\n");
    const std::size_t start = merged.find(header);
    if (start == std::string::npos) {
        // A missing header gives a text that no expected section equals, so it can't pass for a
        // section without records.
        return "no section";
    }
    const std::size_t from = start + header.size();
    const std::size_t end = merged.find("\r\n\r\n", from);
    // The first empty line after the header ends the section. The match begins at the last
    // record's own line end, so 2 bytes more keep that line end, as Cp932Lines puts one after each
    // expected line. A section that runs to the end of the bytes is taken whole.
    return merged.substr(from, end == std::string::npos ? std::string::npos : end - from + 2);
}

// GoogleTest builds a new fixture for each test, but all merges within one test share the folder,
// the workspace and the sink. Cases after the first therefore also show that nothing of an earlier
// run leaks into the next.
class ArrangeTest : public ::testing::Test {
protected:
    // The order of the input paths decides the roles: the first is the up-side file, whose
    // stations become columns 1 and 2. The output path must still be given, though the bytes are
    // taken from the sink.
    MergeResult Merge(const std::string& up, const std::string& down, const ArrangeOptions& arrange,
                      bool checkOnly = false) {
        WriteBytes(folder / "up.jvt", up);
        WriteBytes(folder / "down.jvt", down);
        MergeOptions options;
        options.Output = &sink;
        options.Arrange = arrange;
        options.CheckOnly = checkOnly;
        // The sink outlives a merge. Without this, a check-only run would still show the bytes of
        // the run before it, and the test that expects none would fail.
        sink.Bytes.clear();
        return RunMerge(workspace, {{folder / "up.jvt", folder / "down.jvt"}, folder / "out.jvt"},
                        options);
    }

    TemporaryFolder folder;
    MergeWorkspace workspace;
    MemorySink sink;
};

// Pairing alone moves records next to each other and joins none. `field` counts from 1, so 2 takes
// the number from the second head field.
ArrangeOptions Pairing(int field = 1) {
    ArrangeOptions options;
    options.SameTrainNumber = true;
    options.TrainNumberField = field;
    return options;
}

// SameTrainNumber is left at its default. The cases that refuse a join still expect the two
// records side by side, so joining has to pair by number without that option.
ArrangeOptions Joining() {
    ArrangeOptions options;
    options.MergeTrains = true;
    return options;
}

// Takes the options by value and adds to them, so that rules can be combined, as in
// ByTime(Joining()).
ArrangeOptions ByTime(ArrangeOptions options = {}) {
    options.SortByTime = true;
    return options;
}

// One row of the table test. The lists hold lines, not records: a record with a continuation or a
// remark can take two entries, the second beginning with a tab.
struct ArrangeCase {
    const char* Name;
    ArrangeOptions Options;
    Direction Way;
    Lines UpSide;   // the up-side file's trains
    Lines DownSide; // the down-side file's trains
    Lines Expected; // the merged section's records
    // Times past the up-side file's two stations are warned of, where they stand.
    MergeOutcome Outcome = MergeOutcome::Merged;
};

TEST_F(ArrangeTest, EachRuleOnTheMergedRecords) {
    using enum Direction;
    // Reading a row: four head fields, then the times. A down-side train's cells move two columns
    // to the right, so `3M,d,0,0,800` is expected as `3M,d,0,0,,,800,`. In the first case the
    // up-side 1M trains a and c take the down-side ones e and f in turn; g finds no partner left
    // and goes to the end, behind 3M, which stood before it in its file. Where an up-side train
    // has a third time, that time lands under C, the down-side file's first station, which is how
    // two files can collide under one station.
    const std::vector<ArrangeCase> cases = {
        {"repeated numbers pair in order; unpaired down-side trains follow in theirs",
         Pairing(),
         Down,
         {u"1M,a,0,0,600", u"2M,b,0,0,610", u"1M,c,0,0,700"},
         {u"3M,d,0,0,800", u"1M,e,0,0,620", u"1M,f,0,0,720", u"1M,g,0,0,900"},
         {u"1M,a,0,0,600,,,", u"1M,e,0,0,,,620,", u"2M,b,0,0,610,,,", u"1M,c,0,0,700,,,",
          u"1M,f,0,0,,,720,", u"3M,d,0,0,,,800,", u"1M,g,0,0,,,900,"}},
        {"an empty number never pairs",
         Joining(),
         Down,
         {u",a,0,0,600"},
         {u"9M,a,0,0,700", u",a,0,0,610"},
         {u",a,0,0,600,,,", u"9M,a,0,0,,,700,", u",a,0,0,,,610,"}},
        {"a joined pair is one record with the cells of both",
         Joining(),
         Down,
         {u"1M,普通,0,0,600,605", u"2M,普通,0,0,630,635"},
         {u"2M,普通,0,0,640,645", u"1M,普通,0,0,610,\\", u"\t615"},
         {u"1M,普通,0,0,600,605,610,615", u"2M,普通,0,0,630,635,640,645"}},
        {"head fields that differ keep the pair as two records",
         Joining(),
         Down,
         {u"1M,普通,0,0,600", u"2M,普通,0,0,700"},
         {u"2M,普通,0,1,710", u"1M,快速,0,0,610"},
         {u"1M,普通,0,0,600,,,", u"1M,快速,0,0,,,610,", u"2M,普通,0,0,700,,,",
          u"2M,普通,0,1,,,710,"}},
        {"remarks that differ keep the pair as two records",
         Joining(),
         Down,
         {u"1M,普通,0,0,600,%平日"},
         {u"1M,普通,0,0,610,%休日"},
         {u"1M,普通,0,0,600,,,,\\", u"\t%平日", u"1M,普通,0,0,,,610,,\\", u"\t%休日"}},
        {"a time under the same station in both keeps the pair as two records",
         Joining(),
         Down,
         {u"1M,普通,0,0,600,605,610"},
         {u"1M,普通,0,0,611,615"},
         {u"1M,普通,0,0,600,605,610,", u"1M,普通,0,0,,,611,615"},
         MergeOutcome::MergedWithWarning},
        {"empty cells under one station do not stop a join, a mark that is not a time does",
         Joining(),
         Down,
         {u"1M,普通,0,0,600,レ,,", u"2M,普通,0,0,600,605,レ"},
         {u"1M,普通,0,0,,610", u"2M,普通,0,0,610"},
         {u"1M,普通,0,0,600,レ,,610", u"2M,普通,0,0,600,605,レ,", u"2M,普通,0,0,,,610,"},
         MergeOutcome::MergedWithWarning},
        {"the remark of either is carried over, and equal ones join",
         Joining(),
         Down,
         {u"1M,x,0,0,600", u"2M,x,0,0,700,%r", u"3M,x,0,0,800,%s"},
         {u"1M,x,0,0,610,%q", u"2M,x,0,0,710", u"3M,x,0,0,810,%s"},
         {u"1M,x,0,0,600,,610,,\\", u"\t%q", u"2M,x,0,0,700,,710,,\\", u"\t%r",
          u"3M,x,0,0,800,,810,,\\", u"\t%s"}},
        {"up trains join too",
         Joining(),
         Up,
         {u"2M,x,0,0,720,710"},
         {u"2M,x,0,0,705,700"},
         {u"2M,x,0,0,720,710,705,700"}},
        {"down trains are read from the first station on",
         ByTime(),
         Down,
         {u"b,x,0,0,750,810", u"a,x,0,0,800,700"},
         {},
         {u"b,x,0,0,750,810,,", u"a,x,0,0,800,700,,"}},
        {"up trains are read from the last station back",
         ByTime(),
         Up,
         {u"b,x,0,0,750,810", u"a,x,0,0,800,700"},
         {u"c,x,0,0,,805"},
         {u"a,x,0,0,800,700,,", u"c,x,0,0,,,,805", u"b,x,0,0,750,810,,"}},
        {"the day starts at 03:00",
         ByTime(),
         Down,
         {u"a,x,0,0,0030", u"b,x,0,0,2350", u"c,x,0,0,2510", u"d,x,0,0,0300", u"e,x,0,0,259"},
         {},
         {u"d,x,0,0,0300,,,", u"b,x,0,0,2350,,,", u"a,x,0,0,0030,,,", u"c,x,0,0,2510,,,",
          u"e,x,0,0,259,,,"}},
        {"an arrival/departure cell counts with its arrival",
         ByTime(),
         Down,
         {u"a,x,0,0,0601", u"b,x,0,0,0600/0603"},
         {},
         {u"b,x,0,0,0600/0603,,,", u"a,x,0,0,0601,,,"}},
        {"equal times keep their order; trains without one come last in theirs",
         ByTime(),
         Down,
         {u"a,x,0,0,レ", u"b,x,0,0,700", u"c,x,0,0,,"},
         {u"d,x,0,0,700", u"e,x,0,0,||,||", u"f,x,0,0,600"},
         {u"f,x,0,0,,,600,", u"b,x,0,0,700,,,", u"d,x,0,0,,,700,", u"a,x,0,0,レ,,,", u"c,x,0,0,,,,",
          u"e,x,0,0,,,||,||"}},
        {"only times under the merged stations count",
         ByTime(),
         Down,
         {u"a,x,0,0,700", u"b,x,0,0,,,,,600"},
         {},
         {u"a,x,0,0,700,,,", u"b,x,0,0,,,,"},
         MergeOutcome::MergedWithWarning},
        {"a pair moves as one unit, under the first time of its first record that has one",
         ByTime(Pairing()),
         Down,
         {u"1M,x,0,0,900", u"2M,x,0,0,850", u"3M,x,0,0,レ"},
         {u"3M,x,0,0,,800", u"1M,x,0,0,800"},
         {u"3M,x,0,0,レ,,,", u"3M,x,0,0,,,,800", u"2M,x,0,0,850,,,", u"1M,x,0,0,900,,,",
          u"1M,x,0,0,,,800,"}},
        {"a joined record sorts under its first time of either row",
         ByTime(Joining()),
         Up,
         {u"1M,x,0,0,900,850", u"2M,x,0,0,830,825"},
         {u"1M,x,0,0,810,800"},
         {u"1M,x,0,0,900,850,810,800", u"2M,x,0,0,830,825,,"}},
        {"another number field",
         Pairing(2),
         Down,
         {u"a,1M,0,0,600", u"b,2M,0,0,700"},
         {u"a,2M,0,0,710", u"c,1M,0,0,610"},
         {u"a,1M,0,0,600,,,", u"c,1M,0,0,,,610,", u"b,2M,0,0,700,,,", u"a,2M,0,0,,,710,"}},
        {"a number field past the head fields names none, not the remark",
         Pairing(5),
         Down,
         {u"1M,x,0,0,600,%r", u"2M,x,0,0,700"},
         {u"3M,x,0,0,610,%r"},
         {u"1M,x,0,0,600,,,,\\", u"\t%r", u"2M,x,0,0,700,,,", u"3M,x,0,0,,,610,,\\", u"\t%r"}},
    };
    for (const ArrangeCase& c : cases) {
        // All cases share the same assertions, so the name is what tells a failing one apart.
        SCOPED_TRACE(c.Name);
        const MergeResult result =
            Merge(File(true, c.Way, c.UpSide), File(false, c.Way, c.DownSide), c.Options);
        // An unexpected outcome ends the whole test, not just this case, so the cases after it are
        // not run.
        ASSERT_EQ(result.Outcome, c.Outcome);
        EXPECT_EQ(Utf16(Section(sink.Bytes, c.Way)), Utf16(Cp932Lines(c.Expected)));
        // A record's remark line is no train of its own.
        const auto records =
            std::count_if(c.Expected.begin(), c.Expected.end(),
                          [](std::u16string_view line) { return !line.starts_with(u'\t'); });
        // The counts are of records written, not trains read: the case that joins two pairs reads
        // four trains and expects 2.
        EXPECT_EQ(c.Way == Direction::Down ? result.DownTrainCount : result.UpTrainCount, records);
    }
}

// Equal times must come out in reading order. A sort that isn't stable can still do that by chance
// on a short list, since common implementations use insertion sort for small ranges; 60 trains
// make such luck unlikely.
TEST_F(ArrangeTest, ManyEqualTimesKeepTheirOrder) {
    std::vector<std::u16string> trains;
    std::u16string expected;
    for (int t = 0; t < 60; ++t) {
        const std::string digits = std::to_string(t);
        const std::u16string number(digits.begin(), digits.end());
        // Each train has its own number, so any swap shows. The 20 multiples of three carry a mark
        // that is no clock time, the other 40 the same time.
        trains.push_back(number + (t % 3 == 0 ? u",x,0,0,レ" : u",x,0,0,700"));
    }
    // The first pass collects the trains with a time, the second those without, each in reading
    // order: 1, 2, 4, 5 and so on up to 59, then 0, 3, 6 up to 57.
    for (const int first : {1, 0}) {
        for (int t = 0; t < 60; ++t) {
            if ((t % 3 != 0) == (first == 1)) {
                // The input has one cell and the merged record four, hence three more commas.
                expected += trains[static_cast<std::size_t>(t)] + u",,,\r\n";
            }
        }
    }
    // The list holds views into `trains`, so it is made only once that vector is complete: growing
    // it would move the strings and leave the views dangling.
    const Lines lines(trains.begin(), trains.end());
    Merge(File(true, Direction::Down, lines), File(false, Direction::Down, {}), ByTime());
    EXPECT_EQ(Utf16(Section(sink.Bytes, Direction::Down)), expected);
}

// The place is relative to 12:00 in a day that starts at 03:00, so a time shortly after midnight
// counts as After.
enum class Place { Before, After, Nowhere };

// Sorted among a train without times and one at 12:00, a train whose only cell is `Cell` comes
// before the latter, after it, or last when the cell holds no clock time.
struct ClockCase {
    std::u16string_view Cell;
    Place Expected;
};

TEST_F(ArrangeTest, WhatACellMustHoldToCountAsAClockTime) {
    using enum Place;
    // Taken together, the cells accept three or four ASCII digits from the very start of the cell,
    // with at most one colon before the minutes, hours up to 29 and minutes up to 59. Text after
    // the time does no harm, but a further digit does: `12345` and `12:345` are no times. `123` is
    // 1:23, late in the timetable day, and so comes after noon.
    const std::vector<ClockCase> cases = {
        {u"600", Before},   {u"0600", Before},   {u"6:00", Before},      {u"06:00", Before},
        {u"123", After},    {u"600レ", Before},  {u"0600/0603", Before}, {u"1230", After},
        {u"2959", After},   {u"0000", After},    {u"レ", Nowhere},       {u"||", Nowhere},
        {u"", Nowhere},     {u"12345", Nowhere}, {u"６００", Nowhere},   {u"x600", Nowhere},
        {u" 600", Nowhere}, {u"60", Nowhere},    {u"6:0", Nowhere},      {u"12:345", Nowhere},
        {u"3000", Nowhere}, {u"2960", Nowhere},  {u"6::00", Nowhere},    {u"-600", Nowhere},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(Utf8Of(c.Cell));
        // The tested train is read between the other two. The list passed to File only views this
        // string, so it must live until the merge has been set up.
        const std::u16string tested = u"b,x,0,0," + std::u16string(c.Cell);
        Merge(File(true, Direction::Down, {u"a,x,0,0,", tested, u"c,x,0,0,1200"}),
              File(false, Direction::Down, {}), ByTime());
        const std::string section = Section(sink.Bytes, Direction::Down);
        // Positions in the section stand for the order of the records. The three possible orders
        // are b, c, a for Before, c, b, a for After and c, a, b for Nowhere.
        const std::size_t a = section.find("a,x");
        const std::size_t b = section.find("b,x");
        const std::size_t noon = section.find("c,x");
        // A train that was lost would give npos, the largest position, and would pass the checks
        // below as Nowhere.
        ASSERT_NE(b, std::string::npos);
        EXPECT_EQ(b < noon, c.Expected == Before);
        // Neither a nor a tested cell without a clock time can be sorted, so those two keep their
        // reading order, a first. Any clock time puts b ahead of a.
        EXPECT_EQ(b > a, c.Expected == Nowhere);
        EXPECT_LT(noon, a);
    }
}

TEST_F(ArrangeTest, TheReportCountsEachRefusedPairUnderItsFirstFailingCheck) {
    // Several pairs break more than one rule, so that the order of the checks shows: 4M differs in
    // head fields and remark, 5M in head fields and also collides under C, 6M differs in its
    // remark and also collides there.
    const std::string up =
        File(true, Direction::Down,
             {u"1M,x,0,0,600", u"2M,x,0,0,600,%a", u"3M,x,0,0,600,601,602", u"4M,x,0,0,600,%a",
              u"5M,x,0,0,600,601,602", u"6M,x,0,0,600,601,602,%a", u"7M,x,0,0,600"},
             {u"", u"[上り]", u"8M,x,0,0,700"});
    // The 700 of 7M stands in the second cell, under D, so nothing is in its way. 9M has no
    // partner; it is written, but belongs to no count of the report.
    const std::string down =
        File(false, Direction::Down,
             {u"1M,x,0,0,610", u"2M,x,0,0,610,%b", u"3M,x,0,0,610", u"4M,y,0,0,610,%b",
              u"5M,y,0,0,610", u"6M,x,0,0,610,%b", u"7M,x,0,0,,700"},
             {u"", u"[上り]", u"8M,x,0,0,710", u"9M,x,0,0,720"});
    // Both runs must give the same counts and warnings: a check-only run arranges just as a real
    // one does and only leaves out the writing.
    for (const bool checkOnly : {false, true}) {
        SCOPED_TRACE(checkOnly);
        const MergeResult result = Merge(up, down, Joining(), checkOnly);
        // The third times of 3M, 5M and 6M stand past the up-side file's two stations, under C.
        ASSERT_EQ(result.Outcome, MergeOutcome::MergedWithWarning);
        ASSERT_EQ(result.Warnings.size(), 1u);
        EXPECT_EQ(result.Problem.What, ProblemKind::TimesPastStations);
        EXPECT_EQ(result.Problem.TimesUnderLaterStations, 3);
        // 1M and 7M joined; 4M and 5M fail on their head fields first, 2M and 6M on their remarks,
        // 3M on a time.
        EXPECT_EQ(result.Arrangement.Down.Joined, 2);
        EXPECT_EQ(result.Arrangement.Down.HeadFieldsDiffer, 2);
        EXPECT_EQ(result.Arrangement.Down.RemarksDiffer, 2);
        EXPECT_EQ(result.Arrangement.Down.TimesUnderOneStation, 1);
        EXPECT_EQ(result.Arrangement.Up.Joined, 1);
        EXPECT_EQ(result.Arrangement.Up.HeadFieldsDiffer + result.Arrangement.Up.RemarksDiffer +
                      result.Arrangement.Up.TimesUnderOneStation,
                  0);
        // Seven down trains from each file less the two joined make 12; for the up trains, 1 and 2
        // less one joined make 2.
        EXPECT_EQ(result.DownTrainCount, 12);
        EXPECT_EQ(result.UpTrainCount, 2);
        EXPECT_EQ(sink.Bytes.empty(), checkOnly);
        // The refused number is the sum of the three reasons, 2 + 2 + 1 = 5. With none refused, as
        // for the up trains below, the text ends after the joined pairs.
        EXPECT_EQ(RenderJoinReport(Direction::Down, result.Arrangement.Down),
                  "下り列車：同じ列車番号の組を 2 組マージしました。5 組はマージできませんでした"
                  "（先頭の 4 欄が違う 2、備考が違う 2、同じ駅に両方の時刻がある 1）");
        EXPECT_EQ(RenderJoinReport(Direction::Up, result.Arrangement.Up),
                  "上り列車：同じ列車番号の組を 1 組マージしました");
    }
    // Without the options nothing is arranged or counted, and the counts are the rows read.
    const MergeResult plain = Merge(up, down, {});
    EXPECT_EQ(plain.Arrangement.Down.Joined, 0);
    EXPECT_EQ(plain.DownTrainCount, 14);
    // The same workspace has just served two joining runs, so an order left over from them would
    // show here.
    EXPECT_TRUE(workspace.Trains[Direction::Down].RecordOrder.empty());
}

TEST_F(ArrangeTest, TheOptionsActOnWhatWasReadBeforeAFormatWarning) {
    // Reading ends at the line that is no header, so 4M after it is never read, while the down
    // trains before it are still joined and sorted.
    const MergeResult result =
        Merge(File(true, Direction::Down, {u"1M,x,0,0,800", u"2M,x,0,0,600"}),
              File(false, Direction::Down, {u"1M,x,0,0,810", u"3M,x,0,0,700"},
                   {u"", u"not a header", u"[上り]", u"4M,x,0,0,500"}),
              ByTime(Joining()));
    ASSERT_EQ(result.Outcome, MergeOutcome::MergedWithWarning);
    EXPECT_EQ(result.Problem.LineNumber, 9);
    EXPECT_EQ(Utf16(Section(sink.Bytes, Direction::Down)),
              Utf16(Cp932Lines({u"2M,x,0,0,600,,,", u"3M,x,0,0,,,700,", u"1M,x,0,0,800,,810,"})));
    EXPECT_EQ(result.Arrangement.Down.Joined, 1);
    // Two trains from each file less the joined 1M.
    EXPECT_EQ(result.DownTrainCount, 3);
}

TEST_F(ArrangeTest, ATimeOfAFileWithoutStationsIsNotLostToAJoin) {
    // With no station, each record is still written with its first cell.
    const MergeResult result = Merge(Cp932Lines({u"[下り]", u"1M,x,0,0,600"}),
                                     Cp932Lines({u"[下り]", u"1M,x,0,0,700"}), Joining());
    // Neither file adds a column, so both times fall into the same first cell. A join could keep
    // only one of them, so the pair must be refused, and it is counted as a clash under one
    // station although there is none.
    EXPECT_EQ(result.Arrangement.Down.TimesUnderOneStation, 1);
    EXPECT_EQ(Section(sink.Bytes, Direction::Down), Cp932Lines({u"1M,x,0,0,600", u"1M,x,0,0,700"}));
}

} // namespace
} // namespace jvtmerge::test
