// Neutralize (blend 29) and Highlight Remover (30), which correct lighting
// baked into a texture from the rendered viewport picture (the stroke's
// brush image), and the saturation filler that prepares Highlight Remover's
// picture when its render completes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_TouchupRenderManager.h"
#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"
#include "blend/TVX_BlendWindowSums.h"
#include "core/threads/TThreadCruncher.h"
#include "paint/TVX_PaintBrushes.h"
#include "paint/TVX_PaintImage.h"
#include "paint/TVX_TouchupBrush.h"
#include "render/raster/TVX_RenderSetup.h"

namespace blend_neutralize {

// Neutralize: the picture's colour at the texel, shifted so that the
// alpha-weighted mean lightness of the window around it becomes the target,
// is where the texel moves; a window with no opaque pixel leaves the colour.
struct TVX_Shader_Neutralize : TVX_TouchupShader<TVX_Shader_Neutralize> {
    static constexpr bool kReadsPixelFields = true;  // the brush-image position
    const TVX_WindowSums* sums = nullptr;  // (R + G + B) x A and A of the picture; null: no picture
    int radius = 1;
    int target = 153;  // trunc(255 x lightness)

    void Blend(unsigned char* destination, const unsigned char* backup, const unsigned char* color,
               unsigned char alpha) const
    {
        if (!sums) return;
        const int cx = TVX_RasterDetail::TruncToInt(this->texelX), cy = TVX_RasterDetail::TruncToInt(this->texelY);
        const int x0 = cx - radius, y0 = cy - radius, x1 = cx + radius, y1 = cy + radius;
        const std::uint32_t weights = sums->Window(1, x0, y0, x1, y1);
        if (weights == 0) return;
        // The exact sums' quotient (the channel means' mean, weighted by alpha).
        const float mean = static_cast<float>(static_cast<double>(sums->Window(0, x0, y0, x1, y1)) /
                                              (3.0 * static_cast<double>(weights)));
        const int shift = static_cast<int>(static_cast<float>(target) - mean);
        for (int j = 0; j < 3; ++j)
            destination[j] = TVX_BlendToward(backup[j], std::clamp(color[j] + shift, 0, 255), alpha);
    }
};

// Highlight Remover: the picture is 127 plus what the filler removed there;
// the texel loses that, by its alpha times its own lightness weight, so dark
// texels keep their colour.
struct TVX_Shader_HighlightRemover : TVX_TouchupShader<TVX_Shader_HighlightRemover> {
    float weightMin = 0.0f, weightMax = 0.0f;

    void Blend(unsigned char* destination, const unsigned char* backup, const unsigned char* color,
               unsigned char alpha) const
    {
        const float weight = GetAlphaWeight(backup, weightMin, weightMax);
        const int a = static_cast<int>(static_cast<float>(alpha) * weight);
        for (int j = 0; j < 3; ++j)
            destination[j] = TVX_BlendToward(backup[j], std::clamp(backup[j] - color[j] + 127, 0, 255), a);
    }
};

// The weight with which a pixel of weight w feeds its neighbours' average:
// 1 - w^4 (the power in double), none for a highlight.
float FillWeight(const unsigned char* pixel, float weightMin)
{
    const double w = GetAlphaWeight(pixel, weightMin, 1.0f);
    return static_cast<float>(1.0 - w * w * w * w);
}

// Blend 30's render completion: the touch-up render's picture through the
// filler, at the brush's settings.
void FillTouchupRender(TVX_TouchupBrush* brush)
{
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_TouchupRenderManager* render = hub ? hub->TouchupRenderManager() : nullptr;
    TVX_RenderSetup* setup = render ? render->GetRenderSetup() : nullptr;
    if (!brush || !render || !render->GetRenderer() || !setup) return;
    TVX_RenderImage& image = setup->ColorImage;
    if (!image.GetPixels() || image.bytesPerPixel != 4 || image.width != setup->DepthBuffer.GetWidth() ||
        image.height != setup->DepthBuffer.GetHeight() || setup->DepthBuffer.GetType() != eDepthBufferType_Float)
        return;
    const float multiplier = brush->GetViewportMultiplier();
    const int passes = std::max(static_cast<int>(multiplier * (100.0f * neutralizeSampleRadius)), 1);
    const unsigned char background[3] = {TVX_ColourByte(brush->secondaryColor[0]),
                                         TVX_ColourByte(brush->secondaryColor[1]),
                                         TVX_ColourByte(brush->secondaryColor[2])};
    TVX_GenerateSaturationFiller(image.GetPixels(), image.width, image.height, setup->DepthBuffer.GetDataFloat(),
                                 passes, neutralizeLightness, background);
}

}  // namespace blend_neutralize

float GetAlphaWeight(const unsigned char* pixel, float weightMin, float weightMax)
{
    const int mean = (pixel[0] + pixel[1] + pixel[2]) / 3;
    const float x = static_cast<float>(mean) / 255.0f;
    float w = (x - weightMin) / (weightMax - weightMin);
    if (!(w > 0.0f)) w = 0.0f;  // a non-number (equal bounds at x) too
    if (!(w < 1.0f)) w = 1.0f;
    return w;
}

void TVX_GenerateSaturationFiller(unsigned char* pixels, int width, int height, const float* depth, int passes,
                                  float lightness, const unsigned char background[3])
{
    if (!pixels || !depth || width <= 0 || height <= 0) return;
    const size_t count = static_cast<size_t>(width) * height;
    const float weightMin = std::clamp(0.9f * lightness, 0.0f, 1.0f);
    std::vector<unsigned char> first(pixels, pixels + count * 4), second(count * 4);
    std::vector<float> feed(count);
    unsigned char* current = first.data();
    unsigned char* next = second.data();
    auto pass = [&](int rowStart, int rowEnd) {
        for (int y = rowStart; y < rowEnd; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t i = static_cast<size_t>(y) * width + x;
                unsigned char* out = next + i * 4;
                if (depth[i] == 0.0f) {
                    out[0] = background[0], out[1] = background[1], out[2] = background[2], out[3] = 0;
                    continue;
                }
                float sums[3] = {0.0f, 0.0f, 0.0f}, weights = 0.0f;
                for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, height - 1); ++ny)
                    for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx) {
                        const size_t n = static_cast<size_t>(ny) * width + nx;
                        if (depth[n] == 0.0f) continue;
                        const float k = feed[n];
                        for (int c = 0; c < 3; ++c) sums[c] += static_cast<float>(current[n * 4 + c]) * k;
                        weights += k;
                    }
                if (weights > 1e-30f) {
                    for (int c = 0; c < 3; ++c) {
                        const float q = sums[c] / weights;
                        const float whole = std::trunc(q);
                        out[c] = static_cast<unsigned char>(static_cast<int>(whole) + (q - whole >= 0.5f ? 1 : 0));
                    }
                    out[3] = current[i * 4 + 3];
                } else {
                    std::memcpy(out, current + i * 4, 4);
                }
            }
    };
    auto rows = [&](auto&& body) {
        if (ThreadCruncher)
            ThreadCruncher->ProcessArray(height, 16, [&](const TThreadCruncher_ArrayInfo& info) { body(info.start, info.end); });
        else
            body(0, height);
    };
    for (int p = 0; p < passes; ++p) {
        // Each pixel's feeding weight depends on it alone: found once a pass.
        rows([&](int rowStart, int rowEnd) {
            for (size_t i = static_cast<size_t>(rowStart) * width; i < static_cast<size_t>(rowEnd) * width; ++i)
                feed[i] = blend_neutralize::FillWeight(current + i * 4, weightMin);
        });
        rows(pass);
        std::swap(current, next);
    }
    // The picture becomes 127 plus what the passes removed.
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            pixels[i * 4 + c] = static_cast<unsigned char>(std::clamp(pixels[i * 4 + c] - current[i * 4 + c] + 127, 0, 255));
}

bool TVX_Blend_Neutralize(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunBlendFrame<blend_neutralize::TVX_Shader_Neutralize>(options, context, [&](auto& rasterizer) {
        TVX_BlendPlainAlpha(rasterizer);
        rasterizer.sums = TVX_StrokeWindowSums(context, options.colorMapPixels, options.colorMapWidth,
                                               options.colorMapHeight, TVX_WindowSums::Kind::AlphaWeighted);
        rasterizer.radius = TVX_WindowRadius(context.neutralizeSampleRadius);
        rasterizer.target = static_cast<int>(std::clamp(context.neutralizeLightness, 0.0f, 1.0f) * 255.0f);
    });
}

bool TVX_Blend_HighlightRemover(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    // The bounds are this call's own, never written where another thread reads.
    const float lightness = context.neutralizeLightness;
    const float weightMax = std::clamp(static_cast<float>(1.1 * static_cast<double>(lightness)), 0.0f, 1.0f);
    const float weightMin = std::clamp(0.9f * lightness, 0.0f, 1.0f);
    return TVX_RunBlendFrame<blend_neutralize::TVX_Shader_HighlightRemover>(options, context, [&](auto& rasterizer) {
        TVX_BlendPlainAlpha(rasterizer);
        rasterizer.weightMin = weightMin;
        rasterizer.weightMax = weightMax;
    });
}

void TVX_InstallSaturationFiller()
{
    TouchupBrush_GenerateSaturationFiller_CallBack.Install(&blend_neutralize::FillTouchupRender);
}
