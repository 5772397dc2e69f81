#pragma once
// Small forms of the worker pool for the mesh's array passes.
//
// Threads: call from any thread that is not a worker of the pool (from a
// worker everything runs inline). Exceptions of a job come back here.

#include <algorithm>
#include <cstdint>
#include <functional>

#include "core/TThreadCruncher.h"
#include "mesh/TKZMLargeAllocator.h"

// Runs job(0) .. job(count - 1) at once on `pool` (the program's pool when
// null), one per slot; jobs beyond the pool's slots, and every job when
// called from a worker, run on the calling thread. Waits for all.
void TKZMRunJobs(TThreadCruncher* pool, int count, const std::function<void(int)>& job);
// The number of slots of `pool` (the program's pool when null).
int TKZMSlotCount(TThreadCruncher* pool);

// Runs job(0) .. job(count - 1) on `pool` (the program's pool when null):
// one worker per slot takes the next index until none is left, so a worker
// that the system holds back (other programs on the processors) delays only
// its own index, not an equal share of the whole. Waits for all. The order
// in which indices run is not fixed: jobs must not depend on it.
void TKZMRunJobsBalanced(TThreadCruncher* pool, int count, const std::function<void(int)>& job);

// Runs body(start, end) over contiguous slices of 0..count-1 on the
// program's pool (small counts on the calling thread) and waits. Slices are
// several per slot and taken as workers come free (TKZMRunJobsBalanced).
template <class Body>
void TKZMForEachRange(int count, Body&& body)
{
    if (count <= 0) return;
    constexpr int kSlicesPerSlot = 8;
    const int slots = TKZMSlotCount(nullptr);
    if (slots <= 1 || count < 2 * TThreadCruncher_MinimumChunk) {
        body(0, count);
        return;
    }
    const int slice = std::max(TThreadCruncher_MinimumChunk, count / (slots * kSlicesPerSlot));
    const int slices = static_cast<int>((static_cast<int64_t>(count) + slice - 1) / slice);
    TKZMRunJobsBalanced(nullptr, slices, [&](int i) {
        const int start = i * slice;
        body(start, static_cast<int>(std::min<int64_t>(count, static_cast<int64_t>(start) + slice)));
    });
}

// Runs body(index) for every index of 0..count-1 on the pool and waits.
template <class Body>
void TKZMForEachIndex(int count, Body&& body)
{
    TKZMForEachRange(count, [&](int start, int end) {
        for (int i = start; i < end; ++i) body(i);
    });
}


// Rows of integers packed back to back, built in two passes (count, fill)
// over the pool: row r holds items [start[r], start[r + 1]).
class TKZMPackedTable {
public:
    // Rows 0..rows-1: count(r) gives the number of items of row r, then
    // fill(r, items) writes exactly that many. Both run on the pool, each row
    // on one thread.
    template <class Count, class Fill>
    void Build(int rows, Count count, Fill fill)
    {
        if (rows < 0) rows = 0;
        start.resize(static_cast<size_t>(rows) + 1);
        start[0] = 0;
        TKZMForEachIndex(rows, [&](int r) { start[static_cast<size_t>(r) + 1] = count(r); });
        for (size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
        items.resize(static_cast<size_t>(start.back()));
        TKZMForEachIndex(rows, [&](int r) { fill(r, items.data() + start[static_cast<size_t>(r)]); });
    }
    void Clean()
    {
        start = {};
        items = {};
    }
    int GetRows() const { return start.empty() ? 0 : static_cast<int>(start.size() - 1); }
    // Items of a row; 0 and null outside the table.
    int GetRowCount(int row) const
    {
        if (row < 0 || row >= GetRows()) return 0;
        return static_cast<int>(start[static_cast<size_t>(row) + 1] - start[static_cast<size_t>(row)]);
    }
    const int32_t* GetRow(int row) const
    {
        if (row < 0 || row >= GetRows()) return nullptr;
        return items.data() + start[static_cast<size_t>(row)];
    }

    TKZMLargeVector<int64_t> start;  // rows + 1 offsets into items
    TKZMLargeVector<int32_t> items;
};
