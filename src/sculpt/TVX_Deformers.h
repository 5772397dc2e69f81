#pragma once
// The hammers of the deformation tool list, one file each, all on the
// deformer base (TVX_DeformerBase.h), which does the press checks, the undo,
// the step cycle, the weights, symmetry, locks and the release into the
// morph. Each hammer turns the drag since the press into its gesture and
// supplies the per-vertex rule.
//
// Threads: the GUI thread.

#include "sculpt/TVX_DeformerBase.h"

class KZMEvent;

// A rotation by a fraction of a gesture's angle about an axis through a
// centre, without trigonometry per vertex: entry i turns by (i + 1) / 100 of
// the angle. Row-vector matrices (p' = p M).
class TVX_Soft_Rotate_Lookup {
public:
    void CalculateAllMatrices(float degrees, const float* centre, const float* axis);
    // The table blended for weight w in 0..1: 0 the identity, 1 the full turn.
    void GetRotationMatrixB(float* out, float weight) const;
    float matrices[100][16] = {};
};
extern TVX_Soft_Rotate_Lookup SoftRotationLookup;
extern TVX_Soft_Rotate_Lookup SoftRotationLookupB;
// T(-centre) R(degrees about axis, counter-clockwise) T(centre), row vectors.
void GetRotationMatrix(float* out, float degrees, const float* axis, const float* centre);

// "Move Hammer": slides the selection in the screen plane (along the view
// with Depth), by weight x the drag turned into the world.
class TVX_MoveInPlane : public TVX_DeformerBase {
public:
    TVX_MoveInPlane();
    // While the button is down, the framework's drag guide over its cursor.
    void OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    bool CanSnapToClosestVertex() override { return false; }
    bool DepthControlledHorizontally() override { return false; }
    bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    void DeformVertex(TVX_Mesh* mesh, TVX_Viewport* viewport, int v, const float* a, float weight, const float* b,
                      const float* c, float* out, int mirrorAxis) override;
};

// "Rotate Hammer": turns the selection about the clicked point, a vertex of
// weight w by w times the angles.
class TVX_Rotate : public TVX_DeformerBase {
public:
    TVX_Rotate();
    // While the button is down, the framework's drag guide over its cursor.
    void OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    std::string GetDepthName() override;
    std::string GetDepthHint() override;
    bool GetSelectionOriginFromMouse() override { return true; }
    bool DoesUseAutoCalcDepth() override { return !GetDirDepth(); }
    void UpdateParameters() override;
    bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y) override;
    bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    void DeformVertex(TVX_Mesh* mesh, TVX_Viewport* viewport, int v, const float* a, float weight, const float* b,
                      const float* c, float* out, int mirrorAxis) override;

    float pivot[3] = {0.0f, 0.0f, 0.0f};
};

// "Scale Hammer": grows or shrinks the selection about the clicked point
// along the screen axes whose switches are on, by the vertical drag.
class TVX_Scale : public TVX_DeformerBase {
public:
    TVX_Scale();
    // While the button is down, the framework's drag guide over its cursor.
    void OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    bool DepthIsExclusive() override { return false; }
    void PreProcess_fx_fy(float&, float&) override {}
    bool GetSelectionOriginFromMouse() override { return true; }
    bool DoesUseAutoCalcDepth() override { return true; }
    void UpdateParameters() override;
    bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    void DeformVertex(TVX_Mesh* mesh, TVX_Viewport* viewport, int v, const float* a, float weight, const float* b,
                      const float* c, float* out, int mirrorAxis) override;
};

// "Bulge  Dent Hammer" (two blanks): pushes the selection out along the
// normals it had at the press (drag up), in when dragged down.
class TVX_Bulge : public TVX_DeformerBase {
public:
    TVX_Bulge();
    bool CanSnapToClosestVertex() override { return false; }
    bool DirectionIsEnabled() override { return false; }
    bool IsDirectionEverUsed() override { return false; }
    bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    void DeformVertex(TVX_Mesh* mesh, TVX_Viewport* viewport, int v, const float* a, float weight, const float* b,
                      const float* c, float* out, int mirrorAxis) override;
};

// "Touch-up Hammer": Smooth relaxes the selection toward its neighbours
// (passes = floor(amount) + 1), Flatten presses it onto the selection's
// plane, Unmorph takes the current morph's deltas back out. Its strength is
// its own.
class TVX_TouchupDeformer : public TVX_DeformerBase {
public:
    enum Type : int { Smooth = 0, Flatten = 1, Unmorph = 2 };
    TVX_TouchupDeformer();
    bool CanSnapToClosestVertex() override { return false; }
    bool DepthIsEnabled() override { return false; }
    bool DirectionIsEnabled() override { return false; }
    void OnParameterChange(TVX_Parameter* parameter) override;
    void UpdateParameters() override;
    bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    float GetStrength() override { return strength; }
    float* GetStrengthPtr() override { return &strength; }
    void SetStrength(float v) override { strength = v; }
    bool DoesUseAutoCalcDepth() override { return type == Flatten; }
    void DeformVertex(TVX_Mesh* mesh, TVX_Viewport* viewport, int v, const float* a, float weight, const float* b,
                      const float* c, float* out, int mirrorAxis) override;
    virtual void DeformVertex_Unmorph(TVX_Mesh* mesh, int v, const float* a, float weight, float* out);
    virtual void DeformVertex_Flatten(TVX_Mesh* mesh, int v, const float* a, float weight, const float* b,
                                      const float* c, float* out);
    // The Smooth type's step: writes the mesh's scratch map itself. Visits
    // only the vertices that can carry weight (the selected ones and, with
    // master weights, their twins), not the whole mesh.
    // Copies into its two position arrays only what the passes read: the
    // candidates and the corners of their polygons.
    void SmoothSelectedVertices(TVX_Mesh* mesh, float amount, bool useMasterWeights);
    static bool Type_ListFunc(KZMEvent* event);

    float strength = 1.0f;
    bool preventSpreading = false;
    bool preventShrinking = false;
    int type = Smooth;
    // The work of the last smoothing step: the vertices whose weight it
    // looked at, over all passes, and the positions it copied into each of
    // its arrays. Each is proportional to the selection, never to the mesh.
    struct SmoothingCounts {
        int weighed = 0;
        int copied = 0;
    };
    SmoothingCounts lastSmoothing;
};

// "Geometric Hammer": pulls the selection onto a sphere, box, cylinder,
// plane or paraboloid placed at the press in the press camera's view space;
// the vertical drag sets how far (a vertex of weight 1 lands on the solid at
// an amount of 1).
class TVX_GeometricShaper : public TVX_DeformerBase {
public:
    enum Type : int { Sphere = 0, Box = 1, Cylinder = 2, Plane = 3, Paraboloid = 4 };
    TVX_GeometricShaper();
    bool* GetDirHorizPtr() override { return &horizontal; }
    bool* GetDirVertPtr() override { return &vertical; }
    bool* GetDirDepthPtr() override { return &depthOn; }
    bool GetDirHoriz() override { return horizontal; }
    bool GetDirVert() override { return vertical; }
    bool GetDirDepth() override { return depthOn; }
    void SetDirHoriz(bool on) override { horizontal = on; }
    void SetDirVert(bool on) override { vertical = on; }
    void SetDirDepth(bool on) override { depthOn = on; }
    bool AllDirectionsExclusive() override { return true; }
    bool DepthIsExclusive() override { return false; }
    bool DirectionIsEnabled() override { return type == Cylinder || type == Plane || type == Paraboloid; }
    bool DirectionLocksMouse() override { return false; }
    void OnParameterChange(TVX_Parameter* parameter) override;
    void UpdateParameters() override;
    bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y) override;
    bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    bool DoesUseAutoCalcDepth() override;
    bool GetSelectionOriginFromMouse() override { return true; }
    void DeformVertex(TVX_Mesh* mesh, TVX_Viewport* viewport, int v, const float* a, float weight, const float* b,
                      const float* c, float* out, int mirrorAxis) override;
    // The target on the solid of a view-space point (the rule of each type).
    void Target(const float* q, float* target) const;
    // The framework's cursor, then, between an accepted press and the
    // release (the tool manager's deforming flag), the guide of the current
    // type in the viewport's normalised coordinates: the press-time solid
    // placed through the press projection. Nothing without a GL context.
    void OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    // A circle of the x radius about the centre, then the cross-hairs.
    void DrawSphere(TVX_Viewport* viewport, float x, float y);
    // The rectangle of the view box's placed corners.
    void DrawBox(TVX_Viewport* viewport, float x, float y);
    // Dashed lines showing how the cylinder narrows toward the axis, the axis
    // line and the cross-hairs; with Depth on, DrawSphere.
    void DrawCylinder(TVX_Viewport* viewport, float x, float y);
    // The plane seen edge-on across the viewport and the cross-hairs; with
    // Depth on, DrawBox.
    void DrawPlane(TVX_Viewport* viewport, float x, float y);
    // The axis across the viewport and the cross-hairs; with Depth on, DrawSphere.
    void DrawParaboloid(TVX_Viewport* viewport, float x, float y);
    void CalculateCylindricalRadiusBasedOnSelectionAndMouseClick();
    static bool Type_ListFunc(KZMEvent* event);

    bool horizontal = true, vertical = false, depthOn = false;
    float planes[6][4] = {};  // normal and d, in the order -x, +x, -y, +y, near, far
    float radii[3] = {0, 0, 0};
    int axis = 0;
    int type = Sphere;
};
