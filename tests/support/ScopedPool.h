#pragma once
// Makes the global worker pool one of `slots` slots for the life of the
// object (the program's pool is created first, so it is never replaced).

#include "core/threads/TThreadCruncher.h"

class ScopedPool {
public:
    explicit ScopedPool(int slots) : pool(slots)
    {
        ThreadCruncher_Initialize();
        saved = ThreadCruncher;
        ThreadCruncher = &pool;
    }
    ~ScopedPool() { ThreadCruncher = saved; }
    ScopedPool(const ScopedPool&) = delete;
    ScopedPool& operator=(const ScopedPool&) = delete;

private:
    TThreadCruncher pool;
    TThreadCruncher* saved = nullptr;
};
