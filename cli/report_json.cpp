// The report's facts as JSON, made with nlohmann/json: every text is the UTF-8 the engine gave
// (converted from code page 932), escaped by the library; a byte of a path that is not UTF-8
// becomes U+FFFD. The schema is in docs/report.md.
#include "report.h"

#include <nlohmann/json.hpp>

namespace jvtmerge {

namespace {

using Json = nlohmann::ordered_json;

// The schema's version: raised when a field changes its meaning or goes away.
constexpr int SchemaVersion = 1;

// u8string() gives char8_t text, which does not convert to std::string, so the bytes are copied
// one by one. Nothing checks them here: a byte that is not UTF-8 stays in the string until the
// dump at the end of RenderReportJson replaces it.
std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

const char* DirectionWord(Direction direction) {
    return direction == Direction::Down ? "down" : "up";
}

// The words are values of the schema, so changing one changes what readers of the JSON must match.
// The switch has no default, which lets a compiler that warns about unhandled enumerators point at
// a new one; the last case breaks to the return below, so a value outside the cases still gets a
// word.
const char* SideWord(Side side) {
    switch (side) {
    case Side::Up:
        return "up";
    case Side::Down:
        return "down";
    case Side::Output:
        break;
    }
    return "output";
}

const char* StateWord(InputReadState state) {
    switch (state) {
    case InputReadState::Whole:
        return "whole";
    case InputReadState::CutByFormat:
        return "cut-by-format-error";
    case InputReadState::Failed:
        return "failed";
    case InputReadState::NotRead:
        break;
    }
    return "not-read";
}

const char* OutcomeWord(MergeOutcome outcome) {
    switch (outcome) {
    case MergeOutcome::Merged:
        return "merged";
    case MergeOutcome::MergedWithWarning:
        return "merged-with-warning";
    case MergeOutcome::NotWritten:
        return "not-written";
    case MergeOutcome::NoUpSideFile:
        break;
    }
    return "no-up-side-file";
}

// Here each case returns its own word, so "unknown" is reached only by a kind without a case. A
// new ProblemKind needs its word here, or its messages all carry "unknown".
const char* KindWord(ProblemKind kind) {
    switch (kind) {
    case ProblemKind::None:
        return "none";
    case ProblemKind::FormatWarning:
        return "format-warning";
    case ProblemKind::InputUnreadable:
        return "input-unreadable";
    case ProblemKind::InputNotCp932:
        return "input-not-cp932";
    case ProblemKind::PipeNamedTwice:
        return "pipe-named-twice";
    case ProblemKind::CapacityPassed:
        return "capacity-passed";
    case ProblemKind::OutputRefused:
        return "output-refused";
    case ProblemKind::OutputUnwritable:
        return "output-unwritable";
    case ProblemKind::OutOfMemory:
        return "out-of-memory";
    case ProblemKind::StdoutUnwritable:
        return "stdout-unwritable";
    case ProblemKind::SharedStationRefused:
        return "shared-station-refused";
    case ProblemKind::SharedAttributesDiffer:
        return "shared-attributes-differ";
    case ProblemKind::TimesPastStations:
        return "times-past-stations";
    case ProblemKind::ReportUnwritable:
        return "report-unwritable";
    }
    return "unknown";
}

// Used for the problem that stopped a run, for each event in "warnings" and inside an input's
// "formatWarning", so a key added here appears in all three places.
Json Message(const MergeProblem& problem) {
    const MergeMessage message = RenderMessage(problem);
    const bool note = IsNote(problem.What);
    // Where.Index counts from 0 and is negative when the problem belongs to no input; the report
    // counts from 1. Index 0 is written as position 1, and index -1 as null.
    const bool input = problem.Where.Index >= 0;
    // The library makes an object of a braced list when each element is itself a pair that starts
    // with a string, as here. Json() is null: a fact that does not apply keeps its key, so the set
    // of keys stays the same for every message.
    return {{"kind", KindWord(problem.What)},
            {"severity", note ? "note" : "warning"},
            {"position", input ? Json(problem.Where.Index + 1) : Json()},
            {"path", problem.File.empty() ? Json() : Json(PathText(problem.File))},
            {"line", problem.LineNumber > 0 ? Json(problem.LineNumber) : Json()},
            {"title", message.Title},
            {"text", message.Text},
            {"detail", message.Detail}};
}

// Leaves the train's number out, because Pair writes it once for both places.
Json Place(const TrainAt& train) {
    return {{"position", train.Position}, {"line", train.Line}};
}

Json Train(Direction direction, const TrainAt& train, int after) {
    return {{"direction", DirectionWord(direction)},
            {"train", train.Number},
            {"position", train.Position},
            {"line", train.Line},
            {"after", after}};
}

// The fixed keys come first, then "reason" and the keys that belong to that reason. A reader has
// to look at "reason" before it looks for "field", "remarks" or "times".
Json Pair(const FollowedPair& pair) {
    Json json = {{"direction", DirectionWord(pair.Dir)},
                 {"train", pair.Later.Number},
                 {"earlier", Place(pair.Earlier)},
                 {"later", Place(pair.Later)},
                 {"joined", pair.Joined},
                 {"runsBackwards", pair.RunsBackwards}};
    switch (pair.Failure) {
    case JoinFailure::HeadFields:
        json["reason"] = "head-fields";
        json["field"] = pair.HeadField;
        // Two plain strings in braces are not key and value pairs, so this becomes an array: the
        // earlier record's value, then the later one's. The same holds for "remarks" and "times"
        // below.
        json["values"] = {pair.EarlierValue, pair.LaterValue};
        break;
    case JoinFailure::Remarks:
        json["reason"] = "remarks";
        json["remarks"] = {pair.EarlierValue, pair.LaterValue};
        break;
    case JoinFailure::Times:
        json["reason"] = "times";
        json["station"] = pair.Station;
        json["column"] = pair.Column;
        json["times"] = {pair.EarlierValue, pair.LaterValue};
        break;
    case JoinFailure::None:
        // Written as null rather than left out, so that "reason" is also there for a pair without
        // a failure.
        json["reason"] = nullptr;
        break;
    }
    return json;
}

// Counts and names go in as they are; a fact that may be absent is null, decided by a zero number
// or by its Has or Shares flag. The flag is tested first, so the fields behind it are read only
// when it is set.
Json Input(const InputFacts& input) {
    Json json = {{"position", input.Position},
                 {"path", PathText(input.Path)},
                 {"side", SideWord(input.FileSide)},
                 {"state", StateWord(input.State)},
                 {"stoppedBy", input.StoppedBy > 0 ? Json(input.StoppedBy) : Json()},
                 {"stations", input.StationCount},
                 {"firstStation", input.FirstStation},
                 {"lastStation", input.LastStation},
                 {"columns", input.FirstColumn == 0
                                 ? Json()
                                 : Json{{"first", input.FirstColumn}, {"last", input.LastColumn}}},
                 {"trains", {{"down", input.DownTrains}, {"up", input.UpTrains}}},
                 {"lineTypes", {{"count", input.LineTypes}, {"taken", input.LineTypesTaken}}}};
    // "line" and "text" repeat the place in a form a program can use directly, while "message"
    // holds the rendered wording of the same warning.
    json["formatWarning"] = input.HasFormatWarning ? Json{{"line", input.FormatWarning.LineNumber},
                                                          {"text", input.FormatWarning.Line},
                                                          {"message", Message(input.FormatWarning)}}
                                                   : Json();
    json["timesPast"] = input.HasTimesPast ? Json{{"line", input.TimesPast.LineNumber},
                                                  {"train", input.TimesPast.TrainNumber},
                                                  {"records", input.TimesPast.RecordsPast},
                                                  {"times", input.TimesPast.TimesPast}}
                                           : Json();
    json["sharedStation"] = input.SharesStation
                                ? Json{{"name", input.SharedStation},
                                       {"attributesDiffer", input.SharedAttributesDiffer}}
                                : Json();
    return json;
}

Json Joins(const JoinReport& report) {
    return {{"joined", report.Joined},
            {"headFieldsDiffer", report.HeadFieldsDiffer},
            {"remarksDiffer", report.RemarksDiffer},
            {"timesUnderOneStation", report.TimesUnderOneStation}};
}

} // namespace

// Assigning by key turns the null value into an object, and ordered_json keeps keys in the order
// they are first assigned, so the order of these statements is the order in the file.
std::string RenderReportJson(const ReportRun& run, const MergeResult& result) {
    const RunFacts& facts = result.Facts;
    Json json;
    json["version"] = SchemaVersion;
    json["program"] = {{"name", "jvtmerge-cli"}, {"version", run.Version}};
    json["ranAt"] = RenderUtcTime(run.Time);
    json["options"] = {{"check", run.Check},
                       {"sharedStation", run.SharedStation},
                       {"sameTrainNumber", run.Arrange.SameTrainNumber},
                       {"mergeTrains", run.Arrange.MergeTrains},
                       {"sortByTime", run.Arrange.SortByTime},
                       {"trainNumberField", run.Arrange.TrainNumberField}};
    // Decides between "problem" and "counts": exactly one of them is null. A check run that ends
    // as Merged has "written" false, yet "problem" is null and "counts" is filled, so "written"
    // alone does not tell a failure.
    const bool notWritten = result.Outcome == MergeOutcome::NotWritten;
    json["output"] = {{"path", PathText(run.Output)}, {"written", !notWritten && !run.Check}};
    json["outcome"] = OutcomeWord(result.Outcome);
    json["exitStatus"] = static_cast<int>(ExitStatusFor(result.Outcome));
    json["problem"] = notWritten ? Message(result.Problem) : Json();
    json["counts"] = notWritten ? Json()
                                : Json{{"stations", result.StationCount},
                                       {"downTrains", result.DownTrainCount},
                                       {"upTrains", result.UpTrainCount}};
    json["stations"] = facts.Stations;
    // The join counters move only when trains are being joined. With SameTrainNumber alone they
    // would stay 0 and read as if joins had been tried, so "joins" is null then.
    json["joins"] =
        run.Arrange.MergeTrains && !notWritten
            ? Json{{"down", Joins(result.Arrangement.Down)}, {"up", Joins(result.Arrangement.Up)}}
            : Json();
    // Set to an array before the loop: without it, a run with no inputs would leave the key out
    // instead of giving []. The lists below are started in the same way.
    json["inputs"] = Json::array();
    for (const InputFacts& input : facts.Inputs) {
        json["inputs"].push_back(Input(input));
    }
    json["junctions"] = Json::array();
    json["unpaired"] = Json::array();
    // Pairs and trains without a continuation stay inside their junction, but unpaired trains of
    // all junctions go into one list at the top level. "after" in each entry tells which junction
    // it came from.
    for (const JunctionFacts& junction : facts.Junctions) {
        Json pairs = Json::array();
        for (const FollowedPair& pair : junction.Pairs) {
            pairs.push_back(Pair(pair));
        }
        Json ended = Json::array();
        for (const auto& [direction, train] : junction.NoContinuation) {
            ended.push_back(Train(direction, train, junction.After));
        }
        for (const auto& [direction, train] : junction.Unpaired) {
            json["unpaired"].push_back(Train(direction, train, junction.After));
        }
        json["junctions"].push_back({{"after", junction.After},
                                     {"shared", junction.Shared},
                                     {"earlierStation", junction.EarlierStation},
                                     {"laterStation", junction.LaterStation},
                                     {"sameNameHint", junction.SameNameHint},
                                     {"pairs", std::move(pairs)},
                                     {"noContinuation", std::move(ended)}});
    }
    json["warnings"] = Json::array();
    for (const MergeProblem& event : facts.Events) {
        json["warnings"].push_back(Message(event));
    }
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace jvtmerge
