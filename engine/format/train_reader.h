// Reading the train sections: train records with their continuation lines and remarks, into one
// direction's head and time tables.
#pragma once

#include "merge/workspace.h"

namespace jvtmerge {

// Reads one line of a train section. Times go to the columns after StationOffset. A time that
// would land past the last time column, or a train past the train capacity, sets LimitExceeded.
void ReadTrainLine(MergeWorkspace& workspace, Direction direction);

// The same, given what ScanCommas finds in CurrentLine, as the reader finds it with the line.
void ReadTrainLine(MergeWorkspace& workspace, Direction direction, const CommaScan& lineCommas);

// Reads the lines of the current train section from `input`, each as ReadLine would, until one
// closes the section, passes a capacity, or breaks the grammar, or the bytes end: CurrentLine is
// then the last line read, and `previous` the one before it (as it was, when only one was read).
void ReadTrainLines(MergeWorkspace& workspace, TimetableReader& input, Direction direction,
                    TextRange& previous);

// Ends the open train section, at its closing empty line or at the end of the file. A
// continuation mark that no line went on from stays a time; past the last time column it sets
// LimitExceeded, since it could not be stored.
void CloseTrainSection(MergeWorkspace& workspace);

// The times (time cells that are not empty) that a file's records hold past its own stations.
struct PastStationTimes {
    int Records = 0;
    int Times = 0;
    // The first of them in the file's order: where it stands in InputText, and its train.
    std::size_t FirstAt = 0;
    Direction FirstDirection = Direction::Down;
    int FirstRow = 0;
    // How many stand in each column after the file's last one: element c for its column + 1 + c.
    std::vector<int> PerColumn;
};

// Finds the times past `lastColumn`, the column of the file's last station, in the trains read
// since `start`: those of the file whose pass just ended.
PastStationTimes FindTimesPast(const MergeWorkspace& workspace,
                               const MergeWorkspace::FileStart& start, int lastColumn);

} // namespace jvtmerge
