#include "scene/TVX_SceneHooks.h"

#include <utility>

#include "core/KZMHook.h"
#include "mesh/TKZMPolyMesh.h"
#include "render/raster/TVX_Viewport.h"

namespace {

using OctreeNode = TVX_MeshRoot::OctreeNode;

// Nodes down to `depth` (leaves above it taken whole) whose vertex box lies
// in the camera's view volume.
void CollectNodesInView(OctreeNode* node, const TVX_Viewport& viewport, int depth, std::vector<OctreeNode*>& out)
{
    if (!node) return;
    const TVX_Vector3 min{node->vertexBoundsMin[0], node->vertexBoundsMin[1], node->vertexBoundsMin[2]};
    const TVX_Vector3 max{node->vertexBoundsMax[0], node->vertexBoundsMax[1], node->vertexBoundsMax[2]};
    if (!viewport.CubeInView(min, max, 1e-30f)) return;
    if (node->depth >= depth || !node->HasChildren()) {
        out.push_back(node);
        return;
    }
    for (OctreeNode* child : node->children) CollectNodesInView(child, viewport, depth, out);
}

KZMHook<void(TVX_MeshRoot*, int, float, const float*, float*)> smoothVertex;
KZMHook<std::vector<TVX_CullingMesh>()> cullingMeshes;
KZMHook<TVX_Viewport*()> currentViewport;
KZMHook<void(TKZMPolyMesh*, TVX_Viewport*, int, bool, std::vector<OctreeNode*>&)> culledOctreeNodes(
    [](TKZMPolyMesh* mesh, TVX_Viewport* viewport, int depth, bool, std::vector<OctreeNode*>& out) {
        if (mesh && viewport) CollectNodesInView(mesh->GetOctree(), *viewport, depth, out);
    });

}  // namespace

void TVX_AssignSmoothVertex(TVX_SmoothVertexFunction function) { smoothVertex.Install(std::move(function)); }
bool TVX_HasSmoothVertex() { return smoothVertex.IsInstalled(); }
void TVX_SmoothVertex(TVX_MeshRoot* mesh, int vertex, float amount, const float* source, float* destination)
{
    smoothVertex(mesh, vertex, amount, source, destination);
}

void TVX_AssignCullingMeshSource(std::function<std::vector<TVX_CullingMesh>()> source)
{
    cullingMeshes.Install(std::move(source));
}
std::vector<TVX_CullingMesh> TVX_GetCullingMeshes() { return cullingMeshes(); }

void TVX_AssignCurrentViewportSource(std::function<TVX_Viewport*()> source) { currentViewport.Install(std::move(source)); }
TVX_Viewport* TVX_GetCurrentViewport() { return currentViewport(); }

void TVX_AssignCulledOctreeNodeSource(TVX_CulledOctreeNodeSource source) { culledOctreeNodes.Install(std::move(source)); }
void TVX_GetCulledOctreeNodes(TKZMPolyMesh* mesh, TVX_Viewport* viewport, int depth, bool testFacing,
                              std::vector<OctreeNode*>& out)
{
    culledOctreeNodes(mesh, viewport, depth, testFacing, out);
}
