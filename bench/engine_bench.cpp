// jvtmerge-bench: the engine's reading and writing of the benchmark pair, in process, step by
// step, to show where a merge spends its time.
#include "merge/merge_run.h"
#include "text/cp932_bytes.h"
#include "timetable_generator.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace jvtmerge::bench {
namespace {

namespace fs = std::filesystem;

// The pair at the size a case asks for, and the size of the merged file. Built once per size.
struct BenchData {
    generator::TimetablePair Bytes;
    std::size_t MergedSize = 0;
    fs::path Folder;
};

// Takes the bytes and counts them, as a sink that costs nothing.
class CountingSink final : public ByteSink {
public:
    bool Write(std::string_view bytes, std::error_code&) override {
        Count += bytes.size();
        return true;
    }
    bool Commit(std::error_code&) override { return true; }
    std::size_t Count = 0;
};

// Both passes of a merge over bytes already in memory, as RunMerge makes them.
void ReadBoth(MergeWorkspace& workspace, const BenchData& data) {
    ResetWorkspace(workspace);
    for (int pass = 1; pass <= 2; ++pass) {
        TimetableReader input;
        BeginPass(workspace, RunFile::Input(pass - 1), input);
        workspace.InputText.Append(pass == 1 ? data.Bytes.UpSide : data.Bytes.DownSide);
        MergeProblem problem;
        ReadPassText(workspace, input, problem);
    }
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Trains per direction of each file: 0 the quarter, 1 the half, 2 the whole.
int TrainsFor(std::int64_t size) {
    return static_cast<int>(generator::FullTrainsPerDirection / 4 * (size == 0 ? 1 : size * 2));
}

std::unique_ptr<BenchData> Built[3];

const BenchData& DataFor(std::int64_t size) {
    std::unique_ptr<BenchData>& data = Built[size];
    if (data) {
        return *data;
    }
    data = std::make_unique<BenchData>();
    if (!generator::GeneratePair(1, TrainsFor(size), data->Bytes)) {
        std::fputs("jvtmerge-bench: code page 932 conversion is not available\n", stderr);
        std::exit(1);
    }
    std::error_code error;
    data->Folder = fs::temp_directory_path(error) / ("jvtmerge-bench-" + std::to_string(size));
    fs::create_directories(data->Folder, error);
    WriteAll(data->Folder / "up.jvt", data->Bytes.UpSide);
    WriteAll(data->Folder / "down.jvt", data->Bytes.DownSide);
    // The pair must merge cleanly into every station and train, or the figures would mislead.
    MergeWorkspace workspace;
    CountingSink sink;
    MergeOptions options;
    options.Output = &sink;
    const MergeResult result = RunMerge(
        workspace,
        {{data->Folder / "up.jvt", data->Folder / "down.jvt"}, data->Folder / "merged.jvt"},
        options);
    const int trains = 2 * TrainsFor(size);
    if (result.Outcome != MergeOutcome::Merged ||
        result.StationCount != 2 * generator::FullStationsPerSide ||
        result.DownTrainCount != trains || result.UpTrainCount != trains) {
        std::fputs("jvtmerge-bench: the benchmark pair does not merge cleanly\n", stderr);
        std::exit(1);
    }
    data->MergedSize = sink.Count;
    return *data;
}

void SetBytes(benchmark::State& state, std::size_t bytesPerIteration) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytesPerIteration));
}

std::size_t InputSize(const BenchData& data) {
    return data.Bytes.UpSide.size() + data.Bytes.DownSide.size();
}

// Reading, step 1: both inputs checked as code page 932 and rewritten to the written codes.
void BM_CheckInputs(benchmark::State& state) {
    const BenchData& data = DataFor(state.range(0));
    std::string text;
    for (auto _ : state) {
        text = data.Bytes.UpSide;
        text += data.Bytes.DownSide;
        benchmark::DoNotOptimize(CanonicaliseCp932(text.data(), text.size()));
    }
    SetBytes(state, InputSize(data));
}

// Reading, step 2: cutting the bytes into lines, and nothing more.
void BM_SplitLines(benchmark::State& state) {
    const BenchData& data = DataFor(state.range(0));
    InputBuffer text;
    text.Append(data.Bytes.UpSide);
    text.Append(data.Bytes.DownSide);
    for (auto _ : state) {
        TimetableReader input;
        input.End = text.Size();
        std::size_t bytes = 0;
        while (!AtEnd(input)) {
            std::size_t length = 0;
            NextLine(text, input, length);
            bytes += length;
        }
        benchmark::DoNotOptimize(bytes);
    }
    SetBytes(state, InputSize(data));
}

// Reading, all of it: both passes through ReadLine into the workspace, from bytes in memory.
void BM_ReadPasses(benchmark::State& state) {
    const BenchData& data = DataFor(state.range(0));
    auto workspace = std::make_unique<MergeWorkspace>();
    for (auto _ : state) {
        ReadBoth(*workspace, data);
        benchmark::DoNotOptimize(workspace->Trains[Direction::Up].TrainCount);
    }
    SetBytes(state, InputSize(data));
}

// Writing: the merged file's bytes through the writer into a sink that keeps nothing.
void BM_WriteMerged(benchmark::State& state) {
    const BenchData& data = DataFor(state.range(0));
    auto workspace = std::make_unique<MergeWorkspace>();
    ReadBoth(*workspace, data);
    for (auto _ : state) {
        CountingSink sink;
        TimetableWriter output(sink);
        if (!WriteMergedFile(output, *workspace)) {
            state.SkipWithError("cannot write the merged file");
            break;
        }
        benchmark::DoNotOptimize(sink.Count);
    }
    SetBytes(state, data.MergedSize);
}

// The whole run as the command line makes it: files in, merged file out, synced.
void BM_RunMerge(benchmark::State& state) {
    const BenchData& data = DataFor(state.range(0));
    auto workspace = std::make_unique<MergeWorkspace>();
    const MergePaths paths{{data.Folder / "up.jvt", data.Folder / "down.jvt"},
                           data.Folder / "run.jvt"};
    for (auto _ : state) {
        const MergeResult result = RunMerge(*workspace, paths);
        if (result.Outcome != MergeOutcome::Merged) {
            state.SkipWithError("the merge did not succeed");
            break;
        }
    }
    SetBytes(state, InputSize(data) + data.MergedSize);
}

// Sizes 0, 1 and 2: a quarter, a half and the whole of the trains.
BENCHMARK(BM_CheckInputs)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitLines)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPasses)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteMerged)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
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
