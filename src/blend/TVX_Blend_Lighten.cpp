// Lightness Up-Down (blend 22) and Lighten-Darken Only (23), the mirror
// images of Darken and Darken Only: texels only ever get lighter.
#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"

// Every byte rises by D(alpha x mean of the source), stopping at 255;
// without a brush image the source is white and the rise is the alpha byte.
bool TVX_Blend_Lighten(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<TVX_Shader_Lighten, true>(options, context);
}

// Each byte moves toward the source's byte where that is lighter.
bool TVX_Blend_LightenOnly(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<TVX_Shader_LightenOnly>(options, context);
}
