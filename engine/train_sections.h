// The train sections: train records with their continuation lines and remarks, read into one
// direction's head and time tables and written back with one time per merged station.
#pragma once

#include "merge_run.h"

namespace jvtmerge {

// Reads one line of a train section. Times go to the columns after StationOffset. A time that
// would land past the last time column, or a train past the train capacity, sets LimitExceeded.
void ReadTrainLine(MergeWorkspace& workspace, Direction direction);

// Ends the open train section, at its closing empty line or at the end of the file. A
// continuation mark that no line went on from stays a time; past the last time column it sets
// LimitExceeded, since it could not be stored.
void CloseTrainSection(MergeWorkspace& workspace);

// Writes the section header and then trains 1 to `trainCount`, each with `stationCount` times.
void WriteTrainSection(TimetableWriter& output, const MergeWorkspace& workspace,
                       Direction direction, int trainCount, int stationCount);

// Writes train `row`: four head fields, `stationCount` times twelve to a line, then the remark.
void WriteTrainRecord(TimetableWriter& output, const TextTable& headTable,
                      const TextTable& timeTable, int row, int stationCount);

} // namespace jvtmerge
