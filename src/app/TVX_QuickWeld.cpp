/*
 * Finds mesh vertices that lie at one place and joins them. Both entry points fill in a
 * WeldOptions and pass it to Weld, which sorts the vertices, scans for partners and gives each
 * accepted pair to WeldInto. WeldInto reports whether it changed a corner, and that answer decides
 * which vertices may still act as targets. The group map is taken before the first pair is welded
 * and filters the pairs.
 */
#include "app/TVX_QuickWeld.h"

#include <algorithm>

#include "core/TVX_Collisions.h"
#include "mesh/TKZMPolyMesh.h"

namespace {

struct WeldOptions {
    bool permanent = false;       // rewrite corners instead of weld targets
    bool openEdgesOnly = false;
    bool selectedOnly = false;
    bool acrossGroupsOnly = false;
};

// Corners are compared through the weld table, so a corner already welded to `vertex` counts as
// holding it.
bool PolygonHoldsVertex(const TKZMPolyMesh& mesh, const TKZMPolygon& polygon, int vertex)
{
    for (int c = 0; c < polygon.count; ++c)
        if (mesh.EffectiveVertex(polygon.points[c].v) == vertex) return true;
    return false;
}

// Welds `w` into `v` in every polygon of w that does not hold v already;
// true when at least one corner was changed.
bool WeldInto(TKZMPolyMesh& mesh, int w, int v, bool permanent)
{
    bool counted = false;
    const int polygonCount = mesh.GetVertexPolygonCount(w);
    const int32_t* polygons = mesh.GetVertexPolygons(w);
    for (int k = 0; k < polygonCount; ++k) {
        TKZMPolygon& polygon = mesh.GetPolygon(polygons[k]);
        // A triangle (v, w, x) would otherwise become (v, v, x), which has no area.
        if (PolygonHoldsVertex(mesh, polygon, v)) continue;
        for (int c = 0; c < polygon.count; ++c) {
            if (mesh.EffectiveVertex(polygon.points[c].v) != w) continue;
            // Permanent welding rewrites this one corner. The weld table has one entry per vertex,
            // so writing it again for a later corner changes nothing.
            if (permanent)
                polygon.points[c].v = v;
            else
                mesh.vertexInfo[static_cast<size_t>(w)].weldTarget = v;
            counted = true;
        }
    }
    return counted;
}

void Weld(TKZMPolyMesh& mesh, float tolerance, const WeldOptions& options)
{
    mesh.BuildVertexPolygons();
    float extent = 0.0f;
    for (int axis = 0; axis < 3; ++axis) extent = std::max(extent, mesh.boundsMax[axis] - mesh.boundsMin[axis]);
    // A box of 2 x 5 x 1 with tolerance 0.001 gives a distance of 0.005.
    const float absolute = tolerance * extent;
    std::vector<int32_t> groups;
    if (options.acrossGroupsOnly) groups = GetVertexGroupMap3(&mesh);

    const int n = mesh.GetVertexCount();
    TKZMProximityTester tester(n, mesh.boundsMin, absolute, 3.0f);
    for (int v = 0; v < n; ++v) tester.SetPoint(v, mesh.baseVertices.Element(v));
    tester.ProcessPoints();

    std::vector<char> weldedAway(static_cast<size_t>(n), 0);
    for (int s = 0; s < n; ++s) {
        // s and t are places in the sorted order; GetPointIndex turns them back into mesh
        // vertices.
        const int v = tester.GetPointIndex(s);
        // A vertex that was welded into another must not become a target itself.
        if (weldedAway[static_cast<size_t>(v)]) continue;
        // This filter and the next test only v; a partner w need not pass them.
        if (options.openEdgesOnly && !(mesh.VertexFlags(v) & TKZMVertex_OpenEdge)) continue;
        if (options.selectedOnly && mesh.GetResolvedVSelect(v) < 1e-30f) continue;
        // Equal radius only ends the scan early and does not prove a match: offsets (1,0,0) and
        // (0,1,0) from the corner both have radius 1, so the points are compared as well.
        for (int t = s + 1; t < n && tester.AreRadiiIdentical(s, t); ++t) {
            if (!tester.ArePointsIdentical(s, t)) continue;
            const int w = tester.GetPointIndex(t);
            if (options.acrossGroupsOnly && groups[static_cast<size_t>(v)] == groups[static_cast<size_t>(w)]) continue;
            // A vertex with no changed corner stays unmarked and can still be a target later in
            // the scan.
            if (WeldInto(mesh, w, v, options.permanent)) weldedAway[static_cast<size_t>(w)] = 1;
        }
    }

    if (options.permanent) {
        mesh.welded = false;
        for (int v = 0; v < n; ++v) mesh.vertexInfo[static_cast<size_t>(v)].weldTarget = v;
    } else {
        mesh.welded = true;
    }
    mesh.BuildVertexPolygons();
    mesh.BuildPolygonNeighbors();
    mesh.BuildPolygonEdges();
}

}  // namespace

void QuickWeld3(TKZMPolyMesh* mesh, float tolerance, bool openEdgesOnly, bool selectedOnly, bool acrossGroupsOnly)
{
    if (!mesh) return;
    WeldOptions options;
    options.openEdgesOnly = openEdgesOnly;
    options.selectedOnly = selectedOnly;
    options.acrossGroupsOnly = acrossGroupsOnly;
    Weld(*mesh, tolerance, options);
}

void QuickWeld4(TKZMPolyMesh* mesh, float tolerance, bool permanent)
{
    if (!mesh) return;
    WeldOptions options;
    options.permanent = permanent;
    Weld(*mesh, tolerance, options);
}

std::vector<int32_t> GetVertexGroupMap3(const TKZMPolyMesh* mesh)
{
    if (!mesh) return {};
    const int n = mesh->GetVertexCount();
    std::vector<int32_t> map(static_cast<size_t>(n), -1);
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
        const TKZMPolygon& polygon = mesh->GetPolygon(p);
        for (int c = 0; c < polygon.count; ++c) {
            const int v = mesh->EffectiveVertex(polygon.points[c].v);
            // The range test keeps a bad corner index from writing outside the map.
            if (v >= 0 && v < n) map[static_cast<size_t>(v)] = polygon.group;
        }
    }
    return map;
}
