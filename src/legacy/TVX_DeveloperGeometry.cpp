/*
 * Smooths one vertex at a time from an input array into an output array, and can append a test
 * triangle to the current mesh. Each smoother finds the polygons round its vertex, walks their
 * corners with ForEachNeighbour, gathers a weighted sum of neighbour positions and blends the
 * average with the old position. The three differ in the weight and in the blend factor. Input is
 * not written, so a caller can run over many vertices without earlier results feeding later ones,
 * provided input and output are separate arrays.
 */
#include "legacy/TVX_DeveloperGeometry.h"

#include <algorithm>
#include <cmath>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "core/TOS.h"
#include "scene/TVX_Mesh.h"

namespace developer_geometry {

// Lengths and weight sums up to this size count as zero, so they are not used as divisors.
constexpr float kTiny = 1e-30f;

float Distance3(const float* a, const float* b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float Distance2(const float* a, const float* b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1];
    return std::sqrt(dx * dx + dy * dy);
}

// The polygons of texture vertex t (the texture-vertex-to-polygon table).
const int32_t* TexturePolygons(TVX_Mesh* mesh, int t, int& count)
{
    // The table is rebuilt when its row count no longer matches the texture vertices or it was
    // never finalized; rows read before that could belong to an older layout.
    if (mesh->textureVertexPolygons.rowCount != mesh->GetTVertexCount() || !mesh->textureVertexPolygons.finalized)
        mesh->BuildTVertexPolygons();
    count = 0;
    if (t < 0 || t >= mesh->textureVertexPolygons.rowCount) return nullptr;
    // A row starts with its own length: {2, 5, 9} gives count 2 and a pointer to the 5. A missing
    // row gives null with count 0.
    const int32_t* row = mesh->textureVertexPolygons.rows[static_cast<size_t>(t)];
    if (!row) return nullptr;
    count = row[0];
    return row + 1;
}

// Calls visit(point) for every corner next to a corner of `own` in the
// polygons listed; `key` reads a corner's (texture) vertex.
template <class Key, class Visit>
void ForEachNeighbour(TVX_Mesh* mesh, const int32_t* polygons, int count, int own, Key key, Visit visit)
{
    // In a quad with corners a, b, c, d and own = b, the corners a and c are visited; d touches b
    // on neither side and is passed over.
    for (int i = 0; i < count; ++i) {
        const TKZMPolygon& polygon = mesh->GetPolygon(polygons[i]);
        const int n = polygon.count;
        for (int k = 0; k < n; ++k) {
            const TKZMPolygonPoint& point = polygon.points[k];
            if (key(point) == own) continue;
            // The polygon is closed, so the corner before the first is the last one and the other
            // way round.
            const TKZMPolygonPoint& previous = polygon.points[k == 0 ? n - 1 : k - 1];
            const TKZMPolygonPoint& next = polygon.points[k == n - 1 ? 0 : k + 1];
            if (key(previous) == own || key(next) == own) visit(point);
        }
    }
}

// The start of the texture routines: the texture vertex's polygons and the
// resolved mesh vertex of its first corner; false when either is missing.
bool TextureStart(TVX_Mesh* mesh, int t, const int32_t*& polygons, int& count, int& u)
{
    polygons = TexturePolygons(mesh, t, count);
    if (!polygons || count <= 0) return false;
    const TKZMPolygon& first = mesh->GetPolygon(polygons[0]);
    for (int k = 0; k < first.count; ++k)
        if (first.points[k].vt == t) {
            // Only the first listed polygon decides the mesh vertex, whose selection weight then
            // serves the whole texture vertex. EffectiveVertex gives -1 when the corner has none.
            u = mesh->EffectiveVertex(first.points[k].v);
            return u != -1;
        }
    return false;
}

}  // namespace developer_geometry

bool Smooth_TVertexRegular(TVX_Mesh* mesh, int t, float, float* input, float* output, bool, bool, float, bool)
{
    using namespace developer_geometry;
    const int32_t* polygons = nullptr;
    int count = 0, u = -1;
    if (!mesh || !TextureStart(mesh, t, polygons, count, u)) return false;
    float sum[2] = {0, 0};
    float neighbours = 0;
    ForEachNeighbour(mesh, polygons, count, t, [](const TKZMPolygonPoint& p) { return p.vt; },
                     [&](const TKZMPolygonPoint& p) {
                         sum[0] += input[2 * p.vt];
                         sum[1] += input[2 * p.vt + 1];
                         neighbours += 1;
                     });
    // The selection weight alone is the blend factor here. With a neighbour average of 0.6, an
    // input of 0.2 and s = 0.5, the output is 0.4.
    const float s = mesh->GetResolvedVSelect(u);
    // With no neighbour the output pair is left as it was, yet the result is still true.
    if (neighbours > kTiny)
        for (int i = 0; i < 2; ++i) output[2 * t + i] = s * (sum[i] / neighbours) + (1 - s) * input[2 * t + i];
    return true;
}

bool Smooth_TVertex4(TVX_Mesh* mesh, int t, float strength, float* input, float* output, bool, bool, float, bool)
{
    using namespace developer_geometry;
    const int32_t* polygons = nullptr;
    int count = 0, u = -1;
    if (!mesh || !TextureStart(mesh, t, polygons, count, u)) return false;
    float sum[2] = {0, 0};
    float weights = 0;
    // Edge lengths on the mesh come from the base vertices, not from a deformed shape.
    const float* base = mesh->baseVertices.Element(u);
    ForEachNeighbour(mesh, polygons, count, t, [](const TKZMPolygonPoint& p) { return p.vt; },
                     [&](const TKZMPolygonPoint& p) {
                         const int vertex = mesh->EffectiveVertex(p.v);
                         float weight = 0;
                         // A corner without a mesh vertex has no edge length to compare with, so
                         // it keeps weight 0 and adds nothing.
                         if (vertex >= 0) {
                             const float d3 = Distance3(base, mesh->baseVertices.Element(vertex)) / mesh->maxEdgeLength;
                             // A texture distance of 0.02 on an edge half the maximum length gives
                             // (0.02 / 0.01) / 0.5 = 4.
                             if (d3 > kTiny) weight = (Distance2(&input[2 * p.vt], &input[2 * t]) / 0.01f) / d3;
                         }
                         sum[0] += weight * input[2 * p.vt];
                         sum[1] += weight * input[2 * p.vt + 1];
                         weights += weight;
                     });
    // Strength is in percent: 50 with a selection weight of 1 gives a factor of 0.5.
    const float factor = strength * (mesh->GetResolvedVSelect(u) * 0.01f);
    if (std::fabs(weights) > kTiny)
        for (int i = 0; i < 2; ++i) output[2 * t + i] = factor * (sum[i] / weights) + (1 - factor) * input[2 * t + i];
    return true;
}

bool Smooth_Vertex3(TVX_Mesh* mesh, int v, float strength, float* input, float* output, bool, bool, float, bool)
{
    using namespace developer_geometry;
    if (!mesh) return true;
    mesh->EnsureVertexPolygons();
    const int count = mesh->GetVertexPolygonCount(v);
    const int32_t* polygons = mesh->GetVertexPolygons(v);
    float sum[3] = {0, 0, 0};
    float weights = 0;
    // An index out of range leaves rest null, which skips the gathering and so also the write
    // below.
    const float* rest = v >= 0 && v < mesh->GetVertexCount() ? mesh->baseVertices.Element(v) : nullptr;
    if (polygons && rest)
        ForEachNeighbour(mesh, polygons, count, v, [mesh](const TKZMPolygonPoint& p) { return mesh->EffectiveVertex(p.v); },
                         [&](const TKZMPolygonPoint& p) {
                             const int n = mesh->EffectiveVertex(p.v);
                             const float current = Distance3(&input[3 * n], &input[3 * v]);
                             float weight = 0;
                             if (current > kTiny) {
                                 const float restLength = Distance3(mesh->baseVertices.Element(n), rest);
                                 // An edge of rest length 1 now 2 long weighs 1 - 0.5 = 0.5. One
                                 // shortened to 0.8 is clamped to a ratio of 1 and weighs 0, so
                                 // compressed edges never pull.
                                 weight = 1 - std::clamp(restLength / current, 0.0f, 1.0f);
                             }
                             for (int i = 0; i < 3; ++i) sum[i] += weight * input[3 * n + i];
                             weights += weight;
                         });
    const float s = strength * 0.01f;
    // When no edge is stretched the weights add up to 0 and the output is not written.
    if (std::fabs(weights) > kTiny)
        for (int i = 0; i < 3; ++i) output[3 * v + i] = s * (sum[i] / weights) + (1 - s) * input[3 * v + i];
    return true;
}

void TestNewGeometry()
{
    TVX_ObjectManager* objects = TVX_Hub() ? TVX_Hub()->ObjectManager() : nullptr;
    TVX_Mesh* mesh = objects ? objects->GetCurrentMesh() : nullptr;
    if (!mesh) return;
    mesh->BeginEditGeometry();
    // Taken before the mesh grows, this is the index of the first new vertex: with 5 vertices
    // present, the triangle uses 5, 6 and 7.
    const int first = mesh->GetVertexCount();
    mesh->SetVertexCount(first + 3);
    const float corners[3][3] = {{0, 1, 0}, {1, 1, 0}, {1, 2, 0}};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c) mesh->baseVertices.Element(first + i)[c] = corners[i][c];
    const int polygon = mesh->GetPolygonCount();
    mesh->SetPolygonCount(polygon + 1);
    // The polygon is fetched after the count has grown, and its corner count is set before its
    // points are filled.
    TKZMPolygon& triangle = mesh->GetPolygon(polygon);
    triangle.SetCount(3);
    for (int i = 0; i < 3; ++i) triangle.points[i].v = first + i;
    mesh->EndEditGeometry();
    objects->UpdateLockedLayers();
    objects->UpdateVisibleLayers();
    objects->OnShapeChanged(true, true, true);
    OS.Message("Done!");
}
