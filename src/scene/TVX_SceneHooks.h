#pragma once
// The services the scene model calls but the floors above it provide: the
// sculpting tools' vertex smoothing (symmetry pre-smoothing), and what the
// visibility culler needs of the object manager, the viewport manager and
// the symmetry manager. The composition root installs them; tests install
// doubles, and every hook returns to its fallback between tests
// (KZMHookBase::ResetAll).
//
// Threads: install on the GUI thread while no worker runs. Each hook below
// says on which threads it is called.

#include <functional>
#include <vector>

#include "mesh/TVX_MeshRoot.h"

class TKZMPolyMesh;
class TVX_Viewport;

// ---- Symmetry pre-smoothing ------------------------------------------------------

// The sculpting tools' Smooth_Vertex with both prevent flags off: writes the
// smoothed position of `vertex` (3 floats at 3 x vertex) into `destination`
// from the `source` positions of the vertex and its neighbours; leaves it
// unwritten when the vertex has no neighbours. `mesh` is the mesh being
// analysed (its vertex indices). Called on the worker pool's threads, many
// vertices at once, while the mesh does not change. Fallback: none, and then
// the symmetry calculator does not pre-smooth.
using TVX_SmoothVertexFunction =
    std::function<void(TVX_MeshRoot* mesh, int vertex, float amount, const float* source, float* destination)>;
void TVX_AssignSmoothVertex(TVX_SmoothVertexFunction function);
bool TVX_HasSmoothVertex();
void TVX_SmoothVertex(TVX_MeshRoot* mesh, int vertex, float amount, const float* source, float* destination);

// ---- Visibility culler -------------------------------------------------------------

// One mesh of the scene as the culler sees it.
struct TVX_CullingMesh {
    TKZMPolyMesh* mesh = nullptr;  // not owned; registered for lookup (its id names it in the grid)
    float* values = nullptr;       // not owned: the mesh's culling values, one per vertex
    int valueCount = 0;            // entries of `values`; only min(valueCount, vertex count) are used
    bool doubleSided = false;      // the owner object renders both sides (its polygons are not flag-culled)
    bool useSymmetry = false;      // the symmetry manager's DoUseSymmetry for the mesh
};

// The meshes of the scene in the object queue's order (the object manager's
// GetObjectQueue with flags 0). Called on the GUI thread when the culler
// starts; the meshes and value arrays must outlive the pass (cancel the
// culler before deleting a mesh or resizing its values). Fallback: none.
void TVX_AssignCullingMeshSource(std::function<std::vector<TVX_CullingMesh>()> source);
std::vector<TVX_CullingMesh> TVX_GetCullingMeshes();

// The viewport manager's current viewport. Called on the GUI thread and on
// the culler's worker threads (its own and the pool's, while it builds the
// grid). Fallback: null (no current viewport).
void TVX_AssignCurrentViewportSource(std::function<TVX_Viewport*()> source);
TVX_Viewport* TVX_GetCurrentViewport();

// The viewport manager's culled octree node queue: the octree nodes of
// `mesh` from its root down to `depth` that lie within `viewport`'s view,
// with the facing test when `testFacing`, appended to `out` in depth-first
// order. Called on the culler's worker thread; the octree exists and does
// not change meanwhile. Fallback: the nodes at `depth` (or leaves above it)
// whose vertex box is in the view volume; no facing test.
using TVX_CulledOctreeNodeSource = std::function<void(TKZMPolyMesh* mesh, TVX_Viewport* viewport, int depth,
                                                      bool testFacing, std::vector<TVX_MeshRoot::OctreeNode*>& out)>;
void TVX_AssignCulledOctreeNodeSource(TVX_CulledOctreeNodeSource source);
void TVX_GetCulledOctreeNodes(TKZMPolyMesh* mesh, TVX_Viewport* viewport, int depth, bool testFacing,
                              std::vector<TVX_MeshRoot::OctreeNode*>& out);
