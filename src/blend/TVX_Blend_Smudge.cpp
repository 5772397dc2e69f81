// Smudge (blend 3): texels pulled toward the smudge image, the picture under
// the brush at the press dragged along the stroke; the mask moves toward that
// image's alpha, which is 0 where the smudged paint never reached.
#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"

namespace blend_smudge {

struct TVX_Shader_Smudge : TVX_TouchupShader<TVX_Shader_Smudge> {
    // The frame hands over c, the alpha adjusted by the mask; the lerp's
    // weight is adjusted by the mask once more (a texel of mask 255 moves by
    // the alpha itself, and one of mask 0 takes the image outright).
    void Blend(unsigned char* destination, const unsigned char* backup, const unsigned char* color,
               unsigned char alpha) const
    {
        if (alpha == 255) {
            for (int j = 0; j < 3; ++j) destination[j] = color[j];
            return;
        }
        const int w = AdjustAlphaConsiderMask_Table[this->MaskByte() * 256 + alpha];
        for (int j = 0; j < 3; ++j) destination[j] = TVX_BlendToward(backup[j], color[j], w);
    }
    unsigned char CoverageTargetAt(const unsigned char* color) const { return color[3]; }
};

}  // namespace blend_smudge

bool TVX_Blend_Smudge(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunBlendFrame<blend_smudge::TVX_Shader_Smudge>(options, context);
}
