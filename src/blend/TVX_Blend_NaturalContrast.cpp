// Natural Contrast Up (blend 27) and its alternate Natural Contrast Down
// (36): the contrast rows of Contrast Up and Down on the HLS lightness
// alone, so hue and saturation stay.
#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"

bool TVX_Blend_NaturalContrastUp(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<TVX_Shader_NaturalContrastUp, true>(options, context);
}

bool TVX_Blend_NaturalContrastDown(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<TVX_Shader_NaturalContrastDown, true>(options, context);
}
