#pragma once
// Timing a user's click against its anchor in the same run (the sides in
// turn, the machine's speed beside the figures: MachineSpeed.h), with the
// processor time of every thread beside each side's wall time: on a shared
// machine it says what the side costs when the wall time cannot.
//
// Linux only.

#include <ctime>
#include <vector>

#include "MachineSpeed.h"

namespace click_timing {

inline double Median(std::vector<double> values)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

}  // namespace click_timing

// Processor time of every thread of the process so far, in seconds.
inline double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// What each side took in each round, in seconds: the wall time, and the
// processor time of all the process's threads meanwhile.
struct ClickTimes {
    std::vector<double> wall;
    std::vector<double> cpu;
};

// Runs every side once per round for `rounds` rounds, the sides in turn;
// each side's times, in the sides' order.
inline std::vector<ClickTimes> RunSidesInTurns(const std::vector<SideInTurns>& sides, int rounds)
{
    std::vector<ClickTimes> times(sides.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t s = 0; s < sides.size(); ++s) {
            if (sides[s].prepare) sides[s].prepare();
            const double cpu = ProcessCpuSeconds();
            times[s].wall.push_back(machine_speed::Seconds(sides[s].run));
            times[s].cpu.push_back(ProcessCpuSeconds() - cpu);
            if (sides[s].finish) sides[s].finish();
        }
    return times;
}
