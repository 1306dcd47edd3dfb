// The merge: the workspace that holds the merged timetable, the run that fills it from the two
// input files and writes it out, and the dispatch of each input line by section state.
#include "merge_run.h"

#include "cp932_bytes.h"
#include "head_sections.h"
#include "output_file.h"
#include "train_sections.h"

#include <algorithm>

namespace jvtmerge {

namespace fs = std::filesystem;

void ResetWorkspace(MergeWorkspace& workspace) {
    workspace.InputText.Clear();
    workspace.LineTypeTable.clear();
    workspace.StationTable.clear();
    workspace.DownHeadTable.clear();
    workspace.DownTimeTable.clear();
    workspace.UpHeadTable.clear();
    workspace.UpTimeTable.clear();
    workspace.TimeLineTable.clear();
    workspace.KeepTimeLines = true;
    workspace.DownRecordOrder.clear();
    workspace.UpRecordOrder.clear();
    workspace.StationCount = 0;
    workspace.LineTypeCount = 0;
    workspace.DownTrainCount = 0;
    workspace.UpTrainCount = 0;
    workspace.StationOffset = 0;
    workspace.CurrentSection = SectionBetween;
    workspace.RecordStage = StageNothingOpen;
    workspace.HeadColumn = 0;
    workspace.TimeColumn = 0;
    workspace.FormatError = false;
    workspace.FormatFault = FormatRule::None;
    workspace.LimitExceeded = LimitKind::None;
    workspace.LimitDirection = Direction::Down;
    workspace.PassNumber = 0;
    workspace.TitleLine = {};
    workspace.CurrentLine = {};
}

namespace {

template <class Row> const Row* RowAt(const std::vector<Row>& table, int row) {
    return row >= 1 && static_cast<std::size_t>(row) <= table.size()
               ? &table[static_cast<std::size_t>(row - 1)]
               : nullptr;
}

template <std::size_t Columns>
std::string_view RangeCell(const MergeWorkspace& workspace,
                           const std::vector<std::array<TextRange, Columns>>& table, int row,
                           int column) {
    const auto* cells = RowAt(table, row);
    if (cells == nullptr || column < 1 || static_cast<std::size_t>(column) > Columns) {
        return {};
    }
    return TextOf(workspace, (*cells)[static_cast<std::size_t>(column - 1)]);
}

} // namespace

std::string_view StationCell(const MergeWorkspace& workspace, int row, int column) {
    return RangeCell(workspace, workspace.StationTable, row, column);
}

std::string_view LineTypeCell(const MergeWorkspace& workspace, int row) {
    const TextRange* range = RowAt(workspace.LineTypeTable, row);
    return range != nullptr ? TextOf(workspace, *range) : std::string_view();
}

std::string_view HeadCell(const MergeWorkspace& workspace, Direction direction, int row,
                          int column) {
    return RangeCell(workspace,
                     direction == Direction::Down ? workspace.DownHeadTable : workspace.UpHeadTable,
                     row, column);
}

std::string_view TimeCell(const MergeWorkspace& workspace, Direction direction, int row,
                          int column) {
    const TimeRow* times =
        RowAt(direction == Direction::Down ? workspace.DownTimeTable : workspace.UpTimeTable, row);
    if (times == nullptr) {
        return {};
    }
    TimeCellCursor cursor(workspace.InputText, *times);
    std::string_view cell;
    int at = 0;
    while (cursor.Next(cell, at) && at <= column) {
        if (at == column) {
            return cell;
        }
    }
    return {};
}

void ReadLine(MergeWorkspace& workspace, TimetableReader& input) {
    std::size_t length = 0;
    CommaScan commas;
    const std::size_t start = NextLine(workspace.InputText, input, length, commas);
    workspace.CurrentLine = {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(length)};
    switch (workspace.CurrentSection) {
    case SectionBetween:
        RecogniseHeader(workspace);
        break;
    case SectionTitle:
        ReadTitleLine(workspace);
        break;
    case SectionStations:
        ReadStationLine(workspace);
        break;
    case SectionLineTypes:
        ReadLineTypeLine(workspace);
        break;
    case SectionDownTrains:
        ReadTrainLine(workspace, Direction::Down, commas);
        break;
    case SectionUpTrains:
        ReadTrainLine(workspace, Direction::Up, commas);
        break;
    default:
        workspace.FormatError = true;
        break;
    }
}

void BeginPass(MergeWorkspace& workspace, int passNumber, TimetableReader& input) {
    workspace.CurrentSection = SectionBetween;
    workspace.PassNumber = passNumber;
    workspace.RecordStage = StageNothingOpen;
    workspace.StationOffset = passNumber == 1 ? 0 : workspace.StationCount;
    input = {};
    input.Start = workspace.InputText.Size();
    input.Position = input.Start;
    input.End = input.Start;
}

bool CheckPassText(MergeWorkspace& workspace, TimetableReader& input, MergeProblem& problem) {
    input.End = workspace.InputText.Size();
    const std::size_t size = input.End - input.Start;
    const std::size_t bad = CanonicaliseCp932(workspace.InputText.Data() + input.Start, size);
    if (bad == std::string_view::npos) {
        return true;
    }
    const std::string_view bytes = std::string_view(workspace.InputText).substr(input.Start);
    problem.What = ProblemKind::InputNotCp932;
    problem.LineNumber = LineNumberAt(bytes, bad);
    problem.BadByte = static_cast<unsigned char>(bytes[bad]);
    problem.LooksLikeUtf8 = LooksLikeUtf8(bytes);
    return false;
}

void EndPass(MergeWorkspace& workspace) {
    if (workspace.CurrentSection == SectionDownTrains ||
        workspace.CurrentSection == SectionUpTrains) {
        CloseTrainSection(workspace);
    }
}

bool WriteMergedFile(TimetableWriter& output, const MergeWorkspace& workspace) {
    const int stations = workspace.StationCount;
    WriteHeadSections(output, workspace, stations, workspace.LineTypeCount);
    WriteTrainSection(output, workspace, Direction::Down, workspace.DownTrainCount, stations);
    output.WriteLineEnd();
    WriteTrainSection(output, workspace, Direction::Up, workspace.UpTrainCount, stations);
    return output.Flush();
}

ExitStatus ExitStatusFor(MergeOutcome outcome) {
    switch (outcome) {
    case MergeOutcome::Merged:
        return ExitMerged;
    case MergeOutcome::MergedWithWarning:
        return ExitMergedWithWarning;
    case MergeOutcome::NoUpSideFile:
        return ExitUsage;
    case MergeOutcome::NotWritten:
        break;
    }
    return ExitNotWritten;
}

namespace {

void SetLine(const MergeWorkspace& workspace, TextRange line, long lineNumber,
             MergeProblem& problem) {
    problem.LineNumber = lineNumber;
    problem.Line = DisplayCp932(TextOf(workspace, line), ShownLineChars, problem.LineCut);
}

MergeResult NotWritten(MergeProblem problem) {
    MergeResult result;
    result.Outcome = MergeOutcome::NotWritten;
    result.Problem = std::move(problem);
    return result;
}

// The records the merged file holds in one direction: a joined pair is one.
int RecordCount(const MergeWorkspace& workspace, Direction direction) {
    const bool down = direction == Direction::Down;
    const std::size_t arranged =
        down ? workspace.DownRecordOrder.size() : workspace.UpRecordOrder.size();
    const int trains = down ? workspace.DownTrainCount : workspace.UpTrainCount;
    return arranged != 0 ? static_cast<int>(arranged) : trains;
}

// Room for the rows of every table at its capacity, taken once, which costs no memory until rows
// are read; and for the lines of the trains' times that inputs of `inputBytes` are likely to
// hold, so that the table is neither copied as it grows nor faulted in page by page (an input of
// shorter lines makes it grow).
void ReserveTables(MergeWorkspace& workspace, std::size_t inputBytes) {
    workspace.StationTable.reserve(MaxStations);
    workspace.LineTypeTable.reserve(MaxLineTypes);
    for (auto* heads : {&workspace.DownHeadTable, &workspace.UpHeadTable}) {
        heads->reserve(MaxTrainsPerDirection);
    }
    for (auto* times : {&workspace.DownTimeTable, &workspace.UpTimeTable}) {
        times->reserve(MaxTrainsPerDirection);
    }
    if (!workspace.KeepTimeLines) {
        return;
    }
    // At most the lines of trains at the capacities, written twelve times to a line: an input
    // that is mostly something else takes no more.
    constexpr std::size_t TypicalLineBytes = 40;
    constexpr std::size_t TypicalMostLines =
        std::size_t{2} * MaxTrainsPerDirection * (MaxTimeColumns / 12 + 2);
    const std::size_t lines = std::min(inputBytes / TypicalLineBytes, TypicalMostLines);
    // Room kept from a run of many more lines is given back, as the input's is.
    if (workspace.TimeLineTable.capacity() / 2 > lines + 4096) {
        decltype(workspace.TimeLineTable)().swap(workspace.TimeLineTable);
    }
    workspace.TimeLineTable.reserve(lines);
}

// One pass over one input file. Unless it is Complete, `problem` says why it ended.
PassEnd ReadPass(MergeWorkspace& workspace, int passNumber, const fs::path& path,
                 MergeProblem& problem) {
    problem.Side = passNumber;
    problem.File = path;
    TimetableReader input;
    BeginPass(workspace, passNumber, input);
    if (!AppendFileBytes(path, workspace.InputText, problem.SystemError)) {
        problem.What = ProblemKind::InputUnreadable;
        return PassEnd::Failed;
    }
    return ReadPassText(workspace, input, problem);
}

} // namespace

PassEnd ReadPassText(MergeWorkspace& workspace, TimetableReader& input, MergeProblem& problem) {
    if (!CheckPassText(workspace, input, problem)) {
        return PassEnd::Failed;
    }
    // The line before, for a capacity passed where a section ends: the fault is in the record
    // that the ending line closed.
    TextRange lastLine;
    const auto capacityPassed = [&](TextRange line, long lineNumber) {
        problem.What = ProblemKind::CapacityPassed;
        problem.Limit = workspace.LimitExceeded;
        problem.LimitDirection = workspace.LimitDirection;
        SetLine(workspace, line, lineNumber, problem);
        return PassEnd::Failed;
    };
    while (!AtEnd(input)) {
        if (workspace.CurrentSection == SectionDownTrains ||
            workspace.CurrentSection == SectionUpTrains) {
            // Nearly every line is a train's: read in one loop until the section ends.
            ReadTrainLines(workspace, input,
                           workspace.CurrentSection == SectionDownTrains ? Direction::Down
                                                                         : Direction::Up,
                           lastLine);
        } else {
            ReadLine(workspace, input);
        }
        if (workspace.LimitExceeded != LimitKind::None) {
            return workspace.CurrentLine.Length == 0
                       ? capacityPassed(lastLine, input.LineNumber - 1)
                       : capacityPassed(workspace.CurrentLine, input.LineNumber);
        }
        if (workspace.FormatError) {
            problem.What = ProblemKind::FormatWarning;
            problem.Rule = workspace.FormatFault;
            SetLine(workspace, workspace.CurrentLine, input.LineNumber, problem);
            return PassEnd::FormatError;
        }
        lastLine = workspace.CurrentLine;
    }
    EndPass(workspace);
    if (workspace.LimitExceeded != LimitKind::None) {
        return capacityPassed(lastLine, input.LineNumber);
    }
    return PassEnd::Complete;
}

MergeResult RunMerge(MergeWorkspace& workspace, const MergePaths& paths,
                     const MergeOptions& options) {
    ResetWorkspace(workspace);
    MergeResult result;
    if (paths.UpSidePath.empty()) {
        return result;
    }
    const bool toFile = !options.CheckOnly && options.Output == nullptr;
    OutputTarget target;
    if (toFile) {
        // Refused before anything is read: a folder, a device, a read-only file.
        target = ResolveOutputTarget(paths.OutputPath);
        if (target.Refusal != OutputRefusal::None || target.Error) {
            MergeProblem problem;
            problem.What = ProblemKind::OutputRefused;
            problem.File = paths.OutputPath;
            problem.Refusal = target.Refusal;
            problem.SystemError = target.Error;
            return NotWritten(std::move(problem));
        }
    }
    // Room for both files at once, so that the second does not move the first: with the byte
    // past its end that each read asks for, to see the end at once.
    const std::size_t inputBytes =
        ExpectedInputSize(paths.UpSidePath) + 1 +
        (paths.DownSidePath.empty() ? 0 : ExpectedInputSize(paths.DownSidePath) + 1);
    workspace.InputText.Reserve(inputBytes);
    workspace.KeepTimeLines = !options.CheckOnly;
    ReserveTables(workspace, inputBytes);
    bool warned = false;
    // The train counts after pass 1 tell the up-side file's trains from the down-side file's.
    int upSideDownTrains = 0;
    int upSideUpTrains = 0;
    for (int pass = 1; pass <= 2 && !warned; ++pass) {
        const fs::path& path = pass == 1 ? paths.UpSidePath : paths.DownSidePath;
        if (path.empty()) {
            break;
        }
        MergeProblem problem;
        const PassEnd end = ReadPass(workspace, pass, path, problem);
        if (end == PassEnd::Failed) {
            return NotWritten(std::move(problem));
        }
        if (end == PassEnd::FormatError) {
            warned = true;
            if (options.ShowWarning) {
                options.ShowWarning(problem);
            }
            result.Problem = std::move(problem);
        }
        if (pass == 1) {
            upSideDownTrains = workspace.DownTrainCount;
            upSideUpTrains = workspace.UpTrainCount;
        }
    }

    result.Outcome = warned ? MergeOutcome::MergedWithWarning : MergeOutcome::Merged;
    result.Arrangement =
        ArrangeTrains(workspace, options.Arrange, upSideDownTrains, upSideUpTrains);
    result.StationCount = workspace.StationCount;
    result.DownTrainCount = RecordCount(workspace, Direction::Down);
    result.UpTrainCount = RecordCount(workspace, Direction::Up);
    if (options.CheckOnly) {
        return result;
    }

    MergeProblem failure;
    failure.What = ProblemKind::OutputUnwritable;
    failure.File = paths.OutputPath;
    // Dropped without a commit, the file removes its temporary file and leaves the target alone.
    OutputFile file;
    ByteSink* sink = options.Output;
    if (sink == nullptr) {
        if (!file.Create(target.Path, failure.SystemError)) {
            return NotWritten(std::move(failure));
        }
        sink = &file;
    }
    TimetableWriter output(*sink);
    if (!WriteMergedFile(output, workspace)) {
        failure.SystemError = output.Error();
        return NotWritten(std::move(failure));
    }
    if (!sink->Commit(failure.SystemError)) {
        return NotWritten(std::move(failure));
    }
    return result;
}

} // namespace jvtmerge
