// Replace (blend 0) and Clone (blend 44): the plain blend of the frame.
#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"

bool TVX_Blend_Replace(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunBlendFrame<TVX_TouchupShader_Normal>(options, context);
}

// Cloning comes wholly from the inputs: the brush image is the rendered
// viewport and the brush-image coordinates carry the clone offset; a source
// alpha of 0 there keeps the backup.
bool TVX_Blend_Clone(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_Blend_Replace(options, context);
}
