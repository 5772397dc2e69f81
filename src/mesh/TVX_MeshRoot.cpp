#include "mesh/TVX_MeshRoot.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

#include "mesh/TKZMMeshHooks.h"
#include "mesh/TKZMParallel.h"

namespace {

bool ValidChannel(int channel) { return channel >= 0 && channel < TVX_CFlag_ChannelCount; }

// Resizes a symmetry map, new entries naming their own element.
void ResizeIdentity(TKZMLargeVector<int32_t>& map, int n)
{
    const int old = static_cast<int>(map.size());
    map.resize(static_cast<size_t>(std::max(n, 0)));
    if (n > old)
        TKZMForEachIndex(n - old, [&](int i) { map[static_cast<size_t>(old + i)] = old + i; }, TKZMLightGrain);
}

int32_t* DataOrNull(TKZMLargeVector<int32_t>& map) { return map.empty() ? nullptr : map.data(); }

// Polygons per slice of the vertex-to-polygons table's windowed build: some
// tens of slices on a figure of a million polygons (enough to share out over
// the pool), while a slice's window stays a small part of the vertices.
constexpr int kRowSlice = 16384;
// Vertices per block of the pass that turns the slices' counts into places.
constexpr int kRowBlock = 8192;

// The vertex-to-polygons table in polygon and corner order without atomic
// counters or sorting, for a mesh whose polygons in a slice use vertices
// close together (a figure read from a file: neighbouring polygons share
// vertices). Every slice of polygons counts its corners per vertex of its
// window (the lowest to the highest vertex it uses); the slices' counts at
// a vertex, taken in slice order, give each slice its place in the row, so
// every slice writes its corners in polygon order straight into them.
// `cornersOfRange(first, end, visit)` calls visit(polygon, corner, vertex)
// for every corner of polygons [first, end). False, touching
// nothing, when the windows together would be larger than the mesh (the
// polygons use vertices all over it).
template <class CornersOfRange>
bool BuildRowsBySlices(int polygonCount, int vertexCount, const CornersOfRange& cornersOfRange,
                       TKZMLargeVector<int64_t>& start, TKZMLargeVector<int32_t>& items,
                       TKZMLargeVector<int16_t>& cornersAt)
{
    const int sliceCount = polygonCount / kRowSlice + (polygonCount % kRowSlice != 0 ? 1 : 0);
    if (sliceCount < 2 || vertexCount <= 0) return false;
    struct Window {
        int low = INT_MAX, high = -1;
        int64_t corners = 0;
        int64_t at = 0;  // its counts' first entry in `counts`
    };
    std::vector<Window> windows(static_cast<size_t>(sliceCount));
    const auto forSlice = [&](int s, auto&& visit) {
        const int end = static_cast<int>(std::min<int64_t>(polygonCount, (int64_t{s} + 1) * kRowSlice));
        cornersOfRange(s * kRowSlice, end, [&](int p, int c, int v) {
            if (v >= 0 && v < vertexCount) visit(p, c, v);
        });
    };
    TKZMForEachIndex(sliceCount, [&](int s) {
        // Kept apart until the slice ends: neighbouring windows share cache lines.
        Window window;
        forSlice(s, [&](int, int, int v) {
            window.low = std::min(window.low, v);
            window.high = std::max(window.high, v);
            ++window.corners;
        });
        windows[static_cast<size_t>(s)] = window;
    }, 1);
    int64_t room = 0, corners = 0;
    for (Window& window : windows) {
        window.at = room;
        if (window.high >= window.low) room += window.high - window.low + 1;
        corners += window.corners;
    }
    // The counts live beside the table: more than the vertices twice over
    // and the atomic build is cheaper. A row's places are kept in 32 bits.
    if (room > 2 * static_cast<int64_t>(vertexCount) + kRowSlice || corners > INT32_MAX) return false;
    TKZMLargeVector<int32_t> counts(static_cast<size_t>(room));
    TKZMForEachIndex(sliceCount, [&](int s) {
        const Window& window = windows[static_cast<size_t>(s)];
        if (window.high < window.low) return;
        int32_t* own = counts.data() + window.at;  // entry v - window.low
        std::fill(own, own + (window.high - window.low + 1), 0);
        forSlice(s, [&](int, int, int v) { ++own[v - window.low]; });
    }, 1);
    // Per block of vertices, the slices in order: each slice's count becomes
    // the number of entries earlier slices put in the row, and the row's
    // length goes to start[v + 1].
    const int blockCount = vertexCount / kRowBlock + (vertexCount % kRowBlock != 0 ? 1 : 0);
    const auto blockEnd = [&](int b) {
        return static_cast<int>(std::min<int64_t>(vertexCount, (int64_t{b} + 1) * kRowBlock));
    };
    std::vector<int64_t> blockStart(static_cast<size_t>(blockCount) + 1, 0);
    TKZMForEachIndex(blockCount, [&](int b) {
        const int first = b * kRowBlock;
        const int end = blockEnd(b);
        std::fill(start.begin() + first + 1, start.begin() + end + 1, 0);
        for (const Window& window : windows) {
            const int from = std::max(first, window.low), to = std::min(end - 1, window.high);
            int32_t* own = counts.data() + window.at;
            for (int v = from; v <= to; ++v) {
                const int32_t count = own[v - window.low];
                own[v - window.low] = static_cast<int32_t>(start[static_cast<size_t>(v) + 1]);
                start[static_cast<size_t>(v) + 1] += count;
            }
        }
        int64_t entries = 0;
        for (int v = first; v < end; ++v) entries += start[static_cast<size_t>(v) + 1];
        blockStart[static_cast<size_t>(b) + 1] = entries;
    }, 1);
    // The rows' starts: the blocks' first entries in order, then each block's
    // rows from its own.
    for (int b = 0; b < blockCount; ++b) blockStart[static_cast<size_t>(b) + 1] += blockStart[static_cast<size_t>(b)];
    start[0] = 0;
    TKZMForEachIndex(blockCount, [&](int b) {
        int64_t at = blockStart[static_cast<size_t>(b)];
        for (int v = b * kRowBlock, end = blockEnd(b); v < end; ++v) {
            at += start[static_cast<size_t>(v) + 1];
            start[static_cast<size_t>(v) + 1] = at;
        }
    }, 1);
    items.resize(static_cast<size_t>(start.back()));
    cornersAt.resize(static_cast<size_t>(start.back()));
    TKZMForEachIndex(sliceCount, [&](int s) {
        const Window& window = windows[static_cast<size_t>(s)];
        if (window.high < window.low) return;
        int32_t* own = counts.data() + window.at;
        forSlice(s, [&](int p, int c, int v) {
            const size_t at = static_cast<size_t>(start[static_cast<size_t>(v)] + own[v - window.low]++);
            items[at] = p;
            cornersAt[at] = static_cast<int16_t>(c);
        });
    }, 1);
    return true;
}

}  // namespace

TVX_MeshRoot::TVX_MeshRoot() = default;

TVX_MeshRoot::~TVX_MeshRoot()
{
    InvalidateOctree();
    // The symmetry maps, visible arrays, table and marks free themselves; a
    // borrowed set of symmetry maps stays alive for its lender.
}

// ---- Counts ------------------------------------------------------------------

void TVX_MeshRoot::SetVertexCount(int n)
{
    if (n < 0) n = 0;
    const bool changed = n != GetVertexCount();
    baseVertices.SetSize(n, true, true);
    resolvedVertices.SetSize(n, true, true);
    resolvedVertexSelection.SetSize(n, true, true);
    vertexNormals.SetSize(n, true, true);
    displacementDeltas.SetSize(0, false, false);
    originalVertexNormals.SetSize(0, false, false);
    activeVertexMap = nullptr;
    activeInverseVertexMap = nullptr;
    ResizeSymmetryPair(&TVX_SymmetryMaps::positiveVertices, &TVX_SymmetryMaps::negativeVertices, n);
    FreeFlagChannels();
    if (changed) {
        // Visible arrays and octree ranges hold vertex indices of the old size.
        InvalidateVisibleLookups();
        vertexPolygonsValid = false;
    }
}

void TVX_MeshRoot::SetTVertexCount(int n) { textureVertices.SetSize(std::max(n, 0), true, true); }

void TVX_MeshRoot::SetPolygonCount(int n)
{
    if (n < 0) n = 0;
    const bool changed = n != polygonCount;
    polygonNormals.SetSize(n, true, true);
    ResizeSymmetryPair(&TVX_SymmetryMaps::positivePolygons, &TVX_SymmetryMaps::negativePolygons, n);
    activePolygonMap = nullptr;
    activeInversePolygonMap = nullptr;
    polygonCount = n;
    FreeFlagChannels();
    if (changed) {
        InvalidateVisibleLookups();
        vertexPolygonsValid = false;
    }
}

void TVX_MeshRoot::AfterRawBuild()
{
    ++buildCounts.afterRawBuilds;
    InvalidateOctree();
    visibleLookupsValid = false;
    vertexPolygonsValid = false;
    resolvedVertices.Copy(baseVertices);
}

// ---- Vertex-to-polygons table ----------------------------------------------------

int TVX_MeshRoot::vGetPolyVertices(int polygon, int32_t* vertices, int capacity) const
{
    const int corners = vGetPolyN(polygon);
    for (int c = 0; c < std::min(corners, capacity); ++c) vertices[c] = vGetPolyV(polygon, c);
    return corners;
}

void TVX_MeshRoot::BuildVertexPolygons()
{
    // Every row in polygon and corner order. A figure whose polygons use
    // vertices close together is built by slices with windows (see
    // BuildRowsBySlices). Otherwise, on the pool: the corners are
    // counted and placed with atomic counters over slices of the polygons,
    // then each row (a few entries) is put back in polygon and corner order,
    // which one pass in order would have given. Each polygon's corners come
    // in one call (TVX_PolygonCorners, one per slice).
    const int vertexCount = GetVertexCount();
    TKZMLargeVector<int64_t> start(static_cast<size_t>(vertexCount) + 1);
    // visit(polygon, corner, vertex) for every corner of polygons [first, end).
    const auto cornersOfRange = [this](int first, int end, auto&& visit) {
        TVX_PolygonCorners cornersOf(*this);
        for (int p = first; p < end; ++p) {
            int corners = 0;
            const int32_t* vertex = cornersOf.Of(p, corners);
            for (int c = 0; c < corners; ++c) visit(p, c, vertex[c]);
        }
    };
    TKZMLargeVector<int32_t> items;
    TKZMLargeVector<int16_t> cornersAt;
    const auto keep = [&] {
        vertexPolygonStart = std::move(start);
        vertexPolygonItems = std::move(items);
        vertexPolygonCorners = std::move(cornersAt);
        vertexPolygonsVertexCount = vertexCount;
        vertexPolygonsPolygonCount = polygonCount;
        vertexPolygonsValid = true;
        static std::atomic<uint64_t> builds{0};
        vertexPolygonsBuild = ++builds;
    };
    if (BuildRowsBySlices(polygonCount, vertexCount, cornersOfRange, start, items, cornersAt)) {
        ++buildCounts.windowedVertexPolygons;
        keep();
        return;
    }
    TKZMForEachRange(vertexCount + 1, [&](int first, int end) {
        std::fill(start.begin() + first, start.begin() + end, 0);
    }, TKZMStreamGrain);
    // visit(polygon, corner, vertex) for every corner at a vertex of the
    // mesh, slices of the polygons on the pool.
    const auto forEachCorner = [&](auto&& visit) {
        TKZMForEachRange(polygonCount, [&](int first, int end) {
            TVX_PolygonCorners cornersOf(*this);
            for (int p = first; p < end; ++p) {
                int corners = 0;
                const int32_t* vertex = cornersOf.Of(p, corners);
                for (int c = 0; c < corners; ++c)
                    if (vertex[c] >= 0 && vertex[c] < vertexCount) visit(p, c, static_cast<size_t>(vertex[c]));
            }
        }, TKZMMeshGrain);
    };
    forEachCorner([&](int, int, size_t v) {
        std::atomic_ref<int64_t>(start[v + 1]).fetch_add(1, std::memory_order_relaxed);
    });
    for (int v = 0; v < vertexCount; ++v) start[static_cast<size_t>(v) + 1] += start[static_cast<size_t>(v)];
    items.resize(static_cast<size_t>(start.back()));
    cornersAt.resize(static_cast<size_t>(start.back()));
    TKZMLargeVector<int64_t> next(static_cast<size_t>(vertexCount));
    TKZMForEachRange(vertexCount, [&](int first, int end) {
        std::copy(start.begin() + first, start.begin() + end, next.begin() + first);
    }, TKZMStreamGrain);
    forEachCorner([&](int p, int c, size_t v) {
        const auto at = static_cast<size_t>(std::atomic_ref<int64_t>(next[v]).fetch_add(1, std::memory_order_relaxed));
        items[at] = p;
        cornersAt[at] = static_cast<int16_t>(c);
    });
    // Rows are short and mostly in order already: an insertion sort by
    // polygon, then corner.
    TKZMForEachRange(vertexCount, [&](int first, int end) {
        for (int v = first; v < end; ++v) {
            const size_t begin = static_cast<size_t>(start[static_cast<size_t>(v)]);
            const size_t stop = static_cast<size_t>(start[static_cast<size_t>(v) + 1]);
            for (size_t i = begin + 1; i < stop; ++i) {
                const int32_t item = items[i];
                const int16_t corner = cornersAt[i];
                size_t j = i;
                for (; j > begin && (items[j - 1] > item || (items[j - 1] == item && cornersAt[j - 1] > corner)); --j) {
                    items[j] = items[j - 1];
                    cornersAt[j] = cornersAt[j - 1];
                }
                items[j] = item;
                cornersAt[j] = corner;
            }
        }
    }, TKZMMeshGrain);
    keep();
}

bool TVX_MeshRoot::AreVertexPolygonsCurrent() const
{
    return vertexPolygonsValid && vertexPolygonsVertexCount == GetVertexCount() &&
           vertexPolygonsPolygonCount == polygonCount;
}

void TVX_MeshRoot::EnsureVertexPolygons()
{
    if (!AreVertexPolygonsCurrent()) BuildVertexPolygons();
}

// ---- Visible lookups -----------------------------------------------------------

void TVX_MeshRoot::BuildVisiblePolygons(bool) { visibleLookupsValid = true; }

void TVX_MeshRoot::InvalidateVisibleLookups()
{
    InvalidateOctree();
    visibleLookupsValid = false;
}

void TVX_MeshRoot::EnsureVisibleLookups()
{
    if (!visibleLookupsValid || visiblePolygons.size() > static_cast<size_t>(polygonCount) ||
        visibleVertices.size() > static_cast<size_t>(GetVertexCount()))
        BuildVisiblePolygons(false);
}

int TVX_MeshRoot::GetVisibleVertexCount()
{
    EnsureVisibleLookups();
    return static_cast<int>(visibleVertices.size());
}

int TVX_MeshRoot::GetVisiblePolygonCount()
{
    EnsureVisibleLookups();
    return static_cast<int>(visiblePolygons.size());
}

int32_t* TVX_MeshRoot::GetVisibleVerticesArray()
{
    EnsureVisibleLookups();
    return visibleVertices.data();
}

int32_t* TVX_MeshRoot::GetVisiblePolygonsArray()
{
    EnsureVisibleLookups();
    return visiblePolygons.data();
}

// ---- Octree settings ----------------------------------------------------------------

void TVX_MeshRoot::SetMaxOctreeDepth(int depth)
{
    if (depth == maxOctreeDepth) return;
    maxOctreeDepth = depth;
    InvalidateOctree();
}

void TVX_MeshRoot::InvalidateOctree()
{
    TVX_CancelAllViewportDependentWorkers();
    octree.reset();
    octreeBuild = 0;
    polygonLeaf = {};
    leafNodes.clear();
}

// ---- Owner and materials --------------------------------------------------------------

int TVX_MeshRoot::GetMaterialCount() const
{
    if (BelongsToAnotherMesh()) return ownerRoot->GetMaterialCount();
    return 0;
}

TKZMMaterial* TVX_MeshRoot::GetMaterial(int index) const
{
    if (index < 0 || index >= GetMaterialCount()) return nullptr;
    if (BelongsToAnotherMesh()) return ownerRoot->GetMaterial(index);
    return nullptr;
}

bool TVX_MeshRoot::GetDisplacementSource(int materialIndex, TVX_DisplacementSource& source) const
{
    if (BelongsToAnotherMesh()) return ownerRoot->GetDisplacementSource(materialIndex, source);
    return false;
}

// ---- Symmetry maps ----------------------------------------------------------------------

TVX_SymmetryMaps& TVX_MeshRoot::OwnSymmetryMaps()
{
    if (!symmetryMaps || borrowedSymmetryMaps) {
        ClearActiveSymmetryMaps();
        symmetryMaps = std::make_shared<TVX_SymmetryMaps>();
        borrowedSymmetryMaps = false;
        ResizeIdentity(symmetryMaps->positiveVertices, GetVertexCount());
        ResizeIdentity(symmetryMaps->negativeVertices, GetVertexCount());
        ResizeIdentity(symmetryMaps->positivePolygons, polygonCount);
        ResizeIdentity(symmetryMaps->negativePolygons, polygonCount);
    }
    return *symmetryMaps;
}

void TVX_MeshRoot::ResizeSymmetryPair(SymmetryMapMember first, SymmetryMapMember second, int n)
{
    if (IsLeanAndMean()) {
        if (symmetryMaps && !borrowedSymmetryMaps) {
            (*symmetryMaps).*first = {};
            (*symmetryMaps).*second = {};
        }
        return;
    }
    TVX_SymmetryMaps& maps = OwnSymmetryMaps();
    ResizeIdentity(maps.*first, n);
    ResizeIdentity(maps.*second, n);
}

void TVX_MeshRoot::ClearActiveSymmetryMaps()
{
    activeVertexMap = activeInverseVertexMap = nullptr;
    activePolygonMap = activeInversePolygonMap = nullptr;
    activeSymmetry = 0;
}

void TVX_MeshRoot::SetActiveSymmetryMap(bool direction, bool none)
{
    if (none) {
        ClearActiveSymmetryMaps();
        return;
    }
    int32_t* positiveVertices = GetPositiveVertexMap();
    int32_t* negativeVertices = GetNegativeVertexMap();
    int32_t* positivePolygons = GetPositivePolygonMap();
    int32_t* negativePolygons = GetNegativePolygonMap();
    if (direction) {
        activeSymmetry = 1;
        activeVertexMap = negativeVertices;
        activeInverseVertexMap = positiveVertices;
        activePolygonMap = negativePolygons;
        activeInversePolygonMap = positivePolygons;
    } else {
        activeSymmetry = 2;
        activeVertexMap = positiveVertices;
        activeInverseVertexMap = negativeVertices;
        activePolygonMap = positivePolygons;
        activeInversePolygonMap = negativePolygons;
    }
}

void TVX_MeshRoot::BorrowSymmetryMaps(const TVX_MeshRoot& lender)
{
    if (&lender == this) return;
    ClearActiveSymmetryMaps();
    symmetryMaps = lender.symmetryMaps;
    borrowedSymmetryMaps = symmetryMaps != nullptr;
}

int32_t* TVX_MeshRoot::GetPositiveVertexMap() const
{
    return symmetryMaps ? DataOrNull(symmetryMaps->positiveVertices) : nullptr;
}

int32_t* TVX_MeshRoot::GetNegativeVertexMap() const
{
    return symmetryMaps ? DataOrNull(symmetryMaps->negativeVertices) : nullptr;
}

int32_t* TVX_MeshRoot::GetPositivePolygonMap() const
{
    return symmetryMaps ? DataOrNull(symmetryMaps->positivePolygons) : nullptr;
}

int32_t* TVX_MeshRoot::GetNegativePolygonMap() const
{
    return symmetryMaps ? DataOrNull(symmetryMaps->negativePolygons) : nullptr;
}

void TVX_MeshRoot::SetLeanAndMean(bool on)
{
    leanAndMean = on;
    if (on) {
        ClearActiveSymmetryMaps();
        symmetryMaps.reset();
        borrowedSymmetryMaps = false;
    } else {
        // Back to a full mesh: the symmetry calculator expects maps of the
        // mesh's size.
        if (!symmetryMaps) OwnSymmetryMaps();
    }
}

// ---- Flag channels ------------------------------------------------------------------------

void TVX_MeshRoot::FreeFlagChannels()
{
    for (int channel = 0; channel < TVX_CFlag_ChannelCount; ++channel) {
        vertexFlagMarks[channel] = {};
        polygonFlagMarks[channel] = {};
        flagStamps[channel] = 0;
    }
}

void TVX_MeshRoot::StartUsingCFlags(int channel)
{
    if (!ValidChannel(channel)) return;
    auto& vertexMarks = vertexFlagMarks[channel];
    auto& polygonMarks = polygonFlagMarks[channel];
    if (vertexMarks.size() != static_cast<size_t>(GetVertexCount()))
        vertexMarks.assign(static_cast<size_t>(GetVertexCount()), 0);
    if (polygonMarks.size() != static_cast<size_t>(polygonCount))
        polygonMarks.assign(static_cast<size_t>(polygonCount), 0);
    if (flagStamps[channel] >= 255) {
        std::fill(vertexMarks.begin(), vertexMarks.end(), 0);
        std::fill(polygonMarks.begin(), polygonMarks.end(), 0);
        flagStamps[channel] = 1;
    } else {
        ++flagStamps[channel];
    }
}

void TVX_MeshRoot::CFlag_FlagVertex(int channel, int vertex)
{
    if (!ValidChannel(channel) || vertex < 0 || static_cast<size_t>(vertex) >= vertexFlagMarks[channel].size()) return;
    vertexFlagMarks[channel][static_cast<size_t>(vertex)] = static_cast<uint8_t>(flagStamps[channel]);
}

void TVX_MeshRoot::CFlag_FlagPolygon(int channel, int polygon)
{
    if (!ValidChannel(channel) || polygon < 0 || static_cast<size_t>(polygon) >= polygonFlagMarks[channel].size())
        return;
    polygonFlagMarks[channel][static_cast<size_t>(polygon)] = static_cast<uint8_t>(flagStamps[channel]);
}

bool TVX_MeshRoot::CFlag_TestVertex(int channel, int vertex) const
{
    if (!ValidChannel(channel) || vertex < 0 || static_cast<size_t>(vertex) >= vertexFlagMarks[channel].size())
        return false;
    return vertexFlagMarks[channel][static_cast<size_t>(vertex)] == flagStamps[channel];
}

bool TVX_MeshRoot::CFlag_TestPolygon(int channel, int polygon) const
{
    if (!ValidChannel(channel) || polygon < 0 || static_cast<size_t>(polygon) >= polygonFlagMarks[channel].size())
        return false;
    return polygonFlagMarks[channel][static_cast<size_t>(polygon)] == flagStamps[channel];
}

// ---- Unused module facilities ---------------------------------------------------------------

void TVX_MeshRoot::TestSmoothing(TVX_MeshRoot* mesh, TVX_VertexMap3D& sums, TVX_VertexMap1D& counts)
{
    if (!mesh) return;
    const int vertexCount = mesh->GetVertexCount();
    sums.SetSize(vertexCount, false, true);
    counts.SetSize(vertexCount, false, true);
    if (vertexCount == 0) return;
    const float* resolved = mesh->resolvedVertices.data;
    for (int p = 0; p < mesh->polygonCount; ++p) {
        const int corners = mesh->vGetPolyN(p);
        for (int i = 0; i + 2 < corners; ++i) {
            const int v[3] = {mesh->vGetPolyV(p, 0), mesh->vGetPolyV(p, i + 1), mesh->vGetPolyV(p, i + 2)};
            if (std::any_of(v, v + 3, [&](int x) { return x < 0 || x >= vertexCount; })) continue;
            float sum[3] = {};
            for (int k : v)
                for (int axis = 0; axis < 3; ++axis) sum[axis] += resolved[static_cast<size_t>(k) * 3 + axis];
            for (int k : v) {
                for (int axis = 0; axis < 3; ++axis) sums.Element(k)[axis] += sum[axis];
                counts.Element(k)[0] += 1.0f;
            }
        }
    }
    for (int k = 0; k < vertexCount; ++k) {
        float* sum = sums.Element(k);
        const float n = counts.Element(k)[0];
        for (int axis = 0; axis < 3; ++axis)
            sum[axis] = n > 1.0f ? sum[axis] / n : resolved[static_cast<size_t>(k) * 3 + axis];
    }
}

float TVX_MeshRoot::GetMaxThinnessForPolygon(TVX_MeshRoot* mesh, int polygon)
{
    if (!mesh || polygon < 0 || polygon >= mesh->polygonCount) return 0.0f;
    const int vertexCount = mesh->GetVertexCount();
    const int corners = mesh->vGetPolyN(polygon);
    float largest = 0.0f;
    for (int i = 0; i + 2 < corners; ++i) {
        const int v[3] = {mesh->vGetPolyV(polygon, 0), mesh->vGetPolyV(polygon, i + 1),
                          mesh->vGetPolyV(polygon, i + 2)};
        if (std::any_of(v, v + 3, [&](int x) { return x < 0 || x >= vertexCount; })) continue;
        const TVX_Vector3* p = mesh->resolvedVertices.begin_Vector();
        const TVX_Vector3 a = p[v[0]], b = p[v[1]], c = p[v[2]];
        const TVX_Vector3 ab = b - a, ac = c - a, bc = c - b;
        const float lab = std::sqrt(Dot(ab, ab)), lac = std::sqrt(Dot(ac, ac)), lbc = std::sqrt(Dot(bc, bc));
        if (lab < 1e-30f || lac < 1e-30f || lbc < 1e-30f) return 1.0f;
        const float cosine = std::clamp(std::fabs(Dot(ab, ac) / (lab * lac)), 0.0f, 1.0f);
        largest = std::max(largest, cosine);
    }
    return largest;
}
