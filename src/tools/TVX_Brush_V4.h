#pragma once
// TVX_Brush_V4: the base of the stroke brushes (chisels and the newer
// selection brushes): strokes run dab by dab over the affected vertices of
// every mesh. TVX_SelectionBrush_v4 is the newer selection brush base.
//
// Threads: the GUI thread.

#include "tools/TVX_ToolKinds.h"

class TVX_Brush_V4 : public TVX_BrushKind, public TVX_SelectableTool {
public:
    TVX_Brush_V4();
};

class TVX_SelectionBrush_v4 : public TVX_Brush_V4 {
public:
    TVX_SelectionBrush_v4() = default;
};
