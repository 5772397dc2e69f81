// The paint hit grid: its sizes, what a rectangle marks, and the merge of the
// touched cells into sparse undo blocks in first-touch order.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/TVX_AppHooks.h"
#include "app/undo/TVX_Undo.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "paint/TVX_InstallStrokeHooks.h"
#include "paint/TVX_PaintHitGrid.h"
#include "support/ScopedPool.h"

namespace {

// Marks the single cell (x, y) of the current grid through its centre.
void HitCell(int x, int y)
{
    const TVX_Vector2 centre{(x + 0.5f) / PaintHitWidth, (y + 0.5f) / PaintHitHeight};
    PaintGridHitSquare(centre, centre);
}

std::vector<int> Marked()
{
    std::vector<int> cells;
    for (int i = 0; i < PaintHitWidth * PaintHitHeight; ++i)
        if (PaintHitGrid[i]) cells.push_back(i);
    return cells;
}

class PaintHitGridTest : public testing::Test {
protected:
    void TearDown() override { PaintGridClean(); }
};

TEST_F(PaintHitGridTest, GridSizes)
{
    struct Case {
        int mapWidth, mapHeight, width, height;
    } cases[] = {{4096, 4096, 105, 105}, {20000, 20000, 512, 512}, {100, 50, 4, 4},
                 {100, 100, 4, 4},       {1024, 512, 26, 13},       {39, 40000, 4, 512}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mapWidth << " x " << c.mapHeight);
        ASSERT_TRUE(PaintGridInitialize(c.mapWidth, c.mapHeight));
        EXPECT_EQ(PaintHitWidth, c.width);
        EXPECT_EQ(PaintHitHeight, c.height);
        EXPECT_EQ(PaintHitGridListCount, 0);
    }
}

// The application's cleaning of temporary memory frees the grid through
// the hook the paint floor installs; the next stroke sizes it again.
TEST_F(PaintHitGridTest, TheApplicationsCleaningFreesTheGrid)
{
    TVX_InstallStrokeHooks();
    ASSERT_TRUE(PaintGridInitialize(4096, 4096));
    PaintGridHitSquare({0.0f, 0.0f}, {0.5f, 0.5f});
    ASSERT_NE(PaintHitGrid, nullptr);
    TVX_CallPaintGridClean();
    EXPECT_EQ(PaintHitGrid, nullptr);
    EXPECT_EQ(PaintHitGridList, nullptr);
    EXPECT_EQ(PaintHitGridListCount, 0);
    ASSERT_TRUE(PaintGridInitialize(4096, 4096));
    EXPECT_EQ(Marked(), std::vector<int>{});
}

TEST_F(PaintHitGridTest, RectanglesMarkTheCellsTheyCover)
{
    ASSERT_TRUE(PaintGridInitialize(100, 100));  // 4 x 4
    PaintGridHitSquare({-3.0f, -3.0f}, {7.0f, 7.0f});  // clamped to the grid
    EXPECT_EQ(PaintHitGridListCount, 16);
    EXPECT_EQ(Marked().size(), 16u);

    ASSERT_TRUE(PaintGridInitialize(100, 100));
    // A maximum on a cell boundary takes one cell more: 0..2, not 0..1.
    PaintGridHitSquare({0.0f, 0.0f}, {0.5f, 0.1f});
    EXPECT_EQ(Marked(), (std::vector<int>{0, 1, 2}));
    // A rectangle wholly left of the map marks nothing.
    PaintGridHitSquare({-2.0f, 0.3f}, {-1.5f, 0.3f});
    EXPECT_EQ(PaintHitGridListCount, 3);
    // Cells already marked are not listed twice.
    PaintGridHitSquare({0.0f, 0.0f}, {0.1f, 0.1f});
    EXPECT_EQ(PaintHitGridListCount, 3);
}

// Fills a map's pre-stroke colour with bytes that name their texel.
struct PreStroke {
    TKZMMaterialMapSource map;
    std::vector<unsigned char> colour, alpha;
    PreStroke(int w, int h) : colour(static_cast<size_t>(w) * h * 3), alpha(static_cast<size_t>(w) * h)
    {
        map.SetDimensions(w, h, 3);
        for (size_t i = 0; i < alpha.size(); ++i) {
            colour[i * 3] = static_cast<unsigned char>(i);
            colour[i * 3 + 1] = static_cast<unsigned char>(i >> 8);
            colour[i * 3 + 2] = static_cast<unsigned char>(i >> 16);
            alpha[i] = static_cast<unsigned char>(i * 7);
        }
    }
};

TEST_F(PaintHitGridTest, OneCellOfALargeMapSavesItsPixels)
{
    PreStroke pre(4096, 4096);
    ASSERT_TRUE(PaintGridInitialize(4096, 4096));
    HitCell(50, 50);
    TVX_Undo_Node_Paint undo;
    TVX_SetupUndoForTotalAffectedArea(&undo, &pre.map, {pre.colour.data(), pre.alpha.data()});
    ASSERT_EQ(undo.maps.size(), 1u);
    ASSERT_EQ(undo.maps[0]->blocks.size(), 1u);
    TVX_Undo_Node_Paint_SparceBlock& block = *undo.maps[0]->blocks[0];
    EXPECT_EQ(block.x, 1950);
    EXPECT_EQ(block.y, 1950);
    EXPECT_EQ(block.GetWidth(), 40);
    EXPECT_EQ(block.GetHeight(), 40);
    ASSERT_TRUE(block.colour.PopPixelsFromVirtualMemory());
    ASSERT_TRUE(block.mask.PopPixelsFromVirtualMemory());
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 40; ++c) {
            const size_t at = static_cast<size_t>(1950 + r) * 4096 + 1950 + c;
            ASSERT_EQ(0, std::memcmp(block.colour.GetPixels() + (r * 40 + c) * 3, &pre.colour[at * 3], 3));
            ASSERT_EQ(block.mask.GetPixels()[r * 40 + c], pre.alpha[at]);
        }
    EXPECT_TRUE(Marked().empty());  // the merge leaves every cell at 0
}

// The merge grows rectangles right, then down, from cells in the order they
// were first touched.
TEST_F(PaintHitGridTest, MergeOrderFollowsFirstTouch)
{
    struct Block {
        int x, y, w, h;
        bool operator==(const Block&) const = default;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> cells;
        std::vector<Block> blocks;  // on a 100 x 100 map (4 x 4 cells of 25 pixels)
    } cases[] = {
        {"(0, 0) first", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{0, 0, 51, 51}}},
        {"(1, 1) first", {{1, 1}, {0, 0}, {1, 0}, {0, 1}}, {{25, 25, 26, 26}, {0, 0, 51, 26}, {0, 25, 26, 26}}},
        // The second row is absorbed by the first cell's rectangle and starts nothing.
        {"rows absorbed", {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}}, {{0, 0, 51, 51}, {0, 50, 26, 26}}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreStroke pre(100, 100);
        ASSERT_TRUE(PaintGridInitialize(100, 100));
        for (auto [x, y] : c.cells) HitCell(x, y);
        TVX_Undo_Node_Paint undo;
        TVX_SetupUndoForTotalAffectedArea(&undo, &pre.map, {pre.colour.data(), nullptr});
        std::vector<Block> blocks;
        if (!c.blocks.empty()) {
            ASSERT_EQ(undo.maps.size(), 1u);
            for (auto& b : undo.maps[0]->blocks) {
                blocks.push_back({b->x, b->y, b->GetWidth(), b->GetHeight()});
                EXPECT_EQ(b->mask.GetWidth(), 0);  // no alpha copy, no alpha image
            }
        } else {
            EXPECT_TRUE(undo.maps.empty());  // no entry made for nothing
        }
        EXPECT_EQ(blocks, c.blocks);
    }
}

// The blocks' rows are copied on the worker pool, the rows of all blocks
// shared out in one range: every block must get its own rectangle's rows
// (blocks of all sizes, neighbours sharing their one-pixel edge), whatever
// the pool size.
TEST_F(PaintHitGridTest, BlocksFilledOnThePoolHoldTheirOwnPixels)
{
    PreStroke pre(1000, 700);  // 25 x 17 cells
    for (int slots : {1, 2, 8}) {
        SCOPED_TRACE(testing::Message() << slots << " slots");
        ScopedPool pool(slots);
        ASSERT_TRUE(PaintGridInitialize(1000, 700));
        for (int y = 0; y < PaintHitHeight; ++y)
            for (int x = 0; x < PaintHitWidth; ++x)
                if ((x * 7 + y * 3) % 5 != 0 && (x + y) % 11 != 0) HitCell(x, y);
        TVX_Undo_Node_Paint undo;
        TVX_SetupUndoForTotalAffectedArea(&undo, &pre.map, {pre.colour.data(), pre.alpha.data()});
        ASSERT_EQ(undo.maps.size(), 1u);
        ASSERT_GT(undo.maps[0]->blocks.size(), 20u);
        size_t texels = 0;
        for (auto& b : undo.maps[0]->blocks) {
            ASSERT_TRUE(b->colour.PopPixelsFromVirtualMemory());
            ASSERT_TRUE(b->mask.PopPixelsFromVirtualMemory());
            const int w = b->GetWidth(), h = b->GetHeight();
            ASSERT_EQ(b->mask.GetWidth(), w);
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c) {
                    const size_t at = static_cast<size_t>(b->y + r) * 1000 + b->x + c;
                    ASSERT_EQ(0, std::memcmp(b->colour.GetPixels() + (r * w + c) * 3, &pre.colour[at * 3], 3))
                        << "block at " << b->x << ", " << b->y << ", texel " << c << ", " << r;
                    ASSERT_EQ(b->mask.GetPixels()[r * w + c], pre.alpha[at]);
                }
            texels += static_cast<size_t>(w) * h;
        }
        EXPECT_GT(texels, 300000u);
    }
}

TEST_F(PaintHitGridTest, NullUndoKeepsTheMarks)
{
    PreStroke pre(100, 100);
    ASSERT_TRUE(PaintGridInitialize(100, 100));
    HitCell(2, 3);
    TVX_SetupUndoForTotalAffectedArea(nullptr, &pre.map, {pre.colour.data(), nullptr});
    EXPECT_EQ(Marked(), (std::vector<int>{2 + 3 * 4}));
}

}  // namespace
