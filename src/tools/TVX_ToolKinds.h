#pragma once
// The family bases of the tools that the tool manager creates and that other
// code tests by run-time type: brushes and stroke brushes, selection
// brushes, deformers, paint brushes and the brush tile set-up tool (the
// navigators and the transform tools, built on this floor, have their own
// headers, included here). The members of each family are built on their own floors (sculpting,
// paint, transfer) and reach the tool manager through TVX_ToolFactory
// (TVX_ToolRegistry.h); until a member exists, the manager creates its
// family base under the member's name, so menus, hotkeys and presets find it.
//
// Threads: the GUI thread.

#include "tools/kinds/TVX_NavigatorTools.h"
#include "tools/kinds/TVX_TileSetupTool.h"
#include "tools/TVX_Tool.h"
#include "tools/kinds/TVX_TransformTools.h"

// Second base of the selection brushes, the deformers and the stroke brushes:
// the screen range a use affected, empty at construction.
class TVX_SelectableTool {
public:
    virtual ~TVX_SelectableTool() = default;
    virtual bool ConsiderSelectingVertex(TVX_Mesh*, TVX_Viewport*, int, float, float, bool) { return false; }
    float affectedMin[2] = {1.0f, 1.0f};    // empty range: min above max
    float affectedMax[2] = {-1.0f, -1.0f};
};

// The tools with a brush outline (TVX_Brush.h builds on it).
class TVX_BrushKind : public TVX_Tool {
public:
    TVX_BrushKind();
    bool ActingAsABrush() override { return true; }
};

// Tools that change the morph of a mesh.
class TVX_Deformer : public TVX_Tool, public TVX_SelectableTool {
public:
    TVX_Deformer();
};

// Plain utility tools (weld, subdivide, wizards).
class TVX_UtilityTool : public TVX_Tool {
public:
    TVX_UtilityTool() = default;
};

