// What a merge run did, fact by fact, for a report a front end renders: each input, each junction
// between neighbouring files with the trains followed across it, and the merged timetable as the
// points a time-distance diagram draws. Gathered only when MergeOptions::GatherFacts is set, so
// that a run without a report costs nothing more. Every text is UTF-8, converted from code page
// 932 and not yet escaped or shortened: a renderer escapes it for its form.
#pragma once

#include "jvtmerge/merge_problem.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace jvtmerge {

// A train record of an input: the file by its position (from 1) and the line its record starts
// on, so that a person can find it; and its number (the head field --train-number-field names).
// Position and Line name one record of a run: no two records of a file start on one line. Line
// is 0 where the facts were not gathered (the join report of a run without a report).
struct TrainAt {
    int Position = 0;
    long Line = 0;
    std::string Number;
};

enum class InputReadState {
    Whole,       // read to its end
    CutByFormat, // read up to a format error (FormatWarning says where)
    Failed,  // its reading ended the run with an error that wrote nothing (the result's Problem)
    NotRead, // not opened: an earlier file's format error or failure stopped the reading, or
             // (StoppedBy 0) the run was refused before it read anything, or the path was empty
};

struct InputFacts {
    int Position = 0;           // from 1, its place among the run's paths
    std::filesystem::path Path; // as given
    Side FileSide = Side::Up;
    InputReadState State = InputReadState::NotRead;
    int StoppedBy = 0; // for NotRead: the position of the file whose problem stopped the reading
    // The station lines its pass read (a folded shared station counts), its first and last
    // station's names, and the columns of the merged file its stations fill (0 and 0: none).
    int StationCount = 0;
    std::string FirstStation;
    std::string LastStation;
    int FirstColumn = 0;
    int LastColumn = 0;
    int DownTrains = 0; // train records read, per direction
    int UpTrains = 0;
    int LineTypes = 0;           // line-type lines in the file
    bool LineTypesTaken = false; // only the up-side file's are taken; the others' are read over
    // Its warnings, when it has them: the format error that cut it, its times past its stations.
    bool HasFormatWarning = false;
    MergeProblem FormatWarning;
    bool HasTimesPast = false;
    MergeProblem TimesPast;
    // With --shared-station: its first station is folded into the previous file's last one.
    bool SharesStation = false;
    std::string SharedStation;
    bool SharedAttributesDiffer = false; // then the stored attributes are kept (see the notes)
};

// Why a pair followed across a junction was not joined: the first check it failed.
enum class JoinFailure { None, HeadFields, Remarks, Times };

struct FollowedPair {
    Direction Dir = Direction::Down;
    TrainAt Earlier;     // the train of the unit that came from the file before the junction
    TrainAt Later;       // the train of the file after it that the unit took
    bool Joined = false; // with --merge-trains only
    JoinFailure Failure = JoinFailure::None; // with --merge-trains, for a pair not joined
    // The evidence, as the cells hold it: for HeadFields the field (1 to 4) and both values; for
    // Remarks both remarks (the unit's first that is not empty); for Times the merged column, its
    // station and both times.
    int HeadField = 0;
    std::string EarlierValue;
    std::string LaterValue;
    int Column = 0;
    std::string Station;
    // Its clock times run backwards across the junction: where the train goes on (for a down
    // train the later file's first clock time, for an up one the earlier file's) earlier than
    // where it left off, on the operating day that starts at 03:00.
    bool RunsBackwards = false;
};

struct JunctionFacts {
    int After = 0; // the earlier file's position; the later file is After + 1
    // The stations that meet: the earlier file's last and the later file's first; one and the
    // same when shared. SameNameHint: not shared, but the two have the same name.
    bool Shared = false;
    std::string EarlierStation;
    std::string LaterStation;
    bool SameNameHint = false;
    // With --same-train-number or --merge-trains: every pair followed across it, in the order
    // they were followed (down first, then up); the trains of the later file that found no
    // partner; the units from the earlier file that found no continuation (by their last train).
    std::vector<FollowedPair> Pairs;
    std::vector<std::pair<Direction, TrainAt>> Unpaired;
    std::vector<std::pair<Direction, TrainAt>> NoContinuation;
};

// One point of a train's line in the diagram: its merged column (station, from 1) and its clock
// times in minutes from the operating day's start (03:00 is 0, 02:59 the next night 1439; a time
// written past 24:00 counts as it says, up to 29:59 at 1619): a cell with one time has Arrival ==
// Departure, "0600/0603" is an arrival and a departure. A pass mark or any other text is no
// point. BreaksBefore: the time runs backwards from the point before it in the record's list,
// so the line is broken there.
struct DiagramPoint {
    std::int16_t Column = 0;
    std::int16_t Arrival = 0;
    std::int16_t Departure = 0;
    bool BreaksBefore = false;
};

// One record of the merged file, in the order written. Its trains are the rows joined into it,
// each with the file it came from, in the order they were joined: file by file, the up-side
// file's first, in either direction. Its points are in the order the train runs: down the columns
// for a down train, up them for an up one. JoinColumns: for each train joined to the one before
// it, in that order, the column of its file's first station (with a shared station, that one).
// NotJoinedColumn: where a pair it belongs to was not joined (0: none), for the first such pair:
// the earlier file's last column for the record that holds the earlier train, the later file's
// first column for the record of the later one (one and the same with a shared station).
struct DiagramRecord {
    Direction Dir = Direction::Down;
    std::string Number;
    std::vector<TrainAt> Trains; // one, or the trains joined into it, in order
    std::vector<DiagramPoint> Points;
    std::vector<int> JoinColumns;
    int NotJoinedColumn = 0;
};

struct RunFacts {
    std::vector<InputFacts> Inputs;       // every input named, in order, read or not
    std::vector<JunctionFacts> Junctions; // between each pair of neighbouring files read
    std::vector<std::string> Stations;    // the merged file's station names, by column
    std::vector<DiagramRecord> Records;   // down records, then up records, as written
    // Every warning and note of the run in the order met (file by file: a shared station's note,
    // the format error, the times past the stations), as MergeProblems that RenderMessage words.
    std::vector<MergeProblem> Events;
};

} // namespace jvtmerge
