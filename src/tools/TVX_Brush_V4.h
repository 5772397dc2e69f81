#pragma once
// TVX_Brush_V4: the base of the stroke brushes (the chisels and the newer
// selection brushes). A stroke is a left-button press, motions and the
// release; the press and every motion are one dab each: the dab finds the
// vertices under the brush with the culling method in force, weighs them,
// lists them with their weights in AffectedList and hands them, one mesh at
// a time, to the subclass's PerformIterationOnMesh. The footprint culler
// (TVX_SmartCuller.h) supplies the brush frame, the tip amplitude and the
// connected fill under SmartCulling.
//
// Mirrored repeats of the press and the release (IsMirrorStroke) do not
// reset the stroke or finish it a second time; the repeat's dab is still
// done. A sticky footprint (Shift) keeps the unweighted footprint of the
// last fresh dab and weighs a copy on every dab, so the weights never decay.
//
// Threads: the GUI thread.

#include <unordered_set>
#include <vector>

#include "mesh/AffectedList.h"
#include "tools/TVX_ToolKinds.h"

class TVX_MeshRoot;
class TVX_SmartCuller;

// The mesh property a dab sets on a mesh it lists vertices of.
inline constexpr const char* TVX_BrushV4_TouchedProperty = "BRUSH_V4_TOUCHED";

class TVX_Brush_V4 : public TVX_BrushKind, public TVX_SelectableTool {
public:
    // Adds AngleFade, Mirror and Symmetry to the flag word.
    TVX_Brush_V4();

    bool CanUseExtraSoft() override { return true; }
    bool CanUseNoCulling() override { return true; }
    bool CanUseBackfaceCulling() override { return true; }
    bool CanUseSmartCulling() override { return true; }
    bool CanUsePerVertexCulling() override { return true; }
    bool CanSnapToClosestVertex() override { return false; }
    bool CanActOnSelectionOnly() override { return !DoActOnWholeSelection(); }
    bool DoAutoAlign() override;
    bool RequiredCullingCalculations() override;
    // The user's method adjusted to the brush's capabilities.
    TCullingMethod GetEffectiveCullingMethod() override;
    void UpdateParameters() override;
    bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y) override;
    bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    void OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;

    virtual void BeforeFirstIteration() {}
    virtual bool UsesVertexWeights() { return false; }
    virtual void OnFinishedStrokeForMesh(TVX_MeshRoot*) {}
    virtual void OnFinishedStroke();
    virtual bool CanUseStickySelection() { return false; }
    virtual bool DoActOnWholeSelection() { return false; }
    virtual void PrepareMeshForIterationIteration(TVX_MeshRoot* mesh);
    // One dab.
    virtual void PerformIteration();
    // Moves the listed vertices (and, working symmetrically, their mirror
    // twins) and no others: the framework then tells the display and the
    // picking boxes which polygons changed.
    virtual void PerformIterationOnMesh(TVX_MeshRoot*) {}
    virtual void BeforeIterationOnMesh(TVX_MeshRoot*) {}
    // Invalidates the display of the octree nodes holding changed polygons
    // and grows the picking boxes by the moved corners (TVX_PickBoxesDab).
    virtual void UpdateMeshAfterIteration(TVX_MeshRoot* mesh);
    virtual bool DoSnapToClosestVertex();

    // The rotation the brush outline is drawn with: while the button is held
    // the stroke's alignment; while it is up and the brush aligns itself, the
    // surface of the polygon last hovered in `viewport`; else the identity.
    void GetOutlineAlignment(TVX_Viewport* viewport, float* matrix);
    // The footprint under SmartCulling into AffectedList (sticky with Shift).
    bool DoSmartCulling();
    // Whether symmetry applies to the mesh (its map made valid when it does).
    void DecideSymmetry(TVX_MeshRoot* mesh);
    // The extra-soft pass over the listed vertices of `mesh`.
    static void ExtraSoftPass(TVX_MeshRoot* mesh);

    bool symmetric = false;  // the mesh being gathered is worked symmetrically
    // GetEffectiveCullingMethod at the start of the dab (or of the stroke's
    // end), read by the weight of every vertex the dab considers.
    TCullingMethod dabCullingMethod = TCullingMethod_Smart;

private:
    // Snapping at a press: pressX, pressY move to the nearest free corner of
    // the polygon under (x, y). False when the pick found a mesh that is not
    // a scene mesh (the press then starts no stroke).
    bool SnapPressToClosestVertex(TVX_Viewport* viewport, float x, float y);
    // The culler's mesh's listed entries times the vertex weights.
    void WeighByVertexWeights();
    TVX_SmartCuller* Culler() const;

    std::vector<TVX_AffectedEntry> stickyFootprint;  // the last fresh footprint, unweighted
    std::vector<char> touchedLeaves;                 // per leaf of the dab's mesh: its display was invalidated
    std::unordered_set<const void*> touchedNodes;    // the inner nodes invalidated in this dab
};

class TVX_SelectionBrush_v4 : public TVX_Brush_V4 {
public:
    TVX_SelectionBrush_v4() = default;
};

// The corner of `polygon` nearest on screen to (x, y) (normalised device
// coordinates), hidden and locked corners left out, weld targets taken while
// welded; `point` receives its screen position (x, y, depth). -1 and
// (0, 0, 0) when no corner qualifies.
int TVX_ClosestFreeCornerOnScreen(TVX_Mesh* mesh, const TVX_Viewport* viewport, int polygon, float x, float y,
                                  TVX_Vector3& point);

// The footprint fill's callback: the weight of one vertex for the brush
// (`brush` is the TVX_Brush_V4; fx and fy are not used).
bool SmartBackface_ConsiderVertex(TVX_SmartCuller* culler, TVX_MeshRoot* mesh, TVX_Viewport* viewport, void* brush,
                                  float fx, float fy, int vertex, float& weight);
