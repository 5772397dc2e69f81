// Release to done of one paint stroke: the base figure seen front on in a
// 1920 x 1080 viewport with a 4096 x 4096 map, a soft disc stroke covering 5%
// of the viewport on its chest, Replace, applied with undo blocks on 1 paint
// thread and on one per processor. The polygons are those whose screen box
// meets the stroke's (what the octree flagging hands over).
//
// Reported: time per stroke and MB/s of touched texels (the bytes of the
// recorded undo blocks, three per texel), against two copies measured in the
// same run: a memcpy of the touched bytes, and a memcpy of the whole layer
// (what a whole-layer backup on every stroke would cost). Beside the wall
// time, the processor time per stroke of all threads and per paint thread.
//
// BM_PaintStrokeAims: the stroke against its anchors in the same run, sides
// alternating: 1 thread against the memcpy of its touched bytes, and one
// thread per processor against 1.
//
// BM_BlendStroke: the same stroke on 1 paint thread without undo in one
// member of each family, against Replace in the same run: Hue Up (byte HLS),
// Despeckle (the map's 3 x 3 window), EdgeEnhance and Neutralize on a
// viewport-sized picture at radius 1 and 10 (windows whose cost should not
// grow with the radius), and Noise.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "app/TVX_Undo.h"
#include "blend/TVX_BlendMembers.h"
#include "core/KZMMath.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMObjReader.h"
#include "mesh/TKZMPolyMesh.h"
#include "paint/TVX_PaintApplication.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kMapSize = 4096;

struct Scene {
    TKZMPolyMesh figure;
    TKZMMaterialMapSource map;
    std::vector<unsigned char> overlay = std::vector<unsigned char>(size_t(kWidth) * kHeight, 0);
    std::vector<int> polygons;
    TVX_PaintStroke stroke;
    size_t touchedBytes = 0;
    bool ready = false;

    Scene()
    {
        CreateDivideBy255Table();
        KZMMath_InitializeLookupTables();
        TVX_InstallBlendMembers();
        const std::string path = std::string(TARVIX_SHARED_DATA) + "/makehuman/base.obj";
        if (!LoadObjData(path.c_str(), &figure, false, false, false, false)) return;
        map.SetDimensions(kMapSize, kMapSize, 3);
        std::memset(map.GetPixels(), 128, size_t(kMapSize) * kMapSize * 3);

        // The figure's height fills the viewport; x is scaled by the aspect.
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        const float* p = figure.resolvedVertices.GetData();
        for (int v = 0; v < figure.GetVertexCount(); ++v)
            for (int c = 0; c < 3; ++c) lo[c] = std::min(lo[c], p[v * 3 + c]), hi[c] = std::max(hi[c], p[v * 3 + c]);
        const float scale = 1.9f / (hi[1] - lo[1]);
        float* m = stroke.viewMatrix;
        m[0] = scale * kHeight / kWidth;
        m[5] = scale;
        m[10] = scale;
        m[12] = -(lo[0] + hi[0]) * 0.5f * m[0];
        m[13] = -(lo[1] + hi[1]) * 0.5f * scale;

        // A soft disc of 5% of the viewport's pixels, at chest height.
        const float radius = std::sqrt(0.05f * kWidth * kHeight / 3.14159265f);
        const float cx = kWidth * 0.5f, cy = kHeight * 0.72f;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / radius;
                overlay[size_t(y) * kWidth + x] = d >= 1.0f ? 0 : static_cast<unsigned char>(255.0f * (1.0f - d * d));
            }
        stroke.overlay = overlay.data();
        stroke.overlayWidth = kWidth;
        stroke.overlayHeight = kHeight;
        stroke.color[0] = 0.8f;
        stroke.color[3] = 1.0f;

        // Polygons whose screen box meets the stroke's.
        for (int polygon = 0; polygon < figure.GetPolygonCount(); ++polygon) {
            float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
            for (int k = 0; k < figure.vGetPolyN(polygon); ++k) {
                const float* q = p + size_t(figure.vGetPolyV(polygon, k)) * 3;
                const float sx = (q[0] * m[0] + m[12] + 1.0f) * 0.5f * kWidth;
                const float sy = (q[1] * m[5] + m[13] + 1.0f) * 0.5f * kHeight;
                x0 = std::min(x0, sx), x1 = std::max(x1, sx), y0 = std::min(y0, sy), y1 = std::max(y1, sy);
            }
            if (x1 >= cx - radius && x0 <= cx + radius && y1 >= cy - radius && y0 <= cy + radius)
                polygons.push_back(polygon);
        }

        // The touched bytes: those of one stroke's undo blocks.
        TVX_Undo_Node_Paint undo;
        TVX_ApplyPaintToLayer(&figure, polygons, {&map, nullptr}, stroke, &undo);
        for (auto& entry : undo.maps)
            for (auto& block : entry->blocks) touchedBytes += size_t(block->GetWidth()) * block->GetHeight() * 3;
        ready = touchedBytes > 0;
    }
};

const int kAllThreads = static_cast<int>(std::min(std::max(std::thread::hardware_concurrency(), 1u), 32u));

// Processor time of every thread of the process so far, in seconds.
double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_PaintStroke(benchmark::State& state)
{
    Scene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("base.obj not found or the stroke touched nothing");
        return;
    }
    TVX_PaintStroke stroke = scene.stroke;
    stroke.threadCount = static_cast<int>(state.range(0));
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        TVX_Undo_Node_Paint undo;
        const TVX_PaintResult result = TVX_ApplyPaintToLayer(&scene.figure, scene.polygons, {&scene.map, nullptr}, stroke, state.range(1) ? &undo : nullptr);
        benchmark::DoNotOptimize(result.status);
    }
    // The machine may be shared: the processor time of all the process's
    // threads per stroke says what the stroke costs when the wall time
    // cannot (the undo blocks' freeing at the end of each pass included).
    const double cpuMs = (ProcessCpuSeconds() - cpuStart) * 1e3 / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(scene.touchedBytes));
    state.counters["polygons"] = static_cast<double>(scene.polygons.size());
    state.counters["touched_MB"] = static_cast<double>(scene.touchedBytes) / 1e6;
    state.counters["cpu_ms"] = cpuMs;
    state.counters["cpu_ms_per_thread"] = cpuMs / static_cast<double>(state.range(0));
}

// A picture of the viewport's size for the members that read one.
const std::vector<unsigned char>& ViewportPicture()
{
    static const std::vector<unsigned char> picture = [] {
        std::vector<unsigned char> p(size_t(kWidth) * kHeight * 4);
        for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<unsigned char>((i * 2654435761u) >> 24);
        return p;
    }();
    return picture;
}

// Arguments: the blend id and the window setting in hundredths (the radius).
void BM_BlendStroke(benchmark::State& state)
{
    Scene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("base.obj not found or the stroke touched nothing");
        return;
    }
    TVX_PaintStroke stroke = scene.stroke;
    stroke.threadCount = 1;
    stroke.blendType = static_cast<int>(state.range(0));
    stroke.brushImage = ViewportPicture().data();
    stroke.brushImageWidth = kWidth;
    stroke.brushImageHeight = kHeight;
    stroke.context.edgeThickness = stroke.context.neutralizeSampleRadius = static_cast<float>(state.range(1)) / 100.0f;
    stroke.context.strength = 0.7f;
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        // A copy per stroke: its tables (the window sums) start empty, as a new stroke's do.
        const TVX_PaintStroke each = stroke;
        const TVX_PaintResult result = TVX_ApplyPaintToLayer(&scene.figure, scene.polygons, {&scene.map, nullptr}, each, nullptr);
        benchmark::DoNotOptimize(result.status);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(scene.touchedBytes));
    state.counters["cpu_ms"] = (ProcessCpuSeconds() - cpuStart) * 1e3 / static_cast<double>(state.iterations());
}

// Seconds of one call of `work` on the steady clock.
template <class Work>
double Seconds(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The aims side by side in one run, the sides alternating so that a shared
// machine's load falls on both alike: a stroke on 1 paint thread against a
// memcpy of its touched bytes (x_memcpy, the best of each side), and the
// stroke on one thread per processor against 1 (speedup, wall time; and
// cpu_ratio, the processor time of all threads against one's).
void BM_PaintStrokeAims(benchmark::State& state)
{
    Scene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("base.obj not found or the stroke touched nothing");
        return;
    }
    std::vector<unsigned char> from(scene.touchedBytes, 1), to(scene.touchedBytes);
    const auto stroke = [&](int threads) {
        TVX_PaintStroke each = scene.stroke;
        each.threadCount = threads;
        benchmark::DoNotOptimize(TVX_ApplyPaintToLayer(&scene.figure, scene.polygons, {&scene.map, nullptr}, each, nullptr).status);
    };
    double best1 = 1e30, bestN = 1e30, bestCopy = 1e30, cpu1 = 0.0, cpuN = 0.0;
    for (auto _ : state) {
        double cpu = ProcessCpuSeconds();
        best1 = std::min(best1, Seconds([&] { stroke(1); }));
        cpu1 += ProcessCpuSeconds() - cpu;
        cpu = ProcessCpuSeconds();
        bestN = std::min(bestN, Seconds([&] { stroke(kAllThreads); }));
        cpuN += ProcessCpuSeconds() - cpu;
        bestCopy = std::min(bestCopy, Seconds([&] {
            std::memcpy(to.data(), from.data(), from.size());
            benchmark::ClobberMemory();
        }));
    }
    state.counters["one_thread_ms"] = best1 * 1e3;
    state.counters["all_threads_ms"] = bestN * 1e3;
    state.counters["memcpy_ms"] = bestCopy * 1e3;
    state.counters["x_memcpy"] = best1 / bestCopy;
    state.counters["speedup"] = best1 / bestN;
    state.counters["cpu_ratio"] = cpuN / cpu1;
    state.counters["threads"] = kAllThreads;
}

void Copy(benchmark::State& state, size_t bytes)
{
    std::vector<unsigned char> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_MemcpyTouchedBytes(benchmark::State& state)
{
    Scene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("no stroke");
        return;
    }
    Copy(state, scene.touchedBytes);
}

void BM_MemcpyWholeLayer(benchmark::State& state) { Copy(state, size_t(kMapSize) * kMapSize * 3); }

// Second argument: 1 records the undo blocks (release to done), 0 paints only.
BENCHMARK(BM_PaintStroke)
    ->Args({1, 1})
    ->Args({kAllThreads, 1})
    ->Args({1, 0})
    ->Args({kAllThreads, 0})
    ->ArgNames({"threads", "undo"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BlendStroke)
    ->Args({TVX_BLEND_REPLACE, 1})
    ->Args({TVX_BLEND_HUE_UP, 1})
    ->Args({TVX_BLEND_DESPECKLE, 1})
    ->Args({TVX_BLEND_EDGE_ENHANCE, 1})
    ->Args({TVX_BLEND_EDGE_ENHANCE, 10})
    ->Args({TVX_BLEND_NEUTRALIZE, 1})
    ->Args({TVX_BLEND_NEUTRALIZE, 10})
    ->Args({TVX_BLEND_NOISE, 1})
    ->ArgNames({"blend", "radius"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PaintStrokeAims)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyTouchedBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyWholeLayer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
