#pragma once
// A worker pool of a chosen size for one benchmark's time.

#include <memory>

#include "core/threads/TThreadCruncher.h"

// A pool of `slots` for the benchmark's time (0: the program's pool, all the
// machine's slots).
class BenchSlots {
public:
    explicit BenchSlots(int slots)
    {
        saved = ThreadCruncher;
        if (slots > 0) {
            own = std::make_unique<TThreadCruncher>(slots);
            ThreadCruncher = own.get();
        }
    }
    ~BenchSlots() { ThreadCruncher = saved; }
    BenchSlots(const BenchSlots&) = delete;
    BenchSlots& operator=(const BenchSlots&) = delete;

private:
    std::unique_ptr<TThreadCruncher> own;
    TThreadCruncher* saved = nullptr;
};
