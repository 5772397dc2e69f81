#pragma once
// Small forms of the worker pool for the mesh's array passes.
//
// Threads: call from any thread that is not a worker of the pool (from a
// worker everything runs inline). Exceptions of a job come back here.

#include <functional>

#include "core/TThreadCruncher.h"

// Runs body(start, end) over contiguous slices of 0..count-1 on the
// program's pool (small counts on the calling thread) and waits.
template <class Body>
void TKZMForEachRange(int count, Body&& body)
{
    if (count <= 0) return;
    ThreadCruncher_Initialize();
    ThreadCruncher->ProcessArray(count, [&](const TThreadCruncher_ArrayInfo& info) { body(info.start, info.end); });
}

// Runs body(index) for every index of 0..count-1 on the pool and waits.
template <class Body>
void TKZMForEachIndex(int count, Body&& body)
{
    TKZMForEachRange(count, [&](int start, int end) {
        for (int i = start; i < end; ++i) body(i);
    });
}

// Runs job(0) .. job(count - 1) at once on `pool` (the program's pool when
// null), one per slot; jobs beyond the pool's slots, and every job when
// called from a worker, run on the calling thread. Waits for all.
void TKZMRunJobs(TThreadCruncher* pool, int count, const std::function<void(int)>& job);
// The number of slots of `pool` (the program's pool when null).
int TKZMSlotCount(TThreadCruncher* pool);
