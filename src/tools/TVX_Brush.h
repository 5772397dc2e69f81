#pragma once
// TVX_Brush: the base of the older brush tools (the selection brushes through
// TVX_SelectionBrush, every paint brush through TVX_PaintBrushKind). It
// makes a tool a circular brush: its own shared set of size, aspect,
// hardness, strength, step and density values, the three common sliders, the
// user's culling method, the points of a drawn stroke path, the radial
// falloff and the outline guides.
//
// Ownership: the brush owns `path` and its points.
// Threads: the GUI thread; paint workers read the values only while a
// stroke is applied.

#include "core/KZMList.h"
#include "core/KZMMath.h"
#include "tools/TVX_ToolKinds.h"

// The values every TVX_Brush shares unless its family keeps its own.
extern float SelectionBrushSize;       // 0.1
extern float SelectionBrushNewAspect;  // 1
extern float SelectionBrushHardness;   // 0.1
extern float SelectionBrushStrength;   // 1
extern float SelectionStepPercent;     // 0.1
extern float SelectionBrushDensity;    // 1

// One point of a drawn path or of a paint stroke, in tool coordinates.
class TVX_Brush_Point {
public:
    TVX_Brush_Point(float x, float y) : x(x), y(y) {}
    TVX_Brush_Point(float x, float y, float pressure, int pathIndex)
        : x(x), y(y), pressure(pressure), pathIndex(pathIndex) {}
    virtual ~TVX_Brush_Point() = default;
    float x, y;
    float pressure = 1.0f;  // tablet pressure 0..1
    bool stamped = false;   // a paint stroke stamped it
    int pathIndex = 0;      // index in the stroke path of the point it came from
};

// The brush falloff: cos(d / r x pi / 2) ^ ((1 - hardness) x 2); 1 at the
// centre, 0 at d = r. For 0 <= d <= r and r > 0.
float GetRadiusFactor(float d, float r, float hardness);

class TVX_Brush : public TVX_BrushKind {
public:
    // Clears NoMirrorRepeat, sets AngleFade and Mirror.
    TVX_Brush();
    // Deletes every point of the path.
    ~TVX_Brush() override;

    bool DepthIsEnabled() override { return false; }
    bool CanUseNoCulling() override { return true; }
    bool CanUseBackfaceCulling() override { return true; }
    bool CanUsePerVertexCulling() override { return true; }
    // Always the user's method (the culling manager's main method).
    TCullingMethod GetEffectiveCullingMethod() override;
    // Size, strength and hardness sliders.
    void UpdateParameters() override;
    float GetSize() override { return SelectionBrushSize; }
    float GetNewAspect() override { return SelectionBrushNewAspect; }
    float GetHardness() override { return SelectionBrushHardness; }
    float GetStrength() override { return SelectionBrushStrength; }
    float GetStepPercent() override { return SelectionStepPercent; }
    float GetDensity() override { return SelectionBrushDensity; }
    float* GetSizePtr() override { return &SelectionBrushSize; }
    float* GetNewAspectPtr() override { return &SelectionBrushNewAspect; }
    float* GetHardnessPtr() override { return &SelectionBrushHardness; }
    float* GetStrengthPtr() override { return &SelectionBrushStrength; }
    float* GetDensityPtr() override { return &SelectionBrushDensity; }
    float* GetStepPercentPtr() override { return &SelectionStepPercent; }
    // Drops an unfinished path.
    void OnClearFocus() override;
    // The system cursor stays visible.
    bool DrawsOwnMouseCursor() override { return false; }

    virtual bool ConsiderAffectingVertex(TVX_Mesh*, TVX_Viewport*, int, float, float) { return false; }
    // A white ring with a black ring one pixel outside it (needs a GL context).
    virtual void DrawRoundGuide(TVX_Mesh* mesh, TVX_Viewport* viewport, float cx, float cy, float rx, float ry);
    virtual void DrawRectangularGuide(TVX_Mesh* mesh, TVX_Viewport* viewport, float cx, float cy, float hx, float hy);
    virtual bool IsPointWithinBrushRange(TVX_Viewport*, float, float, const TVX_Vector2&) { return true; }
    // The stroke path to the pointer (x, y); the float is ignored.
    virtual void DrawPath(TVX_Viewport* viewport, float x, float y, float, bool closed, bool withPoints,
                          int firstIndex);

    // The culling manager's IsVertexObscured for the vertex, or for its
    // source through the mesh's active symmetry map.
    bool IsPointCulled(TVX_Mesh* mesh, TVX_Viewport* viewport, int vertex);
    void ClearPath();

    bool hideFalloffRings = false;   // some selection brushes leave the rings out
    bool plainFalloffRings = false;  // rings in white instead of the selection colour
    KZMList<TVX_Brush_Point*> path;  // owned points of the drawn path, in order
};

// The selection brush base of the older selection tools.
class TVX_SelectionBrush : public TVX_Brush, public TVX_SelectableTool {
public:
    TVX_SelectionBrush() = default;
};

// The family base of the paint brushes (the paint engine builds them on
// it): what the tool manager and the brush tile manager ask of any of them.
class TVX_PaintBrushKind : public TVX_Brush {
public:
    TVX_PaintBrushKind() = default;
    // The touch-up blend type a stroke uses now (the paint brushes answer
    // theirs, with their modifier substitutions).
    virtual int GetBlendType() { return 0; }
    // The brush tile manager's TileBrushTexture, unless the blend mode works
    // without the image (ids 2, 3, 29, 30, 41, 42, 44).
    virtual bool UseBrushTiling();
    // A brush image is loaded and the blend mode uses it (not 2, 3, 4, 29,
    // 30, 41, 42, 44, 45).
    virtual bool UseBrushImage();
};
