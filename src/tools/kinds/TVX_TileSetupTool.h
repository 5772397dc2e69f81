#pragma once
// The "Brush Tile Setup" tool: edits how the brush image is laid over the
// model when painting with brush tiling (the brush tile manager's style and
// its tile reference: centre, orientation, width and height, and the
// repeat) by dragging in a viewport, by the buttons of its parameter list
// and by its style list. Every change is recorded first as the undo action
// "Tiling Setup". The tile reference is drawn as a translucent plane,
// cylinder or sphere (OnDraw, which the viewports' guide drawing calls).
//
// Matrices are 16 floats, element (r, c) at 4r + c; points are row vectors
// (p, 1) times a matrix. A local point (x, y, z) of the tile lies at
// TileCentre + (x, y, z, 1) x transpose(TileRotationMatrix): the columns of
// the matrix are the tile's u, v and w axes.
//
// Threads: the GUI thread.

#include "tools/TVX_Tool.h"

class KZMEvent;

class TVX_TileSetupTool : public TVX_Tool {
public:
    TVX_TileSetupTool();

    void UpdateParameters() override;
    bool DoCallOnDraw(TVX_Viewport*) override { return false; }
    bool DepthIsExclusive() override { return true; }
    bool DepthControlledHorizontally() override { return rotateMode; }
    bool IgnoreLockedViewportStatus() override { return true; }
    std::string GetDepthName() override;
    std::string GetDepthHint() override;
    bool DepthIsEnabled() override;
    bool DirectionIsEnabled() override;
    bool IsDirectionEverUsed() override { return true; }
    void OnActivate() override;
    void OnParameterChange(TVX_Parameter* parameter) override;
    bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float fx, float fy) override;
    bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float fx, float fy) override;
    // The tile reference of the current style, the axis tripod while this is
    // the current tool, and the drag decorations while a button is held.
    void OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float fx, float fy) override;

    // The style list: 0 label, 1 hint, 2 get, 3 set, 4 count.
    static bool TileType_ListFunc(KZMEvent* event);
    // The buttons, by the event's command number (0 Reset All ... 23 Viewport W).
    static bool CommandCB(KZMEvent* event);
    // One command on this tool; false when a selection is needed and missing.
    bool Command(int command);

    // The shapes, each in normalised viewport coordinates through the viewport's combined matrix.
    void DrawFlatPlaneMapping(TVX_Viewport* viewport);
    void DrawCylindricalMapping(TVX_Viewport* viewport);
    void DrawSphericalMapping(TVX_Viewport* viewport);
    // 0.25 (facing away) to 1 (facing the viewer) for the local direction (-b, -c, -a).
    static float GetShadeFromDirectionVector(TVX_Viewport* viewport, const float* transposedTile, float a, float b,
                                             float c);

    // The snapshot of every press and release; drags start from it.
    float snapshotMatrix[16];  // transpose of TileRotationMatrix
    float snapshotCentre[3] = {0, 0, 0};
    float snapshotHeight = 1.0f;
    float snapshotWidth = 0.0f;
    float snapshotRepeat = 0.0f;
    // The drag modes, mutually exclusive; Frame at start.
    bool rotateMode = false;
    bool moveMode = false;
    bool frameMode = true;
    bool repeatMode = false;
    bool sizeWidthMode = false;
    bool sizeHeightMode = false;
    bool sizeMode = false;

private:
    void TakeSnapshot();
    // The snapshot orientation turned by `turn` in the viewport's frame.
    void TurnSnapshot(TVX_Viewport* viewport, const float* turn);
    void PrintSizeHint();
};
