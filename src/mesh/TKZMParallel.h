#pragma once
// The grains of the mesh's array passes, image rows on the worker pool, and
// packed tables built through the balanced job runner of core (included here
// for the passes).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/threads/TKZMJobRunner.h"
#include "mesh/TKZMLargeAllocator.h"

// Indices per slice of the mesh's passes (the grain of TKZMForEachRange):
// an index of most passes costs tens to hundreds of nanoseconds, so a slice
// is tens of microseconds of work, more than handing it to a worker costs;
// the lightest passes (a flag or a float per index) take larger slices.
inline constexpr int TKZMMeshGrain = 1024;
inline constexpr int TKZMLightGrain = 16384;
// Elements per slice of a streaming test or copy of plain numbers (well
// under a nanosecond each): a small figure's arrays stay on the calling
// thread, where they take less time than waking the workers.
inline constexpr int TKZMStreamGrain = 262144;
// Pixels per chunk of the image passes: a pixel costs a few nanoseconds, so
// a chunk is some tens of microseconds of work; smaller images stay on the
// calling thread.
inline constexpr int TKZMPixelGrain = 32768;

// Runs row(y) for every row 0..rows-1 of an image `rowPixels` wide on the
// worker pool, in contiguous runs of rows of at least TKZMPixelGrain pixels
// (ThreadCruncher's grain form); rows must write disjoint data.
template <class Row>
void TKZMForEachRow(int rows, int rowPixels, Row&& row)
{
    const int grain = std::max(1, TKZMPixelGrain / std::max(rowPixels, 1));
    ThreadCruncher_Initialize();
    ThreadCruncher->ProcessArray(rows, grain, [&](const TThreadCruncher_ArrayInfo& info) {
        for (int y = info.start; y < info.end; ++y) row(y);
    });
}

// Grows the box low..high by the positions (three floats each) of the listed
// indices as one pass in list order does: while `first` is set the next
// position sets the box (and clears `first`); after that a side moves only to
// a coordinate beyond it, so a coordinate that is not a number never moves
// one, and of equal extremes the earlier stays. Slices run on the pool, each
// finding per axis its first number and the extremes after it; folded in
// list order they give the same bits.
inline void TKZMGrowBoxOverList(const float* positions, const int32_t* list, int count, float* low, float* high,
                                bool& first)
{
    if (count <= 0) return;
    int begin = 0;
    if (first) {
        const float* p = positions + static_cast<size_t>(list[0]) * 3;
        for (int axis = 0; axis < 3; ++axis) low[axis] = high[axis] = p[axis];
        first = false;
        begin = 1;
    }
    struct SliceBox {
        float low[3] = {}, high[3] = {};
        bool any[3] = {};
    };
    constexpr int kSlice = 65536;
    const int slices = (count - begin + kSlice - 1) / kSlice;
    std::vector<SliceBox> boxes(static_cast<size_t>(slices));
    TKZMForEachIndex(slices, [&](int s) {
        SliceBox& box = boxes[static_cast<size_t>(s)];
        const int start = begin + s * kSlice;
        const int end = std::min(count, start + kSlice);
        for (int i = start; i < end; ++i) {
            const float* p = positions + static_cast<size_t>(list[i]) * 3;
            for (int axis = 0; axis < 3; ++axis) {
                const float value = p[axis];
                if (!box.any[axis]) {
                    if (std::isnan(value)) continue;
                    box.low[axis] = box.high[axis] = value;
                    box.any[axis] = true;
                } else {
                    if (value < box.low[axis]) box.low[axis] = value;
                    if (value > box.high[axis]) box.high[axis] = value;
                }
            }
        }
    }, 1);
    for (const SliceBox& box : boxes)
        for (int axis = 0; axis < 3; ++axis) {
            if (!box.any[axis]) continue;
            if (box.low[axis] < low[axis]) low[axis] = box.low[axis];
            if (box.high[axis] > high[axis]) high[axis] = box.high[axis];
        }
}

// Indices 0..count-1 listed bucket by bucket, each bucket's in index order,
// as one counting pass in index order lists them (a stable counting sort):
// key(i) is the bucket (0..buckets-1) of index i, or negative to leave it
// out; it must be cheap, safe to call from any thread and give the same
// answer in both passes. Slices of the indices count their buckets on the
// pool, then each lists its own from offsets summed in bucket and slice
// order, so the list is the same on any number of slots.
class TKZMStableBuckets {
public:
    template <class Key>
    void Count(int indexCount, int bucketCount, Key&& key)
    {
        count = std::max(indexCount, 0);
        buckets = std::max(bucketCount, 1);
        // Slices of a light pass's grain; fewer when there are many buckets,
        // so the table of counts (slices x buckets) stays a few megabytes.
        constexpr int64_t kMostCounts = int64_t{1} << 19;
        const int64_t wanted = (static_cast<int64_t>(count) + TKZMLightGrain - 1) / TKZMLightGrain;
        slices = static_cast<int>(std::max<int64_t>(1, std::min(wanted, kMostCounts / buckets)));
        slice = static_cast<int>((static_cast<int64_t>(count) + slices - 1) / slices);
        counts.assign(static_cast<size_t>(slices) * static_cast<size_t>(buckets), 0);
        TKZMForEachIndex(slices, [&](int s) {
            int64_t* row = counts.data() + static_cast<size_t>(s) * static_cast<size_t>(buckets);
            const int end = static_cast<int>(std::min<int64_t>(count, int64_t{s + 1} * slice));
            for (int i = static_cast<int>(int64_t{s} * slice); i < end; ++i) {
                const int b = key(i);
                if (b >= 0) ++row[b];
            }
        }, 1);
        // Each slice's count becomes where its first index of the bucket goes.
        starts.assign(static_cast<size_t>(buckets) + 1, 0);
        int64_t at = 0;
        for (int b = 0; b < buckets; ++b) {
            starts[static_cast<size_t>(b)] = at;
            for (int s = 0; s < slices; ++s) {
                int64_t& entry = counts[static_cast<size_t>(s) * static_cast<size_t>(buckets) + static_cast<size_t>(b)];
                const int64_t n = entry;
                entry = at;
                at += n;
            }
        }
        starts[static_cast<size_t>(buckets)] = at;
    }

    // After Count: the indices listed in all and in bucket b, and where
    // bucket b starts in the list (b = buckets: the total).
    int64_t Total() const { return starts.empty() ? 0 : starts.back(); }
    int64_t Size(int b) const { return starts[static_cast<size_t>(b) + 1] - starts[static_cast<size_t>(b)]; }
    int64_t Start(int b) const { return starts[static_cast<size_t>(b)]; }

    // Writes the Total() listed indices to out, with the key given to Count.
    template <class Key>
    void Place(Key&& key, int32_t* out) const
    {
        TKZMForEachIndex(slices, [&](int s) {
            const int64_t* first = counts.data() + static_cast<size_t>(s) * static_cast<size_t>(buckets);
            std::vector<int64_t> next(first, first + buckets);
            const int end = static_cast<int>(std::min<int64_t>(count, int64_t{s + 1} * slice));
            for (int i = static_cast<int>(int64_t{s} * slice); i < end; ++i) {
                const int b = key(i);
                if (b >= 0) out[next[static_cast<size_t>(b)]++] = i;
            }
        }, 1);
    }

private:
    int count = 0;
    int buckets = 1;
    int slices = 0;
    int slice = 0;
    std::vector<int64_t> counts;  // per slice, per bucket: after Count, where the slice's first goes
    std::vector<int64_t> starts;  // per bucket, and the total last
};

// Rows of integers packed back to back, built in two passes (count, fill)
// over the pool: row r holds items [start[r], start[r + 1]).
class TKZMPackedTable {
public:
    // Rows 0..rows-1: count(r) gives the number of items of row r, then
    // fill(r, items) writes exactly that many. Both run on the pool, each row
    // on one thread, in slices of at least `grain` rows (TKZMForEachRange).
    template <class Count, class Fill>
    void Build(int rows, Count count, Fill fill, int grain = TThreadCruncher_MinimumChunk)
    {
        if (rows < 0) rows = 0;
        start.resize(static_cast<size_t>(rows) + 1);
        start[0] = 0;
        TKZMForEachIndex(rows, [&](int r) { start[static_cast<size_t>(r) + 1] = count(r); }, grain);
        for (size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
        items.resize(static_cast<size_t>(start.back()));
        TKZMForEachIndex(rows, [&](int r) { fill(r, items.data() + start[static_cast<size_t>(r)]); }, grain);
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
