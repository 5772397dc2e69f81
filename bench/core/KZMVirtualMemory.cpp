// The pager's round trips: a block popped before it is written (the common
// case for maps that come back into use at once), a block written to its page
// file and read back, and the cost of the free-memory reading every push makes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/memory/KZMMemory.h"
#include "core/memory/KZMVirtualMemory.h"

namespace {

float Plenty() { return 0.5f; }

struct PagerScope {
    PagerScope()
    {
        KZMVirtualMemory_SetFreeRamSource(Plenty);
        KZMVirtualMemory_InitializeWithoutWriter();
    }
    ~PagerScope()
    {
        KZMVirtualMemory_Cleanup();
        KZMVirtualMemory_SetFreeRamSource(nullptr);
    }
};

// Pushes and pops one block of state.range(0) bytes per iteration; with
// `write`, a flush writes it to the page file in between.
void RoundTrips(benchmark::State& state, bool write)
{
    PagerScope pager;
    const uint64_t size = static_cast<uint64_t>(state.range(0));
    void* block = KZMalloc(size);
    memset(block, 7, size);
    for (auto _ : state) {
        unsigned id = 0;
        KZMVirtualMemory_Push(block, size, id, size);
        if (write) KZMVirtualMemory_Flush();
        uint64_t popped = 0;
        KZMVirtualMemory_Pop(block, popped, id);
        benchmark::DoNotOptimize(block);
    }
    KZMfree(block);
}

void BM_PushPopInMemory(benchmark::State& state)
{
    RoundTrips(state, false);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PushPopInMemory)->Arg(4096)->Arg(16 << 20);

void BM_PushWritePop(benchmark::State& state)
{
    RoundTrips(state, true);
    // Each round trip writes and reads the block once.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * state.range(0));
}
BENCHMARK(BM_PushWritePop)->Arg(64 << 10)->Arg(16 << 20);

void BM_FreeRamReading(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(GetPercentageOfFreeRam());
}
BENCHMARK(BM_FreeRamReading);

}  // namespace

BENCHMARK_MAIN();
