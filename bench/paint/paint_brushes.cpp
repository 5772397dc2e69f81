// The whole-map bleed of a 4096 x 4096 map at outer radius 16 and 64 on the
// program's worker pool (the cost must not grow with the radius), against the
// square-window search it replaces at radius 16 in the same run; and the
// flood fill of a 1920 x 1080 overlay against one plain pass over the same
// render (a channel comparison per pixel); and the feather of the texture
// picker (per pass a colour-spreading pass and an alpha blur pass over a
// 1024 x 1024 block, on the pool), 1 and 16 passes, against a memcpy of the
// block. The ratios of the run are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/managers/TVX_MapManager.h"
#include "core/threads/TThreadCruncher.h"
#include "paint/TVX_PaintBrushes.h"

namespace {

constexpr int kMap = 4096;

// UV islands: a grid of rectangles covering about half the map, with gaps
// of 40 texels between them, and every texel its own colour.
struct BleedMap {
    BleedMap() : overdraw(size_t(kMap) * kMap, 0), rgb(size_t(kMap) * kMap * 3), alpha(size_t(kMap) * kMap)
    {
        for (int y = 0; y < kMap; ++y)
            for (int x = 0; x < kMap; ++x) {
                const size_t at = size_t(y) * kMap + x;
                overdraw[at] = (x % 200 < 160 && y % 180 < 140) ? 255 : 0;
                rgb[at * 3] = uint8_t(x);
                rgb[at * 3 + 1] = uint8_t(y);
                rgb[at * 3 + 2] = uint8_t(x ^ y);
                alpha[at] = uint8_t(x + y);
            }
    }
    std::vector<uint8_t> overdraw, rgb, alpha;
};

const BleedMap& Map()
{
    static const BleedMap map;
    return map;
}

void Bleed(benchmark::State& state)
{
    ThreadCruncher_Initialize();
    const BleedMap& map = Map();
    std::vector<uint8_t> rgb = map.rgb, alpha = map.alpha;
    const float radius = static_cast<float>(state.range(0));
    for (auto _ : state) {
        TVX_BleedMapExact(map.overdraw.data(), rgb.data(), 3, alpha.data(), kMap, kMap, 1.0f, radius, nullptr);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kMap) * kMap);
    state.counters["threads"] = ThreadCruncher ? ThreadCruncher->GetSlotCount() : 1;
}
BENCHMARK(Bleed)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// The square-window search of the map manager at radius 16: the anchor.
void BleedSquareSearch(benchmark::State& state)
{
    ThreadCruncher_Initialize();
    const BleedMap& map = Map();
    std::vector<uint8_t> rgb = map.rgb, alpha = map.alpha;
    for (auto _ : state) {
        BleedRGBMapBasedOnOverdrawBuffer(map.overdraw.data(), rgb.data(), alpha.data(), kMap, kMap, 1.0f,
                                         static_cast<float>(state.range(0)), false);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kMap) * kMap);
}
BENCHMARK(BleedSquareSearch)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kW = 1920, kH = 1080;

// A render with one large flat region (most of the screen) and a border.
struct FloodRender {
    FloodRender() : rgb(size_t(kW) * kH * 3, 100), depth(size_t(kW) * kH, 1.0f)
    {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (x < 40 || y < 40 || (x - 960) * (x - 960) + (y - 540) * (y - 540) < 200 * 200)
                    rgb[(size_t(y) * kW + x) * 3] = 30;
    }
    std::vector<uint8_t> rgb;
    std::vector<float> depth;
};

void FloodFill(benchmark::State& state)
{
    static const FloodRender render;
    TVX_ByteImage overlay;
    overlay.Resize(kW, kH);
    int64_t filled = 0;
    for (auto _ : state) {
        overlay.Clear();
        filled = TVX_FloodFillOverlay(overlay, render.rgb.data(), 3, render.depth.data(), kW, 500, 500, 12);
        benchmark::DoNotOptimize(overlay.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
    state.counters["filled"] = double(filled);
}
BENCHMARK(FloodFill)->Unit(benchmark::kMillisecond);

// The anchor: one pass over the render that marks the pixels near the seed colour.
void OnePassOverTheOverlay(benchmark::State& state)
{
    static const FloodRender render;
    TVX_ByteImage overlay;
    overlay.Resize(kW, kH);
    for (auto _ : state) {
        const uint8_t* seed = &render.rgb[(size_t(500) * kW + 500) * 3];
        for (size_t i = 0; i < size_t(kW) * kH; ++i) {
            const uint8_t* c = &render.rgb[i * 3];
            const bool near = render.depth[i] > 0.0f && std::abs(c[0] - seed[0]) <= 12 &&
                              std::abs(c[1] - seed[1]) <= 12 && std::abs(c[2] - seed[2]) <= 12;
            overlay.pixels[i] = near ? 255 : 0;
        }
        benchmark::DoNotOptimize(overlay.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
BENCHMARK(OnePassOverTheOverlay)->Unit(benchmark::kMillisecond);

constexpr int kBlock = 1024;

// A picked block whose alpha is cut away outside a circle, as a freehand loop leaves it.
std::vector<uint8_t> Block()
{
    std::vector<uint8_t> block(size_t(kBlock) * kBlock * 4);
    for (int y = 0; y < kBlock; ++y)
        for (int x = 0; x < kBlock; ++x) {
            uint8_t* p = &block[(size_t(y) * kBlock + x) * 4];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x + y);
            const int dx = x - kBlock / 2, dy = y - kBlock / 2;
            p[3] = dx * dx + dy * dy < (kBlock / 3) * (kBlock / 3) ? 255 : 0;
        }
    return block;
}

// Feathers a fresh copy of the picked block (the copy is not timed) with
// state.range(0) passes: feathering the same block again and again would
// time an ever softer edge, whose cost grows with the iteration count.
void FeatherPass(benchmark::State& state)
{
    ThreadCruncher_Initialize();
    const std::vector<uint8_t> block = Block();
    std::vector<uint8_t> image(block.size());
    const int passes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(image.data(), block.data(), block.size());
        state.ResumeTiming();
        TVX_FeatherBrushBlock(image.data(), kBlock, kBlock, passes);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(block.size()) * passes);
    state.counters["threads"] = ThreadCruncher ? ThreadCruncher->GetSlotCount() : 1;
}
BENCHMARK(FeatherPass)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

void MemcpyOfTheBlock(benchmark::State& state)
{
    const std::vector<uint8_t> block = Block();
    std::vector<uint8_t> copy(block.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), block.data(), block.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(block.size()));
}
BENCHMARK(MemcpyOfTheBlock)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's real time per iteration (milliseconds) for the
// ratios: the median of its repetitions when there are several.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Iteration && !medians.count(name))
                times[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times[name] = run.GetAdjustedRealTime();
                medians.insert(name);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The time of a run, or 0 when it did not run (filtered out).
    double Time(const std::string& name) const
    {
        auto found = times.find(name);
        return found == times.end() ? 0.0 : found->second;
    }
    std::map<std::string, double> times;
    std::set<std::string> medians;
};

void PrintRatio(const char* what, double numerator, double denominator, const char* aim)
{
    if (numerator > 0.0 && denominator > 0.0) std::printf("%-52s %8.2fx  (aim: %s)\n", what, numerator / denominator, aim);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& r = reporter;
    std::printf("\nRatios of this run:\n");
    PrintRatio("bleed radius 64 / radius 16", r.Time("Bleed/64/real_time"), r.Time("Bleed/16/real_time"), "within 1.5x");
    PrintRatio("bleed radius 16 / square-window search radius 16", r.Time("Bleed/16/real_time"),
               r.Time("BleedSquareSearch/16/real_time"), "below 1x");
    PrintRatio("flood fill / one pass over the overlay", r.Time("FloodFill"), r.Time("OnePassOverTheOverlay"), "within 3x");
    PrintRatio("feather, 1 pass / memcpy of the block", r.Time("FeatherPass/1/real_time"),
               r.Time("MemcpyOfTheBlock/real_time"), "within 10x");
    PrintRatio("feather, per pass of 16 / memcpy of the block", r.Time("FeatherPass/16/real_time") / 16.0,
               r.Time("MemcpyOfTheBlock/real_time"), "within 10x");
    benchmark::Shutdown();
    return 0;
}
