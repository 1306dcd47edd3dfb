// Arranging the trains of the merged file: following each train by its number from file to
// file, joining the trains of one number into one record when that loses nothing, and putting
// each direction in order of its first clock time.
#pragma once

#include "jvtmerge/merge.h"
#include "merge/workspace.h"

#include <string_view>
#include <vector>

namespace jvtmerge {

// The operating day of the time order starts at 03:00: a time before it is the end of the day
// before.
inline constexpr int OperatingDayStart = 3 * 60;

// The clock time that starts `cell`, as the time order reads it: one or two digits of hours (0 to
// 29), an optional ":", and two digits of minutes that no third digit follows ("600", "6:00",
// "0600/0603"). `key` counts its minutes from 00:00 of the operating day's date, past 24:00 for
// the times after midnight; `length` is the bytes it takes. Inline: a report reads every cell of
// a timetable at the capacities through it.
inline bool ReadClockTime(std::string_view cell, int& key, std::size_t& length) {
    constexpr int MinutesPerDay = 24 * 60;
    constexpr int MaxHours = 29;
    const auto IsDigit = [](char c) { return c >= '0' && c <= '9'; };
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
        if (key < OperatingDayStart) {
            key += MinutesPerDay;
        }
        length = at + 2;
        return true;
    }
    return false;
}

// What pairing found in one direction, for a report and for naming the pairs left apart: every
// pair followed, with the check a pair not joined failed and the cells that show it, the trains no
// unit took, and the units that went no further. Files are counted by their place among the files
// read (the workspace's FileStarts), rows from 1.
struct PairingFacts {
    struct Pair {
        std::size_t File = 0; // the later file
        int EarlierRow = 0;   // the unit's last train, of the file before
        int LaterRow = 0;
        bool Joined = false;
        JoinFailure Failure = JoinFailure::None;
        int HeadField = 0; // for HeadFields
        int Column = 0;    // for Times
        // The head fields, the remarks or the times that differ, as read.
        std::string_view EarlierValue;
        std::string_view LaterValue;
    };
    struct Train {
        std::size_t File = 0; // the junction's later file
        int Row = 0;          // of that file, or for NoContinuation the unit's last train
    };
    std::vector<Pair> Pairs;
    std::vector<Train> Unpaired;
    std::vector<Train> NoContinuation;
};

// Fills each direction's RecordOrder (and its JoinedAfter chains) from the options, or leaves
// them empty when none is set. The workspace's FileStarts tell which file each train came
// from; without any, all are the up-side file's. A number field outside 1 to 4 names no field,
// so that no train pairs. With `facts`, what pairing found goes there too.
ArrangeReport ArrangeTrains(MergeWorkspace& workspace, const ArrangeOptions& options,
                            PerDirection<PairingFacts>* facts = nullptr);

} // namespace jvtmerge
