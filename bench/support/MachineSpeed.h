#pragma once
// The machine's speed at the time of a benchmark, printed beside its
// figures: on a machine shared with other work the same program runs
// slower or faster from hour to hour, and a figure means little without
// the speed the machine had then. Three numbers, each measured in this
// process right before they are printed:
// - the reference loop: a fixed chain of dependent integer and float
//   operations on one thread (the best of 5, in ms: lower is faster), which
//   a busy processor or a lowered clock slows;
// - the copy speed: memcpy of 64 MB between warm buffers (the best of 5, in
//   GB/s), which other work's memory traffic slows;
// - the load: the one-minute load average against the processors the
//   benchmark may run on (fewer than those online under taskset);
// - the parallel spread: the reference loop on 8 threads at once, its wall
//   time against one loop's (best of 3): 1.0 where 8 processors are free,
//   more where other work holds them or where the machine's processors
//   share cores. A speed-up on 8 threads cannot pass 8 over it.
//
// And the medians of sides taken in turns: each side of a comparison runs
// once per round, the sides alternating, so that a slow spell of a shared
// machine falls on all of them alike; the median of each side's rounds is
// its figure (wall time, and the processor time of all the process's
// threads).
//
// Linux only (/proc/loadavg).

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/TOS.h"

struct MachineSpeed {
    double referenceMs = 0;  // the reference loop, best of 5
    double copyGBs = 0;      // memcpy of 64 MB, best of 5
    double load = 0;         // one-minute load average
    double spread8 = 0;      // 8 reference loops at once, against one's time
    int processors = 0;      // the process may run on (-1: unknown)
};

namespace machine_speed {

inline double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 20 million steps of a linear congruential generator feeding a float
// multiply-add: each step waits for the one before, so neither the compiler
// nor the processor can do the work faster than the clock allows.
inline uint32_t ReferenceLoop()
{
    uint32_t x = 12345;
    float f = 1.0f;
    for (int i = 0; i < 20000000; ++i) {
        x = x * 1664525u + 1013904223u;
        f = f * 0.999999f + static_cast<float>(x >> 28);
    }
    benchmark::DoNotOptimize(f);
    return x;
}

}  // namespace machine_speed

inline MachineSpeed MeasureMachineSpeed()
{
    using namespace machine_speed;
    MachineSpeed speed;
    double best = 1e30;
    for (int run = 0; run < 5; ++run) best = std::min(best, Seconds([] { benchmark::DoNotOptimize(ReferenceLoop()); }));
    speed.referenceMs = best * 1e3;
    const size_t bytes = size_t(64) << 20;
    std::vector<unsigned char> from(bytes, 1), to(bytes, 0);
    best = 1e30;
    for (int run = 0; run < 5; ++run)
        best = std::min(best, Seconds([&] {
                            std::memcpy(to.data(), from.data(), bytes);
                            benchmark::ClobberMemory();
                        }));
    speed.copyGBs = static_cast<double>(bytes) / best / 1e9;
    best = 1e30;
    for (int run = 0; run < 3; ++run)
        best = std::min(best, Seconds([] {
                            std::vector<std::thread> loops;
                            for (int t = 0; t < 8; ++t)
                                loops.emplace_back([] { benchmark::DoNotOptimize(ReferenceLoop()); });
                            for (std::thread& loop : loops) loop.join();
                        }));
    speed.spread8 = best * 1e3 / speed.referenceMs;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &speed.load) != 1) speed.load = 0;
        std::fclose(file);
    }
    speed.processors = TOS::CountUsableProcessors();
    return speed;
}

// `when` (may be null) names the moment, e.g. "before" or "after".
inline void PrintMachineSpeed(const MachineSpeed& speed, const char* when = nullptr)
{
    std::printf("machine%s%s: reference loop %.1f ms (best of 5; lower is faster), memcpy %.1f GB/s, load %.1f on %d "
                "processors, 8 loops at once x%.2f of one's time\n",
                when ? " " : "", when ? when : "", speed.referenceMs, speed.copyGBs, speed.load, speed.processors,
                speed.spread8);
}

// One side of a comparison taken in turns: `prepare` and `finish` run
// untimed around the timed `run` (either may be empty).
struct SideInTurns {
    std::function<void()> prepare;
    std::function<void()> run;
    std::function<void()> finish;
};

// Each side's medians over the rounds, in the sides' order: wall time, and
// the processor time of every thread of the process (which a machine busy
// with other work inflates less), in seconds.
struct MediansOfSides {
    std::vector<double> wall, cpu;
};

namespace machine_speed {

inline double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline double Median(std::vector<double> values)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

}  // namespace machine_speed

// Runs every side once per round for `rounds` rounds, the sides in turn.
inline MediansOfSides MediansInTurns(const std::vector<SideInTurns>& sides, int rounds)
{
    using namespace machine_speed;
    std::vector<std::vector<double>> wall(sides.size()), cpu(sides.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t s = 0; s < sides.size(); ++s) {
            if (sides[s].prepare) sides[s].prepare();
            const double cpuStart = ProcessCpuSeconds();
            wall[s].push_back(Seconds(sides[s].run));
            cpu[s].push_back(ProcessCpuSeconds() - cpuStart);
            if (sides[s].finish) sides[s].finish();
        }
    MediansOfSides medians;
    for (size_t s = 0; s < sides.size(); ++s) {
        medians.wall.push_back(Median(wall[s]));
        medians.cpu.push_back(Median(cpu[s]));
    }
    return medians;
}
