// Polygon and vertex normals of a mesh root, from the resolved positions.
//
// Normalising uses an exact reciprocal square root (1 / sqrtf, both correctly
// rounded by IEEE arithmetic) rather than a processor's fast estimate, so the
// normals come out bit for bit the same on every machine and for any number
// of worker threads.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/TKZMParallel.h"
#include "mesh/TVX_MeshRoot.h"

namespace {

// Scales `v` to unit length; a zero or non-number sum gives (0, 0, 0). A sum
// too long to square in floats is normalised in doubles.
void NormaliseInPlace(float* v)
{
    const float lengthSquared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (lengthSquared > 0.0f && std::isfinite(lengthSquared)) {
        const float reciprocal = 1.0f / std::sqrt(lengthSquared);
        v[0] *= reciprocal;
        v[1] *= reciprocal;
        v[2] *= reciprocal;
        return;
    }
    if (std::isinf(lengthSquared) && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2])) {
        const double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
        v[0] = static_cast<float>(v[0] / length);
        v[1] = static_cast<float>(v[1] / length);
        v[2] = static_cast<float>(v[2] / length);
        return;
    }
    v[0] = v[1] = v[2] = 0.0f;
}

// Runs body(index) for every index of the list (or 0..count-1 without one) on
// the worker pool. A list of all `total` indices (the visible lists of a mesh
// with nothing hidden, in the octree's order) is walked in index order
// instead: each index is done on its own, so the order changes nothing but
// the cache misses, many on a big mesh whose list the octree has shuffled.
template <class Body>
void ForEachIndex(int count, const int32_t* list, int total, Body body)
{
    if (count <= 0) return;
    if (count == total) list = nullptr;
    TKZMForEachRange(count, [&](int first, int end) {
        for (int i = first; i < end; ++i) body(list ? list[i] : i);
    }, TKZMMeshGrain);
}

}  // namespace

void TVX_MeshRoot::RecalculatePolyNormal(int polygon)
{
    if (polygon < 0 || polygon >= polygonNormals.count) return;
    float* normal = polygonNormals.Element(polygon);
    normal[0] = normal[1] = normal[2] = 0.0f;
    TVX_PolygonCorners cornersOf(*this);
    int corners = 0;
    const int32_t* vertex = cornersOf.Of(polygon, corners);
    if (corners < 3) return;
    const int vertexCount = resolvedVertices.count;
    const TVX_Vector3* positions = resolvedVertices.begin_Vector();
    const int first = vertex[0];
    if (first < 0 || first >= vertexCount) return;
    const TVX_Vector3 a = positions[first];
    TVX_Vector3 sum;
    for (int i = 0; i + 2 < corners; ++i) {
        const int vb = vertex[i + 1];
        const int vc = vertex[i + 2];
        if (vb < 0 || vb >= vertexCount || vc < 0 || vc >= vertexCount) return;  // broken corner: no normal
        const TVX_Vector3& b = positions[vb];
        const TVX_Vector3& c = positions[vc];
        // Counter-clockwise normal scaled by twice the triangle's area.
        sum += Cross(c - b, a - b);
    }
    normal[0] = sum.x;
    normal[1] = sum.y;
    normal[2] = sum.z;
    NormaliseInPlace(normal);
}

void TVX_MeshRoot::RecalculateVertexNormal(int vertex)
{
    if (vertex < 0 || vertex >= vertexNormals.count) return;
    ComputeVertexNormal(vertex, vertexNormals.Element(vertex));
}

void TVX_MeshRoot::ComputeVertexNormal(int vertex, float* normal, float* sumOut) const
{
    float sum[3] = {};
    const int n = GetVertexPolygonCount(vertex);
    const int32_t* polygons = GetVertexPolygons(vertex);
    const int normalCount = polygonNormals.count;
    for (int k = 0; k < n; ++k) {
        const int p = polygons[k];
        if (p >= normalCount) continue;
        const float* polygonNormal = polygonNormals.Element(p);
        sum[0] += polygonNormal[0];
        sum[1] += polygonNormal[1];
        sum[2] += polygonNormal[2];
    }
    if (sumOut) std::copy(sum, sum + 3, sumOut);
    normal[0] = sum[0];
    normal[1] = sum[1];
    normal[2] = sum[2];
    NormaliseInPlace(normal);
}

void TVX_MeshRoot::RecalculatePolyNormals(bool visibleOnly)
{
    ++buildCounts.normalPasses;
    if (polygonNormals.count != polygonCount) polygonNormals.SetSize(polygonCount, true, true);
    if (visibleOnly) {
        EnsureVisibleLookups();
        ForEachIndex(static_cast<int>(visiblePolygons.size()), visiblePolygons.data(), polygonCount,
                     [this](int p) { RecalculatePolyNormal(p); });
    } else {
        ForEachIndex(polygonCount, nullptr, polygonCount, [this](int p) { RecalculatePolyNormal(p); });
    }
}

void TVX_MeshRoot::RecalculateVertexNormals(bool visibleOnly)
{
    EnsureVertexPolygons();
    if (visibleOnly) {
        EnsureVisibleLookups();
        ForEachIndex(static_cast<int>(visibleVertices.size()), visibleVertices.data(), GetVertexCount(),
                     [this](int v) { RecalculateVertexNormal(v); });
    } else {
        // Every vertex: the same formula inline, without the virtual call.
        ForEachIndex(vertexNormals.count, nullptr, vertexNormals.count,
                     [this](int v) { TVX_MeshRoot::RecalculateVertexNormal(v); });
    }
}

void TVX_MeshRoot::RecalculateNormals(bool visibleOnly)
{
    RecalculatePolyNormals(visibleOnly);
    RecalculateVertexNormals(visibleOnly);
}

void TVX_MeshRoot::SetOriginalVertexNormals() { originalVertexNormals.Copy(vertexNormals); }
