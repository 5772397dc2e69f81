// Multiply (blend 8): works on the alpha mask alone. Where the stroke paints,
// the mask moves toward the grey level of the source (the brush colour or
// image) by the alpha byte; "Lock Alpha Mask" keeps it as it is, as in every
// other member. The colour is never written.
#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"

namespace blend_multiply {

struct TVX_Shader_Test : TVX_TouchupShader<TVX_Shader_Test> {
    void Blend(unsigned char*, const unsigned char*, const unsigned char*, unsigned char) const {}
    // The source's grey level, floor((R + G + B) / 3).
    unsigned char CoverageTargetAt(const unsigned char* color) const
    {
        return static_cast<unsigned char>((color[0] + color[1] + color[2]) / 3);
    }
};

}  // namespace blend_multiply

bool TVX_Blend_Multiply(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunBlendFrame<blend_multiply::TVX_Shader_Test>(options, context,
                                                              [](auto& rasterizer) { TVX_BlendPlainAlpha(rasterizer); });
}
