// EdgeEnhance (blend 41) and Emboss (42): from the rendered viewport picture
// (the stroke's brush image), the brightness R + G + B of a square window
// around the texel's position in it against that of its centre pixel.
// EdgeEnhance shifts the texel's colour away from the window's mean, like an
// unsharp mask; Emboss moves it toward a grey relief, 127 where the window is
// flat. The window's radius is the stroke's "Edge Thickness"; positions off
// the picture read its nearest edge pixel.
#include <algorithm>

#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"
#include "blend/TVX_BlendWindowSums.h"

namespace blend_edge_enhance {

enum class Relief { Edge, Emboss };

template <Relief kRelief>
struct TVX_Shader_EdgeRelief : TVX_TouchupShader<TVX_Shader_EdgeRelief<kRelief>> {
    static constexpr bool kReadsPixelFields = true;  // the brush-image position
    const TVX_WindowSums* sums = nullptr;  // the picture's brightness; null: no picture
    int radius = 1;

    void Blend(unsigned char* destination, const unsigned char* backup, const unsigned char*, unsigned char alpha) const
    {
        // Without a picture there is nothing to measure: the colour stays.
        if (!sums) return;
        const int cx = TVX_RasterDetail::TruncToInt(this->texelX), cy = TVX_RasterDetail::TruncToInt(this->texelY);
        const int side = 2 * radius + 1;
        // The window's sum is a whole number below 2^24, exact as a float.
        const float mean = static_cast<float>(sums->Window(0, cx - radius, cy - radius, cx + radius, cy + radius)) /
                           static_cast<float>(side * side);
        const float difference = mean - static_cast<float>(sums->Value(0, cx, cy));
        if constexpr (kRelief == Relief::Edge) {
            const int shift = static_cast<int>(difference * static_cast<float>(this->strengthByte) / 255.0f);
            for (int j = 0; j < 3; ++j)
                destination[j] = TVX_BlendToward(backup[j], std::clamp(backup[j] - shift, 0, 255), alpha);
        } else {
            const int relief = static_cast<int>(difference * static_cast<float>(4 * this->strengthByte) / 255.0f);
            const int grey = 255 - std::clamp(relief + 128, 0, 255);
            for (int j = 0; j < 3; ++j) destination[j] = TVX_BlendToward(backup[j], grey, alpha);
        }
    }
};

template <Relief kRelief>
bool Run(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunBlendFrame<TVX_Shader_EdgeRelief<kRelief>>(options, context, [&](auto& rasterizer) {
        TVX_BlendPlainAlpha(rasterizer);
        rasterizer.sums = TVX_StrokeWindowSums(context, options.colorMapPixels, options.colorMapWidth,
                                               options.colorMapHeight, TVX_WindowSums::Kind::Brightness);
        rasterizer.radius = TVX_WindowRadius(context.edgeThickness);
    });
}

}  // namespace blend_edge_enhance

bool TVX_Blend_EdgeEnhance(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return blend_edge_enhance::Run<blend_edge_enhance::Relief::Edge>(options, context);
}

bool TVX_Blend_Emboss(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return blend_edge_enhance::Run<blend_edge_enhance::Relief::Emboss>(options, context);
}
