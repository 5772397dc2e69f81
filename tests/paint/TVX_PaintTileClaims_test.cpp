// The tiles the paint threads claim: a triangle alone on its tiles paints
// without the texel locks, one that meets another claim shares the tiles (and
// keeps the locks), a claim never shares a tile held alone, and one that may
// not wait holds nothing at all when it meets one.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "paint/TVX_PaintTileClaims.h"
#include "render/raster/TVX_RasterizeOptions.h"

namespace {

constexpr int kSide = TVX_PaintTiles::kTileSide;

TVX_RasterizeOptions Triangle(float x0, float y0, float x1, float y1, float x2, float y2, int width, int height)
{
    TVX_RasterizeOptions options;
    options.targetWidth = options.targetStride = width;
    options.targetHeight = height;
    const float corners[3][2] = {{x0, y0}, {x1, y1}, {x2, y2}};
    for (int k = 0; k < 3; ++k) {
        options.vertexPosition[k][0] = corners[k][0];
        options.vertexPosition[k][1] = corners[k][1];
        options.vertexPosition[k][2] = 1.0f;
    }
    return options;
}

TEST(PaintTileClaims, AloneSharedAndBusy)
{
    TVX_PaintTiles tiles;
    tiles.Prepare(4 * kSide, 3 * kSide - 5);  // a partial last row of tiles
    ASSERT_EQ(tiles.Columns(), 4);
    ASSERT_EQ(tiles.Rows(), 3);
    {
        // Texels 10..70 in x reach tiles 0 and 1 of row 0.
        const TVX_PaintTileClaim first(tiles, 10, 0, 70, 20, false);
        EXPECT_TRUE(first.Alone());
        EXPECT_FALSE(first.Busy());
        EXPECT_EQ(tiles.State(0, 0), -1);
        EXPECT_EQ(tiles.State(1, 0), -1);
        EXPECT_EQ(tiles.State(2, 0), 0);
        {
            // Elsewhere: alone too.
            const TVX_PaintTileClaim apart(tiles, 3 * kSide, kSide, 3 * kSide + 5, 2 * kSide + 1, false);
            EXPECT_TRUE(apart.Alone());
            EXPECT_EQ(tiles.State(3, 1), -1);
            EXPECT_EQ(tiles.State(3, 2), -1);
            // An empty rectangle holds nothing and may write nothing.
            const TVX_PaintTileClaim empty(tiles, 2 * kSide + 1, 0, kSide + 1, 5, false);
            EXPECT_TRUE(empty.Alone());
            EXPECT_FALSE(empty.Busy());
            // Meeting the first claim's tile 1 without waiting: nothing held,
            // not even the free tile 2.
            const TVX_PaintTileClaim meets(tiles, kSide + 3, 0, 2 * kSide + 3, 5, false);
            EXPECT_TRUE(meets.Busy());
            EXPECT_FALSE(meets.Alone());
            EXPECT_EQ(tiles.State(1, 0), -1);
            EXPECT_EQ(tiles.State(2, 0), 0);
        }
        EXPECT_EQ(tiles.State(3, 1), 0);
        EXPECT_EQ(tiles.State(3, 2), 0);
    }
    EXPECT_EQ(tiles.State(0, 0), 0);
    EXPECT_EQ(tiles.State(1, 0), 0);
}

TEST(PaintTileClaims, SharersWaitOnlyForTilesHeldAlone)
{
    TVX_PaintTiles tiles;
    tiles.Prepare(2 * kSide, kSide);
    auto alone = std::make_unique<TVX_PaintTileClaim>(tiles, kSide, 0, kSide + 1, 1, false);
    ASSERT_TRUE(alone->Alone());
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        // Meets the tile held alone: with `wait` it waits for it, then shares.
        const TVX_PaintTileClaim shared(tiles, 0, 0, kSide + 1, 1, true);
        EXPECT_FALSE(shared.Alone());
        EXPECT_FALSE(shared.Busy());
        EXPECT_EQ(tiles.State(0, 0), 1);
        EXPECT_EQ(tiles.State(1, 0), 1);
        // A further claim on a shared tile shares it at once.
        const TVX_PaintTileClaim second(tiles, 0, 0, 1, 1, false);
        EXPECT_FALSE(second.Alone());
        EXPECT_FALSE(second.Busy());
        EXPECT_EQ(tiles.State(0, 0), 2);
        done = true;
    });
    // The waiter took tile 0 while it waits for tile 1 (shared holders wait
    // for nothing but tiles held alone, whose holders wait for nothing).
    while (tiles.State(0, 0) != 1) std::this_thread::yield();
    EXPECT_EQ(tiles.State(1, 0), -1);
    EXPECT_FALSE(done.load());
    alone.reset();
    waiter.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(tiles.State(0, 0), 0);
    EXPECT_EQ(tiles.State(1, 0), 0);
}

TEST(PaintTileClaims, TriangleClaimsItsReachAndKeepsTheLocksWhenNotFinite)
{
    TVX_PaintTiles tiles;
    tiles.Prepare(4 * kSide, 4 * kSide);
    {
        // Corners in texels 4..60: the reach of 3 texels stays in tile 0.
        const TVX_PaintTileClaim claim(tiles, Triangle(4.0f, 4.0f, 60.0f, 4.0f, 4.0f, 60.0f, 4 * kSide, 4 * kSide), false);
        EXPECT_TRUE(claim.Alone());
        EXPECT_EQ(tiles.State(0, 0), -1);
        EXPECT_EQ(tiles.State(1, 0), 0);
        EXPECT_EQ(tiles.State(0, 1), 0);
    }
    {
        // 61.5 + 3 passes texel 63: tile 1 of row 0 (and row 1 for y) too.
        const TVX_PaintTileClaim claim(tiles, Triangle(10.0f, 10.0f, 61.5f, 10.0f, 10.0f, 61.5f, 4 * kSide, 4 * kSide), false);
        EXPECT_TRUE(claim.Alone());
        EXPECT_EQ(tiles.State(1, 0), -1);
        EXPECT_EQ(tiles.State(0, 1), -1);
        EXPECT_EQ(tiles.State(1, 1), -1);
        EXPECT_EQ(tiles.State(2, 0), 0);
    }
    {
        // Far outside the layer: nothing to write, nothing held.
        const TVX_PaintTileClaim claim(tiles, Triangle(-1e9f, 5.0f, -1e8f, 5.0f, -1e8f, 50.0f, 4 * kSide, 4 * kSide), false);
        EXPECT_TRUE(claim.Alone());
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(tiles.State(x, y), 0);
    }
    {
        const TVX_PaintTileClaim claim(tiles, Triangle(NAN, 5.0f, 10.0f, 5.0f, 10.0f, 50.0f, 4 * kSide, 4 * kSide), false);
        EXPECT_FALSE(claim.Alone());
        EXPECT_FALSE(claim.Busy());
        EXPECT_EQ(tiles.State(0, 0), 0);
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(tiles.State(x, y), 0);
}

}  // namespace
