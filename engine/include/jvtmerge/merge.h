// The merge engine as the front ends see it: the run that merges timetable files into one, its
// options and its result, and the exit statuses the command line ends with. The problems and
// their words are in merge_problem.h; the workspace itself is the engine's own.
#pragma once

#include "jvtmerge/byte_sink.h"
#include "jvtmerge/merge_problem.h"
#include "jvtmerge/run_facts.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace jvtmerge {

// The merged timetable and the reader's state: one for all of a front end's runs.
struct MergeWorkspace;
struct WorkspaceDeleter {
    void operator()(MergeWorkspace* workspace) const;
};
using WorkspaceHandle = std::unique_ptr<MergeWorkspace, WorkspaceDeleter>;
WorkspaceHandle NewWorkspace();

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
    // Every pair not joined, in the order followed, with the check it failed and its evidence;
    // their lines are 0 unless the run gathered its facts.
    std::vector<FollowedPair> NotJoined;
};

struct ArrangeReport {
    JoinReport Down;
    JoinReport Up;
};

struct MergePaths {
    // The up-side file first, then the down-side files in the order they are read. Any later
    // path may be empty, and is then left out: the up-side file alone is written out alone.
    std::vector<std::filesystem::path> InputPaths;
    std::filesystem::path OutputPath;
};

enum class MergeOutcome {
    NoUpSideFile,      // the up-side path is empty: nothing was read or written
    Merged,            // read whole and written (with CheckOnly: read whole, nothing written)
    MergedWithWarning, // written with what was read, after a warning on an input
    NotWritten,        // the run stopped on an error; an existing output file is untouched
};

struct MergeResult {
    MergeOutcome Outcome = MergeOutcome::NoUpSideFile;
    int StationCount = 0; // what the merged file holds: trains joined into one record are one
    int DownTrainCount = 0;
    int UpTrainCount = 0;
    MergeProblem Problem; // for MergedWithWarning the first warning, for NotWritten the failure
    // Every warning on an input, in the order met: per file its format error (which ends the
    // reading), then its times past its own stations. Kept when a later failure wrote nothing.
    std::vector<MergeProblem> Warnings;
    ArrangeReport Arrangement;       // what joining did, unless the run stopped before it
    std::vector<MergeProblem> Notes; // what the user should know of a run that went on
    RunFacts Facts;                  // with GatherFacts, whatever the outcome
    // With a report: why it was not written (What is ReportUnwritable), or None when it was. A
    // report refused before reading ends the run NotWritten instead, as its Problem.
    MergeProblem ReportProblem;
};

// Process exit statuses of the command line, one for each way a run can end.
enum ExitStatus : int {
    ExitMerged = 0,
    ExitMergedWithWarning = 1,
    ExitUsage = 2,
    ExitNotWritten = 3,
    ExitReportNotWritten = 4, // merged as the other messages say, but the report was not written
};

ExitStatus ExitStatusFor(MergeOutcome outcome);
// The same, for a run that may also have failed to write its report: 4 where it would have ended
// 0 or 1.
ExitStatus ExitStatusFor(const MergeResult& result);

using WarningsCallback = std::function<void(const std::vector<MergeProblem>&)>;

// Writes the report of the run that `result` ends into `sink` (without committing it): false,
// with `error` set, when the sink failed.
using ReportWriter =
    std::function<bool(const MergeResult& result, ByteSink& sink, std::error_code& error)>;

// A report written beside the merged file: its path judged as the output's before anything is
// read (never one of the inputs nor the output), and the file written as the output is, under a
// temporary name, synced and renamed. With a merged file it is written and synced before that
// file is put in place, and put in place right after it, under the same hold of the signals.
struct ReportOptions {
    std::filesystem::path Path; // empty: no report
    ReportWriter Write;
};

struct MergeOptions {
    // Told once of every warning met, in that order, when all the files are read and before
    // anything is written (where a times-past warning's times went is known only then). Not told
    // when a failure ends the reading: the result's Warnings then holds those met before it.
    WarningsCallback ShowWarnings;
    // Where the merged bytes go instead of a file at OutputPath; the run commits it when the
    // whole file is written. Null: the output file.
    ByteSink* Output = nullptr;
    // Read and report as a merge would, and write nothing at all.
    bool CheckOnly = false;
    // How the trains of each direction are paired, joined and ordered; none of it by default.
    ArrangeOptions Arrange;
    // Every later file's first station is the last station stored before it, stored once.
    bool SharedStation = false;
    // The most bytes all inputs may hold together; 0, and anything more, is the most the engine
    // can hold. Less makes the limit easy to reach.
    std::uint64_t TotalInputLimit = 0;
    // Gather the run's facts into the result's Facts, for a report; a run without costs nothing.
    bool GatherFacts = false;
    // A report the run writes for whatever outcome once its report path is accepted: merged,
    // merged with a warning, or not written.
    ReportOptions Report;
};

// Resets the workspace, reads the up-side file and then each down-side file, and writes the merged
// file. After a format error in any file the files after it are not opened, and the merged file
// is still written with what was read before it. Times that a file's records hold past its own
// stations are written where they stand (under a later file's stations, or not at all past the
// last station) and warned of; the reading goes on. The warnings go to ShowWarnings. An
// unreadable or undecodable input, a capacity passed, or an output that must not or cannot be
// written ends the run with NotWritten and its problem, and no file is created or changed. An
// output that is a link is followed; one that is not a regular file, or is read-only, is refused
// before anything is read, and so is a pipe named twice, which could be read only
// once. Between reading and writing, also after a format warning and with
// CheckOnly, the trains are arranged as Arrange says. A report path that is refused ends the run
// before anything is read, with nothing written at all; otherwise the report is written whatever
// the outcome, and when it cannot be, ReportProblem says why (the merged file stands all the
// same).
MergeResult RunMerge(MergeWorkspace& workspace, const MergePaths& paths,
                     const MergeOptions& options = {});

// Whether the output path reaches one of the inputs (the same file, however named), which
// RunMerge refuses before it reads anything; if so `problem` is the refusal it reports. For a
// window that says so as soon as the files are picked.
bool FindOutputAmongInputs(const MergePaths& paths, MergeProblem& problem);

} // namespace jvtmerge
