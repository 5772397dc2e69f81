#pragma once
// The canvas of the blend member tests: a small layer of RGB texels with its
// stroke buffers (backup, mask and mask backup, coverage and owners,
// overdraw) and a 64 x 64 overlay, and the options of one triangle over it;
// and PaintUniform, which paints a uniform canvas with one member and gives
// back the texel every texel became.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "blend/TVX_BlendMembers.h"
#include "core/KZMMath.h"
#include "paint/TVX_BlendDispatch.h"

// A layer of w x h RGB texels with its stroke buffers, and one triangle's
// options over it. Vertex colours and alphas above 1 are clamped by the
// frame, so 2.0 gives exactly 255 wherever the weights land.
struct Canvas {
    int w, h;
    std::vector<unsigned char> layer, backup, mask, maskBackup, coverage, overdraw, overlay;
    std::vector<std::uint32_t> owners;
    int overlayW, overlayH;

    Canvas(int w, int h, unsigned char fill = 0)
        : w(w), h(h), layer(w * h * 3, fill), backup(w * h * 3, fill), mask(w * h, 255), maskBackup(w * h, 255),
          coverage(w * h, 0), overdraw(w * h, 0), overlay(64 * 64, 255), owners(w * h, 0), overlayW(64),
          overlayH(64)
    {
    }
    unsigned char* Texel(int x, int y) { return &layer[(y * w + x) * 3]; }
    // A new stroke: the backups from the layer and mask, coverage cleared.
    void Prepare()
    {
        backup = layer;
        maskBackup = mask;
        std::fill(coverage.begin(), coverage.end(), 0);
        std::fill(owners.begin(), owners.end(), 0);
    }

    // Corners in texels; screen position = texel + (8.5, 8.5) on the overlay (the
    // half keeps truncation off pixel borders).
    TVX_RasterizeOptions Triangle(float x0, float y0, float x1, float y1, float x2, float y2, bool withMask = true)
    {
        TVX_RasterizeOptions o;
        const float corners[3][2] = {{x0, y0}, {x1, y1}, {x2, y2}};
        for (int k = 0; k < 3; ++k) {
            o.vertexPosition[k][0] = corners[k][0];
            o.vertexPosition[k][1] = corners[k][1];
            o.vertexPosition[k][2] = 1.0f;
            o.alphaCoordinate[k][0] = corners[k][0] + 8.5f;
            o.alphaCoordinate[k][1] = corners[k][1] + 8.5f;
            o.alphaCoordinate[k][2] = 0.5f;
            o.vertexColor[k][0] = 2.0f;  // white, exactly
            o.vertexColor[k][1] = 2.0f;
            o.vertexColor[k][2] = 2.0f;
            o.vertexColor[k][3] = 2.0f;  // full alpha, exactly
        }
        o.targetWidth = o.targetStride = w;
        o.targetHeight = h;
        o.targetBytesPerPixel = 3;
        o.targetPixels = layer.data();
        o.sourcePixels = backup.data();
        o.coveragePixels = withMask ? mask.data() : nullptr;
        o.maskPixels = maskBackup.data();
        o.alphaMapPixels = overlay.data();
        o.alphaMapWidth = overlayW;
        o.alphaMapHeight = overlayH;
        o.dilate = true;
        o.protectedPixels = overdraw.data();
        o.depthPixels = coverage.data();
        o.depthOwnerPixels = owners.data();
        o.lockTable = &paintAtomicHashTable;
        return o;
    }
    // A triangle well beyond every side: every texel is interior.
    TVX_RasterizeOptions Covering(bool withMask = true)
    {
        return Triangle(-4.0f, -4.0f, 3.0f * w + 4.0f, -4.0f, -4.0f, 3.0f * h + 4.0f, withMask);
    }
};

inline void SetColor(TVX_RasterizeOptions& o, float r, float g, float b)
{
    for (auto& c : o.vertexColor) c[0] = r, c[1] = g, c[2] = b;
}


// The vertex colour whose byte the frame takes as exactly b (truncation of
// 255 x value): the middle of the byte's interval.
inline float ByteToUnit(int b) { return (static_cast<float>(b) + 0.5f) / 255.0f; }

using Rgb = std::array<int, 3>;
using Rgba = std::array<int, 4>;

// One uniform canvas painted with one member, every texel interior.
struct UniformPaint {
    int blend = TVX_BLEND_REPLACE;
    Rgb backup{0, 0, 0};
    int alpha = 255;                  // the overlay byte (the vertex alpha is full)
    Rgba image{-1, 0, 0, 0};          // a 1 x 1 brush image, R, G, B, A; R < 0: none
    Rgb colour{255, 255, 255};        // the vertex colour, without a brush image
    int mask = -1;                    // every byte of the alpha mask; -1: the map has none
    float strength = 1.0f;
    bool lock = false;
};
struct UniformResult {
    Rgb colour{};
    int mask = 0;  // 255 without an alpha mask
    bool painted = false;
};

// The rows' paints: on a backup texel at an overlay byte, with the brush
// image (R, G, B, A) or the vertex colour (no brush image).
inline UniformPaint Paint(int blend, Rgb backup, int alpha = 255)
{
    UniformPaint p;
    p.blend = blend;
    p.backup = backup;
    p.alpha = alpha;
    return p;
}
inline UniformPaint WithImage(int blend, Rgb backup, Rgba image, int alpha = 255)
{
    UniformPaint p = Paint(blend, backup, alpha);
    p.image = image;
    return p;
}
inline UniformPaint WithColour(int blend, Rgb backup, Rgb colour, int alpha = 255)
{
    UniformPaint p = Paint(blend, backup, alpha);
    p.colour = colour;
    return p;
}
// The strength whose byte is k (trunc(255 x strength) = k).
inline float StrengthByte(int k) { return (static_cast<float>(k) + 0.5f) / 255.0f; }
inline UniformPaint AtStrength(UniformPaint p, int k)
{
    p.strength = StrengthByte(k);
    return p;
}

// Paints the case on a 4 x 4 canvas with a fresh context (the case's
// strength and lock, the rest as `settings` gives them) and checks that
// every texel and mask byte came out alike.
inline UniformResult PaintUniform(const UniformPaint& paint, const TVX_BlendContext& settings = {})
{
    Canvas canvas(4, 4);
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) canvas.layer[i * 3 + c] = static_cast<unsigned char>(paint.backup[c]);
    std::fill(canvas.mask.begin(), canvas.mask.end(), static_cast<unsigned char>(paint.mask < 0 ? 255 : paint.mask));
    std::fill(canvas.overlay.begin(), canvas.overlay.end(), static_cast<unsigned char>(paint.alpha));
    canvas.Prepare();
    TVX_RasterizeOptions o = canvas.Covering(paint.mask >= 0);
    SetColor(o, ByteToUnit(paint.colour[0]), ByteToUnit(paint.colour[1]), ByteToUnit(paint.colour[2]));
    // One pixel: every sample position reads it, unmixed.
    unsigned char image[4];
    if (paint.image[0] >= 0) {
        for (int c = 0; c < 4; ++c) image[c] = static_cast<unsigned char>(paint.image[c]);
        o.colorMapPixels = image;
        o.colorMapWidth = o.colorMapHeight = 1;
        o.colorMapBytesPerPixel = 4;
        for (auto& uv : o.textureCoordinate) uv[0] = 0.5f, uv[1] = 0.5f;
    }
    TVX_BlendContext context = settings;
    context.strength = paint.strength;
    context.lockAlphaMask = paint.lock;
    UniformResult result;
    result.painted = TVX_DispatchBlendTriangle(paint.blend, o, context);
    for (int c = 0; c < 3; ++c) result.colour[c] = canvas.layer[c];
    result.mask = canvas.mask[0];
    for (int i = 1; i < 16; ++i) {
        EXPECT_EQ(canvas.layer[i * 3], canvas.layer[0]) << "texel " << i;
        EXPECT_EQ(canvas.layer[i * 3 + 1], canvas.layer[1]) << "texel " << i;
        EXPECT_EQ(canvas.layer[i * 3 + 2], canvas.layer[2]) << "texel " << i;
        EXPECT_EQ(canvas.mask[i], canvas.mask[0]) << "texel " << i;
    }
    return result;
}

// A row of a member's table: what is painted and what every texel becomes.
struct MemberCase {
    const char* name;
    UniformPaint paint;
    Rgb colour;
    int mask = 255;  // the mask byte afterwards (255 without an alpha mask)
};

// Runs a table; each row under its name.
inline void ExpectMemberTable(const std::vector<MemberCase>& cases, const TVX_BlendContext& settings = {})
{
    for (const MemberCase& c : cases) {
        SCOPED_TRACE(c.name);
        const UniformResult result = PaintUniform(c.paint, settings);
        EXPECT_EQ(result.colour, c.colour);
        EXPECT_EQ(result.mask, c.mask);
    }
}

// The tables the members read, built as at start-up, and the members installed.
class BlendMemberTest : public testing::Test {
protected:
    void SetUp() override
    {
        CreateDivideBy255Table();
        KZMMath_InitializeLookupTables();
        Create_Adjust_Saturation_Before_Lightness_To_Target_Table();
        TVX_InstallBlendMembers();
    }
};
