#include "render/raster/TVX_MapFilters.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "render/raster/TVX_RasterizerTemplateC_Impl.h"

namespace {

// A 2 x 2 RGB map: texel (i, j) at index j * 2 + i.
const unsigned char kRGB[] = {
    0,   100, 200,  // (0, 0)
    100, 200, 0,    // (1, 0)
    200, 0,   100,  // (0, 1)
    40,  80,  120,  // (1, 1)
};

// One row of 8 one-channel texels: 0, 30, ..., 210.
const unsigned char kRow[] = {0, 30, 60, 90, 120, 150, 180, 210};

struct Sample {
    float x, y;
    unsigned char expected[4];
};

template <class Filter>
void ExpectSamples(const unsigned char* pixels, int width, int height, const std::vector<Sample>& cases)
{
    for (const Sample& c : cases) {
        SCOPED_TRACE(testing::Message() << "at (" << c.x << ", " << c.y << ")");
        unsigned char out[4] = {7, 7, 7, 7};
        Filter::GetColor(out, pixels, width, height, c.x, c.y);
        for (int k = 0; k < Filter::kBytesWritten; ++k) EXPECT_EQ(out[k], c.expected[k]) << "byte " << k;
        for (int k = Filter::kBytesWritten; k < 4; ++k) EXPECT_EQ(out[k], 7) << "byte " << k << " written";
    }
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Texel centres sit at half-integer positions; the weights are those of the
// position minus one half, and the result is truncated, not rounded.
TEST(MapFilters, BilinearClampOnTwoByTwo)
{
    ExpectSamples<MapFilter_RGB_Linear_Clamp>(kRGB, 2, 2,
                                              {
                                                  {0.5f, 0.5f, {0, 100, 200}},     // centre of texel (0, 0)
                                                  {1.0f, 1.0f, {85, 95, 105}},     // the middle: mean of four
                                                  {0.75f, 0.5f, {25, 125, 150}},   // a quarter toward (1, 0)
                                                  {1.0f, 0.75f, {67, 122, 102}},   // 67.5, 122.5, 102.5 truncated
                                                  {0.0f, 0.0f, {0, 100, 200}},     // the corner: edge texel exactly
                                                  {2.0f, 0.5f, {100, 200, 0}},     // x = width: last column exactly
                                                  {-40.0f, 9.0f, {200, 0, 100}},   // far outside: clamped corner
                                                  {kNaN, kNaN, {0, 100, 200}},     // not a number: first texel
                                              });
}

TEST(MapFilters, BilinearAlphaClampAndRepeatOnOneRow)
{
    // Height 1: both row neighbours are the same row.
    ExpectSamples<MapFilter_Alpha_Linear_Clamp>(kRow, 8, 1,
                                                {
                                                    {1.0f, 0.3f, {15}},
                                                    {-0.25f, 0.0f, {0}},    // clamped to the first texel
                                                    {7.75f, 0.0f, {210}},   // clamped to the last
                                                    {9.0f, 0.0f, {210}},
                                                    {3.25f, 7.0f, {82}},    // 60 * 0.25 + 90 * 0.75 = 82.5
                                                });
    ExpectSamples<MapFilter_Alpha_Linear_Repeat>(kRow, 8, 1,
                                                 {
                                                     {1.0f, 0.3f, {15}},
                                                     // -0.75 wraps to 7.25, is limited to 7: the last column
                                                     {-0.25f, 0.0f, {210}},
                                                     // no blending across the seam
                                                     {7.75f, 0.0f, {210}},
                                                     {9.0f, 0.0f, {15}},     // 8.5 wraps to 0.5
                                                     {16.5f, 0.0f, {0}},     // 16 wraps to 0
                                                     {-3.5f, 0.0f, {120}},   // -4 wraps to 4
                                                     {-7.5f, 0.0f, {0}},     // -8 wraps to 8, then to 0
                                                     {3.25f, -2.0f, {82}},
                                                 });
}

TEST(MapFilters, BilinearRepeatRGBAndRGBA)
{
    ExpectSamples<MapFilter_RGB_Linear_Repeat>(kRGB, 2, 2,
                                               {
                                                   {1.0f, 1.0f, {85, 95, 105}},
                                                   {3.0f, 3.0f, {85, 95, 105}},    // one map further on
                                                   {-1.0f, -1.0f, {85, 95, 105}},  // one map back
                                               });
    // Two RGBA texels in one row: the fourth byte is interpolated like the others.
    const unsigned char rgba[] = {0, 40, 80, 100, 200, 120, 40, 0};
    ExpectSamples<MapFilter_RGBA_Linear_Repeat>(rgba, 2, 1,
                                                {
                                                    {0.5f, 0.5f, {0, 40, 80, 100}},
                                                    {1.0f, 0.5f, {100, 80, 60, 50}},
                                                    {1.25f, 0.5f, {150, 100, 50, 25}},
                                                    {1.75f, 0.5f, {200, 120, 40, 0}},  // last column, no seam blend
                                                });
}

// Nearest sampling truncates toward zero: (-1, 0) is still texel 0, also for
// the member that gives 0 outside the map.
TEST(MapFilters, NearestClampAndZeroOutside)
{
    ExpectSamples<MapFilter_RGB_Closest_Clamp>(kRGB, 2, 2,
                                               {
                                                   {0.9f, 0.9f, {0, 100, 200}},
                                                   {1.0f, 0.0f, {100, 200, 0}},
                                                   {0.2f, 1.99f, {200, 0, 100}},
                                                   {2.0f, 2.0f, {40, 80, 120}},      // clamped
                                                   {-0.5f, -3.0f, {0, 100, 200}},    // clamped
                                                   {1e30f, -1e30f, {100, 200, 0}},   // far off: clamped, no overflow
                                               });
    ExpectSamples<MapFilter_Alpha_Closest_Clamp>(kRow, 8, 1,
                                                 {
                                                     {3.99f, 0.0f, {90}},
                                                     {8.0f, 0.0f, {210}},
                                                     {-5.0f, 0.0f, {0}},
                                                     {kNaN, 0.0f, {0}},
                                                 });
    ExpectSamples<MapFilter_Alpha_Closest_Clamp_ZeroOutOfRange>(kRow, 8, 1,
                                                                {
                                                                    {3.99f, 0.0f, {90}},
                                                                    {7.99f, 0.99f, {210}},
                                                                    {8.0f, 0.0f, {0}},     // x = width
                                                                    {2.0f, -1.0f, {0}},    // y = -1
                                                                    {-0.5f, 0.0f, {0}},    // column 0, inside
                                                                    {5.0f, -0.5f, {150}},  // row 0, inside
                                                                    {2.0f, 1.0f, {0}},     // y = height
                                                                    {kNaN, 0.0f, {0}},
                                                                });
}

TEST(MapFilters, NullFilterWritesNothing)
{
    ExpectSamples<MapFilter>(kRow, 8, 1, {{1.0f, 0.0f, {}}});
}

// The procedural grid: gradient, 64-texel lines (halved), 8 x 8 cells and
// alternating texels (x 0.8 per step), bytes truncated.
TEST(MapFilters, ResolutionVisualizerGrid)
{
    ExpectSamples<MapFilter_ResolutionVisualizer>(nullptr, 100, 50,
                                                  {
                                                      // line, cell 0, parity 0: 0.4 * 99 / 100
                                                      {0.0f, 0.0f, {100, 0, 0}},
                                                      // line, cell 1, parity 1: x 0.5 x 0.8 x 0.8
                                                      {9.5f, 0.2f, {73, 7, 0}},
                                                      // cell 1, parity 1
                                                      {10.0f, 1.0f, {145, 16, 3}},
                                                      // cell 0, parity 0
                                                      {1.0f, 1.0f, {199, 2, 4}},
                                                      // cell 0, parity 1: unchanged
                                                      {2.0f, 1.0f, {247, 5, 5}},
                                                      // clamped to texel (0, 1): line, cell 0, parity 1
                                                      {-5.0f, 1.5f, {126, 0, 2}},
                                                  });
}

#if TVX_WIDE_KERNELS
// The wide samplers of the rasterizer's plain fills, on arrays of positions.
// (GCC 12 takes the undefined lanes of the inlined AVX-512 intrinsics for
// uninitialised variables.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <class Filter>
TVX_TARGET_AVX2 void SampleEight(const unsigned char* map, int width, int height, const float* x, const float* y,
                                 std::uint32_t* out)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        Filter::SampleWord8(map, width, height, _mm256_loadu_ps(x), _mm256_loadu_ps(y)));
}
template <class Filter>
TVX_TARGET_AVX512 void SampleSixteen(const unsigned char* map, int width, int height, const float* x, const float* y,
                                     std::uint32_t* out)
{
    _mm512_storeu_si512(out, Filter::SampleWord16(map, width, height, _mm512_loadu_ps(x), _mm512_loadu_ps(y)));
}
#pragma GCC diagnostic pop

// A map whose last byte is followed by an unreadable page, so that a read
// past its end faults.
class GuardedMap {
public:
    explicit GuardedMap(size_t bytes) : page(static_cast<size_t>(sysconf(_SC_PAGESIZE)))
    {
        length = (bytes + page - 1) / page * page + page;
        base = static_cast<unsigned char*>(mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        EXPECT_NE(base, MAP_FAILED);
        EXPECT_EQ(0, mprotect(base + length - page, page, PROT_NONE));
        data = base + length - page - bytes;
    }
    ~GuardedMap() { munmap(base, length); }
    GuardedMap(const GuardedMap&) = delete;
    GuardedMap& operator=(const GuardedMap&) = delete;

    unsigned char* data;

private:
    size_t page, length;
    unsigned char* base;
};

// Every lane of the wide samplers gives what SampleWord gives at its
// position, also for the texels at the right column (where i1 is i0), the
// bottom row (j1 is j0) and the map's last texels, whose neighbouring bytes
// lie past its end: batches all on such positions, all inside, and mixed.
template <class Filter>
void ExpectWideSamplersMatchOneByOne(int channels)
{
    using TVX_RasterDetail::WideKernel;
    const WideKernel detected = TVX_RasterDetail::DetectedWideKernel();
    if (detected == WideKernel::kNone) GTEST_SKIP() << "no wide kernel on this processor";
    const int sizes[][2] = {{1, 1}, {2, 1}, {1, 2}, {3, 1}, {3, 2}, {5, 3}, {7, 7}, {8, 1}, {1, 9}, {33, 5}, {2, 40}};
    for (const auto& size : sizes) {
        const int width = size[0], height = size[1];
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        GuardedMap map(size_t(width) * height * channels);
        std::mt19937 random(width * 100 + height);
        for (size_t i = 0; i < size_t(width) * height * channels; ++i) map.data[i] = static_cast<unsigned char>(random());
        // Positions at texel centres, between them and beyond the map, at
        // the right column, the bottom row and the last texel.
        std::vector<float> xs = {0.0f, 0.5f, -3.0f, kNaN}, ys = {0.0f, 0.5f, -3.0f, kNaN};
        for (float edge : {-1.0f, -0.75f, -0.5f, -0.25f, 0.0f, 0.25f, 0.5f, 2.0f}) {
            xs.push_back(width + edge);
            ys.push_back(height + edge);
        }
        std::uniform_real_distribution<float> across(-1.0f, 1.0f);
        for (int batch = 0; batch < 400; ++batch) {
            alignas(64) float x[16], y[16];
            const int kind = batch % 4;  // anywhere, edges only, last texel and anywhere, right column and bottom row
            for (int k = 0; k < 16; ++k) {
                const bool special = kind == 1 || (kind == 2 && k % 5 == 0);
                x[k] = special ? xs[random() % xs.size()] : (across(random) + 1.0f) * 0.5f * (width + 2) - 1.0f;
                y[k] = special ? ys[random() % ys.size()] : (across(random) + 1.0f) * 0.5f * (height + 2) - 1.0f;
                if (kind == 2 && k == 7) x[k] = width - 0.25f, y[k] = height - 0.25f;
                if (kind == 3) {
                    // Right column above the last row, or bottom row left of its last texels.
                    if (k % 2 == 0) x[k] = width - 0.5f + across(random) * 0.25f, y[k] = across(random) + height * 0.5f;
                    else x[k] = (width - 2) * (across(random) + 1.0f) * 0.5f, y[k] = height - 0.5f + across(random) * 0.5f;
                }
            }
            std::uint32_t expected[16];
            for (int k = 0; k < 16; ++k) expected[k] = Filter::SampleWord(map.data, width, height, x[k], y[k]);
            std::uint32_t got[16];
            SampleEight<Filter>(map.data, width, height, x, y, got);
            SampleEight<Filter>(map.data, width, height, x + 8, y + 8, got + 8);
            for (int k = 0; k < 16; ++k)
                ASSERT_EQ(got[k], expected[k])
                    << "AVX2, batch " << batch << " at (" << x[k] << ", " << y[k] << ")";
            if (detected != WideKernel::kAvx512) continue;
            SampleSixteen<Filter>(map.data, width, height, x, y, got);
            for (int k = 0; k < 16; ++k)
                ASSERT_EQ(got[k], expected[k])
                    << "AVX-512, batch " << batch << " at (" << x[k] << ", " << y[k] << ")";
        }
    }
}

TEST(MapFilters, WideSamplersMatchOneByOne)
{
    {
        SCOPED_TRACE("three channels");
        ExpectWideSamplersMatchOneByOne<MapFilter_RGB_Linear_Clamp>(3);
    }
    {
        SCOPED_TRACE("four channels");
        ExpectWideSamplersMatchOneByOne<MapFilter_Linear<4, false>>(4);
    }
}
#endif

}  // namespace
