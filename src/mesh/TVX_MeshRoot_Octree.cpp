// The octree of a mesh root: building it over the visible vertices,
// reordering the visible arrays into per-node ranges, pruning, and the bounds
// pass that gives every node its vertex and normal box.
#include <algorithm>
#include <climits>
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

// The position of every leaf in a list of leaves, looked up by address: an
// open-addressing table of twice the leaves' count (a power of two).
class LeafNumbers {
public:
    explicit LeafNumbers(const std::vector<Node*>& leaves)
    {
        size_t capacity = 16;
        while (capacity < leaves.size() * 2) capacity *= 2;
        slots.assign(capacity, {nullptr, -1});
        mask = capacity - 1;
        for (size_t l = 0; l < leaves.size(); ++l) {
            size_t at = Hash(leaves[l]);
            while (slots[at].first) at = (at + 1) & mask;
            slots[at] = {leaves[l], static_cast<int32_t>(l)};
        }
    }
    // -1 for a node that is not in the list.
    int32_t Of(const Node* leaf) const
    {
        for (size_t at = Hash(leaf);; at = (at + 1) & mask) {
            if (slots[at].first == leaf) return slots[at].second;
            if (!slots[at].first) return -1;
        }
    }

private:
    size_t Hash(const Node* leaf) const
    {
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(leaf) >> 4) * 0x9E3779B97F4A7C15ull >> 32) & mask;
    }
    std::vector<std::pair<const Node*, int32_t>> slots;
    size_t mask = 0;
};

// Leaves per slice of a pass over leaves: slices of about TKZMMeshGrain
// vertices on average, so a large mesh hands out many slices (its leaves
// differ widely in what they hold) and a small one stays on the calling
// thread.
int LeafGrain(size_t leafCount, size_t vertices)
{
    const uint64_t grain = static_cast<uint64_t>(leafCount) * TKZMMeshGrain / std::max<size_t>(vertices, 1);
    return static_cast<int>(std::clamp<uint64_t>(grain, 1, INT32_MAX));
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
    std::vector<OctreeNode*> leaves;
    CollectLeaves(node, leaves);
    const LeafNumbers numbers(leaves);
    // Finding the leaves is independent per vertex; each leaf then takes its
    // vertices in visible order, sized once from the counts, so the result
    // is the same for any number of threads.
    TKZMLargeVector<int32_t> target(static_cast<size_t>(count));
    const int32_t* visible = visibleVertices.data();
    TKZMForEachRange(count, [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            const int v = visible[i];
            target[static_cast<size_t>(i)] =
                v >= 0 && v < vertexCount ? numbers.Of(FindLeafForPoint(node, baseVertices.Element(v))) : -1;
        }
    }, TKZMMeshGrain);
    std::vector<int32_t> room(leaves.size(), 0);
    for (int i = 0; i < count; ++i)
        if (target[static_cast<size_t>(i)] >= 0) ++room[static_cast<size_t>(target[static_cast<size_t>(i)])];
    for (size_t l = 0; l < leaves.size(); ++l)
        if (room[l] > 0) leaves[l]->vertices.SetCapacity(leaves[l]->vertices.count + room[l]);
    for (int i = 0; i < count; ++i) {
        const int32_t l = target[static_cast<size_t>(i)];
        if (l >= 0) leaves[static_cast<size_t>(l)]->AddVertex(visible[i]);
    }
}

void TVX_MeshRoot::AddPolygonsToOctree(OctreeNode* node)
{
    if (!node) return;
    EnsureVertexPolygons();
    // Exactly the polygons of the visible list are placed, each once: the
    // list may hold hidden polygons (a mesh showing everything), and a
    // polygon none of whose vertices is in a leaf still needs a range.
    TKZMLargeVector<uint8_t> pending(static_cast<size_t>(polygonCount), 0);
    for (int32_t p : visiblePolygons)
        if (p >= 0 && p < polygonCount) pending[static_cast<size_t>(p)] = 1;

    std::vector<OctreeNode*> leaves;
    CollectLeaves(node, leaves);
    const int leafCount = static_cast<int>(leaves.size());
    const int vertexCount = GetVertexCount();
    const int leafGrain = LeafGrain(leaves.size(), visibleVertices.size());
    // A polygon goes to the first leaf, in walk order, that holds one of its
    // vertices: the lowest leaf number among its corners. Each leaf then
    // takes its own polygons in the order its vertices meet them, which is
    // what one walk over the leaves would do, but leaf by leaf on the pool.
    TKZMLargeVector<int32_t> leafOf(static_cast<size_t>(vertexCount), -1);
    TKZMForEachRange(leafCount, [&](int first, int end) {
        for (int l = first; l < end; ++l) {
            const OctreeNode* leaf = leaves[static_cast<size_t>(l)];
            for (int i = 0; i < leaf->vertices.count; ++i) {
                const int v = leaf->vertices[i];
                if (v >= 0 && v < vertexCount) leafOf[static_cast<size_t>(v)] = l;
            }
        }
    }, leafGrain);
    TKZMLargeVector<int32_t> owner(static_cast<size_t>(polygonCount), -1);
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
    }, leafGrain);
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
    // Only the first `cursor` entries are written and read.
    TKZMLargeVector<int32_t> polygons(polygonRoom), vertices(vertexRoom);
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

namespace {

// A leaf's boxes while the polygons touching it are met.
struct LeafBox {
    float vertexMin[3] = {}, vertexMax[3] = {};
    float normalMin[3] = {}, normalMax[3] = {};
    bool firstCorner = true;
    bool firstNormal = true;

    // Grows both boxes by another's.
    void Take(const LeafBox& other)
    {
        if (!other.firstCorner) {
            GrowBox(vertexMin, vertexMax, other.vertexMin, firstCorner);
            GrowBox(vertexMin, vertexMax, other.vertexMax, firstCorner);
        }
        if (!other.firstNormal) {
            GrowBox(normalMin, normalMax, other.normalMin, firstNormal);
            GrowBox(normalMin, normalMax, other.normalMax, firstNormal);
        }
    }
};

// The boxes of every leaf of `leaves` (each with a vertex range) as
// RecomputeLeafBounds gives them, in one pass over the polygons.
void RecomputeLeafBoundsByPolygons(TVX_MeshRoot& mesh, const std::vector<Node*>& leaves)
{
    const int vertexCount = mesh.GetVertexCount();
    const int polygonCount = mesh.GetPolygonCount();
    const int normalCount = mesh.polygonNormals.count;
    const std::vector<int32_t>& visibleVertices = mesh.visibleVertices;
    // The leaf of every vertex in a range of the leaves.
    TKZMLargeVector<int32_t> leafOf(static_cast<size_t>(vertexCount), -1);
    for (size_t l = 0; l < leaves.size(); ++l)
        for (int i = leaves[l]->firstVertex; i < leaves[l]->endVertex; ++i) {
            const int v = visibleVertices[static_cast<size_t>(i)];
            if (v >= 0 && v < vertexCount) leafOf[static_cast<size_t>(v)] = static_cast<int32_t>(l);
        }
    // Slices of polygons in order; each gathers the boxes of the leaves it
    // touches, and the slices are merged in order, so the boxes grow as one
    // pass over the polygons would grow them, for any number of threads.
    // A worker keeps boxes only for the leaves its slice touches (a slice
    // meets few of them), found through one index per leaf: scratch for a
    // box per leaf on every worker is fresh memory on a first import, and
    // costs more than a small mesh's whole pass.
    const int slots = TKZMSlotCount(nullptr);
    const int slice = std::max(TKZMMeshGrain, polygonCount / (slots * 8) + 1);
    const int sliceCount = (polygonCount + slice - 1) / slice;
    std::vector<std::vector<std::pair<int32_t, LeafBox>>> found(static_cast<size_t>(sliceCount));
    struct Scratch {
        std::vector<int32_t> boxOf;     // per leaf: its entry in `boxes`, -1 while untouched
        std::vector<LeafBox> boxes;     // the touched leaves' boxes, in the order first touched
        std::vector<int32_t> touched;   // their leaves
        std::vector<int32_t> ofPolygon;
    };
    std::vector<Scratch> scratch(static_cast<size_t>(slots));
    TKZMRunJobsBalanced(nullptr, sliceCount, 0, [&](int s, int worker) {
        Scratch& own = scratch[static_cast<size_t>(worker)];
        if (own.boxOf.size() != leaves.size()) own.boxOf.assign(leaves.size(), -1);
        const int end = std::min(polygonCount, (s + 1) * slice);
        for (int p = s * slice; p < end; ++p) {
            const int corners = mesh.vGetPolyN(p);
            own.ofPolygon.clear();
            LeafBox box;
            for (int c = 0; c < corners; ++c) {
                const int w = mesh.vGetPolyV(p, c);
                if (w < 0 || w >= vertexCount) continue;
                const int32_t l = leafOf[static_cast<size_t>(w)];
                if (l >= 0 && std::find(own.ofPolygon.begin(), own.ofPolygon.end(), l) == own.ofPolygon.end())
                    own.ofPolygon.push_back(l);
                GrowBox(box.vertexMin, box.vertexMax, mesh.resolvedVertices.Element(w), box.firstCorner);
            }
            if (own.ofPolygon.empty()) continue;
            if (p < normalCount) {
                GrowBox(box.normalMin, box.normalMax, mesh.polygonNormals.Element(p), box.firstNormal);
            }
            for (int32_t l : own.ofPolygon) {
                int32_t& at = own.boxOf[static_cast<size_t>(l)];
                if (at < 0) {
                    at = static_cast<int32_t>(own.boxes.size());
                    own.boxes.emplace_back();
                    own.touched.push_back(l);
                }
                own.boxes[static_cast<size_t>(at)].Take(box);
            }
        }
        auto& out = found[static_cast<size_t>(s)];
        out.reserve(own.touched.size());
        for (size_t i = 0; i < own.touched.size(); ++i) {
            out.emplace_back(own.touched[i], own.boxes[i]);
            own.boxOf[static_cast<size_t>(own.touched[i])] = -1;
        }
        own.touched.clear();
        own.boxes.clear();
    });
    std::vector<LeafBox> boxes(leaves.size());
    for (const auto& sliceBoxes : found)
        for (const auto& [l, box] : sliceBoxes) boxes[static_cast<size_t>(l)].Take(box);
    for (size_t l = 0; l < leaves.size(); ++l) {
        Node* leaf = leaves[l];
        const LeafBox& box = boxes[l];
        const float margin = 0.0001f * mesh.boundsDiagonal / std::ldexp(1.0f, leaf->depth);
        for (int axis = 0; axis < 3; ++axis) {
            if (box.firstCorner) {
                leaf->vertexBoundsMin[axis] = leaf->cellMin[axis];
                leaf->vertexBoundsMax[axis] = leaf->cellMax[axis];
            } else {
                leaf->vertexBoundsMin[axis] = box.vertexMin[axis] - margin;
                leaf->vertexBoundsMax[axis] = box.vertexMax[axis] + margin;
            }
            if (!box.firstNormal) {
                leaf->normalBoundsMin[axis] = box.normalMin[axis];
                leaf->normalBoundsMax[axis] = box.normalMax[axis];
            }
        }
        leaf->boundsInitialised = true;
    }
}

}  // namespace

void TVX_MeshRoot::RecalculateOctreePolyBoundsRecurse(OctreeNode* node, const float* min, const float* max)
{
    if (!node) return;
    // Only the node the call starts at is tested against the box.
    if (min && max && !Tarvix_BoxCollision3(node->cellMin, node->cellMax, min, max)) return;
    std::vector<OctreeNode*> leaves;
    CollectLeaves(node, leaves);
    for (OctreeNode* leaf : leaves) ++leaf->geometryStamp;
    std::erase_if(leaves, [](const OctreeNode* leaf) { return leaf->VertexRangeCount() == 0; });
    EnsureVertexPolygons();
    // Each leaf's boxes depend on its own range only; the merge into the
    // ancestors is a union, done afterwards in leaf order.
    const int count = static_cast<int>(leaves.size());
    size_t vertices = 0;
    for (const OctreeNode* leaf : leaves) vertices += static_cast<size_t>(leaf->VertexRangeCount());
    // Most of the tree: one pass over the polygons in order is cheaper than
    // meeting every polygon once per vertex of every leaf it touches.
    if (vertices > 0 && vertices * 2 >= visibleVertices.size() && polygonCount > 0) {
        RecomputeLeafBoundsByPolygons(*this, leaves);
    } else {
        TKZMForEachRange(count, [&](int first, int end) {
            std::vector<int32_t> seen;
            for (int i = first; i < end; ++i) RecomputeLeafBounds(leaves[static_cast<size_t>(i)], seen);
        }, LeafGrain(leaves.size(), vertices));
    }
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
    ++node->geometryStamp;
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
