// The blend frame and its first members (Replace, Clone, Erase) on small
// layers, texel by texel: coverage and margins, the mask adjustment and
// update, the depth test, Erase's mask arithmetic, and the order-free
// resolution of equal coverage.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "BlendCanvas.h"
#include "blend/TVX_BlendMembers.h"
#include "core/KZMMath.h"

namespace {

class BlendFrame : public testing::Test {
protected:
    void SetUp() override
    {
        CreateDivideBy255Table();
        KZMMath_InitializeLookupTables();
        TVX_InstallBlendMembers();
    }
    TVX_BlendContext context;
};

// Margins: interior 255; a texel at d^2 = 1 from the triangle gets coverage 95,
// d^2 = 2 gets 63, d^2 = 4 is painted with coverage 0, and beyond 4 nothing.
TEST_F(BlendFrame, MarginCoverageBytesFollowTheSquaredDistance)
{
    Canvas canvas(10, 10);
    canvas.Prepare();
    TVX_RasterizeOptions o = canvas.Triangle(1, 1, 5, 1, 1, 5);
    EXPECT_TRUE(TVX_Blend_Replace(o, context));
    struct Case {
        int x, y;
        int coverage;
        bool painted;
    } cases[] = {
        {2, 2, 255, true},  // interior
        {0, 2, 95, true},   // d^2 = 1 from the edge x = 1
        {3, 0, 95, true},   // d^2 = 1 from the edge y = 1
        {6, 1, 95, true},   // d^2 = 1 from the corner (5, 1)
        {0, 0, 63, true},   // d^2 = 2 from the corner (1, 1)
        {4, 4, 63, true},   // d^2 = 2 from the long edge
        {7, 1, 0, true},    // d^2 = 4: coverage 0, still painted
        {8, 1, 0, false},   // d^2 = 9
        {5, 5, 0, false},   // d^2 = 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "texel " << c.x << ", " << c.y);
        EXPECT_EQ(canvas.coverage[c.y * 10 + c.x], c.coverage);
        EXPECT_EQ(canvas.Texel(c.x, c.y)[0], c.painted ? 255 : 0);
    }
}

// A triangle's interior is never overpainted by another triangle's margin,
// in either order, and a margin never enters a texel of a UV island.
TEST_F(BlendFrame, MarginsNeverOverpaintInteriorsOrIslands)
{
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order == 0 ? "interior first" : "margin first");
        Canvas canvas(12, 6);
        canvas.Prepare();
        // Two squares' lower triangles side by side, a gap of one texel column
        // (x = 6) between them.
        TVX_RasterizeOptions left = canvas.Triangle(0, 0, 5, 0, 0, 5);
        TVX_RasterizeOptions right = canvas.Triangle(7, 0, 11.5f, 0, 7, 5);
        SetColor(left, 2, 0, 0);
        SetColor(right, 0, 0, 2);
        left.depthOwnerKey = 1;
        right.depthOwnerKey = 2;
        if (order == 0) {
            TVX_Blend_Replace(left, context);
            TVX_Blend_Replace(right, context);
        } else {
            TVX_Blend_Replace(right, context);
            TVX_Blend_Replace(left, context);
        }
        // Texel (4, 0) is inside the left triangle and within the right one's margin.
        EXPECT_EQ(canvas.Texel(4, 0)[0], 255);
        EXPECT_EQ(canvas.Texel(4, 0)[2], 0);
        EXPECT_EQ(canvas.Texel(8, 0)[2], 255);
        EXPECT_EQ(canvas.Texel(8, 0)[0], 0);
    }
    // The overdraw buffer marks an island at column 6: no margin reaches it.
    Canvas canvas(12, 6);
    for (int y = 0; y < 6; ++y) canvas.overdraw[y * 12 + 6] = 255;
    canvas.Prepare();
    TVX_Blend_Replace(canvas.Triangle(0, 0, 5, 0, 0, 5), context);
    EXPECT_EQ(canvas.Texel(6, 0)[0], 0);
    EXPECT_EQ(canvas.Texel(5, 0)[0], 255);  // a margin texel not on an island
}

// Equal coverage from two triangles resolves to the larger owner key,
// whichever ran first; without owners the later call wins (the fault).
TEST_F(BlendFrame, EqualCoverageResolvesByOwnerKeyNotOrder)
{
    auto run = [&](bool redFirst, bool owners) {
        Canvas canvas(8, 8);
        canvas.Prepare();
        TVX_RasterizeOptions red = canvas.Covering(), blue = canvas.Covering();
        SetColor(red, 2, 0, 0);
        SetColor(blue, 0, 0, 2);
        red.depthOwnerKey = 7;
        blue.depthOwnerKey = 3;
        if (!owners) red.depthOwnerPixels = blue.depthOwnerPixels = nullptr;
        TVX_Blend_Replace(redFirst ? red : blue, context);
        TVX_Blend_Replace(redFirst ? blue : red, context);
        return canvas.layer;
    };
    const std::vector<unsigned char> a = run(true, true), b = run(false, true);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[0], 255);  // red, the larger key
    EXPECT_EQ(a[2], 0);
    EXPECT_NE(run(true, false), run(false, false));
}

// The mask adjustment and update of the frame, with the exact bytes.
TEST_F(BlendFrame, MaskAdjustsAlphaAndIsPaintedIn)
{
    struct Case {
        const char* name;
        int maskByte;
        int overlayByte;
        bool lock;
        int colour;  // new R (backup 0, source 255)
        int mask;    // new mask byte
    } cases[] = {
        {"full mask", 255, 100, false, 100, 255},
        // A mask byte of 0 takes the source completely; the new mask is the alpha byte.
        {"empty mask", 0, 100, false, 255, 100},
        {"empty mask, alpha 0", 0, 0, false, 255, 0},
        // Adjusted alpha trunc(255 (100/255)^sqrt(128/255)) = 131; mask 128 + D(127 x 100) = 177.
        {"half mask", 128, 100, false, 131, 177},
        // Lock Alpha Mask: the colour still uses the mask backup, the mask stays.
        {"half mask, locked", 128, 100, true, 131, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(4, 4);
        std::fill(canvas.mask.begin(), canvas.mask.end(), static_cast<unsigned char>(c.maskByte));
        std::fill(canvas.overlay.begin(), canvas.overlay.end(), static_cast<unsigned char>(c.overlayByte));
        canvas.Prepare();
        TVX_BlendContext locked;
        locked.lockAlphaMask = c.lock;
        TVX_Blend_Replace(canvas.Covering(), locked);
        EXPECT_EQ(AdjustAlphaConsiderMask(100, 128), 131);
        for (int i = 0; i < 16; ++i) {
            ASSERT_EQ(canvas.layer[i * 3], c.colour) << i;
            ASSERT_EQ(canvas.mask[i], c.mask) << i;
        }
    }
    // No mask: the alpha byte itself, and nothing written to a mask.
    Canvas canvas(4, 4);
    std::fill(canvas.overlay.begin(), canvas.overlay.end(), 100);
    canvas.Prepare();
    TVX_Blend_Replace(canvas.Covering(false), context);
    EXPECT_EQ(canvas.layer[0], 100);
    EXPECT_EQ(canvas.mask[0], 255);
}

// Erase on a map with a mask: mask - trunc(mask x alpha / 255), colour untouched.
TEST_F(BlendFrame, EraseLowersTheMaskByTheAlphaShare)
{
    struct Case {
        int maskByte, overlayByte, expected;
    } cases[] = {{200, 128, 100}, {255, 255, 0}, {0, 200, 0}, {90, 0, 90}, {255, 128, 127}, {127, 128, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.maskByte << " alpha " << c.overlayByte);
        Canvas canvas(4, 4, 77);
        std::fill(canvas.mask.begin(), canvas.mask.end(), static_cast<unsigned char>(c.maskByte));
        std::fill(canvas.overlay.begin(), canvas.overlay.end(), static_cast<unsigned char>(c.overlayByte));
        canvas.Prepare();
        TVX_RasterizeOptions o = canvas.Covering();
        SetColor(o, 2, 2, 2);
        EXPECT_EQ(TVX_DispatchBlendTriangle(TVX_BLEND_ERASE, o, context), c.overlayByte != 0);
        for (int i = 0; i < 16; ++i) {
            ASSERT_EQ(canvas.mask[i], c.expected) << i;
            ASSERT_EQ(canvas.layer[i * 3], 77) << i;
        }
    }
}

// Two strokes of alpha 128 take 255 to 127, then to 64: each stroke's mask
// backup holds the mask the previous one left.
TEST_F(BlendFrame, EraseStrokesCompoundAcrossStrokesNotTriangles)
{
    Canvas canvas(4, 4);
    std::fill(canvas.overlay.begin(), canvas.overlay.end(), 128);
    const int expected[] = {127, 64};
    for (int stroke = 0; stroke < 2; ++stroke) {
        canvas.Prepare();
        // Two triangles over the same texels within one stroke: no compounding.
        TVX_RasterizeOptions a = canvas.Covering(), b = canvas.Covering();
        a.depthOwnerKey = 1;
        b.depthOwnerKey = 2;
        TVX_Blend_Erase(a, context);
        TVX_Blend_Erase(b, context);
        EXPECT_EQ(canvas.mask[5], expected[stroke]);
    }
}

// Lock Alpha Mask: Erase changes neither colour nor mask, still writes
// coverage and still reports the non-zero alpha.
TEST_F(BlendFrame, EraseUnderLockAlphaMaskChangesNothing)
{
    Canvas canvas(4, 4, 40);
    std::fill(canvas.mask.begin(), canvas.mask.end(), 200);
    canvas.Prepare();
    const std::vector<unsigned char> layer = canvas.layer, mask = canvas.mask;
    TVX_BlendContext locked;
    locked.lockAlphaMask = true;
    EXPECT_TRUE(TVX_Blend_Erase(canvas.Covering(), locked));
    EXPECT_EQ(canvas.layer, layer);
    EXPECT_EQ(canvas.mask, mask);
    EXPECT_EQ(canvas.coverage[5], 255);
}

// Without a mask the eraser paints its (secondary) colour like Replace.
TEST_F(BlendFrame, EraseWithoutMaskPaintsTheColour)
{
    Canvas canvas(4, 4, 10);
    canvas.Prepare();
    TVX_RasterizeOptions o = canvas.Covering(false);
    SetColor(o, 2, 2, 2);
    EXPECT_TRUE(TVX_Blend_Erase(o, context));
    for (int i = 0; i < 16 * 3; ++i) ASSERT_EQ(canvas.layer[i], 255) << i;
}

// Clone: where the viewport picture's alpha is 0 the texel keeps its backup;
// where it is opaque the picture's colour comes through.
TEST_F(BlendFrame, CloneTakesThePictureAndItsAlpha)
{
    for (int alpha : {0, 255}) {
        SCOPED_TRACE(alpha);
        Canvas canvas(4, 4, 33);
        canvas.Prepare();
        std::vector<unsigned char> picture(8 * 8 * 4);
        for (int i = 0; i < 64; ++i) {
            picture[i * 4 + 0] = 200;
            picture[i * 4 + 1] = 100;
            picture[i * 4 + 2] = 50;
            picture[i * 4 + 3] = static_cast<unsigned char>(alpha);
        }
        TVX_RasterizeOptions o = canvas.Covering(false);
        o.colorMapPixels = picture.data();
        o.colorMapWidth = o.colorMapHeight = 8;
        for (auto& uv : o.textureCoordinate) uv[0] = 0.5f, uv[1] = 0.5f;
        EXPECT_EQ(TVX_DispatchBlendTriangle(TVX_BLEND_CLONE, o, context), alpha != 0);
        const unsigned char* t = canvas.Texel(1, 1);
        if (alpha == 0) {
            EXPECT_EQ(t[0], 33);
            EXPECT_EQ(t[2], 33);
        } else {
            EXPECT_EQ(t[0], 200);
            EXPECT_EQ(t[1], 100);
            EXPECT_EQ(t[2], 50);
        }
    }
}

// The depth test: 25 samples around the texel's screen position; hardness 0
// needs 9 samples behind the texel for full visibility, hardness 1 switches
// between 4 and 5.
TEST_F(BlendFrame, DepthTestCountsSamplesBehindTheTexel)
{
    struct Case {
        float hardness;
        int behind;
        int alpha;
    } cases[] = {{0.0f, 0, 0}, {0.0f, 8, 244}, {0.0f, 9, 255}, {0.0f, 25, 255},
                 {1.0f, 4, 0}, {1.0f, 5, 255}, {1.0f, 0, 0},   {1.0f, 25, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hardness " << c.hardness << ", " << c.behind << " behind");
        Canvas canvas(1, 1);
        canvas.Prepare();
        // The texel (0, 0) lands on screen pixel (8, 8); its depth is 0.5.
        std::vector<float> depth(64 * 64, 0.9f);
        int counted = 0;
        for (int j = -2; j <= 2; ++j)
            for (int i = -2; i <= 2; ++i)
                if (counted < c.behind) {
                    depth[(8 + j) * 64 + 8 + i] = 0.4f;
                    ++counted;
                }
        TVX_RasterizeOptions o = canvas.Covering(true);
        o.softDepthPixels = depth.data();
        o.softDepthWidth = o.softDepthHeight = 64;
        o.softDepthBias = 1.0f;
        const float h = c.hardness;
        o.softDepthContrast = 1.0f / (1.0001f - h * h);
        std::fill(canvas.mask.begin(), canvas.mask.end(), 0);
        canvas.maskBackup = canvas.mask;
        TVX_Blend_Replace(o, context);
        // With mask backup 0 the new mask byte is the alpha byte itself.
        EXPECT_EQ(canvas.mask[0], c.alpha);
    }
}

// A triangle wholly outside the layer returns false and writes nothing,
// not even coverage; a degenerate one still paints its texels and margin.
TEST_F(BlendFrame, OutsideAndDegenerateTriangles)
{
    Canvas canvas(8, 8);
    canvas.Prepare();
    EXPECT_FALSE(TVX_Blend_Replace(canvas.Triangle(20, 20, 30, 20, 20, 30), context));
    EXPECT_EQ(canvas.coverage, std::vector<unsigned char>(64, 0));
    EXPECT_EQ(canvas.layer, std::vector<unsigned char>(64 * 3, 0));
    EXPECT_TRUE(TVX_Blend_Replace(canvas.Triangle(2, 4, 6, 4, 4, 4), context));
    EXPECT_EQ(canvas.Texel(4, 4)[0], 255);
    EXPECT_EQ(canvas.Texel(4, 6)[0], 255);  // the margin, two rows off
    EXPECT_EQ(canvas.Texel(4, 7)[0], 0);
}

// A layer of four bytes per texel is written at its own stride, the fourth
// byte untouched, while the backup is read at three bytes per texel; fewer
// than three bytes per texel are refused.
TEST_F(BlendFrame, LayerAndBackupKeepTheirOwnStrides)
{
    Canvas canvas(4, 4);
    canvas.Prepare();
    std::vector<unsigned char> rgba(4 * 4 * 4, 9);
    for (int i = 0; i < 16; ++i) canvas.backup[i * 3] = static_cast<unsigned char>(i);
    TVX_RasterizeOptions o = canvas.Covering(false);
    std::fill(canvas.overlay.begin(), canvas.overlay.end(), 0);  // alpha 0: every texel gets its backup
    o.targetPixels = rgba.data();
    o.targetBytesPerPixel = 4;
    TVX_Blend_Replace(o, context);
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(rgba[i * 4 + 0], i) << i;
        ASSERT_EQ(rgba[i * 4 + 3], 9) << i;
    }
    o.targetBytesPerPixel = 1;
    std::vector<unsigned char> grey(16, 5);
    o.targetPixels = grey.data();
    EXPECT_FALSE(TVX_Blend_Replace(o, context));
    EXPECT_EQ(grey, std::vector<unsigned char>(16, 5));
}

}  // namespace
