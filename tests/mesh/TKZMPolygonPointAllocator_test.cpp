#include "mesh/TKZMPolygonPointAllocator.h"

#include <gtest/gtest.h>

#include <vector>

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

}  // namespace
