// The texture picker: the block cut from the viewport's render at the
// release, clipped to the viewport and to the render, masked by a freehand
// loop, and feathered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "core/TKZMLanguage.h"
#include "mesh/TKZMImageMap.h"
#include "paint/PaintTestScene.h"
#include "paint/TVX_PaintBrushes.h"
#include "render/raster/TVX_RenderSetup.h"
#include "support/ScopedPool.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/TVX_Parameter.h"

namespace {

constexpr int kMapW = 20, kMapH = 16;

struct TexturePicker : ToolsTest {
    void SetUp() override
    {
        ToolsTest::SetUp();
        sheet.Build(*viewports, kMapW, kMapH);
        Render(kMapW, kMapH);
        tiles = TVX_GetBrushTileManager();
        tiles->HasBrushImage = false;
        Tools()->ChangeTool(nullptr, nullptr, &picker);
        picker.feather = 0.0f;
    }
    void TearDown() override
    {
        Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
        ToolsTest::TearDown();
    }
    // Lit RGBA and unlit RGB renders of w x h, every pixel its own values.
    void Render(int w, int h)
    {
        TVX_RenderSetup* setup = sheet.viewport->RenderSetup;
        setup->ColorImage.SetDimensions(w, h, 4);
        setup->PixelColorImage.SetDimensions(w, h, 3);
        for (int i = 0; i < w * h; ++i) {
            for (int c = 0; c < 4; ++c) setup->ColorImage.pixels[i * 4 + c] = Lit(i % w, i / w, c);
            for (int c = 0; c < 3; ++c) setup->PixelColorImage.pixels[i * 3 + c] = Unlit(i % w, i / w, c);
        }
    }
    static uint8_t Lit(int x, int y, int c) { return uint8_t(c == 3 ? 100 + x * 7 + y : x * 11 + y * 3 + c * 40); }
    static uint8_t Unlit(int x, int y, int c) { return uint8_t(x * 5 + y * 13 + c * 60); }
    // Pixel (column, row) as a normalised position at the pixel's middle.
    float U(float column) const { return (column + 0.5f) * 2.0f / kMapW - 1.0f; }
    float V(float row) const { return (row + 0.5f) * 2.0f / kMapH - 1.0f; }
    bool Drag(float x0, float y0, float x1, float y1, std::initializer_list<std::pair<float, float>> motion = {})
    {
        picker.OnMouse(sheet.mesh, sheet.viewport, 0, 0, x0, y0);
        for (auto [x, y] : motion) picker.OnMotion(sheet.mesh, sheet.viewport, x, y);
        return picker.OnMouse(sheet.mesh, sheet.viewport, 0, 1, x1, y1);
    }
    const uint8_t* Brush(int c, int r) const
    {
        return tiles->BrushImage.GetPixels() + (size_t(r) * tiles->BrushImage.GetWidth() + c) * 4;
    }
    PaintSheet sheet;
    TVX_TextureGrabberBrush picker;
    TVX_BrushTileManager* tiles = nullptr;
};

// The rectangle between press and release, either way round, clipped to
// the viewport; colours from the unlit render, alpha from the lit one.
TEST_F(TexturePicker, RectangleBlocks)
{
    struct Case {
        float x0, y0, x1, y1;
        bool unlit;
        int left, bottom, width, height;
    } cases[] = {
        {U(3), V(2), U(9), V(7), true, 3, 2, 7, 6},
        {U(9), V(7), U(3), V(2), true, 3, 2, 7, 6},
        {U(12), V(10), U(30), V(-5), false, 12, 0, 8, 11},  // clipped at the right and bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1);
        picker.pickUnlitColors = c.unlit;
        commands.clear();
        ASSERT_TRUE(Drag(c.x0, c.y0, c.x1, c.y1));
        ASSERT_TRUE(tiles->HasBrushImage);
        ASSERT_EQ(tiles->BrushImage.GetWidth(), c.width);
        ASSERT_EQ(tiles->BrushImage.GetHeight(), c.height);
        EXPECT_FLOAT_EQ(tiles->BrushTextureAspect, float(c.width) / c.height);
        for (int r = 0; r < c.height; ++r)
            for (int k = 0; k < c.width; ++k) {
                const int x = c.left + k, y = c.bottom + r;
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(Brush(k, r)[ch], c.unlit ? Unlit(x, y, ch) : Lit(x, y, ch)) << k << ", " << r;
                ASSERT_EQ(Brush(k, r)[3], Lit(x, y, 3));
            }
        EXPECT_EQ(commands, (std::vector<int>{12016, 15001}));
    }
}

// A click, a one-pixel strip or a block wholly outside picks nothing; nor
// does a lit render that is not RGBA.
TEST_F(TexturePicker, BlocksUnderTwoByTwoAndNonRgbaRendersPickNothing)
{
    for (auto [x0, y0, x1, y1] : {std::tuple{U(4), V(4), U(4), V(4)}, {U(4), V(4), U(9), V(4)},
                                  {U(25), V(3), U(30), V(9)}}) {
        EXPECT_FALSE(Drag(x0, y0, x1, y1));
        EXPECT_FALSE(tiles->HasBrushImage);
    }
    sheet.viewport->RenderSetup->ColorImage.SetDimensions(kMapW, kMapH, 3);
    EXPECT_FALSE(Drag(U(2), V(2), U(8), V(8)));
    EXPECT_FALSE(tiles->HasBrushImage);
    sheet.viewport->DisplayMode = 2;
    messages.clear();
    EXPECT_FALSE(Drag(U(2), V(2), U(8), V(8)));
    EXPECT_EQ(messages, (std::vector<std::string>{std::string("! ") + Lang.GetText(1075)}));
}

// A render older than a resize (smaller than the viewport): the block stays
// within it.
TEST_F(TexturePicker, TheBlockStaysWithinASmallerRender)
{
    Render(10, 8);
    ASSERT_TRUE(Drag(U(6), V(5), U(18), V(14)));
    EXPECT_EQ(tiles->BrushImage.GetWidth(), 4);   // columns 6..9
    EXPECT_EQ(tiles->BrushImage.GetHeight(), 3);  // rows 5..7
    EXPECT_EQ(Brush(3, 2)[0], Unlit(9, 7, 0));
}

// Freehand: the loop's box, pixels outside the loop transparent.
TEST_F(TexturePicker, FreehandLoopMasksTheBox)
{
    picker.freehand = true;
    // A right triangle with corners at pixel positions (2.5, 2.5), (17.5, 2.5), (2.5, 13.5).
    ASSERT_TRUE(Drag(U(2), V(2), U(2), V(2), {{U(2), V(2)}, {U(17), V(2)}, {U(2), V(13)}}));
    ASSERT_EQ(tiles->BrushImage.GetWidth(), 16);
    ASSERT_EQ(tiles->BrushImage.GetHeight(), 12);
    int inside = 0;
    for (int r = 0; r < 12; ++r)
        for (int k = 0; k < 16; ++k) {
            // The hypotenuse: 11 x + 15 y = 11 x 17.5 + 15 x 2.5.
            const int x = 2 + k, y = 2 + r;
            const double side = (11.0 * x + 15.0 * y - 230.0) / std::hypot(11.0, 15.0);
            if (std::fabs(side) < 1.0) continue;  // near the loop: either way
            const bool in = x > 2.5 && y > 2.5 && side < 0;
            inside += in;
            EXPECT_EQ(Brush(k, r)[3], in ? Lit(x, y, 3) : 0) << x << ", " << y;
        }
    EXPECT_GT(inside, 40);
}

// Feather: r = int(int(diagonal) x Feather) passes of colour spreading
// (alpha kept) and of a 3 x 3 box blur over alpha, each sum over 9.
TEST_F(TexturePicker, FeatheredAlpha)
{
    picker.feather = 0.2f;  // an 11 x 9 block: int(12.8) = 12, 2.4: two passes
    ASSERT_TRUE(Drag(U(4), V(3), U(14), V(11)));
    const int w = 11, h = 9;
    std::vector<int> alpha(w * h);
    for (int r = 0; r < h; ++r)
        for (int k = 0; k < w; ++k) alpha[r * w + k] = Lit(4 + k, 3 + r, 3);
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<int> next(w * h);
        for (int r = 0; r < h; ++r)
            for (int k = 0; k < w; ++k) {
                int sum = 0;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dk = -1; dk <= 1; ++dk)
                        if (r + dr >= 0 && r + dr < h && k + dk >= 0 && k + dk < w) sum += alpha[(r + dr) * w + k + dk];
                next[r * w + k] = sum / 9;
            }
        alpha = next;
    }
    for (int r = 0; r < h; ++r)
        for (int k = 0; k < w; ++k) {
            ASSERT_EQ(Brush(k, r)[3], alpha[r * w + k]) << k << ", " << r;
        }
    EXPECT_EQ(alpha[4 * w + 5], Lit(9, 7, 3));  // the middle keeps its alpha (a plane averages to itself)
}

// The pooled feather gives the bytes of the image map's own passes, on any
// pool size, for blocks with transparent holes and partial alpha, and for
// blocks of wide opaque and clear areas (a soft-edged disc cut from noise),
// where only the pixels near the edge change.
TEST(FeatherBrushBlock, SameBytesAsTheImageMapPasses)
{
    for (auto [w, h, radius] : {std::tuple{1, 1, 1}, {2, 7, 1}, {13, 9, 2}, {40, 33, 5}, {64, 3, 3}, {70, 45, 4}})
    for (bool disc : {false, true}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h << " radius " << radius << (disc ? " disc" : " holes"));
        std::vector<uint8_t> block(size_t(w) * h * 4);
        unsigned s = 7u * w + h;
        for (size_t i = 0; i < block.size(); ++i) {
            s = s * 1103515245u + 12345u;
            block[i] = uint8_t(s >> 16);
        }
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            const int x = int(i % w), y = int(i / w);
            const float d = std::hypot(x - 0.4f * w, y - 0.5f * h) - 0.3f * std::min(w, h);
            if (disc)
                block[i * 4 + 3] = d < -1.0f ? 255 : (d > 1.0f ? 0 : uint8_t(127.5f - 127.0f * d));
            else if (i % 3 == 0)
                block[i * 4 + 3] = 0;  // holes
        }
        TKZMImageMap reference;
        ASSERT_TRUE(reference.CreateWithPixelData(block.data(), w, h, 4, false));
        reference.BleedColorsInNullAlphaZone(radius);
        reference.BlurAlphaMap(radius);
        const std::vector<uint8_t> want(reference.GetPixels(), reference.GetPixels() + block.size());
        for (int slots : {1, 2, 8}) {
            SCOPED_TRACE(slots);
            ScopedPool pool(slots);
            std::vector<uint8_t> got = block;
            TVX_FeatherBrushBlock(got.data(), w, h, radius);
            EXPECT_EQ(got, want);
        }
    }
}

TEST_F(TexturePicker, ParametersAndTheFactory)
{
    picker.ClearParameters();
    picker.UpdateParameters();
    ASSERT_EQ(picker.parameters.Count(), 3);
    EXPECT_STREQ(picker.parameters[0]->GetName(), Lang.GetText(1466));
    EXPECT_STREQ(picker.parameters[1]->GetName(), Lang.GetText(1468));
    EXPECT_STREQ(picker.parameters[2]->GetName(), Lang.GetText(998));
    EXPECT_FALSE(picker.DrawsOwnMouseCursor());
    std::unique_ptr<TVX_Tool> tool(TVX_CreatePaintBrush("TVX_TextureGrabberBrush"));
    EXPECT_NE(dynamic_cast<TVX_TextureGrabberBrush*>(tool.get()), nullptr);
}

}  // namespace
