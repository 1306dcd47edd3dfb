// Arranging the trains of the merged file: pairing the up-side file's trains with the down-side
// file's by train number, joining a pair into one record when that loses nothing, and putting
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

// Fills DownRecordOrder and UpRecordOrder from the options, or leaves them empty when none is
// set. Rows 1 to `upSideDownTrains` of the down direction, and 1 to `upSideUpTrains` of the up
// direction, came from the up-side file; the rest from the down-side file. A number field
// outside 1 to 4 names no field, so that no train pairs.
ArrangeReport ArrangeTrains(MergeWorkspace& workspace, const ArrangeOptions& options,
                            int upSideDownTrains, int upSideUpTrains);

} // namespace jvtmerge
