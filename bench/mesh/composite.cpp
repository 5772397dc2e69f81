// Layer compositing of a map source: a 4096 x 4096 map with five paint
// layers (Normal, Multiply, Screen, Hue, Contrast Up), the whole map and a
// 256 x 256 UV region (a brush stroke's update), on one worker and on every
// worker of the pool; the whole map also on each processor path's mixers.
// The anchor, in the same run, is memcpy moving the bytes a full composite
// reads (the five layer images and masks, 20 bytes per texel), on one
// thread and on the pool: the memory limit of the machine.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/KZMCpuDispatch.h"
#include "core/KZMMath.h"
#include "core/threads/TThreadCruncher.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "scene/TVX_MapLayer.h"

namespace {

constexpr int kSide = 4096;
constexpr int64_t kTexels = int64_t(kSide) * kSide;
constexpr int kModes[] = {0, 5, 7, 14, 24};  // Normal, Multiply, Screen, Hue, Contrast Up
constexpr int64_t kReadBytesPerTexel = 5 * 4;

struct Scene {
    TVX_MapLayerGroup layers;
    std::unique_ptr<TKZMMaterialMapSource> map;

    Scene()
    {
        CreateDivideBy255Table();
        Create_Adjust_Saturation_Before_Lightness_To_Target_Table();
        KZMMath_InitializeLookupTables();
        ThreadCruncher_Initialize();
        TVX_SetMapManagerTrees(nullptr, &layers);
        map = std::make_unique<TKZMMaterialMapSource>();
        map->SetLayerTopGroup(&layers);
        map->Initialize(kSide, kSide, nullptr);
        uint32_t seed = 2024;
        for (const int& mode : kModes) {
            auto* layer = dynamic_cast<TVX_MapLayer*>(layers.CreateNewLayer());
            layer->SetCurrentBlendType(mode);
            layer->SetStrength(0.8f);
            TKZMMaterialMapSource* image = map->GetMapLayer(layer, true);
            unsigned char* rgb = image->GetPixels();
            unsigned char* mask = image->GetAlphaMaskPixels();
            // Colour ramps with noise; masks like paint: patches (of 40 to
            // 90 texels, differing per layer) a quarter empty, a quarter
            // fully covered, the rest soft strokes with noise.
            const int layerIndex = static_cast<int>(&mode - kModes);
            for (int64_t i = 0; i < kTexels; ++i) {
                seed = seed * 1664525u + 1013904223u;
                const int x = static_cast<int>(i % kSide), y = static_cast<int>(i / kSide);
                rgb[3 * i] = static_cast<unsigned char>(x / 16 + (seed >> 28));
                rgb[3 * i + 1] = static_cast<unsigned char>(y / 16 + (seed >> 26 & 3));
                rgb[3 * i + 2] = static_cast<unsigned char>((x + y) / 32);
                const unsigned patch = static_cast<unsigned>((x / (40 + 10 * layerIndex)) * 7919 +
                                                             (y / (90 - 10 * layerIndex)) * 104729 + layerIndex);
                const unsigned band = (patch * 2654435761u >> 13) & 3;
                mask[i] = band == 0   ? 0
                          : band == 1 ? 255
                                      : static_cast<unsigned char>(((x + 2 * y) & 255) ^ (seed >> 29));
            }
        }
        map->InvalidateResolvedMap();
    }
    ~Scene() { TVX_SetMapManagerTrees(nullptr, nullptr); }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// Argument: workers (0 = every slot of the pool).
void BM_FullRecomposite(benchmark::State& state)
{
    Scene& scene = TheScene();
    TKZMMaterialMapSource::SetCompositeThreadLimit(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        scene.map->InvalidateResolvedMap();
        scene.map->ResolveLayers(false);
        benchmark::DoNotOptimize(scene.map->GetPixels());
    }
    TKZMMaterialMapSource::SetCompositeThreadLimit(0);
    state.counters["Mtexel/s"] =
        benchmark::Counter(double(kTexels) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * kTexels * kReadBytesPerTexel);
}
// A warm-up first and several timed runs: the first composite touches the
// composite's and the masks' fresh pages, which costs several times the work
// itself, and a one-thread run is long enough to be timed once otherwise.
BENCHMARK(BM_FullRecomposite)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(1.0)
    ->MinTime(3.0)
    ->UseRealTime();

// The same on the mixers of each processor path (KZMCpuDispatch.h; the
// others use the detected one). Arguments: workers, path (0 the basic code,
// 1 AVX2, 2 AVX-512).
void BM_FullRecompositeOnPath(benchmark::State& state)
{
    const KZMCpuScopedPath path(static_cast<KZMCpuPath>(state.range(1)));
    if (!path.Ok()) {
        state.SkipWithError("path not run by this processor or build");
        return;
    }
    BM_FullRecomposite(state);
}
BENCHMARK(BM_FullRecompositeOnPath)
    ->ArgNames({"workers", "path"})
    ->ArgsProduct({{1, 0}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A 256 x 256 texel region moving over the map, as a stroke updates it.
void BM_RegionRecomposite(benchmark::State& state)
{
    Scene& scene = TheScene();
    TKZMMaterialMapSource::SetCompositeThreadLimit(static_cast<int>(state.range(0)));
    scene.map->ResolveLayers(false);
    int step = 0;
    int64_t texels = 0;
    for (auto _ : state) {
        const float u = static_cast<float>((step * 509) % (kSide - 256)) / kSide;
        const float v = static_cast<float>((step * 331) % (kSide - 256)) / kSide;
        ++step;
        scene.map->OnPartialMapChanged({u, v}, {u + 256.0f / kSide, v + 256.0f / kSide});
        for (int i = 0; i < scene.map->GetStaleCount(); ++i) {
            int x0, y0, x1, y1;
            TKZMMaterialMapSource::GetBlockRect(scene.map->GetStaleBlock(i), kSide, kSide, x0, y0, x1, y1);
            texels += int64_t(x1 - x0) * (y1 - y0);
        }
        scene.map->ResolveLayers(false);
        benchmark::DoNotOptimize(scene.map->GetPixels());
    }
    TKZMMaterialMapSource::SetCompositeThreadLimit(0);
    // Texels of the stale blocks (the region and its margin, whole blocks).
    state.counters["Mtexel/s"] = benchmark::Counter(double(texels) / 1e6, benchmark::Counter::kIsRate);
    state.counters["region/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RegionRecomposite)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.3)->UseRealTime();

// The anchor: the bytes a full composite reads, copied. Argument: 1 = one
// thread (memcpy), 0 = the pool (memcpy_Multithread).
void BM_MemcpySameBytes(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(kTexels * kReadBytesPerTexel);
    std::vector<unsigned char> from(bytes, 1), to(bytes, 2);
    ThreadCruncher_Initialize();
    for (auto _ : state) {
        if (state.range(0) == 1)
            std::memcpy(to.data(), from.data(), bytes);
        else
            memcpy_Multithread(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.counters["Mtexel/s"] =
        benchmark::Counter(double(kTexels) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemcpySameBytes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
