// Darken (blend 32) and Darken Only (33), the alternates of the lightening
// blends 22 and 23: texels only ever get darker.
#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"

// Every byte drops by D(alpha x mean of the source), stopping at 0; without
// a brush image the source is white and the drop is the alpha byte itself.
bool TVX_Blend_Darken(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<TVX_Shader_Darken, true>(options, context);
}

// Each byte moves toward the source's byte where that is darker.
bool TVX_Blend_DarkenOnly(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<TVX_Shader_DarkenOnly>(options, context);
}
