// Arranging the trains of the merged file: following each train by its number from file to
// file, joining the trains of one number into one record when that loses nothing, and putting
// each direction in order of its first clock time.
#pragma once

#include "jvtmerge/merge.h"

namespace jvtmerge {

struct MergeWorkspace;

// Fills each direction's RecordOrder (and its JoinedAfter chains) from the options, or leaves
// them empty when none is set. The workspace's FileStarts tell which file each train came
// from; without any, all are the up-side file's. A number field outside 1 to 4 names no field,
// so that no train pairs.
ArrangeReport ArrangeTrains(MergeWorkspace& workspace, const ArrangeOptions& options);

} // namespace jvtmerge
