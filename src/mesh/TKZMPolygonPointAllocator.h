#pragma once
// The pool that holds the corner points of every polygon. Meshes hold
// hundreds of thousands of small polygons, mostly triangles and quads, so
// their point arrays do not come from the general allocator one by one: one
// block pool per point count (0 to 999) hands out fixed-size blocks from large
// chunks, each with a stack of free slots. A polygon therefore has at most
// 999 points (TKZMPolygon_MaxPoints).
//
// Polygons take and return their arrays only through TKZMPolygon::SetCount
// and TKZMPolygon::DestroyPoints.
//
// Errors: a chunk that cannot be allocated throws std::bad_alloc from New (the
// pool is unchanged). Delete of a block that is not a taken block of this
// pool returns false and changes nothing.
//
// Threads: no lock. The pool is used on the GUI thread only (building,
// editing and loading meshes); worker threads never take or return blocks
// (TKZMGivePolygonsPoints takes them on the calling thread and only writes
// the polygons on the workers).

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TThreadCruncher;
struct TKZMPolygon;

// Blocks handed out one after another that lie one after another in memory.
struct TKZMBlockRun {
    unsigned char* first = nullptr;
    int64_t count = 0;
};

// The largest point count of a polygon: pools exist for counts 0..999.
inline constexpr int TKZMPolygon_MaxPoints = 999;

// One chunk: `capacity` blocks of `blockSize` bytes and a stack of free slots.
class TKZMQuickMemoryList {
public:
    TKZMQuickMemoryList(int capacity, int blockSize);
    ~TKZMQuickMemoryList();
    TKZMQuickMemoryList(const TKZMQuickMemoryList&) = delete;
    TKZMQuickMemoryList& operator=(const TKZMQuickMemoryList&) = delete;

    bool Contains(const void* block) const;

    int32_t capacity = 0;                // blocks in the chunk
    int32_t blockSize = 0;               // bytes per block
    unsigned char* memory = nullptr;     // capacity x blockSize bytes (KZMalloc), owned
    std::vector<int32_t> freeStack;      // free slot numbers; the top is handed out next
    int32_t freeCount = 0;               // entries of freeStack in use
    std::vector<uint8_t> taken;          // per slot: handed out and not returned (guards double returns)
    int64_t number = 0;                  // the chunk's number in its pool, in the order they were made
};

// One block pool: every block has the same size.
class TKZMQuickMemoryManager {
public:
    TKZMQuickMemoryManager(int blocksPerChunk, int blockSize);
    TKZMQuickMemoryManager(const TKZMQuickMemoryManager&) = delete;
    TKZMQuickMemoryManager& operator=(const TKZMQuickMemoryManager&) = delete;

    // A block from the current chunk (a new chunk when there is none or it is
    // full); slots of a new chunk are handed out 0, 1, 2, ...
    void* New();
    // Takes `n` blocks as n calls of New would (the same blocks in the same
    // order, the pool left the same), appending them to `runs` as runs of
    // blocks that follow each other in memory (a run that continues the last
    // one of `runs` lengthens it).
    void NewBlocks(int64_t n, std::vector<TKZMBlockRun>& runs);
    // Makes the chunks that taking `n` more blocks opens when every block
    // still free is taken first, their memory and free stacks set up on
    // `pool` (a fresh chunk's tables cost page faults): CreateNewChunk then
    // takes them in turn. Blocks are handed out as without them.
    void MakeChunksAhead(int64_t n, TThreadCruncher* pool);
    // Frees the chunks made ahead that were not taken.
    void DropChunksAhead();
    // Returns a block: true and `block` set to null when it was a taken block
    // of this pool; false (and `block` unchanged) for null, an address in no
    // chunk of this pool, an address that is not the start of a block, or a
    // block already returned. The current chunk does not change.
    bool Delete(void*& block);
    // A new chunk becomes current.
    void CreateNewChunk();
    // The chunk with the most free slots becomes current (the lowest address
    // on a tie); none when there are no chunks.
    void MakeChunkWithMostHolesCurrent();
    // Frees every chunk whose blocks are all free, then picks the current
    // chunk again.
    void PurgeEmptyChunks();

    int GetBlocksPerChunk() const { return blocksPerChunk; }
    int GetBlockSize() const { return blockSize; }
    int GetChunkCount() const { return static_cast<int>(chunks.size()); }
    // Sums over the chunks: blocks held and blocks handed out.
    int64_t GetCapacity() const;
    int64_t GetUsedCount() const;
    const TKZMQuickMemoryList* GetCurrentChunk() const { return current; }
    // Where a taken or free block of this pool lies: the number of its chunk
    // (0 for the first chunk this pool made, counting on) and its slot there.
    // False for an address that is not the start of a block of this pool.
    bool Locate(const void* block, int64_t& chunkNumber, int& slot) const;

private:
    int32_t blocksPerChunk = 0;
    int32_t blockSize = 0;
    TKZMQuickMemoryList* current = nullptr;  // not owned: the chunk New takes from
    int64_t chunksMade = 0;                   // chunks made so far, purged ones too
    std::vector<std::unique_ptr<TKZMQuickMemoryList>> ahead;  // made ahead, taken from the back
    // Chunks by the start address of their memory, so a block's chunk is the
    // last one starting at or below it.
    std::map<uintptr_t, std::unique_ptr<TKZMQuickMemoryList>> chunks;
};

// The 1000 block pools, index = point count.
class TKZMPolygonPointAllocator {
public:
    TKZMPolygonPointAllocator();
    TKZMPolygonPointAllocator(const TKZMPolygonPointAllocator&) = delete;
    TKZMPolygonPointAllocator& operator=(const TKZMPolygonPointAllocator&) = delete;

    // The pool of `count` points (0..999); null outside that range.
    TKZMQuickMemoryManager* GetPool(int count);
    // Over every chunk of every pool: blocks handed out / blocks held; 0 when
    // there are no chunks at all.
    float GetEfficiencyRatio() const;
    // Frees the empty chunks of every pool, in order of point count.
    void PurgeEmptyChunks();

    // Blocks per chunk of the pool for `count` points: 10 for 0..2, 10000 for
    // 3 and 4 (triangles and quads dominate), 1000 for 5..8, 10 above.
    static int BlocksPerChunkFor(int count);

private:
    std::unique_ptr<TKZMQuickMemoryManager> pools[TKZMPolygon_MaxPoints + 1];
};

// The program's pool; it lives for the whole run.
extern TKZMPolygonPointAllocator& PolyPointAllocator;

// Gives polygons[0..n-1], none of which holds a block, the point blocks of
// counts[i] points each (count and blockCount set, points not initialised):
// the same blocks, and the same pools afterwards, as
// polygons[i].SetCountUninitialised(counts[i]) for i = 0, 1, ... in turn. A
// large array's records are written on `pool` (null: the program's pool);
// the blocks are taken on the calling thread. Throws std::bad_alloc when a
// chunk cannot be made (no polygon is changed and no block stays taken).
void TKZMGivePolygonsPoints(TKZMPolygon* polygons, const uint16_t* counts, int n, TThreadCruncher* pool = nullptr,
                            TKZMPolygonPointAllocator& allocator = PolyPointAllocator);

// Frees the empty chunks of every pool and returns the efficiency ratio after
// it. Runs at the end of every mesh build, after a project is loaded or a new
// one started, and when the program exits.
float OptimizePolygonMemory();
// The pool's idle hook; it has nothing to do.
void PolygonAllocator_Maintenance();
