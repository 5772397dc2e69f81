#include "tools/brushstate/TVX_BrushShapeManager.h"

#include "core/memory/KZMMemory.h"
#include "core/TOS.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/ToolsFixture.h"

namespace {

struct BrushShape : ToolsTest {
    void SetUp() override
    {
        ToolsTest::SetUp();
        shapes = TVX_GetBrushShapeManager();
        ASSERT_NE(shapes, nullptr);
    }
    // A w x h shape of one value.
    void Flat(int w, int h, uint8_t value)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h, value);
        shapes->SetBrushShape(pixels.data(), w, h);
    }
    TVX_BrushShapeManager* shapes = nullptr;
};

TEST_F(BrushShape, MissingDefaultShapeFallsBackToARoundTip)
{
    // Start-up has asked for the shape already (the test installation has none).
    EXPECT_FALSE(shapes->brushShape.pixels.empty());
    messages.clear();
    shapes->InitializeDefaultBrushShape(true);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("a round brush shape is used instead"), std::string::npos) << messages[0];
    EXPECT_EQ(shapes->brushShape.width, 64);
    EXPECT_GT(shapes->brushShape.At(32, 32), 250);
    EXPECT_EQ(shapes->brushShape.At(0, 0), 0);
    shapes->InitializeDefaultBrushShape(false);  // a shape exists: nothing
    EXPECT_EQ(messages.size(), 1u);
}

// The set-up makes the preview only when a colourised brush image exists;
// without a context the bytes are made and no texture.
TEST_F(BrushShape, PreviewOnlyWithABrushImage)
{
    Flat(16, 16, 255);
    shapes->SetupForSize(640, 480, 0.05f, 0.5f);
    EXPECT_TRUE(shapes->previewPixels.empty());
    auto* pixels = static_cast<unsigned char*>(KZMalloc(40 * 20 * 4));
    std::fill(pixels, pixels + 40 * 20 * 4, 200);
    TVX_GetBrushTileManager()->CreateBrushFromData(pixels, 40, 20, 4, nullptr);
    shapes->SetupForSize(640, 480, 0.05f, 0.5f);
    EXPECT_EQ(shapes->previewWidth, 32);
    EXPECT_EQ(shapes->previewHeight, 16);
    ASSERT_EQ(shapes->previewPixels.size(), 32u * 16u * 4u);
    EXPECT_EQ(shapes->previewPixels[0], 200);
    EXPECT_EQ(shapes->previewTexture, 0u);
}

TEST_F(BrushShape, TipSizes)
{
    Flat(64, 32, 200);
    // 0.001 of 640 pixels: one pixel holding 255.
    shapes->SetupForSize(640, 480, 0.001f, 0.1f);
    EXPECT_EQ(shapes->brushTip.width, 1);
    EXPECT_EQ(shapes->brushTip.pixels[0], 255);
    // The 2 : 1 shape keeps its proportion: 64 x 32 tip from a 640 x 480 viewport at 0.1.
    shapes->SetupForSize(640, 480, 0.1f, 0.1f);
    EXPECT_EQ(shapes->brushTip.width, 64);
    EXPECT_EQ(shapes->brushTip.height, 32);
    EXPECT_EQ(shapes->strokeOverlay.width, 640);
    EXPECT_EQ(shapes->strokeOverlay.height, 480);
    // The first column and row sample half a pixel outside the first centre.
    EXPECT_EQ(shapes->brushTip.At(0, 5), 0);
    EXPECT_EQ(shapes->brushTip.At(5, 0), 0);
    EXPECT_EQ(shapes->brushTip.At(5, 5), 200);
    EXPECT_EQ(shapes->brushTip.At(63, 31), 200);  // sampled across the whole width
}

TEST_F(BrushShape, HardnessBoost)
{
    EXPECT_EQ(TVX_BrushShapeManager::HardnessBoost(1.0f), 255);
    EXPECT_EQ(TVX_BrushShapeManager::HardnessBoost(0.5f), 3);
    EXPECT_EQ(TVX_BrushShapeManager::HardnessBoost(0.0f), 0);
    Flat(16, 16, 40);
    shapes->SetupForSize(160, 160, 0.1f, 1.0f);
    EXPECT_EQ(shapes->hardTip.At(8, 8), 255);
    shapes->SetupForSize(160, 160, 0.1f, 0.5f);
    EXPECT_EQ(shapes->hardTip.At(8, 8), 160);  // x 4
    Flat(16, 16, 64);
    shapes->SetupForSize(160, 160, 0.1f, 0.5f);
    EXPECT_EQ(shapes->hardTip.At(8, 8), 255);
}

// A filled disc: the 13 cross-hair points, then the edge pixels in row order.
TEST_F(BrushShape, OutlineOfADisc)
{
    const int n = 32;
    std::vector<uint8_t> disc(n * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) disc[y * n + x] = std::hypot(x + 0.5f - 16, y + 0.5f - 16) < 12 ? 255 : 0;
    shapes->SetBrushShape(disc.data(), n, n);
    shapes->SetupForSize(320, 320, 0.1f, 0.1f);
    ASSERT_GT(shapes->outlinePoints.size(), 13u);
    const std::pair<int, int> cross[13] = {{0, 0}, {2, 0}, {-2, 0}, {0, 2}, {0, -2}, {4, 0}, {-4, 0},
                                           {0, 4}, {0, -4}, {6, 0}, {-6, 0}, {0, 6}, {0, -6}};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(shapes->outlinePoints[i], cross[i]);
    const TVX_ByteImage& tip = shapes->brushTip;
    for (size_t i = 13; i < shapes->outlinePoints.size(); ++i) {
        auto [dx, dy] = shapes->outlinePoints[i];
        int x = dx + tip.width / 2, y = dy + tip.height / 2;
        ASSERT_GE(tip.At(x, y), 2);
        bool edge = x == 0 || y == 0 || x == tip.width - 1 || y == tip.height - 1 || tip.At(x - 1, y) < 2 ||
                    tip.At(x + 1, y) < 2 || tip.At(x, y - 1) < 2 || tip.At(x, y + 1) < 2;
        EXPECT_TRUE(edge) << x << "," << y;
        if (i > 13) {
            EXPECT_GE(dy, shapes->outlinePoints[i - 1].second);  // row order
        }
    }
}

TEST_F(BrushShape, ValidityFollowsToolAndViewport)
{
    Flat(8, 8, 255);
    TVX_Viewport* viewport = viewports->CurrentViewport();
    TVX_Tool* tool = Tools()->currentTool;
    shapes->SetupOverlayAndBrushShape(viewport, tool->GetSize(), tool->GetHardness());
    EXPECT_TRUE(shapes->IsOverlayValid());
    float saved = tool->GetSize();
    tool->SetSize(saved + 0.01f);
    EXPECT_FALSE(shapes->IsOverlayValid());
    tool->SetSize(saved);
    shapes->SetupOverlayAndBrushShape(viewport, tool->GetSize(), tool->GetHardness());
    Tools()->ChangeTool(nullptr, nullptr, nullptr);
    EXPECT_FALSE(shapes->IsOverlayValid());  // no current tool: not valid
    Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
}

// The overlay a running stroke stamps into is neither resized nor cleared.
TEST_F(BrushShape, OverlayKeptWhilePainting)
{
    Flat(8, 8, 255);
    shapes->SetupForSize(100, 50, 0.1f, 0.1f);
    shapes->strokeOverlay.At(10, 10) = 77;
    Tools()->SetPaintingFlag(true);
    shapes->SetupForSize(200, 80, 0.2f, 0.1f);
    EXPECT_EQ(shapes->strokeOverlay.width, 100);
    EXPECT_EQ(shapes->strokeOverlay.At(10, 10), 77);
    Tools()->SetPaintingFlag(false);
    shapes->SetupForSize(200, 80, 0.2f, 0.1f);
    EXPECT_EQ(shapes->strokeOverlay.width, 200);
}

TEST_F(BrushShape, MirrorAndGrow)
{
    // A brush becoming current sets the overlay up for the viewport; the
    // small overlay below replaces it.
    Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Paint Brush"));
    shapes->strokeOverlay.Resize(5, 3);
    shapes->strokeOverlay.At(0, 0) = 9;
    shapes->strokeOverlay.At(4, 2) = 5;
    TVX_ByteImage before = shapes->strokeOverlay;
    shapes->MirrorOverlay();  // both mirror flags off
    EXPECT_EQ(shapes->strokeOverlay.pixels, before.pixels);
    shapes->GrowOverlayAlphaMap(0);
    EXPECT_EQ(shapes->strokeOverlay.pixels, before.pixels);

    Tools()->MirrorX = true;
    shapes->MirrorOverlay();
    EXPECT_EQ(shapes->strokeOverlay.At(4, 0), 9);
    EXPECT_EQ(shapes->strokeOverlay.At(0, 2), 5);
    EXPECT_EQ(shapes->strokeOverlay.At(2, 1), 0);
    shapes->GrowOverlayAlphaMap(1);
    EXPECT_EQ(shapes->strokeOverlay.At(1, 1), 9);
    EXPECT_EQ(shapes->strokeOverlay.At(2, 1), 0);
    EXPECT_EQ(shapes->strokeOverlay.At(3, 0), 9);
    Tools()->MirrorX = false;
    Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
}

}  // namespace

namespace {

TEST(BrushPreview, SideIsTheLargestPowerOfTwoUpTo512)
{
    const std::pair<int, int> cases[] = {{1, 1}, {2, 2}, {3, 2}, {6, 4}, {300, 256}, {512, 512}, {600, 512}, {5000, 512}};
    for (auto [n, side] : cases) EXPECT_EQ(TVX_BrushShapeManager::PreviewSide(n), side) << n;
}

// A 6 x 2 image (red 10 x column, green 100 + 50 x row, blue 7) gives a
// 4 x 2 preview sampled at x = 1.5 x column, y = row: odd columns mix two
// pixels half and half. Alpha is 127 where the tip, sampled at the same
// fraction of its size, is non-zero.
TEST(BrushPreview, ColourBilinearAndAlphaFromTheTip)
{
    std::vector<uint8_t> rgba;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 6; ++column)
            rgba.insert(rgba.end(), {static_cast<uint8_t>(10 * column), static_cast<uint8_t>(100 + 50 * row), 7, 99});
    TVX_ByteImage tip;
    tip.Resize(8, 8);
    tip.At(2, 0) = 1;  // column 1 of the preview (u 0.25), row 0
    tip.At(6, 4) = 200;  // column 3 (u 0.75), row 1 (v 0.5)
    std::vector<uint8_t> out;
    int tw = 0, th = 0;
    TVX_BrushShapeManager::ComputePreviewBrushImageTip(rgba.data(), 6, 2, tip, out, tw, th);
    ASSERT_EQ(tw, 4);
    ASSERT_EQ(th, 2);
    const uint8_t expected[2][4][4] = {{{0, 100, 7, 0}, {15, 100, 7, 127}, {30, 100, 7, 0}, {45, 100, 7, 0}},
                                       {{0, 150, 7, 0}, {15, 150, 7, 0}, {30, 150, 7, 0}, {45, 150, 7, 127}}};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(out[(static_cast<size_t>(row) * 4 + column) * 4 + k], expected[row][column][k])
                    << row << " " << column << " " << k;
}

}  // namespace
