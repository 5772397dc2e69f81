/*
 * Measures elapsed time on two separate clocks. TKZMTimer and TKZMAverageTime take differences of
 * KZMGetTime, so a source set by KZMSetTimeSource drives them too, while TStopWatch counts clock()
 * ticks and ignores it. A running timer is read against the current time, a stopped one against
 * its stored stop time.
 */
#include "core/KZMTimer.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <numeric>

namespace {
// Workers read the clock while a scripted source is set or taken away.
std::atomic<KZMTimeSource> timeSource = nullptr;
}

void KZMSetTimeSource(KZMTimeSource source) { timeSource.store(source, std::memory_order_relaxed); }

float KZMGetTime()
{
    // One load serves both test and call, so a source cleared in between can't lead to a null
    // call.
    if (KZMTimeSource source = timeSource.load(std::memory_order_relaxed)) return source();
    // Started once, by whichever thread reads the clock first.
    static const auto origin = std::chrono::steady_clock::now();
    auto elapsed = std::chrono::steady_clock::now() - origin;
    long long milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return static_cast<float>(milliseconds) / 1000.0f;
}

void TKZMTimer::Start()
{
    startTime = KZMGetTime();
    timing = true;
}

void TKZMTimer::Stop()
{
    timing = false;
    stopTime = KZMGetTime();
}

double TKZMTimer::Read() const
{
    if (timing) return KZMGetTime() - startTime;
    return stopTime - startTime;
}

void TKZMTimer::SetTime(double seconds)
{
    double now = KZMGetTime();
    startTime = now - seconds;
    stopTime = now;
}

void TKZMTimer::Continue()
{
    if (timing) return;
    // Moves the start forward by the pause: started at 10, stopped at 14, resumed at 20 gives 16,
    // so Read at 21 returns 5.
    startTime = KZMGetTime() - (stopTime - startTime);
    timing = true;
}

void TKZMTimer::Delay(double seconds)
{
    Start();
    while (Read() < seconds) {
    }
    Stop();
}

TKZMAverageTime::TKZMAverageTime() { samples.reserve(sampleCount); }

void TKZMAverageTime::SetSampleCount(int n)
{
    if (n == sampleCount) return;
    sampleCount = n < 0 ? 0 : n;
    samples.clear();
    samples.reserve(sampleCount);
}

void TKZMAverageTime::Start() { startTime = KZMGetTime(); }

double TKZMAverageTime::Stop()
{
    double value = KZMGetTime() - startTime;
    PushTime(value);
    return value;
}

void TKZMAverageTime::PushTime(double value)
{
    // With a count of 0 the next line would erase from an empty vector.
    if (sampleCount <= 0) return;
    if (static_cast<int>(samples.size()) >= sampleCount) samples.erase(samples.begin());
    samples.push_back(value);
}

double TKZMAverageTime::GetAverage() const
{
    if (samples.empty()) return 0;
    return std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
}

void TStopWatch::Start() { start = static_cast<int64_t>(clock()); }
void TStopWatch::Stop() { stop = static_cast<int64_t>(clock()); }
int64_t TStopWatch::Read_Current() const { return static_cast<int64_t>(clock()) - start; }

void TStopWatch::Delay(unsigned long ticks)
{
    start = static_cast<int64_t>(clock());
    // clock() counts processor time, so the loop must keep running for it to advance; it ends once
    // more than `ticks` have passed.
    while (static_cast<int64_t>(clock()) - start <= static_cast<int64_t>(ticks)) {
    }
    stop = static_cast<int64_t>(clock());
}
