/*
 * Narrows the polygons of an octree leaf to those that may land in a rectangle after a matrix
 * transform. Build orders a leaf's polygons along a space-filling curve and cuts them into runs
 * and the runs into groups; Fit puts a box round each, and Candidates tests groups first, then
 * their runs. Of rebuilds, refits or reuses the boxes attached to the leaf, so it has to come
 * before Candidates. During a dab, TVX_PickBoxesDab grows the boxes around moved corners instead,
 * and InvalidateLeafDisplay gives them the leaf's new stamp.
 */
#include "render/TVX_PickBoxes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include "mesh/TKZMPolyMesh.h"
#include "mesh/TVX_MeshRoot.h"

bool TVX_PickBoxes::enabled = true;

namespace pick_boxes {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The corners of a polygon: a polygon mesh's records read directly (the
// virtual accessors cost a call per corner), as picking reads them.
class Corners {
public:
    // The cast is made once here, so that reading a corner costs only a null test.
    explicit Corners(TVX_MeshRoot& mesh) : mesh(mesh), polyMesh(dynamic_cast<const TKZMPolyMesh*>(&mesh)) {}
    int Count(int polygon) const { return polyMesh ? polyMesh->GetPolygon(polygon).count : mesh.vGetPolyN(polygon); }
    int Vertex(int polygon, int corner) const
    {
        return polyMesh ? polyMesh->EffectiveVertex(polyMesh->GetPolygon(polygon).points[corner].v)
                        : mesh.vGetPolyV(polygon, corner);
    }
    // Fit stores this with the boxes and IsCurrent compares it, so switching welding on or off
    // makes them stale.
    bool Welding() const { return polyMesh && polyMesh->welded && !polyMesh->weldingSuspended; }

private:
    TVX_MeshRoot& mesh;
    const TKZMPolyMesh* polyMesh;
};

// Grows lo/hi by the corners of `polygon`; corners that are not numbers
// are passed over (a fan triangle holding one never hits). False when a
// corner lies outside the vertex array or is infinite.
bool GrowByPolygon(float* lo, float* hi, const Corners& corners, const float* positions, int vertexCount, int polygon)
{
    const int n = corners.Count(polygon);
    if (n < 3) return true;  // never tested
    bool bounded = true;
    for (int c = 0; c < n; ++c) {
        const int v = corners.Vertex(polygon, c);
        // The box is left half grown here; the false result makes Fit mark it unbounded, so its
        // extent is no longer used to reject anything.
        if (v < 0 || v >= vertexCount) return false;
        const float* p = positions + 3 * static_cast<size_t>(v);
        for (int axis = 0; axis < 3; ++axis) {
            // Both comparisons are false for a non-number, which therefore leaves the box
            // untouched.
            if (p[axis] < lo[axis]) lo[axis] = p[axis];
            if (p[axis] > hi[axis]) hi[axis] = p[axis];
            bounded = bounded && std::fabs(p[axis]) != kInfinity;
        }
    }
    return bounded;
}

// A 30-bit code along the Z curve for a point in [low, low + size] per axis
// (10 bits each); points that are not numbers go to 0.
uint32_t CurveCode(const float* point, const float* low, const float* size)
{
    uint32_t code = 0;
    for (int axis = 0; axis < 3; ++axis) {
        float t = size[axis] > 0.0f ? (point[axis] - low[axis]) / size[axis] : 0.0f;
        // Written as a negation so that a non-number, which fails every comparison, also becomes
        // 0.
        if (!(t >= 0.0f)) t = 0.0f;
        if (t > 1.0f) t = 1.0f;
        // The limits above keep q within 0 to 1023, the ten bits that the spreading below has room
        // for.
        uint32_t q = static_cast<uint32_t>(t * 1023.0f);
        // Spread the 10 bits to every third place.
        q = (q | (q << 16)) & 0x030000FFu;
        q = (q | (q << 8)) & 0x0300F00Fu;
        q = (q | (q << 4)) & 0x030C30C3u;
        // After this step bit n stands at place 3n: q = 3 (binary 11) has become 9 (binary 1001).
        // Shifting by the axis then interleaves x, y and z without overlap.
        q = (q | (q << 2)) & 0x09249249u;
        code |= q << axis;
    }
    return code;
}

// Per polygon of the mesh, its run in its leaf's boxes (-1 until that leaf
// has boxes): kept by the octree's root, so a dab finds the run of a
// polygon it moved in one read. A mesh whose root is its only leaf has none.
class RunIndex final : public TKZMOctreeNodeAttachment {
public:
    static RunIndex* Of(TVX_MeshRoot& mesh, bool make)
    {
        TVX_PickBoxes::Node* root = mesh.GetOctree();
        // A root without children is itself a leaf, and its one attachment slot belongs to that
        // leaf's boxes.
        if (!root || !root->HasChildren()) return nullptr;
        auto* index = dynamic_cast<RunIndex*>(root->attachment.get());
        if (!index && make) {
            auto made = std::make_unique<RunIndex>();
            index = made.get();
            root->attachment = std::move(made);
        }
        // A changed polygon count makes the stored runs meaningless, so all return to -1; GrowRun
        // answers a negative run by having the leaf's boxes rebuilt.
        if (index && index->runOf.size() != static_cast<size_t>(mesh.GetPolygonCount()))
            index->runOf.assign(static_cast<size_t>(mesh.GetPolygonCount()), -1);
        return index;
    }
    std::vector<int32_t> runOf;
};

}  // namespace pick_boxes

const TVX_PickBoxes& TVX_PickBoxes::Of(TVX_MeshRoot& mesh, Node& leaf)
{
    auto* boxes = dynamic_cast<TVX_PickBoxes*>(leaf.attachment.get());
    if (!boxes) {
        auto made = std::make_unique<TVX_PickBoxes>();
        boxes = made.get();
        leaf.attachment = std::move(made);
    }
    // Another range means other polygons, so the curve order has to be made again. With the same
    // range the order is kept and at most the extents are fitted anew, which saves the sort.
    if (boxes->firstPolygon != leaf.firstPolygon || boxes->endPolygon != leaf.endPolygon) {
        boxes->Build(mesh, leaf);
        return *boxes;
    }
    if (!IsCurrent(mesh, leaf)) boxes->Refit(mesh, leaf);
    return *boxes;
}

bool TVX_PickBoxes::IsCurrent(const TVX_MeshRoot& mesh, const Node& leaf)
{
    const auto* boxes = dynamic_cast<const TVX_PickBoxes*>(leaf.attachment.get());
    // The boxes hold only for the vertex array, vertex count, welding state and geometry stamp
    // they were fitted to; one difference is enough to require a refit.
    return boxes && boxes->firstPolygon == leaf.firstPolygon && boxes->endPolygon == leaf.endPolygon &&
           boxes->stamp == leaf.geometryStamp && boxes->positions == mesh.resolvedVertices.GetData() &&
           boxes->vertexCount == mesh.GetVertexCount() &&
           boxes->welding == pick_boxes::Corners(const_cast<TVX_MeshRoot&>(mesh)).Welding();
}

void TVX_PickBoxes::Grow(int run, const float* point)
{
    Box& box = runs[static_cast<size_t>(run)];
    // Most corners of a dab stay inside their run's box.
    if (point[0] >= box.lo[0] && point[0] <= box.hi[0] && point[1] >= box.lo[1] && point[1] <= box.hi[1] &&
        point[2] >= box.lo[2] && point[2] <= box.hi[2])
        return;
    // The group grows along with its run because Candidates drops a whole group on its box alone.
    // The early return above relies on the same rule: a point inside the run's box is inside the
    // group's too.
    Box* boxes[2] = {&box, &groups[static_cast<size_t>(run / kGroup)]};
    for (Box* grown : boxes)
        for (int axis = 0; axis < 3; ++axis) {
            if (point[axis] < grown->lo[axis]) grown->lo[axis] = point[axis];
            if (point[axis] > grown->hi[axis]) grown->hi[axis] = point[axis];
            if (std::fabs(point[axis]) == pick_boxes::kInfinity) grown->unbounded = true;
        }
}

void TVX_PickBoxes::Build(TVX_MeshRoot& mesh, const Node& leaf)
{
    using pick_boxes::kInfinity;
    ++builds;
    const pick_boxes::Corners corners(mesh);
    const float* positions = mesh.resolvedVertices.GetData();
    const int vertexCount = mesh.GetVertexCount();
    // A negative start is raised to 0 and an end below the start gives an empty range, so the
    // sizes below cannot go negative.
    const int first = std::max(leaf.firstPolygon, 0), end = std::max(leaf.endPolygon, first);
    // Each polygon's centre, then the curve through them: neighbours on the
    // curve are neighbours in space, so a run's box stays small.
    std::vector<std::array<float, 3>> centres(static_cast<size_t>(end - first));
    float low[3] = {kInfinity, kInfinity, kInfinity}, high[3] = {-kInfinity, -kInfinity, -kInfinity};
    for (int i = first; i < end; ++i) {
        // Here i is a place in visiblePolygons, not a polygon number; order stores such places as
        // well.
        const int polygon = mesh.visiblePolygons[static_cast<size_t>(i)];
        std::array<float, 3>& centre = centres[static_cast<size_t>(i - first)];
        centre = {0.0f, 0.0f, 0.0f};
        const int n = corners.Count(polygon);
        int counted = 0;
        for (int c = 0; c < n; ++c) {
            const int v = corners.Vertex(polygon, c);
            if (v < 0 || v >= vertexCount) continue;
            const float* p = positions + 3 * static_cast<size_t>(v);
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
            for (int axis = 0; axis < 3; ++axis) centre[static_cast<size_t>(axis)] += p[axis];
            ++counted;
        }
        for (int axis = 0; axis < 3; ++axis) {
            float& x = centre[static_cast<size_t>(axis)];
            // Without a usable corner the centre is a non-number: it fails the comparisons below,
            // so it does not disturb the bounds, and CurveCode sends it to 0.
            x = counted ? x / static_cast<float>(counted) : std::numeric_limits<float>::quiet_NaN();
            if (x < low[axis]) low[axis] = x;
            if (x > high[axis]) high[axis] = x;
        }
    }
    float size[3];
    // If no centre was usable, low is still above high, and the size becomes 0 instead of minus
    // infinity.
    for (int axis = 0; axis < 3; ++axis) size[axis] = high[axis] > low[axis] ? high[axis] - low[axis] : 0.0f;
    std::vector<std::pair<uint32_t, int32_t>> keyed(centres.size());
    for (size_t k = 0; k < centres.size(); ++k)
        keyed[k] = {pick_boxes::CurveCode(centres[k].data(), low, size),
                    static_cast<int32_t>(first + static_cast<int>(k))};
    // Equal codes fall back to the place in visiblePolygons, so the order is the same each time.
    std::sort(keyed.begin(), keyed.end());
    order.resize(keyed.size());
    for (size_t k = 0; k < keyed.size(); ++k) order[k] = keyed[k].second;
    if (pick_boxes::RunIndex* index = pick_boxes::RunIndex::Of(mesh, true))
        for (size_t k = 0; k < order.size(); ++k) {
            const int polygon = mesh.visiblePolygons[static_cast<size_t>(order[k])];
            if (polygon >= 0 && static_cast<size_t>(polygon) < index->runOf.size())
                index->runOf[static_cast<size_t>(polygon)] = static_cast<int32_t>(k / kRun);
        }
    // Both divisions round up so that a partly filled last run or group is kept: if kRun were 8,
    // 17 places would give (17 + 7) / 8 = 3 runs.
    runs.resize((order.size() + kRun - 1) / kRun);
    groups.resize((runs.size() + kGroup - 1) / kGroup);
    // The leaf's own values are stored, not the limited ones, because Of and IsCurrent compare
    // them with the leaf directly.
    firstPolygon = leaf.firstPolygon;
    endPolygon = leaf.endPolygon;
    // Fit comes last, since it walks order and fills runs and groups at the sizes set above.
    Fit(mesh, leaf);
}

void TVX_PickBoxes::Refit(TVX_MeshRoot& mesh, const Node& leaf)
{
    ++refits;
    Fit(mesh, leaf);
}

void TVX_PickBoxes::Fit(TVX_MeshRoot& mesh, const Node& leaf)
{
    const pick_boxes::Corners corners(mesh);
    positions = mesh.resolvedVertices.GetData();
    vertexCount = mesh.GetVertexCount();
    welding = corners.Welding();
    stamp = leaf.geometryStamp;
    const auto empty = [] {
        using pick_boxes::kInfinity;
        // Inverted limits let the first corner set both ends, and leave an untouched box
        // recognizable to MayMeet by lo above hi.
        return Box{{kInfinity, kInfinity, kInfinity}, {-kInfinity, -kInfinity, -kInfinity}, false};
    };
    const size_t count = order.size();
    for (size_t r = 0; r < runs.size(); ++r) {
        Box box = empty();
        for (size_t k = r * kRun; k < std::min(count, (r + 1) * kRun); ++k) {
            const int polygon = mesh.visiblePolygons[static_cast<size_t>(order[k])];
            if (!pick_boxes::GrowByPolygon(box.lo, box.hi, corners, positions, vertexCount, polygon))
                box.unbounded = true;
        }
        runs[r] = box;
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        Box box = empty();
        for (size_t r = g * kGroup; r < std::min(runs.size(), (g + 1) * kGroup); ++r) {
            const Box& run = runs[r];
            // One unbounded run makes its group unbounded, or the group's box could hide that run.
            // An empty run changes nothing, as its inverted limits lose every min and max.
            box.unbounded = box.unbounded || run.unbounded;
            for (int axis = 0; axis < 3; ++axis) {
                box.lo[axis] = std::min(box.lo[axis], run.lo[axis]);
                box.hi[axis] = std::max(box.hi[axis], run.hi[axis]);
            }
        }
        groups[g] = box;
    }
}

bool TVX_PickBoxes::MayMeet(const Box& box, const float* m, const TVX_Vector2& min, const TVX_Vector2& max)
{
    // This has to precede the empty test: a run whose corners all lie outside the vertex array is
    // unbounded but still has inverted limits.
    if (box.unbounded) return true;
    if (box.lo[0] > box.hi[0]) return false;  // no corner to hit
    const float rectMin[2] = {min.x, min.y}, rectMax[2] = {max.x, max.y};
    for (int a = 0; a < 2; ++a) {
        // Output coordinate a is m[12 + a] plus m[4 * axis + a] times each input coordinate, so
        // its range over the box is the sum of the ranges per axis.
        float lo = m[12 + a], hi = lo, magnitude = std::fabs(lo);
        for (int axis = 0; axis < 3; ++axis) {
            const float c = m[4 * axis + a];
            const float p = c * box.lo[axis], q = c * box.hi[axis];
            // A negative factor swaps the ends: c = -2 over 1 to 3 gives p = -2 and q = -6, so lo
            // takes -6 and hi takes -2.
            lo += std::min(p, q);
            hi += std::max(p, q);
            magnitude += std::max(std::fabs(p), std::fabs(q));
        }
        // A corner's transform rounds by a few parts in 10^7 of the terms'
        // magnitude, and so does this sum: 1e-5 of it covers both.
        const float slack = magnitude * 1e-5f;
        // When overflow or a non-number spoils the estimate, the box is kept as a candidate rather
        // than rejected.
        if (!std::isfinite(slack)) return true;
        if (hi + slack < rectMin[a] || lo - slack > rectMax[a]) return false;
    }
    return true;
}

// Appends places in visiblePolygons, not polygon numbers. The result may hold polygons that miss
// the rectangle, since whole runs are taken.
void TVX_PickBoxes::Candidates(const float* m, const TVX_Vector2& min, const TVX_Vector2& max,
                               std::vector<int32_t>& out) const
{
    const size_t start = out.size();
    const size_t count = order.size();
    for (size_t g = 0; g < groups.size(); ++g) {
        if (!MayMeet(groups[g], m, min, max)) continue;
        for (size_t r = g * kGroup; r < std::min(runs.size(), (g + 1) * kGroup); ++r) {
            if (!MayMeet(runs[r], m, min, max)) continue;
            out.insert(out.end(), order.begin() + static_cast<std::ptrdiff_t>(r * kRun),
                       order.begin() + static_cast<std::ptrdiff_t>(std::min(count, (r + 1) * kRun)));
        }
    }
    // Only the part added by this call is sorted, from curve order back to ascending places; what
    // out held before stays as it was.
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
}

TVX_PickBoxesDab::TVX_PickBoxesDab(TVX_MeshRoot& mesh)
    : mesh(mesh), state(mesh.leafNodes.size(), 0), growing(mesh.leafNodes.size(), nullptr),
      positions(mesh.resolvedVertices.GetData()), vertexCount(mesh.GetVertexCount())
{
    if (pick_boxes::RunIndex* index = pick_boxes::RunIndex::Of(mesh, false)) {
        runOf = index->runOf.data();
        // The smaller size bounds reads from both runOf and polygonLeaf with one comparison.
        polygonCount = std::min(index->runOf.size(), mesh.polygonLeaf.size());
    }
    // Without an index no boxes grow: every leaf is left to be refit.
    if (!runOf) std::fill(state.begin(), state.end(), 2);
}

TVX_PickBoxes* TVX_PickBoxesDab::Growing(int leaf)
{
    // Per leaf, 0 means undecided, 1 that its boxes grow with the dab, and 2 that they are left
    // for Of to refit or rebuild. The answer is kept, so IsCurrent runs at most once per leaf.
    char& decided = state[static_cast<size_t>(leaf)];
    if (decided == 0) {
        Node* node = mesh.leafNodes[static_cast<size_t>(leaf)];
        decided = runOf && TVX_PickBoxes::IsCurrent(mesh, *node) ? 1 : 2;
        if (decided == 1) growing[static_cast<size_t>(leaf)] = static_cast<TVX_PickBoxes*>(node->attachment.get());
    }
    return decided == 1 ? growing[static_cast<size_t>(leaf)] : nullptr;
}

void TVX_PickBoxesDab::Moved(int vertex)
{
    if (!runOf || vertex < 0 || vertex >= vertexCount) return;
    const int around = mesh.GetVertexPolygonCount(vertex);
    const int32_t* polygons = mesh.GetVertexPolygons(vertex);
    const int32_t* leafOf = mesh.polygonLeaf.data();
    for (int k = 0; k < around; ++k) {
        const int polygon = polygons[k];
        // The cast turns a negative polygon number into a huge one, so this single test rejects
        // both ends.
        if (static_cast<size_t>(polygon) < polygonCount) Moved(polygon, leafOf[polygon], vertex);
    }
}

void TVX_PickBoxesDab::GrowRun(int leaf, int run, int vertex)
{
    TVX_PickBoxes* boxes = Growing(leaf);
    if (!boxes) return;
    if (run < 0 || static_cast<size_t>(run) >= boxes->runs.size()) {
        // Not a polygon of these boxes after all: they are made anew.
        boxes->endPolygon = -2;
        // State 2 stops further growing and restamping in this dab, while the -2 above cannot
        // match the leaf's range, so Of rebuilds.
        state[static_cast<size_t>(leaf)] = 2;
        return;
    }
    if (vertex < 0 || vertex >= vertexCount) return;
    // The position is read at this moment, so the vertex must already have been moved. The old
    // position stays inside the box, which can become loose but not too small.
    boxes->Grow(run, positions + 3 * static_cast<size_t>(vertex));
}

void TVX_PickBoxesDab::InvalidateLeafDisplay(int leaf)
{
    if (leaf < 0 || static_cast<size_t>(leaf) >= state.size()) return;
    // Decided before the display is invalidated, while the leaf still has the stamp its boxes were
    // fitted to; a leaf first seen here would otherwise look stale.
    TVX_PickBoxes* boxes = Growing(leaf);
    Node* node = mesh.leafNodes[static_cast<size_t>(leaf)];
    mesh.InvalidateOctreeNodeDisplay(node, false);
    // The boxes fitted the positions before the dab and grow by every corner
    // it moved: they fit the new stamp.
    if (boxes && state[static_cast<size_t>(leaf)] == 1) boxes->stamp = node->geometryStamp;
}
