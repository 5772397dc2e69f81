// Picking and measurement: the surface point under the pointer, the nearest
// vertex or edge of a polygon on screen, and the box, centre and normal of
// the selection. They read the scene and change nothing but the meshes'
// active symmetry maps.

#include <cmath>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "core/TVX_Collisions.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace measure_detail {

// Applies a 4x4 matrix stored by columns, with the translation in elements 12 to 14; with an
// identity rotation and m[12] = 5, the point (1, 2, 3) becomes (6, 2, 3). The fourth row is not
// read and there is no division by w. The input is copied first, so out may be the same array as
// p.
void Transform(const float* m, const float* p, float* out)
{
    const float x = p[0], y = p[1], z = p[2];
    out[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
    out[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
    out[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
}

// Under symmetric reading the mesh's map becomes active and the index it
// gives for an element is read instead; the element itself otherwise.
struct SymmetricReading {
    // When symmetry is not asked for, or the manager does not apply it to this mesh, both maps
    // stay null and every index reads as itself.
    SymmetricReading(TVX_Mesh* mesh, bool asked)
    {
        auto* symmetry = TVX_HubService<TVX_SymmetryServices>(TVX_ManagerSlot::Symmetry);
        if (!asked || !symmetry || !symmetry->DoUseSymmetry(mesh)) return;
        // The map has to be made active before the two pointers are taken from the mesh. They are
        // borrowed, so a reading serves one mesh and is built anew for the next.
        symmetry->SetActiveSymmetryMapForMesh(mesh);
        vertices = mesh->activeVertexMap;
        polygons = mesh->activePolygonMap;
        vertexCount = mesh->GetVertexCount();
        polygonCount = mesh->GetPolygonCount();
    }
    int Vertex(int i) const { return Read(vertices, vertexCount, i); }
    int Polygon(int i) const { return Read(polygons, polygonCount, i); }
    // An entry outside 0 to count - 1 means no usable twin, and the element then reads itself:
    // with a count of 8, map[3] = 6 gives 6 and map[3] = -1 gives 3. The index i must already be
    // valid, as it is not checked.
    static int Read(const int32_t* map, int count, int i)
    {
        if (!map) return i;
        const int read = map[i];
        return read >= 0 && read < count ? read : i;
    }
    const int32_t* vertices = nullptr;
    const int32_t* polygons = nullptr;
    int vertexCount = 0, polygonCount = 0;
};

bool HiddenOrLocked(uint32_t flags) { return (flags & TVX_HiddenOrLocked) != 0; }

}  // namespace measure_detail

float GetClosestEdgeOrVertexFromViewport(TKZMPolyMesh* mesh, TVX_Viewport* viewport, int polygon, float x, float y,
                                         int& index1, int& index2, float* end1, float* end2, bool preferVertex,
                                         bool edgeOnly)
{
    // The outputs get their "nothing found" values before the arguments are checked, so callers
    // can test index1 after any return. Bad arguments give a threshold of 0.
    index1 = index2 = -1;
    for (int k = 0; k < 3; ++k) end1[k] = end2[k] = -2.0f;
    if (!mesh || !viewport || polygon < 0 || polygon >= mesh->GetPolygonCount()) return 0.0f;
    const TVX_Vector3 pointer{x, y, 0.0f};
    const int points = mesh->vGetPolyN(polygon);
    const float* matrix = viewport->CombinedMatrix;
    // Takes a vertex from its resolved position to the viewport's normalised coordinates, depth
    // included.
    auto project = [&](int vertex, float* out) {
        measure_detail::Transform(matrix, mesh->resolvedVertices.Element(vertex), out);
    };
    auto usable = [&](int vertex) {
        return vertex >= 0 && vertex < mesh->GetVertexCount() &&
               !measure_detail::HiddenOrLocked(mesh->VertexFlags(vertex));
    };

    // First pass: the corner nearest the pointer, measured in x and y only. Its depth is kept for
    // end1, and on a tie the earlier corner stays.
    int nearestVertex = -1;
    float vertexAt[3] = {-2.0f, -2.0f, -2.0f}, vertexDistance = 1e30f;
    for (int k = 0; k < points; ++k) {
        const int vertex = mesh->vGetPolyV(polygon, k);
        if (!usable(vertex)) continue;
        float at[3];
        project(vertex, at);
        const float distance = std::hypot(at[0] - x, at[1] - y);
        if (distance < vertexDistance) {
            vertexDistance = distance;
            nearestVertex = vertex;
            for (int c = 0; c < 3; ++c) vertexAt[c] = at[c];
        }
    }

    int edgeA = -1, edgeB = -1;
    float edgeStart[3] = {-2.0f, -2.0f, -2.0f}, edgeEnd[3] = {-2.0f, -2.0f, -2.0f};
    float edgeDistance = 1e30f, edgeLength = 0.0f;
    // Second pass: the nearest side. The modulo closes the outline, so in a polygon of four points
    // k = 3 joins corner 3 to corner 0. A side with one hidden or locked end is left out entirely.
    for (int k = 0; k < points; ++k) {
        const int a = mesh->vGetPolyV(polygon, k), b = mesh->vGetPolyV(polygon, (k + 1) % points);
        if (!usable(a) || !usable(b)) continue;
        float pa[3], pb[3];
        project(a, pa);
        project(b, pb);
        // Depth is dropped so that the distance is measured on the screen plane and the ends
        // returned for an edge have depth 0.
        pa[2] = pb[2] = 0.0f;
        TVX_Vector3 closest{};
        const float distance = TVX_PointLineSegmentDistance(pointer, TVX_Vector3{pa[0], pa[1], 0.0f},
                                                            TVX_Vector3{pb[0], pb[1], 0.0f}, closest);
        if (distance < edgeDistance) {
            edgeDistance = distance;
            edgeA = a;
            edgeB = b;
            edgeLength = std::hypot(pb[0] - pa[0], pb[1] - pa[1]);
            for (int c = 0; c < 3; ++c) edgeStart[c] = pa[c], edgeEnd[c] = pb[c];
        }
    }

    // Two pixels at least, so a tiny polygon's corners still catch the pointer.
    const float threshold = std::max(edgeLength / 4.0f, 4.0f / static_cast<float>(std::max(1, viewport->ViewportWidth)));
    // In a viewport 800 wide the floor is 4 / 800 = 0.005, and an edge 0.2 long gives a threshold
    // of 0.05: a corner 0.03 away wins, while at 0.06 the edge is taken. edgeOnly overrules
    // preferVertex. A far corner without any usable edge leaves the indices at -1, unless
    // preferVertex is set.
    if ((preferVertex || vertexDistance < threshold) && !edgeOnly && nearestVertex >= 0) {
        index1 = nearestVertex;
        for (int c = 0; c < 3; ++c) end1[c] = vertexAt[c];
    } else if (edgeA >= 0) {
        index1 = edgeA;
        index2 = edgeB;
        for (int c = 0; c < 3; ++c) end1[c] = edgeStart[c], end2[c] = edgeEnd[c];
    }
    return threshold;
}

bool GetClickedOnPoint(float* point, TVX_Viewport* viewport, float x, float y, bool snap, bool toMeshSpace)
{
    auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport);
    if (!viewports || !viewport) return false;
    TVX_MeshRoot* root = nullptr;
    int polygon = -1;
    // The pick works in pixels, while the snapping and the line of sight below use the normalised
    // position.
    const int px = static_cast<int>(viewport->UtoX(x)), py = static_cast<int>(viewport->VtoY(y));
    if (!viewports->GetClosestPolygonAndMesh(viewport, px, py, root, polygon)) return false;
    auto* hit = dynamic_cast<TVX_Mesh*>(root);
    if (!hit || polygon < 0 || polygon >= hit->GetPolygonCount()) return false;
    if (snap) {
        int first = -1, second = -1;
        float end1[3], end2[3];
        // With preferVertex set, the nearest usable corner is taken at any distance, so first is a
        // vertex and never an edge's end; it stays -1 when all corners are hidden or locked.
        GetClosestEdgeOrVertexFromViewport(hit, viewport, polygon, x, y, first, second, end1, end2, true, false);
        if (first < 0 || first >= hit->GetVertexCount()) return false;
        const float* at = hit->resolvedVertices.Element(first);
        for (int c = 0; c < 3; ++c) point[c] = at[c];
    } else {
        // The hit polygon's plane along the pointer's line of sight.
        const int corner = hit->vGetPolyV(polygon, 0);
        const float* on = hit->resolvedVertices.Element(corner);
        const float* normal = hit->polygonNormals.Element(polygon);
        // The pointer's position at both ends of the depth range, carried back into the scene,
        // gives two points a and b on the line of sight.
        const float nearPoint[3] = {x, y, -1.0f}, farPoint[3] = {x, y, 1.0f};
        float a[3], b[3];
        measure_detail::Transform(viewport->InverseCombinedMatrix, nearPoint, a);
        measure_detail::Transform(viewport->InverseCombinedMatrix, farPoint, b);
        // Solves for where the line from a to b meets the plane. For the normal (0, 0, 1), a at z
        // = 10, b at z = -10 and a plane at z = 5, along is -20, across is -5 and t is 0.25, which
        // gives z = 5. The length of the normal cancels out in the division.
        double along = 0.0, across = 0.0;
        for (int c = 0; c < 3; ++c) {
            along += double(normal[c]) * (double(b[c]) - a[c]);
            across += double(normal[c]) * (double(on[c]) - a[c]);
        }
        // A line of sight parallel to the plane has no single crossing; t = 0 then gives the near
        // point a.
        const double t = std::fabs(along) > 1e-30 ? across / along : 0.0;
        for (int c = 0; c < 3; ++c) point[c] = static_cast<float>(a[c] + t * (double(b[c]) - a[c]));
    }
    if (toMeshSpace) {
        // The scene point in the mesh's own coordinates (its inverse total matrix).
        float local[3];
        measure_detail::Transform(hit->inverseTotalMatrix, point, local);
        for (int c = 0; c < 3; ++c) point[c] = local[c];
    }
    return true;
}

bool TVX_UtilityManager::CalculateSelectedMinMax(float* min, float* max, bool symmetric, const float* matrix)
{
    TVX_ObjectManager* objects = TVX_Objects();
    // Starting with the world box turned inside out makes an empty result recognisable by min
    // lying above max. Without an object manager it is 1 and -1.
    for (int c = 0; c < 3; ++c) {
        min[c] = objects ? objects->WorldMax[c] : 1.0f;
        max[c] = objects ? objects->WorldMin[c] : -1.0f;
    }
    bool any = false;
    for (const auto& [object, mesh] : TVX_ObjectMeshes(1)) {
        const measure_detail::SymmetricReading reading(mesh, symmetric);
        for (int i = 0; i < mesh->GetVertexCount(); ++i) {
            const int read = reading.Vertex(i);
            // Flags and weight come from the twin, the position below from the vertex itself. If
            // vertex 3 maps to 6 and 6 is selected, the place of vertex 3 enters the box.
            if (measure_detail::HiddenOrLocked(mesh->VertexFlags(read)) || !(mesh->GetResolvedVSelect(read) > 0.0499f))
                continue;
            float at[3];
            const float* own = mesh->resolvedVertices.Element(i);
            // Each vertex is transformed before it is compared, so the box fits tightly in the
            // matrix's space, which transforming a finished box would not give.
            if (matrix)
                measure_detail::Transform(matrix, own, at);
            else
                for (int c = 0; c < 3; ++c) at[c] = own[c];
            for (int c = 0; c < 3; ++c) {
                // The first vertex replaces the inside-out start values instead of being merged
                // with them; otherwise the world's bounds would stay in the result.
                min[c] = any ? std::min(min[c], at[c]) : at[c];
                max[c] = any ? std::max(max[c], at[c]) : at[c];
            }
            any = true;
        }
    }
    return any;
}

bool TVX_UtilityManager::CalculateSelectedNormalAndPosition(float* normal, float* position, bool symmetric)
{
    // These are the results for an empty selection, and they stand unless the end of the method is
    // reached.
    normal[0] = normal[1] = 0.0f, normal[2] = 1.0f;
    position[0] = position[1] = position[2] = 0.0f;
    const int type = App ? static_cast<int>(App->GetSelectionType()) : 0;
    double normalSum[3] = {}, positionSum[3] = {}, weights = 0.0;
    for (const auto& [object, mesh] : TVX_ObjectMeshes(1)) {
        // Only types 0 and 1 are measured. Under any other type no weight is gathered and the
        // method returns false.
        if (type != 0 && type != 1) continue;
        const measure_detail::SymmetricReading reading(mesh, symmetric);
        for (int i = 0; i < mesh->GetVertexCount(); ++i) {
            if (measure_detail::HiddenOrLocked(mesh->VertexFlags(i))) continue;
            // Only the weight is read through the symmetry map; the hidden test, position and
            // normal belong to the vertex itself.
            const double w = mesh->GetResolvedVSelect(reading.Vertex(i));
            if (!(w > 1e-30)) continue;
            const float* at = mesh->resolvedVertices.Element(i);
            const float* n = mesh->vertexNormals.Element(i);
            for (int c = 0; c < 3; ++c) {
                positionSum[c] += w * at[c];
                // Type 0 averages vertex normals here. Type 1 takes the position from the vertices
                // too, but leaves the normal to the polygon loop below.
                if (type == 0) normalSum[c] += w * n[c];
            }
            weights += w;
        }
        if (type == 1)
            for (int j = 0; j < mesh->GetPolygonCount(); ++j) {
                if (measure_detail::HiddenOrLocked(mesh->PolygonFlags(j))) continue;
                const double w = mesh->GetResolvedPSelect(reading.Polygon(j));
                if (!(w > 1e-30)) continue;
                const float* n = mesh->polygonNormals.Element(j);
                for (int c = 0; c < 3; ++c) normalSum[c] += w * n[c];
            }
    }
    // The vertex weights alone decide success, as they are also the divisor of the position.
    if (!(weights > 0.0)) return false;
    const double length = std::sqrt(normalSum[0] * normalSum[0] + normalSum[1] * normalSum[1] + normalSum[2] * normalSum[2]);
    for (int c = 0; c < 3; ++c) {
        // Opposite normals can cancel out; a sum of almost no length is passed on undivided, so
        // the normal is then close to zero instead of length 1.
        normal[c] = static_cast<float>(length > 1e-30 ? normalSum[c] / length : normalSum[c]);
        // Weights 1 at x = 0 and 0.5 at x = 3 give 1.5 / 1.5, a centre at x = 1.
        position[c] = static_cast<float>(positionSum[c] / weights);
    }
    return true;
}
