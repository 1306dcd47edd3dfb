// Arranging the trains of the merged file: following each train by its number from file to
// file, joining the trains of one number into one record when that loses nothing, and putting
// each direction in order of its first clock time.
#include "merge/arrange_trains.h"

#include "merge/workspace.h"

#include <algorithm>
#include <climits>
#include <unordered_map>
#include <vector>

namespace jvtmerge {

namespace {

constexpr int NoClockTime = INT_MAX; // sorts after every clock time

} // namespace

namespace {

bool ClockTime(std::string_view cell, int& key) {
    std::size_t length = 0;
    return ReadClockTime(cell, key, length);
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

// Why a train cannot join a record, with the cells that show it.
struct JoinCheck {
    JoinFailure Failure = JoinFailure::None;
    int HeadField = 0;
    int Column = 0;
    std::string_view RecordValue;
    std::string_view TrainValue;
};

class DirectionArranger {
public:
    // `trains` are the workspace's trains of `direction`, whose order this fills.
    DirectionArranger(const MergeWorkspace& workspace, Direction direction, TrainTables& trains)
        : workspace_(workspace), direction_(direction), trains_(trains), heads_(trains.HeadTable),
          times_(trains.TimeTable), count_(trains.TrainCount), order_(trains.RecordOrder),
          joinedAfter_(trains.JoinedAfter) {
        for (const MergeWorkspace::FileStart& start : workspace.FileStarts) {
            fileStarts_.push_back(std::clamp(start.Trains[direction], 0, count_));
            if (start.SharedColumn > 0) {
                sharedColumns_.push_back(start.SharedColumn);
            }
        }
        if (fileStarts_.empty()) {
            fileStarts_.push_back(0);
        }
    }

    void Arrange(const ArrangeOptions& options, JoinReport& report, PairingFacts* facts) {
        order_.clear();
        order_.reserve(static_cast<std::size_t>(count_));
        joinedAfter_.clear();
        unitStarts_.clear();
        const bool pairing = options.SameTrainNumber || options.MergeTrains;
        if (pairing && options.TrainNumberField >= 1 && options.TrainNumberField <= 4) {
            Pair(options.TrainNumberField, options.MergeTrains, report, facts);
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

    // The rows of file `file`: from FileFirst to FileEnd, counting from 1.
    int FileFirst(std::size_t file) const { return fileStarts_[file] + 1; }
    int FileEnd(std::size_t file) const {
        return file + 1 < fileStarts_.size() ? fileStarts_[file + 1] : count_;
    }

    // The rows a record holds, in the order they were joined.
    template <class Each> void ForEachRow(TrainRecordRef record, Each each) const {
        ForEachRecordRow(trains_, record, each);
    }
    int LastRow(TrainRecordRef record) const {
        int last = 0;
        ForEachRow(record, [&](int row) { last = row; });
        return last;
    }

    void Join(TrainRecordRef& record, int row) {
        if (record.JoinedRow == 0) {
            record.JoinedRow = row;
            return;
        }
        joinedAfter_.resize(static_cast<std::size_t>(count_), 0);
        joinedAfter_[static_cast<std::size_t>(LastRow(record) - 1)] = row;
    }

    void AddUnit(TrainRecordRef record) {
        unitStarts_.push_back(order_.size());
        order_.push_back(record);
    }

    struct Unit {
        std::vector<TrainRecordRef> Records;
        std::size_t LastFile; // the file its last record's last train came from
    };

    // File by file, each unit whose last train came from the file before takes the first train
    // of this file with its number that no unit has taken yet; the trains left over become units
    // of their own after all the others. So a train is followed stretch by stretch.
    void Pair(int numberField, bool join, JoinReport& report, PairingFacts* facts) {
        std::vector<Unit> units;
        for (int t = FileFirst(0); t <= FileEnd(0); ++t) {
            units.push_back({{{t, 0}}, 0});
        }
        for (std::size_t file = 1; file < fileStarts_.size(); ++file) {
            // The trains of each number that still wait, the first last.
            std::unordered_map<std::string_view, std::vector<int>> waiting;
            for (int t = FileEnd(file); t >= FileFirst(file); --t) {
                const std::string_view number = Head(t, numberField);
                if (!number.empty()) {
                    waiting[number].push_back(t);
                }
            }
            std::vector<bool> taken(static_cast<std::size_t>(count_) + 1, false);
            for (Unit& unit : units) {
                if (unit.LastFile + 1 != file) {
                    continue;
                }
                TrainRecordRef& last = unit.Records.back();
                const int lastRow = LastRow(last);
                const std::string_view number = Head(lastRow, numberField);
                const auto found = number.empty() ? waiting.end() : waiting.find(number);
                if (found == waiting.end() || found->second.empty()) {
                    if (facts != nullptr) {
                        facts->NoContinuation.push_back({file, lastRow});
                    }
                    continue;
                }
                const int partner = found->second.back();
                found->second.pop_back();
                taken[static_cast<std::size_t>(partner)] = true;
                unit.LastFile = file;
                const JoinCheck check = join ? CheckJoin(last, partner) : JoinCheck{};
                if (facts != nullptr) {
                    facts->Pairs.push_back({file, lastRow, partner,
                                            join && check.Failure == JoinFailure::None,
                                            check.Failure, check.HeadField, check.Column,
                                            check.RecordValue, check.TrainValue});
                }
                if (join && check.Failure == JoinFailure::None) {
                    ++report.Joined;
                    Join(last, partner);
                    continue;
                }
                switch (check.Failure) {
                case JoinFailure::HeadFields:
                    ++report.HeadFieldsDiffer;
                    break;
                case JoinFailure::Remarks:
                    ++report.RemarksDiffer;
                    break;
                case JoinFailure::Times:
                    ++report.TimesUnderOneStation;
                    break;
                case JoinFailure::None:
                    break;
                }
                unit.Records.push_back({partner, 0});
            }
            for (int t = FileFirst(file); t <= FileEnd(file); ++t) {
                if (!taken[static_cast<std::size_t>(t)]) {
                    units.push_back({{{t, 0}}, file});
                    if (facts != nullptr) {
                        facts->Unpaired.push_back({file, t});
                    }
                }
            }
        }
        for (const Unit& unit : units) {
            unitStarts_.push_back(order_.size());
            order_.insert(order_.end(), unit.Records.begin(), unit.Records.end());
        }
    }

    std::string_view Remark(TrainRecordRef record) const {
        std::string_view remark;
        ForEachRow(record, [&](int row) {
            if (remark.empty()) {
                remark = Head(row, HeadColumns);
            }
        });
        return remark;
    }

    bool IsSharedColumn(int column) const {
        return std::find(sharedColumns_.begin(), sharedColumns_.end(), column) !=
               sharedColumns_.end();
    }

    // A train joins a record only when the one record loses nothing of either: at a shared
    // station both may hold a time only when it is the same.
    JoinCheck CheckJoin(TrainRecordRef record, int train) const {
        for (int c = 1; c <= 4; ++c) {
            if (Head(record.Row, c) != Head(train, c)) {
                return {JoinFailure::HeadFields, c, 0, Head(record.Row, c), Head(train, c)};
            }
        }
        const std::string_view recordRemark = Remark(record);
        const std::string_view trainRemark = Head(train, HeadColumns);
        if (!recordRemark.empty() && !trainRemark.empty() && recordRemark != trainRemark) {
            return {JoinFailure::Remarks, 0, 0, recordRemark, trainRemark};
        }
        // Every column the record is written with: a file without stations still writes one.
        const int columns = std::max(workspace_.StationCount, 1);
        JoinCheck clash;
        ForEachRow(record, [&](int row) {
            FilledCellCursor a(workspace_.InputText, Times(row));
            FilledCellCursor b(workspace_.InputText, Times(train));
            while (clash.Failure == JoinFailure::None && a.Has && b.Has && a.Column <= columns &&
                   b.Column <= columns) {
                if (a.Column == b.Column) {
                    if (!IsSharedColumn(a.Column) || a.Cell != b.Cell) {
                        clash = {JoinFailure::Times, 0, a.Column, a.Cell, b.Cell};
                    }
                    a.Advance();
                    b.Advance();
                } else {
                    (a.Column < b.Column ? a : b).Advance();
                }
            }
        });
        return clash;
    }

    // The first clock time of the record's cells in the direction of travel; a joined record's
    // trains share no column but a shared station's, where they hold the same time.
    int RecordKey(TrainRecordRef record) const {
        const int stations = workspace_.StationCount;
        ClockTimeAt first;
        ForEachRow(record, [&](int row) {
            const ClockTimeAt own =
                FirstClockTime(workspace_.InputText, Times(row), stations, direction_);
            if (own.Key == NoClockTime) {
                return;
            }
            const bool earlier = direction_ == Direction::Down ? own.Column < first.Column
                                                               : own.Column > first.Column;
            if (first.Key == NoClockTime || earlier) {
                first = own;
            }
        });
        return first.Key;
    }

    // A stable sort of the units, each under the first clock time of its first record that has
    // one; units without one keep their order after all the others.
    void SortUnits() {
        struct SortUnit {
            std::size_t Start;
            std::size_t Size;
            int Key;
        };
        std::vector<SortUnit> units;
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
                         [](const SortUnit& a, const SortUnit& b) { return a.Key < b.Key; });
        std::vector<TrainRecordRef> sorted;
        sorted.reserve(order_.size());
        for (const SortUnit& unit : units) {
            const auto from = order_.begin() + static_cast<std::ptrdiff_t>(unit.Start);
            sorted.insert(sorted.end(), from, from + static_cast<std::ptrdiff_t>(unit.Size));
        }
        order_.swap(sorted);
    }

    const MergeWorkspace& workspace_;
    Direction direction_;
    const TrainTables& trains_;
    const std::vector<HeadRow>& heads_;
    const std::vector<TimeRow>& times_;
    int count_;
    std::vector<TrainRecordRef>& order_;
    std::vector<int>& joinedAfter_;
    std::vector<int> fileStarts_;         // the trains stored before each file read
    std::vector<int> sharedColumns_;      // the columns of shared stations
    std::vector<std::size_t> unitStarts_; // where each unit that moves as one starts in order_
};

} // namespace

ArrangeReport ArrangeTrains(MergeWorkspace& workspace, const ArrangeOptions& options,
                            PerDirection<PairingFacts>* facts) {
    ArrangeReport report;
    for (TrainTables& trains : workspace.Trains) {
        trains.RecordOrder.clear();
        trains.JoinedAfter.clear();
    }
    if (!options.SortByTime && !options.SameTrainNumber && !options.MergeTrains) {
        return report;
    }
    for (const Direction direction : Directions) {
        DirectionArranger(workspace, direction, workspace.Trains[direction])
            .Arrange(options, direction == Direction::Down ? report.Down : report.Up,
                     facts != nullptr ? &(*facts)[direction] : nullptr);
    }
    return report;
}

} // namespace jvtmerge
