// The report picture of hand-made facts at the engine's capacities (500 stations, 2000 trains
// per direction), rendered in process: what a report adds to a run for its picture.
#include "diagram_facts.h"
#include "report_diagram.h"

#include <benchmark/benchmark.h>

namespace jvtmerge::bench {
namespace {

void BM_RenderDiagram(benchmark::State& state) {
    const RunFacts facts = diagram_facts::Capacity();
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string svg = RenderDiagramSvg(facts);
        size = svg.size();
        benchmark::DoNotOptimize(svg.data());
    }
    state.counters["svg_bytes"] = static_cast<double>(size);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

BENCHMARK(BM_RenderDiagram)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace jvtmerge::bench
