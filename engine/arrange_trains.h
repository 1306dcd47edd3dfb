// Arranging the trains of the merged file: following each train by its number from file to
// file, joining the trains of one number into one record when that loses nothing, and putting
// each direction in order of its first clock time.
#pragma once

#include "merge_problem.h"

namespace jvtmerge {

struct MergeWorkspace;

struct ArrangeOptions {
    bool SortByTime = false;
    bool SameTrainNumber = false;
    bool MergeTrains = false; // pairs as SameTrainNumber does, then joins what it can
    int TrainNumberField = 1; // the head field, 1 to 4, that holds a train's number
};

// What joining did in one direction. A pair that is not joined is counted once, under the first
// check it fails, in this order: head fields, remarks, times.
struct JoinReport {
    int Joined = 0;
    int HeadFieldsDiffer = 0;
    int RemarksDiffer = 0;
    int TimesUnderOneStation = 0; // both trains have a time under the same station
};

struct ArrangeReport {
    JoinReport Down;
    JoinReport Up;
};

// Fills DownRecordOrder and UpRecordOrder (and the JoinedAfter chains) from the options, or
// leaves them empty when none is set. The workspace's FileStarts tell which file each train came
// from; without any, all are the up-side file's. A number field outside 1 to 4 names no field,
// so that no train pairs.
ArrangeReport ArrangeTrains(MergeWorkspace& workspace, const ArrangeOptions& options);

} // namespace jvtmerge
