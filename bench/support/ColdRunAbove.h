#pragma once
// A cold run (ColdRun.h) whose memory figure is what the operation itself
// added: for operations whose preparation holds much more than the other
// side of the comparison prepares (a whole application and scene against a
// few arrays), the process's peak would mostly measure the preparation.
// After the preparation the child gives its free heap back to the system
// (malloc_trim), resets the process's peak
// resident set to the current one (/proc/self/clear_refs, "5") and notes it;
// after the run it prints the peak above that mark in the field where
// RunColdChild prints the whole peak, so RunCold and RunColdMediansInTurns
// read it unchanged. Both sides of a comparison measured this way are
// measured alike.
//
// Linux only (/proc/self/status, /proc/self/clear_refs).

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../support/ColdRun.h"

namespace cold_run {

// Frees what the heap holds unused and makes the current resident set the
// peak; false when the kernel does not allow the reset.
inline bool RestartPeakHere()
{
    malloc_trim(0);
    FILE* file = fopen("/proc/self/clear_refs", "w");
    if (!file) return false;
    const bool written = fputs("5", file) >= 0;
    return fclose(file) == 0 && written;
}

}  // namespace cold_run

// In main, before anything else, as RunColdChild: runs the named operation
// when started as a child, then `check` (untimed; may be empty) with the
// operation's name, and prints "cold <wall> <cpu> <peak bytes above the
// prepared state>" and returns true. A run whose check fails prints no
// figures, so RunCold does not count it.
inline bool RunColdChildAbovePrepared(int argc, char** argv, const std::map<std::string, ColdOperation>& operations,
                                      const std::function<bool(const std::string&)>& check = {})
{
    if (argc < 2 || strncmp(argv[1], "--cold=", 7) != 0) return false;
    auto found = operations.find(argv[1] + 7);
    if (found == operations.end()) {
        printf("cold unknown\n");
        return true;
    }
    std::vector<std::string> arguments(argv + 2, argv + argc);
    if (found->second.prepare) found->second.prepare(arguments);
    if (!cold_run::RestartPeakHere()) {
        printf("cold no peak reset\n");
        return true;
    }
    const long prepared = cold_run::StatusKilobytes("VmRSS:");
    const double cpu = cold_run::ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    found->second.run();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double used = cold_run::ProcessCpuSeconds() - cpu;
    const long peak = cold_run::PeakKilobytes();
    if (check && !check(found->first)) {
        printf("cold wrong result\n");
        return true;
    }
    printf("cold %.9f %.9f %.0f\n", wall, used, (peak - prepared) * 1024.0);
    fflush(stdout);
    return true;
}
