#include <set>

#include "core/KZMMath.h"
#include "paint/PaintTestScene.h"
#include "paint/TVX_PaintSamplers.h"
#include "paint/TVX_TouchupBrush.h"
#include "render/raster/TVX_DepthBuffer.h"
#include "render/raster/TVX_RenderSetup.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_BrushTileManager.h"

namespace {

TEST(PaintSamplers, ClampWrapAndBlend)
{
    // A 2 x 2 RGBA image: (0,0) 0, (1,0) 100, (0,1) 200, (1,1) 40 in every channel.
    const uint8_t image[16] = {0, 0, 0, 0, 100, 100, 100, 100, 200, 200, 200, 200, 40, 40, 40, 40};
    uint8_t out[4];
    struct Case {
        float x, y;
        int fast, repeat;
    };
    const Case cases[] = {
        {0.5f, 0.5f, 0, 0},      // a texel centre
        {1.0f, 0.5f, 50, 50},    // halfway between (0,0) and (1,0)
        {1.5f, 0.5f, 100, 100},
        {1.9f, 0.5f, 100, 100},  // the last column blends with itself
        {-3.0f, 0.5f, 0, 0},     // clamped to the first column (wrapping is checked below)
        {0.5f, 1.5f, 200, 200},
        {1.0f, 1.0f, 85, 85},    // the four texels equally
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y);
        GetColorFromMap_RGBA_Fast(out, image, 2, 2, c.x, c.y);
        EXPECT_EQ(out[0], c.fast);
        if (c.x >= 0.0f) {
            GetColorFromMap_RGBA_Repeat(out, image, 2, 2, c.x, c.y);
            EXPECT_EQ(out[1], c.repeat);
        }
    }
    // Wrapping: x - 0.5 = -1.5 becomes 0.5, halfway between the two columns.
    GetColorFromMap_RGBA_Repeat(out, image, 2, 2, -1.0f, 0.5f);
    EXPECT_EQ(out[0], 50);
    GetColorFromMap_RGBA_Repeat(out, image, 2, 2, 4.5f, 0.5f);  // 4 wraps to 0
    EXPECT_EQ(out[0], 0);
    const uint8_t mask[4] = {1, 2, 3, 4};
    uint8_t m = 0;
    GetColorFromMap_Closest_Mask(&m, mask, 2, 2, -5.0f, 9.0f);
    EXPECT_EQ(m, 3);
    GetColorFromMap_Closest_Mask(&m, mask, 2, 2, 1.2f, 0.7f);
    EXPECT_EQ(m, 2);
}

// The depth-aware blur: a box over the 3 x 3 neighbourhood that never mixes
// across a depth step of 0.015, fading the alpha there; background pixels
// take the background colour with alpha 0.
TEST(PaintBlur, DepthAwareBoxBlur)
{
    // One row: background, three pixels at depth 0.5, one at 0.52.
    std::vector<uint8_t> pixels = {9, 9, 9, 9,     0, 0, 0, 255,     90, 90, 90, 255,
                                   0, 30, 60, 255, 200, 200, 200, 255};
    const float depth[5] = {0.0f, 0.5f, 0.5f, 0.5f, 0.52f};
    const uint8_t background[3] = {10, 20, 30};
    TVX_GenerateBlurredPixels(pixels.data(), 5, 1, 4, depth, 1, background);
    // The background pixel takes the background colour with alpha 0.
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), std::vector<uint8_t>({10, 20, 30, 0}));
    // Pixel 1: (0 + 90) / 2, the background neighbour adds nothing; the
    // depth step to it (0.5) takes the alpha.
    EXPECT_EQ(pixels[4], 45);
    EXPECT_EQ(pixels[7], 0);
    // Pixel 2: the mean of three pixels at one depth.
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 8, pixels.begin() + 12), std::vector<uint8_t>({30, 40, 50, 255}));
    // Pixel 3: the step of 0.02 to pixel 4 keeps it out and takes the alpha.
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 12, pixels.begin() + 16), std::vector<uint8_t>({45, 60, 75, 0}));
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 16, pixels.begin() + 20), std::vector<uint8_t>({200, 200, 200, 0}));

    // A depth step of 0.0125 mixes half: weight 1 - (0.0125 - 0.01) / 0.005 = 0.5.
    std::vector<uint8_t> pair = {0, 0, 0, 255, 90, 90, 90, 255};
    const float close[2] = {0.5f, 0.5125f};
    TVX_GenerateBlurredPixels(pair.data(), 2, 1, 4, close, 1, background);
    EXPECT_EQ(pair[0], 30);   // (0 + 0.5 x 90) / 1.5
    EXPECT_NEAR(pair[3], 128, 1);  // 0.5 x 255 = 127.5, give or take the float depth difference
    // Passes run in turn: two passes of a 3-pixel row spread further.
    std::vector<uint8_t> row = {0, 0, 0, 255, 0, 0, 0, 255, 240, 240, 240, 255};
    const float flat[3] = {0.5f, 0.5f, 0.5f};
    TVX_GenerateBlurredPixels(row.data(), 3, 1, 4, flat, 2, background);
    EXPECT_EQ(row[0], 40);  // pass 1: 0, 80, 120; pass 2: (0 + 80) / 2
    EXPECT_EQ(row[4], 67);  // (0 + 80 + 120) / 3 = 66.67
}

// The brush colour and its alpha factor by blend type.
TEST(PaintBrushColour, ByBlendType)
{
    TVX_TouchupBrush brush;
    float primary[3] = {0.2f, 0.4f, 0.6f}, secondary[3] = {0.9f, 0.8f, 0.7f};
    brush.primaryColor = primary;
    brush.secondaryColor = secondary;
    PaintBrushStrength = 0.05f;
    struct Case {
        int blend;
        float r, alpha;
    };
    const Case cases[] = {{0, 0.2f, 0.05f},  {45, 0.9f, 0.05f}, {26, 0.2f, 1.0f}, {39, 0.2f, 1.0f},
                          {2, 0.2f, 0.5f},   {12, 1.0f, 0.05f}, {33, 1.0f, 0.05f}, {42, 1.0f, 0.5f},
                          {8, 0.2f, 0.05f}};
    for (const Case& c : cases) {
        brush.SetBlendType(c.blend);
        float out[4];
        brush.GetBrushColor4(out);
        EXPECT_FLOAT_EQ(out[0], c.r) << c.blend;
        EXPECT_FLOAT_EQ(out[3], c.alpha) << c.blend;
    }
    PaintBrushStrength = 0.5f;
    brush.SetBlendType(2);
    float out[4];
    brush.GetBrushColor4(out);
    EXPECT_EQ(out[3], 1.0f);
    brush.SetBlendType(42);
    brush.GetBrushColor4(out);
    EXPECT_EQ(out[3], 1.0f);
    PaintBrushStrength = 1.0f;
}

// Noise moves the three channels of a pixel together by +a, -a or 0, with a
// = int(max(1, 20 x strength)), clamped to the byte.
TEST(PaintNoise, ChannelsMoveTogetherByTheAmount)
{
    const int w = 64, h = 16;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = static_cast<uint8_t>(i % 256);
        rgb[i + 1] = 128;
        rgb[i + 2] = i % 2 ? 255 : 0;
    }
    for (auto [strength, amount] : {std::pair{0.0f, 1}, {1.0f, 20}, {0.5f, 10}}) {
        SCOPED_TRACE(strength);
        TVX_PaintImage out;
        TVX_GenerateNoisePixels(out, rgb.data(), w, h, strength);
        ASSERT_EQ(out.bytesPerPixel, 4);
        std::set<int> moves;
        for (int i = 0; i < w * h; ++i) {
            const int move = out.pixels[i * 4 + 1] - 128;
            ASSERT_TRUE(move == 0 || move == amount || move == -amount) << move;
            moves.insert(move);
            EXPECT_EQ(out.pixels[i * 4], std::clamp(rgb[i * 3] + move, 0, 255));
            EXPECT_EQ(out.pixels[i * 4 + 2], std::clamp(rgb[i * 3 + 2] + move, 0, 255));
            EXPECT_EQ(out.pixels[i * 4 + 3], 255);
        }
        EXPECT_EQ(moves.size(), 3u);
    }
}

// The per-stamp steps on the stamping thread's colour image.
struct StampSteps : testing::Test {
    void SetUp() override { CreateDivideBy255Table(); }
    // One stamp of a 2 x 2 full tip whose left column is column 8 of a 16 x 4
    // colour image (left half red, right half blue), rows 1 and 2.
    void StampAt8()
    {
        TOverlay_StrokeSetup setup;
        setup.overlayWidth = 16;
        setup.overlayHeight = 4;
        setup.tip.Resize(2, 2, 1);
        std::fill(setup.tip.pixels.begin(), setup.tip.pixels.end(), 255);
        setup.hardness = 1.0f;
        setup.colourBlending = true;
        setup.colour.Resize(16, 4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x) {
                uint8_t* p = setup.colour.At(x, y);
                p[0] = x < 8 ? 255 : 0;
                p[2] = x < 8 ? 0 : 255;
                p[3] = 200;
            }
        setup.tipColour.Resize(2, 2, 4);
        for (size_t i = 0; i < setup.tipColour.pixels.size(); i += 4) {
            setup.tipColour.pixels[i + 1] = 250;  // green, opaque
            setup.tipColour.pixels[i + 3] = 255;
        }
        setup.tipColour.pixels[3] = 0;  // tip pixel (0, 0) transparent
        stamper.StartWithoutThread(setup);
        stamper.AddNewPointToWorkhorse({0.125f, 0.0f, 1.0f, 0});
        stamper.RunPass(true);
    }
    void TearDown() override { stamper.CleanupOverlayWorkhorse(); }
    TOverlay_Workhorse stamper;
};

TEST_F(StampSteps, SmudgePullsColourFromBehindTheStroke)
{
    StampAt8();
    ASSERT_EQ(stamper.StampCount(), 1);
    ASSERT_EQ(stamper.StampAlpha().size(), 4u);
    ASSERT_EQ(stamper.StampAlpha()[0], 1.0f);
    ASSERT_EQ(stamper.ColourImage().width, 16);
    // Moved right by a quarter of the width: the cells pick up colour 2 pixels to the left.
    OnOverlayBrushStepForSmudgeFunc(stamper, -0.125f, 0.0f, 0.125f, 0.0f);
    const TVX_PaintImage& c = stamper.ColourImage();
    for (int y = 1; y <= 2; ++y)
        for (int x = 8; x <= 9; ++x) {
            EXPECT_EQ(c.At(x, y)[0], 255) << x << " " << y;
            EXPECT_EQ(c.At(x, y)[2], 0);
        }
    EXPECT_EQ(c.At(10, 1)[2], 255);  // outside the tip
    EXPECT_EQ(c.At(8, 0)[2], 255);
    // Without motion nothing changes.
    StampAt8();
    const std::vector<uint8_t> before = stamper.ColourImage().pixels;
    OnOverlayBrushStepForSmudgeFunc(stamper, 0.125f, 0.0f, 0.125f, 0.0f);
    EXPECT_EQ(stamper.ColourImage().pixels, before);
}

TEST_F(StampSteps, BrushImageStepLaysTheTipColour)
{
    StampAt8();
    OnOverlayBrushStepForBrushImageFunc(stamper, 0.125f, 0.0f, 0.125f, 0.0f);
    const TVX_PaintImage& c = stamper.ColourImage();
    EXPECT_EQ(c.At(9, 1)[1], 250);
    EXPECT_EQ(c.At(9, 1)[2], 0);
    EXPECT_EQ(c.At(9, 1)[3], 200);  // alpha kept
    EXPECT_EQ(c.At(8, 1)[2], 255);  // the transparent tip pixel leaves it
    EXPECT_EQ(c.At(8, 2)[1], 250);
}

// A tip hanging over the edge: only pixels inside the colour image change.
TEST_F(StampSteps, ClippedAtTheEdges)
{
    StampAt8();
    const std::vector<uint8_t> before = stamper.ColourImage().pixels;
    // Origin (15, -1): only tip pixel (0, 1) lands, on pixel (15, 0).
    OnOverlayBrushStepForBrushImageFunc(stamper, 1.0f, -1.25f, 1.0f, -1.25f);
    OnOverlayBrushStepForSmudgeFunc(stamper, -1.0f, -1.0f, -1.0f, -1.0f);
    const std::vector<uint8_t>& after = stamper.ColourImage().pixels;
    int changed = 0;
    for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
    EXPECT_EQ(changed, 2);  // green and blue of pixel (15, 0)
    EXPECT_EQ(stamper.ColourImage().At(15, 0)[1], 250);
}

// Source images built at the press, on a viewport with a software render.
struct SourceImages : ToolsTest {
    void SetUp() override
    {
        ToolsTest::SetUp();
        sheet.Build(*viewports, 8, 6);
        // The brush was made before the application: it takes the application's colours now.
        brush.primaryColor = App->PrimaryBrushColor;
        brush.secondaryColor = App->SecondaryBrushColor;
        Tools()->ChangeTool(nullptr, nullptr, &brush);
        TVX_RenderSetup* setup = sheet.viewport->RenderSetup;
        ASSERT_NE(setup, nullptr);
        setup->ColorImage.SetDimensions(8, 6, 4);
        setup->PixelColorImage.SetDimensions(8, 6, 3);
        for (size_t i = 0; i < setup->PixelColorImage.pixels.size(); ++i)
            setup->PixelColorImage.pixels[i] = static_cast<uint8_t>(i);
        setup->DepthBuffer.Resize(8, 6);
        setup->DepthBuffer.Clear();
        TVX_GetBrushShapeManager()->strokeOverlay.Resize(8, 6);
    }
    void TearDown() override
    {
        Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
        ToolsTest::TearDown();
    }
    PaintSheet sheet;
    TVX_TouchupBrush brush;
};

TEST_F(SourceImages, EraseIsOpaqueWhite)
{
    brush.SetBlendType(45);
    brush.GenerateOverlayImage(sheet.mesh, sheet.viewport);
    EXPECT_EQ(brush.sourceImage.width, 8);
    EXPECT_EQ(brush.sourceImage.height, 6);
    EXPECT_EQ(brush.sourceImage.bytesPerPixel, 4);
    EXPECT_EQ(std::count(brush.sourceImage.pixels.begin(), brush.sourceImage.pixels.end(), 255), 8 * 6 * 4);
}

TEST_F(SourceImages, ColourWithoutImageFillsThePrimaryColour)
{
    App->PrimaryBrushColor[0] = 1.0f;
    App->PrimaryBrushColor[1] = 0.5f;
    App->PrimaryBrushColor[2] = 0.0f;
    brush.SetBlendType(0);
    brush.GenerateOverlayImage(sheet.mesh, sheet.viewport);
    ASSERT_EQ(brush.sourceImage.pixels.size(), 8u * 6 * 4);
    for (size_t i = 0; i < brush.sourceImage.pixels.size(); i += 4) {
        EXPECT_EQ(brush.sourceImage.pixels[i], 255);
        EXPECT_EQ(brush.sourceImage.pixels[i + 1], 127);
        EXPECT_EQ(brush.sourceImage.pixels[i + 2], 0);
        EXPECT_EQ(brush.sourceImage.pixels[i + 3], 255);
    }
    // An overlay of another size than the render leaves the source alone.
    TVX_GetBrushShapeManager()->strokeOverlay.Resize(4, 4);
    App->PrimaryBrushColor[1] = 0.0f;
    brush.GenerateOverlayImage(sheet.mesh, sheet.viewport);
    EXPECT_EQ(brush.sourceImage.pixels[1], 127);
}

// Colour blended by the stamping thread: the unlit render as the source,
// full coverage, and background pixels next to the figure averaged from it.
TEST_F(SourceImages, ColourBlendingSourceFillsTheBackgroundNextToTheFigure)
{
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    tiles->HasBrushImage = true;
    tiles->TileBrushTexture = false;
    ASSERT_TRUE(brush.WorkhorseRequiresColorBlending());
    float* depth = sheet.viewport->RenderSetup->DepthBuffer.GetData();
    depth[2 * 8 + 3] = 0.5f;  // pixel (3, 2)
    depth[2 * 8 + 4] = 0.5f;  // pixel (4, 2)
    brush.GenerateOverlayImage(sheet.mesh, sheet.viewport);
    tiles->HasBrushImage = false;
    tiles->TileBrushTexture = true;
    const uint8_t* unlit = sheet.viewport->RenderSetup->PixelColorImage.pixels.data();
    ASSERT_EQ(brush.sourceImage.pixels.size(), 8u * 6 * 4);
    EXPECT_EQ(std::count(brush.coverageImage.pixels.begin(), brush.coverageImage.pixels.end(), 255), 48);
    // A figure pixel keeps its colour; (2, 2) touches only (3, 2); (5, 1) only (4, 2); (3, 1) both.
    EXPECT_EQ(brush.sourceImage.At(3, 2)[0], unlit[(2 * 8 + 3) * 3]);
    EXPECT_EQ(brush.sourceImage.At(2, 2)[0], unlit[(2 * 8 + 3) * 3]);
    EXPECT_EQ(brush.sourceImage.At(5, 1)[1], unlit[(2 * 8 + 4) * 3 + 1]);
    EXPECT_EQ(brush.sourceImage.At(3, 1)[2], (unlit[(2 * 8 + 3) * 3 + 2] + unlit[(2 * 8 + 4) * 3 + 2]) / 2);
    EXPECT_EQ(brush.sourceImage.At(0, 5)[0], unlit[(5 * 8) * 3]);  // far from the figure: unchanged
    EXPECT_EQ(brush.sourceImage.At(0, 5)[3], 255);
    // The tip: the primary colour without a brush image's pixels.
    EXPECT_EQ(brush.tipImage.width, TVX_GetBrushShapeManager()->brushTip.width);
    EXPECT_EQ(brush.tipAlphaImage.bytesPerPixel, 1);
}

}  // namespace
