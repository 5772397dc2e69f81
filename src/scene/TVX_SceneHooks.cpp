#include "scene/TVX_SceneHooks.h"

#include <utility>

#include "core/KZMHook.h"
#include "core/KZMMath.h"
#include "core/TOS.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMPolyMesh.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"

namespace scene_hooks {

// Hooks written with a name alone have no built-in function here; those given a lambda as well can
// do their work before anything is installed.
KZMHook<int()> selectionType{"scene/selectionType"};
// Allocates with plain new, which the built-in deleteMesh matches with plain delete. A replacement
// that allocates differently needs a matching deleteMesh installed along with it.
KZMHook<TVX_Mesh*(TVX_Object*)> createNewMesh("scene/createNewMesh",
                                               [](TVX_Object* object) { return new TVX_Mesh(object); });
KZMHook<void(TVX_Mesh*)> deleteMesh("scene/deleteMesh", [](TVX_Mesh* mesh) { delete mesh; });
// Only tests whether the file exists under the name as given. The name is left unchanged, nobody
// is asked, and the asked flag is not written, so a caller that reads the flag must set it
// beforehand.
KZMHook<bool(std::string&, bool, bool*)> locateFile(
    "scene/locateFile", [](std::string& name, bool, bool*) { return TOS::FileExists(name.c_str()); });
KZMHook<void()> cancelAllWorkers{"scene/cancelAllWorkers"};
KZMHook<void(TVX_MeshRoot*, int)> symmetryRestart{"scene/symmetryRestart"};
KZMHook<void(TVX_MeshRoot*)> beforeSymmetricOperation{"scene/beforeSymmetricOperation"};
KZMHook<void(TVX_MeshRoot*)> validateVertexWeights{"scene/validateVertexWeights"};
KZMHook<TVX_TreeGroup*(TVX_TreeGroup*, int)> groupAtRow{"scene/groupAtRow"};
KZMHook<TVX_TreeGroup*()> mapSourceTree{"scene/mapSourceTree"};
KZMHook<TKZMMaterialMap*(TVX_Mesh*, TKZMMaterialMapSource*)> createNewMap{"scene/createNewMap"};
KZMHook<TKZMMaterialMap*(TVX_Mesh*, TKZMMaterialMapSource*, bool)> getMapFromSource(
    "scene/getMapFromSource", [](TVX_Mesh* mesh, TKZMMaterialMapSource* source, bool create) -> TKZMMaterialMap* {
        // A missing mesh or source gives null even when `create` is set.
        if (!mesh || !source) return nullptr;
        // A linear search in which the first match wins. Maps are matched by the source's id
        // rather than by its address, and empty map slots are passed over.
        for (int i = 0; i < mesh->GetMaterialMapCount(); ++i)
            if (TKZMMaterialMap* map = mesh->GetMaterialMap(i); map && map->GetMapSourceID() == source->GetID())
                return map;
        // Goes through the public function, so a creator installed later is used here too. The
        // result can still be null if that creator returns null.
        return create ? TVX_CreateNewMap(mesh, source) : nullptr;
    });
// The viewport holds the active channel as a name, not a pointer, so the channel is looked up
// afresh in whichever material is passed.
KZMHook<TKZMMaterialChannel*(TVX_Viewport*, TKZMMaterial*)> activeChannel(
    "scene/activeChannel", [](TVX_Viewport* viewport, TKZMMaterial* material) -> TKZMMaterialChannel* {
        if (!viewport || !material) return nullptr;
        return material->GetChannelFromName(viewport->MaterialChannelName.c_str());
    });
KZMHook<void(TKZMMaterialMapSource*)> wholeMapChanged("scene/wholeMapChanged", [](TKZMMaterialMapSource* source) {
    if (source) source->OnWholeMapChanged();
});
KZMHook<bool()> doImportMaps("scene/doImportMaps", [] { return true; });
KZMHook<TKZMMaterialMapSource*(const char*)> importImageMap{"scene/importImageMap"};
KZMHook<void(TVX_Mesh*, bool, bool)> bakeCurrentSubD{"scene/bakeCurrentSubD"};
KZMHook<bool(const TVX_Vector3&, const TVX_Vector3&, const TVX_Vector3&)> facingTest(
    "scene/facingTest", [](const TVX_Vector3& low, const TVX_Vector3& high, const TVX_Vector3& direction) {
        // The largest dot product over the box: each axis takes the end that
        // the direction favours.
        const float* lo = low.Data();
        const float* hi = high.Data();
        const float* d = direction.Data();
        // For example, low (-1, 0, 0.2), high (0.5, 1, 0.4) and direction (1, -1, 0) take high x
        // for 0.5, low y for 0 and low z for 0, so the sum is 0.5 and the box passes.
        float best = 0.0f;
        for (int axis = 0; axis < 3; ++axis) best += d[axis] * (d[axis] > 0.0f ? hi[axis] : lo[axis]);
        // False is certain: no vector inside the box has a positive dot product. True only means
        // that some corner does, and that corner need not be a real normal. The comparison is
        // strict, so an exactly edge-on box and a zero direction both fail.
        return best > 0.0f;
    });

using OctreeNode = TVX_MeshRoot::OctreeNode;

// Nodes down to `depth` (leaves above it taken whole) whose vertex box lies
// in the camera's view volume.
void CollectNodesInView(OctreeNode* node, const TVX_Viewport& viewport, int depth, std::vector<OctreeNode*>& out)
{
    // Covers a mesh without an octree as well as an unused child slot.
    if (!node) return;
    const TVX_Vector3 min{node->vertexBoundsMin[0], node->vertexBoundsMin[1], node->vertexBoundsMin[2]};
    const TVX_Vector3 max{node->vertexBoundsMax[0], node->vertexBoundsMax[1], node->vertexBoundsMax[2]};
    // Rejecting a node drops its whole subtree unvisited, which relies on each parent's vertex box
    // enclosing those of its children.
    if (!viewport.CubeInView(min, max, 1e-30f)) return;
    // With depth 2, a node at depth 2 is taken even if it has children, and so is a leaf at depth
    // 1. The walk stops at a taken node, so no node in the result lies beneath another and no
    // subtree is handed out twice. A taken node may still hold vertices outside the view.
    if (node->depth >= depth || !node->HasChildren()) {
        out.push_back(node);
        return;
    }
    for (OctreeNode* child : node->children) CollectNodesInView(child, viewport, depth, out);
}

KZMHook<void(TVX_MeshRoot*, int, float, const float*, float*)> smoothVertex{"scene/smoothVertex"};
// Returns the vertex's present selection value, so softening changes nothing until a real function
// is installed; amount and mode are ignored. A null mesh or an index out of range gives 0.
KZMHook<float(TVX_Mesh*, int, float, int)> softenVertex("scene/softenVertex", [](TVX_Mesh* mesh, int v, float, int) {
    return mesh && v >= 0 && v < mesh->GetVertexCount() ? mesh->GetResolvedVSelect(v) : 0.0f;
});
// The polygon counterpart, checked against the polygon count and reading the polygon selection.
KZMHook<float(TVX_Mesh*, int, float, int)> softenPolygon("scene/softenPolygon", [](TVX_Mesh* mesh, int p, float, int) {
    return mesh && p >= 0 && p < mesh->GetPolygonCount() ? mesh->GetResolvedPSelect(p) : 0.0f;
});
KZMHook<void(TVX_Mesh*, TVX_Selection*, int, int, float)> softenSetVertex{"scene/softenSetVertex"};
KZMHook<std::vector<TVX_CullingMesh>()> cullingMeshes{"scene/cullingMeshes"};
KZMHook<TVX_Viewport*()> currentViewport{"scene/currentViewport"};
// The built-in walk ignores the facing flag, so nodes turned away from the viewer are returned
// even when the caller asks for the test.
KZMHook<void(TKZMPolyMesh*, TVX_Viewport*, int, bool, std::vector<OctreeNode*>&)> culledOctreeNodes(
    "scene/culledOctreeNodes",
    [](TKZMPolyMesh* mesh, TVX_Viewport* viewport, int depth, bool, std::vector<OctreeNode*>& out) {
        // Nodes are appended and `out` is not cleared, so a caller reusing a vector must empty it
        // first. A null mesh or viewport leaves it as it was.
        if (mesh && viewport) CollectNodesInView(mesh->GetOctree(), *viewport, depth, out);
    });

}  // namespace scene_hooks

int TVX_GetSelectionType() { return scene_hooks::selectionType(); }
void TVX_AssignSelectionTypeSource(std::function<int()> source)
{
    scene_hooks::selectionType.Install(std::move(source));
}

TVX_Mesh* TVX_CreateNewMesh(TVX_Object* object) { return scene_hooks::createNewMesh(object); }
void TVX_AssignCreateNewMesh(std::function<TVX_Mesh*(TVX_Object*)> hook)
{
    scene_hooks::createNewMesh.Install(std::move(hook));
}
// Takes the pointer by reference and clears it before the hook runs, so code reached during the
// deletion sees null there and a second call does nothing. Other copies of the pointer are not
// cleared.
void TVX_DeleteMesh(TVX_Mesh*& mesh)
{
    if (!mesh) return;
    TVX_Mesh* doomed = mesh;
    mesh = nullptr;
    scene_hooks::deleteMesh(doomed);
}
void TVX_AssignDeleteMesh(std::function<void(TVX_Mesh*)> hook) { scene_hooks::deleteMesh.Install(std::move(hook)); }

// `name` is passed by reference, so an installed function may replace it with the path it found.
bool TVX_LocateFile(std::string& name, bool ask, bool* askedFlag)
{
    return scene_hooks::locateFile(name, ask, askedFlag);
}
void TVX_AssignLocateFile(std::function<bool(std::string&, bool, bool*)> hook)
{
    scene_hooks::locateFile.Install(std::move(hook));
}

void TVX_CancelAllWorkers() { scene_hooks::cancelAllWorkers(); }
void TVX_AssignCancelAllWorkers(std::function<void()> hook) { scene_hooks::cancelAllWorkers.Install(std::move(hook)); }

void TVX_SymmetryRestart(TVX_MeshRoot* mesh, int axis) { scene_hooks::symmetryRestart(mesh, axis); }
void TVX_AssignSymmetryRestart(std::function<void(TVX_MeshRoot*, int)> hook)
{
    scene_hooks::symmetryRestart.Install(std::move(hook));
}
void TVX_BeforeSymmetricOperation(TVX_MeshRoot* mesh) { scene_hooks::beforeSymmetricOperation(mesh); }
void TVX_AssignBeforeSymmetricOperation(std::function<void(TVX_MeshRoot*)> hook)
{
    scene_hooks::beforeSymmetricOperation.Install(std::move(hook));
}

void TVX_ValidateVertexWeights(TVX_MeshRoot* mesh) { scene_hooks::validateVertexWeights(mesh); }
void TVX_AssignValidateVertexWeights(std::function<void(TVX_MeshRoot*)> hook)
{
    scene_hooks::validateVertexWeights.Install(std::move(hook));
}

TVX_TreeGroup* TVX_GetGroupNodeFromDisplayListIndex(TVX_TreeGroup* root, int row)
{
    return scene_hooks::groupAtRow(root, row);
}
void TVX_AssignGetGroupNodeFromDisplayListIndex(std::function<TVX_TreeGroup*(TVX_TreeGroup*, int)> hook)
{
    scene_hooks::groupAtRow.Install(std::move(hook));
}

TVX_TreeGroup* TVX_GetMapSourceTree() { return scene_hooks::mapSourceTree(); }
void TVX_AssignMapSourceTree(std::function<TVX_TreeGroup*()> hook)
{
    scene_hooks::mapSourceTree.Install(std::move(hook));
}
// The null mesh is stopped here, before any installed function sees it; a null source is passed on
// unchecked.
TKZMMaterialMap* TVX_CreateNewMap(TVX_Mesh* mesh, TKZMMaterialMapSource* source)
{
    return mesh ? scene_hooks::createNewMap(mesh, source) : nullptr;
}
void TVX_AssignCreateNewMap(std::function<TKZMMaterialMap*(TVX_Mesh*, TKZMMaterialMapSource*)> hook)
{
    scene_hooks::createNewMap.Install(std::move(hook));
}
// Arguments go through unchecked: the null tests belong to the built-in function and vanish when
// it is replaced.
TKZMMaterialMap* TVX_GetMapFromSource(TVX_Mesh* mesh, TKZMMaterialMapSource* source, bool create)
{
    return scene_hooks::getMapFromSource(mesh, source, create);
}
void TVX_AssignGetMapFromSource(std::function<TKZMMaterialMap*(TVX_Mesh*, TKZMMaterialMapSource*, bool)> hook)
{
    scene_hooks::getMapFromSource.Install(std::move(hook));
}
TKZMMaterialChannel* TVX_GetActiveChannelFromMaterial(TVX_Viewport* viewport, TKZMMaterial* material)
{
    return scene_hooks::activeChannel(viewport, material);
}
void TVX_AssignGetActiveChannelFromMaterial(std::function<TKZMMaterialChannel*(TVX_Viewport*, TKZMMaterial*)> hook)
{
    scene_hooks::activeChannel.Install(std::move(hook));
}
void TVX_OnWholeMapChanged(TKZMMaterialMapSource* source) { scene_hooks::wholeMapChanged(source); }
void TVX_AssignOnWholeMapChanged(std::function<void(TKZMMaterialMapSource*)> hook)
{
    scene_hooks::wholeMapChanged.Install(std::move(hook));
}
bool TVX_DoImportMaps() { return scene_hooks::doImportMaps(); }
void TVX_AssignDoImportMaps(std::function<bool()> hook) { scene_hooks::doImportMaps.Install(std::move(hook)); }
TKZMMaterialMapSource* TVX_ImportImageMap(const char* fileName) { return scene_hooks::importImageMap(fileName); }
void TVX_AssignImportImageMap(std::function<TKZMMaterialMapSource*(const char*)> hook)
{
    scene_hooks::importImageMap.Install(std::move(hook));
}

void TVX_BakeCurrentSubDWithBumpAndDisplacementMaps(TVX_Mesh* mesh, bool flag, bool validate)
{
    scene_hooks::bakeCurrentSubD(mesh, flag, validate);
}
void TVX_AssignBakeCurrentSubD(std::function<void(TVX_Mesh*, bool, bool)> hook)
{
    scene_hooks::bakeCurrentSubD.Install(std::move(hook));
}
bool TVX_TestOctreeNodeAgainstDirectionVector(const TVX_Vector3& normalMin, const TVX_Vector3& normalMax,
                                              const TVX_Vector3& direction)
{
    return scene_hooks::facingTest(normalMin, normalMax, direction);
}
void TVX_AssignTestOctreeNodeAgainstDirection(
    std::function<bool(const TVX_Vector3&, const TVX_Vector3&, const TVX_Vector3&)> hook)
{
    scene_hooks::facingTest.Install(std::move(hook));
}

void TVX_AssignSmoothVertex(TVX_SmoothVertexFunction function)
{
    scene_hooks::smoothVertex.Install(std::move(function));
}
// Ask this before relying on TVX_SmoothVertex, which calls its hook without checking that a
// function was installed.
bool TVX_HasSmoothVertex() { return scene_hooks::smoothVertex.IsInstalled(); }
void TVX_SmoothVertex(TVX_MeshRoot* mesh, int vertex, float amount, const float* source, float* destination)
{
    scene_hooks::smoothVertex(mesh, vertex, amount, source, destination);
}

void TVX_AssignSoftenVertexSelect(TVX_SoftenElementFunction function)
{
    scene_hooks::softenVertex.Install(std::move(function));
}
void TVX_AssignSoftenPolygonSelect(TVX_SoftenElementFunction function)
{
    scene_hooks::softenPolygon.Install(std::move(function));
}
float TVX_SoftenVertexSelect(TVX_Mesh* mesh, int vertex, float amount, int mode)
{
    return scene_hooks::softenVertex(mesh, vertex, amount, mode);
}
float TVX_SoftenPolygonSelect(TVX_Mesh* mesh, int polygon, float amount, int mode)
{
    return scene_hooks::softenPolygon(mesh, polygon, amount, mode);
}
void TVX_AssignSoftenSetVertexSelect(TVX_SoftenSetVertexFunction function)
{
    scene_hooks::softenSetVertex.Install(std::move(function));
}
// Here the mode comes before the amount, the reverse of the two soften functions above. Int and
// float convert silently, so swapped arguments would still compile.
void TVX_SoftenSetVertexSelect(TVX_Mesh* mesh, TVX_Selection* selection, int vertex, int mode, float amount)
{
    scene_hooks::softenSetVertex(mesh, selection, vertex, mode, amount);
}

void TVX_AssignCullingMeshSource(std::function<std::vector<TVX_CullingMesh>()> source)
{
    scene_hooks::cullingMeshes.Install(std::move(source));
}
// The list comes back by value, so the polygon culler can keep the one it got at Start for the
// whole pass.
std::vector<TVX_CullingMesh> TVX_GetCullingMeshes() { return scene_hooks::cullingMeshes(); }

void TVX_AssignCurrentViewportSource(std::function<TVX_Viewport*()> source) { scene_hooks::currentViewport.Install(std::move(source)); }
// The culler's IsValid depends on the current viewport and may be called from any thread, so an
// installed source must not assume the GUI thread.
TVX_Viewport* TVX_GetCurrentViewport() { return scene_hooks::currentViewport(); }

void TVX_AssignCulledOctreeNodeSource(TVX_CulledOctreeNodeSource source) { scene_hooks::culledOctreeNodes.Install(std::move(source)); }
// The culler walks these nodes on worker threads, so a replacement source must stand being called
// from several at once.
void TVX_GetCulledOctreeNodes(TKZMPolyMesh* mesh, TVX_Viewport* viewport, int depth, bool testFacing,
                              std::vector<scene_hooks::OctreeNode*>& out)
{
    scene_hooks::culledOctreeNodes(mesh, viewport, depth, testFacing, out);
}
