#pragma once
// The services the scene model calls but the floors above it provide: the
// application's selection type and mesh factory, the managers (workers,
// symmetry, vertex weights, maps, utility lists), the input-output manager's
// map import, the renderer's subdivision bake and facing test, the sculpting
// tools' vertex smoothing (symmetry pre-smoothing), and what the visibility
// culler needs of the object manager and the viewport manager.
//
// Each service is a hook (KZMHook) with a fallback that is right when the
// higher floor does not exist (tests, tools): the composition root installs
// the real ones at start-up; tests install doubles, and every hook returns to
// its fallback between tests (KZMHookBase::ResetAll).
//
// Threads: install on the GUI thread while no worker runs. The hooks are
// called on the GUI thread only, except where a hook says otherwise.

#include <functional>
#include <string>
#include <vector>

#include "mesh/TVX_MeshRoot.h"

class KZMEvent;
class TKZMMaterial;
class TKZMMaterialChannel;
class TKZMMaterialMap;
class TKZMMaterialMapSource;
class TKZMPolyMesh;
class TVX_Mesh;
class TVX_Object;
class TVX_Selection;
class TVX_TreeGroup;
class TVX_Viewport;
struct TVX_Vector3;

// ---- Application ----------------------------------------------------------------

// The kind of weights the interface works on: 0 vertices, 1 polygons.
// Fallback: 0.
int TVX_GetSelectionType();
void TVX_AssignSelectionTypeSource(std::function<int()> source);

// Makes the mesh of an object read from a project or imported (the
// application also registers it with the symmetry manager). Fallback: a new
// TVX_Mesh(object). The caller stores and owns the result.
TVX_Mesh* TVX_CreateNewMesh(TVX_Object* object);
void TVX_AssignCreateNewMesh(std::function<TVX_Mesh*(TVX_Object*)> hook);
// Releases a mesh made by TVX_CreateNewMesh (unregistering it first) and sets
// the pointer to null; nothing for null. Fallback: delete.
void TVX_DeleteMesh(TVX_Mesh*& mesh);
void TVX_AssignDeleteMesh(std::function<void(TVX_Mesh*)> hook);

// Finds a file the user named (the application folder, then its search
// paths, asking the user only with `ask`); `name` may be replaced by the path
// found. `*askedFlag`, when given, may be set to stop later questions.
// Fallback: whether the file exists as named.
bool TVX_LocateFile(std::string& name, bool ask, bool* askedFlag);
void TVX_AssignLocateFile(std::function<bool(std::string& name, bool ask, bool* askedFlag)> hook);

// ---- Managers -------------------------------------------------------------------

// Cancels the work of every manager of the hub. Fallback: nothing.
void TVX_CancelAllWorkers();
void TVX_AssignCancelAllWorkers(std::function<void()> hook);

// The symmetry manager: recompute the mesh's symmetry maps on `axis` and
// wait for them. Fallback: nothing (the maps stay as they are).
void TVX_SymmetryRestart(TVX_MeshRoot* mesh, int axis);
void TVX_AssignSymmetryRestart(std::function<void(TVX_MeshRoot*, int)> hook);
// Makes the mesh's symmetry maps valid before a mirrored edit (restarting
// and waiting when they are not). Fallback: nothing.
void TVX_BeforeSymmetricOperation(TVX_MeshRoot* mesh);
void TVX_AssignBeforeSymmetricOperation(std::function<void(TVX_MeshRoot*)> hook);

// The vertex weight manager's check of a freshly built mesh. Fallback: nothing.
void TVX_ValidateVertexWeights(TVX_MeshRoot* mesh);
void TVX_AssignValidateVertexWeights(std::function<void(TVX_MeshRoot*)> hook);

// The group of `root`'s tree shown at `row` of the manager list. Fallback:
// null (callers then use the root).
TVX_TreeGroup* TVX_GetGroupNodeFromDisplayListIndex(TVX_TreeGroup* root, int row);
void TVX_AssignGetGroupNodeFromDisplayListIndex(std::function<TVX_TreeGroup*(TVX_TreeGroup*, int)> hook);

// ---- Map manager and input-output manager ------------------------------------------

// The map manager's tree "Image Maps" of every map source of the project
// (not owned). Fallback: null (no map sources).
TVX_TreeGroup* TVX_GetMapSourceTree();
void TVX_AssignMapSourceTree(std::function<TVX_TreeGroup*()> hook);
// Appends a new material map to the mesh's list, bound to `source` (a new
// blank source when null). Fallback: null (no map made).
TKZMMaterialMap* TVX_CreateNewMap(TVX_Mesh* mesh, TKZMMaterialMapSource* source);
void TVX_AssignCreateNewMap(std::function<TKZMMaterialMap*(TVX_Mesh*, TKZMMaterialMapSource*)> hook);
// The mesh's material map of `source`, made when missing with `create`.
// Fallback: the mesh's own map of that source, else TVX_CreateNewMap when
// `create`.
TKZMMaterialMap* TVX_GetMapFromSource(TVX_Mesh* mesh, TKZMMaterialMapSource* source, bool create);
void TVX_AssignGetMapFromSource(std::function<TKZMMaterialMap*(TVX_Mesh*, TKZMMaterialMapSource*, bool)> hook);
// The channel of `material` that `viewport` displays. Fallback: the channel
// named like the viewport's MaterialChannelName (ignoring case); null
// without a viewport.
TKZMMaterialChannel* TVX_GetActiveChannelFromMaterial(TVX_Viewport* viewport, TKZMMaterial* material);
void TVX_AssignGetActiveChannelFromMaterial(std::function<TKZMMaterialChannel*(TVX_Viewport*, TKZMMaterial*)> hook);
// Tells the map source and every view that all its pixels changed.
// Fallback: the source's own OnWholeMapChanged.
void TVX_OnWholeMapChanged(TKZMMaterialMapSource* source);
void TVX_AssignOnWholeMapChanged(std::function<void(TKZMMaterialMapSource*)> hook);
// The input-output manager's option to import the maps an object's materials
// name. Fallback: true.
bool TVX_DoImportMaps();
void TVX_AssignDoImportMaps(std::function<bool()> hook);
// Imports an image file as a new map source of the project (owned by the map
// manager). Fallback: null.
TKZMMaterialMapSource* TVX_ImportImageMap(const char* fileName);
void TVX_AssignImportImageMap(std::function<TKZMMaterialMapSource*(const char*)> hook);

// ---- Renderer ---------------------------------------------------------------------------

// Bakes the mesh's bump and displacement maps into its current subdivision
// level for the mesh's invalid region. Fallback: nothing.
void TVX_BakeCurrentSubDWithBumpAndDisplacementMaps(TVX_Mesh* mesh, bool flag, bool validate);
void TVX_AssignBakeCurrentSubD(std::function<void(TVX_Mesh*, bool, bool)> hook);
// True when the box of normals holds a normal facing `direction` (a
// positive dot product). Fallback: the exact test on the box's corners.
bool TVX_TestOctreeNodeAgainstDirectionVector(const TVX_Vector3& normalMin, const TVX_Vector3& normalMax,
                                              const TVX_Vector3& direction);
void TVX_AssignTestOctreeNodeAgainstDirection(
    std::function<bool(const TVX_Vector3&, const TVX_Vector3&, const TVX_Vector3&)> hook);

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

// ---- Selection softening ---------------------------------------------------------

// The selection tools' per-element softening (SoftenVertexSelect and
// SoftenPolygonSelect of sculpt/TVX_SoftSelection.h) that TVX_Mesh's
// SoftenSelection calls for every element: the softened weight of a vertex
// or polygon of the mesh's live selection, computed without writing it.
// Fallback: the element's own weight (softening changes nothing).
using TVX_SoftenElementFunction = std::function<float(TVX_Mesh* mesh, int element, float amount, int mode)>;
void TVX_AssignSoftenVertexSelect(TVX_SoftenElementFunction function);
void TVX_AssignSoftenPolygonSelect(TVX_SoftenElementFunction function);
float TVX_SoftenVertexSelect(TVX_Mesh* mesh, int vertex, float amount, int mode);
float TVX_SoftenPolygonSelect(TVX_Mesh* mesh, int polygon, float amount, int mode);
// The same for vertex `vertex` of the stored set `selection`: writes the
// result itself (into the set in mode 0, into the mesh's live weight in
// modes 1 and 2). Fallback: nothing.
using TVX_SoftenSetVertexFunction =
    std::function<void(TVX_Mesh* mesh, TVX_Selection* selection, int vertex, int mode, float amount)>;
void TVX_AssignSoftenSetVertexSelect(TVX_SoftenSetVertexFunction function);
void TVX_SoftenSetVertexSelect(TVX_Mesh* mesh, TVX_Selection* selection, int vertex, int mode, float amount);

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
