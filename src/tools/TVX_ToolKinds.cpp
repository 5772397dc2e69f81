/*
 * Defines the default constructors of the brush and deformer family bases.
 */
#include "tools/TVX_ToolKinds.h"

TVX_BrushKind::TVX_BrushKind() = default;
TVX_Deformer::TVX_Deformer() = default;
