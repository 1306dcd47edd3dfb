// The facts of a run for its report, gathered from the workspace once the run has ended, and the
// pairs that joining left apart, named for the join report.
#include "merge/gather_facts.h"

#include "text/cp932_bytes.h"
#include "text/timetable_text.h"

#include <algorithm>

namespace jvtmerge {

namespace {

// The point a cell of `column` makes in the diagram: its clock time, or its arrival and departure
// ("0600/0603"), as the time order reads them. False for a cell that holds no clock time.
bool CellPoint(std::string_view cell, int column, DiagramPoint& point) {
    // ReadClockTime writes `arrival` and `length` only when it succeeds, so a cell that holds text
    // instead of a time returns here with `point` untouched.
    int arrival = 0;
    std::size_t length = 0;
    if (!ReadClockTime(cell, arrival, length)) {
        return false;
    }
    // The departure starts out equal to the arrival, and a failed second read leaves it so.
    // "0600/0603" reads 360 with length 4, finds the "/" at index 4 and reads 363 from the rest;
    // "0600" or "0600/" gives a point that arrives and departs at 360.
    int departure = arrival;
    std::size_t secondLength = 0;
    if (length < cell.size() && cell[length] == '/') {
        ReadClockTime(cell.substr(length + 1), departure, secondLength);
    }
    point.Column = static_cast<std::int16_t>(column);
    // Counted from 03:00, the values start at 0 and the largest, for 29:59, is 1799 - 180 = 1619,
    // which fits 16 bits. A time of 00:30 has the key 30 + 1440 = 1470 and becomes 1290, after
    // 23:50 at 1250.
    point.Arrival = static_cast<std::int16_t>(arrival - OperatingDayStart);
    point.Departure = static_cast<std::int16_t>(departure - OperatingDayStart);
    point.BreaksBefore = false;
    return true;
}

// Where each point's time runs backwards from the one before it in the list.
void MarkBreaks(std::vector<DiagramPoint>& points) {
    // The list must already be in running order. The first point has nothing before it and keeps
    // the false that CellPoint gave it. Equal times are no break: leaving at 10:05 and arriving at
    // 10:05 passes, arriving at 10:03 does not.
    for (std::size_t i = 1; i < points.size(); ++i) {
        points[i].BreaksBefore = points[i].Arrival < points[i - 1].Departure;
    }
}

bool Failed(const MergeResult& result, int input) {
    // Only these four kinds are laid on an input, and only when nothing was written. A problem of
    // another kind, such as an output that could not be written, leaves the inputs' states alone.
    switch (result.Problem.What) {
    case ProblemKind::InputUnreadable:
    case ProblemKind::InputNotCp932:
    case ProblemKind::CapacityPassed:
    case ProblemKind::SharedStationRefused:
        return result.Outcome == MergeOutcome::NotWritten && result.Problem.Where.Index == input;
    default:
        return false;
    }
}

// Turns the workspace's rows, columns and byte offsets into the names, positions and lines a
// report shows. Rows and columns count from 1, files from 0 among those read. It keeps a reference
// to the workspace, which must outlive it, and the line numbers are there only after CountLines
// has run.
class Gatherer {
public:
    Gatherer(const MergeWorkspace& workspace, int numberField)
        : workspace_(workspace),
          numberField_(numberField >= 1 && numberField <= 4 ? numberField : 0) {
        // Each direction gets its own plain list of the train counts at which the files begin, in
        // file order, so that FileOf can search it by halves.
        for (const Direction direction : Directions) {
            for (const MergeWorkspace::FileStart& start : workspace.FileStarts) {
                starts_[direction].push_back(start.Trains[direction]);
            }
        }
    }

    // The lines the trains' records start on, file by file, in one pass over each file.
    void CountLines();

    // The file (by its place among the files read) that row `row` of `direction` came from.
    std::size_t FileOf(Direction direction, int row) const {
        // A row has row - 1 trains before it, and its file is the last one that starts at or below
        // that count. With starts 0, 40, 40 and 70, row 40 belongs to file 0 and row 41 to file 2:
        // file 1 added no train and is passed over. Without any starts the answer is file 0.
        const std::vector<int>& starts = starts_[direction];
        const auto after = std::upper_bound(starts.begin(), starts.end(), row - 1);
        return after == starts.begin() ? 0 : static_cast<std::size_t>(after - starts.begin() - 1);
    }
    int Position(std::size_t file) const {
        // The position a user sees counts all inputs named, so it comes from the file's Input and
        // not from its place among the files read. With no files recorded it is 1.
        return file < workspace_.FileStarts.size() ? workspace_.FileStarts[file].Input + 1 : 1;
    }
    // The column of file `file`'s first station (with a shared station, that one's).
    int FirstColumnOf(std::size_t file) const {
        // `Stations` counts the stations stored before this file, so its own begin one column
        // further: after 12 stations, at column 13. A SharedColumn of 0 means that nothing is
        // shared. The file must be one of FileStarts; the index is not checked here.
        const MergeWorkspace::FileStart& start = workspace_.FileStarts[file];
        return start.SharedColumn != 0 ? start.SharedColumn : start.Stations + 1;
    }
    // The column of the last station stored when file `file`'s pass ended.
    int LastColumnOf(std::size_t file) const {
        // The next file's count of stations before it is also the column of this file's last
        // station. A file that added none gets the column of the station before it, one less than
        // its first column when nothing is shared.
        return file + 1 < workspace_.FileStarts.size() ? workspace_.FileStarts[file + 1].Stations
                                                       : workspace_.StationCount;
    }

    TrainAt Train(Direction direction, int row) const {
        TrainAt train;
        train.Position = Position(FileOf(direction, row));
        const std::vector<long>& lines = lines_[direction];
        train.Line = static_cast<std::size_t>(row) <= lines.size()
                         ? lines[static_cast<std::size_t>(row - 1)]
                         : 0;
        train.Number = Number(direction, row);
        return train;
    }
    std::string Number(Direction direction, int row) const {
        return numberField_ == 0 ? std::string()
                                 : DisplayCp932(HeadCell(workspace_, direction, row, numberField_));
    }
    std::string StationName(int column) const {
        return DisplayCp932(StationCell(workspace_, column, 1));
    }

    // Resolves the rows of a pair into trains with position, line and number, and its bytes into
    // displayable text. RunsBackwards is not worked out here; GatherJunctions sets it afterwards.
    FollowedPair Followed(Direction direction, const PairingFacts::Pair& pair) const {
        FollowedPair followed;
        followed.Dir = direction;
        followed.Earlier = Train(direction, pair.EarlierRow);
        followed.Later = Train(direction, pair.LaterRow);
        followed.Joined = pair.Joined;
        followed.Failure = pair.Failure;
        followed.HeadField = pair.HeadField;
        followed.EarlierValue = DisplayCp932(pair.EarlierValue);
        followed.LaterValue = DisplayCp932(pair.LaterValue);
        followed.Column = pair.Column;
        // Column is above 0 only when a station was at issue; otherwise the station name stays
        // empty.
        if (pair.Column > 0) {
            followed.Station = StationName(pair.Column);
        }
        return followed;
    }

    // The points of one row's cells within the merged stations, by column.
    void RowPoints(const TimeRow& row, std::vector<DiagramPoint>& points) const {
        points.clear();
        FilledCellCursor cells(workspace_.InputText, row);
        // The loop ends at the first cell past the last merged station, so times beyond it make no
        // points. Cells without a clock time are skipped and leave a gap between columns.
        for (; cells.Has && cells.Column <= workspace_.StationCount; cells.Advance()) {
            DiagramPoint point;
            if (CellPoint(cells.Cell, cells.Column, point)) {
                points.push_back(point);
            }
        }
    }

    // Whether the train goes on from the later file earlier than it left off in the earlier one.
    bool RunsBackwards(Direction direction, int earlierRow, int laterRow) const {
        // Compares the two trains where one file hands over to the other. For a down train that
        // left its last station at 10:05 in the earlier file, a first arrival of 10:03 in the
        // later file runs backwards, while 10:05 does not.
        std::vector<DiagramPoint> earlier;
        std::vector<DiagramPoint> later;
        RowPoints(TimeRowOf(direction, earlierRow), earlier);
        RowPoints(TimeRowOf(direction, laterRow), later);
        // At a shared station the joined record holds the earlier train's time.
        std::erase_if(later, [&](const DiagramPoint& point) {
            return std::any_of(earlier.begin(), earlier.end(), [&](const DiagramPoint& other) {
                return other.Column == point.Column;
            });
        });
        // When either side has no time left to compare, nothing can be said to run backwards.
        if (earlier.empty() || later.empty()) {
            return false;
        }
        // An up train leaves the later file at its first station and reaches the earlier one at
        // its last.
        return direction == Direction::Down ? later.front().Arrival < earlier.back().Departure
                                            : earlier.back().Arrival < later.front().Departure;
    }

    DiagramRecord Record(Direction direction, TrainRecordRef ref,
                         std::vector<DiagramPoint>& scratch) const {
        // Builds one record from the rows its reference leads to: first the trains and the columns
        // where they meet, then the points in running order with their breaks. `scratch` is the
        // caller's buffer, cleared and refilled for each record.
        DiagramRecord record;
        record.Dir = direction;
        record.Number = Number(direction, ref.Row);
        std::vector<const TimeRow*> rows;
        ForEachRecordRow(workspace_.Trains[direction], ref, [&](int row) {
            // Each row after the first marks a join at the first column of its own file, so a
            // record of three trains has two join columns.
            if (!rows.empty()) {
                record.JoinColumns.push_back(FirstColumnOf(FileOf(direction, row)));
            }
            rows.push_back(&TimeRowOf(direction, row));
            record.Trains.push_back(Train(direction, row));
        });
        scratch.clear();
        // A single row is read directly. Several rows go through FilledCells, which hands out
        // their cells as one sequence, with the same cut at the last merged station.
        if (rows.size() == 1) {
            RowPoints(*rows.front(), scratch);
        } else {
            FilledCells cells(workspace_.InputText, rows);
            std::string_view cell;
            int column = 0;
            while (cells.Next(cell, column) && column <= workspace_.StationCount) {
                DiagramPoint point;
                if (CellPoint(cell, column, point)) {
                    scratch.push_back(point);
                }
            }
        }
        // Points are collected by rising column, which is the way a down train runs. An up train's
        // are reversed first, because MarkBreaks compares each point with the one before it on the
        // journey; marking before the reversal would compare the wrong neighbours.
        if (direction == Direction::Up) {
            std::reverse(scratch.begin(), scratch.end());
        }
        MarkBreaks(scratch);
        // Of the size it needs: a capacity timetable has hundreds of thousands of points.
        record.Points.assign(scratch.begin(), scratch.end());
        return record;
    }

private:
    const TimeRow& TimeRowOf(Direction direction, int row) const {
        return workspace_.Trains[direction].TimeTable[static_cast<std::size_t>(row - 1)];
    }

    const MergeWorkspace& workspace_;
    int numberField_;
    PerDirection<std::vector<int>> starts_; // the trains stored before each file, per direction
    PerDirection<std::vector<long>> lines_; // the line of each row's record, once counted
};

// Rows of a file may lie in the text in another order than direction by direction, so the records
// of both directions are gathered and sorted by offset before one counter walks through the file's
// text.
void Gatherer::CountLines() {
    struct Head {
        std::uint32_t Offset;
        Direction Dir;
        int Row;
    };
    const std::string_view text(workspace_.InputText);
    const std::vector<MergeWorkspace::FileStart>& files = workspace_.FileStarts;
    for (const Direction direction : Directions) {
        // Every row gets an entry, 0 until its file is counted, so the lists are as long as the
        // tables and Train can look up each row.
        lines_[direction].assign(static_cast<std::size_t>(workspace_.Trains[direction].TrainCount),
                                 0);
    }
    std::vector<Head> heads;
    for (std::size_t file = 0; file < files.size(); ++file) {
        heads.clear();
        for (const Direction direction : Directions) {
            const TrainTables& trains = workspace_.Trains[direction];
            // A file's rows run from one past its own start count to the next file's start count,
            // or to the total for the last file. Starts of 40 and 70 give rows 41 to 70.
            const int end =
                file + 1 < files.size() ? files[file + 1].Trains[direction] : trains.TrainCount;
            for (int row = files[file].Trains[direction] + 1; row <= end; ++row) {
                heads.push_back(
                    {trains.HeadTable[static_cast<std::size_t>(row - 1)][0].Start, direction, row});
            }
        }
        std::sort(heads.begin(), heads.end(),
                  [](const Head& a, const Head& b) { return a.Offset < b.Offset; });
        // Offsets are measured from the start of the whole input text, while lines are counted
        // from the start of each file. `begin` is therefore taken off both the slice and each
        // offset.
        const std::size_t begin = files[file].ByteStart;
        const std::size_t end = file + 1 < files.size() ? files[file + 1].ByteStart : text.size();
        LineCounter lines(text.substr(begin, end - begin));
        for (const Head& head : heads) {
            lines_[head.Dir][static_cast<std::size_t>(head.Row - 1)] =
                lines.LineAt(head.Offset - begin);
        }
    }
}

// The facts of each input named, read or not, and the warnings and notes of each in turn.
void GatherInputs(const Gatherer& gatherer, const MergeWorkspace& workspace,
                  const MergePaths& paths, const MergeResult& result,
                  const std::vector<MergeProblem>& notes, RunFacts& facts) {
    const std::vector<MergeWorkspace::FileStart>& files = workspace.FileStarts;
    // The position of the latest input that was not read whole, 0 while there is none. It is
    // handed to the inputs after it that were never read.
    int stoppedBy = 0;
    for (std::size_t i = 0; i < paths.InputPaths.size(); ++i) {
        // One entry is added for each path, read or not, so an input's index is also its index in
        // facts.Inputs. GatherJunctions looks entries up that way.
        InputFacts& input = facts.Inputs.emplace_back();
        const int index = static_cast<int>(i);
        input.Position = index + 1;
        input.Path = paths.InputPaths[i];
        input.FileSide = RunFile::Input(index).FileSide();
        // Within one input the notes go into Events before the warnings. The warnings must be gone
        // through before the state below is chosen, since it depends on HasFormatWarning.
        for (const MergeProblem& note : notes) {
            if (note.Where.Index == index) {
                input.SharedAttributesDiffer = input.SharedAttributesDiffer ||
                                               note.What == ProblemKind::SharedAttributesDiffer;
                facts.Events.push_back(note);
            }
        }
        for (const MergeProblem& warning : result.Warnings) {
            if (warning.Where.Index != index) {
                continue;
            }
            facts.Events.push_back(warning);
            if (warning.What == ProblemKind::FormatWarning) {
                input.HasFormatWarning = true;
                input.FormatWarning = warning;
            } else if (warning.What == ProblemKind::TimesPastStations) {
                input.HasTimesPast = true;
                input.TimesPast = warning;
            }
        }
        const auto file = std::find_if(files.begin(), files.end(),
                                       [&](const auto& start) { return start.Input == index; });
        // An input without a FileStart was not read. It names the input that stopped the run,
        // unless its path is empty, and its other facts keep their defaults.
        if (file == files.end()) {
            input.StoppedBy = input.Path.empty() ? 0 : stoppedBy;
            continue;
        }
        const auto k = static_cast<std::size_t>(file - files.begin());
        // Failure is tested first, so an input that had a format warning and then failed counts as
        // failed.
        input.State = Failed(result, index)    ? InputReadState::Failed
                      : input.HasFormatWarning ? InputReadState::CutByFormat
                                               : InputReadState::Whole;
        if (input.State != InputReadState::Whole) {
            stoppedBy = input.Position;
        }
        // A file refused for its shared station may still have SharedColumn set, but it did not
        // get to share, so it is counted as if it stood alone.
        const bool shares =
            file->SharedColumn != 0 && !(input.State == InputReadState::Failed &&
                                         result.Problem.What == ProblemKind::SharedStationRefused);
        const int last = gatherer.LastColumnOf(k);
        const int first = shares ? file->SharedColumn : file->Stations + 1;
        // The shared station was stored by an earlier file and is counted for this one too. With
        // 12 stations before, 20 after and column 12 shared, the file has 20 - 12 + 1 = 9
        // stations, columns 12 to 20; unshared it has 8, columns 13 to 20.
        input.StationCount = last - file->Stations + (shares ? 1 : 0);
        // Without stations the columns and names keep their defaults, and GatherJunctions tests
        // FirstColumn before it uses it.
        if (input.StationCount > 0) {
            input.FirstColumn = first;
            input.LastColumn = last;
            input.FirstStation = gatherer.StationName(first);
            input.LastStation = gatherer.StationName(last);
        }
        for (const Direction direction : Directions) {
            const int end = k + 1 < files.size() ? files[k + 1].Trains[direction]
                                                 : workspace.Trains[direction].TrainCount;
            (direction == Direction::Down ? input.DownTrains : input.UpTrains) =
                end - file->Trains[direction];
        }
        input.LineTypes = file->LineTypeLines;
        input.LineTypesTaken = input.FileSide == Side::Up;
        input.SharesStation = shares;
        if (shares) {
            input.SharedStation = gatherer.StationName(file->SharedColumn);
        }
    }
}

// The junction between each file read and the next one read, and what pairing found there.
void GatherJunctions(const Gatherer& gatherer, const MergeWorkspace& workspace,
                     const PerDirection<PairingFacts>* pairing, RunFacts& facts) {
    const std::vector<MergeWorkspace::FileStart>& files = workspace.FileStarts;
    // Junction `k` lies between files k - 1 and k, the same numbering that PairingFacts uses for
    // its later file. A single file has no junction.
    for (std::size_t k = 1; k < files.size(); ++k) {
        const InputFacts& later = facts.Inputs[static_cast<std::size_t>(files[k].Input)];
        // A failed file took no place in a merged timetable, so neither it nor a file after it
        // gets a junction.
        if (later.State == InputReadState::Failed) {
            break;
        }
        JunctionFacts& junction = facts.Junctions.emplace_back();
        junction.After = gatherer.Position(k - 1);
        junction.Shared = later.SharesStation;
        if (files[k].Stations > 0) {
            junction.EarlierStation = gatherer.StationName(files[k].Stations);
        }
        junction.LaterStation = later.FirstStation;
        // Set only when both sides have a station, they are not shared, and the two stored names
        // are the same bytes.
        junction.SameNameHint = !junction.Shared && files[k].Stations > 0 &&
                                later.FirstColumn > 0 &&
                                StationCell(workspace, files[k].Stations, 1) ==
                                    StationCell(workspace, later.FirstColumn, 1);
        if (pairing == nullptr) {
            continue;
        }
        for (const Direction direction : Directions) {
            const PairingFacts& found = (*pairing)[direction];
            for (const PairingFacts::Pair& pair : found.Pairs) {
                if (pair.File == k) {
                    FollowedPair& followed =
                        junction.Pairs.emplace_back(gatherer.Followed(direction, pair));
                    // This needs both rows' times, which `pair` does not carry, so it is read from
                    // the time tables for each pair.
                    followed.RunsBackwards =
                        gatherer.RunsBackwards(direction, pair.EarlierRow, pair.LaterRow);
                }
            }
            for (const PairingFacts::Train& train : found.Unpaired) {
                if (train.File == k) {
                    junction.Unpaired.emplace_back(direction, gatherer.Train(direction, train.Row));
                }
            }
            // These rows belong to the earlier file, those of Unpaired to the later one. Train
            // finds the file from the row itself, so both get the right position.
            for (const PairingFacts::Train& train : found.NoContinuation) {
                if (train.File == k) {
                    junction.NoContinuation.emplace_back(direction,
                                                         gatherer.Train(direction, train.Row));
                }
            }
        }
    }
}

// The merged timetable as the diagram draws it: its stations, and with `records` its records as
// written, each record of a pair not joined marked where the pair parted.
void GatherDiagram(const Gatherer& gatherer, const MergeWorkspace& workspace,
                   const PerDirection<PairingFacts>* pairing, bool records, RunFacts& facts) {
    for (int column = 1; column <= workspace.StationCount; ++column) {
        facts.Stations.push_back(gatherer.StationName(column));
    }
    if (!records) {
        return;
    }
    std::vector<DiagramPoint> scratch;
    std::size_t recordCount = 0;
    // An empty RecordOrder means that each train is a record of its own, in stored order;
    // otherwise the order already counts the joined records.
    for (const TrainTables& trains : workspace.Trains) {
        recordCount += trains.RecordOrder.empty() ? static_cast<std::size_t>(trains.TrainCount)
                                                  : trains.RecordOrder.size();
    }
    facts.Records.reserve(recordCount);
    for (const Direction direction : Directions) {
        const TrainTables& trains = workspace.Trains[direction];
        // Each row's record, by its place in facts.Records.
        std::vector<std::size_t> recordOf(static_cast<std::size_t>(trains.TrainCount), 0);
        const auto add = [&](TrainRecordRef ref) {
            // The rows must be entered before the record is appended, while the size of
            // facts.Records is still the index the new record will get. A joined record enters the
            // same index for each of its rows.
            ForEachRecordRow(trains, ref, [&](int row) {
                recordOf[static_cast<std::size_t>(row - 1)] = facts.Records.size();
            });
            facts.Records.push_back(gatherer.Record(direction, ref, scratch));
        };
        if (trains.RecordOrder.empty()) {
            for (int row = 1; row <= trains.TrainCount; ++row) {
                add({row, 0});
            }
        } else {
            for (const TrainRecordRef ref : trains.RecordOrder) {
                add(ref);
            }
        }
        if (pairing == nullptr) {
            continue;
        }
        const auto mark = [&](int row, int column) {
            DiagramRecord& record = facts.Records[recordOf[static_cast<std::size_t>(row - 1)]];
            // A record can be left apart at both its ends. The first pair in the list that marks
            // it wins, and 0 means not marked.
            if (record.NotJoinedColumn == 0) {
                record.NotJoinedColumn = column;
            }
        };
        for (const PairingFacts::Pair& pair : (*pairing)[direction].Pairs) {
            if (!pair.Joined && pair.Failure != JoinFailure::None) {
                // With 12 stations in the first file and nothing shared, the earlier record is
                // marked at column 12 and the later one at column 13. `File` is the later file, so
                // it is at least 1 here.
                mark(pair.EarlierRow, gatherer.LastColumnOf(pair.File - 1));
                mark(pair.LaterRow, gatherer.FirstColumnOf(pair.File));
            }
        }
    }
}

// Every pair of `pairing` not joined, into `report`.
void NameNotJoinedWith(const Gatherer& gatherer, const PerDirection<PairingFacts>& pairing,
                       ArrangeReport& report) {
    for (const Direction direction : Directions) {
        std::vector<FollowedPair>& named =
            (direction == Direction::Down ? report.Down : report.Up).NotJoined;
        // Clearing first lets a second call replace the names instead of adding to them, as
        // GatherRunFacts does once lines are known.
        named.clear();
        for (const PairingFacts::Pair& pair : pairing[direction].Pairs) {
            if (!pair.Joined && pair.Failure != JoinFailure::None) {
                named.push_back(gatherer.Followed(direction, pair));
            }
        }
    }
}

} // namespace

void NameNotJoined(const MergeWorkspace& workspace, const PerDirection<PairingFacts>& pairing,
                   int numberField, ArrangeReport& report) {
    // The gatherer made here never counts lines, which spares a pass over the text and leaves each
    // train's line at 0.
    NameNotJoinedWith(Gatherer(workspace, numberField), pairing, report);
}

void GatherRunFacts(const MergeWorkspace& workspace, const MergePaths& paths,
                    const MergeOptions& options, const PerDirection<PairingFacts>* pairing,
                    const std::vector<MergeProblem>& notes, MergeResult& result) {
    Gatherer gatherer(workspace, options.Arrange.TrainNumberField);
    // The order of these steps matters: Train reads the counted lines, GatherJunctions reads the
    // inputs' facts, and both add to `facts`, which is emptied before they run.
    gatherer.CountLines();
    RunFacts& facts = result.Facts;
    facts = {};
    GatherInputs(gatherer, workspace, paths, result, notes, facts);
    GatherJunctions(gatherer, workspace, pairing, facts);
    if (pairing != nullptr) {
        // Named again, now with their lines.
        NameNotJoinedWith(gatherer, *pairing, result.Arrangement);
    }
    GatherDiagram(gatherer, workspace, pairing, options.GatherRecords, facts);
}

} // namespace jvtmerge
