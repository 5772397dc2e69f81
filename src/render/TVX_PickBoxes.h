#pragma once
// TVX_PickBoxes: finer boxes for picking inside one octree leaf.
//
// A leaf of a large mesh holds thousands of polygons, and the pointer is over
// a handful of them. The leaf's polygons are ordered along a space-filling
// curve through their centres and cut into runs of kRun, the runs into groups
// of kGroup; every run and group keeps the box of its polygons' corners.
// Picking projects a group's or run's box to the screen and tests the
// polygons of only the runs whose box can meet the pick box.
//
// Exactness: a box is dropped only when no point inside it can reach the pick
// box through the matrix, with a margin far above the rounding of the corner
// transform, so every polygon the per-polygon box test keeps is a candidate;
// candidates come back in their order in the leaf, so the same polygon wins
// every tie.
//
// Currency: the boxes belong to the leaf (its attachment) and record the
// leaf's geometry stamp. Whoever moves vertices invalidates the display of
// the leaves holding them or has the octree's boxes recomputed, either of
// which advances the stamp; the next pick then refits the boxes from the
// positions as they are (the order is kept until the octree is rebuilt). A
// changed position array or weld state refits as well.
//
// Threads: the GUI thread (picking); nothing here is read by workers.

#include <cstdint>
#include <vector>

#include "core/KZMMath.h"
#include "mesh/TKZMOctreeNode.h"

class TVX_MeshRoot;

class TVX_PickBoxes final : public TKZMOctreeNodeAttachment {
public:
    using Node = TKZMOctreeNode<int>;

    // Polygons per run and runs per group: a box test costs about what one
    // polygon's box test does, so a leaf of n polygons is searched in about
    // n / 256 + 2 x 16 box tests and the polygons of the few runs met.
    static constexpr int kRun = 16;
    static constexpr int kGroup = 16;
    // Leaves with fewer polygons are searched polygon by polygon.
    static constexpr int kFewestPolygons = 4 * kRun;

    // Off: picking tests every polygon of the leaves it meets (tests and the
    // benchmarks compare the two). On by default.
    static bool enabled;

    // Whether picking in `leaf` goes through boxes (enabled and large enough).
    static bool Used(const Node& leaf) { return enabled && leaf.PolygonRangeCount() >= kFewestPolygons; }

    // The boxes of `leaf` of `mesh` (a leaf of its octree), current for the
    // positions as they are now: made when missing, refit when the leaf's
    // geometry stamp, its polygon range, the position array or the weld state
    // changed since they were fitted.
    static const TVX_PickBoxes& Of(TVX_MeshRoot& mesh, Node& leaf);

    // Appends to `out`, ascending, the positions in mesh.visiblePolygons of
    // the leaf's polygons whose box may meet the rectangle [min, max] through
    // the screen matrix m (x and y of p x m, no division by w).
    void Candidates(const float* m, const TVX_Vector2& min, const TVX_Vector2& max, std::vector<int32_t>& out) const;

    // Whether the boxes of `leaf` exist and fit the positions as they are
    // (nothing invalidated the leaf since they were fitted).
    static bool IsCurrent(const TVX_MeshRoot& mesh, const Node& leaf);

    // How many times boxes were refit and made, process-wide (tests).
    static inline uint64_t refits = 0;
    static inline uint64_t builds = 0;

private:
    friend class TVX_PickBoxesDab;
    // The box of some polygons' corners. Empty (lo > hi) when none has a
    // corner that is a number; unbounded when a corner is infinite or outside
    // the vertex array: such a box always meets.
    struct Box {
        float lo[3], hi[3];
        bool unbounded;
    };

    // Grows the box of run `run` and its group by a point (not a number:
    // nothing).
    void Grow(int run, const float* point);
    void Build(TVX_MeshRoot& mesh, const Node& leaf);
    void Refit(TVX_MeshRoot& mesh, const Node& leaf);
    // The boxes from the positions as they are, in the order kept.
    void Fit(TVX_MeshRoot& mesh, const Node& leaf);
    static bool MayMeet(const Box& box, const float* m, const TVX_Vector2& min, const TVX_Vector2& max);

    std::vector<int32_t> order;  // positions in visiblePolygons, along the curve
    std::vector<Box> runs;       // the box of order[kRun r .. kRun r + kRun)
    std::vector<Box> groups;     // the box of runs[kGroup g .. kGroup g + kGroup)
    // What the boxes were fitted to.
    int32_t firstPolygon = -1, endPolygon = -1;
    uint32_t stamp = 0;
    const float* positions = nullptr;
    int32_t vertexCount = 0;
    bool welding = false;
};

// Keeps the boxes of a mesh's leaves current through one dab of a stroke,
// without refitting whole leaves: the dab reports every vertex it moved and
// invalidates the display of the leaves holding their polygons through here.
// Boxes that were current before the dab grow by the moved corners and stay
// current; others are refit whole at the next pick. Every vertex the dab
// moved must be reported before the next pick (or its leaves invalidated
// some other way), and a leaf's boxes decide whether they grow when the leaf
// is first met, so a vertex is reported before its leaves are invalidated.
class TVX_PickBoxesDab {
public:
    using Node = TKZMOctreeNode<int>;
    // `mesh` has its octree, polygonLeaf and vertex-to-polygons table; the
    // dab's vertices have moved.
    explicit TVX_PickBoxesDab(TVX_MeshRoot& mesh);
    // `vertex` moved: the boxes of every polygon around it grow to its place.
    void Moved(int vertex);
    // Corner `vertex` of `polygon` (in leafNodes[leaf]) moved: the same for
    // one polygon, for a dab that walks the polygons around its vertices
    // anyway. Inline: most calls find the run just grown by the same vertex.
    void Moved(int polygon, int leaf, int vertex)
    {
        if (static_cast<size_t>(polygon) >= polygonCount || static_cast<size_t>(leaf) >= state.size() ||
            state[static_cast<size_t>(leaf)] == 2)
            return;
        const int32_t run = runOf[polygon];
        if (run == lastRun && leaf == lastLeaf && vertex == lastVertex) return;
        lastRun = run;
        lastLeaf = leaf;
        lastVertex = vertex;
        GrowRun(leaf, run, vertex);
    }
    // Invalidates the display of leafNodes[leaf] (mesh.InvalidateOctreeNodeDisplay)
    // for the dab's moves; its boxes stay current when they were.
    void InvalidateLeafDisplay(int leaf);

private:
    // The boxes of a leaf that grow through this dab, or null (decided when
    // the leaf is first met).
    TVX_PickBoxes* Growing(int leaf);
    void GrowRun(int leaf, int run, int vertex);
    TVX_MeshRoot& mesh;
    const int32_t* runOf = nullptr;  // per polygon: its run in its leaf's boxes, or -1; null when there is no index
    size_t polygonCount = 0;         // entries of runOf
    std::vector<char> state;         // per leaf: 0 not met yet, 1 growing, 2 left to be refit
    std::vector<TVX_PickBoxes*> growing;  // per leaf in state 1: its boxes
    const float* positions = nullptr;
    int32_t vertexCount = 0;
    int32_t lastLeaf = -1, lastRun = -1, lastVertex = -1;  // grown last
};
