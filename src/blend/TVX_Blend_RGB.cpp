// RGB Up (blend 11, "RGB Up-Down") and its alternate RGB Down (18): the
// source colour added to or taken from each byte, stopping at 255 or 0.
#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"

bool TVX_Blend_RgbUp(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<TVX_Shader_RgbUp>(options, context);
}

bool TVX_Blend_RgbDown(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<TVX_Shader_RgbDown>(options, context);
}
