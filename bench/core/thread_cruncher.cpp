// What the worker pool costs and gains over a plain loop, on the same simple
// per-element work, measured in the same run at 1,000, 10,000, 100,000 and
// 10,000,000 elements:
//   Loop        the plain loop on the calling thread;
//   Pool        the grain form, as a caller that knows its work per element
//               uses it (small ranges stay on the calling thread);
//   PoolClassic the classic split (every range of 32 per slot goes to the
//               slots): the cost of one batch of the pool itself.
// And memcpy_Multithread against memcpy at 256 bytes, 19 KB (the vertex array
// of a small figure), 1 MB and 16 MB. The summary at the end gives each
// against its plain form and the aims: never more than twice the plain time,
// and at least five times faster than the loop at 10,000,000 elements.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/threads/TThreadCruncher.h"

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

// The work above costs about a nanosecond per element: a chunk of 16,384
// elements is some microseconds of work, more than waking a thread costs.
constexpr int kGrain = 16384;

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
        ThreadCruncher->ProcessArray(count, kGrain, [&](const TThreadCruncher_ArrayInfo& info) {
            Work(arrays.in.data(), arrays.out.data(), info.start, info.end);
        });
        benchmark::DoNotOptimize(arrays.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["chunks"] = ThreadCruncher->GetChunkCount(count, kGrain);
}

void PoolClassic(benchmark::State& state)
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

constexpr int kCounts[] = {1000, 10000, 100000, 10000000};

void Counts(benchmark::internal::Benchmark* b)
{
    for (int count : kCounts) b->Arg(count);
    b->UseRealTime()->MinWarmUpTime(0.1);
}

BENCHMARK(Loop)->Apply(Counts);
BENCHMARK(Pool)->Apply(Counts);
BENCHMARK(PoolClassic)->Apply(Counts);

std::vector<unsigned char>& Bytes(size_t size, int which)
{
    static std::map<std::pair<size_t, int>, std::vector<unsigned char>> cache;
    std::vector<unsigned char>& bytes = cache[{size, which}];
    if (bytes.empty()) {
        bytes.resize(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + which);
    }
    return bytes;
}

void Memcpy(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<unsigned char>& from = Bytes(size, 0);
    std::vector<unsigned char>& to = Bytes(size, 1);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void MemcpyMultithread(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<unsigned char>& from = Bytes(size, 0);
    std::vector<unsigned char>& to = Bytes(size, 1);
    ThreadCruncher_Initialize();
    for (auto _ : state) {
        memcpy_Multithread(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

constexpr int64_t kSizes[] = {256, 19 * 1024, 1 << 20, 16 << 20};

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t size : kSizes) b->Arg(size);
    b->UseRealTime()->MinWarmUpTime(0.1);
}

BENCHMARK(Memcpy)->Apply(Sizes);
BENCHMARK(MemcpyMultithread)->Apply(Sizes);

// Keeps every run's time per iteration for the closing summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0)
                seconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }

    void PrintSummary() const
    {
        printf("\nsummary (time per call; ratio = time / plain time; aim: ratio <= 2 everywhere, "
               "pool/loop <= 0.2 at 10,000,000):\n");
        for (int count : kCounts) {
            const std::string n = std::to_string(count);
            Row(n + " elements", "Loop/" + n, "Pool/" + n, "PoolClassic/" + n);
        }
        for (int64_t size : kSizes) {
            const std::string n = std::to_string(size);
            Row(n + " bytes", "Memcpy/" + n, "MemcpyMultithread/" + n, "");
        }
    }

private:
    double Seconds(const std::string& name) const
    {
        auto found = seconds.find(name + "/min_warmup_time:0.100/real_time");
        return found == seconds.end() ? 0.0 : found->second;
    }

    void Row(const std::string& label, const std::string& plain, const std::string& pool,
             const std::string& classic) const
    {
        const double a = Seconds(plain), b = Seconds(pool), c = classic.empty() ? 0.0 : Seconds(classic);
        if (a <= 0 || b <= 0) return;
        printf("  %-18s plain %10.2f us   pool %10.2f us   ratio %6.3f", label.c_str(), a * 1e6, b * 1e6, b / a);
        if (c > 0) printf("   classic split %10.2f us (ratio %.3f)", c * 1e6, c / a);
        printf("\n");
    }

    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ThreadCruncher_Initialize();
    printf("worker slots: %d\n", ThreadCruncher->GetSlotCount());
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
