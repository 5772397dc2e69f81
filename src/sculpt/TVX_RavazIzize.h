#pragma once
// The RavazIzize chisel sculpts one surface onto another. "Setup Reference"
// records the current positions of the selected vertices of the scene as a
// reference shape; a stroke then moves every vertex under the brush along
// its own normal toward the reference (the weighted mean of its three
// nearest reference points), and adds "Post Unwarp" times the tangential
// relaxation of the unwarp chisel, which keeps the moved vertices evenly
// spread. Shift (source) or Alt (destination) clicks pick surface points
// instead of sculpting; they are only reported.
//
// Positions: the reference and the targets are in the space of the shown
// shape (resolved positions, which already carry each mesh's placement).
//
// Threads: the grid is built on the GUI thread by the button and only read
// by the deform pass's workers.

#include <memory>
#include <string>

#include "mesh/TVX_VoxelTreeGrid.h"
#include "sculpt/TVX_Unwarp.h"

class TVX_Deformer_RavazIzize_Base {
public:
    TVX_Deformer_RavazIzize_Base();
    virtual ~TVX_Deformer_RavazIzize_Base() = default;

    // Records the reference (see the top). No selected vertex: warns text
    // 1538 and leaves no reference; a grid that cannot be built: warns
    // "Error setting up the reference points".
    void SetupReference();
    // The "Setup Reference" button.
    static bool SetupReferenceCB(KZMEvent* event);
    // The reference's target for vertex v of `mesh` (its own position when
    // there is no reference or nothing near).
    void GetClosestPoint(float* out, TVX_MeshRoot* mesh, int v) const;

    std::unique_ptr<TVX_VoxelTreeGrid> grid;
    bool referenceReady = false;
    float searchDistance = 0.001f;         // the reference box's diagonal (at least kMinimumSearch)
    float searchDistanceSquared = 0.000001f;
    float postUnwarp = 1.0f;

    // A reference of one point (or of points at one place) has no extent:
    // it still gets one cell and this search distance.
    static constexpr float kMinimumSearch = 0.001f;
};

class TVX_Chisel_RavazIzize : public TVX_UnwarperChisel, public TVX_Deformer_RavazIzize_Base {
public:
    // "RavazIzize Chisel", Retain Flatness 1 (not shown).
    TVX_Chisel_RavazIzize();
    bool ShowRetainFlatnessParameter() override { return false; }
    void UpdateParameters() override;
    void DeformVertex(TVX_MeshRoot* mesh, TVX_Viewport* viewport, int v, const float* direction, float strength,
                      float* out, const float* position, const float* delta, float weight) override;
    virtual void DeformVertex_ClosestPoint(TVX_MeshRoot* mesh, TVX_Viewport* viewport, int v, float strength,
                                           float* out);
    // A press without Shift or Alt starts a stroke; with them it picks the
    // source (Shift) or destination (Alt) point. A release goes where its
    // press went, whatever keys are held at the release.
    bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y) override;
    bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    // The chisel base's, then the destination point read again from its vertex.
    void BeforeIterationOnMesh(TVX_MeshRoot* mesh) override;

    float source[3] = {0, 0, 0};
    float destination[3] = {0, 0, 0};
    float delta[3] = {0, 0, 0};
    int destinationVertex = -1;
    uint32_t destinationMesh = 0;
    bool stroking = false;

private:
    std::string lastDestinationMessage, lastDeltaMessage;
};

// The surface point under (fx, fy): with `snap` the nearest free corner's
// resolved position (its mesh and vertex returned), else the hit point
// (vertex -1). False when nothing editable is under the pointer.
bool GetClickedOnPointForRavazIzize(float* point, TVX_MeshRoot*& mesh, int& vertex, TVX_Viewport* viewport, float fx,
                                    float fy, bool snap);
