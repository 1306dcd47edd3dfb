// Writing the train sections of the merged file: each record with one time per merged station,
// twelve to a line, a joined record with the cells of every train it joins.
#pragma once

#include "merge/workspace.h"

namespace jvtmerge {

// Writes the section header and then the direction's records, each with `stationCount` times:
// every train in order, or the records of the direction's RecordOrder when it has any.
void WriteTrainSection(TimetableWriter& output, const MergeWorkspace& workspace,
                       Direction direction, int stationCount);

// Writes one record: four head fields, `stationCount` times twelve to a line, then the remark.
// A joined record has the head fields of `record.Row`, the remark of either, and in each column
// the cell of the first row unless it is empty.
void WriteTrainRecord(TimetableWriter& output, const MergeWorkspace& workspace, Direction direction,
                      TrainRecordRef record, int stationCount);

} // namespace jvtmerge
