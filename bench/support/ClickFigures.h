#pragma once
// What the click benchmarks of the selection and sculpting tools report
// beside the wall-clock medians of MachineSpeed.h: the processor time of
// every thread of the process and the best round, which a machine busy with
// other work disturbs less, and the median of a side's rounds.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "MachineSpeed.h"

// Processor time of every thread of the process so far, in seconds.
inline double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Seconds on the steady clock since some fixed point.
inline double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The median (of an even count, the mean of the middle two); 0 for none.
inline double MedianOf(std::vector<double> values)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// A click benchmark's main: the benchmarks the command line chooses, then
// `report` (the click's figures), then the machine's speed measured before
// and after the run.
template <class Report>
int ClickBenchmarkMain(int argc, char** argv, Report&& report)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const MachineSpeed before = MeasureMachineSpeed();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    report();
    PrintMachineSpeed(before);
    PrintMachineSpeed(MeasureMachineSpeed());
    return 0;
}
