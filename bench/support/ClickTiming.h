#pragma once
// Timing a user's click against its anchor in the same run, on a machine
// shared with other work:
// - the sides in turn: each side of a comparison runs once per round, the
//   sides alternating, so that a slow spell falls on all of them alike; the
//   median of each side's rounds is its figure;
// - the machine's speed at the time, printed beside the figures: a fixed
//   chain of dependent integer and float steps on one thread (the best of
//   5, in ms: lower is faster), which a busy processor or a lowered clock
//   slows; memcpy of 64 MB between warm buffers (the best of 5, GB/s),
//   which other work's memory traffic slows; and the one-minute load
//   against the processors online.
//
// Linux only (/proc/loadavg).

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

#include <benchmark/benchmark.h>

namespace click_timing {

inline double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> values)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// 20 million steps of a linear congruential generator feeding a float
// multiply-add: each step waits for the one before, so neither the compiler
// nor the processor can go faster than the clock allows.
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

}  // namespace click_timing

struct ClickMachineSpeed {
    double referenceMs = 0;  // the reference loop, best of 5
    double copyGBs = 0;      // memcpy of 64 MB, best of 5
    double load = 0;         // one-minute load average
    int processors = 0;      // online
};

inline ClickMachineSpeed MeasureClickMachineSpeed()
{
    using namespace click_timing;
    ClickMachineSpeed speed;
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

inline void PrintClickMachineSpeed(const char* when, const ClickMachineSpeed& speed)
{
    std::printf("machine %s: reference loop %.1f ms (best of 5; lower is faster), memcpy %.1f GB/s, load %.1f on %d "
                "processors\n",
                when, speed.referenceMs, speed.copyGBs, speed.load, speed.processors);
}

// One side of a comparison: `prepare` and `finish` run untimed around the
// timed `run` (either may be empty).
struct ClickSide {
    std::function<void()> prepare;
    std::function<void()> run;
    std::function<void()> finish;
};

// Processor time of every thread of the process so far, in seconds.
inline double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// What each side took in each round, in seconds: the wall time, and the
// processor time of all the process's threads meanwhile (on a shared
// machine it says what the side costs when the wall time cannot).
struct ClickTimes {
    std::vector<double> wall;
    std::vector<double> cpu;
};

// Runs every side once per round for `rounds` rounds, the sides in turn;
// each side's times, in the sides' order.
inline std::vector<ClickTimes> RunSidesInTurns(const std::vector<ClickSide>& sides, int rounds)
{
    std::vector<ClickTimes> times(sides.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t s = 0; s < sides.size(); ++s) {
            if (sides[s].prepare) sides[s].prepare();
            const double cpu = ProcessCpuSeconds();
            times[s].wall.push_back(click_timing::Seconds(sides[s].run));
            times[s].cpu.push_back(ProcessCpuSeconds() - cpu);
            if (sides[s].finish) sides[s].finish();
        }
    return times;
}
