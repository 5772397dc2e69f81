// The software views fill every viewport frame through the rasterizer: a
// 1920 x 1080 RGBA target with a float depth buffer, textured triangles
// sampling a 4096 x 4096 map with the filtering entry point's filters, at
// 1, 2, 4 and 8 threads sharing the frame's pixel lock table.
//
// Three size classes (8, 256 and 16,000 pixels; 200,000 triangles in all) show
// set-up, span and pixel costs. Every triangle lies at the same depth, so each
// pixel runs the whole pipeline (equal depths pass the test).
//
// Besides pixels per second each fill reports the memory traffic of its pixels
// (colour read for ownership and written, depth read and written, one texel
// read: 19 bytes) and that traffic as a fraction of what memcpy moves (bytes
// read plus bytes written) at the same thread count, measured in this run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "core/KZMMath.h"
#include "render/TVX_RasterizerTemplateC.h"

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

// Random triangles of about `area` pixels, mapped about one texel per pixel.
std::vector<TVX_RasterTriangle> MakeTriangles(int count, float area, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<TVX_RasterTriangle> triangles(static_cast<size_t>(count));
    const float side = std::sqrt(area * 4.0f / std::sqrt(3.0f));
    for (TVX_RasterTriangle& t : triangles) {
        const float cx = unit(random) * kWidth, cy = unit(random) * kHeight;
        const float turn = unit(random) * 6.2831853f;
        const float u0 = unit(random) * (kMapSize - 2 * side), v0 = unit(random) * (kMapSize - 2 * side);
        for (int k = 0; k < 3; ++k) {
            const float angle = turn + k * 2.0943951f;
            // Corners of an equilateral triangle, each pulled a little off.
            const float r = side / std::sqrt(3.0f) * (0.85f + 0.3f * unit(random));
            t.position[k][0] = cx + r * std::cos(angle);
            t.position[k][1] = cy + r * std::sin(angle);
            t.position[k][2] = 0.5f;
            t.textureCoordinate[k][0] = (u0 + side + r * std::cos(angle)) / kMapSize;
            t.textureCoordinate[k][1] = (v0 + side + r * std::sin(angle)) / kMapSize;
        }
    }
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

// Runs `job(start, end)` over [0, count) split into `threads` ranges, one thread each.
template <class Job>
void RunThreads(int threads, long long count, const Job& job)
{
    if (threads == 1) {
        job(0, count);
        return;
    }
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        const long long start = count * t / threads, end = count * (t + 1) / threads;
        workers.emplace_back([&job, start, end] { job(start, end); });
    }
    for (std::thread& worker : workers) worker.join();
}

constexpr size_t kCopyBytes = size_t(512) << 20;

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
        RunThreads(threads, static_cast<long long>(kCopyBytes), [&](long long begin, long long end) {
            std::memcpy(to.data() + begin, from.data() + begin, size_t(end - begin));
        });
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
        RunThreads(threads, static_cast<long long>(kCopyBytes), [&](long long begin, long long end) {
            std::memcpy(to.data() + begin, from.data() + begin, size_t(end - begin));
        });
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(state.iterations() * 2 * static_cast<long long>(kCopyBytes));
}
BENCHMARK(Memcpy)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

void Fill(benchmark::State& state)
{
    Frame& frame = SharedFrame();
    SizeClass& sizeClass = Class(static_cast<int>(state.range(0)));
    const int threads = static_cast<int>(state.range(1));
    const TVX_RasterizeOptions options = frame.Options();
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        RunThreads(threads, sizeClass.count, [&](long long first, long long end) {
            TVX_RasterizeTriangles<TextureRasterizer>(options, sizeClass.triangles.data(), int(first), int(end));
        });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(frame.color.data());
    }
    const double pixelsPerSecond = double(sizeClass.pixels) * state.iterations() / seconds;
    state.SetItemsProcessed(state.iterations() * sizeClass.pixels);
    state.counters["Mpixel/s"] = pixelsPerSecond / 1e6;
    state.counters["pixels/triangle"] = double(sizeClass.pixels) / sizeClass.count;
    state.counters["bytes/pixel"] = kBytesPerPixel;
    state.counters["fill_GB/s"] = pixelsPerSecond * kBytesPerPixel / 1e9;
    state.counters["memcpy_GB/s"] = MemcpyTraffic(threads) / 1e9;
    // The fill's traffic as a fraction of memcpy's at the same thread count.
    state.counters["of_memcpy"] = pixelsPerSecond * kBytesPerPixel / MemcpyTraffic(threads);
}
BENCHMARK(Fill)
    ->ArgNames({"size_class", "threads"})
    ->ArgsProduct({{0, 1, 2}, {1, 2, 4, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
