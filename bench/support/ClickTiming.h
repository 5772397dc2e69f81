#pragma once
// Timing a user's click against its anchor in the same run (the sides in
// turn, the machine's speed beside the figures: MachineSpeed.h), with the
// processor time of every thread beside each side's wall time: on a shared
// machine it says what the side costs when the wall time cannot.
//
// Linux only.

#include <vector>

#include "MachineSpeed.h"

namespace click_timing {

using machine_speed::Median;

}  // namespace click_timing

using machine_speed::ProcessCpuSeconds;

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
