// Facts of merge runs made by hand, for the report picture's tests, benchmark and sample pages.
#include "diagram_facts.h"

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace jvtmerge::diagram_facts {

namespace {

// Clock times here count from 03:00, so a train running past midnight keeps rising minutes: 23:58
// is 1258 and 00:05 is 1265.
constexpr int DayStart = 3 * 60;
constexpr int Day = 24 * 60;

// A clock time "hhmm" (hours past 24 allowed) as minutes of the operating day from 03:00.
std::int16_t DayMinute(int hhmm) {
    // The remainder of a negative number is negative in C++, so a day is added before the second
    // remainder. For 5 (00:05), 5 - 180 = -175 becomes 1265; 2410 gives 1270. The result stays
    // within 0 to 1439 for both early and past-24 clock times.
    return static_cast<std::int16_t>(((hhmm / 100 * 60 + hhmm % 100 - DayStart) % Day + Day) % Day);
}

// The station list must not be empty, because its front and back are read unconditionally.
// Position 1 alone is the Up side and has its line types taken.
InputFacts Input(int position, const char* path, std::vector<std::string_view> stations,
                 int firstColumn, bool shares) {
    InputFacts input;
    input.Position = position;
    input.Path = path;
    input.FileSide = position == 1 ? Side::Up : Side::Down;
    input.State = InputReadState::Whole;
    input.StationCount = static_cast<int>(stations.size());
    input.FirstStation = stations.front();
    input.LastStation = stations.back();
    input.FirstColumn = firstColumn;
    // Columns are counted from 1 across the whole picture and both ends are inclusive: three
    // stations from column 3 fill columns 3 to 5.
    input.LastColumn = firstColumn + input.StationCount - 1;
    input.LineTypes = 2;
    input.LineTypesTaken = position == 1;
    input.SharesStation = shares;
    // A file that shares a station starts on the previous file's last column, so the shared
    // station is its own first one.
    if (shares) {
        input.SharedStation = stations.front();
    }
    return input;
}

// One cell of a record by hand: its column and its time, or its arrival and departure.
struct Cell {
    int Column;
    int Arrival;
    // A negative departure means the train leaves at its arrival time, which lets most cells below
    // give one time only.
    int Departure = -1;
};

// The cells must come in the order the train runs, so an up train's columns fall, because each
// time is compared with the one listed before it.
DiagramRecord Record(Direction direction, std::string_view number, std::vector<TrainAt> trains,
                     std::vector<Cell> cells) {
    DiagramRecord record;
    record.Dir = direction;
    record.Number = number;
    record.Trains = std::move(trains);
    // Converted times are never negative, so -1 keeps the first point from being marked as a
    // break.
    int before = -1;
    for (const Cell& cell : cells) {
        DiagramPoint point;
        point.Column = static_cast<std::int16_t>(cell.Column);
        point.Arrival = DayMinute(cell.Arrival);
        point.Departure = DayMinute(cell.Departure < 0 ? cell.Arrival : cell.Departure);
        // A break is an arrival earlier than the previous departure in operating-day minutes.
        // Train 107M goes 700, 655, 705, or 240, 235, 245, so only its second point is marked;
        // 121M crosses midnight without a mark.
        point.BreaksBefore = point.Arrival < before;
        before = point.Departure;
        record.Points.push_back(point);
    }
    return record;
}

TrainAt At(int position, long line, std::string_view number) {
    return {position, line, std::string(number)};
}

// For a pair that isn't joined, the caller fills in the failure and the values that differ
// afterwards.
FollowedPair Pair(Direction direction, TrainAt earlier, TrainAt later, bool joined) {
    FollowedPair pair;
    pair.Dir = direction;
    pair.Earlier = std::move(earlier);
    pair.Later = std::move(later);
    pair.Joined = joined;
    return pair;
}

} // namespace

RunFacts ThreeStretches() {
    RunFacts facts;
    // Columns 3 and 5 each belong to two files, so nine file stations make the seven columns of
    // facts.Stations.
    facts.Inputs = {Input(1, "north.jvt", {"北浜", "表町", "中央"}, 1, false),
                    Input(2, "middle.jvt", {"中央", "川端", "港"}, 3, true),
                    Input(3, "south.jvt", {"港", "A&B<\"", "岬"}, 5, true)};
    // These counts are kept by hand and must agree with the records below: file 1 has 101M, 103M,
    // 121M and 107M down, and 102M and 106M up.
    facts.Inputs[0].DownTrains = 4, facts.Inputs[0].UpTrains = 2;
    facts.Inputs[1].DownTrains = 4, facts.Inputs[1].UpTrains = 1;
    facts.Inputs[2].DownTrains = 3, facts.Inputs[2].UpTrains = 2;
    facts.Stations = {"北浜", "表町", "中央", "川端", "港", "A&B<\"", "岬"};
    const Direction down = Direction::Down;
    const Direction up = Direction::Up;
    // Times are hhmm integers without leading zeros, since a leading zero would make the literal
    // octal; 5 is 00:05. The assignments after this list address records by index, so inserting or
    // reordering entries means renumbering them.
    facts.Records = {
        Record(down, "101M", {At(1, 8, "101M"), At(2, 8, "101M"), At(3, 8, "101M")},
               {{1, 600}, {2, 605}, {3, 610}, {4, 615}, {5, 620}, {6, 624, 626}, {7, 630}}),
        Record(down, "103M", {At(1, 9, "103M")}, {{1, 640}, {2, 645}, {3, 650}}),
        Record(down, "103M", {At(2, 9, "103M"), At(3, 9, "103M")},
               {{3, 652}, {4, 657}, {5, 702}, {6, 706}, {7, 710}}),
        Record(down, "121M", {At(1, 11, "121M"), At(2, 11, "121M"), At(3, 10, "121M")},
               {{1, 2340}, {2, 2350}, {3, 2358}, {4, 5}, {5, 12}, {6, 20}, {7, 30}}),
        Record(down, "107M", {At(1, 10, "107M")}, {{1, 700}, {2, 655}, {3, 705}}),
        Record(down, "201M", {At(2, 10, "201M")}, {{3, 720}, {5, 730}}),
        Record(up, "102M", {At(1, 14, "102M"), At(2, 14, "102M"), At(3, 14, "102M")},
               {{7, 700}, {6, 704}, {5, 708}, {4, 713}, {3, 718}, {2, 723}, {1, 728}}),
        Record(up, "106M", {At(1, 15, "106M")}, {{3, 800}, {1, 810}}),
        Record(up, "104M", {At(3, 15, "104M")}, {{7, 730}, {6, 734, 736}, {5, 740}}),
    };
    // Join columns follow the running order, so down trains have 3 then 5, and the up train at
    // index 6 has 5 then 3.
    facts.Records[0].JoinColumns = {3, 5};
    facts.Records[1].NotJoinedColumn = 3;
    facts.Records[2].NotJoinedColumn = 3;
    facts.Records[2].JoinColumns = {5};
    facts.Records[3].JoinColumns = {3, 5};
    facts.Records[6].JoinColumns = {5, 3};

    JunctionFacts first;
    first.After = 1;
    first.Shared = true;
    first.EarlierStation = first.LaterStation = "中央";
    // Each train of the two files that meet here appears once, in a pair, in Unpaired (later file)
    // or in NoContinuation (earlier file). File 1's six trains are four pairs plus 107M and 106M.
    first.Pairs = {Pair(down, At(1, 8, "101M"), At(2, 8, "101M"), true),
                   Pair(down, At(1, 9, "103M"), At(2, 9, "103M"), false),
                   Pair(down, At(1, 11, "121M"), At(2, 11, "121M"), true),
                   Pair(up, At(1, 14, "102M"), At(2, 14, "102M"), true)};
    FollowedPair& notJoined = first.Pairs[1];
    notJoined.Failure = JoinFailure::Times;
    notJoined.Column = 3;
    notJoined.Station = "中央";
    // These values repeat the times in the records: 103M reaches column 3 at 650 in file 1 and
    // starts there at 652 in file 2.
    notJoined.EarlierValue = "0650";
    notJoined.LaterValue = "0652";
    first.Unpaired = {{down, At(2, 10, "201M")}};
    first.NoContinuation = {{down, At(1, 10, "107M")}, {up, At(1, 15, "106M")}};
    JunctionFacts second;
    second.After = 2;
    second.Shared = true;
    second.EarlierStation = second.LaterStation = "港";
    second.Pairs = {Pair(down, At(2, 8, "101M"), At(3, 8, "101M"), true),
                    Pair(down, At(2, 9, "103M"), At(3, 9, "103M"), true),
                    Pair(down, At(2, 11, "121M"), At(3, 10, "121M"), true),
                    Pair(up, At(2, 14, "102M"), At(3, 14, "102M"), true)};
    second.Unpaired = {{up, At(3, 15, "104M")}};
    // 201M runs in file 2 only, so it is unpaired at the first junction and has no continuation at
    // this one.
    second.NoContinuation = {{down, At(2, 10, "201M")}};
    facts.Junctions = {first, second};
    return facts;
}

namespace {

constexpr int CapacityStations = 250;
constexpr int CapacityTrains = 1000;

// std::mt19937's sequence is fixed by the standard, unlike the library's distributions.
int Draw(std::mt19937& random, int count) {
    return static_cast<int>(random() % static_cast<std::uint32_t>(count));
}

constexpr std::array<std::string_view, 20> NameParts = {"北", "南", "東", "西", "浜", "川", "山",
                                                        "田", "野", "原", "本", "新", "上", "中",
                                                        "大", "高", "宮", "森", "松", "橋"};
constexpr std::array<std::string_view, 5> NameSuffixes = {"", "", "町", "口", "前"};

// The train's record line in file `position`: each record takes 22 lines after the head sections.
long RecordLine(Direction direction, int index) {
    return 270 + (direction == Direction::Up ? CapacityTrains * 22 + 2 : 0) + 22L * index;
}

std::string Number(int number, Direction direction) {
    return std::to_string(number) + (direction == Direction::Up ? "M" : "K");
}

// Appends a train's points over columns `from` to `to` of its file, in the order it runs, from
// clock minute `clock` (from midnight, past 24:00 the next morning); returns the clock minute of
// its next station. `before` is its last time on the operating day, -1 before its first.
int AppendRun(std::mt19937& random, int from, int to, bool up, int clock, int& before,
              std::vector<DiagramPoint>& points) {
    for (int i = 0; i <= to - from; ++i) {
        const int column = up ? to - i : from + i;
        // The two ends of the run always get a point, so a passed station can only lie between
        // them.
        const bool terminal = i == 0 || i == to - from;
        if (!terminal && Draw(random, 10) < 3) { // passes
            clock += 1 + Draw(random, 2);
            continue;
        }
        // About one in ten of the intermediate stops waits one or two minutes; elsewhere departure
        // equals arrival.
        const int departure =
            clock + (!terminal && Draw(random, 10) == 0 ? 1 + Draw(random, 2) : 0);
        DiagramPoint point;
        point.Column = static_cast<std::int16_t>(column);
        // DayMinute takes hhmm, so minute 1510 is passed as 2510 and becomes 1330. A run that
        // passes 27:00 wraps to 0, and that point is marked as a break.
        point.Arrival = DayMinute(clock / 60 * 100 + clock % 60);
        point.Departure = DayMinute(departure / 60 * 100 + departure % 60);
        point.BreaksBefore = before >= 0 && point.Arrival < before;
        before = point.Departure;
        points.push_back(point);
        clock = departure + 1 + Draw(random, 2);
    }
    return clock;
}

} // namespace

RunFacts Capacity(std::uint32_t seed) {
    std::mt19937 random(seed);
    RunFacts facts;
    for (int k = 0; k < 2 * CapacityStations; ++k) {
        std::string name;
        // The draw is made once, as the loop starts, and gives one to three name parts. Nothing
        // keeps names from repeating.
        for (int part = Draw(random, 3); part >= 0; --part) {
            name += NameParts[static_cast<std::size_t>(Draw(random, NameParts.size()))];
        }
        name += NameSuffixes[static_cast<std::size_t>(Draw(random, NameSuffixes.size()))];
        facts.Stations.push_back(name);
    }
    // The views point into facts.Stations, so the list has to be complete before this is called; a
    // later push_back could move the strings.
    const auto stationsOf = [&](int file) {
        const auto first = facts.Stations.begin() + (file - 1) * CapacityStations;
        return std::vector<std::string_view>(first, first + CapacityStations);
    };
    facts.Inputs = {Input(1, "up.jvt", stationsOf(1), 1, false),
                    Input(2, "down.jvt", stationsOf(2), CapacityStations + 1, false)};
    for (InputFacts& input : facts.Inputs) {
        input.DownTrains = input.UpTrains = CapacityTrains;
    }
    JunctionFacts junction;
    junction.After = 1;
    junction.EarlierStation = facts.Stations[CapacityStations - 1];
    junction.LaterStation = facts.Stations[CapacityStations];
    for (const Direction direction : {Direction::Down, Direction::Up}) {
        const bool up = direction == Direction::Up;
        std::vector<DiagramRecord> unpaired;
        for (int i = 1; i <= CapacityTrains; ++i) {
            // Of 1000 trains per direction, 200 run through and 20 (1, 51, 101 and so on) are
            // paired but not joined. The cases can't overlap, as i % 50 == 1 implies i % 5 == 1.
            const bool through = i % 5 == 0;
            const bool notJoined = i % 50 == 1;
            const TrainAt earlier{1, RecordLine(direction, i - 1), Number(i, direction)};
            const TrainAt later{2, RecordLine(direction, i - 1),
                                Number(through || notJoined ? i : i + CapacityTrains, direction)};
            DiagramRecord record;
            record.Dir = direction;
            record.Number = earlier.Number;
            record.Trains = {earlier};
            DiagramRecord other;
            other.Dir = direction;
            other.Number = later.Number;
            other.Trains = {later};
            int before = -1;
            if (through || notJoined) {
                // Over both stretches, the earlier file's first on a down train, the later's on
                // an up one.
                int clock = 5 * 60 + Draw(random, 12 * 60);
                // A through train puts both halves in one record. Otherwise the half run first
                // goes to the earlier file's record on a down train and to the later file's on an
                // up train.
                DiagramRecord& first = through || !up ? record : other;
                DiagramRecord& second = through || up ? record : other;
                const int firstFrom = up ? CapacityStations + 1 : 1;
                const int secondFrom = up ? 1 : CapacityStations + 1;
                clock = AppendRun(random, firstFrom, firstFrom + CapacityStations - 1, up, clock,
                                  before, first.Points);
                if (!through) {
                    // The second half is a separate record here, so its first point must not be
                    // compared with the other record's last time. The clock still carries on.
                    before = -1;
                }
                AppendRun(random, secondFrom, secondFrom + CapacityStations - 1, up, clock, before,
                          second.Points);
                FollowedPair pair = Pair(direction, earlier, later, through);
                if (through) {
                    record.Trains.push_back(later);
                    // The files share no station, so the join is given as the earlier file's last
                    // column, 250, while a failed join below is given as 251, the later file's
                    // first.
                    record.JoinColumns = {CapacityStations};
                } else {
                    pair.Failure = JoinFailure::HeadFields;
                    pair.HeadField = 2;
                    pair.EarlierValue = "普通";
                    pair.LaterValue = "快速";
                    record.NotJoinedColumn = other.NotJoinedColumn = CapacityStations + 1;
                }
                junction.Pairs.push_back(pair);
                facts.Records.push_back(std::move(record));
                if (!through) {
                    facts.Records.push_back(std::move(other));
                }
                continue;
            }
            // A train of each file alone, over all its stretch or part of it.
            for (DiagramRecord* alone : {&record, &other}) {
                const int offset = alone == &record ? 0 : CapacityStations;
                int from = 0;
                int to = CapacityStations - 1;
                // Four in ten lone trains run part of the stretch. The start falls in the first
                // half and the end in the second, so from stays below to.
                if (Draw(random, 10) >= 6) {
                    from = Draw(random, CapacityStations / 2);
                    to = CapacityStations / 2 +
                         Draw(random, CapacityStations - CapacityStations / 2);
                }
                before = -1;
                // Offsets count from 0 and columns from 1: from 10 and to 200 in the later file
                // become columns 261 to 451.
                AppendRun(random, offset + from + 1, offset + to + 1, up,
                          5 * 60 + Draw(random, 17 * 60), before, alone->Points);
            }
            junction.Unpaired.emplace_back(direction, later);
            facts.Records.push_back(std::move(record));
            unpaired.push_back(std::move(other));
        }
        // Lone trains of the later file are held back until the direction's other records are in,
        // the order ThreeStretches also uses.
        for (DiagramRecord& record : unpaired) {
            facts.Records.push_back(std::move(record));
        }
    }
    facts.Junctions = {junction};
    return facts;
}

} // namespace jvtmerge::diagram_facts
