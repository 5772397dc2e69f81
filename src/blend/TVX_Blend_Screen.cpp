// Screen (blend 10): 255 - D((255 - texel) x (255 - source)), never darker
// than the texel.
#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"

bool TVX_Blend_Screen(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunLayerShaderMember<TVX_Shader_Screen>(options, context);
}
