// Arranging the trains of the merged file: pairing the up-side file's trains with the down-side
// file's by train number, joining a pair into one record when that loses nothing, and putting
// each direction in order of its first clock time.
#include "arrange_trains.h"

#include "merge_run.h"

#include <algorithm>
#include <climits>
#include <unordered_map>
#include <vector>

namespace jvtmerge {

namespace {

constexpr int MinutesPerDay = 24 * 60;
// The operating day starts at 03:00: a time before it is the end of the day before.
constexpr int DayStart = 3 * 60;
constexpr int MaxHours = 29;
constexpr int NoClockTime = INT_MAX; // sorts after every clock time

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The clock time that starts `cell`: one or two digits of hours, an optional ":", and two digits
// of minutes that no third digit follows ("600", "6:00", "0600/0603"). Its key counts minutes
// from the start of the operating day, past 24:00 for the times after midnight.
bool ClockTime(std::string_view cell, int& key) {
    // However many digits stand at the start, at most one of the two readings fits.
    for (std::size_t hourDigits = 1; hourDigits <= 2; ++hourDigits) {
        if (cell.size() < hourDigits || !IsDigit(cell[hourDigits - 1])) {
            return false;
        }
        std::size_t at = hourDigits;
        if (at < cell.size() && cell[at] == ':') {
            ++at;
        }
        if (at + 2 > cell.size() || !IsDigit(cell[at]) || !IsDigit(cell[at + 1]) ||
            (at + 2 < cell.size() && IsDigit(cell[at + 2]))) {
            continue;
        }
        const int hours = hourDigits == 1 ? cell[0] - '0' : (cell[0] - '0') * 10 + (cell[1] - '0');
        const int minutes = (cell[at] - '0') * 10 + (cell[at + 1] - '0');
        if (hours > MaxHours || minutes > 59) {
            return false;
        }
        key = hours * 60 + minutes;
        if (key < DayStart) {
            key += MinutesPerDay;
        }
        return true;
    }
    return false;
}

struct ClockTimeAt {
    int Key = NoClockTime;
    int Column = 0;
};

// The first clock time of a row in the direction of travel: a down train runs from station 1
// to `stations`, an up train from `stations` back to 1.
ClockTimeAt FirstClockTime(std::string_view text, const TimeRow& row, int stations,
                           Direction direction) {
    TimeCellCursor cursor(text, row);
    std::string_view cell;
    int column = 0;
    ClockTimeAt found;
    while (cursor.Next(cell, column) && column <= stations) {
        int key = 0;
        if (ClockTime(cell, key)) {
            found = {key, column};
            if (direction == Direction::Down) {
                break;
            }
        }
    }
    return found;
}

enum class JoinCheck { Joinable, HeadFieldsDiffer, RemarksDiffer, TimesUnderOneStation };

class DirectionArranger {
public:
    DirectionArranger(const MergeWorkspace& workspace, Direction direction, int upSideTrains,
                      std::vector<TrainRecordRef>& order)
        : workspace_(workspace), direction_(direction),
          heads_(direction == Direction::Down ? workspace.DownHeadTable : workspace.UpHeadTable),
          times_(direction == Direction::Down ? workspace.DownTimeTable : workspace.UpTimeTable),
          count_(direction == Direction::Down ? workspace.DownTrainCount : workspace.UpTrainCount),
          upSideTrains_(std::clamp(upSideTrains, 0, count_)), order_(order) {}

    void Arrange(const ArrangeOptions& options, JoinReport& report) {
        order_.clear();
        order_.reserve(static_cast<std::size_t>(count_));
        unitStarts_.clear();
        const bool pairing = options.SameTrainNumber || options.MergeTrains;
        if (pairing && options.TrainNumberField >= 1 && options.TrainNumberField <= 4) {
            Pair(options.TrainNumberField, options.MergeTrains, report);
        } else {
            for (int t = 1; t <= count_; ++t) {
                AddUnit({t, 0});
            }
        }
        if (options.SortByTime) {
            SortUnits();
        }
    }

private:
    std::string_view Head(int row, int column) const {
        return TextOf(
            workspace_,
            heads_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)]);
    }
    const TimeRow& Times(int row) const { return times_[static_cast<std::size_t>(row - 1)]; }

    void AddUnit(TrainRecordRef record) {
        unitStarts_.push_back(order_.size());
        order_.push_back(record);
    }

    // Each up-side train takes the first down-side train of its number that has no partner yet.
    void Pair(int numberField, bool join, JoinReport& report) {
        // The down-side trains of each number that still wait for a partner, the first last.
        std::unordered_map<std::string_view, std::vector<int>> waiting;
        for (int t = count_; t > upSideTrains_; --t) {
            const std::string_view number = Head(t, numberField);
            if (!number.empty()) {
                waiting[number].push_back(t);
            }
        }
        std::vector<bool> paired(static_cast<std::size_t>(count_) + 1, false);
        for (int t = 1; t <= upSideTrains_; ++t) {
            const std::string_view number = Head(t, numberField);
            const auto found = number.empty() ? waiting.end() : waiting.find(number);
            if (found == waiting.end() || found->second.empty()) {
                AddUnit({t, 0});
                continue;
            }
            const int partner = found->second.back();
            found->second.pop_back();
            paired[static_cast<std::size_t>(partner)] = true;
            const JoinCheck check = join ? CheckJoin(t, partner) : JoinCheck::Joinable;
            if (join && check == JoinCheck::Joinable) {
                ++report.Joined;
                AddUnit({t, partner});
                continue;
            }
            if (check == JoinCheck::HeadFieldsDiffer) {
                ++report.HeadFieldsDiffer;
            } else if (check == JoinCheck::RemarksDiffer) {
                ++report.RemarksDiffer;
            } else if (check == JoinCheck::TimesUnderOneStation) {
                ++report.TimesUnderOneStation;
            }
            AddUnit({t, 0});
            order_.push_back({partner, 0});
        }
        for (int t = upSideTrains_ + 1; t <= count_; ++t) {
            if (!paired[static_cast<std::size_t>(t)]) {
                AddUnit({t, 0});
            }
        }
    }

    // Two trains join only when the one record loses nothing of either.
    JoinCheck CheckJoin(int first, int second) const {
        for (int c = 1; c <= 4; ++c) {
            if (Head(first, c) != Head(second, c)) {
                return JoinCheck::HeadFieldsDiffer;
            }
        }
        const std::string_view firstRemark = Head(first, HeadColumns);
        const std::string_view secondRemark = Head(second, HeadColumns);
        if (!firstRemark.empty() && !secondRemark.empty() && firstRemark != secondRemark) {
            return JoinCheck::RemarksDiffer;
        }
        // Every column the record is written with: a file without stations still writes one.
        const int columns = std::max(workspace_.StationCount, 1);
        FilledCellCursor a(workspace_.InputText, Times(first));
        FilledCellCursor b(workspace_.InputText, Times(second));
        while (a.Has && b.Has && a.Column <= columns && b.Column <= columns) {
            if (a.Column == b.Column) {
                return JoinCheck::TimesUnderOneStation;
            }
            (a.Column < b.Column ? a : b).Advance();
        }
        return JoinCheck::Joinable;
    }

    // A joined record's cells are both rows', which never share a column.
    int RecordKey(TrainRecordRef record) const {
        const int stations = workspace_.StationCount;
        const ClockTimeAt own =
            FirstClockTime(workspace_.InputText, Times(record.Row), stations, direction_);
        if (record.JoinedRow == 0) {
            return own.Key;
        }
        const ClockTimeAt other =
            FirstClockTime(workspace_.InputText, Times(record.JoinedRow), stations, direction_);
        if (own.Key == NoClockTime || other.Key == NoClockTime) {
            return std::min(own.Key, other.Key);
        }
        const bool ownFirst =
            direction_ == Direction::Down ? own.Column < other.Column : own.Column > other.Column;
        return ownFirst ? own.Key : other.Key;
    }

    // A stable sort of the units, each under the first clock time of its first record that has
    // one; units without one keep their order after all the others.
    void SortUnits() {
        struct Unit {
            std::size_t Start;
            std::size_t Size;
            int Key;
        };
        std::vector<Unit> units;
        units.reserve(unitStarts_.size());
        for (std::size_t u = 0; u < unitStarts_.size(); ++u) {
            const std::size_t start = unitStarts_[u];
            const std::size_t end = u + 1 < unitStarts_.size() ? unitStarts_[u + 1] : order_.size();
            int key = NoClockTime;
            for (std::size_t r = start; r < end && key == NoClockTime; ++r) {
                key = RecordKey(order_[r]);
            }
            units.push_back({start, end - start, key});
        }
        std::stable_sort(units.begin(), units.end(),
                         [](const Unit& a, const Unit& b) { return a.Key < b.Key; });
        std::vector<TrainRecordRef> sorted;
        sorted.reserve(order_.size());
        for (const Unit& unit : units) {
            const auto from = order_.begin() + static_cast<std::ptrdiff_t>(unit.Start);
            sorted.insert(sorted.end(), from, from + static_cast<std::ptrdiff_t>(unit.Size));
        }
        order_.swap(sorted);
    }

    const MergeWorkspace& workspace_;
    Direction direction_;
    const std::vector<HeadRow>& heads_;
    const std::vector<TimeRow>& times_;
    int count_;
    int upSideTrains_;
    std::vector<TrainRecordRef>& order_;
    std::vector<std::size_t> unitStarts_; // where each unit that moves as one starts in order_
};

} // namespace

ArrangeReport ArrangeTrains(MergeWorkspace& workspace, const ArrangeOptions& options,
                            int upSideDownTrains, int upSideUpTrains) {
    ArrangeReport report;
    workspace.DownRecordOrder.clear();
    workspace.UpRecordOrder.clear();
    if (!options.SortByTime && !options.SameTrainNumber && !options.MergeTrains) {
        return report;
    }
    DirectionArranger(workspace, Direction::Down, upSideDownTrains, workspace.DownRecordOrder)
        .Arrange(options, report.Down);
    DirectionArranger(workspace, Direction::Up, upSideUpTrains, workspace.UpRecordOrder)
        .Arrange(options, report.Up);
    return report;
}

} // namespace jvtmerge
