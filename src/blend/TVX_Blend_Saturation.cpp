// Saturation Down (blend 19, the alternate of 12) and Saturation To Target
// (14): the texel's saturation lowered by the source's mean, or moved toward
// the source's saturation at the rate the stroke's low cutoff gives it.
#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"

bool TVX_Blend_SaturationDown(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<TVX_Shader_SaturationDown>(options, context);
}

// The rate table is the stroke's cutoff's own, built once for that cutoff
// and never rewritten, so strokes of other cutoffs may paint meanwhile.
bool TVX_Blend_SaturationToTarget(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<TVX_Shader_Saturation, false>(
        options, context, [&](auto& rasterizer) { rasterizer.SetSaturationCutoff(context.saturationCutoff); });
}
