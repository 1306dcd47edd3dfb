// jvtmerge-bench: the engine's reading and writing of the benchmark pair, in process, step by
// step, to show where a merge spends its time.
#include "head_sections.h"
#include "merge_run.h"
#include "platform.h"
#include "timetable_generator.h"
#include "train_sections.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace jvtmerge::bench {
namespace {

namespace fs = std::filesystem;

// The pair at the size a case asks for, in code page 932 and decoded, and the merged text that
// the engine writes for it. Built once per size.
struct BenchData {
    TimetablePair Bytes;
    std::u16string UpText;
    std::u16string DownText;
    std::u16string MergedText;
    std::string MergedBytes;
    fs::path Folder;
};

void ReadText(MergeWorkspace& workspace, int passNumber, const std::u16string& text) {
    workspace.CurrentSection = SectionBetween;
    workspace.PassNumber = passNumber;
    workspace.RecordStage = 0;
    workspace.StationOffset = passNumber == 1 ? 0 : workspace.StationCount;
    TimetableReader input;
    input.Text = text;
    while (!AtEnd(input)) {
        ReadLine(workspace, input);
    }
}

// Both passes of a merge over text already decoded.
void ReadBoth(MergeWorkspace& workspace, const BenchData& data) {
    ResetWorkspace(workspace);
    ReadText(workspace, 1, data.UpText);
    ReadText(workspace, 2, data.DownText);
}

// The writing half of a merge, as RunMerge does it.
bool WriteMerged(const MergeWorkspace& workspace, const fs::path& target) {
    TimetableWriter output;
    if (!OpenOutput(output, target)) {
        return false;
    }
    const int stations = workspace.StationCount;
    WriteHeadSections(output, workspace, stations, workspace.LineTypeCount);
    WriteTrainSection(output, workspace, Direction::Down, workspace.DownTrainCount, stations);
    WriteLineEnd(output);
    WriteTrainSection(output, workspace, Direction::Up, workspace.UpTrainCount, stations);
    return CommitOutput(output);
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Trains per direction of each file: 0 the quarter, 1 the half, 2 the whole.
int TrainsFor(std::int64_t size) {
    return static_cast<int>(FullTrainsPerDirection / 4 * (size == 0 ? 1 : size * 2));
}

std::unique_ptr<BenchData> Built[3];

const BenchData& DataFor(std::int64_t size) {
    std::unique_ptr<BenchData>& data = Built[size];
    if (data) {
        return *data;
    }
    data = std::make_unique<BenchData>();
    if (!GeneratePair(1, TrainsFor(size), data->Bytes)) {
        std::fputs("jvtmerge-bench: code page 932 conversion is not available\n", stderr);
        std::exit(1);
    }
    std::size_t badOffset = 0;
    DecodeCp932(data->Bytes.UpSide, data->UpText, badOffset);
    DecodeCp932(data->Bytes.DownSide, data->DownText, badOffset);
    std::error_code error;
    data->Folder = fs::temp_directory_path(error) / ("jvtmerge-bench-" + std::to_string(size));
    fs::create_directories(data->Folder, error);
    WriteAll(data->Folder / "up.jvt", data->Bytes.UpSide);
    WriteAll(data->Folder / "down.jvt", data->Bytes.DownSide);
    // The pair must merge cleanly into every station and train, or the figures would mislead.
    auto workspace = std::make_unique<MergeWorkspace>();
    const MergeResult result = RunMerge(
        *workspace,
        {data->Folder / "up.jvt", data->Folder / "down.jvt", data->Folder / "merged.jvt"}, nullptr);
    const int trains = 2 * TrainsFor(size);
    if (result.Outcome != MergeOutcome::Merged || result.StationCount != 2 * FullStationsPerSide ||
        result.DownTrainCount != trains || result.UpTrainCount != trains) {
        std::fputs("jvtmerge-bench: the benchmark pair does not merge cleanly\n", stderr);
        std::exit(1);
    }
    data->MergedBytes = ReadAll(data->Folder / "merged.jvt");
    DecodeCp932(data->MergedBytes, data->MergedText, badOffset);
    return *data;
}

void SetBytes(benchmark::State& state, std::size_t bytesPerIteration) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytesPerIteration));
}

// Reading, step 1: both inputs from code page 932 to UTF-16.
void BM_DecodeInputs(benchmark::State& state) {
    const BenchData& data = DataFor(state.range(0));
    std::u16string text;
    for (auto _ : state) {
        text.clear();
        std::size_t badOffset = 0;
        DecodeCp932(data.Bytes.UpSide, text, badOffset);
        DecodeCp932(data.Bytes.DownSide, text, badOffset);
        benchmark::DoNotOptimize(text.data());
    }
    SetBytes(state, data.Bytes.UpSide.size() + data.Bytes.DownSide.size());
}

// Reading, step 2: cutting the decoded text into lines, and nothing more.
void BM_SplitLines(benchmark::State& state) {
    const BenchData& data = DataFor(state.range(0));
    TimetableReader input;
    input.Text = data.UpText + data.DownText;
    for (auto _ : state) {
        input.Position = 0;
        std::size_t characters = 0;
        while (!AtEnd(input)) {
            characters += NextLine(input).size();
        }
        benchmark::DoNotOptimize(characters);
    }
    SetBytes(state, data.Bytes.UpSide.size() + data.Bytes.DownSide.size());
}

// Reading, step 3: both passes through ReadLine into the workspace, from decoded text.
void BM_ReadLines(benchmark::State& state) {
    const BenchData& data = DataFor(state.range(0));
    auto workspace = std::make_unique<MergeWorkspace>();
    for (auto _ : state) {
        ReadBoth(*workspace, data);
        benchmark::DoNotOptimize(workspace->UpTrainCount);
    }
    SetBytes(state, data.Bytes.UpSide.size() + data.Bytes.DownSide.size());
}

// Writing, step 1: the merged file's records, encoded and written out through the writer.
void BM_WriteMerged(benchmark::State& state) {
    const BenchData& data = DataFor(state.range(0));
    auto workspace = std::make_unique<MergeWorkspace>();
    ReadBoth(*workspace, data);
    const fs::path target = data.Folder / "written.jvt";
    for (auto _ : state) {
        if (!WriteMerged(*workspace, target)) {
            state.SkipWithError("cannot write the merged file");
            break;
        }
    }
    SetBytes(state, data.MergedBytes.size());
}

// Writing, step 2: the encoding alone, the merged text from UTF-16 to code page 932 at once.
void BM_EncodeMerged(benchmark::State& state) {
    const BenchData& data = DataFor(state.range(0));
    std::string bytes;
    for (auto _ : state) {
        bytes.clear();
        EncodeCp932(data.MergedText, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    SetBytes(state, data.MergedBytes.size());
}

// The whole run as the command line makes it: files in, merged file out.
void BM_RunMerge(benchmark::State& state) {
    const BenchData& data = DataFor(state.range(0));
    auto workspace = std::make_unique<MergeWorkspace>();
    const MergePaths paths{data.Folder / "up.jvt", data.Folder / "down.jvt",
                           data.Folder / "run.jvt"};
    for (auto _ : state) {
        const MergeResult result = RunMerge(*workspace, paths, nullptr);
        if (result.Outcome != MergeOutcome::Merged) {
            state.SkipWithError("the merge did not succeed");
            break;
        }
    }
    SetBytes(state,
             data.Bytes.UpSide.size() + data.Bytes.DownSide.size() + data.MergedBytes.size());
}

// Sizes 0, 1 and 2: a quarter, a half and the whole of the trains.
BENCHMARK(BM_DecodeInputs)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitLines)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLines)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteMerged)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeMerged)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunMerge)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void RemoveData() {
    for (const std::unique_ptr<BenchData>& data : Built) {
        if (data) {
            std::error_code error;
            fs::remove_all(data->Folder, error);
        }
    }
}

} // namespace
} // namespace jvtmerge::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    jvtmerge::bench::RemoveData();
    return 0;
}
