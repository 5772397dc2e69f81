// Blur (blend 2): each texel pulled toward the blurred picture of the
// viewport (the stroke's brush image, blurred before the stroke is applied)
// through a square-root ramp on its alpha; the mask moves toward the
// picture's alpha, which falls to 0 off the surface and across its depth
// steps.
#include <array>

#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"

namespace blend_blur {

// floor(sqrt(n)) in whole numbers.
constexpr int IntegerRoot(int n)
{
    int r = 0;
    while ((r + 1) * (r + 1) <= n) ++r;
    return r;
}

// Entry i is floor(sqrt(255 i)): 0, 15, 22, 27, 31 ... 253, 254, 255. Built
// by the compiler, so no paint thread ever sees it half made.
constexpr std::array<unsigned char, 256> BuildScaling()
{
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(IntegerRoot(255 * i));
    return table;
}
constexpr std::array<unsigned char, 256> kBlurAlphaScalingMap = BuildScaling();

struct TVX_Shader_Blur : TVX_TouchupShader<TVX_Shader_Blur> {
    void Blend(unsigned char* destination, const unsigned char* backup, const unsigned char* color,
               unsigned char alpha) const
    {
        const int w = kBlurAlphaScalingMap[alpha];
        for (int j = 0; j < 3; ++j) destination[j] = TVX_BlendToward(backup[j], color[j], w);
    }
    // The picture's alpha.
    unsigned char CoverageTargetAt(const unsigned char* color) const { return color[3]; }
};

}  // namespace blend_blur

const unsigned char* TVX_BlurAlphaScalingMap() { return blend_blur::kBlurAlphaScalingMap.data(); }

bool TVX_Blend_Blur(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunBlendFrame<blend_blur::TVX_Shader_Blur>(options, context);
}
