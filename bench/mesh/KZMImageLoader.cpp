// Resampling of map buffers (texture and thumbnail making, map resizing) and
// loading a real texture file.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/memory/KZMMemory.h"
#include "mesh/KZMImageLoader.h"

namespace {

std::vector<unsigned char> Source(int width, int height, int depth)
{
    std::vector<unsigned char> p(static_cast<size_t>(width) * height * depth);
    // The i / 7 term keeps the bytes from repeating every 256: byte 0 is 0, while byte 256 is
    // (9472 + 36) & 0xFF = 36.
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<unsigned char>((i * 37 + i / 7) & 0xFF);
    return p;
}

using Resampler = bool (*)(unsigned char*, int, int, const unsigned char*, int, int, int);

// Argument: destination side; the source is 1024 x 1024 RGBA.
template <Resampler resize>
void BM_Resize(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    std::vector<unsigned char> source = Source(1024, 1024, 4);
    // Both buffers are made before the timed loop, so allocation stays out of the figures. Side
    // 256 shrinks the source, 2048 enlarges it.
    std::vector<unsigned char> out(static_cast<size_t>(side) * side * 4);
    for (auto _ : state) {
        resize(out.data(), side, side, source.data(), 1024, 1024, 4);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts bytes written, not read: 262,144 per pass for side 256 and 16,777,216 for side 2048.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_Resize<ResizeImage>)->Arg(256)->Arg(2048)->UseRealTime();
BENCHMARK(BM_Resize<PixelResizeImage>)->Arg(256)->Arg(2048)->UseRealTime();
BENCHMARK(BM_Resize<ResizeImageClosest>)->Arg(256)->Arg(2048)->UseRealTime();

void BM_LoadRealPng(benchmark::State& state)
{
    const std::string path = std::string(TARVIX_SHARED_DATA) + "/makehuman/eyes/brown_eye.png";
    for (auto _ : state) {
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        if (!GetMapFromFile(path.c_str(), &pixels, &width, &height, false, nullptr, false, false, false)) {
            state.SkipWithError("the texture did not load");
            break;
        }
        // Each pass receives its own pixel buffer, so it is released here, inside the timing, or
        // memory would grow with the iterations.
        KZMfree(pixels);
    }
    // Fixed at 4,194,304 bytes per load; the loaded width and height do not enter the rate.
    state.SetBytesProcessed(int64_t(state.iterations()) * 1024 * 1024 * 4);
}
BENCHMARK(BM_LoadRealPng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
