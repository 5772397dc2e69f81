// The octree of a mesh root: building it over the visible vertices (only
// the nodes that pruning keeps are made), reordering the visible arrays into
// per-node ranges, and the bounds pass that gives every node its vertex and
// normal box.
#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <utility>

#include "mesh/TKZMMeshHooks.h"
#include "core/TVX_Collisions.h"
#include "mesh/TKZMParallel.h"
#include "mesh/TVX_MeshRoot.h"

namespace {

using Node = TVX_MeshRoot::OctreeNode;

// Subtrees with fewer vertices than this collapse into one leaf.
constexpr int kPruneBelowVertices = 10;

// Which half of each axis a child's cell spans: 0 low x low y, 1 high x low
// y, 2 high x high y, 3 low x high y; 4 to 7 the same in the upper half of z
// (the order Subdivide makes them in).
constexpr bool kHighHalf[8][3] = {{false, false, false}, {true, false, false}, {true, true, false},
                                  {false, true, false},  {false, false, true}, {true, false, true},
                                  {true, true, true},    {false, true, true}};

// A cell's middle and the ends of its halves as the walk tests them (the
// box test's tolerance, boundaries inclusive), worked out once per cell.
struct CellCuts {
    float cellMin[3], cellMax[3], middle[3];
    float lowFrom[3], lowTo[3], highFrom[3], highTo[3];

    CellCuts(const float* min, const float* max)
    {
        for (int axis = 0; axis < 3; ++axis) {
            cellMin[axis] = min[axis];
            cellMax[axis] = max[axis];
            middle[axis] = (min[axis] + max[axis]) * 0.5f;  // as Subdivide cuts it
            lowFrom[axis] = min[axis] - 1e-30f;
            lowTo[axis] = middle[axis] + 1e-30f;
            highFrom[axis] = middle[axis] - 1e-30f;
            highTo[axis] = max[axis] + 1e-30f;
        }
    }
};

// The child of a cell whose centre is nearest a point that no child's cell
// holds (a point out of the cell, or not a number): the lowest index on a
// tie, and 0 for a point that is not a number.
int NearestChild(const CellCuts& cuts, const float* point)
{
    int chosen = 0;
    float best = 0.0f;
    for (int i = 0; i < 8; ++i) {
        float distance = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            const float from = kHighHalf[i][axis] ? cuts.middle[axis] : cuts.cellMin[axis];
            const float to = kHighHalf[i][axis] ? cuts.cellMax[axis] : cuts.middle[axis];
            const float d = point[axis] - (from + to) * 0.5f;
            distance += d * d;
        }
        if (i == 0 || distance < best) {
            chosen = i;
            best = distance;
        }
    }
    return chosen;
}

// The child of a cell that a point belongs to: the first child in index
// order whose cell holds the point (the box test, boundaries inclusive within
// its tolerance), else the child whose cell centre is nearest.
inline int ChildOf(const CellCuts& cuts, const float* point)
{
    // `&`, not `&&`: which half a point is in is a coin toss to the branch
    // predictor.
    const auto inLow = [&](int axis) { return (point[axis] >= cuts.lowFrom[axis]) & (point[axis] <= cuts.lowTo[axis]); };
    const auto inHigh = [&](int axis) {
        return (point[axis] >= cuts.highFrom[axis]) & (point[axis] <= cuts.highTo[axis]);
    };
    const bool low0 = inLow(0), low1 = inLow(1), low2 = inLow(2);
    const bool high0 = inHigh(0), high1 = inHigh(1), high2 = inHigh(2);
    static constexpr int kChildOfHalves[8] = {0, 1, 3, 2, 4, 5, 7, 6};  // by upper x | y << 1 | z << 2
    // Most points lie off every midplane: then only the child on their side
    // of each holds them.
    if ((low0 != high0) & (low1 != high1) & (low2 != high2))
        return kChildOfHalves[static_cast<int>(high0) | static_cast<int>(high1) << 1 | static_cast<int>(high2) << 2];
    // On a midplane (every point of a flat mesh lies on one) the cells of
    // several children hold the point: the first in index order. A child's
    // cell holds it where each of its halves does.
    const bool low[3] = {low0, low1, low2}, high[3] = {high0, high1, high2};
    for (int i = 0; i < 8; ++i)
        if ((kHighHalf[i][0] ? high[0] : low[0]) & (kHighHalf[i][1] ? high[1] : low[1]) &
            (kHighHalf[i][2] ? high[2] : low[2]))
            return i;
    return NearestChild(cuts, point);
}

// ChildOf, and the cell (cellMin, cellMax) becomes that child's (its octant,
// cut at the middle as Subdivide cuts it).
int StepToChild(float* cellMin, float* cellMax, const float* point)
{
    const CellCuts cuts(cellMin, cellMax);
    const int chosen = ChildOf(cuts, point);
    for (int axis = 0; axis < 3; ++axis) (kHighHalf[chosen][axis] ? cellMin : cellMax)[axis] = cuts.middle[axis];
    return chosen;
}

// The leaf of `node`'s subtree that a point belongs to (StepToChild at every
// node with children).
Node* FindLeafForPoint(Node* node, const float* point)
{
    while (node->HasChildren()) {
        float cellMin[3], cellMax[3];
        std::copy(node->cellMin, node->cellMin + 3, cellMin);
        std::copy(node->cellMax, node->cellMax + 3, cellMax);
        node = node->children[StepToChild(cellMin, cellMax, point)];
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

inline void GrowBox(float* min, float* max, const float* point, bool& first)
{
    // The point read once: the box may lie anywhere, so every store through
    // `min` would have the compiler read the point again.
    const float p[3] = {point[0], point[1], point[2]};
    if (first) {
        for (int axis = 0; axis < 3; ++axis) min[axis] = max[axis] = p[axis];
        first = false;
        return;
    }
    // std::min and std::max keep the box's value unless the point's is
    // strictly beyond it, as a test per axis would.
    for (int axis = 0; axis < 3; ++axis) {
        min[axis] = std::min(min[axis], p[axis]);
        max[axis] = std::max(max[axis], p[axis]);
    }
}

// Leaves per slice of a pass over the leaves' vertices (a leaf holds some
// tens to hundreds).
constexpr int kLeafGrain = 64;

// True when every entry of `list` is an index below `count` (and not
// negative): checked in slices of the pool.
bool AllInRange(const TKZMLargeVector<int32_t>& list, int count)
{
    std::atomic<bool> inRange{true};
    TKZMForEachRange(static_cast<int>(list.size()), [&](int from, int to) {
        bool ok = true;
        for (int i = from; i < to; ++i) ok &= static_cast<uint32_t>(list[static_cast<size_t>(i)]) < static_cast<uint32_t>(count);
        if (!ok) inRange.store(false, std::memory_order_relaxed);
    }, TKZMStreamGrain);
    return inRange.load(std::memory_order_relaxed);
}

// Indices per slice of the build's passes over vertices and polygons: an
// index costs some tens of nanoseconds there, so a slice is over a hundred
// microseconds of work, well above what handing it to a worker costs.
constexpr int kBuildGrain = 4096;
// Entries per slice of a node's partition among its children: an entry costs
// a few nanoseconds, and every partition with more than one slice is two
// batches on the pool.
constexpr int kPartitionSlice = 32768;

// The leaf of the full-depth tree below a cell (every node subdivided
// `levels` more times) that the walk takes a point to, as a number: the child
// index taken at each level, the first level in the highest bits, so keys
// sort as a walk over the tree meets the leaves.
uint32_t FullDepthKey(const float* cellMin, const float* cellMax, int levels, const float* point)
{
    float min[3], max[3];
    std::copy(cellMin, cellMin + 3, min);
    std::copy(cellMax, cellMax + 3, max);
    uint32_t key = 0;
    for (int level = 0; level < levels; ++level) key = key << 3 | static_cast<uint32_t>(StepToChild(min, max, point));
    return key;
}

// Leaves of a subtree, in walk order.
struct LeafLists {
    std::vector<Node*> leaves;  // every leaf
    std::vector<Node*> filled;  // the leaves holding vertices

    void Append(const LeafLists& other)
    {
        leaves.insert(leaves.end(), other.leaves.begin(), other.leaves.end());
        filled.insert(filled.end(), other.filled.begin(), other.filled.end());
    }
};

// What the steps of a build hand on.
struct OctreeBuild : LeafLists {
    int depth = 0;                    // the full depth
    TKZMLargeVector<int32_t> order;   // the reordered vertex list
    TKZMLargeVector<int32_t> spare;   // room to partition it
    // Per entry of `order`: the full-depth leaf below its leaf (FullDepthKey
    // from the leaf's cell; 0 in a leaf at the full depth).
    TKZMLargeVector<uint32_t> keys;
};

// True when `node` stays a leaf with the entries [first, end): at the full
// depth, or with too few entries to keep children after pruning.
bool GrowsAsLeaf(const OctreeBuild& build, const Node* node, int first, int end)
{
    return build.depth - node->depth <= 0 || end - first < kPruneBelowVertices;
}

// A subtree still to grow: its root and its entries of build.order.
struct GrowPiece {
    Node* node;
    int first, end;
};

// Gives each piece's node its entries, makes its eight children and
// partitions the entries stably among them: starts[p][c] to starts[p][c + 1]
// are child c's of piece p. No piece may grow as a leaf (GrowsAsLeaf).
// `onPool`: the slices of every piece go to the pool together.
void PartitionAmongChildren(const TVX_MeshRoot& mesh, const GrowPiece* pieces, size_t pieceCount, OctreeBuild& build,
                            bool onPool, std::array<int, 9>* starts)
{
    int32_t* order = build.order.data();
    uint32_t* keys = build.keys.data();
    int32_t* spare = build.spare.data();
    const float* positions = mesh.baseVertices.data;
    // Slices of each piece's entries, a piece's slices side by side: each
    // counts its entries' children, then puts them after those of the
    // slices before.
    struct Slice {
        int piece, first, end;
    };
    std::vector<Slice> slices;
    std::vector<CellCuts> cuts;
    cuts.reserve(pieceCount);
    for (size_t p = 0; p < pieceCount; ++p) {
        const GrowPiece& piece = pieces[p];
        piece.node->firstVertex = piece.first;
        piece.node->endVertex = piece.end;
        piece.node->Subdivide(piece.node->depth + 1);  // the eight children, no deeper
        cuts.emplace_back(piece.node->cellMin, piece.node->cellMax);
        for (int at = piece.first; at < piece.end; at += kPartitionSlice)
            slices.push_back({static_cast<int>(p), at, std::min(piece.end, at + kPartitionSlice)});
    }
    const int sliceCount = static_cast<int>(slices.size());
    std::vector<std::array<int, 8>> counts(slices.size());
    const auto forEachSlice = [&](auto&& body) {
        if (onPool) {
            TKZMForEachRange(sliceCount, [&](int firstSlice, int endSlice) {
                for (int slice = firstSlice; slice < endSlice; ++slice) body(slice);
            }, 1);
        } else {
            for (int slice = 0; slice < sliceCount; ++slice) body(slice);
        }
    };
    forEachSlice([&](int s) {
        const Slice& slice = slices[static_cast<size_t>(s)];
        const CellCuts& cut = cuts[static_cast<size_t>(slice.piece)];
        std::array<int, 8>& count = counts[static_cast<size_t>(s)];
        count.fill(0);
        for (int i = slice.first; i < slice.end; ++i) {
            keys[i] = static_cast<uint32_t>(ChildOf(cut, positions + static_cast<size_t>(order[i]) * 3));
            ++count[keys[i]];
        }
    });
    for (size_t s = 0; s < slices.size();) {
        const int p = slices[s].piece;
        size_t next = s;
        while (next < slices.size() && slices[next].piece == p) ++next;
        std::array<int, 9>& start = starts[static_cast<size_t>(p)];
        start[0] = pieces[static_cast<size_t>(p)].first;
        for (int c = 0; c < 8; ++c) {
            int at = start[static_cast<size_t>(c)];
            for (size_t k = s; k < next; ++k) at += std::exchange(counts[k][static_cast<size_t>(c)], at);
            start[static_cast<size_t>(c) + 1] = at;
        }
        s = next;
    }
    forEachSlice([&](int s) {
        const Slice& slice = slices[static_cast<size_t>(s)];
        std::array<int, 8>& at = counts[static_cast<size_t>(s)];
        for (int i = slice.first; i < slice.end; ++i) spare[at[keys[i]]++] = order[i];
    });
    forEachSlice([&](int s) {
        const Slice& slice = slices[static_cast<size_t>(s)];
        std::copy(spare + slice.first, spare + slice.end, order + slice.first);
    });
}

void GrowOverVertices(const TVX_MeshRoot& mesh, Node* node, int first, int end, OctreeBuild& build, LeafLists& lists,
                      bool onPool);

// Grows the subtrees of `pieces` (in walk order) side by side and gives
// `lists` their leaves in walk order. Pieces of many entries are split
// first, a level of pieces at a time (the level's slices on the pool
// together), until there are several pieces per slot for the workers to
// take as they come free; each piece then grows on one worker. Eight
// subtrees grown one per worker kept most of the pool waiting, and a
// figure's vertices crowd into a few of a node's children.
void GrowPiecesOnPool(const TVX_MeshRoot& mesh, std::vector<GrowPiece> pieces, int entries, OctreeBuild& build,
                      LeafLists& lists)
{
    const int most = std::max(kBuildGrain, entries / (2 * TKZMSlotCount(nullptr)));
    for (;;) {
        std::vector<GrowPiece> split;
        std::vector<bool> splits(pieces.size());
        for (size_t p = 0; p < pieces.size(); ++p) {
            const GrowPiece& piece = pieces[p];
            splits[p] = piece.end - piece.first > most && !GrowsAsLeaf(build, piece.node, piece.first, piece.end);
            if (splits[p]) split.push_back(piece);
        }
        if (split.empty()) break;
        std::vector<std::array<int, 9>> starts(split.size());
        PartitionAmongChildren(mesh, split.data(), split.size(), build, true, starts.data());
        std::vector<GrowPiece> next;
        next.reserve(pieces.size() + split.size() * 7);
        for (size_t p = 0, s = 0; p < pieces.size(); ++p) {
            if (!splits[p]) {
                next.push_back(pieces[p]);
                continue;
            }
            for (int c = 0; c < 8; ++c) next.push_back({pieces[p].node->children[c], starts[s][c], starts[s][c + 1]});
            ++s;
        }
        pieces = std::move(next);
    }
    std::vector<LeafLists> grown(pieces.size());
    TKZMRunJobsBalanced(nullptr, static_cast<int>(pieces.size()), [&](int p) {
        const GrowPiece& piece = pieces[static_cast<size_t>(p)];
        GrowOverVertices(mesh, piece.node, piece.first, piece.end, build, grown[static_cast<size_t>(p)], false);
    });
    for (const LeafLists& subtree : grown) lists.Append(subtree);
}

// Gives `node` the entries [first, end) of build.order and subdivides it only
// where the children survive pruning (above the full depth, at least
// kPruneBelowVertices vertices), partitioning the entries stably among the
// children; collects the leaves. The entries come in last listed first: a
// full-depth leaf gathers its vertices in list order and hands them out last
// first, and a pruned leaf hands out the full-depth leaves below it in walk
// order. `lists` gets the leaves; `onPool`: the calling thread may hand work
// to the pool (not from a worker).
void GrowOverVertices(const TVX_MeshRoot& mesh, Node* node, int first, int end, OctreeBuild& build, LeafLists& lists,
                      bool onPool)
{
    if (GrowsAsLeaf(build, node, first, end)) {
        node->firstVertex = first;
        node->endVertex = end;
        int32_t* order = build.order.data();
        uint32_t* keys = build.keys.data();
        const int below = build.depth - node->depth;
        lists.leaves.push_back(node);
        if (end > first) lists.filled.push_back(node);
        // Fewer than kPruneBelowVertices entries when below the full depth:
        // sorted by key in place, stably.
        for (int i = first; i < end; ++i) {
            const uint32_t key =
                below > 0 ? FullDepthKey(node->cellMin, node->cellMax, below, mesh.baseVertices.Element(order[i])) : 0;
            const int32_t vertex = order[i];
            int at = i;
            for (; at > first && keys[at - 1] > key; --at) {
                keys[at] = keys[at - 1];
                order[at] = order[at - 1];
            }
            keys[at] = key;
            order[at] = vertex;
        }
        return;
    }
    const GrowPiece whole{node, first, end};
    std::array<int, 9> start;
    PartitionAmongChildren(mesh, &whole, 1, build, onPool, &start);
    if (onPool && end - first > kPartitionSlice && TKZMSlotCount(nullptr) > 1) {
        std::vector<GrowPiece> children;
        for (int c = 0; c < 8; ++c) children.push_back({node->children[c], start[c], start[c + 1]});
        GrowPiecesOnPool(mesh, std::move(children), end - first, build, lists);
    } else {
        for (int c = 0; c < 8; ++c) GrowOverVertices(mesh, node->children[c], start[c], start[c + 1], build, lists, onPool);
    }
}

// Polygon ranges of the inner nodes: from their first child's start to their
// last child's end.
void SpanPolygonRanges(Node* node)
{
    if (!node->HasChildren()) return;
    for (Node* child : node->children) SpanPolygonRanges(child);
    node->firstPolygon = node->children[0]->firstPolygon;
    node->endPolygon = node->children[7]->endPolygon;
}

// Per polygon in a build: the lowest index among the leaves with vertices
// that its corners are in, or one of these.
constexpr int32_t kOwnerNone = -1;    // listed, no corner in a leaf
constexpr int32_t kOwnerListed = -2;  // listed, not looked at yet
constexpr int32_t kOwnerDone = -3;    // not listed, or placed

// kOwnerListed for every polygon of the visible list, kOwnerDone for the others.
TKZMLargeVector<int32_t> MarkListedPolygons(const TVX_MeshRoot& mesh)
{
    const int polygonCount = mesh.GetPolygonCount();
    TKZMLargeVector<int32_t> owner(static_cast<size_t>(polygonCount));
    TKZMForEachRange(polygonCount, [&](int first, int end) {
        std::fill(owner.begin() + first, owner.begin() + end, kOwnerDone);
    }, TKZMStreamGrain);
    // Slices of the list side by side; a polygon listed twice gets the same
    // mark from both (an atomic store, so the two do not race).
    const auto& listed = mesh.visiblePolygons;
    TKZMForEachRange(static_cast<int>(listed.size()), [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            const int32_t p = listed[static_cast<size_t>(i)];
            if (p >= 0 && p < polygonCount)
                std::atomic_ref<int32_t>(owner[static_cast<size_t>(p)]).store(kOwnerListed, std::memory_order_relaxed);
        }
    }, TKZMStreamGrain);
    return owner;
}

// Gives every polygon marked kOwnerListed the lowest `leafOf` among its
// corners (kOwnerNone for none).
void FindLowestLeaves(const TVX_MeshRoot& mesh, const int32_t* leafOf, int32_t* owner)
{
    const int vertexCount = mesh.GetVertexCount();
    TKZMForEachRange(mesh.GetPolygonCount(), [&](int first, int end) {
        for (int p = first; p < end; ++p) {
            if (owner[p] != kOwnerListed) continue;
            int32_t lowest = kOwnerNone;
            const int corners = mesh.vGetPolyN(p);
            for (int c = 0; c < corners; ++c) {
                const int v = mesh.vGetPolyV(p, c);
                if (v < 0 || v >= vertexCount) continue;
                if (leafOf[v] >= 0 && (lowest < 0 || leafOf[v] < lowest)) lowest = leafOf[v];
            }
            owner[p] = lowest;
        }
    }, kBuildGrain);
}

// Puts every listed polygon once into the leaf of the first full-depth leaf
// (walk order) holding one of its corners, in the order the full-depth leaf
// meets them (its vertices in list order, their polygons in table order),
// each full-depth leaf's polygons last met first; polygons with no corner in
// a leaf go last met first into the last full-depth leaf, before its own.
// Leaves and full-depth leaves share the walk order, so `owner` (per polygon
// the lowest index in build.filled among its corners' leaves, as the bounds
// pass notes it) names the leaf. Writes the reordered
// list to the front of visiblePolygons, the nodes' polygon ranges and the
// polygons' custom flags; marks the leftovers done in `owner`.
void PlacePolygons(TVX_MeshRoot& mesh, OctreeBuild& build, TKZMLargeVector<int32_t>& owner)
{
    auto& visible = mesh.visiblePolygons;
    const int polygonCount = mesh.GetPolygonCount();
    // Each filled leaf's count (sums: the same in any order), and whether
    // any polygon has no corner in a leaf, over slices of the polygons.
    std::vector<int32_t> counts(build.filled.size(), 0);
    std::atomic<bool> anyLeftover{false};
    TKZMForEachRange(polygonCount, [&](int first, int end) {
        // Neighbouring polygons mostly share a leaf: counted as runs.
        int32_t runLeaf = -1, run = 0;
        const auto addRun = [&] {
            if (run > 0)
                std::atomic_ref<int32_t>(counts[static_cast<size_t>(runLeaf)]).fetch_add(run, std::memory_order_relaxed);
        };
        bool leftover = false;
        for (int p = first; p < end; ++p) {
            const int32_t leaf = owner[static_cast<size_t>(p)];
            leftover |= leaf == kOwnerNone;
            if (leaf < 0) continue;
            if (leaf != runLeaf) {
                addRun();
                runLeaf = leaf;
                run = 0;
            }
            ++run;
        }
        addRun();
        if (leftover) anyLeftover = true;
    }, TKZMLightGrain);
    std::vector<int32_t> leftovers;
    if (anyLeftover)
        for (int32_t p : visible)
            if (p >= 0 && p < polygonCount && owner[static_cast<size_t>(p)] == kOwnerNone) {
                owner[static_cast<size_t>(p)] = kOwnerDone;
                leftovers.push_back(p);
                mesh.SetCustomPFlagToTrue(p);
            }
    std::reverse(leftovers.begin(), leftovers.end());

    // Ranges: each filled leaf's count, the leftovers in the last leaf.
    int32_t cursor = 0;
    size_t f = 0;
    for (Node* leaf : build.leaves) {
        leaf->firstPolygon = cursor;
        if (f < build.filled.size() && build.filled[f] == leaf) cursor += counts[f++];
        if (leaf == build.leaves.back()) cursor += static_cast<int32_t>(leftovers.size());
        leaf->endPolygon = cursor;
    }
    SpanPolygonRanges(mesh.GetOctree());

    int32_t* out = visible.data();
    const auto putLeftovers = [&](int32_t& at) {
        std::copy(leftovers.begin(), leftovers.end(), out + at);
        at += static_cast<int32_t>(leftovers.size());
    };
    const int filledCount = static_cast<int>(build.filled.size());
    // Leaves run side by side: `owner` stays as it is, and only a polygon's
    // own leaf touches its other entries (placed, flags).
    TKZMLargeVector<uint8_t> placed(static_cast<size_t>(polygonCount), 0);
    const int leafGrain = LeafGrain(build.filled.size(), build.keys.size() * TKZMMeshGrain / kBuildGrain);
    TKZMForEachRange(filledCount, [&](int firstLeaf, int endLeaf) {
        for (int l = firstLeaf; l < endLeaf; ++l) {
            const Node* leaf = build.filled[static_cast<size_t>(l)];
            const bool last = leaf == build.leaves.back();
            // The key of the last full-depth leaf, below the last leaf.
            const uint32_t lastKey = (1u << (3 * (build.depth - leaf->depth))) - 1;
            int32_t at = leaf->firstPolygon;
            // The full-depth leaves below, one run of equal keys each.
            for (int run = leaf->firstVertex; run < leaf->endVertex;) {
                const uint32_t key = build.keys[static_cast<size_t>(run)];
                int runEnd = run + 1;
                while (runEnd < leaf->endVertex && build.keys[static_cast<size_t>(runEnd)] == key) ++runEnd;
                if (last && key == lastKey) putLeftovers(at);
                const int32_t runStart = at;
                for (int i = runEnd - 1; i >= run; --i) {  // list order
                    const int v = mesh.visibleVertices[static_cast<size_t>(i)];
                    const int n = mesh.GetVertexPolygonCount(v);
                    const int32_t* polygons = mesh.GetVertexPolygons(v);
                    for (int k = 0; k < n; ++k) {
                        const int p = polygons[k];
                        if (owner[static_cast<size_t>(p)] != l || placed[static_cast<size_t>(p)]) continue;
                        placed[static_cast<size_t>(p)] = 1;
                        mesh.SetCustomPFlagToTrue(p);
                        out[at++] = p;
                    }
                }
                std::reverse(out + runStart, out + at);
                run = runEnd;
            }
            if (last && build.keys[static_cast<size_t>(leaf->endVertex - 1)] != lastKey) putLeftovers(at);
            KZM_ASSERT(at == leaf->endPolygon);
        }
    }, leafGrain);
    if (build.filled.empty() || build.filled.back() != build.leaves.back()) {
        int32_t at = build.leaves.back()->firstPolygon;
        putLeftovers(at);
    }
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
    StampOctreeBuildNumber();

    const int vertexCount = GetVertexCount();
    // Lists of only vertices of the mesh (as they are built) are read in
    // slices of the pool below; any other is read one entry after another.
    const bool listInRange = AllInRange(visibleVertices, vertexCount);
    float min[3] = {}, max[3] = {};
    bool first = true;
    if (listInRange)
        TKZMGrowBoxOverList(baseVertices.data, visibleVertices.data(), static_cast<int>(visibleVertices.size()), min, max,
                            first);
    else
        for (int32_t v : visibleVertices)
            if (v >= 0 && v < vertexCount) GrowBox(min, max, baseVertices.Element(v), first);
    for (int axis = 0; axis < 3; ++axis) {
        octree->cellMin[axis] = octree->vertexBoundsMin[axis] = min[axis];
        octree->cellMax[axis] = octree->vertexBoundsMax[axis] = max[axis];
    }
    TKZMForEachRange(static_cast<int>(visiblePolygons.size()), [&](int start, int end) {
        for (int i = start; i < end; ++i) SetCustomPFlagToFalse(visiblePolygons[static_cast<size_t>(i)]);
    }, TKZMLightGrain);
    const int depth = std::clamp(maxOctreeDepth, 0, kDeepestOctreeDepth);

    if (vertexCount == 0) {
        // Nothing to hand out or prune: the whole tree stays, the listed
        // polygons gathered in its last leaf.
        octree->Subdivide(depth);
        AddPolygonsToOctree(octree.get());
        GenerateBottomLevelOctreeNodeList(octree.get());
        OptimizeOctree_LinkNodesToItems();
        ClearOctreeFlags();
        RecalculateOctreePolyBoundsRecurse(octree.get(), nullptr, nullptr);
        return;
    }

    // The tree is grown only where it keeps children after pruning, but
    // every vertex, polygon and range ends where building the full-depth
    // tree, gathering into its leaves, handing the lists out leaf by leaf
    // and pruning would put them.
    OctreeBuild build;
    build.depth = depth;
    if (listInRange) {
        const int listed = static_cast<int>(visibleVertices.size());
        build.order.resize(visibleVertices.size());
        TKZMForEachRange(listed, [&](int from, int to) {
            for (int i = from; i < to; ++i)
                build.order[static_cast<size_t>(i)] = visibleVertices[static_cast<size_t>(listed - 1 - i)];
        }, TKZMStreamGrain);
    } else {
        build.order.reserve(visibleVertices.size());
        for (size_t i = visibleVertices.size(); i-- > 0;)
            if (visibleVertices[i] >= 0 && visibleVertices[i] < vertexCount) build.order.push_back(visibleVertices[i]);
    }
    build.spare.resize(build.order.size());
    build.keys.resize(build.order.size());
    GrowOverVertices(*this, octree.get(), 0, static_cast<int>(build.order.size()), build, build, true);
    memcpy_Multithread(visibleVertices.data(), build.order.data(), build.order.size() * sizeof(int32_t));
    TKZMLargeVector<int32_t> leafOfVertex(static_cast<size_t>(vertexCount));
    TKZMForEachRange(vertexCount, [&](int from, int to) {
        std::fill(leafOfVertex.begin() + from, leafOfVertex.begin() + to, -1);
    }, TKZMStreamGrain);
    // Leaves side by side: a vertex listed twice falls in the same leaf both
    // times (its key is its position's), so each entry has one writer.
    TKZMForEachRange(static_cast<int>(build.filled.size()), [&](int from, int to) {
        for (int l = from; l < to; ++l) {
            const Node* leaf = build.filled[static_cast<size_t>(l)];
            for (int i = leaf->firstVertex; i < leaf->endVertex; ++i)
                leafOfVertex[static_cast<size_t>(visibleVertices[static_cast<size_t>(i)])] = l;
        }
    }, kLeafGrain);
    // The bounds pass meets every polygon's corners: it finds the polygons'
    // leaves on the way.
    TKZMLargeVector<int32_t> owner = MarkListedPolygons(*this);
    ClearOctreeFlags();
    for (OctreeNode* leaf : build.leaves) ++leaf->geometryStamp;
    RecalculateLeafBounds(build.filled, leafOfVertex.data(), owner.data());
    PlacePolygons(*this, build, owner);
    leafNodes = std::move(build.leaves);
    OptimizeOctree_LinkNodesToItems();  // makes polygonLeaf anew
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
    StampOctreeBuildNumber();  // the leaves and their ranges are new
}

void TVX_MeshRoot::StampOctreeBuildNumber()
{
    static std::atomic<uint64_t> builds{0};
    octreeBuild = ++builds;
}

void TVX_MeshRoot::OptimizeOctree_LinkNodesToItems()
{
    polygonLeaf.resize(static_cast<size_t>(polygonCount));
    TKZMForEachRange(polygonCount, [&](int first, int end) {
        std::fill(polygonLeaf.begin() + first, polygonLeaf.begin() + end, -1);
    }, TKZMStreamGrain);
    // Leaves side by side. A polygon in the ranges of two leaves keeps the
    // later leaf, as a walk over the leaves in order leaves it: the larger
    // number wins each write.
    TKZMForEachRange(static_cast<int>(leafNodes.size()), [&](int first, int end) {
        for (int k = first; k < end; ++k) {
            const OctreeNode* leaf = leafNodes[static_cast<size_t>(k)];
            for (int i = std::max(leaf->firstPolygon, 0); i < leaf->endPolygon; ++i) {
                const int p = visiblePolygons[static_cast<size_t>(i)];
                if (p < 0 || p >= polygonCount) continue;
                std::atomic_ref<int32_t> entry(polygonLeaf[static_cast<size_t>(p)]);
                for (int32_t seen = entry.load(std::memory_order_relaxed);
                     seen < k && !entry.compare_exchange_weak(seen, k, std::memory_order_relaxed);) {
                }
            }
        }
    }, kLeafGrain);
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

// Polygons per slice of the bounds pass: a polygon costs some tens of
// nanoseconds, and a slice gathers boxes apart and merges them after, which
// on a small figure costs more than the pass. The slices do not depend on
// the number of slots, so the boxes grow in the same order on any.
constexpr int kBoundsSlice = 32768;

// The boxes of polygon p (its corners' resolved positions, its normal) and
// the leaves its corners are in (`leafOf`), each once; false for a polygon
// with no corner in a leaf.
bool PolygonBox(const TVX_MeshRoot& mesh, int p, const int32_t* leafOf, LeafBox& box, std::vector<int32_t>& ofPolygon,
                TVX_PolygonCorners& cornersOf)
{
    const int vertexCount = mesh.GetVertexCount();
    ofPolygon.clear();
    int32_t seenLast = -1;
    int corners = 0;
    const int32_t* vertex = cornersOf.Of(p, corners);
    for (int c = 0; c < corners; ++c) {
        const int w = vertex[c];
        if (w < 0 || w >= vertexCount) continue;
        const int32_t l = leafOf[w];
        // Most corners share the leaf of the corner before.
        if (l >= 0 && l != seenLast) {
            if (std::find(ofPolygon.begin(), ofPolygon.end(), l) == ofPolygon.end()) ofPolygon.push_back(l);
            seenLast = l;
        }
        GrowBox(box.vertexMin, box.vertexMax, mesh.resolvedVertices.Element(w), box.firstCorner);
    }
    if (ofPolygon.empty()) return false;
    if (p < mesh.polygonNormals.count) GrowBox(box.normalMin, box.normalMax, mesh.polygonNormals.Element(p), box.firstNormal);
    return true;
}

// Grows the boxes of the leaves that polygons [first, end) touch (boxOf(l)
// gives leaf l's) and notes each listed polygon's lowest leaf (see
// RecalculateLeafBounds).
template <class BoxOf>
void GrowLeafBoxes(const TVX_MeshRoot& mesh, int first, int end, const int32_t* leafOf, int32_t* lowestLeaf,
                   std::vector<int32_t>& ofPolygon, BoxOf&& boxOf)
{
    TVX_PolygonCorners cornersOf(mesh);
    for (int p = first; p < end; ++p) {
        LeafBox box;
        const bool touches = PolygonBox(mesh, p, leafOf, box, ofPolygon, cornersOf);
        if (lowestLeaf && lowestLeaf[p] == kOwnerListed)
            lowestLeaf[p] = touches ? *std::min_element(ofPolygon.begin(), ofPolygon.end()) : kOwnerNone;
        if (touches)
            for (int32_t l : ofPolygon) boxOf(l).Take(box);
    }
}

// The boxes of every leaf of `leaves` (each with a vertex range) as
// RecomputeLeafBounds gives them, in one pass over the polygons.
// `knownLeafOf`: the index in `leaves` of every vertex (-1 for none), or
// null to find them here. `lowestLeaf`: see RecalculateLeafBounds.
void RecomputeLeafBoundsByPolygons(TVX_MeshRoot& mesh, const std::vector<Node*>& leaves, const int32_t* knownLeafOf,
                                   int32_t* lowestLeaf)
{
    const int vertexCount = mesh.GetVertexCount();
    const int polygonCount = mesh.GetPolygonCount();
    const auto& visibleVertices = mesh.visibleVertices;
    TKZMLargeVector<int32_t> foundLeafOf;
    if (!knownLeafOf) {
        foundLeafOf.assign(static_cast<size_t>(vertexCount), -1);
        for (size_t l = 0; l < leaves.size(); ++l)
            for (int i = leaves[l]->firstVertex; i < leaves[l]->endVertex; ++i) {
                const int v = visibleVertices[static_cast<size_t>(i)];
                if (v >= 0 && v < vertexCount) foundLeafOf[static_cast<size_t>(v)] = static_cast<int32_t>(l);
            }
    }
    const int32_t* leafOf = knownLeafOf ? knownLeafOf : foundLeafOf.data();
    // Large-array memory: a box per leaf is some tens of kilobytes, fresh pages
    // on a first import otherwise.
    TKZMLargeVector<LeafBox> boxes(leaves.size());
    const int sliceCount = (polygonCount + kBoundsSlice - 1) / kBoundsSlice;
    if (sliceCount <= 1) {
        std::vector<int32_t> ofPolygon;
        GrowLeafBoxes(mesh, 0, polygonCount, leafOf, lowestLeaf, ofPolygon,
                      [&](int32_t l) -> LeafBox& { return boxes[static_cast<size_t>(l)]; });
    } else {
        // Slices of polygons in order; each gathers the boxes of the leaves
        // it touches, and the slices are merged in order. A worker keeps
        // boxes only for the leaves its slice touches (a slice meets few of
        // them), found through one index per leaf: scratch for a box per leaf
        // on every worker is fresh memory on a first import.
        std::vector<std::vector<std::pair<int32_t, LeafBox>>> found(static_cast<size_t>(sliceCount));
        struct Scratch {
            std::vector<int32_t> boxOf;     // per leaf: its entry in `boxes`, -1 while untouched
            std::vector<LeafBox> boxes;     // the touched leaves' boxes, in the order first touched
            std::vector<int32_t> touched;   // their leaves
            std::vector<int32_t> ofPolygon;
        };
        std::vector<Scratch> scratch(static_cast<size_t>(TKZMSlotCount(nullptr)));
        TKZMRunJobsBalanced(nullptr, sliceCount, 0, [&](int s, int worker) {
            Scratch& own = scratch[static_cast<size_t>(worker)];
            if (own.boxOf.size() != leaves.size()) own.boxOf.assign(leaves.size(), -1);
            const int end = std::min(polygonCount, (s + 1) * kBoundsSlice);
            GrowLeafBoxes(mesh, s * kBoundsSlice, end, leafOf, lowestLeaf, own.ofPolygon, [&](int32_t l) -> LeafBox& {
                int32_t& at = own.boxOf[static_cast<size_t>(l)];
                if (at < 0) {
                    at = static_cast<int32_t>(own.boxes.size());
                    own.boxes.emplace_back();
                    own.touched.push_back(l);
                }
                return own.boxes[static_cast<size_t>(at)];
            });
            auto& out = found[static_cast<size_t>(s)];
            out.reserve(own.touched.size());
            for (size_t i = 0; i < own.touched.size(); ++i) {
                out.emplace_back(own.touched[i], own.boxes[i]);
                own.boxOf[static_cast<size_t>(own.touched[i])] = -1;
            }
            own.touched.clear();
            own.boxes.clear();
        });
        for (const auto& sliceBoxes : found)
            for (const auto& [l, box] : sliceBoxes) boxes[static_cast<size_t>(l)].Take(box);
    }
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
    RecalculateLeafBounds(leaves, nullptr, nullptr);
}

void TVX_MeshRoot::RecalculateLeafBounds(const std::vector<OctreeNode*>& leaves, const int32_t* leafOfVertex,
                                         int32_t* lowestLeaf)
{
    EnsureVertexPolygons();
    // Each leaf's boxes depend on its own range only; the merge into the
    // ancestors is a union, done afterwards in leaf order.
    const int count = static_cast<int>(leaves.size());
    size_t vertices = 0;
    for (const OctreeNode* leaf : leaves) vertices += static_cast<size_t>(leaf->VertexRangeCount());
    // Most of the tree: one pass over the polygons in order is cheaper than
    // meeting every polygon once per vertex of every leaf it touches.
    if (vertices > 0 && vertices * 2 >= visibleVertices.size() && polygonCount > 0) {
        RecomputeLeafBoundsByPolygons(*this, leaves, leafOfVertex, lowestLeaf);
    } else {
        TKZMForEachRange(count, [&](int first, int end) {
            std::vector<int32_t> seen;
            for (int i = first; i < end; ++i) RecomputeLeafBounds(leaves[static_cast<size_t>(i)], seen);
        }, LeafGrain(leaves.size(), vertices));
        if (lowestLeaf) FindLowestLeaves(*this, leafOfVertex, lowestLeaf);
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
