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
// - the load: the one-minute load average against the processors online.
//
// And the medians of sides taken in turns: each side of a comparison runs
// once per round, the sides alternating, so that a slow spell of a shared
// machine falls on all of them alike; the median of each side's rounds is
// its figure.
//
// Linux only (/proc/loadavg).

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <benchmark/benchmark.h>

struct MachineSpeed {
    double referenceMs = 0;  // the reference loop, best of 5
    double copyGBs = 0;      // memcpy of 64 MB, best of 5
    double load = 0;         // one-minute load average
    int processors = 0;      // online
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
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &speed.load) != 1) speed.load = 0;
        std::fclose(file);
    }
    speed.processors = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    return speed;
}

inline void PrintMachineSpeed(const MachineSpeed& speed)
{
    std::printf("machine: reference loop %.1f ms (best of 5; lower is faster), memcpy %.1f GB/s, load %.1f on %d "
                "processors\n",
                speed.referenceMs, speed.copyGBs, speed.load, speed.processors);
}

// One side of a comparison taken in turns: `prepare` and `finish` run
// untimed around the timed `run` (either may be empty).
struct SideInTurns {
    std::function<void()> prepare;
    std::function<void()> run;
    std::function<void()> finish;
};

// Runs every side once per round for `rounds` rounds, the sides in turn,
// and returns each side's median wall time in seconds (in the sides' order).
inline std::vector<double> MediansInTurns(const std::vector<SideInTurns>& sides, int rounds)
{
    std::vector<std::vector<double>> times(sides.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t s = 0; s < sides.size(); ++s) {
            if (sides[s].prepare) sides[s].prepare();
            times[s].push_back(machine_speed::Seconds(sides[s].run));
            if (sides[s].finish) sides[s].finish();
        }
    std::vector<double> medians;
    for (std::vector<double>& each : times) {
        std::sort(each.begin(), each.end());
        const size_t half = each.size() / 2;
        medians.push_back(each.empty() ? 0.0 : each.size() % 2 ? each[half] : (each[half - 1] + each[half]) / 2);
    }
    return medians;
}
