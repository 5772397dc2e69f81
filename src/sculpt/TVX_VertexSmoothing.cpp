/*
 * Averages the points of the polygons around one vertex, read from S, and moves the vertex part of
 * the way there, writing only its triple in D. A first pass gathers position and normal sums; then
 * the move either follows the vertex normal alone or is a free blend with an optional outward push
 * and axis locks. The result tells a caller nothing, as every path returns true.
 */
#include "sculpt/TVX_VertexSmoothing.h"

#include "mesh/TVX_MeshRoot.h"
#include "sculpt/TVX_SculptSpace.h"

bool Smooth_Vertex(const TVX_MeshRoot* mesh, int v, float w, const float* S, float* D, bool preventSpreading,
                   bool preventShrinking, const bool* lockedAxes)
{
    if (!mesh || v < 0 || v >= mesh->GetVertexCount()) return true;
    const int vertexCount = mesh->GetVertexCount();
    // Normals count only when there is one per vertex; without them preventSpreading leaves the
    // vertex in place, since a zero normal gives t = 0.
    const bool normals = mesh->vertexNormals.count == vertexCount;

    // Sums in double: a vertex of a dense mesh has dozens of points around it.
    double sum[3] = {0.0, 0.0, 0.0};
    double normalSum[3] = {0.0, 0.0, 0.0};
    int n = 0, normalCount = 0;
    const int around = mesh->GetVertexPolygonCount(v);
    const int32_t* polygons = mesh->GetVertexPolygons(v);
    for (int i = 0; i < around; ++i) {
        const int p = polygons[i];
        bool selfCounted = false;
        for (int c = 0; c < mesh->vGetPolyN(p); ++c) {
            const int u = mesh->vGetPolyV(p, c);
            if (u < 0 || u >= vertexCount) continue;
            if (u == v) {
                if (preventShrinking || selfCounted) continue;
                selfCounted = true;
            }
            for (int a = 0; a < 3; ++a) sum[a] += S[3 * static_cast<size_t>(u) + a];
            // Among four quads this reaches 16: 4 for the vertex itself, 8 for the edge neighbours
            // and 4 for the diagonal ones; with preventShrinking it is 12.
            ++n;
            if (preventShrinking && normals) {
                const float* normal = mesh->vertexNormals.Element(u);
                for (int a = 0; a < 3; ++a) normalSum[a] += normal[a];
                ++normalCount;
            }
        }
    }
    if (n == 0) return true;

    const float* own = S + 3 * static_cast<size_t>(v);
    float* out = D + 3 * static_cast<size_t>(v);
    float average[3];
    for (int a = 0; a < 3; ++a) average[a] = static_cast<float>(sum[a] / n);

    if (preventSpreading) {
        // Along the vertex's own normal only: no sliding over the surface.
        const float zero[3] = {0.0f, 0.0f, 0.0f};
        const float* normal = normals ? mesh->vertexNormals.Element(v) : zero;
        const float toAverage[3] = {average[0] - own[0], average[1] - own[1], average[2] - own[2]};
        const float t = TVX_SculptDot(toAverage, normal);
        for (int a = 0; a < 3; ++a) out[a] = own[a];
        // The source position is already in out, so returning here leaves the vertex unmoved when
        // the average is level with it or beneath.
        if (preventShrinking && t <= 0.0f) return true;
        for (int a = 0; a < 3; ++a) out[a] = own[a] + normal[a] * (w * t);
        return true;
    }

    if (preventShrinking && normalCount > 0) {
        // The average lies inside a convex bump; push it back out to the
        // vertex's own level along the neighbours' mean normal (not unit).
        float mean[3];
        for (int a = 0; a < 3; ++a) mean[a] = static_cast<float>(normalSum[a] / normalCount);
        const float* resolved = mesh->resolvedVertices.count == vertexCount ? mesh->resolvedVertices.Element(v) : own;
        const float fromAverage[3] = {resolved[0] - average[0], resolved[1] - average[1], resolved[2] - average[2]};
        // As mean enters both g and the push, a mean of length 0.8 closes only 0.64 of a gap along
        // it.
        const float g = TVX_SculptDot(fromAverage, mean);
        if (g > 0.0f)
            for (int a = 0; a < 3; ++a) average[a] += mean[a] * g;
    }
    if (lockedAxes)
        for (int a = 0; a < 3; ++a)
            if (lockedAxes[a]) average[a] = own[a];
    for (int a = 0; a < 3; ++a) out[a] = w * average[a] + (1.0f - w) * own[a];
    return true;
}
