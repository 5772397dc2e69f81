// The touch-up brush's small drawings at the pointer under a real (virtual)
// display: the brush image (the preview tip, blended at the brush's
// strength) and the reference cross-hairs, whose two arms are as long in
// pixels on a viewport wider than high.
#include "core/memory/KZMMemory.h"
#include "paint/TVX_TouchupBrush.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/ToolsGLFixture.h"

namespace {

struct TouchupDrawingGL : ToolsGLTest {
    void TearDown() override
    {
        TVX_GetBrushTileManager()->HasBrushImage = false;
        PaintBrushStrength = 1.0f;
        ToolsTest::TearDown();
    }
    TVX_TouchupBrush brush;
};

// Consecutive pixels of `shade` from (x, y) on in direction (dx, dy).
int RunOf(int x, int y, int dx, int dy, const std::vector<unsigned char>& shade)
{
    int n = 0;
    while (ToolsGLTest::Pixel(x + dx * (n + 1), y + dy * (n + 1)) == shade) ++n;
    return n;
}

// Opaque: a white cross over a black one three pixels wide; both arms span
// 0.1 of the viewport's width (16 pixels), the vertical one too on this
// 320 x 240 viewport. Translucent: both passes at half strength.
TEST_F(TouchupDrawingGL, CrossHairsArmsAreEquallyLongInPixels)
{
    const int cx = W / 2, cy = H / 2;
    const float x = Centre(cx, W), y = Centre(cy, H);
    const std::vector<unsigned char> white = {255, 255, 255}, black = {0, 0, 0};
    brush.DrawReferenceCrossHairs(viewport, x, y, false);
    glFinish();
    EXPECT_EQ(Pixel(cx, cy), white);
    // One end of each segment is drawn and the other left out, so an arm
    // is 8 pixels on one side of the centre and 7 on the other.
    const int across = RunOf(cx, cy, 1, 0, white) + 1 + RunOf(cx, cy, -1, 0, white);
    const int up = RunOf(cx, cy, 0, 1, white) + 1 + RunOf(cx, cy, 0, -1, white);
    EXPECT_EQ(across, 16);
    EXPECT_EQ(up, across);
    // The black pass lies under the white, one pixel beside it.
    EXPECT_EQ(Pixel(cx + 4, cy + 1), black);
    EXPECT_EQ(Pixel(cx + 1, cy - 4), black);
    EXPECT_EQ(Pixel(cx + 4, cy + 3), grey);
    EXPECT_EQ(Pixel(cx + 14, cy), grey);
    EXPECT_EQ(Pixel(cx, cy + 14), grey);

    glClear(GL_COLOR_BUFFER_BIT);
    brush.DrawReferenceCrossHairs(viewport, x, y, true);
    glFinish();
    // Half black over the grey beside the arm, half white over that on it.
    for (unsigned char c : Pixel(cx + 4, cy + 1)) EXPECT_NEAR(c, grey[0] / 2, 2);
    for (unsigned char c : Pixel(cx, cy + 3)) EXPECT_NEAR(c, 255 / 2 + grey[0] / 4, 2);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

// The preview tip (the brush image where the tip covers, alpha 127) drawn
// over the tip's box at the pointer with the brush's strength: a plain brush
// image shows blended with the grey inside the box and nothing outside.
// Without a preview texture nothing is drawn.
TEST_F(TouchupDrawingGL, BrushImageAtThePointer)
{
    TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
    std::vector<uint8_t> flat(16 * 16, 255);
    shapes->SetBrushShape(flat.data(), 16, 16);
    const int cx = W / 2, cy = H / 2;
    ASSERT_EQ(shapes->previewTexture, 0u);
    brush.DisplayBrushImage(viewport, 0.0f, 0.0f);
    glFinish();
    EXPECT_EQ(Pixel(cx, cy), grey);

    auto* pixels = static_cast<unsigned char*>(KZMalloc(32 * 32 * 4));
    const unsigned char colour[4] = {200, 40, 10, 255};
    for (int i = 0; i < 32 * 32; ++i) std::copy(colour, colour + 4, pixels + 4 * i);
    TVX_GetBrushTileManager()->CreateBrushFromData(pixels, 32, 32, 4, nullptr);
    shapes->SetupForSize(W, H, 0.1f, 1.0f);
    ASSERT_NE(shapes->previewTexture, 0u);
    const int halfW = shapes->illustratedTip.width / 2, halfH = shapes->illustratedTip.height / 2;
    ASSERT_GT(halfW, 4);
    ASSERT_GT(halfH, 4);
    for (float strength : {1.0f, 0.5f}) {
        SCOPED_TRACE(strength);
        PaintBrushStrength = strength;
        glClear(GL_COLOR_BUFFER_BIT);
        brush.DisplayBrushImage(viewport, 0.0f, 0.0f);
        glFinish();
        const float alpha = 127.0f / 255.0f * strength;
        for (auto [x, y] : {std::pair{cx, cy}, std::pair{cx + halfW - 2, cy}, std::pair{cx, cy - halfH + 2}}) {
            const std::vector<unsigned char> p = Pixel(x, y);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], colour[c] * alpha + grey[c] * (1.0f - alpha), 2.0f) << x << ", " << y;
        }
        for (auto [x, y] : {std::pair{cx + halfW + 2, cy}, std::pair{cx, cy + halfH + 2}, std::pair{cx - halfW - 2, cy}})
            EXPECT_EQ(Pixel(x, y), grey) << x << ", " << y;
    }
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

}  // namespace
