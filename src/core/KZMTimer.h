#pragma once
// The process clock and the stopwatches built on it.
//
// KZMGetTime may be called on any thread. A TKZMTimer or TKZMAverageTime
// belongs to one thread at a time.

#include <cstdint>
#include <vector>

// Seconds since the first call in this process, in single precision (1 ms
// resolution at first, coarser after hours of running).
float KZMGetTime();

// Replaces the clock behind KZMGetTime (tests drive time by hand); null restores
// the real clock. Not for use while other threads read the clock.
using KZMTimeSource = float (*)();
void KZMSetTimeSource(KZMTimeSource source);

class TKZMTimer {
public:
    void Start();
    void Stop();
    // While timing: seconds since Start; otherwise the length of the last timed stretch.
    double Read() const;
    bool IsTiming() const { return timing; }
    // Makes Read give `seconds` (when stopped) or count on from them (when timing).
    void SetTime(double seconds);
    // Resumes a stopped timer without losing the time already measured.
    void Continue();
    // Busy-waits (no sleep) for the given time; only for short waits.
    void Delay(double seconds);

private:
    bool timing = false;
    double startTime = 0;  // seconds of KZMGetTime, shifted back by time already measured
    double stopTime = 0;   // seconds of KZMGetTime when timing last stopped
};

// Rolling average of the last `sampleCount` timed samples.
class TKZMAverageTime {
public:
    TKZMAverageTime();
    // A different count empties the window.
    void SetSampleCount(int n);
    void Start();
    // Pushes the time since Start as a sample and returns it.
    double Stop();
    void PushTime(double value);
    // Mean of the held samples; 0 when none.
    double GetAverage() const;
    int GetSampleCount() const { return sampleCount; }
    int GetUsed() const { return static_cast<int>(samples.size()); }

private:
    double startTime = 0;
    int sampleCount = 20;
    std::vector<double> samples;  // oldest first, at most sampleCount
};

// Processor-clock stopwatch (ticks of the C library's clock()).
class TStopWatch {
public:
    void Start();
    void Stop();
    int64_t Read_Stopped() const { return stop - start; }
    int64_t Read_Current() const;
    void Delay(unsigned long ticks);

private:
    int64_t start = 0;
    int64_t stop = 0;
};

inline void RestartTimeAnalysis() {}
inline void DumpBlockTimerToFile(const char*, float) {}
