#include "paint/TOverlay_Workhorse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "app/TVX_AppHooks.h"
#include "core/KZMRandom.h"
#include "paint/TVX_InstallStrokeHooks.h"
#include "support/ScriptedOS.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"

namespace {

// A stroke on a W x H overlay with a tw x th tip of one value.
TOverlay_StrokeSetup StrokeSetup(int W, int H, int tw, int th, uint8_t value = 255)
{
    TOverlay_StrokeSetup setup;
    setup.overlayWidth = W;
    setup.overlayHeight = H;
    setup.tip.Resize(tw, th, 1);
    std::fill(setup.tip.pixels.begin(), setup.tip.pixels.end(), value);
    return setup;
}


struct Workhorse : testing::Test {
    void TearDown() override { stamper.CleanupOverlayWorkhorse(); }
    // Queues the points and runs one finishing pass on this thread.
    void Stroke(TOverlay_StrokeSetup setup, const std::vector<TVX_Brush_Point>& points)
    {
        stamper.StartWithoutThread(std::move(setup));
        for (const TVX_Brush_Point& p : points) stamper.AddNewPointToWorkhorse(p);
        stamper.RunPass(true);
    }
    int CountOverlay(uint8_t value) const
    {
        const auto& pixels = stamper.Overlay().pixels;
        return static_cast<int>(std::count(pixels.begin(), pixels.end(), value));
    }
    ScriptedOS scripted;
    TOverlay_Workhorse stamper;
};

// Density and spacing give the dither threshold: the figures of the curve.
TEST_F(Workhorse, EffectiveDensityAndThreshold)
{
    struct Case {
        float density, spacing, effective;
        int threshold;
    };
    const Case cases[] = {
        {1.0f, 0.1f, 1.0f, 255},      // no dithering
        {0.5f, 0.1f, 0.1757f, 44},    // 0.5 x 0.2^0.65
        {0.5f, 0.5f, 0.5f, 127},      // 2s reaches 1
        {0.5f, 0.9f, 0.5f, 127},
        {0.0f, 0.1f, 0.0f, 1},        // never below 1
        {0.5f, 0.001f, 0.0393f, 10},  // spacing raised to 0.01 first: 0.5 x 0.02^0.65
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.density << " " << c.spacing);
        TOverlay_StrokeSetup setup = StrokeSetup(8, 8, 1, 1);
        setup.density = c.density;
        setup.stepPercent = c.spacing;
        stamper.StartWithoutThread(std::move(setup));
        EXPECT_NEAR(stamper.EffectiveDensity(), c.effective, 0.0001f);
        EXPECT_EQ(stamper.DensityThreshold(), c.threshold);
        stamper.RunPass(true);
    }
}

TEST_F(Workhorse, StampDistanceIsSpacingTimesDiameter)
{
    TOverlay_StrokeSetup setup = StrokeSetup(8, 8, 1, 1);
    setup.size = 0.2f;
    setup.stepPercent = 0.25f;
    stamper.StartWithoutThread(std::move(setup));
    EXPECT_FLOAT_EQ(stamper.StampDistance(), 0.1f);
    setup = StrokeSetup(8, 8, 1, 1);
    setup.stepPercent = 0.0f;
    stamper.StartWithoutThread(std::move(setup));
    EXPECT_FLOAT_EQ(stamper.Spacing(), 0.01f);
}

// The remap table: hardness 1 saturates every non-zero tip value; hardness
// 0.5 passes values through (K = 255 x 0.0625^6 = 0.0000152); apparent size
// keeps only values above 1 - pressure, stretched.
TEST_F(Workhorse, AlphaRemapTable)
{
    float table[256];
    TOverlay_Workhorse::BuildAlphaTable(table, 1.0f, 255.0f, 0.1f, 1.0f, false, false, false);
    EXPECT_EQ(table[0], 0.0f);
    for (int j = 1; j < 256; ++j) EXPECT_EQ(table[j], 1.0f) << j;

    const float h = 0.0625f, k = 255.0f * std::pow(h, 6.0f);
    EXPECT_NEAR(k, 0.0000152f, 0.0000001f);
    TOverlay_Workhorse::BuildAlphaTable(table, h, k, 0.1f, 1.0f, false, false, false);
    for (int j : {1, 64, 128, 254}) EXPECT_NEAR(table[j], j / 255.0f * (1.0f + k), 1e-6f) << j;
    EXPECT_EQ(table[255], 1.0f);

    // Apparent size at pressure 1 changes nothing; at 0.5 only values above
    // 127.5 remain, 128 just above 0 and 255 at 1.
    float plain[256];
    TOverlay_Workhorse::BuildAlphaTable(plain, h, k, 0.1f, 1.0f, false, false, false);
    TOverlay_Workhorse::BuildAlphaTable(table, h, k, 0.1f, 1.0f, false, true, false);
    for (int j = 0; j < 256; ++j) EXPECT_EQ(table[j], plain[j]) << j;
    TOverlay_Workhorse::BuildAlphaTable(table, h, k, 0.1f, 0.5f, false, true, false);
    EXPECT_EQ(table[127], 0.0f);
    EXPECT_NEAR(table[128], (128 / 255.0f - 0.5f) / 0.5f, 0.00001f);
    EXPECT_NEAR(table[255], 1.0f, 0.00001f);
    // The strength option scales by the pressure.
    TOverlay_Workhorse::BuildAlphaTable(table, 1.0f, 255.0f, 0.1f, 0.25f, false, false, true);
    EXPECT_EQ(table[200], 0.25f);
    // The steep curve at spacing 0.05 and hardness term 0: s' = 0.5, so
    // b = 0.5 b + 0.5 b^17.
    TOverlay_Workhorse::BuildAlphaTable(table, 0.0f, 0.0f, 0.05f, 1.0f, true, false, false);
    const float b = 200 / 255.0f;
    EXPECT_NEAR(table[200], 0.5f * b + 0.5f * std::pow(b, 17.0f), 0.00001f);
    EXPECT_EQ(table[255], 1.0f);
}

// Along one segment the walk samples every overlay pixel of the longer axis
// and stamps where the distance to the last stamp strictly exceeds the stamp
// distance. The numbers make each sample exactly one stamp distance apart,
// so a stamp lands on every second sample.
TEST_F(Workhorse, StampsStrictlyBeyondTheStampDistance)
{
    const float step = 127.0f / 16384.0f;  // distance between samples, exact in floats
    TOverlay_StrokeSetup setup = StrokeSetup(256, 256, 1, 1);
    setup.stepPercent = 0.5f;
    setup.size = step;  // D = 0.5 x step x 2 = step
    // From pixel 128 to pixel 255: 128 samples.
    Stroke(setup, {{0.0f, 0.0f, 1.0f, 0}, {127.0f / 128.0f, 0.0f, 1.0f, 1}});
    EXPECT_EQ(stamper.StampCount(), 64);
    EXPECT_EQ(stamper.StrokeMin()[0], 0.0f);
    EXPECT_EQ(stamper.StrokeMax()[0], 126 * step);
    EXPECT_EQ(stamper.HighestStampedIndex(), 1);
    // The walk never reaches the end point itself.
    EXPECT_EQ(CountOverlay(255), 64);

    // On an overlay twice as wide as high, vertical distances count half:
    // the same normalised drag upwards covers half the pixels, each sample
    // 2 x step apart, which counts as one stamp distance.
    setup = StrokeSetup(256, 128, 1, 1);
    setup.stepPercent = 0.5f;
    setup.size = step;
    Stroke(setup, {{0.0f, 0.0f, 1.0f, 0}, {0.0f, 127.0f / 128.0f, 1.0f, 0}});
    EXPECT_EQ(stamper.StampCount(), 32);
}

// With spacing below 0.1 the first stamp waits for a second point; a click
// released at once is still stamped, by the finishing pass.
TEST_F(Workhorse, SmallSpacingWaitsForASecondPoint)
{
    TOverlay_StrokeSetup setup = StrokeSetup(64, 64, 3, 3);
    setup.stepPercent = 0.05f;
    stamper.StartWithoutThread(setup);
    stamper.AddNewPointToWorkhorse({0.0f, 0.0f, 1.0f, 0});
    stamper.RunPass(false);
    EXPECT_EQ(stamper.StampCount(), 0);
    EXPECT_EQ(stamper.PointList().size(), 1u);
    stamper.AddNewPointToWorkhorse({0.5f, 0.0f, 1.0f, 1});
    stamper.RunPass(false);
    EXPECT_GE(stamper.StampCount(), 2);
    const int stamped = stamper.StampCount();
    // Once stamping has started a single new point is stamped at once.
    stamper.AddNewPointToWorkhorse({0.9f, 0.9f, 1.0f, 2});
    stamper.RunPass(false);
    EXPECT_GT(stamper.StampCount(), stamped);
    EXPECT_TRUE(stamper.PointList().empty());

    stamper.StartWithoutThread(setup);
    stamper.AddNewPointToWorkhorse({0.0f, 0.0f, 1.0f, 0});
    stamper.RunPass(true);
    EXPECT_EQ(stamper.StampCount(), 1);
    EXPECT_EQ(CountOverlay(255), 9);

    // Spacing 0.1: the first point is stamped alone.
    setup.stepPercent = 0.1f;
    stamper.StartWithoutThread(setup);
    stamper.AddNewPointToWorkhorse({0.0f, 0.0f, 1.0f, 0});
    stamper.RunPass(false);
    EXPECT_EQ(stamper.StampCount(), 1);
}

// A brush that stamps its last point itself: the last point of every pass
// waits, and at the end it is left unstamped but inside the stroke box.
TEST_F(Workhorse, HighResolutionEndHoldsTheLastPointBack)
{
    TOverlay_StrokeSetup setup = StrokeSetup(64, 64, 1, 1);
    setup.highResStampAtEnd = true;
    stamper.StartWithoutThread(setup);
    stamper.AddNewPointToWorkhorse({-0.5f, -0.5f, 1.0f, 0});
    stamper.RunPass(false);
    EXPECT_EQ(stamper.StampCount(), 0);
    EXPECT_EQ(stamper.StrokeMax()[0], -0.5f);
    // 33 samples along the diagonal, each beyond the stamp distance; the
    // first sample sits on the last stamp point and is dropped.
    stamper.AddNewPointToWorkhorse({0.5f, 0.5f, 1.0f, 3});
    stamper.RunPass(true);
    ASSERT_EQ(stamper.PointList().size(), 1u);
    const TVX_Brush_Point held = stamper.PointList()[0];
    EXPECT_FALSE(held.stamped);
    EXPECT_EQ(stamper.StampCount(), 32);
    EXPECT_EQ(stamper.StrokeMin()[0], -0.5f);
    EXPECT_EQ(stamper.StrokeMax()[0], held.x);
    EXPECT_EQ(stamper.StrokeMax()[1], held.y);
    EXPECT_EQ(stamper.HighestStampedIndex(), 3);
    EXPECT_EQ(stamper.Overlay().At(static_cast<int>((held.x + 1) * 32), static_cast<int>((held.y + 1) * 32))[0], 0);
    EXPECT_EQ(stamper.Overlay().At(16, 16)[0], 255);
}

// The brush's own stamp of the held-back point: at the tip's size it is the
// very stamp the thread lays for that point when it does not hold it back
// (hardness, pressure and the strength option through the same table); at
// twice the size every other pixel samples the same point of the shape.
TEST_F(Workhorse, HighResolutionStampIsTheThreadsStampAtFinerSampling)
{
    TVX_ByteImage shape;
    shape.Resize(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const float dx = (x - 15.5f) / 16.0f, dy = (y - 15.5f) / 16.0f, d = dx * dx + dy * dy;
            shape.At(x, y) = d >= 1.0f ? 0 : static_cast<uint8_t>(255.0f * (1.0f - d));
        }
    const int tw = 12, th = 10;
    TOverlay_StrokeSetup setup = StrokeSetup(64, 64, tw, th);
    for (int i = 0; i < th; ++i)  // sampled as the brush shape manager makes its tip
        for (int j = 0; j < tw; ++j)
            setup.tip.At(j, i)[0] = TVX_BrushShapeManager::GetColorFromMap_A(shape, static_cast<float>(j) * 32 / tw,
                                                                            static_cast<float>(i) * 32 / th);
    setup.hardness = 0.8f;
    setup.tabletStrength = true;
    const TVX_Brush_Point click{0.0f, 0.0f, 0.6f, 0};

    Stroke(setup, {click});  // stamped by the thread
    ASSERT_EQ(stamper.StampCount(), 1);
    TVX_PaintImage stamped;
    stamped.Resize(tw, th, 1);
    for (int i = 0; i < th; ++i)
        for (int j = 0; j < tw; ++j) stamped.At(j, i)[0] = stamper.Overlay().At(32 - tw / 2 + j, 32 - th / 2 + i)[0];
    TVX_PaintImage none;
    EXPECT_FALSE(stamper.MakeHighResolutionStamp(shape, tw, th, none));  // nothing held back
    EXPECT_FALSE(none.HasPixels());

    setup.highResStampAtEnd = true;
    Stroke(setup, {click});
    EXPECT_EQ(stamper.StampCount(), 0);
    ASSERT_NE(stamper.HeldBackPoint(), nullptr);
    TVX_PaintImage same, finer;
    ASSERT_TRUE(stamper.MakeHighResolutionStamp(shape, tw, th, same));
    EXPECT_EQ(same.pixels, stamped.pixels);
    EXPECT_GT(std::count_if(same.pixels.begin(), same.pixels.end(), [](uint8_t v) { return v > 0 && v < 255; }), 10);
    ASSERT_TRUE(stamper.MakeHighResolutionStamp(shape, 2 * tw, 2 * th, finer));
    ASSERT_EQ(finer.width, 2 * tw);
    for (int i = 0; i < th; ++i)
        for (int j = 0; j < tw; ++j) ASSERT_EQ(finer.At(2 * j, 2 * i)[0], same.At(j, i)[0]) << j << ", " << i;
}

// One stamp of a full tip at density 0.5 and spacing 0.1: a pixel takes
// part exactly when its byte of the dither table is below 44, bytes read
// row by row from the counter on.
TEST_F(Workhorse, DitherTakesPixelsBelowTheThreshold)
{
    KZMSetRandomSeed(1234);
    stamper.RandomNumberCounter = 1000;
    TOverlay_StrokeSetup setup = StrokeSetup(32, 32, 16, 16);
    setup.density = 0.5f;
    setup.hardness = 1.0f;
    Stroke(setup, {{0.0f, 0.0f, 1.0f, 0}});
    ASSERT_EQ(stamper.DensityThreshold(), 44);
    const std::vector<uint8_t>& bytes = stamper.RandomNumberArray();
    ASSERT_EQ(bytes.size(), 1234567u);
    int taking = 0;
    for (int ty = 0; ty < 16; ++ty)
        for (int tx = 0; tx < 16; ++tx) {
            const bool takes = bytes[static_cast<size_t>(1000 + ty * 16 + tx)] < 44;
            taking += takes;
            EXPECT_EQ(stamper.Overlay().At(8 + tx, 8 + ty)[0], takes ? 255 : 0) << tx << " " << ty;
        }
    EXPECT_EQ(stamper.RandomNumberCounter, 1000 + 256);
    EXPECT_EQ(CountOverlay(255), taking);
    EXPECT_GT(taking, 20);
    EXPECT_LT(taking, 70);

    // Density 1 reads no byte.
    setup.density = 1.0f;
    Stroke(setup, {{0.0f, 0.0f, 1.0f, 0}});
    EXPECT_EQ(stamper.RandomNumberCounter, 1000 + 256);
    EXPECT_EQ(CountOverlay(255), 256);
}

// The counter wraps before a row that would run past the table.
TEST_F(Workhorse, DitherCounterWrapsBeforeARow)
{
    stamper.RandomNumberCounter = TOverlay_RandomTableSize - 20;
    TOverlay_StrokeSetup setup = StrokeSetup(32, 32, 16, 16);
    setup.density = 0.5f;
    Stroke(setup, {{0.0f, 0.0f, 1.0f, 0}});
    // First row: 1234547 + 16 < 1234567, read in place; the second row wraps to 0.
    EXPECT_EQ(stamper.RandomNumberCounter, 15 * 16);
}

// Under the density tablet option, pressure 0 gives threshold 0: nothing
// takes part, yet the stamp counts.
TEST_F(Workhorse, ZeroPressureUnderTheDensityOption)
{
    TOverlay_StrokeSetup setup = StrokeSetup(32, 32, 4, 4);
    setup.tabletDensity = true;
    Stroke(setup, {{0.0f, 0.0f, 0.0f, 5}});
    EXPECT_EQ(stamper.DensityThreshold(), 0);
    EXPECT_EQ(CountOverlay(0), 32 * 32);
    EXPECT_EQ(stamper.StampCount(), 1);
    EXPECT_EQ(stamper.HighestStampedIndex(), 5);
}

// Alpha accumulates in floats: many faint stamps add up. Without a step
// callback a pixel at 255 stops; with one, its accumulator keeps growing.
TEST_F(Workhorse, AccumulationAndSaturation)
{
    // Back and forth over column 8: two stamps of alpha 0.2 on it.
    TOverlay_StrokeSetup faint = StrokeSetup(16, 16, 1, 1, 51);
    // Pixel centres 8.5 and 12.5: column 8 is sampled at the first point and
    // where the third segment starts.
    Stroke(faint, {{0.0625f, 0.0625f, 1.0f, 0}, {0.5625f, 0.0625f, 1.0f, 0}, {0.0625f, 0.0625f, 1.0f, 0},
                   {0.5625f, 0.0625f, 1.0f, 0}, {0.0625f, 0.0625f, 1.0f, 0}});
    EXPECT_NEAR(stamper.Accumulator()[8 * 16 + 8], 0.4f, 1e-6f);
    EXPECT_NEAR(stamper.Overlay().At(8, 8)[0], 102, 1);

    // Two full stamps on one pixel in one pass.
    auto twice = [&](bool withCallback) {
        TOverlay_StrokeSetup setup = StrokeSetup(16, 16, 1, 1);
        setup.hardness = 1.0f;
        setup.size = 0.001f;
        int calls = 0;
        if (withCallback) setup.stepCallback = [&calls](TOverlay_Workhorse&, float, float, float, float) { ++calls; };
        // Back and forth across the pixel's centre: samples on it twice.
        Stroke(setup, {{0.0625f, 0.0625f, 1.0f, 0}, {0.3f, 0.0625f, 1.0f, 0}, {0.0625f, 0.0625f, 1.0f, 0},
                       {0.3f, 0.0625f, 1.0f, 0}});
        if (withCallback) {
            EXPECT_EQ(calls, stamper.StampCount());
        }
        return stamper.Accumulator()[8 * 16 + 8];
    };
    EXPECT_EQ(twice(false), 1.0f);
    EXPECT_EQ(twice(true), 2.0f);
    EXPECT_EQ(stamper.Overlay().At(8, 8)[0], 255);
}

TEST_F(Workhorse, StampAlphaHoldsTheLatestStampOnly)
{
    TOverlay_StrokeSetup setup = StrokeSetup(16, 16, 2, 2);
    setup.tip.pixels = {0, 255, 128, 255};
    setup.hardness = 0.5f;
    std::vector<std::vector<float>> seen;
    setup.stepCallback = [&seen](TOverlay_Workhorse& w, float, float, float, float) { seen.push_back(w.StampAlpha()); };
    // The stroke ends along the left edge: only the tip's right column lands there.
    Stroke(setup, {{0.0f, 0.0f, 1.0f, 0}, {-1.0f, 0.0f, 1.0f, 1}, {-1.0f, 0.5f, 1.0f, 2}});
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0][0], 0.0f);
    EXPECT_NEAR(seen[0][1], 1.0f, 1e-5f);
    EXPECT_NEAR(seen[0][2], 128 / 255.0f, 1e-5f);
    const std::vector<float>& last = seen.back();
    EXPECT_EQ(last[0], 0.0f);
    EXPECT_EQ(last[2], 0.0f);  // clipped
    EXPECT_NEAR(last[1], 1.0f, 1e-5f);
}

// Saturated runs: the first run of 255 in a row, grown on later passes;
// a run that reaches the right edge ends at the last column.
TEST_F(Workhorse, SaturatedSpans)
{
    TOverlay_StrokeSetup setup = StrokeSetup(16, 4, 4, 1);
    setup.hardness = 1.0f;
    stamper.StartWithoutThread(setup);
    // Tip of 4 pixels, centre at column 8 of row 2: columns 6..9.
    stamper.AddNewPointToWorkhorse({0.0f, 0.25f, 1.0f, 0});
    stamper.RunPass(false);
    EXPECT_EQ(stamper.SpanFirst()[2], 6);
    EXPECT_EQ(stamper.SpanLast()[2], 9);
    EXPECT_EQ(stamper.SpanFirst()[0], -1);
    // The drag to the right edge fills 10..15: the kept run grows across
    // its neighbouring 255s up to the last column.
    stamper.AddNewPointToWorkhorse({1.0f, 0.25f, 1.0f, 1});
    stamper.RunPass(false);
    EXPECT_EQ(stamper.SpanFirst()[2], 6);
    EXPECT_EQ(stamper.SpanLast()[2], 15);
    TOverlay_StrokeSetup edge = StrokeSetup(16, 4, 4, 1);
    edge.hardness = 1.0f;
    stamper.StartWithoutThread(edge);
    stamper.AddNewPointToWorkhorse({1.0f, 0.25f, 1.0f, 0});
    stamper.RunPass(false);
    EXPECT_EQ(stamper.SpanFirst()[2], 14);
    EXPECT_EQ(stamper.SpanLast()[2], 15);
}

TEST_F(Workhorse, NoStampingWhenTheCurrentToolIsNoBrush)
{
    TOverlay_StrokeSetup setup = StrokeSetup(16, 16, 2, 2);
    setup.brushIsCurrent = false;
    stamper.Start(setup);
    stamper.AddNewPointToWorkhorse({0.0f, 0.0f, 1.0f, 0});
    stamper.OverlayWorkhorse_WaitToFinish();
    EXPECT_FALSE(stamper.IsRunning());
    EXPECT_EQ(CountOverlay(0), 256);
    EXPECT_EQ(stamper.StampCount(), 0);
}

TEST_F(Workhorse, NonZeroStrengthCount)
{
    TOverlay_StrokeSetup setup = StrokeSetup(16, 16, 1, 1);
    setup.strength = 0.5f;
    setup.tabletStrength = true;
    stamper.StartWithoutThread(setup);
    stamper.ResetNonZeroStrengthCount();
    for (float pressure : {1.0f, 0.02f, 0.01f, 0.0f, 0.5f}) stamper.AddNewPointToWorkhorse({0.0f, 0.0f, pressure, 0});
    EXPECT_EQ(stamper.GetNonZeroStrengthCount(), 3);  // 0.5, 0.01 and 0.25; 0.005 is not above the floor
    stamper.RunPass(true);
}

// Handed-back images of the wrong shape are left alone with the error box;
// the others are copied.
TEST_F(Workhorse, HandsBackImagesOfTheSameShapeOnly)
{
    TOverlay_StrokeSetup setup = StrokeSetup(16, 16, 2, 2);
    setup.tipAlpha.Resize(4, 4, 1);
    setup.tipAlpha.pixels[5] = 77;
    setup.colourBlending = true;
    setup.colour.Resize(8, 8, 4);
    setup.colour.pixels[0] = 9;
    setup.coverage.Resize(8, 8, 1);
    Stroke(setup, {{0.0f, 0.0f, 1.0f, 2}});
    TVX_PaintImage alpha, colour, coverage;
    alpha.Resize(4, 4, 1);
    colour.Resize(8, 8, 3);  // wrong bytes per pixel
    coverage.Resize(8, 8, 1);
    TVX_ByteImage overlay;
    overlay.Resize(16, 16);
    int highest = -1;
    EXPECT_TRUE(stamper.GetOverlayAlphaFromWorkhorse(&overlay, &alpha, &colour, &coverage, highest));
    EXPECT_EQ(highest, 2);
    EXPECT_EQ(overlay.pixels, stamper.Overlay().pixels);
    EXPECT_EQ(alpha.pixels[5], 77);
    EXPECT_EQ(colour.pixels[0], 0);
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text,
              "TouchupImage in the overlay workhorse is out of sync dest = {8, 8} , workhorse = {8, 8}");
    // The preview's copy into an overlay of another size is refused.
    TVX_ByteImage small;
    small.Resize(8, 8);
    EXPECT_FALSE(stamper.GetOverlayAlphaFromWorkhorse(&small, nullptr, nullptr, nullptr, highest));
    EXPECT_EQ(std::count(small.pixels.begin(), small.pixels.end(), 0), 64);
}

// The row kernels against the rule stamped pixel by pixel: the same overlay,
// accumulator, stamp alpha and dither position over strokes that run
// through several passes (so the saturated spans are skipped), leave the
// overlay at its edges, use a soft tip with empty corners, dither, and call
// a step callback (which keeps saturated pixels growing).
TEST_F(Workhorse, RowKernelsMatchTheBasicStamp)
{
    struct Case {
        const char* name;
        float density, hardness, spacing;
        bool callback;
    };
    const Case cases[] = {
        {"plain", 1.0f, 0.3f, 0.1f, false},
        {"hard", 1.0f, 1.0f, 0.1f, false},
        {"dithered", 0.5f, 0.3f, 0.1f, false},
        {"steep", 1.0f, 0.6f, 0.03f, false},
        {"callback", 1.0f, 0.8f, 0.1f, true},
        {"dithered callback", 0.7f, 0.5f, 0.05f, true},
    };
    // A soft disc of 21 x 17 with zero corners and a zero column inside.
    TVX_PaintImage tip;
    tip.Resize(21, 17, 1);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 21; ++x) {
            const float dx = (x - 10) / 10.5f, dy = (y - 8) / 8.5f, d = dx * dx + dy * dy;
            tip.At(x, y)[0] = d >= 1.0f || x == 13 ? 0 : static_cast<uint8_t>(255.0f * (1.0f - d));
        }
    // A loop that leaves the overlay on every side and crosses itself.
    std::vector<TVX_Brush_Point> points;
    for (int i = 0; i < 240; ++i) {
        const float t = i / 239.0f * 6.2832f;
        points.emplace_back(1.05f * std::cos(t), 1.1f * std::sin(2.0f * t), 0.5f + 0.5f * std::sin(3.0f * t), i);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Result {
            std::vector<uint8_t> overlay;
            std::vector<float> accumulator, stampAlpha;
            std::vector<std::vector<float>> stepAlphas;
            int counter;
        } results[2];
        for (int basic = 0; basic < 2; ++basic) {
            TOverlay_Workhorse::ForceBasicStamp = basic == 1;
            Result& r = results[basic];
            TOverlay_StrokeSetup setup;
            setup.overlayWidth = 96;
            setup.overlayHeight = 64;
            setup.tip = tip;
            setup.size = 0.12f;
            setup.density = c.density;
            setup.hardness = c.hardness;
            setup.stepPercent = c.spacing;
            if (c.callback)
                setup.stepCallback = [&r](TOverlay_Workhorse& w, float, float, float, float) {
                    r.stepAlphas.push_back(w.StampAlpha());
                };
            KZMSetRandomSeed(99);
            stamper.RandomNumberCounter = 1234567 - 200;  // wraps within the stroke
            stamper.StartWithoutThread(setup);
            for (size_t i = 0; i < points.size(); ++i) {
                stamper.AddNewPointToWorkhorse(points[i]);
                if (i % 30 == 29) stamper.RunPass(false);
            }
            stamper.RunPass(true);
            r.overlay = stamper.Overlay().pixels;
            r.accumulator = stamper.Accumulator();
            r.stampAlpha = stamper.StampAlpha();
            r.counter = stamper.RandomNumberCounter;
        }
        TOverlay_Workhorse::ForceBasicStamp = false;
        EXPECT_GT(stamper.StampCount(), 50);
        EXPECT_GT(std::count(results[0].overlay.begin(), results[0].overlay.end(), 255), 0);
        EXPECT_EQ(results[0].overlay, results[1].overlay);
        EXPECT_EQ(results[0].accumulator, results[1].accumulator);
        EXPECT_EQ(results[0].stampAlpha, results[1].stampAlpha);
        EXPECT_EQ(results[0].stepAlphas, results[1].stepAlphas);
        EXPECT_EQ(results[0].counter, results[1].counter);
    }
}

// ---- The thread ----

// Points from a producer thread while the GUI thread copies previews: the
// stroke ends with every point stamped, and without dither or a step
// callback the overlay equals one pass over the same points.
TEST_F(Workhorse, ThreadedStrokeMatchesOnePass)
{
    std::vector<TVX_Brush_Point> points;
    for (int i = 0; i < 400; ++i) {
        const float t = i / 399.0f;
        points.emplace_back(-0.8f + 1.6f * t, 0.6f * std::sin(6.0f * t), 1.0f, i);
    }
    TOverlay_StrokeSetup setup = StrokeSetup(200, 150, 9, 9, 40);
    setup.hardness = 0.3f;
    Stroke(setup, points);
    const std::vector<uint8_t> reference = stamper.Overlay().pixels;
    const int referenceStamps = stamper.StampCount();
    const int referenceHighest = stamper.HighestStampedIndex();

    stamper.Start(setup);
    std::thread producer([&] {
        for (const TVX_Brush_Point& p : points) {
            stamper.AddNewPointToWorkhorse(p);
            if (p.pathIndex % 50 == 0) std::this_thread::yield();
        }
    });
    TVX_ByteImage preview;
    preview.Resize(200, 150);
    int highest = -1;
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(stamper.GetOverlayAlphaFromWorkhorse(&preview, nullptr, nullptr, nullptr, highest));
    producer.join();
    stamper.OverlayWorkhorse_WaitToFinish();
    EXPECT_FALSE(stamper.IsRunning());
    EXPECT_EQ(stamper.StampCount(), referenceStamps);
    EXPECT_EQ(stamper.HighestStampedIndex(), referenceHighest);
    EXPECT_EQ(stamper.Overlay().pixels, reference);
}

// A stroke whose release was lost: the next press finishes and joins the
// running thread first, which stamps what it had, then starts afresh.
TEST_F(Workhorse, NextPressJoinsALostStroke)
{
    TOverlay_StrokeSetup setup = StrokeSetup(32, 32, 2, 2);
    stamper.Start(setup);
    stamper.AddNewPointToWorkhorse({0.0f, 0.0f, 1.0f, 0});
    stamper.Start(setup);  // no release in between
    EXPECT_TRUE(stamper.IsRunning());
    EXPECT_EQ(CountOverlay(0), 32 * 32);  // a fresh overlay
    stamper.AddNewPointToWorkhorse({0.5f, 0.5f, 1.0f, 7});
    stamper.OverlayWorkhorse_WaitToFinish();
    EXPECT_EQ(stamper.StampCount(), 1);
    EXPECT_EQ(stamper.HighestStampedIndex(), 7);
    // Waiting again, or cancelling, without a thread does nothing.
    stamper.OverlayWorkhorse_WaitToFinish();
    stamper.CancelOverlayWorkhorse();
    EXPECT_FALSE(stamper.IsRunning());
}

// An idle stroke thread sleeps: finishing it with no point ever handed
// over ends it at once with nothing stamped.
TEST_F(Workhorse, FinishWithoutPoints)
{
    stamper.Start(StrokeSetup(16, 16, 2, 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stamper.OverlayWorkhorse_WaitToFinish();
    EXPECT_EQ(stamper.StampCount(), 0);
    EXPECT_EQ(stamper.HighestStampedIndex(), -1);
}

// A pass stays pending from the moment its points are taken until it has
// ended, saturated runs included: a press's first stamp shows before the
// pass that laid it is done.
TEST_F(Workhorse, PassPendingUntilThePassHasEnded)
{
    TOverlay_StrokeSetup setup = StrokeSetup(16, 4, 4, 1);
    setup.hardness = 1.0f;
    std::atomic<bool> stamped{false}, goOn{false};
    setup.stepCallback = [&](TOverlay_Workhorse&, float, float, float, float) {
        stamped = true;
        while (!goOn.load()) std::this_thread::yield();
    };
    stamper.Start(setup);
    EXPECT_FALSE(stamper.PassPending());
    stamper.AddNewPointToWorkhorse({0.0f, 0.25f, 1.0f, 0});
    EXPECT_TRUE(stamper.PassPending());
    // The thread has stamped and waits in the step callback, its queue empty.
    while (!stamped.load()) std::this_thread::yield();
    EXPECT_TRUE(stamper.PassPending());
    goOn = true;
    while (stamper.PassPending()) std::this_thread::yield();
    // The pass's saturated runs are written; the thread waits for points.
    EXPECT_EQ(stamper.SpanFirst()[2], 6);
    EXPECT_EQ(stamper.SpanLast()[2], 9);
    EXPECT_TRUE(stamper.IsRunning());
    stamper.OverlayWorkhorse_WaitToFinish();
    EXPECT_FALSE(stamper.PassPending());
    EXPECT_EQ(stamper.StampCount(), 1);
}

}  // namespace

namespace {

// The application's start-up makes the one stamping worker; its exit ends
// a stroke still running and empties the images.
TEST(StrokeHooks, StartUpCreatesAndExitCleansTheWorker)
{
    TVX_InstallStrokeHooks();
    TVX_CallCreateOverlayWorkhorse();
    ASSERT_NE(OverlayWorkhorse, nullptr);
    TOverlay_Workhorse* created = OverlayWorkhorse;
    TVX_CallCreateOverlayWorkhorse();
    EXPECT_EQ(OverlayWorkhorse, created);  // one for the whole run
    TOverlay_StrokeSetup setup;
    setup.overlayWidth = setup.overlayHeight = 8;
    setup.tip.Resize(1, 1, 1);
    OverlayWorkhorse->Start(setup);
    TVX_CallCleanupOverlayWorkhorse();
    EXPECT_FALSE(OverlayWorkhorse->IsRunning());
    EXPECT_EQ(OverlayWorkhorse->Overlay().width, 0);
}

}  // namespace
