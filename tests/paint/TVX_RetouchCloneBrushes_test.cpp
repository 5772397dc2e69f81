// The retouch brush (Blur, Smudge, Pixel Blur) and the clone brush: their
// sources, indexed by the rendered image's own size, which differs from the
// viewport's when Resolution is not 1 or after a resize; and the clone
// brush's reference point and offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_TouchupRenderManager.h"
#include "core/memory/KZMMemory.h"
#include "core/TKZMLanguage.h"
#include "paint/PaintTestScene.h"
#include "paint/TVX_BlendDispatch.h"
#include "paint/TVX_PaintBrushes.h"
#include "render/raster/TVX_RenderSetup.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/TVX_Parameter.h"

namespace retouch_clone_brushes_test {

constexpr int kW = 40, kH = 30;  // the viewport

struct RetouchClone : ToolsTest {
    void SetUp() override
    {
        ToolsTest::SetUp();
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_None);
        sheet.Build(*viewports, kW, kH);
        TVX_TouchupBrush::paintApplication = [this](TVX_TouchupBrush&, TVX_Mesh*, TVX_Viewport*) {
            ++applications;
            return true;
        };
        CloneRefPointSet = CloneOffsetDetermined = CloneRefPointSetInThisMouseAction = false;
    }
    void TearDown() override
    {
        OS.SetAltHeld(false);
        TVX_TouchupBrush::paintApplication = nullptr;
        ForgetTheTestsToolAndUseThePicker();
        ToolsTest::TearDown();
    }
    // An RGBA picture of w x h, every pixel its own colour, depth 0 on the
    // left quarter (background).
    static void Picture(TVX_RenderImage& image, TVX_DepthBuffer& depth, int w, int h, int bpp)
    {
        image.SetDimensions(w, h, bpp);
        depth.Resize(w, h);
        for (int i = 0; i < w * h; ++i) {
            for (int c = 0; c < bpp; ++c) image.pixels[i * bpp + c] = uint8_t(i * 7 + c * 31);
            depth.GetDataFloat()[i] = (i % w) < w / 4 ? 0.0f : 1.0f;
        }
    }
    static TVX_RenderSetup* TouchupSetup() { return TVX_Hub()->TouchupRenderManager()->GetRenderSetup(); }
    bool Press(TVX_Tool& tool, float x, float y)
    {
        return Tools()->Input().Press(&tool, sheet.mesh, sheet.viewport, 0, x, y, false, false);
    }
    void Release(float x, float y) { Tools()->Input().Release(x, y); }
    PaintSheet sheet;
    int applications = 0;
};

TEST_F(RetouchClone, RetouchBlendsSpacingAndSources)
{
    TVX_RetouchBrush retouch;
    EXPECT_STREQ(retouch.GetName(), "Retouch Brush");
    EXPECT_EQ(retouch.GetMinBlendType(), 2);
    EXPECT_EQ(retouch.GetMaxBlendType(), 4);
    EXPECT_EQ(retouch.GetTrueBlendType(), 2);
    PaintBrushStepPercent = 0.3f;
    for (int blend : {2, 3, 4}) {
        SCOPED_TRACE(blend);
        retouch.SetBlendType(blend);
        retouch.ClearParameters();
        retouch.UpdateParameters();
        EXPECT_EQ(retouch.GetStepPercent(), blend == 3 ? 0.01f : 0.3f);
        EXPECT_EQ(retouch.FindParameter(&PaintBrushStepPercent)->DisplayEnabled(), blend != 3);
        EXPECT_EQ(retouch.WorkhorseRequiresColorBlending(), blend == 3);
        EXPECT_EQ(retouch.DoDrawGenericOverlayToolSpecific(), blend != 3);
        EXPECT_FALSE(retouch.UsingBrushImage());
    }
    PaintBrushStepPercent = 0.1f;
    // Pixel Blur reads no screen source and asks for no render.
    EXPECT_FALSE(retouch.DoRenderCurrentViewport());
    EXPECT_EQ(retouch.GetStrokeSourceImage().pixels, nullptr);
}

// The Smudge sources with a render twice the viewport's size: the tip patch
// is placed on the render, and the source is the render with background
// pixels next to the figure taking their foreground neighbours' mean.
TEST_F(RetouchClone, SmudgeImageIsIndexedByTheRendersOwnSize)
{
    constexpr int w = 2 * kW, h = 2 * kH;
    TVX_RenderSetup* setup = TouchupSetup();
    ASSERT_NE(setup, nullptr);
    Picture(setup->ColorImage, setup->DepthBuffer, w, h, 4);
    TVX_RetouchBrush retouch;
    retouch.SetBlendType(3);
    Tools()->ChangeTool(nullptr, nullptr, &retouch);
    for (auto [fx, fy] : {std::pair{0.5f, 0.25f}, {-0.99f, -0.99f}, {0.97f, 0.9f}}) {
        SCOPED_TRACE(testing::Message() << fx << ", " << fy);
        retouch.currentX = fx;
        retouch.currentY = fy;
        retouch.GenerateSmudgeImage(sheet.viewport);
        const TVX_ByteImage& tip = TVX_GetBrushShapeManager()->brushTip;
        ASSERT_GT(tip.width, 1);
        ASSERT_EQ(retouch.tipImage.width, tip.width);
        const int left = int((fx + 1) / 2 * w - float(tip.width / 2)), top = int((fy + 1) / 2 * h - float(tip.height / 2));
        const int x0 = std::max(left, 0), y0 = std::max(top, 0);
        for (int y = y0; y < std::min(top + tip.height, h); ++y)
            for (int x = x0; x < std::min(left + tip.width, w); ++x) {
                const uint8_t* want = &setup->ColorImage.pixels[(y * w + x) * 4];
                const uint8_t* got = retouch.tipImage.At(x - x0, y - y0);
                ASSERT_EQ(got[0], want[0]) << x << ", " << y;
                ASSERT_EQ(got[2], want[2]);
                ASSERT_EQ(got[3], x < w / 4 ? 0 : 255);
                ASSERT_EQ(*retouch.tipAlphaImage.At(x - x0, y - y0), want[3]);
            }
    }
    ASSERT_EQ(retouch.sourceImage.width, w);
    ASSERT_EQ(retouch.sourceImage.height, h);
    ASSERT_EQ(retouch.coverageImage.width, w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &setup->ColorImage.pixels[(y * w + x) * 4];
            const uint8_t* got = retouch.sourceImage.At(x, y);
            if (x == w / 4 - 1) {
                // Next to the figure: the mean of the foreground neighbours in column w / 4.
                int sum = 0, n = 0;
                for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny, ++n)
                    sum += setup->ColorImage.pixels[(ny * w + w / 4) * 4];
                ASSERT_EQ(got[0], sum / n) << x << ", " << y;
            } else {
                ASSERT_EQ(got[0], p[0]) << x << ", " << y;
            }
            ASSERT_EQ(got[3], p[3]);
            ASSERT_EQ(*retouch.coverageImage.At(x, y), p[3]);
        }
    EXPECT_EQ(retouch.GetStrokeSourceImage().width, w);
}

// ALT-click sets the reference; the first stroke fixes the offset, which
// later strokes keep; a stroke without a reference warns and paints nothing.
TEST_F(RetouchClone, CloneReferencePointAndOffset)
{
    TVX_CloneBrush clone;
    Tools()->ChangeTool(nullptr, nullptr, &clone);
    EXPECT_EQ(clone.GetTrueBlendType(), 44);
    messages.clear();
    Press(clone, 0.0f, 0.0f);
    Release(0.0f, 0.0f);
    EXPECT_EQ(messages, (std::vector<std::string>{std::string("! ") + Lang.GetText(410)}));
    EXPECT_EQ(applications, 0);
    OS.SetAltHeld(true);
    Press(clone, 0.5f, 0.25f);
    Release(0.5f, 0.25f);
    OS.SetAltHeld(false);
    EXPECT_TRUE(CloneRefPointSet);
    EXPECT_FALSE(CloneOffsetDetermined);
    EXPECT_EQ(applications, 0);  // the release of the reference click does not paint
    EXPECT_TRUE(Press(clone, -0.25f, 0.0f));
    Release(-0.25f, 0.0f);
    EXPECT_EQ(applications, 1);
    EXPECT_FLOAT_EQ(clone.brushImageOffset[0], 0.75f);
    EXPECT_FLOAT_EQ(clone.brushImageOffset[1], 0.25f);
    EXPECT_TRUE(Press(clone, 0.1f, -0.3f));
    Release(0.1f, -0.3f);
    EXPECT_EQ(applications, 2);
    EXPECT_FLOAT_EQ(clone.brushImageOffset[0], 0.75f);
    EXPECT_FLOAT_EQ(clone.brushImageOffset[1], 0.25f);
    clone.ClearParameters();
    clone.UpdateParameters();
    EXPECT_EQ(clone.FindParameter(reinterpret_cast<const void*>(&TVX_BlendType_ListFunc)), nullptr);
    EXPECT_NE(clone.FindParameter(&ProjectionMultiplier), nullptr);
}

// The preview source: the unlit render shifted cyclically by the offset,
// sized and indexed by the render, here smaller than the viewport (resized
// since the render was made).
TEST_F(RetouchClone, CloneImageIsTheRenderShiftedByTheOffset)
{
    TVX_RenderSetup* setup = sheet.viewport->RenderSetup;
    for (auto [w, h] : {std::pair{kW, kH}, {24, 18}, {56, 44}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        Picture(setup->PixelColorImage, setup->DepthBuffer, w, h, 3);
        TVX_CloneBrush clone;
        clone.brushImageOffset[0] = -0.5f;  // ox = 0.75
        clone.brushImageOffset[1] = 0.25f;  // oy = 0.125
        clone.GenerateCloneImage();
        ASSERT_EQ(clone.sourceImage.width, w);
        ASSERT_EQ(clone.sourceImage.height, h);
        const int dx = int(w * 0.75f), dy = int(h * 0.125f);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const int cs = (c + dx) % w, rs = (r + dy) % h;
                const uint8_t* want = &setup->PixelColorImage.pixels[(rs * w + cs) * 3];
                const uint8_t* got = clone.sourceImage.At(c, r);
                ASSERT_EQ(got[0], want[0]) << c << ", " << r;
                ASSERT_EQ(got[1], want[1]);
                ASSERT_EQ(got[3], (c >= w / 4 && cs >= w / 4) ? 255 : 0);
            }
    }
}

// Drawing at the pointer shows the brush image only when the brush says it
// can: never for the clone's own blend (44), for blend 0 with a stamped
// brush image, not with a tiled one.
TEST_F(RetouchClone, CloneShowsTheBrushImageOnlyWhenItCan)
{
    struct Recording : TVX_CloneBrush {
        void DisplayBrushImage(TVX_Viewport*, float x, float y) override { shownAt.push_back({x, y}); }
        std::vector<std::pair<float, float>> shownAt;
    };
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    const bool tiledBefore = tiles->TileBrushTexture;
    auto* pixels = static_cast<unsigned char*>(KZMalloc(8 * 8 * 4));
    std::fill(pixels, pixels + 8 * 8 * 4, 200);
    tiles->CreateBrushFromData(pixels, 8, 8, 4, nullptr);
    struct Row {
        int blend;
        bool tiled;
        bool shown;
    };
    for (const Row& row : {Row{44, false, false}, Row{0, false, true}, Row{0, true, false}}) {
        SCOPED_TRACE(testing::Message() << "blend " << row.blend << (row.tiled ? " tiled" : " stamped"));
        Recording clone;
        clone.SetBlendType(row.blend);
        tiles->TileBrushTexture = row.tiled;
        ASSERT_EQ(clone.CanDisplayBrushImage(), row.shown);
        clone.DrawBrushShapeEtc(sheet.viewport, 0.25f, -0.5f);
        if (row.shown) {
            EXPECT_EQ(clone.shownAt, (std::vector<std::pair<float, float>>{{0.25f, -0.5f}}));
        } else {
            EXPECT_TRUE(clone.shownAt.empty());
        }
    }
    tiles->TileBrushTexture = tiledBefore;
    tiles->HasBrushImage = false;
}

TEST_F(RetouchClone, TheFactoryBuildsThem)
{
    std::unique_ptr<TVX_Tool> retouch(TVX_CreatePaintBrush("TVX_RetouchBrush"));
    std::unique_ptr<TVX_Tool> clone(TVX_CreatePaintBrush("TVX_CloneBrush"));
    EXPECT_NE(dynamic_cast<TVX_RetouchBrush*>(retouch.get()), nullptr);
    EXPECT_NE(dynamic_cast<TVX_CloneBrush*>(clone.get()), nullptr);
}

}  // namespace retouch_clone_brushes_test
