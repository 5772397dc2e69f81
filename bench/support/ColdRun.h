#pragma once
// The first run of an operation in a fresh process, as a user meets it when a
// file is loaded once: the benchmark program starts itself again (or a small
// program of an anchor's, which holds nothing of the benchmark) with
// "--cold=<name> [arguments]", the child prepares (untimed), then runs the
// operation once and prints its wall time, processor time (every thread) and
// the process's peak resident memory (VmHWM): what the machine must hold
// for the operation, preparation included, compared process against process.
// Needs only the C++ runtime, so an anchor's program can use it too.
//
// Linux only (/proc/self/exe, /proc/self/status).

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

extern char** environ;

struct ColdResult {
    bool ok = false;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double peakBytes = 0;  // the child process's peak resident memory, bytes
};

namespace cold_run {

inline long StatusKilobytes(const char* key)
{
    FILE* file = fopen("/proc/self/status", "r");
    if (!file) return 0;
    char line[256];
    long value = 0;
    const size_t length = strlen(key);
    while (fgets(line, sizeof line, file))
        if (strncmp(line, key, length) == 0) value = atol(line + length);
    fclose(file);
    return value;
}

// The process's peak resident set in kilobytes (VmHWM). Not getrusage's
// maxrss: Linux keeps that across exec, so a child would report the peak of
// the benchmark that started it.
inline long PeakKilobytes() { return StatusKilobytes("VmHWM:"); }

inline double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec * 1e-6;
}

}  // namespace cold_run

// What a child runs: prepare() untimed, then run() timed.
struct ColdOperation {
    std::function<void(const std::vector<std::string>& arguments)> prepare;
    std::function<void()> run;
};

// In main, before anything else: when started as a child, runs the named
// operation, prints its figures and returns true (main then returns 0).
inline bool RunColdChild(int argc, char** argv, const std::map<std::string, ColdOperation>& operations)
{
    if (argc < 2 || strncmp(argv[1], "--cold=", 7) != 0) return false;
    auto found = operations.find(argv[1] + 7);
    if (found == operations.end()) {
        printf("cold unknown\n");
        return true;
    }
    std::vector<std::string> arguments(argv + 2, argv + argc);
    if (found->second.prepare) found->second.prepare(arguments);
    const double cpu = cold_run::ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    found->second.run();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double used = cold_run::ProcessCpuSeconds() - cpu;
    printf("cold %.9f %.9f %.0f\n", wall, used, cold_run::PeakKilobytes() * 1024.0);
    fflush(stdout);
    return true;
}

// Runs `name` in a fresh copy of this program, or in a fresh process of
// `program` (a path) when given; the figures of its one run.
inline ColdResult RunCold(const std::string& name, const std::vector<std::string>& arguments = {},
                          const std::string& program = {})
{
    const std::string executable = program.empty() ? std::string("/proc/self/exe") : program;
    ColdResult result;
    int channel[2];
    if (pipe(channel) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    std::vector<std::string> words = {executable, "--cold=" + name};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const bool spawned = posix_spawn(&child, executable.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    std::string output;
    char buffer[256];
    for (ssize_t got; spawned && (got = read(channel[0], buffer, sizeof buffer)) > 0;) output.append(buffer, got);
    close(channel[0]);
    if (!spawned) return result;
    int status = 0;
    waitpid(child, &status, 0);
    const size_t at = output.rfind("cold ");
    if (at != std::string::npos && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        result.ok = sscanf(output.c_str() + at, "cold %lf %lf %lf", &result.wallSeconds, &result.cpuSeconds,
                           &result.peakBytes) == 3;
    return result;
}

// The median of `runs` cold runs (each in its own process): one run on a
// shared machine says little.
namespace cold_run {

// The median of each figure of `results` (each from its own process).
inline ColdResult Median(const std::vector<ColdResult>& results)
{
    if (results.empty()) return {};
    auto median = [&](double ColdResult::*field) {
        std::vector<double> values;
        for (const ColdResult& result : results) values.push_back(result.*field);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    ColdResult result;
    result.ok = true;
    result.wallSeconds = median(&ColdResult::wallSeconds);
    result.cpuSeconds = median(&ColdResult::cpuSeconds);
    result.peakBytes = median(&ColdResult::peakBytes);
    return result;
}

}  // namespace cold_run

inline ColdResult RunColdMedian(const std::string& name, const std::vector<std::string>& arguments = {},
                                int runs = 3)
{
    std::vector<ColdResult> results;
    for (int i = 0; i < runs; ++i) {
        ColdResult result = RunCold(name, arguments);
        if (result.ok) results.push_back(result);
    }
    return cold_run::Median(results);
}

// The medians of `runs` cold runs of each of `names`, taken in turns (one of
// each, then the next round), so that a slow spell of a shared machine falls
// on all of them alike: figures meant to be compared are taken this way. A
// name in `programs` runs in that program, the others in this one.
inline std::map<std::string, ColdResult> RunColdMediansInTurns(const std::vector<std::string>& names,
                                                               const std::vector<std::string>& arguments, int runs,
                                                               const std::map<std::string, std::string>& programs = {})
{
    std::map<std::string, std::vector<ColdResult>> results;
    for (int i = 0; i < runs; ++i)
        for (const std::string& name : names) {
            const auto program = programs.find(name);
            ColdResult result = RunCold(name, arguments, program == programs.end() ? std::string() : program->second);
            if (result.ok) results[name].push_back(result);
        }
    std::map<std::string, ColdResult> medians;
    for (const std::string& name : names) medians[name] = cold_run::Median(results[name]);
    return medians;
}
