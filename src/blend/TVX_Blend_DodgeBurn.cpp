// Dodge (blend 25, "Dodge-Burn") and its alternate Burn (34): a colour dodge
// that never lifts black and a colour burn that never lowers white.
#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"

bool TVX_Blend_Dodge(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<TVX_Shader_Dodge>(options, context);
}

bool TVX_Blend_Burn(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<TVX_Shader_Burn>(options, context);
}
