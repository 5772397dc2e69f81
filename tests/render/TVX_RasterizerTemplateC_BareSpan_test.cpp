// The span loop of a record that switches on no stage before the shader
// (the UV overdraw's record: a one-byte target, dilation, nothing else)
// against the general loop: the same shader calls in the same order, each
// with the same pixel, weights, fields and bytes. A side image of unshaded
// colour changes nothing the shader is handed, and it sends the same record
// through the general loop.
#include "render/raster/TVX_RasterizerTemplateC_Impl.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace rasterizer_template_c_bare_span_test {

constexpr int kWidth = 48, kHeight = 40;

// What a shader call was handed and what the record's fields held.
struct Call {
    std::array<std::uint32_t, 3> weights{}, clamped{};  // bit patterns
    int x = 0, y = 0, index = 0, byteOffset = 0, colorOffset = 0;
    std::ptrdiff_t destination = 0, from = 0;
    std::array<unsigned char, 4> color{};
    std::array<unsigned char, 3> colorField{};
    unsigned char alpha = 0, shade = 0;
    bool operator==(const Call&) const = default;
};

std::array<std::uint32_t, 3> Bits(const float (&v)[3])
{
    return {std::bit_cast<std::uint32_t>(v[0]), std::bit_cast<std::uint32_t>(v[1]), std::bit_cast<std::uint32_t>(v[2])};
}

// Records every call with every per-pixel field, and writes a byte of its own.
struct RecordingShader : TVX_ShaderBase {
    std::vector<Call>* calls = nullptr;

    void BlendPixel(unsigned char* destination, const unsigned char* from, const unsigned char* color,
                    unsigned char alpha) const
    {
        Call call;
        call.weights = Bits(barycentric);
        call.clamped = Bits(clampedBarycentric);
        call.x = pixelX, call.y = pixelY, call.index = pixelIndex;
        call.byteOffset = pixelByteOffset, call.colorOffset = pixelColorOffset;
        call.destination = destination - targetPixels;
        call.from = from - sourcePixels;
        call.color = {color[0], color[1], color[2], color[3]};
        call.colorField = {colorBytes[0], colorBytes[1], colorBytes[2]};
        call.alpha = alpha, call.shade = shadeByte;
        calls->push_back(call);
        *destination = static_cast<unsigned char>(*destination + 1);
    }
};

// Reads only the weights and the position: the other fields are left as
// they were (here, clamped weights of one and index 0).
struct WeightsShader : TVX_ShaderBase {
    static constexpr bool kReadsWeightsAndPositionOnly = true;
    std::vector<Call>* calls = nullptr;

    void BlendPixel(unsigned char* destination, const unsigned char*, const unsigned char* color,
                    unsigned char alpha) const
    {
        Call call;
        call.weights = Bits(barycentric);
        call.clamped = Bits(clampedBarycentric);
        call.x = pixelX, call.y = pixelY, call.index = pixelIndex;
        call.destination = destination - targetPixels;
        call.color = {color[0], color[1], color[2], color[3]};
        call.alpha = alpha;
        calls->push_back(call);
        *destination = 255;
    }
};

// One triangle's draw: its corners and the record's switches that shape the
// scanline walk.
struct Draw {
    float corner[3][2];
    bool dilate, edgeMode;
    int firstRow, lastRow;
    unsigned char inset, opacity;
};

std::vector<Draw> Draws()
{
    std::mt19937 random(59);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Draw> draws;
    for (int i = 0; i < 1500; ++i) {
        Draw d{};
        const int kind = i % 5;
        const float cx = -4.0f + unit(random) * (kWidth + 8), cy = -4.0f + unit(random) * (kHeight + 8);
        const float extent = kind == 0 ? 30.0f : kind == 1 ? 0.6f : 6.0f;
        for (auto& c : d.corner) {
            c[0] = cx + (unit(random) - 0.5f) * extent;
            c[1] = cy + (unit(random) - 0.5f) * extent;
        }
        if (kind == 2) {
            // A sliver along x (walked in columns in edge mode with dilation).
            d.corner[1][1] = d.corner[0][1] + 0.01f;
            d.corner[2][1] = d.corner[0][1] + 0.3f;
        }
        if (kind == 3) {
            // Corners on whole pixels: weights exactly on an edge.
            for (auto& c : d.corner) c[0] = std::floor(c[0]), c[1] = std::floor(c[1]);
        }
        if (kind == 4 && i % 2) {
            // No area.
            d.corner[2][0] = d.corner[1][0], d.corner[2][1] = d.corner[1][1];
        }
        // The spans of the scanline walk: dilation, or edge mode. (Inside
        // pixels alone, in area mode, are filled row by row elsewhere.)
        d.dilate = random() % 4 != 0;
        d.edgeMode = !d.dilate || random() % 3 == 0;
        d.firstRow = random() % 3 == 0 ? static_cast<int>(random() % kHeight) : 0;
        d.lastRow = random() % 3 == 0 ? d.firstRow + static_cast<int>(random() % 12) : 0x7FFFFFFF;
        d.inset = static_cast<unsigned char>(random() % 3 == 0 ? 1 : 0);
        d.opacity = static_cast<unsigned char>(random());
        draws.push_back(d);
    }
    return draws;
}

// Every draw into one image through the bare loop, or with the unshaded
// side image through the general loop; the calls, the bytes and each
// draw's result.
template <class Shader>
struct Drawn {
    std::vector<Call> calls;
    std::vector<unsigned char> pixels = std::vector<unsigned char>(size_t(kWidth) * kHeight, 0);
    std::vector<bool> results;
};

template <class Shader>
Drawn<Shader> DrawAll(const std::vector<Draw>& draws, bool general)
{
    Drawn<Shader> drawn;
    std::vector<unsigned char> unshaded(size_t(kWidth) * kHeight * 3);
    std::vector<unsigned char> source(size_t(kWidth) * kHeight, 7);
    for (const Draw& d : draws) {
        TVX_RasterizerTemplateC<Shader, MapFilter, MapFilter, unsigned char> rasterizer;
        rasterizer.calls = &drawn.calls;
        for (float& f : rasterizer.clampedBarycentric) f = 1.0f;
        rasterizer.targetWidth = rasterizer.targetStride = kWidth;
        rasterizer.targetHeight = kHeight;
        rasterizer.targetPixels = drawn.pixels.data();
        rasterizer.sourcePixels = source.data();
        rasterizer.targetBytesPerPixel = 1;
        rasterizer.dilate = d.dilate;
        rasterizer.forceEdgeInterpolation = d.edgeMode;
        rasterizer.firstRow = d.firstRow;
        rasterizer.lastRow = d.lastRow;
        rasterizer.edgeInset = d.inset;
        rasterizer.opacityByte = d.opacity;
        for (int k = 0; k < 3; ++k) {
            rasterizer.vertexPosition[k][0] = d.corner[k][0];
            rasterizer.vertexPosition[k][1] = d.corner[k][1];
        }
        if (general) {
            rasterizer.unshadedOutputPixels = unshaded.data();
            rasterizer.unshadedOutputBytesPerPixel = 3;
        }
        drawn.results.push_back(rasterizer.Rasterize());
    }
    return drawn;
}

TEST(RasterizerBareSpan, ARecordWithoutStagesHandsTheShaderWhatTheGeneralLoopDoes)
{
    const std::vector<Draw> draws = Draws();
    const Drawn<RecordingShader> bare = DrawAll<RecordingShader>(draws, false);
    const Drawn<RecordingShader> general = DrawAll<RecordingShader>(draws, true);
    ASSERT_GT(bare.calls.size(), 20000u);
    ASSERT_EQ(bare.calls.size(), general.calls.size());
    for (size_t i = 0; i < bare.calls.size(); ++i) ASSERT_EQ(bare.calls[i], general.calls[i]) << "call " << i;
    EXPECT_EQ(bare.pixels, general.pixels);
    EXPECT_EQ(bare.results, general.results);
    // White colour bytes, the record's opacity after them and full alpha.
    EXPECT_EQ(bare.calls.front().color[0], 255);
    EXPECT_EQ(bare.calls.front().alpha, 255);
}

TEST(RasterizerBareSpan, AShaderOfWeightsAndPositionGetsThoseAloneWithTheSameValues)
{
    const std::vector<Draw> draws = Draws();
    const Drawn<WeightsShader> bare = DrawAll<WeightsShader>(draws, false);
    const Drawn<WeightsShader> general = DrawAll<WeightsShader>(draws, true);
    const Drawn<RecordingShader> every = DrawAll<RecordingShader>(draws, false);
    ASSERT_EQ(bare.calls.size(), every.calls.size());
    ASSERT_EQ(bare.calls.size(), general.calls.size());
    EXPECT_EQ(bare.pixels, general.pixels);
    const std::uint32_t one = std::bit_cast<std::uint32_t>(1.0f);
    for (size_t i = 0; i < bare.calls.size(); ++i) {
        // The fields the shader does not read keep what they held.
        ASSERT_EQ(bare.calls[i].clamped, (std::array<std::uint32_t, 3>{one, one, one})) << "call " << i;
        ASSERT_EQ(bare.calls[i].index, 0) << "call " << i;
        ASSERT_EQ(bare.calls[i], general.calls[i]) << "call " << i;
        // The weights and the position of a shader that reads every field.
        ASSERT_EQ(bare.calls[i].weights, every.calls[i].weights) << "call " << i;
        ASSERT_EQ(bare.calls[i].x, every.calls[i].x) << "call " << i;
        ASSERT_EQ(bare.calls[i].y, every.calls[i].y) << "call " << i;
    }
}

}  // namespace rasterizer_template_c_bare_span_test
