// What the worker pool costs and gains over a plain loop, on the same simple
// per-element work, measured in the same run: 31 elements (below the pool's
// threshold, always run inline: the cost of the decision alone), 1000 elements
// (split over the processors whenever each gets 32 or more: the cost of one
// batch) and ten million (where the split pays).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/TThreadCruncher.h"

namespace {

struct Arrays {
    std::vector<float> in;
    std::vector<float> out;
};

Arrays& ArraysOf(int count)
{
    static std::map<int, Arrays> cache;
    Arrays& arrays = cache[count];
    if (arrays.in.empty()) {
        arrays.in.resize(count);
        arrays.out.resize(count);
        for (int i = 0; i < count; ++i) arrays.in[i] = static_cast<float>(i % 1000) * 0.01f;
    }
    return arrays;
}

// A few flops per element, like scaling a vertex map or blending a map row.
inline void Work(const float* in, float* out, int start, int end)
{
    for (int i = start; i < end; ++i) out[i] = in[i] * 1.5f + std::sqrt(in[i] + 1.0f);
}

void Loop(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    Arrays& arrays = ArraysOf(count);
    for (auto _ : state) {
        Work(arrays.in.data(), arrays.out.data(), 0, count);
        benchmark::DoNotOptimize(arrays.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void Pool(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    Arrays& arrays = ArraysOf(count);
    ThreadCruncher_Initialize();
    for (auto _ : state) {
        ThreadCruncher->ProcessArray(count, [&](const TThreadCruncher_ArrayInfo& info) {
            Work(arrays.in.data(), arrays.out.data(), info.start, info.end);
        });
        benchmark::DoNotOptimize(arrays.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["slots"] = ThreadCruncher->GetSlotCount();
}

BENCHMARK(Loop)->Arg(31)->Arg(1000)->Arg(10000000)->UseRealTime();
BENCHMARK(Pool)->Arg(31)->Arg(1000)->Arg(10000000)->UseRealTime();

// Keeps every run's items per second for the closing summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto found = run.counters.find("items_per_second");
            if (found != run.counters.end()) itemsPerSecond[run.benchmark_name()] = found->second.value;
        }
    }

    void PrintSummary() const
    {
        for (const char* size : {"31", "1000", "10000000"}) {
            auto loop = itemsPerSecond.find(std::string("Loop/") + size + "/real_time");
            auto pool = itemsPerSecond.find(std::string("Pool/") + size + "/real_time");
            if (loop == itemsPerSecond.end() || pool == itemsPerSecond.end() || loop->second <= 0) continue;
            printf("summary: %s items: loop %.3g items/s, pool %.3g items/s, pool/loop %.3g\n", size, loop->second,
                   pool->second, pool->second / loop->second);
        }
    }

private:
    std::map<std::string, double> itemsPerSecond;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
