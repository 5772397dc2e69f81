/*
 * Walks a mesh's octree and hands out vertex indices node by node, limited on request to nodes
 * whose transformed bounds overlap a rectangle. Init resets all state and comes first;
 * GetFirstVertex then flattens the tree into a list of accepted nodes, and GetNextVertex steps
 * through that list without descending again. The vertex walk and the plain node walk share one
 * cursor, so they cannot be interleaved on one object.
 */
#include "mesh/TVX_OctreeParserInfo.h"

#include <algorithm>

#include "core/TKZM3DViewport.h"
#include "core/TVX_Collisions.h"

TVX_OctreeParserInfo::TVX_OctreeParserInfo() { Init(nullptr, nullptr); }

void TVX_OctreeParserInfo::Init(TVX_MeshRoot* newMesh, const TKZM3DViewport* newViewport)
{
    nodes.clear();
    cursor = first = last = 0;
    vertexCursor = nodeVertexCount = 0;
    currentNode = nullptr;
    mode = 0;
    threshold = 0;
    mesh = newMesh;
    viewport = newViewport;
    // The matrix is copied, so camera changes after this call do not reach the walk.
    if (viewport)
        std::copy(viewport->CombinedMatrix, viewport->CombinedMatrix + 16, matrix);
    else
        KZMMatrix_Identity4x4(matrix);
    boxSet = boxTest = secondOption = false;
    for (int axis = 0; axis < 3; ++axis) boxMin[axis] = boxMax[axis] = 1e30f;
}

void TVX_OctreeParserInfo::SetupUVRangeTest(bool test, bool second, const TVX_Vector3& min, const TVX_Vector3& max)
{
    const float* low = min.Data();
    const float* high = max.Data();
    for (int axis = 0; axis < 3; ++axis) {
        // Two calls with x from 0 to 10 and from 30 to 40 leave 0 to 40, so nodes lying in the gap
        // pass as well.
        boxMin[axis] = boxSet ? std::min(boxMin[axis], low[axis]) : low[axis];
        boxMax[axis] = boxSet ? std::max(boxMax[axis], high[axis]) : high[axis];
    }
    boxSet = true;
    if (test) boxTest = true;
    if (second) secondOption = true;
}

bool TVX_OctreeParserInfo::PassesBoxTest(const OctreeNode* node) const
{
    float min[3], max[3];
    AdjustMinMaxWithMatrix(min, max, matrix, true, node->vertexBoundsMin, node->vertexBoundsMax);
    return Tarvix_BoxCollision(min, max, boxMin, boxMax);
}

void TVX_OctreeParserInfo::GenerateOctreeNodeList_Recurse(OctreeNode* node)
{
    if (!node) return;
    // A rejected node drops its whole subtree, which relies on a parent's vertex bounds enclosing
    // those of its children.
    if (boxTest && !PassesBoxTest(node)) return;
    const int vertices = node->VertexRangeCount();
    const int polygons = node->PolygonRangeCount();
    if (mode < 0 || mode > 2) {
        // No leaf rule for these modes: nothing is ever appended.
        if (threshold > 0) return;
        if (node->HasChildren())
            for (OctreeNode* child : node->children) GenerateOctreeNodeList_Recurse(child);
        return;
    }
    if (threshold != 0) {
        // With threshold 100 in mode 0, a node of 80 polygons and 300 vertices is taken whole. A
        // node without vertices can pass too, which is why GetNextNodeWithAVertex filters the
        // list.
        const bool small = mode == 0   ? polygons <= threshold || vertices <= threshold
                           : mode == 1 ? vertices <= threshold
                                       : polygons <= threshold;
        if (small) {
            nodes.push_back(node);
            return;
        }
    }
    if (node->HasChildren()) {
        for (OctreeNode* child : node->children) GenerateOctreeNodeList_Recurse(child);
        return;
    }
    const bool keep = mode == 0 ? polygons > 0 || vertices > 0 : mode == 1 ? vertices > 0 : polygons > 0;
    if (keep) nodes.push_back(node);
}

int TVX_OctreeParserInfo::FirstVertexOf(const OctreeNode* node) const
{
    KZM_ASSERT(node->firstVertex >= 0 && static_cast<size_t>(node->firstVertex) < mesh->visibleVertices.size());
    return mesh->visibleVertices[static_cast<size_t>(node->firstVertex)];
}

bool TVX_OctreeParserInfo::GetFirstVertex(int& out)
{
    if (!mesh) return false;
    if (!mesh->IsOctreeValid()) mesh->BuildOctree();
    GenerateOctreeNodeList_Recurse(mesh->GetOctree());
    first = 0;
    last = static_cast<int>(nodes.size());
    vertexCursor = 0;
    nodeVertexCount = 0;
    currentNode = GetNextNodeWithAVertex(nullptr);
    if (!currentNode) return false;
    nodeVertexCount = currentNode->VertexRangeCount();
    out = FirstVertexOf(currentNode);
    return true;
}

bool TVX_OctreeParserInfo::GetNextVertex(int& out)
{
    if (!currentNode) return false;
    // The current vertex was already handed out, hence the increment first. A node with
    // firstVertex 40 and 3 vertices gives entry 40 on arrival, then 41 and 42, and the next call
    // moves on.
    if (++vertexCursor < nodeVertexCount) {
        const size_t at = static_cast<size_t>(currentNode->firstVertex + vertexCursor);
        KZM_ASSERT(at < mesh->visibleVertices.size());
        out = mesh->visibleVertices[at];
        return true;
    }
    vertexCursor = 0;
    currentNode = GetNextNodeWithAVertex(currentNode);
    if (!currentNode) {
        nodeVertexCount = 0;
        return false;
    }
    nodeVertexCount = currentNode->VertexRangeCount();
    out = FirstVertexOf(currentNode);
    return true;
}

TVX_OctreeParserInfo::OctreeNode* TVX_OctreeParserInfo::GetNextNodeWithAVertex(OctreeNode* node)
{
    // The argument is only tested for null; the position comes from cursor, so passing some other
    // node does not restart from there.
    cursor = node ? cursor + 1 : first;
    for (; cursor < last; ++cursor)
        if (nodes[static_cast<size_t>(cursor)]->VertexRangeCount() > 0) return nodes[static_cast<size_t>(cursor)];
    return nullptr;
}

TVX_OctreeParserInfo::OctreeNode* TVX_OctreeParserInfo::GetFirstNode()
{
    // Takes the list as it stands and collects nothing, so the result is null while nodes is
    // empty.
    first = 0;
    last = static_cast<int>(nodes.size());
    cursor = first;
    return cursor < last ? nodes[static_cast<size_t>(cursor)] : nullptr;
}

TVX_OctreeParserInfo::OctreeNode* TVX_OctreeParserInfo::GetNextNode()
{
    if (cursor < last) ++cursor;
    return cursor < last ? nodes[static_cast<size_t>(cursor)] : nullptr;
}
