// Saturation Up (blend 12, "Saturation Up-Down"): the texel's saturation
// raised by D(rate x source mean), the rate from the stroke's low cutoff.
#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"

bool TVX_Blend_SaturationUp(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<TVX_Shader_SaturationUp, false>(
        options, context, [&](auto& rasterizer) { rasterizer.SetSaturationCutoff(context.saturationCutoff); });
}
