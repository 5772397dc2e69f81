// Subdivision levels: level 0 from the editable mesh, further levels by
// splitting edges, their normals, smoothing, visible lists and the carrying
// of per-vertex arrays up through the parent tables.
//
// Subdivide runs on the worker pool and gives the same level, index for
// index, as a walk over the polygons in order that makes each midpoint the
// first time a polygon splits its edge: every split corner first learns which
// corner met its edge (or its pair of texture vertices) first, then each
// polygon counts what it makes, and the running totals place every new
// vertex, texture vertex and quad before any is written.
#include "render/subd/TVX_SubDMesh.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "core/KZMErrors.h"
#include "core/KZMMath.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "mesh/TKZMParallel.h"
#include "render/subd/TVX_SubDController.h"
#include "scene/TVX_Mesh.h"

namespace subd_mesh {

// Polygons per slice of the level passes: each polygon is some tens of
// nanoseconds of work.
constexpr int kPolygonGrain = 4096;
// Progress is reported once per this many polygons of the level below, as
// the level is made (the progress hook runs on the calling thread only, so
// the making goes in batches of many such steps, each batch on the pool).
constexpr int kProgressPolygons = 1000;
// 64000 polygons, or about 16 slices of kPolygonGrain, so that one batch still gives several
// threads work.
constexpr int kProgressBatch = 64 * kProgressPolygons;

// A triangle is stored as a quad whose last two corners are the same vertex. Loops over edges must
// wrap at this count, or a triangle would gain an edge of no length from corner 2 to corner 3.
int CornerCount(const SubDQuad& q) { return q.v[2] == q.v[3] ? 3 : 4; }

// Running totals on the pool: out[i] = sum of value(j) for j < i; returns the
// sum of all. The slices' sums are combined in slice order, so the result
// does not depend on the number of threads.
template <class Value>
int64_t ExclusiveScan(int count, Value value, int32_t* out)
{
    if (count <= 0) return 0;
    constexpr int kBlock = 65536;
    const int blocks = (count + kBlock - 1) / kBlock;
    // One place more than there are blocks: the sum of block b goes to place b + 1, so after the
    // running addition place b holds where block b starts and the last place holds the total. A
    // count of 150000 makes 3 blocks.
    std::vector<int64_t> sums(static_cast<size_t>(blocks) + 1, 0);
    TKZMForEachIndex(blocks, [&](int b) {
        int64_t sum = 0;
        for (int i = b * kBlock, end = std::min(count, (b + 1) * kBlock); i < end; ++i) sum += value(i);
        sums[static_cast<size_t>(b) + 1] = sum;
    }, 1);
    for (int b = 0; b < blocks; ++b) sums[static_cast<size_t>(b) + 1] += sums[static_cast<size_t>(b)];
    // Tested before the second pass narrows the sums to 32 bits. The values are counts and not
    // negative, so no partial sum exceeds the total. The exception ends in Subdivide's handler,
    // which treats it like a failed allocation.
    if (sums.back() > std::numeric_limits<int32_t>::max()) throw std::bad_alloc();
    TKZMForEachIndex(blocks, [&](int b) {
        int64_t sum = sums[static_cast<size_t>(b)];
        for (int i = b * kBlock, end = std::min(count, (b + 1) * kBlock); i < end; ++i) {
            out[i] = static_cast<int32_t>(sum);
            // The second call for the same index, after the one in the first pass. `value` must
            // give the same answer both times and change nothing, or the blocks would no longer
            // join up.
            sum += value(i);
        }
    }, 1);
    return sums.back();
}

// For every keyed corner of 4 x polygons corners (key(i, lower, higher)
// false: the corner has none), the first corner, in index order, with the
// same key: a pair table of one row per lower index filled on the pool.
// Rows are sorted, so the placing order of the threads does not matter.
template <class Key>
void FindFirstCorners(int polygons, int rows, Key key, int32_t* first)
{
    const int corners = polygons * 4;
    // Decides between atomic and plain increments of the row counters. The plain form is right
    // only while a single thread runs the counting and placing passes.
    const bool pooled = TKZMSlotCount(nullptr) > 1 && polygons >= 2 * kPolygonGrain;
    struct Entry {
        int32_t higher;
        int32_t corner;
    };
    // Counts go one place up, at lower + 1, so the running addition turns them into row starts.
    // With three rows and lower indices 0, 0 and 2 the counts are 0, 2, 0, 1 and the starts 0, 2,
    // 2, 3: row 1 is empty, and row 2 holds entry 2 only.
    std::vector<int32_t> start(static_cast<size_t>(rows) + 1, 0);
    const auto bump = [pooled](int32_t& counter) {
        return pooled ? std::atomic_ref<int32_t>(counter).fetch_add(1, std::memory_order_relaxed) : counter++;
    };
    TKZMForEachRange(polygons, [&](int from, int to) {
        int32_t lower, higher;
        for (int i = from * 4; i < to * 4; ++i)
            if (key(i, lower, higher)) bump(start[static_cast<size_t>(lower) + 1]);
    }, kPolygonGrain);
    for (int r = 0; r < rows; ++r) start[static_cast<size_t>(r) + 1] += start[static_cast<size_t>(r)];
    // A copy that moves forward as entries are placed; `start` must stay as it is, because the
    // sorting pass still needs the row limits. `key` has to answer the same here as in the
    // counting pass, or entries would run into the next row.
    std::vector<int32_t> next(start.begin(), start.end() - 1);
    TKZMLargeVector<Entry> entries(static_cast<size_t>(start.back()));
    TKZMForEachRange(polygons, [&](int from, int to) {
        int32_t lower, higher;
        for (int i = from * 4; i < to * 4; ++i)
            if (key(i, lower, higher)) entries[static_cast<size_t>(bump(next[static_cast<size_t>(lower)]))] = {higher, i};
    }, kPolygonGrain);
    (void)corners;
    TKZMForEachRange(rows, [&](int from, int to) {
        for (int r = from; r < to; ++r) {
            Entry* begin = entries.data() + start[static_cast<size_t>(r)];
            Entry* end = entries.data() + start[static_cast<size_t>(r) + 1];
            if (end - begin > 1)
                std::sort(begin, end, [](const Entry& a, const Entry& b) {
                    // Brings equal pairs together with the smallest corner index at the front, so
                    // the head of each group is the corner that a walk over the polygons in order
                    // would meet first.
                    return a.higher != b.higher ? a.higher < b.higher : a.corner < b.corner;
                });
            for (Entry* e = begin; e < end;) {
                const Entry* group = e;
                // Every member of the group, the head included, gets the head's corner, so a
                // corner is the first of its edge exactly when first[i] == i. An edge used by
                // three or more polygons still forms one group. Corners without a key are not
                // written, so callers must not read their places.
                for (; e < end && e->higher == group->higher; ++e) first[e->corner] = group->corner;
            }
        }
    }, TKZMLightGrain);
}

void Average(float* out, const float* a, const float* b, int components)
{
    for (int k = 0; k < components; ++k) out[k] = (a[k] + b[k]) * 0.5f;
}

void WarnNoMemory(int level)
{
    OS.WarningMessage("Not enough memory to build subdivision level %d; it was left out", level);
}

}  // namespace subd_mesh

TVX_SubDMesh::TVX_SubDMesh() = default;

TVX_SubDMesh::~TVX_SubDMesh()
{
    // The property holds a bare pointer into `parents`, whose storage goes once this body has
    // ended, so it is cleared first.
    SetPropertyPtr(kParentProperty, nullptr);
    // Borrowed positions belong to the highest level; freeing them here as well would release the
    // same block twice.
    if (!arraysBorrowed) KZMfree(interpolatedPositions);
}

// ---- Owner ------------------------------------------------------------------------------------

void TVX_SubDMesh::InitializeFromSource(TVX_Mesh* mesh)
{
    SetOwnerMesh(mesh);
    if (mesh) {
        // The bounds come from the editable mesh and are not measured here. Midpoints and centres
        // are averages of existing vertices, so they cannot leave a box that encloses those
        // vertices.
        for (int axis = 0; axis < 3; ++axis) {
            boundsMin[axis] = mesh->boundsMin[axis];
            boundsMax[axis] = mesh->boundsMax[axis];
            boundsMinCopy[axis] = mesh->boundsMinCopy[axis];
            boundsMaxCopy[axis] = mesh->boundsMaxCopy[axis];
            worldBoundsMin[axis] = mesh->worldBoundsMin[axis];
            worldBoundsMax[axis] = mesh->worldBoundsMax[axis];
        }
        boundsDiagonal = mesh->boundsDiagonal;
    }
    InvalidateAllInOSpace();
}

TKZMMaterialMapSource* TVX_SubDMesh::GetCurrentChannelMapFromPolygon(TVX_Viewport* viewport, int polygon)
{
    // A level stores no materials or layers of its own. Each quad carries in basePolygon the index
    // of the editable polygon it came from, and this query and those below pass that index to the
    // owner. Without an owner they answer null, 0, false or -1. The polygon index itself is not
    // checked.
    TVX_Mesh* owner = GetOwnerMesh();
    return owner ? owner->GetCurrentChannelMapFromPolygon(viewport, quads[polygon].basePolygon) : nullptr;
}

TKZMMaterialMapSource* TVX_SubDMesh::GetColorMapFromPolygon(TVX_Viewport* viewport, int polygon)
{
    TVX_Mesh* owner = GetOwnerMesh();
    return owner ? owner->GetColorMapFromPolygon(viewport, quads[polygon].basePolygon) : nullptr;
}

uint32_t TVX_SubDMesh::GetPolyLayerFlags(int polygon) const
{
    const TVX_Mesh* owner = GetOwnerMesh();
    return owner ? owner->GetPolyLayerFlags(quads[polygon].basePolygon) : 0;
}

bool TVX_SubDMesh::TestPolyLayerFlag(int polygon, uint32_t flag) const
{
    const TVX_Mesh* owner = GetOwnerMesh();
    return owner && owner->TestPolyLayerFlag(quads[polygon].basePolygon, flag);
}

int TVX_SubDMesh::GetPolyM(int polygon) const
{
    const TVX_Mesh* owner = GetOwnerMesh();
    return owner ? owner->vGetPolyM(quads[polygon].basePolygon) : -1;
}

bool TVX_SubDMesh::IsPolyHidden(int polygon) const
{
    const TVX_Mesh* owner = GetOwnerMesh();
    return owner && owner->IsPolyHidden(quads[polygon].basePolygon);
}

bool TVX_SubDMesh::IsPolyLocked(int polygon) const
{
    const TVX_Mesh* owner = GetOwnerMesh();
    return owner && owner->IsPolyLocked(quads[polygon].basePolygon);
}

bool TVX_SubDMesh::IsPolyLockedOrHidden(int polygon) const
{
    const TVX_Mesh* owner = GetOwnerMesh();
    return owner && owner->IsPolyLockedOrHidden(quads[polygon].basePolygon);
}

int TVX_SubDMesh::vGetPolyVertices(int polygon, int32_t* vertices, int capacity) const
{
    const SubDQuad& q = quads[polygon];
    const int n = subd_mesh::CornerCount(q);
    for (int c = 0; c < std::min(n, capacity); ++c) vertices[c] = q.v[c];
    // The full corner count, even when `capacity` was smaller and fewer were written, so a caller
    // can tell that its array was too short. A triangle reports 3; its repeated corner is not
    // listed.
    return n;
}

// ---- Counts and build ---------------------------------------------------------------------------

void TVX_SubDMesh::SetPolygonCount(int n)
{
    n = std::max(n, 0);
    TVX_MeshRoot::SetPolygonCount(n);
    quads.Resize(n);
    // Whether the quads get texture indices depends on the texture vertex count at this moment, so
    // both builders set that count before the polygon count. In the other order quadUVs could be
    // missing while they write through it.
    if (GetTVertexCount() > 0)
        quadUVs.Resize(n);
    else
        quadUVs.Free();
    customMarks.Free();
    customMarks.Resize(n);
    if (n > 0) std::memset(customMarks.Data(), 0, static_cast<size_t>(n));
    SetMaxOctreeDepth(GetIdealOctreeDepth());
}

void TVX_SubDMesh::AfterRawBuild()
{
    // The order matters: the base step provides the resolved positions that the normals read, and
    // the vertex normals are summed through the vertex-to-polygon table, so both must be ready
    // before RecalculateNormals.
    TVX_MeshRoot::AfterRawBuild();
    BuildVisiblePolygons(false);
    BuildVertexPolygons();
    RecalculateNormals(true);
    BuildOctree();
}

// Publishes the address of the array, not a copy. It has to be called again after `parents` is
// resized or freed, or the property would point at released memory. Level 0 has an empty table and
// stores null.
void TVX_SubDMesh::StoreParentTable() { SetPropertyPtr(kParentProperty, parents.Count() ? parents.Data() : nullptr); }

bool TVX_SubDMesh::CreateFromMesh(TVX_Mesh* mesh)
{
    if (!mesh) return false;
    try {
        level = 0;
        InitializeFromSource(mesh);
        // The selection below is read from these lists, so they have to be brought up to date
        // first.
        if (!mesh->AreSelectedListsValid()) mesh->BuildSelectedVerticesAndPolygons2(true, false);
        const int polygonCount = mesh->GetPolygonCount();
        // Starts with every polygon marked. Only when there is a selection are the marks cleared
        // and set for the selected polygons, so an empty selection converts the whole mesh.
        std::vector<uint8_t> converted(static_cast<size_t>(polygonCount), 1);
        if (mesh->GetSelectedPolygonCount() > 0) {
            std::fill(converted.begin(), converted.end(), 0);
            for (int p : mesh->GetSelectedPolygons())
                if (p >= 0 && p < polygonCount) converted[static_cast<size_t>(p)] = 1;
        }
        // All vertices are copied, also those that only unconverted polygons use, so a vertex has
        // the same index here as in the editable mesh. Interpolate_VArray_From_Base relies on that
        // when it copies base arrays straight to the front of a level's array.
        const int vertices = mesh->GetVertexCount();
        const int textureCount = mesh->GetTVertexCount();
        SetVertexCount(vertices);
        memcpy_Multithread(baseVertices.data, mesh->resolvedVertices.data,
                           std::min(baseVertices.GetByteSize(), mesh->resolvedVertices.GetByteSize()));
        // At least one texture vertex is kept, so SetPolygonCount allocates quadUVs and index 0 is
        // valid. That index also stands in for corners whose own texture index is out of range.
        SetTVertexCount(std::max(textureCount, 1));
        if (textureCount > 0)
            memcpy_Multithread(textureVertices.data, mesh->textureVertices.data, textureVertices.GetByteSize());
        else
            textureVertices.Element(0)[0] = textureVertices.Element(0)[1] = 0.0f;
        int64_t total = 0;
        for (int p = 0; p < polygonCount; ++p) {
            const int n = mesh->vGetPolyN(p);
            // A polygon of n corners becomes a fan of 1 + (n - 3) / 2 quads: one for 3 or 4
            // corners, two for 5 or 6, three for 7. The filling loop below must arrive at the same
            // number, since `quads` is sized from this total. Polygons with fewer than 3 corners
            // are dropped in both passes.
            if (converted[static_cast<size_t>(p)] && n >= 3) total += 1 + (n - 3) / 2;
        }
        if (total > std::numeric_limits<int32_t>::max()) throw std::bad_alloc();
        SetPolygonCount(static_cast<int>(total));
        int q = 0;
        for (int p = 0; p < polygonCount; ++p) {
            const int n = mesh->vGetPolyN(p);
            if (!converted[static_cast<size_t>(p)] || n < 3) continue;
            const auto corner = [&](int c, int& v, int& t) {
                v = mesh->vGetPolyV(p, c);
                t = mesh->vGetPolyVT(p, c);
                if (t < 0 || t >= textureCount) t = 0;
            };
            for (int k = 0; k <= (n - 3) / 2; ++k) {
                SubDQuad& quad = quads[q];
                SubDQuadUVs& uvs = quadUVs[q];
                // Each quad joins corner 0 to the next three corners, and the last index is held
                // at n - 1. A pentagon gives 0, 1, 2, 3 and then 0, 3, 4, 4, whose repeated corner
                // makes it a triangle. A plain triangle gives 0, 1, 2, 2.
                const int index[4] = {0, 2 * k + 1, 2 * k + 2, std::min(2 * k + 3, n - 1)};
                for (int c = 0; c < 4; ++c) corner(index[c], quad.v[c], uvs.vt[c]);
                quad.basePolygon = p;
                ++q;
            }
        }
        parents.Free();
        StoreParentTable();
        // A level that is only baked goes without visible lists, normals and octree.
        if (!bakeOnly) AfterRawBuild();
        return true;
    } catch (const std::bad_alloc&) {
        subd_mesh::WarnNoMemory(0);
        return false;
    }
}

bool TVX_SubDMesh::Subdivide(TVX_SubDMesh* previous, int polygonLimit, TVX_SubDController& controller)
{
    // Returns before OnBeginIteration, so the controller is owed no OnFinishIteration. From the
    // next step on, each return below makes that call.
    if (!previous) return false;
    InitializeFromSource(previous->GetOwnerMesh());
    controller.OnBeginIteration(previous);
    const int polygons = previous->GetPolygonCount();
    try {
        // Counting pass: which corners' edges are split, one bit each.
        TVX_SubDArray<uint8_t> masks;
        masks.Resize(polygons);
        const SubDQuad* below = previous->quads.Data();
        TKZMForEachRange(polygons, [&](int from, int to) {
            for (int p = from; p < to; ++p) {
                const int n = subd_mesh::CornerCount(below[p]);
                uint8_t mask = 0;
                // Bit c stands for the edge from corner c to the next one, wrapping at the true
                // corner count, so bit 3 of a triangle stays clear. This is the only place that
                // asks the controller; the later passes read the masks and so all work from the
                // same decision.
                for (int c = 0; c < n; ++c)
                    if (controller.DoSubDEdge(previous, p, c, c + 1 < n ? c + 1 : 0)) mask |= uint8_t(1u << c);
                masks[p] = mask;
            }
        }, subd_mesh::kPolygonGrain);
        counters = {};
        counters.previousPolygons = polygons;
        counters.previousVertices = previous->GetVertexCount();
        counters.previousTextureVertices = previous->GetTVertexCount();
        for (int p = 0; p < polygons; ++p) {
            const int splits = std::popcount(masks[p]);
            // Counted per polygon, so an edge that two polygons split adds two.
            counters.splitEdges += splits;
            counters.faceCentres += splits ? 1 : 0;
            // An upper bound: a split polygon makes at most 4 quads, while an unsplit one passes
            // through as 1. A quad with one split edge makes only 3.
            counters.polygonBound += splits ? 4 : 1;
        }
        // Stops before any array of the new level is sized. Because the bound is compared, 1000
        // quads with one split edge each count as 4000 and are refused by a limit of 3500,
        // although they would make 3000. Without a single split the level would merely repeat the
        // one below.
        if (counters.polygonBound > polygonLimit || counters.faceCentres == 0) {
            controller.OnFinishIteration(previous);
            return false;
        }
        const bool built = BuildLevel(previous, controller, masks.Data());
        // Comes after BuildLevel, which still reports new vertices to the controller; the default
        // OnFinishIteration calls Clean and drops what the controller measured.
        controller.OnFinishIteration(previous);
        return built;
    } catch (const std::bad_alloc&) {
        // Takes the number from the level below, since `level` may not have been set when the
        // allocation failed.
        subd_mesh::WarnNoMemory(previous->level + 1);
        controller.OnFinishIteration(previous);
        return false;
    }
}

bool TVX_SubDMesh::BuildLevel(TVX_SubDMesh* previous, TVX_SubDController& controller, const uint8_t* masks)
{
    const int polygons = previous->GetPolygonCount();
    const int previousVertices = previous->GetVertexCount();
    const int previousTextures = previous->GetTVertexCount();
    const SubDQuad* below = previous->quads.Data();
    const SubDQuadUVs* belowUVs = previous->GetQuadUVs();
    level = previous->level + 1;
    // The first corner to meet each split edge, and each split pair of
    // texture vertices.
    TVX_SubDArray<int32_t> firstVertexCorner, firstTextureCorner;
    // Four places per polygon, also for triangles, so polygon and corner follow from the index: 13
    // is corner 1 of polygon 3. Places of unsplit corners stay unwritten, and the code below looks
    // at a place only after testing its mask bit.
    firstVertexCorner.Resize(static_cast<int64_t>(polygons) * 4);
    firstTextureCorner.Resize(static_cast<int64_t>(polygons) * 4);
    subd_mesh::FindFirstCorners(
        polygons, previousVertices,
        [&](int i, int32_t& lower, int32_t& higher) {
            const int p = i >> 2, c = i & 3;
            if (!(masks[p] & (1u << c))) return false;
            const SubDQuad& q = below[p];
            const int a = q.v[c], b = q.v[c + 1 < subd_mesh::CornerCount(q) ? c + 1 : 0];
            // Ordering the pair gives an edge the same key from both sides, whichever way each
            // polygon walks it, so neighbours share one midpoint instead of opening a crack.
            lower = std::min(a, b);
            higher = std::max(a, b);
            return true;
        },
        firstVertexCorner.Data());
    // Texture midpoints get a search of their own because of seams: where two polygons share an
    // edge but not its texture vertices, they share one new vertex yet make two texture vertices.
    // At least one row is needed, because without texture indices each split corner has the key 0,
    // 0 and the whole level shares a single texture midpoint.
    const int textureRows = std::max(previousTextures, 1);
    subd_mesh::FindFirstCorners(
        polygons, textureRows,
        [&](int i, int32_t& lower, int32_t& higher) {
            const int p = i >> 2, c = i & 3;
            if (!(masks[p] & (1u << c))) return false;
            const int a = belowUVs ? belowUVs[p].vt[c] : 0;
            const int b = belowUVs ? belowUVs[p].vt[c + 1 < subd_mesh::CornerCount(below[p]) ? c + 1 : 0] : 0;
            lower = std::min(a, b);
            higher = std::max(a, b);
            return true;
        },
        firstTextureCorner.Data());
    // What each polygon makes: its first-met midpoints (a bit per corner),
    // its centre, its quads.
    TVX_SubDArray<uint8_t> newVertexBits, newTextureBits;
    newVertexBits.Resize(polygons);
    newTextureBits.Resize(polygons);
    TKZMForEachRange(polygons, [&](int from, int to) {
        for (int p = from; p < to; ++p) {
            uint8_t vertexBits = 0, textureBits = 0;
            for (int c = 0; c < 4; ++c) {
                if (!(masks[p] & (1u << c))) continue;
                const int i = p * 4 + c;
                // Exactly one corner of each split edge passes this test, which makes its polygon
                // the one that counts the midpoint and later writes it.
                if (firstVertexCorner[i] == i) vertexBits |= uint8_t(1u << c);
                if (firstTextureCorner[i] == i) textureBits |= uint8_t(1u << c);
            }
            newVertexBits[p] = vertexBits;
            newTextureBits[p] = textureBits;
        }
    }, subd_mesh::kPolygonGrain);
    TVX_SubDArray<int32_t> vertexBase, textureBase, quadBase;
    vertexBase.Resize(polygons);
    textureBase.Resize(polygons);
    quadBase.Resize(polygons);
    // Places in each array are handed out polygon by polygon: first its own midpoints in corner
    // order, then its centre if it is split. A cube with all edges split makes 12 midpoints and 6
    // centres, which brings its 8 vertices to 26.
    const int64_t newVertices = subd_mesh::ExclusiveScan(
        polygons, [&](int p) { return std::popcount(newVertexBits[p]) + (masks[p] ? 1 : 0); }, vertexBase.Data());
    const int64_t newTextures = subd_mesh::ExclusiveScan(
        polygons, [&](int p) { return std::popcount(newTextureBits[p]) + (masks[p] ? 1 : 0); }, textureBase.Data());
    const int64_t quadCount = subd_mesh::ExclusiveScan(
        polygons,
        [&](int p) {
            if (!masks[p]) return 1;
            // The corners and midpoints form a ring of n + splits places, and each quad around the
            // centre covers two steps of it, rounded up. A fully split quad makes (4 + 4 + 1) / 2
            // = 4, a fully split triangle 3, and a quad with one split edge 3, of which the last
            // is a triangle.
            return (subd_mesh::CornerCount(below[p]) + std::popcount(masks[p]) + 1) / 2;
        },
        quadBase.Data());
    if (previousVertices + newVertices > std::numeric_limits<int32_t>::max() ||
        previousTextures + newTextures > std::numeric_limits<int32_t>::max())
        throw std::bad_alloc();

    // Sizes, then the lower level's vertices in place and every new one.
    SetLeanAndMean(previous->IsLeanAndMean());
    const int vertexCount = previousVertices + static_cast<int>(newVertices);
    const int textureCount = previousTextures + static_cast<int>(newTextures);
    SetVertexCount(vertexCount);
    SetTVertexCount(textureCount);
    SetPolygonCount(static_cast<int>(quadCount));
    parents.Resize(static_cast<int64_t>(vertexCount) * 4);
    // Vertices of the level below keep their indices, and new ones follow after them. The quad
    // indices, the parent tables and BorrowArraysFrom all depend on this numbering.
    memcpy_Multithread(baseVertices.data, previous->baseVertices.data,
                       static_cast<size_t>(previousVertices) * 3 * sizeof(float));
    if (previousTextures > 0)
        memcpy_Multithread(textureVertices.data, previous->textureVertices.data,
                           static_cast<size_t>(previousTextures) * 2 * sizeof(float));
    int32_t* parent = parents.Data();
    TKZMForEachRange(previousVertices, [&](int from, int to) {
        // A vertex that existed before is its own parent in all four places;
        // Interpolate_VArray_From_Base recognises it by that and leaves its value alone.
        for (int v = from; v < to; ++v) parent[4 * v] = parent[4 * v + 1] = parent[4 * v + 2] = parent[4 * v + 3] = v;
    }, TKZMLightGrain);

    // Plain pointers into the new arrays, taken only after the last resize and used by all threads
    // below. Resizing an array between here and the end of the batches would leave them dangling.
    float* position = baseVertices.data;
    float* texture = textureVertices.data;
    SubDQuad* out = quads.Data();
    SubDQuadUVs* outUVs = quadUVs.Data();
    // The index of the midpoint made by corner i's first-met corner.
    const auto madeAt = [](int32_t first, const TVX_SubDArray<uint8_t>& bits, const TVX_SubDArray<int32_t>& base) {
        // Adds to the polygon's base the number of midpoints it made at earlier corners. With base
        // 10, bits 1011 and corner 3 the mask is 0111, two bits remain, and the midpoint is number
        // 12 among the new vertices.
        const int q = first >> 2, c = first & 3;
        return base[q] + std::popcount(static_cast<unsigned>(bits[q] & ((1u << c) - 1u)));
    };
    const auto makePolygons = [&](int from, int to) {
        using subd_mesh::Average;
        for (int p = from; p < to; ++p) {
            const SubDQuad& q = below[p];
            const SubDQuadUVs t = belowUVs ? belowUVs[p] : SubDQuadUVs{{0, 0, 0, 0}};
            const int mask = masks[p];
            int64_t o = quadBase[p];
            if (!mask) {
                // Copied unchanged, which works because its corners kept their indices.
                out[o] = q;
                if (outUVs) outUVs[o] = t;
                continue;
            }
            const int n = subd_mesh::CornerCount(q);
            // Room for four corners with a midpoint after each. The ring keeps the polygon's own
            // direction, so the quads cut from it face the same way as the polygon.
            int ringV[8], ringT[8], k = 0;
            for (int c = 0; c < n; ++c) {
                const int d = c + 1 < n ? c + 1 : 0;
                ringV[k] = q.v[c];
                ringT[k++] = t.vt[c];
                if (!(mask & (1 << c))) continue;
                const int i = p * 4 + c;
                // The midpoint may belong to another polygon that another thread has not reached
                // yet. Only its index is used here, and that is already settled by the running
                // totals, so no polygon waits for another.
                const int mv = previousVertices + madeAt(firstVertexCorner[i], newVertexBits, vertexBase);
                const int mt = previousTextures + madeAt(firstTextureCorner[i], newTextureBits, textureBase);
                if (firstVertexCorner[i] == i) {
                    // Both ends are vertices of the level below, which nothing writes during this
                    // pass, so the result does not depend on which polygon is made first.
                    Average(position + 3 * static_cast<size_t>(mv), position + 3 * static_cast<size_t>(q.v[c]),
                            position + 3 * static_cast<size_t>(q.v[d]), 3);
                    int32_t* entry = parent + 4 * static_cast<size_t>(mv);
                    entry[0] = q.v[c];
                    entry[1] = q.v[d];
                    // The vertex's own index ends the list of parents: a midpoint has two parents,
                    // followed by itself twice.
                    entry[2] = entry[3] = mv;
                }
                if (firstTextureCorner[i] == i) {
                    if (previousTextures > 0)
                        Average(texture + 2 * static_cast<size_t>(mt), texture + 2 * static_cast<size_t>(t.vt[c]),
                                texture + 2 * static_cast<size_t>(t.vt[d]), 2);
                    else
                        texture[2 * static_cast<size_t>(mt)] = texture[2 * static_cast<size_t>(mt) + 1] = 0.0f;
                }
                ringV[k] = mv;
                ringT[k++] = mt;
            }
            // The face centre, after the polygon's midpoints.
            const int cv = previousVertices + vertexBase[p] + std::popcount(newVertexBits[p]);
            // The vertex and texture midpoints are counted separately, since at a seam a polygon
            // can make a texture midpoint for an edge whose vertex midpoint was made elsewhere.
            const int ct = previousTextures + textureBase[p] + std::popcount(newTextureBits[p]);
            float sum[3] = {0.0f, 0.0f, 0.0f}, uvSum[2] = {0.0f, 0.0f};
            for (int c = 0; c < n; ++c) {
                const float* corner = position + 3 * static_cast<size_t>(q.v[c]);
                for (int a = 0; a < 3; ++a) sum[a] += corner[a];
                if (previousTextures > 0) {
                    const float* uv = texture + 2 * static_cast<size_t>(t.vt[c]);
                    uvSum[0] += uv[0];
                    uvSum[1] += uv[1];
                }
            }
            // The average of the polygon's own corners, without the midpoints. A triangle is
            // divided by 3 and its repeated corner is not counted twice; its parent entry
            // therefore holds three corners and then the centre itself.
            for (int a = 0; a < 3; ++a) position[3 * static_cast<size_t>(cv) + a] = sum[a] / static_cast<float>(n);
            texture[2 * static_cast<size_t>(ct)] = uvSum[0] / static_cast<float>(n);
            texture[2 * static_cast<size_t>(ct) + 1] = uvSum[1] / static_cast<float>(n);
            int32_t* entry = parent + 4 * static_cast<size_t>(cv);
            for (int c = 0; c < 4; ++c) entry[c] = c < n ? q.v[c] : cv;
            // The quads around the centre, starting at the ring's last place.
            for (int i = 0, a = k - 1; i < k; i += 2, a = (a + 2) % k) {
                // With a fully split quad the ring has 8 places and `a` starts at 7, the midpoint
                // before corner 0, so each quad is centre, midpoint, corner, midpoint. With one
                // split edge there are 5 places: the quads take 4, 0, 1 and 1, 2, 3, and the last
                // step has only 3, 4 left, so `c` repeats `b` and closes the ring with a triangle.
                const int b = (a + 1) % k;
                const int c = i + 2 > k ? b : (a + 2) % k;
                // Hands the editable polygon's index on, so quads of any level can still ask the
                // owner for materials, layers and hidden state.
                out[o] = SubDQuad{{cv, ringV[a], ringV[b], ringV[c]}, q.basePolygon};
                if (outUVs) outUVs[o] = SubDQuadUVs{{ct, ringT[a], ringT[b], ringT[c]}};
                ++o;
            }
        }
    };
    // Each polygon writes only its own places, so batches change nothing of the result.
    for (int batch = 0; batch < polygons; batch += subd_mesh::kProgressBatch) {
        const int end = std::min(polygons, batch + subd_mesh::kProgressBatch);
        for (int p = batch; p < end; p += subd_mesh::kProgressPolygons) OS.DoProgress();
        TKZMForEachRange(end - batch, [&](int from, int to) { makePolygons(batch + from, batch + to); },
                         subd_mesh::kPolygonGrain);
    }
    StoreParentTable();
    // New vertices were made in index order.
    for (int v = previousVertices; v < vertexCount; ++v) controller.OnCreateNewVertex(this, v);
    const TVX_Mesh* owner = GetOwnerMesh();
    const bool smooth = owner && owner->smoothSubDLevels;
    // Only a level that is not just baked gets the full set of derived data. A baked one gets the
    // base step, and only when it is about to be smoothed.
    if (!bakeOnly)
        AfterRawBuild();
    else if (smooth)
        TVX_MeshRoot::AfterRawBuild();  // smoothing reads the resolved positions
    if (smooth) SmoothVertices();
    return true;
}

// ---- Normals, smoothing, visible lists --------------------------------------------------------

void TVX_SubDMesh::RecalculatePolyNormal(int polygon)
{
    const SubDQuad& q = quads[polygon];
    const float* a = resolvedVertices.Element(q.v[0]);
    const float* b = resolvedVertices.Element(q.v[1]);
    const float* c = resolvedVertices.Element(q.v[2]);
    const float* d = resolvedVertices.Element(q.v[3]);
    const float ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float ad[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
    // The cross products of triangles a, b, c and a, c, d are added before normalising, so the
    // larger half of a bent quad weighs more. A unit square in the xy plane gives (0, 0, 1) twice
    // and ends as (0, 0, 1). For a triangle d equals c, and the second product is zero.
    float n[3] = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
    n[0] += ac[1] * ad[2] - ac[2] * ad[1];
    n[1] += ac[2] * ad[0] - ac[0] * ad[2];
    n[2] += ac[0] * ad[1] - ac[1] * ad[0];
    float* out = polygonNormals.Element(polygon);
    const float squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    // Written as a negated comparison so that a NaN also ends up here. Polygons without area get a
    // zero normal instead of a division by zero.
    if (!(squared > 0.0f)) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    const float inverse = 1.0f / std::sqrt(squared);
    for (int k = 0; k < 3; ++k) out[k] = n[k] * inverse;
}

void TVX_SubDMesh::RecalculateNormals(bool)
{
    const int polygons = GetPolygonCount();
    const int vertices = GetVertexCount();
    // Without normal arrays that match the level's counts there is nowhere to write, so the call
    // does nothing, for instance after FreeTopLevelArrays has dropped the vertex normals.
    if (polygonNormals.count != polygons || vertexNormals.count != vertices) return;
    TKZMForEachRange(polygons, [&](int from, int to) {
        for (int p = from; p < to; ++p) {
            const SubDQuad& q = quads[p];
            const float* a = resolvedVertices.Element(q.v[0]);
            const float* b = resolvedVertices.Element(q.v[1]);
            const float* c = resolvedVertices.Element(q.v[2]);
            float n[3];
            const float ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            n[0] = ab[1] * ac[2] - ab[2] * ac[1];
            n[1] = ab[2] * ac[0] - ab[0] * ac[2];
            n[2] = ab[0] * ac[1] - ab[1] * ac[0];
            if (q.v[3] != q.v[2]) {
                const float* d = resolvedVertices.Element(q.v[3]);
                const float ad[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
                n[0] += ac[1] * ad[2] - ac[2] * ad[1];
                n[1] += ac[2] * ad[0] - ac[0] * ad[2];
                n[2] += ac[0] * ad[1] - ac[1] * ad[0];
            }
            fVec_Normalize3(n);
            float* out = polygonNormals.Element(p);
            out[0] = n[0];
            out[1] = n[1];
            out[2] = n[2];
        }
    }, subd_mesh::kPolygonGrain);
    // The polygon pass above must have finished as a whole, because a vertex sums the normals of
    // polygons that other threads may have computed.
    EnsureVertexPolygons();
    TKZMForEachRange(vertices, [&](int from, int to) {
        for (int v = from; v < to; ++v) {
            float sum[3] = {0.0f, 0.0f, 0.0f};
            const int count = GetVertexPolygonCount(v);
            const int32_t* items = GetVertexPolygons(v);
            const int16_t* corners = GetVertexPolygonCorners(v);
            for (int e = 0; e < count; ++e) {
                const float* n = polygonNormals.Element(items[e]);
                // A triangle's repeated corner is an entry of its own.
                const float times = corners[e] == 2 && quads[items[e]].v[3] == v ? 2.0f : 1.0f;
                // The polygon normals already have unit length or are zero, so each entry weighs
                // the same whatever the polygon's area. The entry for a triangle's repeated corner
                // counts twice.
                for (int k = 0; k < 3; ++k) sum[k] += n[k] * times;
            }
            fVec_Normalize3(sum);
            float* out = vertexNormals.Element(v);
            out[0] = sum[0];
            out[1] = sum[1];
            out[2] = sum[2];
        }
    }, TKZMMeshGrain);
}

void TVX_SubDMesh::SetOriginalVertexNormals()
{
    TVX_Mesh* owner = GetOwnerMesh();
    const int vertices = GetVertexCount();
    // The carrying below copies one normal for each vertex of the owner, so a shorter source array
    // would be read past its end.
    if (!owner || owner->vertexNormals.count < owner->GetVertexCount()) return;
    originalVertexNormals.SetSize(vertices, false, true);
    Interpolate_VArray_From_Base(owner, level, owner->vertexNormals.data, originalVertexNormals.data, 3, 0);
    // Averages of unit vectors come out shorter: (1, 0, 0) and (0, 1, 0) give (0.5, 0.5, 0), of
    // length about 0.71.
    TKZMForEachRange(vertices, [&](int from, int to) {
        for (int v = from; v < to; ++v) fVec_Normalize3(originalVertexNormals.Element(v));
    }, TKZMLightGrain);
}

void TVX_SubDMesh::SmoothVertices()
{
    const int polygons = GetPolygonCount();
    const int vertices = GetVertexCount();
    EnsureVertexPolygons();
    // Each quad's sum of its four corner entries.
    TKZMLargeVector<float> sums(static_cast<size_t>(polygons) * 3);
    // Positions are read only in this pass and written only in the next, so every vertex is
    // smoothed from the unsmoothed state and the thread order has no influence. A triangle's
    // repeated corner enters its sum twice, which keeps the weight at 4 for any polygon.
    TKZMForEachRange(polygons, [&](int from, int to) {
        for (int p = from; p < to; ++p) {
            float* s = sums.data() + 3 * static_cast<size_t>(p);
            s[0] = s[1] = s[2] = 0.0f;
            for (int c = 0; c < 4; ++c) {
                const float* r = resolvedVertices.Element(quads[p].v[c]);
                s[0] += r[0];
                s[1] += r[1];
                s[2] += r[2];
            }
        }
    }, subd_mesh::kPolygonGrain);
    TKZMForEachRange(vertices, [&](int from, int to) {
        for (int v = from; v < to; ++v) {
            float accumulator[3] = {0.0f, 0.0f, 0.0f};
            float weight = 0.0f;
            const int count = GetVertexPolygonCount(v);
            const int32_t* items = GetVertexPolygons(v);
            const int16_t* corners = GetVertexPolygonCorners(v);
            for (int e = 0; e < count; ++e) {
                const float* s = sums.data() + 3 * static_cast<size_t>(items[e]);
                const int times = corners[e] == 2 && quads[items[e]].v[3] == v ? 2 : 1;
                for (int k = 0; k < times; ++k) {
                    accumulator[0] += s[0];
                    accumulator[1] += s[1];
                    accumulator[2] += s[2];
                    weight += 4.0f;
                }
            }
            // A vertex without polygons has weight 0 and keeps its position. Any other moves to
            // the mean of its polygons' corner entries: where four quads meet, the vertex itself
            // counts 4 of 16, each edge neighbour 2 and each diagonal one 1. A vertex with a
            // single quad moves to that quad's centre.
            if (weight > 0.1f) {
                float* base = baseVertices.Element(v);
                for (int k = 0; k < 3; ++k) base[k] = accumulator[k] / weight;
            }
        }
    }, TKZMMeshGrain);
}

void TVX_SubDMesh::BuildVisiblePolygons(bool all)
{
    const int polygons = GetPolygonCount();
    const int vertices = GetVertexCount();
    if (all) {
        visiblePolygons.resize(static_cast<size_t>(polygons));
        visibleVertices.resize(static_cast<size_t>(vertices));
        TKZMForEachIndex(polygons, [&](int p) { visiblePolygons[static_cast<size_t>(p)] = p; }, TKZMLightGrain);
        TKZMForEachIndex(vertices, [&](int v) { visibleVertices[static_cast<size_t>(v)] = v; }, TKZMLightGrain);
        TVX_MeshRoot::BuildVisiblePolygons(all);
        return;
    }
    const TVX_Mesh* owner = GetOwnerMesh();
    int shown = 0;
    // The hidden state is taken once and used for both the count and the filling, so the two
    // cannot disagree. Without an owner nothing counts as hidden.
    std::vector<uint8_t> hidden(static_cast<size_t>(polygons), 0);
    for (int p = 0; p < polygons; ++p) {
        hidden[static_cast<size_t>(p)] = owner && owner->IsPolyHidden(quads[p].basePolygon);
        shown += hidden[static_cast<size_t>(p)] ? 0 : 1;
    }
    visiblePolygons.resize(static_cast<size_t>(shown));
    visibleVertices.resize(static_cast<size_t>(vertices));
    std::vector<uint8_t> used(static_cast<size_t>(vertices), 0);
    int polygonCounter = 0, vertexCounter = 0;
    for (int p = 0; p < polygons; ++p) {
        if (hidden[static_cast<size_t>(p)]) continue;
        if (polygonCounter >= shown) KZMThrowException("p_counter is out of range in BuildVisiblePolygons");
        visiblePolygons[static_cast<size_t>(polygonCounter++)] = p;
        const SubDQuad& q = quads[p];
        for (int c = 0; c < 4; ++c) {
            const int v = q.v[c];
            // Lists a vertex once, in the order in which shown polygons first use it, and also
            // skips a triangle's repeated corner. Vertices that only hidden polygons use never get
            // in, so the list, sized for all vertices, is cut to length at the end.
            if (used[static_cast<size_t>(v)]) continue;
            used[static_cast<size_t>(v)] = 1;
            visibleVertices[static_cast<size_t>(vertexCounter++)] = v;
        }
    }
    visibleVertices.resize(static_cast<size_t>(vertexCounter));
    TVX_MeshRoot::BuildVisiblePolygons(all);
}

// ---- Arrays of the highest level ------------------------------------------------------------

void TVX_SubDMesh::SetInterpolatedPositions(float* positions, int64_t floats)
{
    // Unless the level has borrowed its arrays, it owns `positions` from here on and frees them
    // with KZMfree, so the block has to come from the matching allocator.
    if (!arraysBorrowed) KZMfree(interpolatedPositions);
    interpolatedPositions = positions;
    interpolatedFloats = floats;
}

void TVX_SubDMesh::FreeTopLevelArrays()
{
    const int vertices = GetVertexCount();
    // The count stays: the quads and the parent table still describe the level.
    baseVertices.SetSize(0, false, false);
    resolvedVertices.SetSize(0, false, false);
    vertexNormals.SetSize(0, false, false);
    originalVertexNormals.SetSize(0, false, false);
    (void)vertices;
    // Only the per-vertex arrays are dropped. Values can still be carried up to this level, since
    // that needs the parent table and no positions.
    SetLeanAndMean(true);
}

void TVX_SubDMesh::BorrowArraysFrom(TVX_SubDMesh& top)
{
    // Borrowing from itself would mark its own arrays as someone else's, and the destructor would
    // then leave its positions unfreed.
    if (&top == this) return;
    // This level's vertices are the first entries of the highest level's
    // arrays (the numbering keeps them in place). Each borrowed array takes
    // the highest level's count: level 0 has no parent table to count its
    // own, and every level counts the same vertices.
    const auto borrow = [](TVX_VertexMap3D& mine, TVX_VertexMap3D& theirs) {
        // Shares the storage instead of copying it, so the highest level has to keep its arrays
        // for as long as this level uses them.
        mine.WrapExternal(theirs.data, theirs.count, theirs.count);
    };
    borrow(baseVertices, top.baseVertices);
    borrow(resolvedVertices, top.resolvedVertices);
    // Normals from the highest level's normals (not its positions).
    borrow(vertexNormals, top.vertexNormals);
    borrow(originalVertexNormals, top.originalVertexNormals);
    // Frees the level's own block before the pointer is replaced. The flag is set only afterwards:
    // set earlier, it would hide that block from this test, while on a second call it rightly
    // protects the borrowed one.
    if (!arraysBorrowed) KZMfree(interpolatedPositions);
    interpolatedPositions = top.interpolatedPositions;
    interpolatedFloats = top.interpolatedFloats;
    arraysBorrowed = true;
    BorrowSymmetryMaps(top);
}

// ---- Carrying arrays up -------------------------------------------------------------------------

void TVX_SubDMesh::Interpolate_VArray_From_Base(TVX_Mesh* mesh, int level, const float* source, float* destination,
                                                int, int startLevel)
{
    if (!mesh || !source || !destination || !mesh->GetSubD(level)) return;
    const int baseVertices = mesh->GetVertexCount();
    // `source` needs three floats for each base vertex, and `destination` three for each vertex of
    // the target level. The base values land at the front, where every level keeps those vertices.
    memcpy_Multithread(destination, source, static_cast<size_t>(baseVertices) * 3 * sizeof(float));
    // Levels are worked through upwards, because the parents of a level's new vertices lie in the
    // part of `destination` that the levels below it have filled. A missing table ends the work
    // there, and higher places stay as they were.
    for (int l = startLevel + 1; l <= level; ++l) {
        auto* levelMesh = dynamic_cast<TVX_SubDMesh*>(mesh->GetSubD(l));
        const int32_t* table = levelMesh ? levelMesh->GetParentTable() : nullptr;
        if (!table) return;
        const int vertices = static_cast<int>(levelMesh->parents.Count() / 4);
        // A level's new vertices have parents of the level below only, so
        // they can be averaged all at once.
        TKZMForEachRange(vertices, [&](int from, int to) {
            for (int v = from; v < to; ++v) {
                const int32_t* entry = table + 4 * static_cast<size_t>(v);
                if (entry[0] == v) continue;
                float sum[3] = {0.0f, 0.0f, 0.0f};
                int count = 0;
                // Reads parents until the vertex's own index appears or four are taken: two for a
                // midpoint, three for a triangle's centre, four for a quad's. These are the
                // averages BuildLevel used for positions, so carried values match the unsmoothed
                // shape. The count is at least 1, because entries that begin with the vertex
                // itself were skipped above.
                for (; count < 4 && entry[count] != v; ++count) {
                    const float* p = destination + 3 * static_cast<size_t>(entry[count]);
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
                float* out = destination + 3 * static_cast<size_t>(v);
                for (int k = 0; k < 3; ++k) out[k] = sum[k] / static_cast<float>(count);
            }
        }, TKZMMeshGrain);
    }
}
