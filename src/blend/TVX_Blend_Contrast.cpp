// Contrast Up (blend 26, "Contrast Up-Down") and its alternate Contrast Down
// (35): every byte through one row of the contrast table, 127 plus or minus
// half the strength byte times the source's brightness (white without a
// brush image).
#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"

bool TVX_Blend_ContrastUp(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<TVX_Shader_ContrastUp, true>(options, context);
}

bool TVX_Blend_ContrastDown(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<TVX_Shader_ContrastDown, true>(options, context);
}
