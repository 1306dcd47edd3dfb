// The merge: the run that fills the workspace from the input files and writes it out, each
// file's pass, and the dispatch of each input line by section state.
#include "merge/merge_run.h"

#include "format/head_sections.h"
#include "format/train_reader.h"
#include "format/train_writer.h"
#include "merge/gather_facts.h"
#include "output/output_file.h"
#include "system/pending_output.h"
#include "text/cp932_bytes.h"

#include <algorithm>

namespace jvtmerge {

namespace fs = std::filesystem;

void ReadLine(MergeWorkspace& workspace, TimetableReader& input) {
    std::size_t length = 0;
    CommaScan commas;
    const std::size_t start = NextLine(workspace.InputText, input, length, commas);
    workspace.Reader.CurrentLine = {static_cast<std::uint32_t>(start),
                                    static_cast<std::uint32_t>(length)};
    switch (workspace.Reader.CurrentSection) {
    case SectionBetween:
        RecogniseHeader(workspace);
        return;
    case SectionTitle:
        ReadTitleLine(workspace);
        return;
    case SectionStations:
        ReadStationLine(workspace);
        return;
    case SectionLineTypes:
        ReadLineTypeLine(workspace);
        return;
    case SectionDownTrains:
        ReadTrainLine(workspace, Direction::Down, commas);
        return;
    case SectionUpTrains:
        ReadTrainLine(workspace, Direction::Up, commas);
        return;
    }
    // A section state no header sets.
    workspace.Reader.FormatError = true;
}

void BeginPass(MergeWorkspace& workspace, RunFile file, TimetableReader& input,
               bool sharedStation) {
    workspace.Reader.CurrentSection = SectionBetween;
    workspace.Reader.File = file;
    workspace.Reader.RecordStage = StageNothingOpen;
    // The shared station's column is the last one stored: the file's first time lands there.
    const int shared = sharedStation && workspace.StationCount > 0 ? 1 : 0;
    workspace.Reader.StationOffset =
        file.FileSide() == Side::Up ? 0 : workspace.StationCount - shared;
    workspace.Reader.SharedStationPending = sharedStation;
    workspace.Reader.SharedStationMismatch = false;
    workspace.Reader.LineTypeLines = 0;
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
    if (IsTrainSection(workspace.Reader.CurrentSection)) {
        CloseTrainSection(workspace);
    }
}

bool WriteMergedFile(TimetableWriter& output, const MergeWorkspace& workspace) {
    const int stations = workspace.StationCount;
    WriteHeadSections(output, workspace, stations, workspace.LineTypeCount);
    WriteTrainSection(output, workspace, Direction::Down, stations);
    output.WriteLineEnd();
    WriteTrainSection(output, workspace, Direction::Up, stations);
    return output.Flush();
}

ExitStatus ExitStatusFor(const MergeResult& result) {
    const ExitStatus status = ExitStatusFor(result.Outcome);
    return result.ReportProblem.What != ProblemKind::None &&
                   (status == ExitMerged || status == ExitMergedWithWarning)
               ? ExitReportNotWritten
               : status;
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

// The inputs a run reads, by which its messages tell them apart: an empty later path is left out.
int InputCount(const std::vector<fs::path>& inputs) {
    return static_cast<int>(
        std::count_if(inputs.begin(), inputs.end(), [](const fs::path& p) { return !p.empty(); }));
}

// The problem of an output refused before or after the writing; an input named as the output is
// reported as that input's.
MergeProblem OutputRefusedProblem(const OutputTarget& target, const fs::path& output,
                                  const std::vector<fs::path>& inputs) {
    MergeProblem problem;
    problem.What = ProblemKind::OutputRefused;
    problem.File = output;
    problem.Refusal = target.Refusal;
    problem.SystemError = target.Error;
    problem.Link = target.Link;
    if (target.Refusal == OutputRefusal::SameAsInput && target.SameInput >= 0 &&
        static_cast<std::size_t>(target.SameInput) < inputs.size()) {
        problem.Where = RunFile::Input(target.SameInput);
        problem.File = inputs[static_cast<std::size_t>(target.SameInput)];
        problem.InputCount = InputCount(inputs);
    }
    return problem;
}

// Every named input's identity, so that the output can be none of them, nor a pipe two of them.
std::vector<FileIdentity> InputIdentities(const std::vector<fs::path>& inputs) {
    std::vector<FileIdentity> identities;
    for (const fs::path& input : inputs) {
        identities.push_back(IdentifyFile(input));
    }
    return identities;
}

// A station's cell as a message shows it.
std::string DisplayedStationCell(const MergeWorkspace& workspace, int row, int column) {
    return DisplayCp932(StationCell(workspace, row, column), ShownLineChars);
}

// The shared station was just matched by the line read: a note when its attributes are not the
// ones stored, which are kept.
void NoteAttributesThatDiffer(const MergeWorkspace& workspace, long lineNumber,
                              std::vector<MergeProblem>& notes) {
    const std::string_view line = TextOf(workspace, workspace.Reader.CurrentLine);
    const std::string_view name = StationName(line);
    const std::string_view attributes =
        name.size() < line.size() ? line.substr(name.size() + 1) : std::string_view();
    if (attributes == StationCell(workspace, workspace.StationCount, 2)) {
        return;
    }
    MergeProblem note;
    note.What = ProblemKind::SharedAttributesDiffer;
    SetLine(workspace, workspace.Reader.CurrentLine, lineNumber, note);
    note.StoredStation = DisplayedStationCell(workspace, workspace.StationCount, 1);
    note.StoredAttributes = DisplayedStationCell(workspace, workspace.StationCount, 2);
    note.FileAttributes = DisplayCp932(attributes, ShownLineChars);
    notes.push_back(std::move(note));
}

// A pipe named twice, however spelled: its bytes would go to the first reading alone.
bool FindPipeNamedTwice(const std::vector<FileIdentity>& identities,
                        const std::vector<fs::path>& inputs, MergeProblem& problem) {
    for (std::size_t later = 1; later < identities.size(); ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            if (identities[later].Pipe && identities[later].SameFile(identities[earlier])) {
                problem.What = ProblemKind::PipeNamedTwice;
                problem.Where = RunFile::Input(static_cast<int>(later));
                problem.File = inputs[later];
                problem.EarlierInput = static_cast<int>(earlier);
                return true;
            }
        }
    }
    return false;
}

MergeResult NotWritten(MergeProblem problem, std::vector<MergeProblem> warnings = {}) {
    MergeResult result;
    result.Outcome = MergeOutcome::NotWritten;
    result.Problem = std::move(problem);
    result.Warnings = std::move(warnings);
    return result;
}

// A warning met while reading, with what placing its times in the merged file needs.
struct MetWarning {
    MergeProblem Problem;
    int LastColumn = 0; // for TimesPastStations: the column of the file's last station
    std::vector<int> PerColumn;
};

// The times past a file's stations that its pass left in the workspace, as a warning on the
// file's line that holds the first of them; What stays None when there are none.
MetWarning TimesPastWarning(const MergeWorkspace& workspace, const TimetableReader& input,
                            const MergeProblem& pass, PassEnd end, int trainNumberField) {
    MetWarning warning;
    const MergeWorkspace::FileStart& start = workspace.FileStarts.back();
    PastStationTimes past = FindTimesPast(workspace, start, workspace.StationCount);
    if (past.Times == 0) {
        return warning;
    }
    MergeProblem& problem = warning.Problem;
    problem.What = ProblemKind::TimesPastStations;
    problem.Where = pass.Where;
    problem.File = pass.File;
    problem.InputCount = pass.InputCount;
    const std::string_view text(workspace.InputText);
    const std::string_view bytes = text.substr(input.Start, input.End - input.Start);
    const std::size_t at = past.FirstAt - input.Start;
    const std::size_t lineStart = bytes.find_last_of("\r\n", at);
    const std::size_t from = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    const std::size_t lineEnd = std::min(bytes.find_first_of("\r\n", at), bytes.size());
    SetLine(workspace,
            {static_cast<std::uint32_t>(input.Start + from),
             static_cast<std::uint32_t>(lineEnd - from)},
            LineNumberAt(bytes, at), problem);
    problem.TrainNumber = DisplayCp932(
        HeadCell(workspace, past.FirstDirection, past.FirstRow, trainNumberField), ShownLineChars);
    // A shared station is not stored again, but the file's times count it as the file's own.
    problem.FileStations =
        workspace.StationCount - start.Stations + (start.SharedColumn != 0 ? 1 : 0);
    problem.RecordsPast = past.Records;
    problem.TimesPast = past.Times;
    problem.FileReadWhole = end == PassEnd::Complete;
    warning.LastColumn = workspace.StationCount;
    warning.PerColumn = std::move(past.PerColumn);
    return warning;
}

// The warnings met, in order, once the reading has ended. With `stations`, the merged file's
// station count, each says where its times went; with -1 nothing was written.
std::vector<MergeProblem> FinishWarnings(std::vector<MetWarning>& met, int stations) {
    std::vector<MergeProblem> warnings;
    for (MetWarning& warning : met) {
        MergeProblem& problem = warning.Problem;
        for (std::size_t c = 0; stations >= 0 && c < warning.PerColumn.size(); ++c) {
            const int column = warning.LastColumn + 1 + static_cast<int>(c);
            const int times = warning.PerColumn[c];
            if (stations == 0 && column == 1) {
                // With no station at all the writer still writes each record's time 1.
                problem.TimesAsOnlyTime += times;
            } else if (column <= stations) {
                problem.TimesUnderLaterStations += times;
            } else {
                problem.TimesLeftOut += times;
            }
        }
        warnings.push_back(std::move(problem));
    }
    return warnings;
}

// The records the merged file holds in one direction: trains joined into one record are one.
int RecordCount(const MergeWorkspace& workspace, Direction direction) {
    const TrainTables& trains = workspace.Trains[direction];
    return trains.RecordOrder.empty() ? trains.TrainCount
                                      : static_cast<int>(trains.RecordOrder.size());
}

// Room for the rows of every table at its capacity, taken once, which costs no memory until rows
// are read.
void ReserveTables(MergeWorkspace& workspace) {
    workspace.StationTable.reserve(MaxStations);
    workspace.LineTypeTable.reserve(MaxLineTypes);
    for (TrainTables& trains : workspace.Trains) {
        trains.HeadTable.reserve(MaxTrainsPerDirection);
        trains.TimeTable.reserve(MaxTrainsPerDirection);
    }
}

// Room for the lines of the trains' times that the input read so far is likely to hold, taken
// as each file has been read (a pipe's size is known only then), so that the table is neither
// copied at every line it outgrows nor faulted in page by page (an input of shorter lines makes
// it grow).
void ReserveTimeLines(MergeWorkspace& workspace, bool firstFile) {
    if (!workspace.KeepTimeLines) {
        return;
    }
    // At most the lines of trains at the capacities, written twelve times to a line: an input
    // that is mostly something else takes no more.
    constexpr std::size_t TypicalLineBytes = 40;
    constexpr std::size_t TypicalMostLines =
        std::size_t{2} * MaxTrainsPerDirection * (MaxTimeColumns / 12 + 2);
    const std::size_t lines =
        std::min(workspace.InputText.Size() / TypicalLineBytes, TypicalMostLines);
    // Room kept from a run of many more lines is given back, as the input's is.
    if (firstFile && workspace.TimeLineTable.capacity() / 2 > lines + 4096) {
        decltype(workspace.TimeLineTable)().swap(workspace.TimeLineTable);
    }
    workspace.TimeLineTable.reserve(lines);
}

// One pass over input `index` of `inputCount`, whose bytes may bring all inputs' to
// `totalLimit`. Unless it is Complete, `problem` says why it ended; a pass that read its file to
// its end or to a format error checks the times of the file's trains against its stations, and
// any past them are the warning in `past`.
PassEnd ReadPass(MergeWorkspace& workspace, int index, int inputCount, const fs::path& path,
                 bool sharedStation, std::size_t totalLimit, int trainNumberField,
                 MergeProblem& problem, std::vector<MergeProblem>& notes, MetWarning& past) {
    problem.Where = RunFile::Input(index);
    problem.File = path;
    problem.InputCount = inputCount;
    TimetableReader input;
    BeginPass(workspace, problem.Where, input, sharedStation && index > 0);
    switch (AppendFileBytes(path, workspace.InputText, totalLimit, problem.SystemError)) {
    case InputRead::Whole:
        break;
    case InputRead::Failed:
        problem.What = ProblemKind::InputUnreadable;
        return PassEnd::Failed;
    case InputRead::PastTotal:
        problem.What = ProblemKind::CapacityPassed;
        problem.Limit = LimitKind::TotalInputBytes;
        problem.LimitBytes = totalLimit;
        return PassEnd::Failed;
    }
    ReserveTimeLines(workspace, index == 0);
    const std::size_t noted = notes.size();
    const PassEnd end = ReadPassText(workspace, input, problem, &notes);
    for (std::size_t k = noted; k < notes.size(); ++k) {
        notes[k].Where = problem.Where;
        notes[k].File = path;
        notes[k].InputCount = inputCount;
    }
    if (end != PassEnd::Failed) {
        past = TimesPastWarning(workspace, input, problem, end, trainNumberField);
    }
    return end;
}

// The most bytes all inputs may hold together in this run.
std::size_t TotalInputLimit(const MergeOptions& options) {
    return options.TotalInputLimit != 0 && options.TotalInputLimit < MaxTotalInputBytes
               ? static_cast<std::size_t>(options.TotalInputLimit)
               : std::size_t{MaxTotalInputBytes};
}

// Opens `file` for the output and judges it before anything is read: a folder, a device, a
// read-only file, one of the inputs is refused. A check writes nothing, but still says when its
// output name would be an input. True, with `refusal` set, when the run must stop there.
bool OutputRefusedBeforeReading(OutputFile& file, const MergePaths& paths,
                                const std::vector<FileIdentity>& identities,
                                const MergeOptions& options, MergeProblem& refusal) {
    const bool toFile = !options.CheckOnly && options.Output == nullptr;
    if (!toFile && !(options.CheckOnly && !paths.OutputPath.empty())) {
        return false;
    }
    const OutputTarget target = file.Open(paths.OutputPath, identities);
    const bool refused = target.Refusal != OutputRefusal::None || target.Error;
    if (refused && (toFile || target.Refusal == OutputRefusal::SameAsInput)) {
        refusal = OutputRefusedProblem(target, paths.OutputPath, paths.InputPaths);
        return true;
    }
    return false;
}

// Reads the inputs in order, each in its own pass, up to the end of the last or of the first
// that a format error ends; the warnings met go to `met` in that order, the notes to `notes`.
// False, with `failure` set, when a pass failed: the run then writes nothing.
bool ReadInputs(MergeWorkspace& workspace, const MergePaths& paths, const MergeOptions& options,
                std::vector<MergeProblem>& notes, std::vector<MetWarning>& met,
                MergeProblem& failure) {
    const std::size_t totalLimit = TotalInputLimit(options);
    workspace.KeepTimeLines = !options.CheckOnly;
    ReserveTables(workspace);
    const int inputCount = InputCount(paths.InputPaths);
    for (std::size_t i = 0; i < paths.InputPaths.size(); ++i) {
        const fs::path& path = paths.InputPaths[i];
        if (path.empty()) {
            continue;
        }
        const bool shares = options.SharedStation && !workspace.FileStarts.empty();
        MergeWorkspace::FileStart& start = workspace.FileStarts.emplace_back();
        for (const Direction direction : Directions) {
            start.Trains[direction] = workspace.Trains[direction].TrainCount;
        }
        start.SharedColumn = shares ? workspace.StationCount : 0;
        start.Stations = workspace.StationCount;
        start.Input = static_cast<int>(i);
        start.ByteStart = static_cast<std::uint32_t>(workspace.InputText.Size());
        MergeProblem problem;
        MetWarning past;
        SetFileInWork(RunFile::Input(static_cast<int>(i)));
        const PassEnd end =
            ReadPass(workspace, static_cast<int>(i), inputCount, path, shares, totalLimit,
                     options.Arrange.TrainNumberField, problem, notes, past);
        workspace.FileStarts.back().LineTypeLines = workspace.Reader.LineTypeLines;
        if (end == PassEnd::Failed) {
            failure = std::move(problem);
            return false;
        }
        if (end == PassEnd::FormatError) {
            met.push_back({std::move(problem), 0, {}});
        }
        if (past.Problem.What != ProblemKind::None) {
            met.push_back(std::move(past));
        }
        if (end == PassEnd::FormatError) {
            break;
        }
    }
    return true;
}

// The warnings met, in the result and told once, all together, before anything is written.
void TellWarnings(std::vector<MetWarning>& met, int stations, const MergeOptions& options,
                  MergeResult& result) {
    result.Warnings = FinishWarnings(met, stations);
    result.Outcome =
        result.Warnings.empty() ? MergeOutcome::Merged : MergeOutcome::MergedWithWarning;
    if (!result.Warnings.empty()) {
        result.Problem = result.Warnings.front();
        // Memory that runs out while they are told ran out for the last file read.
        if (options.ShowWarnings) {
            options.ShowWarnings(result.Warnings);
        }
    }
}

// The problem of a report that could not be put where it was asked for: refused as the output's
// target is, or for a system error.
MergeProblem ReportProblem(const OutputTarget& target, std::error_code error,
                           const MergePaths& paths, const MergeOptions& options) {
    MergeProblem problem;
    if (target.Refusal != OutputRefusal::None) {
        problem = OutputRefusedProblem(target, options.Report.Path, paths.InputPaths);
    } else {
        problem.File = options.Report.Path;
        problem.SystemError = error ? error : target.Error;
    }
    problem.What = ProblemKind::ReportUnwritable;
    return problem;
}

// Opens the report's file and judges its path before anything is read, as the output's is: never
// one of the inputs, nor the merged file that the run writes. True, with `refusal` set, when the
// run must stop there.
bool ReportRefusedBeforeReading(OutputFile& report, const MergePaths& paths,
                                const std::vector<FileIdentity>& identities,
                                const MergeOptions& options, MergeProblem& refusal) {
    if (options.Report.Path.empty()) {
        return false;
    }
    OutputTarget target = report.Open(options.Report.Path, identities);
    const bool toFile = !options.CheckOnly && options.Output == nullptr;
    if (target.Refusal == OutputRefusal::None && !target.Error && toFile &&
        SameTarget(target, ResolveOutputTarget(paths.OutputPath, identities))) {
        target.Refusal = OutputRefusal::SameAsOutput;
    }
    if (target.Refusal == OutputRefusal::None && !target.Error) {
        return false;
    }
    report.Discard();
    refusal = ReportProblem(target, {}, paths, options);
    return true;
}

// How a run ends: its facts gathered when asked for, and its report written.
class RunEnding {
public:
    RunEnding(MergeWorkspace& workspace, const MergePaths& paths, const MergeOptions& options,
              OutputFile& report)
        : workspace_(workspace), paths_(paths), options_(options), report_(report) {}

    bool ReportWanted() const { return !options_.Report.Path.empty(); }

    // What pairing found, and the notes met before a failure ended the reading, for Gather.
    void Paired(const PerDirection<PairingFacts>* pairing) { pairing_ = pairing; }
    void NotesBeforeFailure(const std::vector<MergeProblem>& notes) { notesBeforeFailure_ = notes; }

    // With GatherFacts, the facts of the run as `result` says it went, once: as soon as the
    // merged file is written, or else when the run ends.
    void Gather(MergeResult& result) {
        if (!options_.GatherFacts || gathered_) {
            return;
        }
        gathered_ = true;
        GatherRunFacts(workspace_, paths_, options_, pairing_,
                       result.Outcome == MergeOutcome::NotWritten ? notesBeforeFailure_
                                                                  : result.Notes,
                       result);
    }

    // Writes the report of the run that `result` ends into its temporary file and seals it:
    // false, with the report's problem in `result`, when it cannot.
    bool WriteSealedReport(MergeResult& result) {
        // The facts hold all that the report needs of the run: the memory of the input and the
        // tables is the report's now.
        ReleaseWorkspace(workspace_);
        MergeProblem problem;
        SetReportInWork();
        const bool written = report_.Create(problem.SystemError) &&
                             (!options_.Report.Write ||
                              options_.Report.Write(result, report_, problem.SystemError)) &&
                             report_.Seal(problem.SystemError);
        SetFileInWork(RunFile::Output());
        if (!written) {
            report_.Discard();
            result.ReportProblem = ReportProblem({}, problem.SystemError, paths_, options_);
        }
        return written;
    }

    // The report of a run that put no merged file in place alongside it, put in place alone.
    MergeResult Alone(MergeResult result) {
        Gather(result);
        std::error_code error;
        if (ReportWanted() && WriteSealedReport(result) && !report_.PutInPlace(error)) {
            result.ReportProblem = ReportProblem(report_.Refused(), error, paths_, options_);
        }
        return result;
    }

    // A run that turned out to write nothing, after reading: its facts and warnings kept, its
    // report said so.
    MergeResult NotWrittenAfter(MergeResult& result, MergeProblem problem) {
        Gather(result);
        MergeResult ended = NotWritten(std::move(problem), std::move(result.Warnings));
        ended.Facts = std::move(result.Facts);
        return Alone(std::move(ended));
    }

    OutputFile& Report() { return report_; }

private:
    MergeWorkspace& workspace_;
    const MergePaths& paths_;
    const MergeOptions& options_;
    OutputFile& report_;
    const PerDirection<PairingFacts>* pairing_ = nullptr;
    std::vector<MergeProblem> notesBeforeFailure_;
    bool gathered_ = false;
};

// Why the merged file was not put in place: its target changed into something that must not be
// replaced while the run wrote, or `failure` with its system error.
MergeProblem CommitFailure(const OutputFile& file, bool ownFile, MergeProblem failure,
                           const MergePaths& paths) {
    if (ownFile && file.Refused().Refusal != OutputRefusal::None) {
        return OutputRefusedProblem(file.Refused(), paths.OutputPath, paths.InputPaths);
    }
    return failure;
}

// Writes the merged file into the options' sink, or into a new temporary file beside the output
// that then replaces it, and commits it: `result` when that succeeds, else NotWritten with the
// warnings it holds. Dropped without a commit, the file removes its temporary file and leaves
// the target alone. With a report, the merged file is sealed, then the report written and sealed,
// and the two put in place in turn; a report that cannot be written leaves the merged file to go
// in place alone, and one of a run whose merged file could not go in place is written anew.
MergeResult WriteMergedOutput(MergeWorkspace& workspace, OutputFile& file, const MergePaths& paths,
                              const MergeOptions& options, MergeResult result, RunEnding& ending) {
    MergeProblem failure;
    failure.What = ProblemKind::OutputUnwritable;
    failure.File = paths.OutputPath;
    ByteSink* sink = options.Output;
    if (sink == nullptr) {
        if (!file.Create(failure.SystemError)) {
            return ending.NotWrittenAfter(result, std::move(failure));
        }
        sink = &file;
    }
    // The writer and its buffer go before the facts are gathered.
    const bool written = [&] {
        TimetableWriter output(*sink);
        const bool whole = WriteMergedFile(output, workspace);
        failure.SystemError = output.Error();
        return whole;
    }();
    if (!written) {
        return ending.NotWrittenAfter(result, std::move(failure));
    }
    // The lines of times served the writer alone: the facts take their memory.
    decltype(workspace.TimeLineTable)().swap(workspace.TimeLineTable);
    ending.Gather(result);
    const bool ownFile = sink == &file;
    if (!ending.ReportWanted() || !ownFile) {
        if (!sink->Commit(failure.SystemError)) {
            return ending.NotWrittenAfter(result,
                                          CommitFailure(file, ownFile, std::move(failure), paths));
        }
        return ending.Alone(std::move(result));
    }
    if (!file.Seal(failure.SystemError)) {
        return ending.NotWrittenAfter(result, std::move(failure));
    }
    if (!ending.WriteSealedReport(result)) {
        if (!file.PutInPlace(failure.SystemError)) {
            MergeProblem reportProblem = std::move(result.ReportProblem);
            MergeResult ended = NotWritten(CommitFailure(file, true, std::move(failure), paths),
                                           std::move(result.Warnings));
            ended.Facts = std::move(result.Facts);
            ended.ReportProblem = std::move(reportProblem);
            return ended;
        }
        return result;
    }
    std::error_code reportError;
    switch (PutInTurn(file, ending.Report(), failure.SystemError, reportError)) {
    case PutInTurnResult::Both:
        return result;
    case PutInTurnResult::FirstOnly:
        result.ReportProblem =
            ReportProblem(ending.Report().Refused(), reportError, paths, options);
        return result;
    case PutInTurnResult::Neither:
        break;
    }
    return ending.NotWrittenAfter(result, CommitFailure(file, true, std::move(failure), paths));
}

} // namespace

bool FindOutputAmongInputs(const MergePaths& paths, MergeProblem& problem) {
    if (paths.OutputPath.empty()) {
        return false;
    }
    const OutputTarget target =
        ResolveOutputTarget(paths.OutputPath, InputIdentities(paths.InputPaths));
    if (target.Refusal != OutputRefusal::SameAsInput) {
        return false;
    }
    problem = OutputRefusedProblem(target, paths.OutputPath, paths.InputPaths);
    return true;
}

PassEnd ReadPassText(MergeWorkspace& workspace, TimetableReader& input, MergeProblem& problem,
                     std::vector<MergeProblem>* notes) {
    if (!CheckPassText(workspace, input, problem)) {
        return PassEnd::Failed;
    }
    const auto sharingRefused = [&](SharedStationFault fault) {
        problem.What = ProblemKind::SharedStationRefused;
        problem.SharedFault = fault;
        return PassEnd::Failed;
    };
    if (workspace.Reader.SharedStationPending && workspace.StationCount == 0) {
        return sharingRefused(SharedStationFault::NoStationBefore);
    }
    // The line before, for a capacity passed where a section ends: the fault is in the record
    // that the ending line closed.
    TextRange lastLine;
    const auto capacityPassed = [&](TextRange line, long lineNumber) {
        problem.What = ProblemKind::CapacityPassed;
        problem.Limit = workspace.Reader.LimitExceeded;
        problem.LimitDirection = workspace.Reader.LimitDirection;
        SetLine(workspace, line, lineNumber, problem);
        return PassEnd::Failed;
    };
    while (!AtEnd(input)) {
        const bool sharing = workspace.Reader.SharedStationPending;
        if (IsTrainSection(workspace.Reader.CurrentSection)) {
            // Nearly every line is a train's: read in one loop until the section ends.
            ReadTrainLines(workspace, input, TrainSectionDirection(workspace.Reader.CurrentSection),
                           lastLine);
        } else {
            ReadLine(workspace, input);
        }
        if (workspace.Reader.SharedStationMismatch) {
            SetLine(workspace, workspace.Reader.CurrentLine, input.LineNumber, problem);
            problem.StoredStation = DisplayedStationCell(workspace, workspace.StationCount, 1);
            problem.FileStation = DisplayCp932(
                StationName(TextOf(workspace, workspace.Reader.CurrentLine)), ShownLineChars);
            return sharingRefused(SharedStationFault::OtherName);
        }
        if (sharing && !workspace.Reader.SharedStationPending && notes != nullptr) {
            NoteAttributesThatDiffer(workspace, input.LineNumber, *notes);
        }
        if (workspace.Reader.LimitExceeded != LimitKind::None) {
            return workspace.Reader.CurrentLine.Length == 0
                       ? capacityPassed(lastLine, input.LineNumber - 1)
                       : capacityPassed(workspace.Reader.CurrentLine, input.LineNumber);
        }
        if (workspace.Reader.FormatError) {
            problem.Rule = workspace.Reader.FormatFault;
            SetLine(workspace, workspace.Reader.CurrentLine, input.LineNumber, problem);
            // Without its first station the file cannot go on from the one before it: the
            // format error is the cause of that, not a warning of its own.
            if (workspace.Reader.SharedStationPending) {
                return sharingRefused(SharedStationFault::NoStation);
            }
            problem.What = ProblemKind::FormatWarning;
            return PassEnd::FormatError;
        }
        lastLine = workspace.Reader.CurrentLine;
    }
    EndPass(workspace);
    if (workspace.Reader.LimitExceeded != LimitKind::None) {
        return capacityPassed(lastLine, input.LineNumber);
    }
    if (workspace.Reader.SharedStationPending) {
        return sharingRefused(SharedStationFault::NoStation);
    }
    return PassEnd::Complete;
}

MergeResult RunMerge(MergeWorkspace& workspace, const MergePaths& paths,
                     const MergeOptions& options) {
    PrepareOutOfMemoryTexts(paths.InputPaths, InputCount(paths.InputPaths), paths.OutputPath,
                            options.Report.Path);
    ResetWorkspace(workspace);
    MergeResult result;
    if (paths.InputPaths.empty() || paths.InputPaths.front().empty()) {
        return result;
    }
    const std::vector<FileIdentity> identities = InputIdentities(paths.InputPaths);
    MergeProblem refusal;
    OutputFile file;
    OutputFile report;
    if (ReportRefusedBeforeReading(report, paths, identities, options, refusal)) {
        return NotWritten(std::move(refusal));
    }
    RunEnding ending(workspace, paths, options, report);
    if (FindPipeNamedTwice(identities, paths.InputPaths, refusal) ||
        OutputRefusedBeforeReading(file, paths, identities, options, refusal)) {
        return ending.Alone(NotWritten(std::move(refusal)));
    }
    std::vector<MetWarning> met;
    MergeProblem failure;
    if (!ReadInputs(workspace, paths, options, result.Notes, met, failure)) {
        ending.NotesBeforeFailure(result.Notes);
        return ending.Alone(NotWritten(std::move(failure), FinishWarnings(met, -1)));
    }
    TellWarnings(met, workspace.StationCount, options, result);
    SetFileInWork(RunFile::Output());
    const bool pairing = options.Arrange.SameTrainNumber || options.Arrange.MergeTrains;
    PerDirection<PairingFacts> paired;
    const bool keepPairs = pairing && (options.GatherFacts || options.Arrange.MergeTrains);
    result.Arrangement = ArrangeTrains(workspace, options.Arrange, keepPairs ? &paired : nullptr);
    if (options.Arrange.MergeTrains && !options.GatherFacts) {
        NameNotJoined(workspace, paired, options.Arrange.TrainNumberField, result.Arrangement);
    }
    result.StationCount = workspace.StationCount;
    result.DownTrainCount = RecordCount(workspace, Direction::Down);
    result.UpTrainCount = RecordCount(workspace, Direction::Up);
    ending.Paired(keepPairs ? &paired : nullptr);
    if (options.CheckOnly) {
        return ending.Alone(std::move(result));
    }
    return WriteMergedOutput(workspace, file, paths, options, std::move(result), ending);
}

} // namespace jvtmerge
