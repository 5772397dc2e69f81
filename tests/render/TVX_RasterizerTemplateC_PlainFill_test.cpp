// The software views' plain fills against the plain per-pixel fill of
// tests/support: scenes of small, middling and large textured triangles like
// those of the fill benchmark, drawn with the kernels the views use, must
// give exactly the reference's image and depth, on one thread and on eight.
#include "render/raster/TVX_RasterizerTemplateC_Impl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/KZMMath.h"
#include "core/threads/TThreadCruncher.h"
#include "ReferenceRasterizer.h"

namespace {

constexpr int kWidth = 480, kHeight = 270, kMapSize = 512;

// Triangles of about 8, 256 and 4,000 pixels at random places and turns, each
// at a depth of its own (so the nearest decides a pixel whatever the order of
// drawing), a few running off the target. The surface is seen at about 1.3
// texels per pixel and spills over every edge of the map, so the clamped
// samples, the last texel and texel rows far apart all occur. Vertex colours
// vary, with some components beyond 0..1. Then small triangles on the
// half-pixel grid and triangles of about a pixel, with their depths, colours
// and texture coordinates taken from the first ones.
std::vector<ReferenceTriangle> Scene()
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float areas[3] = {8.0f, 256.0f, 4000.0f};
    const int counts[3] = {900, 240, 40};
    std::vector<ReferenceTriangle> triangles;
    const float cosine = std::cos(0.35f), sine = std::sin(0.35f);
    for (int size = 0; size < 3; ++size) {
        const float side = std::sqrt(areas[size] * 4.0f / std::sqrt(3.0f));
        for (int i = 0; i < counts[size]; ++i) {
            ReferenceTriangle t;
            const float cx = -20.0f + unit(random) * (kWidth + 40), cy = -20.0f + unit(random) * (kHeight + 40);
            const float turn = unit(random) * 6.2831853f;
            for (int k = 0; k < 3; ++k) {
                const float angle = turn + k * 2.0943951f;
                const float r = side / std::sqrt(3.0f) * (0.85f + 0.3f * unit(random));
                const float x = cx + r * std::cos(angle), y = cy + r * std::sin(angle);
                t.position[k][0] = x;
                t.position[k][1] = y;
                t.position[k][2] = unit(random);
                t.uv[k][0] = (-40.0f + 1.3f * (x * cosine - y * sine)) / kMapSize;
                t.uv[k][1] = (-60.0f + 1.3f * (x * sine + y * cosine)) / kMapSize;
            }
            const float alphas[4] = {unit(random) * 1.2f, unit(random), unit(random) * 1.1f - 0.05f, 1.0f};
            for (int k = 0; k < 3; ++k)
                for (int j = 0; j < 4; ++j) t.color[k][j] = alphas[(k + j) % 4];
            triangles.push_back(t);
        }
    }
    // Triangles with corners on the half-pixel grid, so that many pixels lie
    // exactly on an edge or a corner, where only the owned edges take them.
    std::uniform_int_distribution<int> half(-10, 2 * kWidth + 10), size(-24, 24);
    for (int i = 0; i < 300; ++i) {
        ReferenceTriangle t = triangles[i];
        const int x = half(random), y = half(random) * kHeight / kWidth;
        for (int k = 0; k < 3; ++k) {
            const int dx = k == 0 ? 0 : size(random), dy = k == 0 ? 0 : size(random);
            t.position[k][0] = 0.5f * static_cast<float>(x + dx);
            t.position[k][1] = 0.5f * static_cast<float>(y + dy);
        }
        if (i % 3 == 0) t.position[1][1] = t.position[0][1];  // a level edge
        const float(&p)[3][3] = t.position;
        // Collinear corners are drawn as lines (edge mode), which the
        // reference leaves out.
        if ((p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) != (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]))
            triangles.push_back(t);
    }
    // The triangles of a dense mesh: boxes from a third of a pixel to five
    // pixels across, so that many cover no pixel, others one or a few, and
    // some just more than the set-up tests pixel by pixel; some at the
    // target's edges.
    const size_t large = triangles.size();
    for (int i = 0; i < 3000; ++i) {
        ReferenceTriangle t = triangles[static_cast<size_t>(i) % large];
        const float cx = -3.0f + unit(random) * (kWidth + 6), cy = -3.0f + unit(random) * (kHeight + 6);
        const float extent = 0.3f + 4.7f * unit(random);
        for (int k = 0; k < 3; ++k) {
            t.position[k][0] = cx + (unit(random) - 0.5f) * extent;
            t.position[k][1] = cy + (unit(random) - 0.5f) * extent;
            t.position[k][2] = unit(random);  // depths of its own
        }
        const float(&p)[3][3] = t.position;
        if ((p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) != (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]))
            triangles.push_back(t);
    }
    return triangles;
}

struct Case {
    const char* name;
    bool depthTest, texture, vertexColors, fourChannels, readOnly;
};

// An image and its depth, as both the rasterizer and the reference fill them.
struct Picture {
    std::vector<unsigned char> pixels = std::vector<unsigned char>(size_t(kWidth) * kHeight * 4, 0);
    std::vector<float> depth = std::vector<float>(size_t(kWidth) * kHeight, 0.0f);
    explicit Picture(bool readOnly)
    {
        // With a read-only depth buffer, a fixed pattern of depths to test against.
        if (readOnly)
            for (size_t i = 0; i < depth.size(); ++i) depth[i] = float((i * 2654435761u) % 1000) / 1000.0f;
    }
};

std::vector<unsigned char> Map(const Case& c)
{
    std::vector<unsigned char> map(size_t(kMapSize) * kMapSize * (c.fourChannels ? 4 : 3));
    std::mt19937 random(3);
    for (unsigned char& byte : map) byte = static_cast<unsigned char>(random());
    return map;
}

template <class Rasterizer>
Picture Fill(const Case& c, const std::vector<ReferenceTriangle>& triangles, const std::vector<unsigned char>& map,
             int threads)
{
    Picture picture(c.readOnly);
    TVX_PixelLockTable locks;
    TVX_PixelLockTable* lockPointer = &locks;
    TVX_RasterizeOptions options;
    options.targetWidth = options.targetStride = kWidth;
    options.targetHeight = kHeight;
    options.targetPixels = options.sourcePixels = picture.pixels.data();
    options.targetBytesPerPixel = 4;
    options.depthPixels = picture.depth.data();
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
                std::memcpy(own.textureCoordinate[k], triangles[i].uv[k], sizeof(float) * 2);
                std::memcpy(own.vertexColor[k], triangles[i].color[k], sizeof(float) * 4);
            }
            Rasterizer rasterizer(own);
            rasterizer.Rasterize();
        }
    });
    for (const auto& word : locks.words) EXPECT_EQ(word.value.load(), 0u);
    return picture;
}

Picture ReferenceFill(const Case& c, const std::vector<ReferenceTriangle>& triangles,
                      const std::vector<unsigned char>& map)
{
    Picture picture(c.readOnly);
    ReferenceFillTarget target;
    target.width = kWidth;
    target.height = kHeight;
    target.pixels = picture.pixels.data();
    target.depth = picture.depth.data();
    target.depthTest = c.depthTest;
    target.depthReadOnly = c.readOnly;
    if (c.texture) {
        target.map = map.data();
        target.mapWidth = target.mapHeight = kMapSize;
        target.mapChannels = c.fourChannels ? 4 : 3;
    }
    target.vertexColors = c.vertexColors;
    for (const ReferenceTriangle& triangle : triangles) ReferenceFillTriangle(target, triangle);
    return picture;
}

void ExpectSame(const Picture& picture, const Picture& reference)
{
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        if (picture.pixels[i] != reference.pixels[i]) {
            ADD_FAILURE() << "first difference at pixel (" << (i / 4) % kWidth << ", " << (i / 4) / kWidth
                          << ") byte " << i % 4 << ": " << int(picture.pixels[i]) << ", expected "
                          << int(reference.pixels[i]);
            break;
        }
    // Bit for bit: the depths are the same float operations.
    EXPECT_EQ(std::memcmp(picture.depth.data(), reference.depth.data(), picture.depth.size() * sizeof(float)), 0);
}

// Every kernel of the plain fills that this build and processor run (the
// basic code and the wide kernels) gives the reference's bytes.
template <class Rasterizer>
void ExpectReference(const Case& c)
{
    using TVX_RasterDetail::WideKernel;
    SCOPED_TRACE(c.name);
    const std::vector<ReferenceTriangle> triangles = Scene();
    const std::vector<unsigned char> map = Map(c);
    const Picture reference = ReferenceFill(c, triangles, map);
    // Much of the target is drawn (the read-only depth turns away the
    // least), so the comparison covers it.
    int drawn = 0;
    for (size_t i = 0; i < reference.pixels.size(); i += 4) {
        std::uint32_t pixel;
        std::memcpy(&pixel, &reference.pixels[i], 4);
        drawn += pixel != 0;
    }
    EXPECT_GT(drawn, kWidth * kHeight / 3);
    for (WideKernel kernel : {WideKernel::kNone, WideKernel::kAvx2, WideKernel::kAvx512}) {
        if (!TVX_RasterDetail::ForceWideKernel(kernel)) continue;
        SCOPED_TRACE(testing::Message() << "kernel " << static_cast<int>(kernel));
        ExpectSame(Fill<Rasterizer>(c, triangles, map, 1), reference);
        // Without a depth test that writes, the last triangle drawn decides, so
        // only one thread gives a fixed image.
        if (c.depthTest && !c.readOnly) ExpectSame(Fill<Rasterizer>(c, triangles, map, 8), reference);
    }
    TVX_RasterDetail::ForceWideKernel(TVX_RasterDetail::DetectedWideKernel());
}

struct RasterizerPlainFill : testing::Test {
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

TEST_F(RasterizerPlainFill, PlainFillsEqualThePixelByPixelReference)
{
    const Case rgb[] = {
        {"depth test, map, vertex alpha", true, true, true, false, false},
        {"depth test, map, opaque", true, true, false, false, false},
        {"read-only depth, map", true, true, true, false, true},
        {"no depth test, map", false, true, true, false, false},
        {"depth test, vertex colours", true, false, true, false, false},
        {"depth test, white", true, false, false, false, false},
    };
    for (const Case& c : rgb) ExpectReference<ClampedRGB>(c);
    ExpectReference<ClampedRGBA>({"four channels, depth test, map, vertex alpha", true, true, true, true, false});
}

// ---------------------------------------------------------------- a new record

// Hands back what the pixel pipeline gives it: the colour and alpha bytes,
// the shade and opacity bytes of the record, and a mark that the pixel was
// shaded at its own place.
struct RecordingShader : TVX_ShaderBase {
    void BlendPixel(unsigned char* destination, const unsigned char*, const unsigned char* color,
                    unsigned char alpha) const
    {
        std::memcpy(destination, color, 3);
        destination[3] = alpha;
        destination[4] = shadeByte;
        destination[5] = opacityByte;
        destination[6] = static_cast<unsigned char>(destination == targetPixels + pixelByteOffset);
        destination[7] = 1;
    }
};

template <class Rasterizer>
void Draw(const TVX_RasterizeOptions& options)
{
    Rasterizer rasterizer(options);
    rasterizer.Rasterize();
}

// A record as its constructor leaves it, with only a target and a triangle:
// (0, 0), (12, 0), (0, 12) on a 16 x 16 target.
TVX_RasterizeOptions NewRecord(std::vector<unsigned char>& pixels, int bytesPerPixel)
{
    pixels.assign(16 * 16 * size_t(bytesPerPixel), 0);
    TVX_RasterizeOptions options;
    options.targetWidth = options.targetHeight = options.targetStride = 16;
    options.targetPixels = options.sourcePixels = pixels.data();
    options.targetBytesPerPixel = bytesPerPixel;
    const float corners[3][3] = {{0, 0, 1}, {12, 0, 1}, {0, 12, 1}};
    std::memcpy(options.vertexPosition, corners, sizeof corners);
    return options;
}

// A new record draws the plain fill: every pixel of the triangle (no
// checkerboard, no dilation band, no depth test, no locks), opaque white,
// each handed to the shader at its own place at full shade and opacity
// (the record's colour and opacity bytes, which a colour filter that writes
// nothing leaves as they are), also with the mask stage on.
TEST_F(RasterizerPlainFill, ANewRecordDrawsOpaqueWhiteAtFullShadeAndOpacity)
{
    std::vector<unsigned char> plain;
    Draw<TVX_RasterizerTemplateC<TVX_Shader_RGBA_Replace, MapFilter, MapFilter, float>>(NewRecord(plain, 4));
    std::vector<unsigned char> expected(16 * 16 * 4, 0);
    std::vector<float> unusedDepth(16 * 16, 0.0f);
    ReferenceFillTarget target;
    target.width = target.height = 16;
    target.pixels = expected.data();
    target.depth = unusedDepth.data();
    ReferenceTriangle triangle;
    triangle.position[1][0] = 12.0f;
    triangle.position[2][1] = 12.0f;
    ReferenceFillTriangle(target, triangle);
    EXPECT_EQ(plain, expected);
    // x + y < 12: the long edge is not the triangle's own.
    EXPECT_EQ(std::count(expected.begin(), expected.end(), 255), 4 * (13 * 12 / 2));

    const unsigned char map[3] = {1, 2, 3};  // read by no filter
    for (bool mask : {false, true}) {
        SCOPED_TRACE(mask ? "mask stage" : "no mask stage");
        std::vector<unsigned char> recorded;
        TVX_RasterizeOptions options = NewRecord(recorded, 8);
        options.colorMapPixels = map;
        options.colorMapWidth = options.colorMapHeight = 1;
        options.useMask = mask;
        Draw<TVX_RasterizerTemplateC<RecordingShader, MapFilter, MapFilter, float>>(options);
        for (int i = 0; i < 16 * 16; ++i) {
            const bool drawn = expected[4 * i + 3] != 0;
            const unsigned char* p = &recorded[8 * i];
            const std::vector<unsigned char> got(p, p + 8);
            const std::vector<unsigned char> white = {255, 255, 255, 255, 255, 255, 1, 1}, untouched(8, 0);
            EXPECT_EQ(got, drawn ? white : untouched) << "pixel " << i % 16 << ", " << i / 16;
        }
    }
}

// The soft depth test of a new record: without contrast it halves the alpha
// whatever the depths; with contrast its tolerance is the narrow one (a
// millionth), so a pixel 0.005 behind the view's depth counts as hidden,
// where the wide tolerance (bias 0) would count it as seen.
TEST_F(RasterizerPlainFill, ANewRecordsSoftDepthTest)
{
    const std::vector<float> view(16 * 16, 0.5f);
    const struct {
        const char* name;
        float contrast, bias;
        unsigned char alpha;
    } cases[] = {
        {"as it stands", -1.0f, -1.0f, 127},
        {"contrast 1", 1.0f, -1.0f, 0},
        {"contrast 1, bias 0", 1.0f, 0.0f, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> pixels;
        TVX_RasterizeOptions options = NewRecord(pixels, 4);
        const float corners[3][3] = {{-2, -2, 1}, {30, -2, 1}, {-2, 30, 1}};
        std::memcpy(options.vertexPosition, corners, sizeof corners);
        for (int k = 0; k < 3; ++k) {
            options.alphaCoordinate[k][0] = corners[k][0];
            options.alphaCoordinate[k][1] = corners[k][1];
            options.alphaCoordinate[k][2] = 0.495f;
        }
        options.softDepthPixels = view.data();
        options.softDepthWidth = options.softDepthHeight = 16;
        if (c.contrast >= 0.0f) options.softDepthContrast = c.contrast;
        if (c.bias >= 0.0f) options.softDepthBias = c.bias;
        Draw<TVX_RasterizerTemplateC<TVX_Shader_RGBA_Replace, MapFilter, MapFilter, float>>(options);
        EXPECT_EQ(pixels[4 * (5 * 16 + 5) + 3], c.alpha);
        EXPECT_EQ(pixels[4 * (9 * 16 + 12) + 3], c.alpha);
    }
}

}  // namespace
