// The command line's report of a run, in the form its file's extension names: a web page with
// the run, its inputs, its junctions and its warnings in tables and the merged timetable as a
// time-distance diagram; the same facts (without the picture) as JSON; or the picture alone.
#pragma once

#include "jvtmerge/merge.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace jvtmerge {

enum class ReportForm {
    Page,    // .html, .htm
    Json,    // .json
    Picture, // .svg
};

// The form that `path`'s extension names, in any case; false for any other extension, or none.
bool ReportFormOf(const std::filesystem::path& path, ReportForm& form);

// What the command line knows of its run beside the engine's result.
struct ReportRun {
    std::string Version;           // the program's
    std::int64_t Time = 0;         // when it ran, in seconds from 1970-01-01 00:00 UTC
    std::filesystem::path Output;  // the merged file's path, as given or derived
    bool Check = false;            // --check: nothing but the report is written
    bool SharedStation = false;    // --shared-station
    ArrangeOptions Arrange;        // the ordering options
    bool NumberFieldGiven = false; // --train-number-field was given
};

// The options of `run` as they would be given, in one line: "--shared-station --merge-trains".
std::string RenderOptions(const ReportRun& run);

// `seconds` from 1970 as "2026-12-20T10:00:00Z".
std::string RenderUtcTime(std::int64_t seconds);

// The report of `run`, which ended as `result` says (its Facts gathered), in `form`, into `sink`
// without committing it: false with `error` set when the sink failed.
bool WriteReport(ReportForm form, const ReportRun& run, const MergeResult& result, ByteSink& sink,
                 std::error_code& error);

// The JSON form alone, and the page's part before its picture, for WriteReport and the tests.
std::string RenderReportJson(const ReportRun& run, const MergeResult& result);
std::string RenderReportPageStart(const ReportRun& run, const MergeResult& result);

} // namespace jvtmerge
