// Hue Up (blend 13, "Hue Up-Down"), its alternate Hue Down (20) and Hue To
// Target (15): the texel's hue turned, or replaced by the source's, at its
// own lightness and saturation (byte HLS).
#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"

// Forward by D(((R + G + B) / 9) x strength byte) of the source, which is
// white without a brush image.
bool TVX_Blend_HueUp(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<TVX_Shader_HueUp, true>(options, context);
}

// Backward by the same shift; the source is the frame's (the brush gives
// white vertex colours for this blend).
bool TVX_Blend_HueDown(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<TVX_Shader_HueDown>(options, context);
}

bool TVX_Blend_HueToTarget(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<TVX_Shader_Hue>(options, context);
}
