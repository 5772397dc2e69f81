// The software views fill every viewport frame through the rasterizer: a
// 1920 x 1080 RGBA target with a float depth buffer, textured triangles
// sampling a 4096 x 4096 map with the filtering entry point's filters, at
// 1, 2, 4 and 8 worker-pool threads sharing the frame's pixel lock table.
//
// Three size classes (8, 256 and 16,000 pixels; 200,000 triangles in all) show
// set-up, span and pixel costs. Each class is drawn in the order of a
// space-filling curve, as octree nodes would bring it, and each pool slot takes
// one stretch of that order. Every triangle lies at the same depth, so each
// pixel runs the whole pipeline (equal depths pass the test).
//
// Besides pixels per second each fill reports the memory traffic of its pixels
// (colour read for ownership and written, depth read and written, one texel
// read: 19 bytes) and that traffic as a fraction of what memcpy moves (bytes
// read plus bytes written) on a pool of the same size, measured in this run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include <time.h>

#include "core/KZMCpuDispatch.h"
#include "core/KZMMath.h"
#include "core/threads/TThreadCruncher.h"
#include "render/raster/TVX_RasterizerTemplateC_Impl.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kMapSize = 4096;
// Colour 4 + 4, depth 4 + 4, map 3.
constexpr double kBytesPerPixel = 19.0;

using TextureRasterizer =
    TVX_RasterizerTemplateC<TVX_Shader_RGBA_Replace, MapFilter_RGB_Linear_Clamp, MapFilter_Alpha_Linear_Clamp, float>;

struct PixelCounter : TVX_ShaderBase {
    long long* count = nullptr;
    void BlendPixel(unsigned char*, const unsigned char*, const unsigned char*, unsigned char) const { ++*count; }
};
using CountingRasterizer = TVX_RasterizerTemplateC<PixelCounter, MapFilter, MapFilter, float>;

struct Frame {
    std::vector<unsigned char> color = std::vector<unsigned char>(size_t(kWidth) * kHeight * 4, 0);
    std::vector<float> depth = std::vector<float>(size_t(kWidth) * kHeight, 0.0f);
    std::vector<unsigned char> map = std::vector<unsigned char>(size_t(kMapSize) * kMapSize * 3);
    TVX_PixelLockTable locks;
    TVX_PixelLockTable* lockPointer = &locks;

    Frame()
    {
        CreateDivideBy255Table();
        KZMMath_InitializeLookupTables();
        std::mt19937 random(1);
        for (size_t i = 0; i < map.size(); i += 4096) {
            const unsigned value = random();
            for (size_t j = i; j < i + 4096 && j < map.size(); ++j) map[j] = static_cast<unsigned char>(value + j);
        }
    }

    // The record of the software views' filtering entry point.
    TVX_RasterizeOptions Options()
    {
        TVX_RasterizeOptions options;
        options.targetWidth = options.targetStride = kWidth;
        options.targetHeight = kHeight;
        options.targetPixels = options.sourcePixels = color.data();
        options.targetBytesPerPixel = 4;
        options.depthPixels = depth.data();
        options.lockTable = &lockPointer;
        options.depthTest = true;
        options.useVertexColors = true;
        options.mapGivesColor = true;
        options.useTextureCoordinates = true;
        for (auto& c : options.vertexColor) c[0] = c[1] = c[2] = c[3] = 1.0f;
        options.colorMapPixels = map.data();
        options.colorMapWidth = options.colorMapHeight = kMapSize;
        options.colorMapBytesPerPixel = 3;
        return options;
    }
};

Frame& SharedFrame()
{
    static Frame frame;
    return frame;
}

// Interleaves the bits of x and y (each below 2^16).
unsigned MortonCode(unsigned x, unsigned y)
{
    unsigned code = 0;
    for (int bit = 0; bit < 16; ++bit) code |= ((x >> bit) & 1u) << (2 * bit) | ((y >> bit) & 1u) << (2 * bit + 1);
    return code;
}

// Triangles of about `area` pixels at random places, drawn in the order of a
// space-filling curve as the renderer's octree nodes would bring them, and
// textured as one surface seen at about one texel per pixel (turned a little,
// so map rows do not line up with screen rows).
std::vector<TVX_RasterTriangle> MakeTriangles(int count, float area, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<std::pair<unsigned, TVX_RasterTriangle>> placed(static_cast<size_t>(count));
    const float side = std::sqrt(area * 4.0f / std::sqrt(3.0f));
    const float cosine = std::cos(0.35f), sine = std::sin(0.35f);
    for (auto& [code, t] : placed) {
        const float cx = unit(random) * kWidth, cy = unit(random) * kHeight;
        const float turn = unit(random) * 6.2831853f;
        for (int k = 0; k < 3; ++k) {
            const float angle = turn + k * 2.0943951f;
            // Corners of an equilateral triangle, each pulled a little off.
            const float r = side / std::sqrt(3.0f) * (0.85f + 0.3f * unit(random));
            const float x = cx + r * std::cos(angle), y = cy + r * std::sin(angle);
            t.position[k][0] = x;
            t.position[k][1] = y;
            t.position[k][2] = 0.5f;
            t.textureCoordinate[k][0] = (1200.0f + x * cosine - y * sine) / kMapSize;
            t.textureCoordinate[k][1] = (600.0f + x * sine + y * cosine) / kMapSize;
        }
        code = MortonCode(static_cast<unsigned>(cx), static_cast<unsigned>(cy));
    }
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TVX_RasterTriangle> triangles;
    triangles.reserve(placed.size());
    for (const auto& entry : placed) triangles.push_back(entry.second);
    return triangles;
}

struct SizeClass {
    int count;
    float area;
    std::vector<TVX_RasterTriangle> triangles;
    long long pixels = 0;  // filled per pass
};

SizeClass& Class(int index)
{
    static std::map<int, SizeClass> classes;
    auto found = classes.find(index);
    if (found != classes.end()) return found->second;
    static const int counts[3] = {150000, 45000, 5000};
    static const float areas[3] = {8.0f, 256.0f, 16000.0f};
    SizeClass& c = classes[index];
    c.count = counts[index];
    c.area = areas[index];
    c.triangles = MakeTriangles(c.count, c.area, 100u + index);
    TVX_RasterizeOptions options = SharedFrame().Options();
    options.lockTable = nullptr;
    for (const TVX_RasterTriangle& t : c.triangles) {
        CountingRasterizer counter(options);
        counter.count = &c.pixels;
        std::memcpy(counter.vertexPosition, t.position, sizeof t.position);
        counter.Rasterize();
    }
    return c;
}

// A worker pool of `threads` slots, kept for the whole run.
TThreadCruncher& Pool(int threads)
{
    static std::map<int, std::unique_ptr<TThreadCruncher>> pools;
    std::unique_ptr<TThreadCruncher>& pool = pools[threads];
    if (!pool) pool = std::make_unique<TThreadCruncher>(threads);
    return *pool;
}

constexpr size_t kCopyBlock = size_t(1) << 20;
constexpr int kCopyBlocks = 512;
constexpr size_t kCopyBytes = kCopyBlock * kCopyBlocks;

// Copies 512 MiB in 1 MiB blocks, one range of blocks per slot.
void CopyWithPool(int threads, unsigned char* to, const unsigned char* from)
{
    Pool(threads).ProcessArray(kCopyBlocks, [&](const TThreadCruncher_ArrayInfo& info) {
        std::memcpy(to + info.start * kCopyBlock, from + info.start * kCopyBlock, (info.end - info.start) * kCopyBlock);
    });
}

// Bytes memcpy reads plus writes per second with `threads` threads, each
// copying its slice of a 512 MiB block; the best of five.
double MemcpyTraffic(int threads)
{
    static std::map<int, double> measured;
    if (measured.count(threads)) return measured[threads];
    std::vector<unsigned char> from(kCopyBytes, 1), to(kCopyBytes, 2);
    double best = 0.0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto start = std::chrono::steady_clock::now();
        CopyWithPool(threads, to.data(), from.data());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, 2.0 * kCopyBytes / seconds);
    }
    benchmark::DoNotOptimize(to.data());
    return measured[threads] = best;
}

void Memcpy(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    std::vector<unsigned char> from(kCopyBytes, 1), to(kCopyBytes, 2);
    for (auto _ : state) {
        CopyWithPool(threads, to.data(), from.data());
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(state.iterations() * 2 * static_cast<long long>(kCopyBytes));
}
BENCHMARK(Memcpy)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// Processor time of the whole process so far, in seconds.
double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void RunFill(benchmark::State& state, bool locked)
{
    Frame& frame = SharedFrame();
    SizeClass& sizeClass = Class(static_cast<int>(state.range(0)));
    const int threads = static_cast<int>(state.range(1));
    TVX_RasterizeOptions options = frame.Options();
    if (!locked) options.lockTable = nullptr;
    double seconds = 0.0, processorSeconds = 0.0;
    for (auto _ : state) {
        const double processorStart = ProcessSeconds();
        const auto start = std::chrono::steady_clock::now();
        Pool(threads).ProcessArray(sizeClass.count, [&](const TThreadCruncher_ArrayInfo& info) {
            TVX_RasterizeTriangles<TextureRasterizer>(options, sizeClass.triangles.data(), info.start, info.end);
        });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        processorSeconds += ProcessSeconds() - processorStart;
        benchmark::DoNotOptimize(frame.color.data());
    }
    const double pixelsPerSecond = double(sizeClass.pixels) * state.iterations() / seconds;
    state.SetItemsProcessed(state.iterations() * sizeClass.pixels);
    state.counters["Mpixel/s"] = pixelsPerSecond / 1e6;
    // On a machine that other work shares, the threads may not all have run
    // at once: how many did on average, and the fill per processor-second.
    state.counters["busy_threads"] = processorSeconds / seconds;
    state.counters["Mpixel/cpu_s"] = double(sizeClass.pixels) * state.iterations() / processorSeconds / 1e6;
    state.counters["pixels/triangle"] = double(sizeClass.pixels) / sizeClass.count;
    state.counters["bytes/pixel"] = kBytesPerPixel;
    state.counters["fill_GB/s"] = pixelsPerSecond * kBytesPerPixel / 1e9;
    state.counters["memcpy_GB/s"] = MemcpyTraffic(threads) / 1e9;
    // The fill's traffic as a fraction of memcpy's at the same thread count.
    state.counters["of_memcpy"] = pixelsPerSecond * kBytesPerPixel / MemcpyTraffic(threads);
}
void Fill(benchmark::State& state) { RunFill(state, true); }
BENCHMARK(Fill)
    ->ArgNames({"size_class", "threads"})
    ->ArgsProduct({{0, 1, 2}, {1, 2, 4, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// What the pixel locks cost: large triangles without them. Threads then race
// on shared pixels, so the image is not the locked fill's; only the speed
// counts.
void FillWithoutLocks(benchmark::State& state) { RunFill(state, false); }
BENCHMARK(FillWithoutLocks)
    ->ArgNames({"size_class", "threads"})
    ->ArgsProduct({{2}, {1, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Each kernel of the plain fills on large triangles (0 the basic code, 1
// AVX2, 2 AVX-512; the fills above use the widest the processor runs).
void FillWithKernel(benchmark::State& state)
{
    const KZMCpuScopedPath path(static_cast<KZMCpuPath>(state.range(2)));
    if (!path.Ok()) {
        state.SkipWithError("kernel not run by this processor or build");
        return;
    }
    RunFill(state, true);
}
BENCHMARK(FillWithKernel)
    ->ArgNames({"size_class", "threads", "kernel"})
    ->ArgsProduct({{2}, {1, 8}, {0, 1, 2}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
