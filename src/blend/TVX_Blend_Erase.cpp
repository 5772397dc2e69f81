// Erase (blend 45): the eraser's blend and the ALT + SHIFT blend of every brush.
#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"

bool TVX_Blend_Erase(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    // Only a map with an alpha mask can be made transparent; without one the
    // secondary colour is painted like Replace.
    if (!options.coveragePixels) return TVX_RunBlendFrame<TVX_TouchupShader_Normal>(options, context);
    return TVX_RunBlendFrame<TVX_Shader_Erase>(options, context);
}
