#pragma once
// What the click benchmarks of the selection and sculpting tools report
// beside the wall-clock medians of the sides in turn (ClickTiming.h): the
// processor time of every thread of the process and the best round, which a
// machine busy with other work disturbs less.

#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "ClickTiming.h"

// The median (of an even count, the mean of the middle two); 0 for none.
inline double MedianOf(std::vector<double> values)
{
    return machine_speed::Median(std::move(values));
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
    PrintMachineSpeed(before, "before");
    PrintMachineSpeed(MeasureMachineSpeed(), "after");
    return 0;
}
