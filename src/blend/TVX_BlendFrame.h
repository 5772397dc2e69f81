#pragma once
// The frame every touch-up blend member is built on: the member set-up and
// one instance of TVX_RasterizerTemplateC over the member's shader, the
// brush-image filter MapFilter_RGBA_Linear_Repeat, the overlay filter
// MapFilter_Alpha_Closest_Clamp_ZeroOutOfRange and bytes for the coverage.
//
// Included only by the member sources (it pulls in the rasterizer's walk).
//
// What the frame adds to the rasterizer's pipeline: per texel, under its
// lock word, the coverage test against the stroke coverage buffer (interior
// 255, a margin texel trunc(255 x (4 - d^2) / 8), ties to the larger owner
// key), the overlay and vertex alpha, the depth test, the source colour, the
// shader step on the mask-adjusted alpha (the plain alpha byte for the
// members that set plainAlpha), the coverage write and the alpha-mask update
// mask + D((target - mask) x alpha), skipped while "Lock Alpha Mask" is on.
// The target is the shader's CoverageTarget (255 paints coverage in, 0
// erases it), or, for a member whose mask follows its source, the
// CoverageTargetAt of each texel's source colour and alpha.

#include <cstddef>
#include <utility>

#include "paint/TVX_BlendDispatch.h"
#include "render/raster/TVX_RasterizerTemplateC_Impl.h"
#include "scene/TVX_BlendShaders.h"

// b + D(a x (t - b)) modulo 256: byte b moved toward t by a / 255, the
// quotient truncated toward zero (so the result lies between b and t).
inline unsigned char TVX_BlendToward(int b, int t, int a)
{
    return static_cast<unsigned char>(b + KZMDivideBy255(a * (t - b)));
}

// Base of the touch-up shaders. The rasterizer hands a shader the layer texel
// at the layer's own bytes per texel; the shader reads the texel's backup
// (three bytes per texel, in sourcePixels) at the texel index itself, so a
// layer of four bytes per texel never shifts the backup.
template <class Derived>
struct TVX_TouchupShader : TVX_ShaderBase {
    static constexpr bool kReadsPixelFields = false;
    static constexpr bool kReadsPixelIndex = true;  // the backup's texel

    const unsigned char* Backup() const
    {
        return this->sourcePixels + static_cast<std::ptrdiff_t>(this->pixelIndex) * 3;
    }
    // The texel's byte in the mask backup (the mask itself without a
    // backup), 255 on a map without an alpha mask.
    int MaskByte() const
    {
        const unsigned char* mask = this->maskPixels ? this->maskPixels : this->coveragePixels;
        return this->coveragePixels ? mask[this->pixelIndex] : 255;
    }

    void BlendPixel(unsigned char* destination, const unsigned char*, const unsigned char* color,
                    unsigned char alpha) const
    {
        static_cast<const Derived*>(this)->Blend(destination, Backup(), color, alpha);
    }
};

// Replace and Clone: destination = backup + D(a x (source - backup)) for R,
// G and B; an alpha of 0 rewrites the backup.
struct TVX_TouchupShader_Normal : TVX_TouchupShader<TVX_TouchupShader_Normal> {
    // The rasterizer's wide walk knows this blend and does it eight texels
    // at a time where it may (TVX_RasterizerTemplateC.h).
    static constexpr bool kMovesBackupTowardColour = true;

    void Blend(unsigned char* destination, const unsigned char* backup, const unsigned char* color,
               unsigned char alpha) const
    {
        for (int j = 0; j < 3; ++j) destination[j] = TVX_BlendToward(backup[j], color[j], alpha);
    }
};

// Erase on a map with an alpha mask: the colour is left alone, and the mask
// update pulls toward 0: mask - trunc(mask x alpha / 255).
struct TVX_Shader_Erase : TVX_TouchupShader<TVX_Shader_Erase> {
    void Blend(unsigned char*, const unsigned char*, const unsigned char*, unsigned char) const {}
    unsigned char CoverageTarget() const { return 0; }
};

// A shader of the paint-layer blend modes (scene/TVX_BlendShaders.h) in the
// frame: the texel moves from its backup toward the mode's target for the
// source colour by the alpha byte as the frame hands it over, whatever group
// the mode belongs to in layer mixing (the strength reaches the touch-up
// through the vertex alpha, or through the strength byte where the mode's
// target reads it). A target that sets its alpha to 0 keeps the backup.
template <class LayerShader>
struct TVX_TouchupLayerShader : LayerShader {
    static constexpr bool kReadsPixelFields = false;
    static constexpr bool kReadsPixelIndex = true;

    void BlendPixel(unsigned char* destination, const unsigned char*, const unsigned char* color,
                    unsigned char alpha) const
    {
        const unsigned char* backup = this->sourcePixels + static_cast<std::ptrdiff_t>(this->pixelIndex) * 3;
        if (alpha == 0) {
            for (int j = 0; j < 3; ++j) destination[j] = backup[j];
            return;
        }
        this->MixColor(destination, backup, color, alpha);
    }
};

// Whether texel `index` lies on a UV island by the map's overdraw buffer
// (255 there). A map without one has no known background: every texel
// counts.
inline bool TVX_OnIsland(const unsigned char* overdraw, std::ptrdiff_t index)
{
    return !overdraw || overdraw[index] == 255;
}

template <class Shader, class TextureFilter = MapFilter_RGBA_Linear_Repeat>
using TVX_BlendRasterizer = TVX_RasterizerTemplateC<Shader, TextureFilter,
                                                    MapFilter_Alpha_Closest_Clamp_ZeroOutOfRange, unsigned char>;

// Whether the options can be painted at all: a layer of at least three bytes
// per texel with its stroke backup. A layer of another layout is the caller's
// to convert; the frame never writes past a texel's own bytes.
inline bool TVX_BlendFrameAccepts(const TVX_RasterizeOptions& options)
{
    return options.targetPixels && options.sourcePixels && options.targetBytesPerPixel >= 3 &&
           options.targetWidth > 0 && options.targetHeight > 0 && options.targetStride >= options.targetWidth;
}

// The member set-up, then the triangle. `Setup` applies the member's own
// set-up to the instance (after the frame's).
// `TextureFilter` reads the brush image (four bytes a texel unless a member
// says otherwise).
template <class Shader, class TextureFilter, class Setup>
bool TVX_RunBlendFrameWith(const TVX_RasterizeOptions& options, const TVX_BlendContext& context, Setup&& setup)
{
    if (!TVX_BlendFrameAccepts(options)) return false;
    TVX_BlendRasterizer<Shader, TextureFilter> rasterizer(options);
    rasterizer.SetStrength(context.strength);
    rasterizer.noCoverageAccumulation = context.lockAlphaMask;
    // The frame's flags: coverage test on bytes, vertex colour (only its alpha
    // with a brush image), brush-image coordinates, overdraw test of the
    // margin, alpha mask.
    rasterizer.depthTest = true;
    rasterizer.depthBytes = true;
    rasterizer.depthReadOnly = false;
    rasterizer.useVertexColors = true;
    rasterizer.mapGivesColor = true;
    rasterizer.useTextureCoordinates = true;
    rasterizer.protectDilation = true;
    rasterizer.useMask = true;
    rasterizer.alphaMapUsesColorCoordinates = false;
    rasterizer.writeTarget = true;
    rasterizer.checkerboard = false;
    setup(rasterizer);
    return rasterizer.Rasterize();
}

template <class Shader, class Setup>
bool TVX_RunBlendFrame(const TVX_RasterizeOptions& options, const TVX_BlendContext& context, Setup&& setup)
{
    return TVX_RunBlendFrameWith<Shader, MapFilter_RGBA_Linear_Repeat>(options, context, std::forward<Setup>(setup));
}

template <class Shader>
bool TVX_RunBlendFrame(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunBlendFrame<Shader>(options, context, [](auto&) {});
}

// The set-up of most members: the shader blends with the plain alpha byte
// (no source-alpha product, no mask adjustment), and the mask update uses it.
inline void TVX_BlendPlainAlpha(TVX_RasterizeOptions& options) { options.plainAlpha = true; }

// The set-up of the members whose source is white where no brush image is
// set, whatever the brush colour: the vertex colours' R, G and B become 1,
// which the frame takes exactly as 255 (their alphas stay).
inline void TVX_BlendWhiteWithoutBrushImage(TVX_RasterizeOptions& options)
{
    if (options.colorMapPixels && options.colorMapWidth > 0 && options.colorMapHeight > 0) return;
    for (auto& colour : options.vertexColor) colour[0] = colour[1] = colour[2] = 1.0f;
}

// A member whose shader is a paint-layer blend mode's, with the plain alpha
// byte, white without a brush image when `white`, and then `setup`.
template <class LayerShader, bool white, class Setup>
bool TVX_RunLayerShaderMember(const TVX_RasterizeOptions& options, const TVX_BlendContext& context, Setup&& setup)
{
    return TVX_RunBlendFrame<TVX_TouchupLayerShader<LayerShader>>(options, context, [&](auto& rasterizer) {
        TVX_BlendPlainAlpha(rasterizer);
        if constexpr (white) TVX_BlendWhiteWithoutBrushImage(rasterizer);
        setup(rasterizer);
    });
}

template <class LayerShader, bool white = false>
bool TVX_RunLayerShaderMember(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<LayerShader, white>(options, context, [](auto&) {});
}
