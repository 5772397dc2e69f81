// Lightness To Target (blend 24): the source's lightness at the texel's hue,
// its saturation first weighted by its own lightness.
#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"

bool TVX_Blend_LightnessToTarget(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<TVX_Shader_Lightness>(options, context);
}
