#include "mesh/TKZMPolygonPointAllocator.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include <utility>
#include <vector>

#include "core/memory/KZMMemory.h"
#include "core/threads/TThreadCruncher.h"
#include "mesh/TKZMPolygon.h"

namespace {

constexpr int kPointBytes = static_cast<int>(sizeof(TKZMPolygonPoint));

TEST(QuickMemoryManager, FirstBlocksComeFromTheStartOfTheFirstChunkInOrder)
{
    TKZMQuickMemoryManager pool(10, 3 * kPointBytes);
    void* first = pool.New();
    void* second = pool.New();
    ASSERT_EQ(pool.GetChunkCount(), 1);
    const TKZMQuickMemoryList* chunk = pool.GetCurrentChunk();
    EXPECT_EQ(first, chunk->memory);
    EXPECT_EQ(second, chunk->memory + 3 * kPointBytes);
    EXPECT_EQ(chunk->freeCount, 8);
}

TEST(QuickMemoryManager, TriangleArraysBeyondTenThousandOpenASecondChunk)
{
    TKZMQuickMemoryManager pool(TKZMPolygonPointAllocator::BlocksPerChunkFor(3), 3 * kPointBytes);
    for (int i = 0; i < 10000; ++i) pool.New();
    EXPECT_EQ(pool.GetChunkCount(), 1);
    pool.New();
    EXPECT_EQ(pool.GetChunkCount(), 2);
    EXPECT_EQ(pool.GetCapacity(), 20000);
    EXPECT_EQ(pool.GetUsedCount(), 10001);
}

TEST(QuickMemoryManager, DeleteRefusesForeignMisalignedAndReturnedBlocks)
{
    TKZMQuickMemoryManager triangles(10, 3 * kPointBytes);
    TKZMQuickMemoryManager quads(10, 4 * kPointBytes);
    void* triangle = triangles.New();
    void* quad = quads.New();

    void* foreign = quad;
    EXPECT_FALSE(triangles.Delete(foreign));
    EXPECT_EQ(foreign, quad) << "a refused pointer stays as it was";

    void* inside = static_cast<unsigned char*>(triangle) + 4;
    EXPECT_FALSE(triangles.Delete(inside));

    void* none = nullptr;
    EXPECT_FALSE(triangles.Delete(none));

    void* block = triangle;
    EXPECT_TRUE(triangles.Delete(block));
    EXPECT_EQ(block, nullptr);
    // A second return of the same block would put its slot on the free stack
    // twice and later hand it to two polygons.
    block = triangle;
    EXPECT_FALSE(triangles.Delete(block));
    EXPECT_EQ(triangles.GetCurrentChunk()->freeCount, 10);
}

TEST(QuickMemoryManager, NewStaysOnTheCurrentChunkUntilItIsFullThenTakesTheEmptiest)
{
    TKZMQuickMemoryManager pool(4, kPointBytes);
    std::vector<void*> older;
    for (int i = 0; i < 4; ++i) older.push_back(pool.New());  // fills chunk A
    void* newer = pool.New();                                  // chunk B becomes current
    ASSERT_EQ(pool.GetChunkCount(), 2);
    const TKZMQuickMemoryList* chunkB = pool.GetCurrentChunk();
    ASSERT_TRUE(chunkB->Contains(newer));

    for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool.Delete(older[static_cast<size_t>(i)]));
    // B still has three free slots; they are used before A's.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(chunkB->Contains(pool.New()));
    ASSERT_EQ(chunkB->freeCount, 0);
    EXPECT_NE(pool.GetCurrentChunk(), chunkB);
    EXPECT_EQ(pool.GetCurrentChunk()->freeCount, 3);
    EXPECT_EQ(pool.GetChunkCount(), 2) << "no new chunk while an older one has room";
}

TEST(QuickMemoryManager, PurgeFreesOnlyEmptyChunks)
{
    TKZMQuickMemoryManager pool(2, kPointBytes);
    void* a = pool.New();
    void* b = pool.New();
    void* c = pool.New();  // second chunk
    ASSERT_EQ(pool.GetChunkCount(), 2);
    pool.Delete(a);
    pool.Delete(b);
    pool.PurgeEmptyChunks();
    EXPECT_EQ(pool.GetChunkCount(), 1);
    EXPECT_TRUE(pool.GetCurrentChunk()->Contains(c));
    pool.Delete(c);
    pool.PurgeEmptyChunks();
    EXPECT_EQ(pool.GetChunkCount(), 0);
    EXPECT_EQ(pool.GetCurrentChunk(), nullptr);
    EXPECT_NE(pool.New(), nullptr) << "an emptied pool starts a new chunk";
}

// A chunk's free blocks are poisoned for the address sanitizer: a block read
// after Delete, or one never handed out (by New or in a run of NewBlocks),
// is reported; taken blocks, and a block taken again, are free to use. (The
// sanitizer marks memory in 8-byte steps: the last bytes of a 36-byte block
// share a step with the next block and stay readable while that one is taken.)
TEST(QuickMemoryManager, FreeBlocksAreReportedWhereRead)
{
    if (!KZMSanitizedBuild) GTEST_SKIP() << "only an address-sanitizer build reports these";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr size_t kBlock = 3 * kPointBytes;
    TKZMQuickMemoryManager pool(10, static_cast<int>(kBlock));
    auto* first = static_cast<unsigned char*>(pool.New());
    auto* second = static_cast<unsigned char*>(pool.New());
    ASSERT_EQ(second, first + kBlock);
    memset(first, 1, 2 * kBlock);
    void* given = first;
    ASSERT_TRUE(pool.Delete(given));
    EXPECT_DEATH(static_cast<void>(static_cast<volatile unsigned char*>(first)[kBlock / 2]), "use-after-poison");
    EXPECT_DEATH(static_cast<void>(static_cast<volatile unsigned char*>(second)[kBlock]), "use-after-poison");
    ASSERT_EQ(pool.New(), first);
    memset(first, 2, kBlock);
    std::vector<TKZMBlockRun> runs;
    pool.NewBlocks(3, runs);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].first, second + kBlock);
    memset(runs[0].first, 3, 3 * kBlock);
    EXPECT_DEATH(static_cast<void>(static_cast<volatile unsigned char*>(runs[0].first)[3 * kBlock]),
                 "use-after-poison");
}

TEST(PolygonPointAllocator, ChunkSizesFollowThePointCount)
{
    const int expected[][2] = {{0, 10}, {1, 10}, {2, 10}, {3, 10000}, {4, 10000}, {5, 1000},
                               {8, 1000}, {9, 10}, {999, 10}};
    for (const auto& [count, blocks] : expected) {
        SCOPED_TRACE(count);
        EXPECT_EQ(TKZMPolygonPointAllocator::BlocksPerChunkFor(count), blocks);
        EXPECT_EQ(PolyPointAllocator.GetPool(count)->GetBlockSize(), count * kPointBytes);
    }
    EXPECT_EQ(PolyPointAllocator.GetPool(1000), nullptr);
    EXPECT_EQ(PolyPointAllocator.GetPool(-1), nullptr);
}

TEST(PolygonPointAllocator, EfficiencyCountsOnlyRemainingChunksAndIsZeroWithoutAny)
{
    OptimizePolygonMemory();
    ASSERT_EQ(PolyPointAllocator.GetEfficiencyRatio(), 0.0f) << "other tests left polygons alive";

    std::vector<TKZMPolygon> polygons(15);
    for (auto& polygon : polygons) polygon.SetCount(7);  // pool 7: chunks of 1000
    TKZMPolygon quad;
    quad.SetCount(4);  // pool 4: chunks of 10000
    EXPECT_FLOAT_EQ(PolyPointAllocator.GetEfficiencyRatio(), 16.0f / 11000.0f);

    quad.DestroyPoints();
    EXPECT_FLOAT_EQ(OptimizePolygonMemory(), 15.0f / 1000.0f) << "the emptied quad chunk is freed";
    for (auto& polygon : polygons) polygon.DestroyPoints();
    EXPECT_EQ(OptimizePolygonMemory(), 0.0f);
}

TEST(Polygon, SetCountTakesInitialisedPointsAndReturnsThePreviousBlock)
{
    TKZMQuickMemoryManager& triangles = *PolyPointAllocator.GetPool(3);
    const int64_t before = triangles.GetUsedCount();
    TKZMPolygon polygon;
    polygon.SetCount(3);
    ASSERT_NE(polygon.points, nullptr);
    EXPECT_EQ(polygon.count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(polygon.points[i].v, -1);
        EXPECT_EQ(polygon.points[i].vt, -1);
        EXPECT_EQ(polygon.points[i].vn, -1);
    }
    EXPECT_EQ(triangles.GetUsedCount(), before + 1);

    // No pool serves 1200 points: the triangle's block goes back and the
    // polygon is left empty.
    polygon.SetCount(1200);
    EXPECT_EQ(polygon.count, 0);
    EXPECT_EQ(polygon.points, nullptr);
    EXPECT_EQ(triangles.GetUsedCount(), before);
}

TEST(Polygon, ACountLoweredInPlaceStillReturnsItsBlockToItsOwnPool)
{
    TKZMQuickMemoryManager& quads = *PolyPointAllocator.GetPool(4);
    const int64_t before = quads.GetUsedCount();
    TKZMPolygon polygon;
    polygon.SetCount(4);
    polygon.TruncateCount(3);
    EXPECT_EQ(polygon.count, 3);
    polygon.TruncateCount(5);
    EXPECT_EQ(polygon.count, 3) << "a count can only drop in place";
    polygon.DestroyPoints();
    EXPECT_EQ(quads.GetUsedCount(), before);
}

TEST(Polygon, CopyTakesIndicesButResetsSplitNormals)
{
    TKZMPolygon source;
    source.SetCount(3);
    source.material = 40000;
    source.group = 70000;
    source.resolvedSelection = 0.5f;
    source.displayGroupFlags = 0x81;
    for (int i = 0; i < 3; ++i) source.points[i] = {10 + i, 20 + i, 30 + i};

    TKZMPolygon target;
    target.SetCount(5);
    target.Copy(source);
    EXPECT_EQ(target.material, 40000);
    EXPECT_EQ(target.group, 70000);
    EXPECT_EQ(target.resolvedSelection, 0.5f);
    EXPECT_EQ(target.displayGroupFlags, 0x81u);
    ASSERT_EQ(target.count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(target.points[i].v, 10 + i);
        EXPECT_EQ(target.points[i].vt, 20 + i);
        EXPECT_EQ(target.points[i].vn, -1);
    }
    EXPECT_NE(target.points, source.points);
    target.Copy(target);
    EXPECT_EQ(target.points[0].v, 10);

    EXPECT_EQ(target.GetTotalBinarySize(true), 34);
    TKZMPolygon empty;
    EXPECT_EQ(empty.GetTotalBinarySize(false), 10);
    source.DestroyPoints();
    target.DestroyPoints();
}

// Where each of `blocks` lies in `pool`: (chunk number, slot); (-1, -1)
// for an address that is no block of the pool.
std::vector<std::pair<int64_t, int>> Places(const TKZMQuickMemoryManager& pool, const std::vector<void*>& blocks)
{
    std::vector<std::pair<int64_t, int>> places;
    for (void* block : blocks) {
        int64_t chunk = -1;
        int slot = -1;
        if (!pool.Locate(block, chunk, slot)) chunk = slot = -1;
        places.emplace_back(chunk, slot);
    }
    return places;
}

// Taking n blocks at once hands out the blocks n calls of New would, in the
// same order, and leaves the pool as they would: the next blocks taken one
// by one are the same too, whether the chunks to open were made ahead on
// the pool or not. Holes left by returned blocks in several chunks (the
// fullest chunk is left for the one with most holes) and a pool of empty
// blocks are among the cases.
TEST(QuickMemoryManager, TakingBlocksAtOnceMatchesTakingThemOneByOne)
{
    struct Case {
        const char* name;
        int blocksPerChunk;
        int blockSize;
        int takenBefore;                 // blocks taken one by one first
        std::vector<int> returnedBefore; // of those, returned in this order
        int64_t n;
    };
    // A chunk that fills when every other one is full leaves the current
    // chunk to the order of the chunks' addresses, which two pools do not
    // share: blocks are returned only before that happens.
    const Case cases[] = {
        {"a fresh pool, across chunks", 10, 4 * kPointBytes, 0, {}, 25},
        {"holes in three chunks", 10, 3 * kPointBytes, 25, {3, 17, 5, 4, 22}, 18},
        {"exactly the holes", 10, 3 * kPointBytes, 25, {3, 17, 5}, 8},
        {"the rest of a chunk", 10, 3 * kPointBytes, 4, {}, 6},
        {"nothing", 10, 3 * kPointBytes, 7, {2}, 0},
        {"blocks of no points", 10, 0, 3, {}, 15},
        {"quads by the thousand", TKZMPolygonPointAllocator::BlocksPerChunkFor(4), 4 * kPointBytes, 12345, {7, 10001, 9},
         25000},
    };
    TThreadCruncher workers(8);
    for (const Case& c : cases)
    for (bool ahead : {false, true}) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(ahead ? "chunks made ahead on 8 slots" : "chunks made as taken");
        TKZMQuickMemoryManager one(c.blocksPerChunk, c.blockSize);
        TKZMQuickMemoryManager many(c.blocksPerChunk, c.blockSize);
        std::vector<void*> before[2];
        TKZMQuickMemoryManager* pools[2] = {&one, &many};
        for (int side = 0; side < 2; ++side) {
            for (int i = 0; i < c.takenBefore; ++i) before[side].push_back(pools[side]->New());
            for (int r : c.returnedBefore) ASSERT_TRUE(pools[side]->Delete(before[side][static_cast<size_t>(r)]));
        }
        std::vector<void*> expected;
        for (int64_t i = 0; i < c.n; ++i) expected.push_back(one.New());
        std::vector<TKZMBlockRun> runs = {{nullptr, 0}};  // a run the new ones never continue
        if (ahead) many.MakeChunksAhead(c.n, &workers);
        many.NewBlocks(c.n, runs);
        if (ahead) many.DropChunksAhead();
        std::vector<void*> taken;
        const size_t size = static_cast<size_t>(c.blockSize);
        for (size_t r = 1; r < runs.size(); ++r) {
            ASSERT_GT(runs[r].count, 0);
            for (int64_t k = 0; k < runs[r].count; ++k) taken.push_back(runs[r].first + static_cast<size_t>(k) * size);
        }
        EXPECT_EQ(Places(many, taken), Places(one, expected));
        EXPECT_EQ(many.GetChunkCount(), one.GetChunkCount());
        EXPECT_EQ(many.GetUsedCount(), one.GetUsedCount());
        ASSERT_NE(many.GetCurrentChunk(), nullptr);
        EXPECT_EQ(many.GetCurrentChunk()->freeCount, one.GetCurrentChunk()->freeCount);
        // A full current chunk makes the next block open a new one, whichever it is.
        if (one.GetCurrentChunk()->freeCount > 0) {
            EXPECT_EQ(many.GetCurrentChunk()->number, one.GetCurrentChunk()->number);
        }
        // Every block is taken: none can be handed out again, and each goes
        // back once (blocks of no points all lie at their chunk's start, so
        // only one of a chunk can be told back).
        std::vector<void*> next[2];
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < 2 * c.blocksPerChunk; ++i) next[side].push_back(pools[side]->New());
        EXPECT_EQ(Places(many, next[1]), Places(one, next[0]));
        for (void* block : taken) {
            void* back = block;
            if (size > 0) {
                EXPECT_TRUE(many.Delete(back));
            }
        }
    }
}

// A run continues the last run given when its first block follows it.
TEST(QuickMemoryManager, TakenBlocksJoinTheRunTheyContinue)
{
    TKZMQuickMemoryManager pool(10, 3 * kPointBytes);
    std::vector<TKZMBlockRun> runs;
    pool.NewBlocks(4, runs);
    pool.NewBlocks(3, runs);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, pool.GetCurrentChunk()->memory);
    EXPECT_EQ(runs[0].count, 7);
    void* block = runs[0].first + 2 * 3 * kPointBytes;
    ASSERT_TRUE(pool.Delete(block));
    runs.clear();
    pool.NewBlocks(2, runs);  // the returned slot 2, then slot 7
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].first, pool.GetCurrentChunk()->memory + 2 * 3 * kPointBytes);
    EXPECT_EQ(runs[0].count, 1);
    EXPECT_EQ(runs[1].first, pool.GetCurrentChunk()->memory + 7 * 3 * kPointBytes);
    EXPECT_EQ(runs[1].count, 1);
}

// Polygons given their blocks at once on 1 and 8 slots get the blocks
// SetCountUninitialised would give them one by one: the same count, block
// count and place in the same pool; counts of 0 and above 999 get none.
TEST(PolygonPointAllocator, PolygonsGivenPointsAtOnceGetTheBlocksOfOneByOne)
{
    // Slices of the parallel fill hold 16384 polygons: several of them,
    // each with every count.
    constexpr int kPolygons = 70000;
    const uint16_t pattern[] = {4, 4, 3, 4, 0, 5, 4, 3, 999, 1000, 4, 8, 9, 4, 3, 1, 2};
    std::vector<uint16_t> counts;
    for (int i = 0; i < kPolygons; ++i) counts.push_back(pattern[(i * 7 + i / 13) % std::size(pattern)]);

    TKZMPolygonPointAllocator reference;
    std::vector<TKZMPolygon> expected(counts.size());
    for (size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] == 0 || counts[i] > TKZMPolygon_MaxPoints) continue;
        expected[i].points = static_cast<TKZMPolygonPoint*>(reference.GetPool(counts[i])->New());
        expected[i].count = expected[i].blockCount = static_cast<int16_t>(counts[i]);
    }
    for (int slots : {1, 8}) {
        SCOPED_TRACE(slots);
        TThreadCruncher pool(slots);
        TKZMPolygonPointAllocator allocator;
        std::vector<TKZMPolygon> polygons(counts.size());
        TKZMGivePolygonsPoints(polygons.data(), counts.data(), kPolygons, &pool, allocator);
        int wrong = 0;
        for (size_t i = 0; i < counts.size(); ++i) {
            const TKZMPolygon& got = polygons[i];
            const TKZMPolygon& want = expected[i];
            wrong += got.count != want.count || got.blockCount != want.blockCount;
            wrong += (got.points == nullptr) != (want.points == nullptr);
            if (!got.points || !want.points) continue;
            int64_t gotChunk = -1, wantChunk = -2;
            int gotSlot = -1, wantSlot = -2;
            wrong += !allocator.GetPool(got.blockCount)->Locate(got.points, gotChunk, gotSlot);
            wrong += !reference.GetPool(want.blockCount)->Locate(want.points, wantChunk, wantSlot);
            wrong += gotChunk != wantChunk || gotSlot != wantSlot;
        }
        EXPECT_EQ(wrong, 0);
        for (int c = 0; c <= TKZMPolygon_MaxPoints; ++c) {
            EXPECT_EQ(allocator.GetPool(c)->GetUsedCount(), reference.GetPool(c)->GetUsedCount()) << c;
            EXPECT_EQ(allocator.GetPool(c)->GetChunkCount(), reference.GetPool(c)->GetChunkCount()) << c;
        }
        EXPECT_EQ(allocator.GetPool(4)->GetUsedCount(), 24707);
        EXPECT_EQ(allocator.GetPool(TKZMPolygon_MaxPoints)->GetUsedCount(), 4116);
    }
}

// Memory running out while the blocks are taken: the call throws, no
// polygon holds a block and every block taken goes back to its pool (none
// stays counted as used, which would hold its chunk for good). Run in a
// child process whose address space is capped a little above its size.
TEST(PolygonPointAllocator, PolygonsGivenPointsWhenMemoryRunsOutLeaveNoBlockTaken)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space cap";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [] {
        constexpr int kPolygons = 700000;  // seventy chunks of quads: about 35 MB
        std::vector<uint16_t> counts(kPolygons, 4);
        for (int i = 0; i < kPolygons; i += 3) counts[static_cast<size_t>(i)] = 3;
        std::vector<TKZMPolygon> polygons(counts.size());
        TThreadCruncher pool(1);
        TKZMPolygonPointAllocator allocator;
        long pages = 0;
        FILE* statm = std::fopen("/proc/self/statm", "r");
        if (!statm || std::fscanf(statm, "%ld", &pages) != 1) _exit(3);
        std::fclose(statm);
        const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{20} << 20);
        const rlimit limit{cap, cap};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        try {
            TKZMGivePolygonsPoints(polygons.data(), counts.data(), kPolygons, &pool, allocator);
            _exit(2);  // the cap did not bite: the test proves nothing
        } catch (const std::bad_alloc&) {
        }
        bool clean = true;
        for (const TKZMPolygon& polygon : polygons)
            clean = clean && polygon.points == nullptr && polygon.count == 0 && polygon.blockCount == 0;
        for (int c = 0; c <= TKZMPolygon_MaxPoints; ++c) clean = clean && allocator.GetPool(c)->GetUsedCount() == 0;
        _exit(clean ? 0 : 1);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

}  // namespace
