// Highlight (blend 28, "Highlight-Shade") and its alternate Shade (37): the
// lightness's contrast raised by the strength byte times the source's
// brightness (white without a brush image), keeping only the lightening or
// only the darkening half. A texel that keeps its colour still has its mask
// raised by the alpha byte.
#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"

bool TVX_Blend_Highlight(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<TVX_Shader_Highlight, true>(options, context);
}

bool TVX_Blend_Shade(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<TVX_Shader_Shade, true>(options, context);
}
