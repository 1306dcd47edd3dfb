// libFuzzer target: one whole merge run per input, reading and writing real files.
// An input is one options byte, then the up-side file, then, each after a FileSeparator, up to
// four down-side files (more separators stay in the last). Options: bit 0 gives the run its
// down-side files, bit 1 puts an earlier output in place first, bit 2 names the up-side file as
// the output (which the run must refuse), bit 3 makes writing fail from byte 64 times bits 4-7
// on. Bit 1 of the size turns --shared-station on. Before the run, the same inputs are merged into
// memory with every ordering option, with and without --shared-station, the train number taken
// from field 1 + (size mod 4). After it, the times past each file's own stations are counted
// cell by cell, and each file that has any must have had its warning, with those counts.
#include "merge/merge_run.h"
#include "output/output_file.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::string_view FileSeparator = "\n--- down ---\n";
constexpr std::size_t MaxFiles = 5;
constexpr std::string_view EarlierOutput = "earlier output\r\n";

// The output file, failing as a full disk would from byte FailFrom on.
class FailingFile final : public jvtmerge::ByteSink {
public:
    explicit FailingFile(std::uintmax_t failFrom) : failFrom_(failFrom) {}

    // False when the target is refused, as the run would refuse it.
    bool Create(const jvtmerge::MergePaths& paths, std::error_code& error) {
        std::vector<jvtmerge::FileIdentity> inputs;
        for (const fs::path& input : paths.InputPaths) {
            inputs.push_back(jvtmerge::IdentifyFile(input));
        }
        const jvtmerge::OutputTarget target = file_.Open(paths.OutputPath, inputs);
        if (target.Refusal != jvtmerge::OutputRefusal::None || target.Error) {
            return false;
        }
        return file_.Create(error);
    }
    bool Write(std::string_view bytes, std::error_code& error) override {
        if (written_ + bytes.size() > failFrom_) {
            file_.Write(bytes.substr(0, static_cast<std::size_t>(failFrom_ - written_)), error);
            error = std::make_error_code(std::errc::no_space_on_device);
            return false;
        }
        written_ += bytes.size();
        return file_.Write(bytes, error);
    }
    bool Commit(std::error_code& error) override { return file_.Commit(error); }
    void Discard() { file_.Discard(); }

private:
    jvtmerge::OutputFile file_;
    std::uintmax_t failFrom_;
    std::uintmax_t written_ = 0;
};

// Never destroyed, so that the exit handler that removes it can still name it.
const fs::path& Folder() {
    static const fs::path& folder = *[] {
        std::error_code error;
        const fs::path temporary = fs::temp_directory_path(error);
        std::random_device random;
        for (int attempt = 0; attempt < 16 && !error; ++attempt) {
            fs::path candidate = temporary / ("jvtmerge-fuzz-" + std::to_string(random()));
            if (fs::create_directory(candidate, error)) {
                std::atexit([] {
                    std::error_code ignored;
                    fs::remove_all(Folder(), ignored);
                });
                return new fs::path(candidate);
            }
        }
        std::abort();
    }();
    return folder;
}

void Write(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        std::abort();
    }
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps the merged bytes in memory. Nothing reads them again: copying them is what lets the
// sanitizers see each byte that the writer hands over.
class MemoryBytes final : public jvtmerge::ByteSink {
public:
    bool Write(std::string_view bytes, std::error_code&) override {
        bytes_.append(bytes);
        return true;
    }
    bool Commit(std::error_code&) override { return true; }

private:
    std::string bytes_;
};

// Arranged every way, each direction writes one record per train read, less one per train joined.
void CheckArranged(const jvtmerge::MergePaths& paths, std::size_t size, bool sharedStation) {
    static jvtmerge::MergeWorkspace workspace;
    MemoryBytes bytes;
    jvtmerge::MergeOptions options;
    options.Output = &bytes;
    options.SharedStation = sharedStation;
    options.Arrange = {.SortByTime = true,
                       .SameTrainNumber = true,
                       .MergeTrains = true,
                       .TrainNumberField = static_cast<int>(size % 4) + 1};
    const jvtmerge::MergeResult result = jvtmerge::RunMerge(workspace, paths, options);
    if (result.Outcome != jvtmerge::MergeOutcome::NotWritten &&
        (result.DownTrainCount + result.Arrangement.Down.Joined !=
             workspace.Trains[jvtmerge::Direction::Down].TrainCount ||
         result.UpTrainCount + result.Arrangement.Up.Joined !=
             workspace.Trains[jvtmerge::Direction::Up].TrainCount)) {
        std::abort();
    }
}

// What every run must leave, whatever its input: a run that wrote nothing left the old output
// as it was, one that merged left an output, and none left a temporary file.
void CheckWhatTheRunLeft(const jvtmerge::MergeResult& result, const fs::path& output,
                         bool hadOutput, const std::string& oldOutput) {
    using jvtmerge::MergeOutcome;
    std::error_code error;
    const bool hasOutput = fs::exists(output, error);
    if (result.Outcome == MergeOutcome::NotWritten) {
        if (jvtmerge::RenderMessage(result.Problem).Text.empty() || hasOutput != hadOutput ||
            (hasOutput && Read(output) != oldOutput)) {
            std::abort();
        }
    } else if (!hasOutput ||
               (result.Outcome == MergeOutcome::MergedWithWarning) != !result.Warnings.empty()) {
        std::abort();
    }
    for (const auto& entry : fs::directory_iterator(Folder(), error)) {
        if (entry.path().extension() == ".tmp") {
            std::abort();
        }
    }
}

bool EndedReading(jvtmerge::ProblemKind kind) {
    using enum jvtmerge::ProblemKind;
    return kind == InputUnreadable || kind == InputNotCp932 || kind == CapacityPassed ||
           kind == SharedStationRefused;
}

// Every warning in its place, told once before anything is written: per file its format error,
// which ends the reading, then its times past its stations; each file whose records hold such
// times warned of them, with their number, and placed them all unless the run wrote nothing.
void CheckWarnings(const jvtmerge::MergeWorkspace& workspace, const jvtmerge::MergeResult& result,
                   int told, std::size_t shown) {
    using jvtmerge::ProblemKind;
    const auto& warnings = result.Warnings;
    const bool notWritten = result.Outcome == jvtmerge::MergeOutcome::NotWritten;
    // Told once of them all, unless there were none or a failure ended the reading.
    const bool tellsNone = warnings.empty() || (notWritten && EndedReading(result.Problem.What));
    if (told != (tellsNone ? 0 : 1) || (told == 1 && shown != warnings.size()) ||
        (!notWritten && !warnings.empty() &&
         (result.Problem.What != warnings.front().What ||
          result.Problem.Where != warnings.front().Where))) {
        std::abort();
    }
    const auto& starts = workspace.FileStarts;
    std::size_t ended = starts.size();
    if (notWritten && ended != 0 && EndedReading(result.Problem.What)) {
        --ended; // the failure ended that file's pass: it is not checked
    }
    std::size_t next = 0;
    for (std::size_t f = 0; f < ended; ++f) {
        const bool last = f + 1 == starts.size();
        const int lastColumn = last ? workspace.StationCount : starts[f + 1].Stations;
        int records = 0;
        int times = 0;
        for (const jvtmerge::Direction direction : jvtmerge::Directions) {
            const auto& rows = workspace.Trains[direction].TimeTable;
            const int first = starts[f].Trains[direction];
            const int end = last ? static_cast<int>(rows.size()) : starts[f + 1].Trains[direction];
            for (int r = first; r < end; ++r) {
                jvtmerge::TimeCellCursor cursor(workspace.InputText,
                                                rows[static_cast<std::size_t>(r)]);
                std::string_view cell;
                int column = 0;
                int past = 0;
                while (cursor.Next(cell, column)) {
                    past += column > lastColumn && !cell.empty() ? 1 : 0;
                }
                records += past != 0 ? 1 : 0;
                times += past;
            }
        }
        const auto file = jvtmerge::RunFile::Input(static_cast<int>(f));
        if (next < warnings.size() && warnings[next].What == ProblemKind::FormatWarning &&
            warnings[next].Where == file) {
            ++next;
        }
        if (times == 0) {
            continue;
        }
        if (next == warnings.size() || warnings[next].What != ProblemKind::TimesPastStations ||
            warnings[next].Where != file || warnings[next].RecordsPast != records ||
            warnings[next].TimesPast != times) {
            std::abort();
        }
        const jvtmerge::MergeProblem& warning = warnings[next++];
        const int placed =
            warning.TimesUnderLaterStations + warning.TimesAsOnlyTime + warning.TimesLeftOut;
        if (placed != (notWritten && EndedReading(result.Problem.What) ? 0 : times) ||
            warning.LineNumber < 1 || jvtmerge::RenderMessage(warning).Text.empty()) {
            std::abort();
        }
    }
    if (next != warnings.size()) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const unsigned options = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string_view> files;
    while (files.size() + 1 < MaxFiles && rest.find(FileSeparator) != std::string_view::npos) {
        const std::size_t split = rest.find(FileSeparator);
        files.push_back(rest.substr(0, split));
        rest.remove_prefix(split + FileSeparator.size());
    }
    files.push_back(rest);
    const bool sharedStation = (size & 2) != 0;

    const fs::path& folder = Folder();
    std::error_code error;
    jvtmerge::MergePaths paths;
    paths.OutputPath = folder / "out.jvt";
    const std::size_t read = (options & 1) ? files.size() : 1;
    for (std::size_t i = 0; i < read; ++i) {
        paths.InputPaths.push_back(folder / ("in" + std::to_string(i + 1) + ".jvt"));
        Write(paths.InputPaths.back(), files[i]);
    }
    if (options & 4) {
        paths.OutputPath = paths.InputPaths[0];
    } else if (options & 2) {
        Write(paths.OutputPath, EarlierOutput);
    }
    const bool failWrites = (options & 8) != 0;
    const std::uintmax_t failFrom = std::uintmax_t{64} * (options >> 4);
    CheckArranged(paths, size, false);
    CheckArranged(paths, size, true);
    const bool hadOutput = fs::exists(paths.OutputPath, error);
    const std::string oldOutput = hadOutput ? Read(paths.OutputPath) : std::string();

    // One workspace for every run, as the window keeps one for all of its runs.
    static jvtmerge::MergeWorkspace workspace;
    int told = 0;
    std::size_t warnings = 0;
    jvtmerge::MergeOptions mergeOptions;
    mergeOptions.ShowWarnings = [&](const std::vector<jvtmerge::MergeProblem>& shown) {
        ++told;
        warnings = shown.size();
    };
    mergeOptions.SharedStation = sharedStation;
    FailingFile failing(failFrom);
    // An output the run would refuse is left to the run, which must refuse it.
    if (failWrites && failing.Create(paths, error)) {
        mergeOptions.Output = &failing;
    }
    const jvtmerge::MergeResult result = jvtmerge::RunMerge(workspace, paths, mergeOptions);
    // A sink of the caller's is the caller's to drop.
    failing.Discard();
    CheckWarnings(workspace, result, told, warnings);
    CheckWhatTheRunLeft(result, paths.OutputPath, hadOutput, oldOutput);
    // With writes failing, only an output that ends before the failing byte may be written.
    if (failWrites && result.Outcome != jvtmerge::MergeOutcome::NotWritten &&
        fs::file_size(paths.OutputPath, error) > failFrom) {
        std::abort();
    }
    // libFuzzer may end the process without running exit handlers, so each run cleans up.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        fs::remove_all(entry.path(), error);
    }
    return 0;
}
