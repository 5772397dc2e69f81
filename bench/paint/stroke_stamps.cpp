// Stamps per second of the stroke stamping thread's stamp with a 128-pixel
// tip on a 1920 x 1080 overlay (float accumulation through the per-stamp
// alpha table, with and without dither), against a plain saturating
// byte-add of the same tip over the same pixels in the same run. The stroke
// is stamped in one pass on the calling thread, so the figure is the
// stamping itself, not the thread's scheduling.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "paint/TOverlay_Workhorse.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kTip = 128;

// A soft round tip of 128 x 128.
TVX_PaintImage RoundTip()
{
    TVX_PaintImage tip;
    tip.Resize(kTip, kTip, 1);
    for (int y = 0; y < kTip; ++y)
        for (int x = 0; x < kTip; ++x) {
            const float dx = (x + 0.5f) / (kTip / 2) - 1.0f, dy = (y + 0.5f) / (kTip / 2) - 1.0f;
            const float d = std::sqrt(dx * dx + dy * dy);
            tip.At(x, y)[0] = d >= 1.0f ? 0 : static_cast<uint8_t>(255.0f * (1.0f - d * d));
        }
    return tip;
}

TOverlay_StrokeSetup Setup(float density)
{
    TOverlay_StrokeSetup setup;
    setup.overlayWidth = kWidth;
    setup.overlayHeight = kHeight;
    setup.tip = RoundTip();
    setup.size = static_cast<float>(kTip / 2) / (kWidth / 2);  // the tip's radius in normalised units
    setup.stepPercent = 0.1f;                                  // a stamp every 12.8 pixels
    setup.density = density;
    setup.hardness = 0.5f;
    return setup;
}

// A horizontal drag across the overlay, one input point per 40 pixels.
std::vector<TVX_Brush_Point> Drag()
{
    std::vector<TVX_Brush_Point> points;
    for (int i = 0; i <= 40; ++i) points.emplace_back(-0.9f + 1.8f * i / 40, 0.1f * std::sin(i * 0.3f), 1.0f, i);
    return points;
}

void Stamping(benchmark::State& state, float density, bool basic = false)
{
    TOverlay_Workhorse::ForceBasicStamp = basic;
    TOverlay_Workhorse stamper;
    const std::vector<TVX_Brush_Point> drag = Drag();
    int64_t stamps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        stamper.StartWithoutThread(Setup(density));
        for (const TVX_Brush_Point& p : drag) stamper.AddNewPointToWorkhorse(p);
        state.ResumeTiming();
        stamper.RunPass(true);
        stamps += stamper.StampCount();
        benchmark::DoNotOptimize(stamper.Overlay().pixels.data());
    }
    state.SetItemsProcessed(stamps);
    state.SetBytesProcessed(stamps * kTip * kTip);
    state.counters["stamps/stroke"] = static_cast<double>(stamps) / state.iterations();
    TOverlay_Workhorse::ForceBasicStamp = false;
}

void BM_StampTip128(benchmark::State& state) { Stamping(state, 1.0f); }
void BM_StampTip128_Dithered(benchmark::State& state) { Stamping(state, 0.5f); }
// The same strokes stamped pixel by pixel as the rule is written (the
// reference the row kernels are tested against): what the kernels gain.
void BM_StampTip128_Basic(benchmark::State& state) { Stamping(state, 1.0f, true); }
void BM_StampTip128_Dithered_Basic(benchmark::State& state) { Stamping(state, 0.5f, true); }

// The anchor: the same number of stamps at the same spacing, each a plain
// saturating byte-add of the tip into the overlay.
void BM_ByteAddTip128(benchmark::State& state)
{
    const TVX_PaintImage tip = RoundTip();
    std::vector<uint8_t> overlay(static_cast<size_t>(kWidth) * kHeight, 0);
    // As many stamps as the stamping run lays, 12.8 pixels apart.
    TOverlay_Workhorse stamper;
    stamper.StartWithoutThread(Setup(1.0f));
    for (const TVX_Brush_Point& p : Drag()) stamper.AddNewPointToWorkhorse(p);
    stamper.RunPass(true);
    const int count = stamper.StampCount();
    int64_t stamps = 0;
    for (auto _ : state) {
        std::fill(overlay.begin(), overlay.end(), 0);
        for (int s = 0; s < count; ++s) {
            const int left = 96 + static_cast<int>(s * 12.8f), top = kHeight / 2 - kTip / 2;
            for (int y = 0; y < kTip; ++y) {
                uint8_t* row = overlay.data() + static_cast<size_t>(top + y) * kWidth + left;
                const uint8_t* t = tip.pixels.data() + static_cast<size_t>(y) * kTip;
                for (int x = 0; x < kTip; ++x) row[x] = static_cast<uint8_t>(std::min(255, row[x] + t[x]));
            }
        }
        stamps += count;
        benchmark::DoNotOptimize(overlay.data());
    }
    state.SetItemsProcessed(stamps);
    state.SetBytesProcessed(stamps * kTip * kTip);
}

}  // namespace

BENCHMARK(BM_StampTip128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StampTip128_Dithered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StampTip128_Basic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StampTip128_Dithered_Basic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByteAddTip128)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
