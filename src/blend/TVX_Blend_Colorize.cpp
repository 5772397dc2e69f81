// Colorize (blend 7): the source's hue and saturation at the texel's own
// lightness; greys take the source's colour too.
#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"

bool TVX_Blend_Colorize(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<TVX_Shader_Color>(options, context);
}
