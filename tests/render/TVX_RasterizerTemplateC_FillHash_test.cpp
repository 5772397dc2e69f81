// Pins the bytes of the software views' plain fills: scenes of small, middling
// and large textured triangles like those of the fill benchmark, drawn with
// the kernels the views use, must give exactly the image and depth they gave
// when these hashes were recorded, on one thread and on eight.
#include "render/raster/TVX_RasterizerTemplateC.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/KZMMath.h"
#include "core/TThreadCruncher.h"

namespace {

constexpr int kWidth = 480, kHeight = 270, kMapSize = 512;

std::uint64_t Fnv1a(std::uint64_t hash, const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    return hash;
}

// Triangles of about 8, 256 and 4,000 pixels at random places and turns, each
// at a depth of its own (so the nearest decides a pixel whatever the order of
// drawing), a few running off the target. The surface is seen at about 1.3
// texels per pixel and spills over every edge of the map, so the clamped
// samples, the last texel and texel rows far apart all occur. Vertex alpha
// varies, with some corners beyond 0..1.
std::vector<TVX_RasterTriangle> Scene(std::vector<std::array<float, 4>>& alphas)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float areas[3] = {8.0f, 256.0f, 4000.0f};
    const int counts[3] = {900, 240, 40};
    std::vector<TVX_RasterTriangle> triangles;
    const float cosine = std::cos(0.35f), sine = std::sin(0.35f);
    for (int size = 0; size < 3; ++size) {
        const float side = std::sqrt(areas[size] * 4.0f / std::sqrt(3.0f));
        for (int i = 0; i < counts[size]; ++i) {
            TVX_RasterTriangle t;
            const float cx = -20.0f + unit(random) * (kWidth + 40), cy = -20.0f + unit(random) * (kHeight + 40);
            const float turn = unit(random) * 6.2831853f;
            for (int k = 0; k < 3; ++k) {
                const float angle = turn + k * 2.0943951f;
                const float r = side / std::sqrt(3.0f) * (0.85f + 0.3f * unit(random));
                const float x = cx + r * std::cos(angle), y = cy + r * std::sin(angle);
                t.position[k][0] = x;
                t.position[k][1] = y;
                t.position[k][2] = unit(random);
                t.textureCoordinate[k][0] = (-40.0f + 1.3f * (x * cosine - y * sine)) / kMapSize;
                t.textureCoordinate[k][1] = (-60.0f + 1.3f * (x * sine + y * cosine)) / kMapSize;
            }
            triangles.push_back(t);
            alphas.push_back({unit(random) * 1.2f, unit(random), unit(random) * 1.1f - 0.05f, 1.0f});
        }
    }
    return triangles;
}

struct Case {
    const char* name;
    bool depthTest, texture, vertexColors, fourChannels, readOnly;
    std::uint64_t hash;
};

template <class Rasterizer>
std::uint64_t FillHash(const Case& c, int threads)
{
    std::vector<std::array<float, 4>> alphas;
    const std::vector<TVX_RasterTriangle> triangles = Scene(alphas);
    const int channels = c.fourChannels ? 4 : 3;
    std::vector<unsigned char> map(size_t(kMapSize) * kMapSize * channels);
    std::mt19937 random(3);
    for (unsigned char& byte : map) byte = static_cast<unsigned char>(random());
    std::vector<unsigned char> pixels(size_t(kWidth) * kHeight * 4, 0);
    std::vector<float> depth(size_t(kWidth) * kHeight, 0.0f);
    // With a read-only depth buffer, a fixed pattern of depths to test against.
    if (c.readOnly)
        for (size_t i = 0; i < depth.size(); ++i) depth[i] = float((i * 2654435761u) % 1000) / 1000.0f;
    TVX_PixelLockTable locks;
    TVX_PixelLockTable* lockPointer = &locks;

    TVX_RasterizeOptions options;
    options.targetWidth = options.targetStride = kWidth;
    options.targetHeight = kHeight;
    options.targetPixels = options.sourcePixels = pixels.data();
    options.targetBytesPerPixel = 4;
    options.depthPixels = depth.data();
    options.lockTable = &lockPointer;
    options.depthTest = c.depthTest;
    options.depthReadOnly = c.readOnly;
    if (c.texture) {
        options.useTextureCoordinates = true;
        options.colorMapPixels = map.data();
        options.colorMapWidth = options.colorMapHeight = kMapSize;
    }
    options.useVertexColors = c.vertexColors;
    options.mapGivesColor = c.texture;

    TThreadCruncher pool(threads);
    pool.ProcessArray(static_cast<int>(triangles.size()), [&](const TThreadCruncher_ArrayInfo& info) {
        for (int i = info.start; i < info.end; ++i) {
            TVX_RasterizeOptions own = options;
            for (int k = 0; k < 3; ++k) {
                std::memcpy(own.vertexPosition[k], triangles[i].position[k], sizeof(float) * 3);
                std::memcpy(own.textureCoordinate[k], triangles[i].textureCoordinate[k], sizeof(float) * 3);
                // Colours from the corners' alphas, so they vary across the triangle.
                for (int j = 0; j < 4; ++j) own.vertexColor[k][j] = alphas[i][(k + j) % 4];
            }
            Rasterizer rasterizer(own);
            rasterizer.Rasterize();
        }
    });
    for (const auto& word : locks.words) EXPECT_EQ(word.value.load(), 0u);
    std::uint64_t hash = 0xCBF29CE484222325ull;
    hash = Fnv1a(hash, pixels.data(), pixels.size());
    return Fnv1a(hash, depth.data(), depth.size() * sizeof(float));
}

// Every kernel of the plain fills that this build and processor run (the
// basic code and the wide kernels) gives the pinned bytes.
template <class Rasterizer>
void ExpectHash(const Case& c)
{
    using TVX_RasterDetail::WideKernel;
    SCOPED_TRACE(c.name);
    for (WideKernel kernel : {WideKernel::kNone, WideKernel::kAvx2, WideKernel::kAvx512}) {
        if (!TVX_RasterDetail::ForceWideKernel(kernel)) continue;
        SCOPED_TRACE(testing::Message() << "kernel " << static_cast<int>(kernel));
        EXPECT_EQ(FillHash<Rasterizer>(c, 1), c.hash) << std::hex << FillHash<Rasterizer>(c, 1);
        // Without a depth test that writes, the last triangle drawn decides, so
        // only one thread gives a fixed image.
        if (c.depthTest && !c.readOnly) {
            EXPECT_EQ(FillHash<Rasterizer>(c, 8), c.hash);
        }
    }
    TVX_RasterDetail::ForceWideKernel(TVX_RasterDetail::DetectedWideKernel());
}

struct RasterizerFillHash : testing::Test {
    void SetUp() override
    {
        CreateDivideBy255Table();
        KZMMath_InitializeLookupTables();
    }
};

using ClampedRGB = TVX_RasterizerTemplateC<TVX_Shader_RGBA_Replace, MapFilter_RGB_Linear_Clamp,
                                           MapFilter_Alpha_Linear_Clamp, float>;
using ClampedRGBA =
    TVX_RasterizerTemplateC<TVX_Shader_RGBA_Replace, MapFilter_Linear<4, false>, MapFilter, float>;

TEST_F(RasterizerFillHash, PlainFillsKeepTheirBytes)
{
    const Case rgb[] = {
        {"depth test, map, vertex alpha", true, true, true, false, false, 0x49aa3cc08ac8e37bull},
        {"depth test, map, opaque", true, true, false, false, false, 0xf287232d6e99d03eull},
        {"read-only depth, map", true, true, true, false, true, 0xca55217e097bded9ull},
        {"no depth test, map", false, true, true, false, false, 0xea5daf13b7e112edull},
        {"depth test, vertex colours", true, false, true, false, false, 0x69f1e46c8e9bcd7full},
        {"depth test, white", true, false, false, false, false, 0x03370afc204036ccull},
    };
    for (const Case& c : rgb) ExpectHash<ClampedRGB>(c);
    const Case rgba[] = {
        {"four channels, depth test, map, vertex alpha", true, true, true, true, false, 0x1106d6ebe15ab77aull},
    };
    for (const Case& c : rgba) ExpectHash<ClampedRGBA>(c);
}

}  // namespace
