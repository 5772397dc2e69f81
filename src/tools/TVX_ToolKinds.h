#pragma once
// The family bases of the tools that the tool manager creates and that other
// code tests by run-time type: navigators, brushes and stroke brushes,
// selection brushes, deformers, paint brushes and the brush tile set-up
// tool. The members of each family are built on their own floors (sculpting,
// paint, transfer) and reach the tool manager through TVX_ToolFactory
// (TVX_ToolRegistry.h); until a member exists, the manager creates its
// family base under the member's name, so menus, hotkeys and presets find it.
//
// Threads: the GUI thread.

#include "tools/TVX_Tool.h"

// Pan, zoom and rotate of the view.
class TVX_Navigator : public TVX_Tool {
public:
    TVX_Navigator();
    // Whether the "Auto-Center" option applies to the navigator.
    virtual bool CanAutoCentre() { return true; }
};

// Second base of the selection brushes, the deformers and the stroke brushes:
// the screen range a use affected, empty at construction.
class TVX_SelectableTool {
public:
    virtual ~TVX_SelectableTool() = default;
    virtual bool ConsiderSelectingVertex(TVX_Mesh*, TVX_Viewport*, int, float, float, bool) { return false; }
    float affectedMin[2] = {1.0f, 1.0f};    // empty range: min above max
    float affectedMax[2] = {-1.0f, -1.0f};
};

// Object transforms (move, rotate, scale).
class TVX_TransformTool : public TVX_Tool {
public:
    TVX_TransformTool();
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

// The brush tile set-up tool (its behaviour lives with the texture transfer).
class TVX_TileSetupTool : public TVX_Tool {
public:
    TVX_TileSetupTool();
};
