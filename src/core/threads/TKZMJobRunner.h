#pragma once
// The balanced job runner: jobs and slices of an index range handed to the
// worker pool's threads as they come free, for passes whose pieces differ in
// cost or whose threads may be held back by other programs.
//
// Threads: call from any thread; from a worker of the pool, or while another
// batch runs, everything runs on the calling thread. An exception of a job
// ends that worker's share (the others take the remaining indices) and comes
// back to the caller once every worker is done (the first in worker order).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/threads/TThreadCruncher.h"

// The number of slots of `pool` (the program's pool when null, created on
// first use).
int TKZMSlotCount(TThreadCruncher* pool);

// Runs job(index, worker) for index 0..count-1 on `pool` (the program's pool
// when null): up to one worker per slot (at most `workerLimit` when that is
// above 0), each taking the next index until none is left, so a worker that
// the system holds back delays only its own index, not an equal share of the
// whole. `worker` (0..workers-1) is unique among the workers running at once,
// for scratch kept per worker. The order in which indices run is not fixed:
// jobs must not depend on it. Waits for all.
void TKZMRunJobsBalanced(TThreadCruncher* pool, int count, int workerLimit,
                         const std::function<void(int index, int worker)>& job);
// The same without a limit or worker number.
void TKZMRunJobsBalanced(TThreadCruncher* pool, int count, const std::function<void(int)>& job);

// Maps the whole pages of [block, block + bytes) on the program's pool, a
// piece of 1 MiB at a time (KZMPopulate), ahead of their first writes: a
// block fresh from the system costs a fault per 4 KiB page when first
// written, and a container's resize or a file's read would take them all
// on one thread. Blocks under TThreadCruncher_PoolBytes, or a pool of one
// slot, are left alone. Only a head start: the pages not mapped are mapped
// when written.
void TKZMPopulateOnPool(void* block, size_t bytes);

// Runs body(start, end) over contiguous slices of 0..count-1 on the
// program's pool and waits. `grain` is the fewest indices worth a slice of
// their own (a caller that knows its work per index sets it so that a slice
// is some tens of microseconds of work); under two grains, or with one slot,
// the whole range runs on the calling thread. Slices are several per slot
// and taken as workers come free (TKZMRunJobsBalanced).
template <class Body>
void TKZMForEachRange(int count, Body&& body, int grain = TThreadCruncher_MinimumChunk)
{
    if (count <= 0) return;
    constexpr int kSlicesPerSlot = 8;
    grain = std::max(grain, 1);
    const int slots = TKZMSlotCount(nullptr);
    if (slots <= 1 || count < 2 * grain) {
        body(0, count);
        return;
    }
    const int slice = std::max(grain, count / (slots * kSlicesPerSlot));
    const int slices = static_cast<int>((static_cast<int64_t>(count) + slice - 1) / slice);
    TKZMRunJobsBalanced(nullptr, slices, [&](int i) {
        const int start = i * slice;
        body(start, static_cast<int>(std::min<int64_t>(count, static_cast<int64_t>(start) + slice)));
    });
}

// Runs body(index) for every index of 0..count-1 on the pool and waits.
template <class Body>
void TKZMForEachIndex(int count, Body&& body, int grain = TThreadCruncher_MinimumChunk)
{
    TKZMForEachRange(
        count,
        [&](int start, int end) {
            for (int i = start; i < end; ++i) body(i);
        },
        grain);
}
