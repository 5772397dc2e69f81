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

// Fills a two-pass table with one row per index: countRow(r) items, then
// fillRow(r, items) writes them and returns how many it wrote.
template <class Count, class Fill>
void FillTable(TKZMLookupTable& table, int rows, Count countRow, Fill fillRow)
{
    table.PrepareFirstPass(rows);
    TKZMForEachIndex(rows, [&](int r) { table.histogram[static_cast<size_t>(r)] = countRow(r); });
    table.PrepareSecondPass();
    TKZMForEachIndex(rows, [&](int r) {
        int32_t* row = table.rows[static_cast<size_t>(r)];
        row[0] = fillRow(r, row + 1);
    });
    table.Finalize();
}

bool TextureCoordinatesDiffer(const TVX_VertexMap2D& coordinates, int a, int b)
{
    if (a < 0 || b < 0 || a >= coordinates.count || b >= coordinates.count) return true;
    const float* p = coordinates.Element(a);
    const float* q = coordinates.Element(b);
    return std::fabs(p[0] - q[0]) >= 1e-8f || std::fabs(p[1] - q[1]) >= 1e-8f;
}

}  // namespace

// ---- Edges ---------------------------------------------------------------------------------

void TKZMPolyMesh::BuildPolygonEdges()
{
    const int vertexCount = GetVertexCount();
    const bool hasTexture = GetTVertexCount() > 0;
    EnsureVertexPolygons();
    edgeLookup.Setup(vertexCount);
    edgeCount = 0;

    // Calls side(p, corner, lower, higher) for every side of row `row`: the
    // sides whose smaller vertex is `row`, polygons in index order, corners in order.
    auto forEachSide = [this](int row, auto&& side) {
        const int n = GetVertexPolygonCount(row);
        const int32_t* around = GetVertexPolygons(row);
        for (int k = 0; k < n; ++k) {
            const int p = around[k];
            if (k > 0 && around[k - 1] == p) continue;  // a polygon using the vertex twice
            const int corners = vGetPolyN(p);
            for (int o = 0; o < corners; ++o) {
                const int a = vGetPolyV(p, o);
                const int b = vGetPolyV(p, o + 1 < corners ? o + 1 : 0);
                if (a == b || std::min(a, b) != row) continue;
                side(p, o, a, b);
            }
        }
    };

    std::vector<int32_t> capacity(static_cast<size_t>(vertexCount), 0);
    TKZMForEachIndex(vertexCount, [&](int row) {
        int count = 0;
        forEachSide(row, [&](int, int, int, int) { ++count; });
        capacity[static_cast<size_t>(row)] = count;
    });
    edgeLookup.LayOutRows(capacity.data());

    const TVX_VertexMap2D& coordinates = textureVertices;
    TKZMForEachIndex(vertexCount, [&](int row) {
        int32_t* keys = edgeLookup.RowKeys(row);
        TKZMPolygonEdge* records = edgeLookup.RowRecords(row);
        int size = 0;
        // The first entry of each key; a hash beside the row only for the
        // rare vertex with very many sides (the centre of a large fan).
        std::unordered_map<int, int> firstOfKey;
        const bool hashed = edgeLookup.RowCapacity(row) > 32;
        auto findFirst = [&](int higher) -> TKZMPolygonEdge* {
            if (hashed) {
                auto found = firstOfKey.find(higher);
                return found == firstOfKey.end() ? nullptr : &records[found->second];
            }
            for (int i = 0; i < size; ++i)
                if (keys[i] == higher) return &records[i];
            return nullptr;
        };
        forEachSide(row, [&](int p, int o, int a, int b) {
            const int corners = vGetPolyN(p);
            const int ta = vGetPolyVT(p, o);
            const int tb = vGetPolyVT(p, o + 1 < corners ? o + 1 : 0);
            TKZMPolygonEdge candidate;
            candidate.Init();
            candidate.AssignVertices(a, b, ta, tb);
            if (TKZMPolygonEdge* found = findFirst(candidate.higher)) {
                if (!hasTexture) return;
                if (TextureCoordinatesDiffer(coordinates, candidate.firstLowerVT, found->firstLowerVT) ||
                    TextureCoordinatesDiffer(coordinates, candidate.firstHigherVT, found->firstHigherVT)) {
                    found->secondLowerVT = candidate.firstLowerVT;
                    found->secondHigherVT = candidate.firstHigherVT;
                }
            }
            if (hashed) firstOfKey.try_emplace(candidate.higher, size);
            keys[size] = candidate.higher;
            records[size++] = candidate;  // a shared side gets an entry per polygon; lookups use the first
        });
        forEachSide(row, [&](int p, int, int a, int b) { findFirst(std::max(a, b))->AddPolygon(p); });
        edgeLookup.SetRowSize(row, size);
    });
    edgeLookup.CountEntries();
    edgeLookup.Compact();
    edgeCount = static_cast<int32_t>(std::min<int64_t>(edgeLookup.GetTotalCount(), INT32_MAX));
    BuildEdgePolygonsTable();
}

void TKZMPolyMesh::BuildEdgePolygonsTable()
{
    if (edgeCount == 0) {
        edgePolygons.Clean();
        return;
    }
    const TKZMPolygonEdge* edges = edgeLookup.Records();
    // The polygons around the edge's lower vertex that also use its higher
    // one. Both rows list polygons in ascending order, so walking the
    // shorter row and looking for the other vertex finds the same polygons
    // in the same order.
    auto forEachPolygon = [&](int e, auto&& take) {
        int walked = edges[e].lower;
        int higher = edges[e].higher;
        if (GetVertexPolygonCount(higher) < GetVertexPolygonCount(walked)) std::swap(walked, higher);
        const int n = GetVertexPolygonCount(walked);
        const int32_t* around = GetVertexPolygons(walked);
        for (int k = 0; k < n; ++k) {
            const int p = around[k];
            if (k > 0 && around[k - 1] == p) continue;
            const int corners = vGetPolyN(p);
            for (int c = 0; c < corners; ++c)
                if (vGetPolyV(p, c) == higher) {
                    take(p);
                    break;
                }
        }
    };
    FillTable(
        edgePolygons, edgeCount,
        [&](int e) {
            int count = 0;
            forEachPolygon(e, [&](int) { ++count; });
            return count;
        },
        [&](int e, int32_t* items) {
            int count = 0;
            forEachPolygon(e, [&](int p) { items[count++] = p; });
            return count;
        });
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
    });
    polygonNeighbors.PrepareSecondPass();
    TKZMForEachRange(polygonCount, [&](int start, int end) {
        std::vector<int32_t> list, marks;
        for (int i = start; i < end; ++i) {
            neighbours(i, list, marks);
            int32_t* row = polygonNeighbors.rows[static_cast<size_t>(i)];
            row[0] = static_cast<int32_t>(list.size());
            std::copy(list.begin(), list.end(), row + 1);
        }
    });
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
            for (int k = 0; k < n; ++k) {
                const int p = around[k];
                const int corners = vGetPolyN(p);
                int at = 0;
                while (at < corners && vGetPolyV(p, at) != v) ++at;
                const int previous = at < corners ? vGetPolyV(p, at > 0 ? at - 1 : corners - 1) : -1;
                const int next = at < corners ? vGetPolyV(p, at + 1 < corners ? at + 1 : 0) : -1;
                neighbours.emplace_back(previous, next);
            }
            seen.clear();
            for (const auto& [previous, next] : neighbours)
                if (previous != -1) {
                    seen.push_back(previous);
                    seen.push_back(next);
                }
            std::sort(seen.begin(), seen.end());
            auto times = [&](int vertex) {
                const auto range = std::equal_range(seen.begin(), seen.end(), vertex);
                return static_cast<int>(range.second - range.first);
            };
            // A side is closed when at least two polygons around the vertex have it.
            for (const auto& [previous, next] : neighbours)
                if (previous == -1 || times(previous) < 2 || times(next) < 2) {
                    flags |= TKZMVertex_OpenEdge;
                    break;
                }
            int texture = -2;
            for (int k = 0; k < n && !(flags & TKZMVertex_Seam); ++k) {
                const int p = around[k];
                for (int c = 0; c < vGetPolyN(p); ++c) {
                    if (vGetPolyV(p, c) != v) continue;
                    const int t = vGetPolyVT(p, c);
                    if (texture == -2)
                        texture = t;
                    else if (t != texture)
                        flags |= TKZMVertex_Seam;
                }
            }
        }
    });
}
