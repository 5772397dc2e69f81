// Geometry maintenance of the polygon mesh container: the after-build
// sequence, repair of bad numbers and indices, split normals, the visible
// lists, the culling predicates of the octree walk and mirrored positions.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/KZMMath.h"
#include "core/memory/KZMMemory.h"
#include "mesh/TKZMParallel.h"
#include "mesh/TKZMPolyMesh.h"
#include "mesh/TKZMPolygonPointAllocator.h"

const float* g_currentViewportMatrix = nullptr;

namespace {

// Above this angle every corner uses its vertex normal.
constexpr float kSmoothEverything = 179.9f;

void Normalise(float* v)
{
    const float lengthSquared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (!(lengthSquared > 0.0f) || !std::isfinite(lengthSquared)) return;  // a zero sum stays zero
    const float reciprocal = 1.0f / std::sqrt(lengthSquared);
    v[0] *= reciprocal;
    v[1] *= reciprocal;
    v[2] *= reciprocal;
}

// Whether two float triples hold the same bits (memcmp's answer, inline:
// the split-normal pass asks once per vertex).
bool SameBits(const float* a, const float* b)
{
    return std::bit_cast<uint32_t>(a[0]) == std::bit_cast<uint32_t>(b[0]) &&
           std::bit_cast<uint32_t>(a[1]) == std::bit_cast<uint32_t>(b[1]) &&
           std::bit_cast<uint32_t>(a[2]) == std::bit_cast<uint32_t>(b[2]);
}

// A point mapped by a row-vector matrix (no division by w).
TVX_Vector3 Transform(const float* m, const TVX_Vector3& p)
{
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

}  // namespace

// ---- After-build sequence ---------------------------------------------------------------

void TKZMPolyMesh::AfterRawBuild()
{
    TVX_MeshRoot::AfterRawBuild();
    // The split normals and every corner's entry are made anew by
    // RecalculateNormals below; nothing in between reads them.
    if (materials->Count() > 0) materials->Items().cursorIndex = 0;
    CleanPolygons();
    FixUVMapping();
    DestroySupplementaryDataStructures();
    BuildVertexPolygons();
    CalculateOpenEdges();
    RecalculateNormals(true);
    CalculateBounds();
    MakeGroupNamesUnique();
    BuildPolygonEdges();
    OptimizePolygonMemory();
}

void TKZMPolyMesh::EndEditGeometry()
{
    InvalidateOctree();
    BuildVertexPolygons();
    CleanTVertexPolygons();
    CalculateOpenEdges();
    BuildPolygonEdges();
    CalculateBounds();
    ResolveGroupVertexMaps();
    InvalidateVisibleLookups();
}

void TKZMPolyMesh::FixUVMapping()
{
    auto zeroNonFinite = [](float* values, int64_t count) {
        TKZMForEachRange(static_cast<int>(std::min<int64_t>(count, INT32_MAX)), [&](int start, int end) {
            for (int i = start; i < end; ++i)
                if (!std::isfinite(values[i])) values[i] = 0.0f;
        }, TKZMStreamGrain);
    };
    zeroNonFinite(baseVertices.data, int64_t{baseVertices.count} * 3);
    zeroNonFinite(textureVertices.data, int64_t{textureVertices.count} * 2);

    const int vertexCount = GetVertexCount();
    const int textureCount = GetTVertexCount();
    TKZMForEachIndex(polygonCount, [&](int p) {
        TKZMPolygon& polygon = polygons[static_cast<size_t>(p)];
        int kept = 0;
        for (int c = 0; c < polygon.count; ++c) {
            TKZMPolygonPoint point = polygon.points[c];
            if (point.v < 0 || point.v >= vertexCount) continue;  // the corner goes; later ones move down
            // A corner without a texture vertex (-1) keeps none; only
            // indices naming nothing are repaired.
            if (point.vt != -1 && (point.vt < 0 || point.vt >= textureCount)) point.vt = textureCount > 0 ? 0 : -1;
            polygon.points[kept++] = point;
        }
        polygon.TruncateCount(kept);
    }, TKZMLightGrain);
}

void TKZMPolyMesh::DestroySupplementaryDataStructures()
{
    std::vector<float>().swap(separateNormals);
    TKZMLargeVector<int32_t>().swap(visiblePolygons);
    TKZMLargeVector<int32_t>().swap(visibleVertices);
    visibleLookupsValid = false;  // empty lists are not "nothing is visible"
    CleanEdges();
    InvalidateOctree();
}

// ---- Split normals -------------------------------------------------------------------------

void TKZMPolyMesh::SetMaxSmoothingAngle(float angle)
{
    if (!(angle >= 0.0f)) angle = 0.0f;  // also a non-number
    maxSmoothingAngle = std::min(angle, 180.0f);
}

void TKZMPolyMesh::RecalculateNormals(bool visibleOnly)
{
    if (maxSmoothingAngle > kSmoothEverything) {
        TVX_MeshRoot::RecalculateNormals(visibleOnly);
        MakeDiscontinuousNormalsSameAsVNormals();
        return;
    }
    RecalculatePolyNormals(visibleOnly);
    // The vertex normals come out of the split-normal pass, which walks the
    // same rows of the vertex-to-polygons table.
    SplitNormalPass(visibleOnly, true);
}

void TKZMPolyMesh::MakeDiscontinuousNormalsSameAsVNormals()
{
    if (splitNormals.external && splitNormals.data == vertexNormals.data && splitNormals.count == vertexNormals.count)
        return;
    if (!splitNormals.external) splitNormals.SetSize(0, false, false);
    splitNormals.WrapExternal(vertexNormals.data, vertexNormals.count, vertexNormals.count);
    splitNormalStore = {};
    ResetCornerIndices();
}

bool TKZMPolyMesh::CornerIndicesKnown() const
{
    const CornerIndexState& s = cornerIndices;
    return s.known && AreVertexPolygonsCurrent() && s.vertexPolygonsBuild == VertexPolygonsBuild() &&
           s.polygons == polygons.data() && s.polygonCount == polygonCount && s.welded == welded &&
           s.weldingSuspended == weldingSuspended;
}

void TKZMPolyMesh::ResetCornerIndices()
{
    const auto reset = [this](TKZMPolygon& polygon) {
        for (int c = 0; c < polygon.count; ++c) polygon.points[c].vn = EffectiveVertex(polygon.points[c].v);
    };
    if (CornerIndicesKnown()) {
        for (const int32_t v : cornerIndices.pointedAway) {
            const int n = GetVertexPolygonCount(v);
            const int32_t* around = GetVertexPolygons(v);
            for (int k = 0; k < n; ++k) reset(polygons[static_cast<size_t>(around[k])]);
        }
    } else {
        TKZMForEachIndex(polygonCount, [&](int p) { reset(polygons[static_cast<size_t>(p)]); }, TKZMLightGrain);
    }
    cornerIndices.pointedAway.clear();
    cornerIndices.known = AreVertexPolygonsCurrent();
    cornerIndices.vertexPolygonsBuild = VertexPolygonsBuild();
    cornerIndices.polygons = polygons.data();
    cornerIndices.polygonCount = polygonCount;
    cornerIndices.welded = welded;
    cornerIndices.weldingSuspended = weldingSuspended;
}

// Scratch of one vertex's smoothing groups, reused from vertex to vertex.
struct TKZMPolyMesh::SplitScratch {
    std::vector<int32_t> groupOf;  // per polygon around the vertex: its group
    std::vector<float> normals;    // three floats per group
};

// Groups the polygons around `vertex`: each not yet grouped polygon seeds a
// group that every later ungrouped polygon joins whose normal is within the
// angle of the seed's (each compared with the seed, not the running sum).
// Returns the number of groups; their normals are the normalised sums (a
// single polygon's normal unchanged). A group of every polygon whose sum is
// bit for bit `vertexSum`, of a length the two normalisations treat alike,
// takes `vertexNormal` (that sum normalised) instead of normalising again.
int TKZMPolyMesh::CountSplitNormalGroups(int vertex, float threshold, SplitScratch& scratch, const float* vertexSum,
                                         const float* vertexNormal) const
{
    const int n = GetVertexPolygonCount(vertex);
    const int32_t* around = GetVertexPolygons(vertex);
    scratch.groupOf.assign(static_cast<size_t>(n), -1);
    scratch.normals.clear();
    int groupCount = 0;
    for (int i = 0; i < n; ++i) {
        if (scratch.groupOf[static_cast<size_t>(i)] >= 0) continue;
        const float* seed = polygonNormals.Element(around[i]);
        float sum[3] = {seed[0], seed[1], seed[2]};
        int members = 1;
        scratch.groupOf[static_cast<size_t>(i)] = groupCount;
        for (int j = i + 1; j < n; ++j) {
            if (scratch.groupOf[static_cast<size_t>(j)] >= 0) continue;
            const float* other = polygonNormals.Element(around[j]);
            if (other[0] * seed[0] + other[1] * seed[1] + other[2] * seed[2] > threshold) {
                scratch.groupOf[static_cast<size_t>(j)] = groupCount;
                sum[0] += other[0];
                sum[1] += other[1];
                sum[2] += other[2];
                ++members;
            }
        }
        if (members > 1) {
            const float lengthSquared = sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2];
            if (members == n && vertexSum && SameBits(sum, vertexSum) && lengthSquared > 0.0f &&
                std::isfinite(lengthSquared))
                std::copy(vertexNormal, vertexNormal + 3, sum);
            else
                Normalise(sum);
        }
        scratch.normals.insert(scratch.normals.end(), sum, sum + 3);
        ++groupCount;
    }
    return groupCount;
}

// Stores the groups found by CountSplitNormalGroups: the first group at the
// vertex's own entry, the others from `nextEntry` on; every corner at the
// vertex takes its group's entry.
void TKZMPolyMesh::StoreSplitNormalGroups(int vertex, float, int nextEntry, SplitScratch& scratch)
{
    const int n = GetVertexPolygonCount(vertex);
    const int32_t* around = GetVertexPolygons(vertex);
    const int groupCount = static_cast<int>(scratch.normals.size() / 3);
    for (int g = 0; g < groupCount; ++g) {
        const int entry = g == 0 ? vertex : nextEntry + g - 1;
        std::memcpy(splitNormals.Element(entry), &scratch.normals[static_cast<size_t>(g) * 3], 3 * sizeof(float));
    }
    for (int k = 0; k < n; ++k) {
        const int g = scratch.groupOf[static_cast<size_t>(k)];
        const int entry = g == 0 ? vertex : nextEntry + g - 1;
        TKZMPolygon& polygon = polygons[static_cast<size_t>(around[k])];
        for (int c = 0; c < polygon.count; ++c)
            if (EffectiveVertex(polygon.points[c].v) == vertex) polygon.points[c].vn = entry;
    }
}

void TKZMPolyMesh::SizeSplitNormals(int n, bool keep)
{
    n = std::max(n, 0);
    const size_t floats = static_cast<size_t>(n) * 3;
    if (splitNormals.data != splitNormalStore.data()) {
        // Shared with the vertex normals (or the map's own block): the kept
        // entries are copied out first.
        TKZMLargeVector<float> fresh(floats);
        if (keep && splitNormals.data)
            std::copy(splitNormals.data, splitNormals.data + std::min(floats, splitNormals.count * size_t{3}),
                      fresh.data());
        splitNormalStore.swap(fresh);
    } else {
        if (!keep) splitNormalStore.clear();  // nothing to copy when it moves
        splitNormalStore.resize(floats);
    }
    splitNormals.WrapExternal(splitNormalStore.data(), n, n);
}

int TKZMPolyMesh::RecalculateDiscontinuousVertexNormal(int vertex, float threshold, int nextEntry)
{
    SplitScratch scratch;
    const int groupCount = CountSplitNormalGroups(vertex, threshold, scratch);
    if (groupCount == 0) return nextEntry;
    const int needed = nextEntry + groupCount - 1;
    if (needed > splitNormals.count) {
        // The map grows by half its size, and always by at least what is needed.
        const int64_t grown = std::max<int64_t>(int64_t{splitNormals.count} * 3 / 2, needed);
        SizeSplitNormals(static_cast<int>(std::min<int64_t>(grown, INT32_MAX)), true);
    }
    StoreSplitNormalGroups(vertex, threshold, nextEntry, scratch);
    if (groupCount > 1 && CornerIndicesKnown()) cornerIndices.pointedAway.push_back(vertex);
    return needed;
}

void TKZMPolyMesh::RecalculateDiscontinuousNormals(bool visibleOnly)
{
    if (maxSmoothingAngle > kSmoothEverything) {
        MakeDiscontinuousNormalsSameAsVNormals();
        return;
    }
    SplitNormalPass(visibleOnly, false);
}

void TKZMPolyMesh::SplitNormalPass(bool visibleOnly, bool vertexNormalsToo)
{
    const float threshold = static_cast<float>(std::cos(static_cast<double>(maxSmoothingAngle) * M_PI / 180.0));
    EnsureVertexPolygons();
    if (visibleOnly) EnsureVisibleLookups();
    const int vertexCount = GetVertexCount();
    const int listCount = visibleOnly ? static_cast<int>(visibleVertices.size()) : vertexCount;
    const int32_t* list = visibleOnly ? visibleVertices.data() : nullptr;

    SizeSplitNormals(vertexCount, false);  // stops sharing the vertex normals
    // Vertices left out of the list keep their vertex normals as split
    // normals; the pass below writes the entries of all the others.
    if (listCount < vertexCount)
        memcpy_Multithread(splitNormals.data, vertexNormals.data, vertexNormals.GetByteSize());
    ResetCornerIndices();

    // First pass: the vertex normal (when asked) and the smoothing groups of
    // each vertex. One group goes to the vertex's own entry at once (its
    // corners already point there); with more, the first group does and the
    // others count the entries they will append. Their places follow in list
    // order, so the map comes out as one pass over the list would build it.
    // A list of every vertex (nothing hidden; the octree's order) is walked
    // in index order, each vertex on its own as before, with far fewer cache
    // misses; the appended entries still take their places in list order.
    const bool indexOrder = list && listCount == vertexCount;
    TKZMLargeVector<int32_t> extra(static_cast<size_t>(listCount));
    const int vertexNormalCount = vertexNormals.count;
    TKZMForEachRange(listCount, [&](int start, int end) {
        SplitScratch scratch;
        for (int i = start; i < end; ++i) {
            extra[static_cast<size_t>(i)] = 0;
            const int v = list && !indexOrder ? list[i] : i;
            if (v < 0 || v >= vertexCount) continue;
            float sum[3];
            const bool withVertexNormal = vertexNormalsToo && v < vertexNormalCount;
            if (withVertexNormal) ComputeVertexNormal(v, vertexNormals.Element(v), sum);
            const int groups = withVertexNormal
                                   ? CountSplitNormalGroups(v, threshold, scratch, sum, vertexNormals.Element(v))
                                   : CountSplitNormalGroups(v, threshold, scratch);
            if (groups > 0)
                std::memcpy(splitNormals.Element(v), scratch.normals.data(), 3 * sizeof(float));
            else if (v < vertexNormalCount)
                std::memcpy(splitNormals.Element(v), vertexNormals.Element(v), 3 * sizeof(float));
            if (groups > 1) extra[static_cast<size_t>(i)] = groups - 1;
        }
    }, TKZMMeshGrain);
    // Each vertex of more groups with its first appended entry, in list order.
    std::vector<std::pair<int32_t, int32_t>> spread;
    int64_t next = vertexCount;
    for (int i = 0; i < listCount; ++i) {
        const int v = list ? list[i] : i;
        const int32_t count = extra[static_cast<size_t>(indexOrder ? v : i)];
        if (count == 0) continue;
        spread.emplace_back(v, static_cast<int32_t>(std::min<int64_t>(next, INT32_MAX)));
        next += count;
    }
    if (next == vertexCount) return;
    if (next > INT32_MAX) throw std::bad_alloc();

    SizeSplitNormals(static_cast<int>(next), true);
    for (const auto& [v, first] : spread) cornerIndices.pointedAway.push_back(v);
    TKZMForEachRange(static_cast<int>(spread.size()), [&](int start, int end) {
        SplitScratch scratch;
        for (int i = start; i < end; ++i) {
            const auto [v, first] = spread[static_cast<size_t>(i)];
            CountSplitNormalGroups(v, threshold, scratch);
            StoreSplitNormalGroups(v, threshold, first, scratch);
        }
    }, TKZMMeshGrain);
}

// ---- Visible lists -------------------------------------------------------------------------

void TKZMPolyMesh::BuildVisiblePolygons(bool allVisible)
{
    TVX_MeshRoot::BuildVisiblePolygons(allVisible);
    visibleDisplayGroups = 0;
    allDisplayGroups = 0;
    const int vertexCount = GetVertexCount();
    TKZMLargeVector<int32_t>().swap(visiblePolygons);
    TKZMLargeVector<int32_t>().swap(visibleVertices);

    if (allVisible) {
        visiblePolygons.resize(static_cast<size_t>(polygonCount));
        visibleVertices.resize(static_cast<size_t>(vertexCount));
        for (int p = 0; p < polygonCount; ++p) {
            visiblePolygons[static_cast<size_t>(p)] = p;
            allDisplayGroups |= GetPolyLayerFlags(p);
        }
        for (int v = 0; v < vertexCount; ++v) {
            visibleVertices[static_cast<size_t>(v)] = v;
            vertexInfo[static_cast<size_t>(v)].flags &= ~TKZMVertex_Hidden;
        }
        visibleDisplayGroups = allDisplayGroups;
        return;
    }

    EnsureVertexPolygons();
    TKZMForEachIndex(vertexCount, [this](int v) {
        const int n = GetVertexPolygonCount(v);
        const int32_t* around = GetVertexPolygons(v);
        bool hidden = true;
        for (int k = 0; k < n && hidden; ++k) hidden = (PolygonFlags(around[k]) & TKZMPolygon_Hidden) != 0;
        uint32_t& flags = vertexInfo[static_cast<size_t>(v)].flags;
        flags = hidden ? (flags | TKZMVertex_Hidden) : (flags & ~TKZMVertex_Hidden);
    }, TKZMLightGrain);

    // Visible polygons are drawn material by material: -1 first, then 0, 1,
    // ... each in index order; a material outside the list leaves them in
    // index order. Counted first, so the list is placed in its order at once
    // (bucket 0 gathers the visible polygons of a material outside the list).
    const int materialCount = materials->Count();
    const auto byMaterialKey = [&](int p) {
        if (PolygonFlags(p) & TKZMPolygon_Hidden) return -1;
        const int m = polygons[static_cast<size_t>(p)].material;
        return m < -1 || m >= materialCount ? 0 : m + 2;
    };
    const auto visibleKey = [&](int p) { return PolygonFlags(p) & TKZMPolygon_Hidden ? -1 : 0; };
    TKZMStableBuckets visible;
    visible.Count(polygonCount, materialCount + 2, byMaterialKey);
    const bool byMaterial = visible.Size(0) == 0;
    if (!byMaterial) visible.Count(polygonCount, 1, visibleKey);
    visiblePolygons.resize(static_cast<size_t>(visible.Total()));
    if (byMaterial)
        visible.Place(byMaterialKey, visiblePolygons.data());
    else
        visible.Place(visibleKey, visiblePolygons.data());
    // The display groups of all polygons and of the visible ones, ORed
    // over slices (in any order: the same bits).
    TKZMForEachRange(polygonCount, [&](int first, int end) {
        uint32_t all = 0, shown = 0;
        for (int p = first; p < end; ++p) {
            const uint32_t groups = polygons[static_cast<size_t>(p)].displayGroupFlags;
            all |= groups;
            if (!(PolygonFlags(p) & TKZMPolygon_Hidden)) shown |= groups;
        }
        std::atomic_ref<uint32_t>(allDisplayGroups).fetch_or(all, std::memory_order_relaxed);
        std::atomic_ref<uint32_t>(visibleDisplayGroups).fetch_or(shown, std::memory_order_relaxed);
    }, TKZMLightGrain);
    const auto shownVertex = [&](int v) { return vertexInfo[static_cast<size_t>(v)].flags & TKZMVertex_Hidden ? -1 : 0; };
    TKZMStableBuckets shownVertices;
    shownVertices.Count(vertexCount, 1, shownVertex);
    visibleVertices.reserve(static_cast<size_t>(vertexCount));
    visibleVertices.resize(static_cast<size_t>(shownVertices.Total()));
    shownVertices.Place(shownVertex, visibleVertices.data());
}

// ---- Culling predicates ----------------------------------------------------------------------

bool TKZMPolyMesh::DoCullPolygonInOctreeParsing(int polygon, uint32_t mask, bool testView, bool testFlags, bool,
                                                const TVX_Vector2*, const TVX_Vector2*, bool neverCull) const
{
    if (neverCull) return false;
    if (testFlags && (PolygonFlags(polygon) & mask) != 0) return true;
    const float* m = g_currentViewportMatrix;
    if (!testView || !m) return false;
    const TKZMPolygon& record = polygons[static_cast<size_t>(polygon)];
    float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    for (int c = 0; c < record.count; ++c) {
        const float* p = resolvedVertices.Element(vGetPolyV(polygon, c));
        const float x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
        const float y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
        minX = c == 0 ? x : std::min(minX, x);
        maxX = c == 0 ? x : std::max(maxX, x);
        minY = c == 0 ? y : std::min(minY, y);
        maxY = c == 0 ? y : std::max(maxY, y);
    }
    return maxX < -1.01f || maxY < -1.01f || minX > 1.01f || minY > 1.01f;
}

bool TKZMPolyMesh::DoCullUVInOctreeParsing(int vertex, uint32_t mask, bool testView, bool testFlags, bool,
                                           const TVX_Vector2*, const TVX_Vector2*, bool neverCull) const
{
    if (neverCull) return false;
    if (testFlags && (VertexFlags(vertex) & mask) != 0) return true;
    const float* m = g_currentViewportMatrix;
    if (!testView || !m) return false;
    const float* p = resolvedVertices.Element(vertex);
    const float x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
    const float y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
    return x < -1.0f || y < -1.0f || x > 1.0f || y > 1.0f;
}

void TKZMPolyMesh::ClearOctreeFlags(OctreeNode* node)
{
    if (!node) return;
    node->boundsInitialised = false;
    for (OctreeNode* child : node->children) ClearOctreeFlags(child);
}

// ---- Mirrored positions ------------------------------------------------------------------------

namespace {

void MirrorOnAxis(TVX_Vector3& point, int axis, float centre, int direction)
{
    float* coordinate = axis == 1 ? &point.y : axis == 2 ? &point.z : &point.x;
    if (direction == 1)
        *coordinate = centre + std::fabs(*coordinate - centre);
    else if (direction == 2)
        *coordinate = centre - std::fabs(*coordinate - centre);
}

void MirrorPoint(const TKZMPolyMesh& mesh, TVX_Vector3& point)
{
    if (mesh.totalMatrixIsIdentity) {
        MirrorOnAxis(point, mesh.SymmetryAxis, mesh.SymmetryOffset, mesh.activeSymmetry);
        return;
    }
    point = Transform(mesh.inverseTotalMatrix, point);
    MirrorOnAxis(point, mesh.SymmetryAxis, mesh.SymmetryOffset, mesh.activeSymmetry);
    point = Transform(mesh.totalMatrix, point);
}

}  // namespace

void TKZMPolyMesh::GetSymmetricBaseVertex_NewStyle(int vertex, TVX_Vector3& point) const
{
    const float* p = baseVertices.Element(vertex);
    point = {p[0], p[1], p[2]};
    MirrorPoint(*this, point);
}

void TKZMPolyMesh::GetSymmetricResolvedVertex_NewStyle(int vertex, TVX_Vector3& point) const
{
    const float* p = resolvedVertices.Element(vertex);
    point = {p[0], p[1], p[2]};
    MirrorPoint(*this, point);
}

void TKZMPolyMesh::GetSymmetricResolvedPolyCentre_NewStyle(int polygon, TVX_Vector3& point) const
{
    point = {0.0f, 0.0f, 0.0f};
    const int n = vGetPolyN(polygon);
    for (int c = 0; c < n; ++c) {
        const float* p = resolvedVertices.Element(vGetPolyV(polygon, c));
        point.x += p[0];
        point.y += p[1];
        point.z += p[2];
    }
    if (n > 0) {
        point.x /= static_cast<float>(n);
        point.y /= static_cast<float>(n);
        point.z /= static_cast<float>(n);
    }
    MirrorPoint(*this, point);
}
