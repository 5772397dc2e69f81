// Topology tables of the polygon mesh container: the edge lookup with its
// edge list and edge-to-polygons table, polygon neighbours, the
// texture-vertex table, and the open-edge and texture-seam bits.
//
// Every pass reads vertices through the weld rule (vGetPolyV) and works row
// by row from the vertex-to-polygons table, so rows are independent and run
// on the worker pool; within a row polygons come in index order, which gives
// the same tables as one pass over the polygons in order.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "mesh/TKZMParallel.h"
#include "mesh/TKZMPolyMesh.h"

namespace {

bool TextureCoordinatesDiffer(const TVX_VertexMap2D& coordinates, int a, int b)
{
    if (a < 0 || b < 0 || a >= coordinates.count || b >= coordinates.count) return true;
    const float* p = coordinates.Element(a);
    const float* q = coordinates.Element(b);
    return std::fabs(p[0] - q[0]) >= 1e-8f || std::fabs(p[1] - q[1]) >= 1e-8f;
}

}  // namespace

// ---- Edges ---------------------------------------------------------------------------------

namespace {

// One polygon side on its way into the edge lookup, filed under its lower vertex.
struct Side {
    int32_t higher;   // the larger vertex
    int32_t polygon;
    int32_t lowerVT;  // texture vertex at the lower vertex
    int32_t higherVT; // texture vertex at the higher vertex
};

// Neighbour entries up to which a vertex's open sides are counted by a plain
// look over them rather than through a sort.
constexpr size_t kLinearNeighbours = 32;

// Vertices per slice of the edge passes: a row costs some tens of nanoseconds.
constexpr int kEdgeRowGrain = 4096;

// The sides whose lower vertex is `row`, in polygon and corner order, as one
// pass over the polygons would meet them. A side runs from a corner to the
// next, so a side at the row's vertex starts at one of its corners (listed
// in the vertex-to-polygons table) or at the corner before.
template <class Take>
void ForEachRowSide(const TKZMPolyMesh& mesh, int row, std::vector<int>& starts, Take&& take)
{
    const int vertexCount = mesh.GetVertexCount();
    const int n = mesh.GetVertexPolygonCount(row);
    const int32_t* around = mesh.GetVertexPolygons(row);
    const int16_t* at = mesh.GetVertexPolygonCorners(row);
    // The side from corner o to the next, when the row's vertex is its lower end.
    auto side = [&](int p, const TKZMPolygon& polygon, int o) {
        const int next = o + 1 < polygon.count ? o + 1 : 0;
        const int a = mesh.EffectiveVertex(polygon.points[o].v);
        const int b = mesh.EffectiveVertex(polygon.points[next].v);
        if (a == b || a < 0 || b < 0 || a >= vertexCount || b >= vertexCount || std::min(a, b) != row) return;
        const int ta = polygon.points[o].vt;
        const int tb = polygon.points[next].vt;
        take(a < b ? Side{b, p, ta, tb} : Side{a, p, tb, ta});
    };
    for (int k = 0; k < n;) {
        const int p = around[k];
        const TKZMPolygon& polygon = mesh.GetPolygon(p);
        const int corners = polygon.count;
        if (k + 1 == n || around[k + 1] != p) {
            // The usual case, the vertex at one corner c: the sides
            // starting at c - 1 and at c, in corner order.
            const int c = at[k++];
            const int before = c > 0 ? c - 1 : corners - 1;
            if (before < c) side(p, polygon, before);
            side(p, polygon, c);
            if (before > c) side(p, polygon, before);
            continue;
        }
        starts.clear();
        for (; k < n && around[k] == p; ++k) {
            const int c = at[k];
            starts.push_back(c > 0 ? c - 1 : corners - 1);
            starts.push_back(c);
        }
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        for (int o : starts) side(p, polygon, o);
    }
}

// The entries of one row as the lookup keeps them: the first side of every
// vertex pair, with the texture vertices of a later side whose coordinates
// differ as its second side and its first four polygons. Reused from row to
// row of a slice.
class RowEdges {
public:
    void Make(const TKZMPolyMesh& mesh, int row, bool hasTexture)
    {
        sides.clear();
        ForEachRowSide(mesh, row, starts, [&](const Side& side) { sides.push_back(side); });
        entries.clear();
        firstOfKey.clear();
        hashed = sides.size() > 32;
        const TVX_VertexMap2D& coordinates = mesh.textureVertices;
        for (const Side& side : sides) {
            TKZMPolygonEdge candidate;
            candidate.Init();
            candidate.AssignVertices(row, side.higher, side.lowerVT, side.higherVT);
            if (TKZMPolygonEdge* found = Find(side.higher)) {
                const bool seam =
                    TextureCoordinatesDiffer(coordinates, candidate.firstLowerVT, found->firstLowerVT) ||
                    TextureCoordinatesDiffer(coordinates, candidate.firstHigherVT, found->firstHigherVT);
                if (hasTexture && seam) {
                    found->secondLowerVT = candidate.firstLowerVT;
                    found->secondHigherVT = candidate.firstHigherVT;
                }
                continue;
            }
            if (hashed) firstOfKey.try_emplace(side.higher, static_cast<int>(entries.size()));
            entries.push_back(candidate);
        }
        for (const Side& side : sides) Find(side.higher)->AddPolygon(side.polygon);
    }

    std::vector<Side> sides;            // the row's sides in the order met
    std::vector<TKZMPolygonEdge> entries;

private:
    // The entry of a vertex pair; a hash beside the row only for the rare
    // vertex with very many sides (the centre of a large fan).
    TKZMPolygonEdge* Find(int higher)
    {
        if (hashed) {
            auto found = firstOfKey.find(higher);
            return found == firstOfKey.end() ? nullptr : &entries[static_cast<size_t>(found->second)];
        }
        for (TKZMPolygonEdge& entry : entries)
            if (entry.higher == higher) return &entry;
        return nullptr;
    }

    std::vector<int> starts;
    std::unordered_map<int, int> firstOfKey;
    bool hashed = false;
};

}  // namespace

void TKZMPolyMesh::BuildPolygonEdges()
{
    CleanEdges();
    edgesWanted = true;
}

void TKZMPolyMesh::CleanEdges()
{
    edgeLookup.Clean();
    edgeList = {};
    edgePolygons.Clean();
    edgeCount = 0;
    edgesWanted = edgeLookupMade = edgeListMade = false;
}

void TKZMPolyMesh::EnsureEdgeLookup()
{
    if (edgesWanted && !edgeLookupMade) BuildEdgeLookup();
}

void TKZMPolyMesh::EnsureEdgeList()
{
    EnsureEdgeLookup();
    if (edgesWanted && !edgeListMade) BuildEdgeList();
}

const TKZMIntegerPairLookup<TKZMPolygonEdge>& TKZMPolyMesh::GetEdgeLookup()
{
    EnsureEdgeLookup();
    return edgeLookup;
}

const TKZMPolygonEdge* TKZMPolyMesh::GetEdges()
{
    EnsureEdgeList();
    if (edgeCount == 0) return nullptr;
    return edgeList.empty() ? edgeLookup.Records() : edgeList.data();
}

int TKZMPolyMesh::GetEdgeCount()
{
    EnsureEdgeList();
    return edgeCount;
}

const TKZMPackedTable& TKZMPolyMesh::GetEdgePolygons()
{
    EnsureEdgeList();
    return edgePolygons;
}

void TKZMPolyMesh::BuildEdgeLookup()
{
    const int vertexCount = GetVertexCount();
    const bool hasTexture = GetTVertexCount() > 0;
    EnsureVertexPolygons();
    edgeLookup.Setup(vertexCount);
    // Two passes over the rows: the entries of each, then the entries themselves.
    auto eachRow = [&](auto&& use) {
        TKZMForEachRange(
            vertexCount,
            [&](int start, int end) {
                RowEdges row;
                for (int r = start; r < end; ++r) {
                    row.Make(*this, r, hasTexture);
                    use(r, row.entries);
                }
            },
            kEdgeRowGrain);
    };
    TKZMLargeVector<int32_t> rowEntries(static_cast<size_t>(vertexCount));
    eachRow([&](int r, const std::vector<TKZMPolygonEdge>& entries) {
        rowEntries[static_cast<size_t>(r)] = static_cast<int32_t>(entries.size());
    });
    edgeLookup.LayOutRows(rowEntries.data());
    eachRow([&](int r, const std::vector<TKZMPolygonEdge>& entries) {
        std::copy(entries.begin(), entries.end(), edgeLookup.RowRecords(r));
        edgeLookup.SetRowSize(r, static_cast<int>(entries.size()));
    });
    edgeLookup.CountEntries();
    edgeLookup.Compact();
    edgeLookupMade = true;
}

void TKZMPolyMesh::BuildEdgeList()
{
    edgeListMade = true;
    edgeList = {};
    // Without texture vertices a later side adds no entry: the list is the lookup.
    const bool hasTexture = GetTVertexCount() > 0;
    const int vertexCount = GetVertexCount();
    int64_t total = edgeLookup.GetTotalCount();
    if (hasTexture) {
        // With them every side has an entry: the pair's first one as the
        // lookup keeps it, each later one with its own texture vertices.
        TKZMLargeVector<int64_t> rowStart(static_cast<size_t>(vertexCount) + 1);
        rowStart[0] = 0;
        TKZMForEachRange(
            vertexCount,
            [&](int start, int end) {
                std::vector<int> starts;
                for (int r = start; r < end; ++r) {
                    int count = 0;
                    ForEachRowSide(*this, r, starts, [&](const Side&) { ++count; });
                    rowStart[static_cast<size_t>(r) + 1] = count;
                }
            },
            kEdgeRowGrain);
        for (int r = 0; r < vertexCount; ++r) rowStart[static_cast<size_t>(r) + 1] += rowStart[static_cast<size_t>(r)];
        total = rowStart.back();
        if (total > edgeLookup.GetTotalCount()) {
            edgeList.resize(static_cast<size_t>(total));
            TKZMForEachRange(
                vertexCount,
                [&](int start, int end) {
                    std::vector<int> starts;
                    for (int r = start; r < end; ++r) {
                        // The row's first entries come in the order their
                        // sides are met; any other side repeats a pair.
                        const TKZMPolygonEdge* firsts = edgeLookup.RowRecords(r);
                        const int firstCount = edgeLookup.RowSize(r);
                        int met = 0;
                        TKZMPolygonEdge* out = edgeList.data() + rowStart[static_cast<size_t>(r)];
                        ForEachRowSide(*this, r, starts, [&](const Side& side) {
                            if (met < firstCount && firsts[met].higher == side.higher) {
                                *out++ = firsts[met++];
                                return;
                            }
                            TKZMPolygonEdge later;
                            later.Init();
                            later.AssignVertices(r, side.higher, side.lowerVT, side.higherVT);
                            *out++ = later;
                        });
                    }
                },
                kEdgeRowGrain);
        }
    }
    edgeCount = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    BuildEdgePolygonsTable();
}

void TKZMPolyMesh::BuildEdgePolygonsTable()
{
    EnsureEdgeLookup();
    if (edgesWanted && !edgeListMade) {
        BuildEdgeList();  // builds this table as well
        return;
    }
    if (edgeCount == 0) {
        edgePolygons.Clean();
        return;
    }
    const TKZMPolygonEdge* edges = edgeList.empty() ? edgeLookup.Records() : edgeList.data();
    // The polygons that use both vertices of the edge: the common polygons
    // of the two vertices' rows, which both list polygons in ascending order
    // (a polygon once per corner at the vertex).
    auto forEachPolygon = [&](int e, auto&& take) {
        const int32_t* a = GetVertexPolygons(edges[e].lower);
        const int32_t* aEnd = a + GetVertexPolygonCount(edges[e].lower);
        const int32_t* b = GetVertexPolygons(edges[e].higher);
        const int32_t* bEnd = b + GetVertexPolygonCount(edges[e].higher);
        int last = -1;
        while (a < aEnd && b < bEnd) {
            if (*a < *b) {
                ++a;
            } else if (*b < *a) {
                ++b;
            } else {
                if (*a != last) take(*a);
                last = *a;
                ++a;
                ++b;
            }
        }
    };
    edgePolygons.Build(
        edgeCount,
        [&](int e) {
            int count = 0;
            forEachPolygon(e, [&](int) { ++count; });
            return count;
        },
        [&](int e, int32_t* items) {
            int count = 0;
            forEachPolygon(e, [&](int p) { items[count++] = p; });
        },
        kEdgeRowGrain);
}

// ---- Neighbours and texture vertices --------------------------------------------------------

void TKZMPolyMesh::BuildPolygonNeighbors()
{
    EnsureVertexPolygons();
    // Every polygon sharing a vertex with polygon i, once, in order of first
    // meeting; `seen` (one per thread, one entry per polygon) remembers the
    // last polygon that met each one.
    auto neighbours = [this](int i, std::vector<int32_t>& found, std::vector<int32_t>& seen) {
        found.clear();
        if (seen.size() != static_cast<size_t>(polygonCount)) seen.assign(static_cast<size_t>(polygonCount), -1);
        seen[static_cast<size_t>(i)] = i;
        const int corners = vGetPolyN(i);
        for (int c = 0; c < corners; ++c) {
            const int v = vGetPolyV(i, c);
            const int n = GetVertexPolygonCount(v);
            const int32_t* around = GetVertexPolygons(v);
            for (int k = 0; k < n; ++k) {
                const int p = around[k];
                if (seen[static_cast<size_t>(p)] == i) continue;
                seen[static_cast<size_t>(p)] = i;
                found.push_back(p);
            }
        }
    };
    polygonNeighbors.PrepareFirstPass(polygonCount);
    TKZMForEachRange(polygonCount, [&](int start, int end) {
        std::vector<int32_t> list, marks;
        for (int i = start; i < end; ++i) {
            neighbours(i, list, marks);
            polygonNeighbors.histogram[static_cast<size_t>(i)] = static_cast<int32_t>(list.size());
        }
    }, TKZMMeshGrain);
    polygonNeighbors.PrepareSecondPass();
    TKZMForEachRange(polygonCount, [&](int start, int end) {
        std::vector<int32_t> list, marks;
        for (int i = start; i < end; ++i) {
            neighbours(i, list, marks);
            int32_t* row = polygonNeighbors.rows[static_cast<size_t>(i)];
            row[0] = static_cast<int32_t>(list.size());
            std::copy(list.begin(), list.end(), row + 1);
        }
    }, TKZMMeshGrain);
    polygonNeighbors.Finalize();
}

void TKZMPolyMesh::BuildTVertexPolygons()
{
    const int textureCount = GetTVertexCount();
    if (textureCount == 0) return;
    textureVertexPolygons.PrepareFirstPass(textureCount);
    for (int p = 0; p < polygonCount; ++p)
        for (int c = 0; c < vGetPolyN(p); ++c) {
            const int t = vGetPolyVT(p, c);
            if (t >= 0 && t < textureCount) textureVertexPolygons.CountItem(t);
        }
    textureVertexPolygons.PrepareSecondPass();
    for (int p = 0; p < polygonCount; ++p)
        for (int c = 0; c < vGetPolyN(p); ++c) {
            const int t = vGetPolyVT(p, c);
            if (t >= 0 && t < textureCount) textureVertexPolygons.AddItem(t, p);
        }
    textureVertexPolygons.Finalize();
}

void TKZMPolyMesh::CleanAllSupplementaryStructures()
{
    polygonNeighbors.Clean();
    textureVertexPolygons.Clean();
}

// ---- Open edges and seams ---------------------------------------------------------------------

void TKZMPolyMesh::CalculateOpenEdges()
{
    EnsureVertexPolygons();
    const int vertexCount = GetVertexCount();
    TKZMForEachRange(vertexCount, [&](int start, int end) {
        // Per vertex: how often each neighbour vertex appears beside it.
        std::vector<std::pair<int, int>> neighbours;  // (previous, next) of the vertex in each polygon
        std::vector<int> seen;
        for (int v = start; v < end; ++v) {
            uint32_t& flags = vertexInfo[static_cast<size_t>(v)].flags;
            flags &= ~(TKZMVertex_OpenEdge | TKZMVertex_Seam);
            const int n = GetVertexPolygonCount(v);
            const int32_t* around = GetVertexPolygons(v);
            if (n == 0) continue;
            neighbours.clear();
            const int16_t* cornerOf = GetVertexPolygonCorners(v);
            int at = 0;
            for (int k = 0; k < n; ++k) {
                const TKZMPolygon& polygon = polygons[static_cast<size_t>(around[k])];
                const int corners = polygon.count;
                // A polygon listed more than once is looked at from its first corner at v each time.
                if (k == 0 || around[k] != around[k - 1]) at = cornerOf[k];
                const int previous = CornerVertex(polygon, at > 0 ? at - 1 : corners - 1);
                const int next = CornerVertex(polygon, at + 1 < corners ? at + 1 : 0);
                neighbours.emplace_back(previous, next);
            }
            seen.clear();
            for (const auto& [previous, next] : neighbours)
                if (previous != -1) {
                    seen.push_back(previous);
                    seen.push_back(next);
                }
            // A few neighbours (the usual vertex) are counted by a look over
            // all of them; many (the centre of a fan) through a sorted copy.
            const bool sorted = seen.size() > kLinearNeighbours;
            if (sorted) std::sort(seen.begin(), seen.end());
            auto times = [&](int vertex) {
                if (sorted) {
                    const auto range = std::equal_range(seen.begin(), seen.end(), vertex);
                    return static_cast<int>(range.second - range.first);
                }
                int found = 0;
                for (const int other : seen) found += other == vertex;
                return found;
            };
            // A side is closed when at least two polygons around the vertex have it.
            for (const auto& [previous, next] : neighbours)
                if (previous == -1 || times(previous) < 2 || times(next) < 2) {
                    flags |= TKZMVertex_OpenEdge;
                    break;
                }
            int texture = -2;
            for (int k = 0; k < n && !(flags & TKZMVertex_Seam); ++k) {
                const TKZMPolygon& polygon = polygons[static_cast<size_t>(around[k])];
                auto take = [&](int t) {
                    if (texture == -2)
                        texture = t;
                    else if (t != texture)
                        flags |= TKZMVertex_Seam;
                };
                // A polygon at the vertex with one corner: that corner is the
                // one the row names. Otherwise all its corners at the vertex,
                // each time the row lists it.
                if ((k == 0 || around[k - 1] != around[k]) && (k + 1 == n || around[k + 1] != around[k])) {
                    take(polygon.points[cornerOf[k]].vt);
                    continue;
                }
                for (int c = 0; c < polygon.count; ++c)
                    if (CornerVertex(polygon, c) == v) take(polygon.points[c].vt);
            }
        }
    }, TKZMMeshGrain);
}
