// The octree of a mesh root: building it over the visible vertices,
// reordering the visible arrays into per-node ranges, pruning, and the bounds
// pass that gives every node its vertex and normal box.
#include <algorithm>
#include <cmath>

#include "mesh/TKZMMeshHooks.h"
#include "core/TVX_Collisions.h"
#include "mesh/TKZMParallel.h"
#include "mesh/TVX_MeshRoot.h"

namespace {

using Node = TVX_MeshRoot::OctreeNode;

// Subtrees with fewer vertices than this collapse into one leaf.
constexpr int kPruneBelowVertices = 10;

// The child whose cell holds the point when exactly one does (the point lies
// off every midplane, inside the node's cell, with the box test's
// tolerance); -1 otherwise. Children 0 and 6 span the low and the high half
// of every axis.
int OnlyChildHolding(const Node* node, const float* point)
{
    const Node* low = node->children[0];
    const Node* high = node->children[6];
    bool isHigh[3];
    for (int axis = 0; axis < 3; ++axis) {
        const float x = point[axis];
        const bool inLow = x >= low->cellMin[axis] - 1e-30f && x <= low->cellMax[axis] + 1e-30f;
        const bool inHigh = x >= high->cellMin[axis] - 1e-30f && x <= high->cellMax[axis] + 1e-30f;
        if (inLow == inHigh) return -1;
        isHigh[axis] = inHigh;
    }
    static constexpr int kQuadrant[2][2] = {{0, 3}, {1, 2}};  // [high x][high y]
    return kQuadrant[isHigh[0]][isHigh[1]] + (isHigh[2] ? 4 : 0);
}

// The leaf of `node`'s subtree that a point belongs to: at every node with
// children, the first child (in index order) whose cell holds the point
// (boundaries inclusive), else the child whose cell centre is nearest (the
// lowest index on a tie, and for a point that is not a number).
Node* FindLeafForPoint(Node* node, const float* point)
{
    while (node->HasChildren()) {
        const int only = OnlyChildHolding(node, point);
        if (only >= 0) {
            node = node->children[only];
            continue;
        }
        Node* chosen = nullptr;
        for (Node* child : node->children) {
            if (Tarvix_BoxPointCollision3(point, child->cellMin, child->cellMax)) {
                chosen = child;
                break;
            }
        }
        if (!chosen) {
            float best = 0.0f;
            for (Node* child : node->children) {
                float centre[3];
                child->GetCellCentre(centre);
                float distance = 0.0f;
                for (int axis = 0; axis < 3; ++axis) {
                    const float d = point[axis] - centre[axis];
                    distance += d * d;
                }
                if (!chosen || distance < best) {
                    chosen = child;
                    best = distance;
                }
            }
        }
        node = chosen;
    }
    return node;
}

template <class Visit>
void ForEachNode(Node* node, Visit&& visit)
{
    if (!node) return;
    visit(node);
    if (node->HasChildren())
        for (Node* child : node->children) ForEachNode(child, visit);
}

void CollectLeaves(Node* node, std::vector<Node*>& leaves)
{
    if (!node) return;
    if (!node->HasChildren()) {
        leaves.push_back(node);
        return;
    }
    for (Node* child : node->children) CollectLeaves(child, leaves);
}

void Prune(Node* node)
{
    if (!node->HasChildren()) return;
    if (node->VertexRangeCount() < kPruneBelowVertices) {
        node->DeleteChildren();
        return;
    }
    for (Node* child : node->children) Prune(child);
}

void GrowBox(float* min, float* max, const float* point, bool& first)
{
    for (int axis = 0; axis < 3; ++axis) {
        if (first || point[axis] < min[axis]) min[axis] = point[axis];
        if (first || point[axis] > max[axis]) max[axis] = point[axis];
    }
    first = false;
}

}  // namespace

void TVX_MeshRoot::BuildOctree()
{
    EnsureVertexPolygons();
    TVX_CancelAllViewportDependentWorkers();
    InvalidateOctree();
    // The lookups come first: a derived mesh's rebuild may discard an octree.
    EnsureVisibleLookups();
    octree = std::make_unique<OctreeNode>(nullptr, boundsMin, boundsMax);
    octree->mesh = this;

    const int vertexCount = GetVertexCount();
    float min[3] = {}, max[3] = {};
    bool first = true;
    for (int32_t v : visibleVertices)
        if (v >= 0 && v < vertexCount) GrowBox(min, max, baseVertices.Element(v), first);
    for (int axis = 0; axis < 3; ++axis) {
        octree->cellMin[axis] = octree->vertexBoundsMin[axis] = min[axis];
        octree->cellMax[axis] = octree->vertexBoundsMax[axis] = max[axis];
    }
    for (int32_t p : visiblePolygons) SetCustomPFlagToFalse(p);

    octree->Subdivide(std::clamp(maxOctreeDepth, 0, kDeepestOctreeDepth));
    AddVerticesToOctree(octree.get());
    AddPolygonsToOctree(octree.get());
    GenerateBottomLevelOctreeNodeList(octree.get());
    OptimizeOctree();
    OptimizeOctree_LinkNodesToItems();  // makes polygonLeaf anew
    ClearOctreeFlags();
    RecalculateOctreePolyBoundsRecurse(octree.get(), nullptr, nullptr);
}

void TVX_MeshRoot::AddVerticesToOctree(OctreeNode* node)
{
    if (!node) return;
    const int vertexCount = GetVertexCount();
    const int count = static_cast<int>(visibleVertices.size());
    // Finding the leaves is independent per vertex. Appending stays in
    // visible order: each job owns a share of the leaves (by their address)
    // and appends, in list order, the vertices of its leaves only. So the
    // result is the same for any number of threads.
    TKZMLargeVector<OctreeNode*> target(static_cast<size_t>(count));
    const int32_t* visible = visibleVertices.data();
    TKZMForEachRange(count, [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            const int v = visible[i];
            target[static_cast<size_t>(i)] =
                v >= 0 && v < vertexCount ? FindLeafForPoint(node, baseVertices.Element(v)) : nullptr;
        }
    }, TKZMMeshGrain);
    const int jobs = count >= 16384 ? TKZMSlotCount(nullptr) : 1;
    TKZMRunJobsBalanced(nullptr, jobs, [&](int job) {
        for (int i = 0; i < count; ++i) {
            OctreeNode* leaf = target[static_cast<size_t>(i)];
            if (leaf && (reinterpret_cast<uintptr_t>(leaf) / alignof(OctreeNode)) % static_cast<uintptr_t>(jobs) ==
                            static_cast<uintptr_t>(job))
                leaf->AddVertex(visible[i]);
        }
    });
}

void TVX_MeshRoot::AddPolygonsToOctree(OctreeNode* node)
{
    if (!node) return;
    EnsureVertexPolygons();
    // Exactly the polygons of the visible list are placed, each once: the
    // list may hold hidden polygons (a mesh showing everything), and a
    // polygon none of whose vertices is in a leaf still needs a range.
    std::vector<uint8_t> pending(static_cast<size_t>(polygonCount), 0);
    for (int32_t p : visiblePolygons)
        if (p >= 0 && p < polygonCount) pending[static_cast<size_t>(p)] = 1;

    std::vector<OctreeNode*> leaves;
    CollectLeaves(node, leaves);
    const int leafCount = static_cast<int>(leaves.size());
    const int vertexCount = GetVertexCount();
    // A polygon goes to the first leaf, in walk order, that holds one of its
    // vertices: the lowest leaf number among its corners. Each leaf then
    // takes its own polygons in the order its vertices meet them, which is
    // what one walk over the leaves would do, but leaf by leaf on the pool.
    std::vector<int32_t> leafOf(static_cast<size_t>(vertexCount), -1);
    TKZMForEachRange(leafCount, [&](int first, int end) {
        for (int l = first; l < end; ++l) {
            const OctreeNode* leaf = leaves[static_cast<size_t>(l)];
            for (int i = 0; i < leaf->vertices.count; ++i) {
                const int v = leaf->vertices[i];
                if (v >= 0 && v < vertexCount) leafOf[static_cast<size_t>(v)] = l;
            }
        }
    }, TKZMMeshGrain);
    std::vector<int32_t> owner(static_cast<size_t>(polygonCount), -1);
    TKZMForEachRange(polygonCount, [&](int first, int end) {
        for (int p = first; p < end; ++p) {
            if (!pending[static_cast<size_t>(p)]) continue;
            int lowest = -1;
            const int corners = vGetPolyN(p);
            for (int c = 0; c < corners; ++c) {
                const int v = vGetPolyV(p, c);
                if (v < 0 || v >= vertexCount) continue;
                const int l = leafOf[static_cast<size_t>(v)];
                if (l >= 0 && (lowest < 0 || l < lowest)) lowest = l;
            }
            owner[static_cast<size_t>(p)] = lowest;
        }
    }, TKZMMeshGrain);
    // Only a polygon's owner touches its entries (pending, flags), so leaves
    // run side by side.
    TKZMForEachRange(leafCount, [&](int first, int end) {
        for (int l = first; l < end; ++l) {
            OctreeNode* leaf = leaves[static_cast<size_t>(l)];
            for (int i = 0; i < leaf->vertices.count; ++i) {
                const int v = leaf->vertices[i];
                const int n = GetVertexPolygonCount(v);
                const int32_t* polygons = GetVertexPolygons(v);
                for (int k = 0; k < n; ++k) {
                    const int p = polygons[k];
                    if (owner[static_cast<size_t>(p)] != l || !pending[static_cast<size_t>(p)]) continue;
                    pending[static_cast<size_t>(p)] = 0;
                    SetCustomPFlagToTrue(p);
                    leaf->AddPolygon(p);
                }
            }
        }
    }, TKZMMeshGrain);
    // Leftovers (no corner in any leaf) go to the last leaf, in list order.
    if (!leaves.empty()) {
        for (int32_t p : visiblePolygons) {
            if (p < 0 || p >= polygonCount || !pending[static_cast<size_t>(p)]) continue;
            pending[static_cast<size_t>(p)] = 0;
            SetCustomPFlagToTrue(p);
            leaves.back()->AddPolygon(p);
        }
    }
}

void TVX_MeshRoot::GenerateBottomLevelOctreeNodeList(OctreeNode* node)
{
    if (!node) return;
    if (node->depth == 0) leafNodes.clear();
    CollectLeaves(node, leafNodes);
}

TVX_Queue<TVX_MeshRoot::OctreeNode*> TVX_MeshRoot::GetBottomLevelOctreeNodeQueue() const
{
    TVX_Queue<OctreeNode*> queue;
    for (OctreeNode* leaf : leafNodes) queue.Push(leaf);
    return queue;
}

void TVX_MeshRoot::OptimizeOctree()
{
    if (GetVertexCount() == 0) return;
    EnsureVisibleLookups();
    if (!octree) {
        BuildOctree();  // builds and optimises
        return;
    }
    const size_t polygonRoom = visiblePolygons.size();
    const size_t vertexRoom = visibleVertices.size();
    std::vector<int32_t> polygons(polygonRoom), vertices(vertexRoom);
    size_t polygonCursor = 0, vertexCursor = 0;
    for (OctreeNode* leaf : leafNodes) {
        leaf->firstPolygon = static_cast<int32_t>(polygonCursor);
        leaf->firstVertex = static_cast<int32_t>(vertexCursor);
        // Last first, as the leaves gathered them; the room check only guards
        // against a derived mesh listing an element twice.
        for (int i = leaf->polygons.count - 1; i >= 0 && polygonCursor < polygonRoom; --i)
            polygons[polygonCursor++] = leaf->polygons[i];
        for (int i = leaf->vertices.count - 1; i >= 0 && vertexCursor < vertexRoom; --i)
            vertices[vertexCursor++] = leaf->vertices[i];
        leaf->endPolygon = static_cast<int32_t>(polygonCursor);
        leaf->endVertex = static_cast<int32_t>(vertexCursor);
        for (OctreeNode* up = leaf->parent; up; up = up->parent) {
            if (up->firstPolygon < 0) {
                up->firstPolygon = leaf->firstPolygon;
                up->endPolygon = leaf->endPolygon;
                up->firstVertex = leaf->firstVertex;
                up->endVertex = leaf->endVertex;
            } else {
                up->firstPolygon = std::min(up->firstPolygon, leaf->firstPolygon);
                up->endPolygon = std::max(up->endPolygon, leaf->endPolygon);
                up->firstVertex = std::min(up->firstVertex, leaf->firstVertex);
                up->endVertex = std::max(up->endVertex, leaf->endVertex);
            }
        }
    }
    std::copy(polygons.begin(), polygons.begin() + static_cast<std::ptrdiff_t>(polygonCursor), visiblePolygons.begin());
    std::copy(vertices.begin(), vertices.begin() + static_cast<std::ptrdiff_t>(vertexCursor), visibleVertices.begin());

    ForEachNode(octree.get(), [](OctreeNode* node) { node->CleanTempLists(); });
    Prune(octree.get());
    GenerateBottomLevelOctreeNodeList(octree.get());
}

void TVX_MeshRoot::OptimizeOctree_LinkNodesToItems()
{
    polygonLeaf.assign(static_cast<size_t>(polygonCount), -1);
    for (size_t k = 0; k < leafNodes.size(); ++k) {
        const OctreeNode* leaf = leafNodes[k];
        for (int i = std::max(leaf->firstPolygon, 0); i < leaf->endPolygon; ++i) {
            const int p = visiblePolygons[static_cast<size_t>(i)];
            if (p >= 0 && p < polygonCount) polygonLeaf[static_cast<size_t>(p)] = static_cast<int32_t>(k);
        }
    }
}

// ---- Bounds pass -----------------------------------------------------------------

void TVX_MeshRoot::ClearOctreeFlags()
{
    ForEachNode(octree.get(), [](OctreeNode* node) { node->boundsInitialised = false; });
}

void TVX_MeshRoot::RecalculateOctreePolyBounds()
{
    if (!octree) BuildOctree();
    ClearOctreeFlags();
    RecalculateOctreePolyBoundsRecurse(octree.get(), nullptr, nullptr);
}

void TVX_MeshRoot::RecalculateOctreePolyBoundsRecurse(OctreeNode* node, const float* min, const float* max)
{
    if (!node) return;
    // Only the node the call starts at is tested against the box.
    if (min && max && !Tarvix_BoxCollision3(node->cellMin, node->cellMax, min, max)) return;
    std::vector<OctreeNode*> leaves;
    CollectLeaves(node, leaves);
    std::erase_if(leaves, [](const OctreeNode* leaf) { return leaf->VertexRangeCount() == 0; });
    EnsureVertexPolygons();
    // Each leaf's boxes depend on its own range only; the merge into the
    // ancestors is a union, done afterwards in leaf order.
    const int count = static_cast<int>(leaves.size());
    TKZMForEachRange(count, [&](int first, int end) {
        std::vector<int32_t> seen;
        for (int i = first; i < end; ++i) RecomputeLeafBounds(leaves[static_cast<size_t>(i)], seen);
    }, TKZMMeshGrain);
    for (OctreeNode* leaf : leaves) MergeLeafBoundsIntoAncestors(leaf);
}

void TVX_MeshRoot::RecomputeLeafBounds(OctreeNode* leaf, std::vector<int32_t>& seen)
{
    const int vertexCount = GetVertexCount();
    const int normalCount = polygonNormals.count;
    // A polygon around several of the leaf's vertices adds nothing the second
    // time (the boxes are unions), so each is taken once, where first met:
    // `seen` is an open-addressing set of the polygons met so far.
    int64_t around = 0;
    for (int i = leaf->firstVertex; i < leaf->endVertex; ++i)
        around += GetVertexPolygonCount(visibleVertices[static_cast<size_t>(i)]);
    size_t capacity = 16;
    while (capacity < static_cast<size_t>(around) * 2) capacity *= 2;
    seen.assign(capacity, -1);
    const size_t mask = capacity - 1;
    auto firstMeeting = [&](int32_t p) {
        for (size_t slot = (static_cast<uint32_t>(p) * 2654435761u) & mask;; slot = (slot + 1) & mask) {
            if (seen[slot] == p) return false;
            if (seen[slot] < 0) {
                seen[slot] = p;
                return true;
            }
        }
    };
    bool firstCorner = true, firstNormal = true;
    for (int i = leaf->firstVertex; i < leaf->endVertex; ++i) {
        const int v = visibleVertices[static_cast<size_t>(i)];
        const int n = GetVertexPolygonCount(v);
        const int32_t* polygons = GetVertexPolygons(v);
        for (int k = 0; k < n; ++k) {
            const int p = polygons[k];
            if (!firstMeeting(p)) continue;
            const int corners = vGetPolyN(p);
            for (int c = 0; c < corners; ++c) {
                const int w = vGetPolyV(p, c);
                if (w >= 0 && w < vertexCount)
                    GrowBox(leaf->vertexBoundsMin, leaf->vertexBoundsMax, resolvedVertices.Element(w), firstCorner);
            }
            if (p < normalCount)
                GrowBox(leaf->normalBoundsMin, leaf->normalBoundsMax, polygonNormals.Element(p), firstNormal);
        }
    }
    const float margin = 0.0001f * boundsDiagonal / std::ldexp(1.0f, leaf->depth);
    for (int axis = 0; axis < 3; ++axis) {
        if (firstCorner) {
            // Vertices without polygons: the cell, as for an empty node, so
            // repeated passes cannot widen the box.
            leaf->vertexBoundsMin[axis] = leaf->cellMin[axis];
            leaf->vertexBoundsMax[axis] = leaf->cellMax[axis];
        } else {
            leaf->vertexBoundsMin[axis] -= margin;
            leaf->vertexBoundsMax[axis] += margin;
        }
    }
    leaf->boundsInitialised = true;
}

void TVX_MeshRoot::MergeLeafBoundsIntoAncestors(OctreeNode* leaf)
{
    for (OctreeNode* up = leaf->parent; up; up = up->parent) {
        for (int axis = 0; axis < 3; ++axis) {
            if (!up->boundsInitialised) {
                up->vertexBoundsMin[axis] = leaf->vertexBoundsMin[axis];
                up->vertexBoundsMax[axis] = leaf->vertexBoundsMax[axis];
                up->normalBoundsMin[axis] = leaf->normalBoundsMin[axis];
                up->normalBoundsMax[axis] = leaf->normalBoundsMax[axis];
            } else {
                up->vertexBoundsMin[axis] = std::min(up->vertexBoundsMin[axis], leaf->vertexBoundsMin[axis]);
                up->vertexBoundsMax[axis] = std::max(up->vertexBoundsMax[axis], leaf->vertexBoundsMax[axis]);
                up->normalBoundsMin[axis] = std::min(up->normalBoundsMin[axis], leaf->normalBoundsMin[axis]);
                up->normalBoundsMax[axis] = std::max(up->normalBoundsMax[axis], leaf->normalBoundsMax[axis]);
            }
        }
        up->boundsInitialised = true;
    }
}

// ---- Display invalidation -------------------------------------------------------------

void TVX_MeshRoot::InvalidateOctreeNodeDisplay(OctreeNode* node, bool recursive)
{
    if (!node) return;
    node->InvalidateDisplayList();
    node->flags &= ~OctreeNode::kDisplacementValid;
    if (recursive && node->HasChildren())
        for (OctreeNode* child : node->children) InvalidateOctreeNodeDisplay(child, true);
}

void TVX_MeshRoot::InvalidateAllOctreeNodeDisplayLists() { InvalidateOctreeNodeDisplay(octree.get(), true); }

void TVX_MeshRoot::InvalidateOctreeNodeDisplayFromPolygon(int polygon)
{
    if (!octree) BuildOctree();
    if (polygon < 0 || static_cast<size_t>(polygon) >= polygonLeaf.size()) return;
    const int leaf = polygonLeaf[static_cast<size_t>(polygon)];
    if (leaf < 0 || static_cast<size_t>(leaf) >= leafNodes.size()) return;
    InvalidateOctreeNodeDisplay(leafNodes[static_cast<size_t>(leaf)], false);
}
