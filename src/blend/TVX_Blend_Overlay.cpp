// Overlay (blend 9): each channel pulled toward the screen of source and
// texel where the texel is light and toward their product where it is dark.
#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"

bool TVX_Blend_Overlay(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<TVX_Shader_Overlay>(options, context);
}
