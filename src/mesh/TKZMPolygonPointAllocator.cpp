/*
 * Hands out fixed-size memory blocks for polygon corner points, with one pool per point count, so
 * a block's size follows from its pool. Each pool takes slots from one current chunk and, when
 * that runs full, moves on to the chunk with the most free slots. Blocks are returned by address
 * alone, through a map of chunks sorted by start address. The bulk routine counts polygons on
 * worker threads, takes the blocks per point count on the calling thread, then has the workers
 * write the polygons. Pools change without a lock, so taking and returning must stay on one
 * thread.
 */
#include "mesh/TKZMPolygonPointAllocator.h"

#include <algorithm>
#include <new>

#include "core/memory/KZMMemory.h"
#include "core/threads/TKZMJobRunner.h"
#include "core/threads/TThreadCruncher.h"
#include "mesh/TKZMPolygon.h"

namespace {

TKZMPolygonPointAllocator& MakeGlobalAllocator()
{
    // Never destroyed: polygons of static meshes may return blocks late in
    // the program's end, and the chunks stay reachable from here.
    static TKZMPolygonPointAllocator* allocator = new TKZMPolygonPointAllocator;
    return *allocator;
}

}  // namespace

// Bound during this file's static initialisation, so static initialisers in other files cannot
// rely on it being set yet.
TKZMPolygonPointAllocator& PolyPointAllocator = MakeGlobalAllocator();

// ---- One chunk ---------------------------------------------------------------

TKZMQuickMemoryList::TKZMQuickMemoryList(int blocks, int size) : capacity(blocks), blockSize(size)
{
    // Both factors are converted before multiplying, so the product is not formed in int.
    const unsigned long bytes = static_cast<unsigned long>(capacity) * static_cast<unsigned long>(blockSize);
    // A pool of zero-size blocks still gets distinct addresses.
    const unsigned long held = bytes > 0 ? bytes : static_cast<unsigned long>(capacity);
    memory = static_cast<unsigned char*>(KZMalloc(held));
    if (!memory) throw std::bad_alloc();
    // Blocks not handed out are poisoned for the address sanitizer.
    KZMPoison(memory, held);
    freeStack.resize(static_cast<size_t>(capacity));
    // Filled in descending order because slots are popped from the end: with capacity 10, entry 0
    // holds slot 9 and entry 9 holds slot 0, so slot 0 goes out first.
    for (int i = 0; i < capacity; ++i) freeStack[static_cast<size_t>(i)] = capacity - 1 - i;
    freeCount = capacity;
    taken.assign(static_cast<size_t>(capacity), 0);
}

TKZMQuickMemoryList::~TKZMQuickMemoryList()
{
    // The poison must be lifted over the same span the constructor poisoned before the memory goes
    // back to the general allocator. Blocks of size zero count one byte each, as they did there.
    KZMUnpoison(memory, static_cast<size_t>(capacity) * static_cast<size_t>(blockSize > 0 ? blockSize : 1));
    KZMfree(memory);
}

bool TKZMQuickMemoryList::Contains(const void* block) const
{
    const auto* p = static_cast<const unsigned char*>(block);
    // Must match the size the constructor allocated: a chunk of 10 zero-size blocks spans 10
    // bytes, not 0.
    const size_t span = static_cast<size_t>(capacity) * static_cast<size_t>(blockSize > 0 ? blockSize : 1);
    return p >= memory && p < memory + span;
}

// ---- One block pool ----------------------------------------------------------

TKZMQuickMemoryManager::TKZMQuickMemoryManager(int blocks, int size) : blocksPerChunk(blocks), blockSize(size) {}

void TKZMQuickMemoryManager::CreateNewChunk()
{
    std::unique_ptr<TKZMQuickMemoryList> chunk;
    if (!ahead.empty()) {
        chunk = std::move(ahead.back());
        ahead.pop_back();
    } else {
        chunk = std::make_unique<TKZMQuickMemoryList>(blocksPerChunk, blockSize);
    }
    // Numbered when it joins the pool, not when it is built, so chunks made ahead on workers still
    // get numbers in the order they come into use.
    chunk->number = chunksMade++;
    current = chunk.get();
    // std::move is only a cast here; the pointer is emptied inside the assignment, after the key
    // has been read from it. The chunk object itself does not move, so the raw pointer in current
    // stays valid.
    chunks[reinterpret_cast<uintptr_t>(chunk->memory)] = std::move(chunk);
}

void* TKZMQuickMemoryManager::New()
{
    if (!current || current->freeCount == 0) CreateNewChunk();
    // The entries in use are 0 to freeCount - 1, so decrementing first gives the index of the top.
    // The stale entry above the new top is overwritten by a later Delete.
    const int32_t slot = current->freeStack[static_cast<size_t>(--current->freeCount)];
    current->taken[static_cast<size_t>(slot)] = 1;
    void* block = current->memory + static_cast<size_t>(slot) * static_cast<size_t>(blockSize);
    KZMUnpoison(block, static_cast<size_t>(blockSize));
    // Switching happens as soon as the last slot goes out, not at the next call. If every chunk is
    // full, a full one becomes current and the next call opens a new chunk.
    if (current->freeCount == 0) MakeChunkWithMostHolesCurrent();
    return block;
}

void TKZMQuickMemoryManager::NewBlocks(int64_t n, std::vector<TKZMBlockRun>& runs)
{
    const size_t size = static_cast<size_t>(blockSize);
    while (n > 0) {
        if (!current || current->freeCount == 0) CreateNewChunk();
        TKZMQuickMemoryList& chunk = *current;
        // Limited to what this chunk still holds; the outer loop fetches the rest from the next
        // one. For n = 25 on fresh chunks of 10, the takes are 10, 10 and 5.
        const int32_t take = static_cast<int32_t>(std::min<int64_t>(n, chunk.freeCount));
        // The free stack hands out slots from its top; a fresh chunk's are
        // 0, 1, 2, ..., so they are taken a run of ascending slots at a time.
        for (int32_t done = 0; done < take;) {
            const int32_t* top = chunk.freeStack.data() + chunk.freeCount - 1;
            const int32_t first = *top;
            // Reads down the stack while slot numbers rise by one. If the stack from the top reads
            // 7, 0, 1, 2 and four blocks are wanted, the first run is slot 7 alone and the second
            // is slots 0 to 2.
            int32_t length = 1;
            while (done + length < take && top[-length] == first + length) ++length;
            std::fill_n(chunk.taken.begin() + first, length, uint8_t{1});
            chunk.freeCount -= length;
            done += length;
            unsigned char* block = chunk.memory + static_cast<size_t>(first) * size;
            KZMUnpoison(block, static_cast<size_t>(length) * size);
            // Extends the last run when this block starts exactly where that run ends. Zero-size
            // blocks are kept out, since the end of their run equals its start and the test would
            // tell nothing.
            if (size > 0 && !runs.empty() && runs.back().first + static_cast<size_t>(runs.back().count) * size == block)
                runs.back().count += length;
            else
                runs.push_back({block, length});
        }
        n -= take;
        // Same switch at the same moment as in New; otherwise the blocks would come out in a
        // different order than from single calls.
        if (chunk.freeCount == 0) MakeChunkWithMostHolesCurrent();
    }
}

void TKZMQuickMemoryManager::MakeChunksAhead(int64_t n, TThreadCruncher* pool)
{
    int64_t free = 0;
    for (const auto& entry : chunks) free += entry.second->freeCount;
    for (const auto& chunk : ahead) free += chunk->freeCount;
    if (n <= free || blocksPerChunk <= 0) return;
    // Rounds up to whole chunks: for n = 25 with 4 free and 10 per chunk, (21 + 9) / 10 gives 3.
    const int64_t more = (n - free + blocksPerChunk - 1) / blocksPerChunk;
    const size_t first = ahead.size();
    // Resized before the jobs start, so each job fills its own element and the vector never
    // reallocates under them.
    ahead.resize(first + static_cast<size_t>(more));
    TKZMRunJobsBalanced(pool, static_cast<int>(more), [&](int i) {
        // A failed allocation must not leave the worker job. It leaves a null element, and
        // CreateNewChunk later tries again on the calling thread, where the exception can reach
        // the caller.
        try {
            ahead[first + static_cast<size_t>(i)] = std::make_unique<TKZMQuickMemoryList>(blocksPerChunk, blockSize);
        } catch (const std::bad_alloc&) {
            // Made (or failing) when it is taken.
        }
    });
    // Removes the null elements left by failed jobs, because CreateNewChunk uses whatever it takes
    // from the back without a null test.
    ahead.erase(std::remove(ahead.begin() + static_cast<std::ptrdiff_t>(first), ahead.end(), nullptr), ahead.end());
}

// These chunks were never numbered or entered in the map, so freeing them leaves the pool's blocks
// and numbering untouched.
void TKZMQuickMemoryManager::DropChunksAhead() { ahead.clear(); }

bool TKZMQuickMemoryManager::Locate(const void* block, int64_t& chunkNumber, int& slot) const
{
    if (!block || chunks.empty()) return false;
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    // Finds the first chunk starting above the address, so the one before it is the only
    // candidate. With chunks at 1000 and 5000, address 1200 finds 5000 and steps back to 1000;
    // Contains then rejects addresses past that chunk's end.
    auto it = chunks.upper_bound(address);
    if (it == chunks.begin()) return false;
    --it;
    const TKZMQuickMemoryList& chunk = *it->second;
    if (!chunk.Contains(block)) return false;
    const size_t size = static_cast<size_t>(blockSize > 0 ? blockSize : 1);
    const size_t offset = address - it->first;
    if (offset % size != 0) return false;
    chunkNumber = chunk.number;
    slot = static_cast<int>(offset / size);
    return true;
}

bool TKZMQuickMemoryManager::Delete(void*& block)
{
    if (!block || chunks.empty()) return false;
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    // Same search as in Locate, but the slot must also be marked as taken before anything changes.
    auto it = chunks.upper_bound(address);
    if (it == chunks.begin()) return false;
    --it;
    TKZMQuickMemoryList& chunk = *it->second;
    if (!chunk.Contains(block)) return false;
    const size_t offset = address - it->first;
    const size_t size = static_cast<size_t>(blockSize > 0 ? blockSize : 1);
    if (offset % size != 0) return false;
    const size_t slot = offset / size;
    // Without the taken test a second return would push the slot twice, and two polygons could
    // then be given the same block.
    if (slot >= static_cast<size_t>(chunk.capacity) || !chunk.taken[slot]) return false;
    chunk.taken[slot] = 0;
    // The slot goes on top of its chunk's stack, so it is the first to be reused once New takes
    // from that chunk. As current stays as it is, a slot freed in another chunk waits until that
    // chunk is picked.
    chunk.freeStack[static_cast<size_t>(chunk.freeCount++)] = static_cast<int32_t>(slot);
    KZMPoison(block, size);
    block = nullptr;
    return true;
}

void TKZMQuickMemoryManager::MakeChunkWithMostHolesCurrent()
{
    current = nullptr;
    // Visits every chunk, so the cost grows with their number; New pays it only when a chunk runs
    // full. The map runs in address order and the comparison is strict, which keeps the lowest
    // address on a tie.
    for (auto& [address, chunk] : chunks)
        if (!current || chunk->freeCount > current->freeCount) current = chunk.get();
}

void TKZMQuickMemoryManager::PurgeEmptyChunks()
{
    for (auto it = chunks.begin(); it != chunks.end();) {
        if (it->second->freeCount == it->second->capacity)
            it = chunks.erase(it);
        else
            ++it;
    }
    // Needed even if nothing else changed: current may point to a chunk just freed. With no chunks
    // left it becomes null.
    MakeChunkWithMostHolesCurrent();
}

int64_t TKZMQuickMemoryManager::GetCapacity() const
{
    int64_t sum = 0;
    for (const auto& entry : chunks) sum += entry.second->capacity;
    return sum;
}

int64_t TKZMQuickMemoryManager::GetUsedCount() const
{
    int64_t sum = 0;
    for (const auto& entry : chunks) sum += entry.second->capacity - entry.second->freeCount;
    return sum;
}

// ---- The 1000 pools ----------------------------------------------------------

int TKZMPolygonPointAllocator::BlocksPerChunkFor(int count)
{
    if (count <= 2) return 10;
    if (count <= 4) return 10000;
    if (count <= 8) return 1000;
    return 10;
}

TKZMPolygonPointAllocator::TKZMPolygonPointAllocator()
{
    // Every index gets a manager, which is why the loops over pools need no null test. No chunk is
    // allocated until the first block is taken.
    for (int count = 0; count <= TKZMPolygon_MaxPoints; ++count)
        pools[count] = std::make_unique<TKZMQuickMemoryManager>(
            BlocksPerChunkFor(count), count * static_cast<int>(sizeof(TKZMPolygonPoint)));
}

TKZMQuickMemoryManager* TKZMPolygonPointAllocator::GetPool(int count)
{
    if (count < 0 || count > TKZMPolygon_MaxPoints) return nullptr;
    return pools[count].get();
}

float TKZMPolygonPointAllocator::GetEfficiencyRatio() const
{
    int64_t capacity = 0;
    int64_t used = 0;
    for (const auto& pool : pools) {
        capacity += pool->GetCapacity();
        used += pool->GetUsedCount();
    }
    if (capacity == 0) return 0.0f;
    return static_cast<float>(static_cast<double>(used) / static_cast<double>(capacity));
}

void TKZMPolygonPointAllocator::PurgeEmptyChunks()
{
    for (auto& pool : pools) pool->PurgeEmptyChunks();
}

// ---- Many polygons at once -----------------------------------------------------

namespace {

// Polygons per slice of TKZMGivePolygonsPoints: a record costs a few
// nanoseconds, so a slice is tens of microseconds; the slices' tallies
// (a 4 KiB table each) stay small beside the records.
constexpr int kGiveSlice = 16384;
constexpr int kPoolCount = TKZMPolygon_MaxPoints + 1;

}  // namespace

void TKZMGivePolygonsPoints(TKZMPolygon* polygons, const uint16_t* counts, int n, TThreadCruncher* pool,
                            TKZMPolygonPointAllocator& allocator)
{
    if (n <= 0) return;
    if (!pool) {
        ThreadCruncher_Initialize();
        pool = ThreadCruncher;
    }
    // Rounds up, so a partial last slice counts: 40000 polygons make 3 slices, the last one
    // covering 32768 to 39999.
    const int slices = (n + kGiveSlice - 1) / kGiveSlice;
    // Per slice and point count: the polygons of that count in the slice,
    // then (after the sums) the number of such polygons before the slice.
    std::vector<int32_t> tally(static_cast<size_t>(slices) * kPoolCount, 0);
    // Each job writes only its own row of the table, so the counting needs no lock.
    TKZMRunJobsBalanced(pool, slices, [&](int s) {
        int32_t* own = tally.data() + static_cast<size_t>(s) * kPoolCount;
        const int end = std::min(n, (s + 1) * kGiveSlice);
        for (int i = s * kGiveSlice; i < end; ++i)
            if (counts[i] > 0 && counts[i] < kPoolCount) ++own[counts[i]];
    });
    // Per point count: its blocks in the order the polygons take them, as
    // runs, and the index of the first block of every run.
    struct Blocks {
        std::vector<TKZMBlockRun> runs;
        std::vector<int64_t> starts;
    };
    std::vector<Blocks> blocks(kPoolCount);
    // Memory running out while blocks are taken: the blocks taken so far go
    // back (no polygon holds them yet), the latest first.
    auto giveBack = [&] {
        // Going backwards pushes each chunk's slots in the reverse of the order they were popped,
        // which restores the order of its free stack.
        for (int c = kPoolCount - 1; c > 0; --c) {
            const std::vector<TKZMBlockRun>& runs = blocks[static_cast<size_t>(c)].runs;
            const size_t size = static_cast<size_t>(c) * sizeof(TKZMPolygonPoint);
            for (auto run = runs.rbegin(); run != runs.rend(); ++run)
                for (int64_t k = run->count - 1; k >= 0; --k) {
                    void* block = run->first + static_cast<size_t>(k) * size;
                    allocator.GetPool(c)->Delete(block);
                }
        }
    };
    for (int c = 1; c < kPoolCount; ++c) {
        int64_t total = 0;
        for (int s = 0; s < slices; ++s) {
            int32_t& entry = tally[static_cast<size_t>(s) * kPoolCount + static_cast<size_t>(c)];
            const int32_t here = entry;
            // Turns counts into starting indices: if three slices hold 5, 3 and 4 triangles, their
            // entries become 0, 5 and 8, and total ends at 12. Each slice then knows its blocks
            // without waiting for the others.
            entry = static_cast<int32_t>(total);
            total += here;
        }
        if (total == 0) continue;
        Blocks& those = blocks[static_cast<size_t>(c)];
        TKZMQuickMemoryManager& manager = *allocator.GetPool(c);
        try {
            manager.MakeChunksAhead(total, pool);
            manager.NewBlocks(total, those.runs);
            manager.DropChunksAhead();
            int64_t start = 0;
            for (const TKZMBlockRun& run : those.runs) {
                // Runs of 4, 6 and 2 blocks get the starts 0, 4 and 10, ascending as the binary
                // search below requires.
                those.starts.push_back(start);
                start += run.count;
            }
        } catch (...) {
            // Reached before any polygon is written, so undoing the pools is enough. The lambda
            // covers the blocks of earlier point counts as well as those of this one.
            manager.DropChunksAhead();
            giveBack();
            throw;
        }
    }
    // The pools are no longer touched from here on; workers read the shared runs and write only
    // the polygons of their own slice.
    TKZMRunJobsBalanced(pool, slices, [&](int s) {
        const int32_t* before = tally.data() + static_cast<size_t>(s) * kPoolCount;
        // Per point count: the next block's index and the run it lies in
        // (-1: not looked up yet); both only grow along the slice.
        std::vector<int64_t> next(before, before + kPoolCount);
        std::vector<int32_t> run(kPoolCount, -1);
        const int end = std::min(n, (s + 1) * kGiveSlice);
        for (int i = s * kGiveSlice; i < end; ++i) {
            const int c = counts[i];
            if (c <= 0 || c >= kPoolCount) continue;
            const Blocks& those = blocks[static_cast<size_t>(c)];
            const int64_t k = next[static_cast<size_t>(c)]++;
            int32_t& r = run[static_cast<size_t>(c)];
            // On a slice's first polygon of this count, finds the last run starting at or below k:
            // with starts 0, 4, 10 and k = 5, upper_bound gives index 2, so r is 1. Later polygons
            // only step forward from there.
            if (r < 0)
                r = static_cast<int32_t>(std::upper_bound(those.starts.begin(), those.starts.end(), k) -
                                         those.starts.begin()) - 1;
            while (k >= those.starts[static_cast<size_t>(r)] + those.runs[static_cast<size_t>(r)].count) ++r;
            const TKZMBlockRun& found = those.runs[static_cast<size_t>(r)];
            TKZMPolygon& polygon = polygons[i];
            polygon.points = reinterpret_cast<TKZMPolygonPoint*>(
                found.first + static_cast<size_t>(k - those.starts[static_cast<size_t>(r)]) * static_cast<size_t>(c) *
                                  sizeof(TKZMPolygonPoint));
            // The narrowing is lossless, since c lies between 1 and 999 here.
            polygon.count = static_cast<int16_t>(c);
            polygon.blockCount = static_cast<int16_t>(c);
        }
    });
}

float OptimizePolygonMemory()
{
    // Purging first changes the ratio: with one empty chunk of 10 and another with 5 of 10 taken,
    // it rises from 0.25 to 0.5.
    PolyPointAllocator.PurgeEmptyChunks();
    return PolyPointAllocator.GetEfficiencyRatio();
}

void PolygonAllocator_Maintenance() {}
