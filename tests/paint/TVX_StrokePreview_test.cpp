/*
 * Tests the preview shown while a brush stroke is in progress, from single values up to a live
 * stroke. The alpha ramp turns overlay bytes into opacities, which the generic preview makes into
 * coloured points. The blended preview mixes source, unlit colour, light, coverage and grid; it is
 * checked one pixel at a time and then over a small image whose input sizes must agree. Those
 * tests work on plain buffers, whereas the last fixture presses on a real sheet and waits for the
 * stamping thread before it draws. That stroke uses global state, so it has to be released or
 * cancelled before tear-down.
 */
#include "paint/TVX_StrokePreview.h"

#include <thread>

#include "core/KZMMath.h"
#include "paint/PaintTestScene.h"
#include "paint/TVX_TouchupBrush.h"
#include "scene/TVX_HLS.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_CullingManager.h"

namespace {

// The preview table T: the generic preview's alpha per overlay value.
TEST(StrokePreview, AlphaRamp)
{
    uint8_t T[256];
    TVX_PreviewAlphaRamp(T);
    // Up to 126 the value is twice the index, and the peak of 255 is at 127. From 128 the listed
    // values fall by 1.5 a step: 253 - 72 x 1.5 = 145 at index 200.
    const std::pair<int, int> table[] = {{0, 0},     {1, 2},     {63, 126},  {126, 252}, {127, 255},
                                         {128, 253}, {200, 145}, {254, 64},  {255, 63}};
    for (auto [i, value] : table) EXPECT_EQ(T[i], value) << i;
    for (int i = 1; i <= 127; ++i) EXPECT_GE(T[i], T[i - 1]) << i;
    // Starts by comparing 128 with the peak at 127, so the two loops together cover all
    // neighbouring pairs.
    for (int i = 128; i <= 255; ++i) EXPECT_LE(T[i], T[i - 1]) << i;
}

// The ramp value, not the overlay value, picks the colour; 0 draws nothing.
TEST(StrokePreview, GenericPreviewPoints)
{
    uint8_t colours[256][3];
    // Each colour is 255 minus its index, so the result reveals which index was used. Overlay 255
    // has the ramp value 63 and must give 192; indexing by the overlay value would give 0.
    for (int j = 0; j < 256; ++j) colours[j][0] = colours[j][1] = colours[j][2] = static_cast<uint8_t>(255 - j);
    const uint8_t overlay[4] = {0, 127, 255, 1};  // 2 x 2
    std::vector<TVX_PreviewPoint> points;
    TVX_ComputeGenericPreview(overlay, 2, 2, colours, points);
    // The overlay's first byte is 0 and yields no point. The other three follow row by row, so the
    // point for the value 127 at (1, 0) comes first.
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].x, 1);
    EXPECT_EQ(points[0].y, 0);
    EXPECT_EQ(points[0].rgba[3], 255);
    EXPECT_EQ(points[0].rgba[0], 0);  // colours[255]
    EXPECT_EQ(points[1].x, 0);
    EXPECT_EQ(points[1].y, 1);
    EXPECT_EQ(points[1].rgba[3], 63);
    EXPECT_EQ(points[1].rgba[0], 255 - 63);
    EXPECT_EQ(points[2].rgba[3], 2);
}

TEST(StrokePreview, BackgroundGrid)
{
    TVX_PaintImage grid;
    const uint8_t P[3] = {200, 201, 202}, Q[3] = {10, 11, 12};
    // The expected values fit squares of 4 pixels: where x / 4 + y / 4 is even the colour is Q,
    // else P. For (8, 4) that is 2 + 1 = 3, hence P. A side of 9 is no multiple of 4, so the last
    // square is cut to one pixel.
    TVX_BuildBackgroundGrid(grid, 9, 9, P, Q);
    EXPECT_EQ(grid.At(0, 0)[0], 10);
    EXPECT_EQ(grid.At(4, 4)[1], 11);
    EXPECT_EQ(grid.At(3, 3)[0], 10);
    EXPECT_EQ(grid.At(4, 0)[0], 200);
    EXPECT_EQ(grid.At(0, 4)[2], 202);
    EXPECT_EQ(grid.At(8, 4)[0], 200);
    EXPECT_EQ(grid.At(8, 8)[3], 255);
}

// Single pixels under the blend types' rules.
struct PreviewPixel : testing::Test {
    // Strength and alpha factor start at full, so a test changes just the input it is about.
    void SetUp() override
    {
        CreateDivideBy255Table();
        in.alphaFactor = 255;
        in.strength = 255;
    }
    // S is the source, U the unlit colour, L the light, C the coverage and O the overlay value,
    // full unless given. The blend type and strengths come from the shared inputs, so a test sets
    // those before the call.
    std::array<uint8_t, 3> Pixel(const uint8_t S[4], const uint8_t U[3], uint8_t L, uint8_t C, uint8_t O = 255)
    {
        uint8_t out[3];
        TVX_BlendedPreviewPixel(in, S, U, L, C, grid, O, out);
        return {out[0], out[1], out[2]};
    }
    TVX_BlendedPreviewInputs in;
    const uint8_t grid[4] = {40, 80, 120, 255};
};

TEST_F(PreviewPixel, PlainMixAndShading)
{
    // Source and unlit colour are both 255, so mixing them changes nothing and the step from 255
    // to 254 is the shading alone.
    const uint8_t white[4] = {255, 255, 255, 255}, grey[3] = {255, 255, 255};
    in.blend = 0;
    EXPECT_EQ(Pixel(white, grey, 255, 255), (std::array<uint8_t, 3>{254, 254, 254}));  // (255 x 255) >> 8
    // Half coverage of the overlay: w = 128, alpha = w x S.A / 255.
    const uint8_t red[4] = {255, 0, 0, 255}, black[3] = {0, 0, 0};
    EXPECT_EQ(Pixel(red, black, 255, 255, 128), (std::array<uint8_t, 3>{127, 0, 0}));  // 128, shaded
    // A factor of 0 removes the source entirely, which leaves the black unlit colour.
    in.alphaFactor = 0;
    EXPECT_EQ(Pixel(red, black, 255, 255), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_F(PreviewPixel, DodgeBurnAndTheGridComposite)
{
    // One source pixel covers three Dodge cases: 255 takes the special branch, 0 leaves U at 100,
    // and 100 needs the division. Its zero green then serves the Burn case.
    const uint8_t full[4] = {255, 0, 100, 255}, U[3] = {100, 100, 100};
    in.blend = 25;  // Dodge: 255 for S = 255, else U x 255 / (255 - S)
    // 164 = 25500 / 155, shaded to 163.
    EXPECT_EQ(Pixel(full, U, 255, 255), (std::array<uint8_t, 3>{254, 99, 163}));
    in.blend = 34;  // Burn: 0 for S = 0
    EXPECT_EQ(Pixel(full, U, 255, 255)[1], 0);
    // C = 0 shows the grid shaded by L.
    in.blend = 8;
    // The results are 20, 40 and 60; nothing of the source or the unlit colour is left.
    EXPECT_EQ(Pixel(full, U, 128, 0), (std::array<uint8_t, 3>{40 * 128 >> 8, 80 * 128 >> 8, 120 * 128 >> 8}));
    // Non-composited types never show the grid where C is 0.
    in.blend = 0;
    EXPECT_EQ(Pixel(full, U, 255, 0)[0], 254);
}

// Hue up on hue 250 by d = 10 wraps to hue 4; hue down without a brush
// image shifts by 85.
TEST_F(PreviewPixel, HueWrapsAround)
{
    const uint8_t hls[3] = {250, 128, 200};
    uint8_t U[3];
    HlsToRgb3(U, hls);
    uint8_t actual[3];
    // The hue is read back from the RGB colour because the conversion to bytes may round. The
    // expectations start from that value, not from the 250 asked for.
    RGBToHLS(actual, U);
    auto expected = [&](int hue) {
        const uint8_t target[3] = {static_cast<uint8_t>(hue), actual[1], actual[2]};
        uint8_t rgb[3];
        HlsToRgb3(rgb, target);
        return std::array<uint8_t, 3>{rgb[0], rgb[1], rgb[2]};
    };
    const uint8_t S[4] = {0, 0, 0, 255};
    in.blend = 13;
    in.strength = 30;  // d = 30 x 85 / 255 = 10
    // The mask of 255 makes the hue wrap: 250 + 10 = 260 becomes 4. The expected colour then gets
    // the same shading as the preview, x 255 >> 8.
    EXPECT_EQ(Pixel(S, U, 255, 255), [&] {
        auto e = expected((actual[0] + 10) & 255);
        for (auto& c : e) c = static_cast<uint8_t>((c * 255) >> 8);
        return e;
    }());
    // The strength is still 30, yet the expected shift is the full 85: from 250 down to 165.
    in.blend = 20;
    EXPECT_EQ(Pixel(S, U, 255, 255), [&] {
        auto e = expected((actual[0] - 85) & 255);
        for (auto& c : e) c = static_cast<uint8_t>((c * 255) >> 8);
        return e;
    }());
}

TEST_F(PreviewPixel, EraseShowsTheGridOnlyOverAMask)
{
    const uint8_t S[4] = {255, 255, 255, 255}, U[3] = {200, 200, 200};
    in.blend = 45;
    in.secondary[0] = 0;
    in.secondary[1] = 0;
    in.secondary[2] = 0;
    // Without a mask, erasing shows the secondary colour, here black. With one it shows the grid
    // shaded by full light: 40 x 255 >> 8 = 39.
    EXPECT_EQ(Pixel(S, U, 255, 255), (std::array<uint8_t, 3>{0, 0, 0}));
    in.eraseMaskPresent = true;
    EXPECT_EQ(Pixel(S, U, 255, 255), (std::array<uint8_t, 3>{39, 79, 119}));
}

// Background pixels (depth 0) and uncovered pixels are never drawn, and an
// input of another size than the render is refused before anything is read.
TEST(StrokePreview, BlendedPreviewChecksSizes)
{
    const int w = 3, h = 2;
    std::vector<uint8_t> O = {255, 0, 255, 255, 255, 255};
    std::vector<uint8_t> S(w * h * 4, 255), U(w * h * 3, 100), L(w * h, 255), C(w * h, 255), G(w * h * 4, 50);
    std::vector<float> D = {0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f};
    // The inputs hold bare pointers into the vectors above, so the vectors must outlive them, and
    // copying the inputs below does not copy any pixels.
    TVX_BlendedPreviewInputs in;
    in.width = w;
    in.height = h;
    in.overlay = {O.data(), w, h, 1};
    in.source = {S.data(), w, h, 4};
    in.unlit = {U.data(), w, h, 3};
    in.light = {L.data(), w, h, 1};
    in.coverage = {C.data(), w, h, 1};
    in.grid = {G.data(), w, h, 4};
    in.depth = D.data();
    in.depthWidth = w;
    in.depthHeight = h;
    std::vector<TVX_PreviewPoint> points;
    ASSERT_TRUE(TVX_ComputeBlendedPreview(in, points));
    ASSERT_EQ(points.size(), 4u);  // (1, 0) uncovered, (2, 0) background
    EXPECT_EQ(points[0].x, 0);
    EXPECT_EQ(points[1].x, 0);
    EXPECT_EQ(points[1].y, 1);
    // One defect, applied to a copy of inputs that were just accepted, so a refusal can have no
    // other cause.
    struct Broken {
        const char* what;
        std::function<void(TVX_BlendedPreviewInputs&)> apply;
    };
    // Sixteen bytes, exactly a 2 x 2 image of 4 bytes per pixel.
    std::vector<uint8_t> small(4 * 4, 0);
    const Broken broken[] = {
        {"source smaller", [&](auto& b) { b.source = {small.data(), 2, 2, 4}; }},
        {"source RGB", [&](auto& b) { b.source.bytesPerPixel = 3; }},
        {"unlit missing", [&](auto& b) { b.unlit.pixels = nullptr; }},
        {"light wider", [&](auto& b) { b.light.width = 4; }},
        {"coverage", [&](auto& b) { b.coverage.height = 1; }},
        {"grid", [&](auto& b) { b.grid = {small.data(), 2, 2, 4}; }},
        {"depth", [&](auto& b) { b.depthWidth = 2; }},
        {"overlay", [&](auto& b) { b.overlay.width = 2; }},
    };
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.what);
        TVX_BlendedPreviewInputs copy = in;
        b.apply(copy);
        // On the first pass the list still holds the four points of the good call, so finding it
        // empty shows that a refusal clears old results.
        EXPECT_FALSE(TVX_ComputeBlendedPreview(copy, points));
        EXPECT_TRUE(points.empty());
    }
}

// The first drawing of a stroke always fetches the overlay; later ones
// only after 0.1 s.
struct PreviewFetch : ToolsTest {
    void SetUp() override
    {
        ToolsTest::SetUp();
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_None);
        sheet.Build(*viewports, 100, 100);
        Tools()->ChangeTool(nullptr, nullptr, &brush);
    }
    void TearDown() override
    {
        // Release is not reached if an assertion ends the test early, so a stroke still open is
        // cancelled here before the brush goes away.
        if (OverlayWorkhorse) OverlayWorkhorse->CancelOverlayWorkhorse();
        Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
        ToolsTest::TearDown();
    }
    PaintSheet sheet;
    TVX_TouchupBrush brush;
};

TEST_F(PreviewFetch, FirstDrawingFetchesThenEveryTenthOfASecond)
{
    ASSERT_TRUE(Tools()->Input().Press(&brush, sheet.mesh, sheet.viewport, 0, 0.0f, 0.0f, false, false));
    EXPECT_FALSE(brush.previewDrawn);
    // Let the stamping thread stamp the press point before the first drawing.
    const TVX_ByteImage& overlay = TVX_GetBrushShapeManager()->strokeOverlay;
    // Waits at most 2000 rounds of a millisecond or more. If no stamp arrives the test goes on and
    // fails at the overlay check instead of hanging.
    for (int tries = 0; tries < 2000 && OverlayWorkhorse->StampCount() == 0; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The pointer at (0, 0) is the middle of the 100 x 100 viewport, so the stamp is looked for at
    // pixel (50, 50).
    brush.OnDraw(sheet.mesh, sheet.viewport, 0.0f, 0.0f);
    EXPECT_TRUE(brush.previewDrawn);
    EXPECT_GT(overlay.At(50, 50), 0);
    EXPECT_FALSE(brush.FetchOverlay(false));  // within 0.1 s of the first
    // Sets the timer past the 0.1 s limit, which avoids a real wait and a result that depends on
    // the machine's speed.
    TimeSinceLastGotDataFromOverlayWorkhorse.SetTime(0.2);
    EXPECT_TRUE(brush.FetchOverlay(false));
    Tools()->Input().Release(0.0f, 0.0f);
}

}  // namespace
