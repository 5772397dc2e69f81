/*
 * Pairs each target vertex with a point on the source mesh and lets those pairs decide which edges
 * are split. The two vertex callbacks fill `matches` through GetClosestPointOnSource, which walks
 * the source octree to a nearby vertex and then measures the textured triangles around it. At the
 * start of an iteration the matches are boiled down to one crossing value per vertex, and
 * DoSubDEdge reads those values without changing anything. The order matters: sourceMesh has to be
 * set before the first callback, and a level's matches have to be complete before OnBeginIteration
 * reads them. Records and vertices share the same index throughout.
 */
#include "transfer/TVX_TextureTransfer_SubDController.h"

#include <algorithm>
#include <cmath>

#include "core/TVX_Collisions.h"
#include "render/subd/TVX_SubDMesh.h"
#include "scene/TVX_Mesh.h"

namespace {

TVX_Vector3 Vec(const float* p) { return {p[0], p[1], p[2]}; }
TVX_Vector3 Sub(const TVX_Vector3& a, const TVX_Vector3& b) { return a - b; }
TVX_Vector3 Neg(const TVX_Vector3& a) { return -a; }
// A zero vector stays zero.
TVX_Vector3 Normalised(const TVX_Vector3& a)
{
    const float squared = Dot(a, a);
    // The negated comparison also catches a NaN length, which comes back unchanged like the zero
    // vector.
    if (!(squared > 0.0f)) return a;
    const float inverse = 1.0f / std::sqrt(squared);
    return {a.x * inverse, a.y * inverse, a.z * inverse};
}
// A value within 1e-30 of zero is returned as it is, so a zero input gives 0 instead of an
// infinity.
float Reciprocal(float e) { return std::fabs(e) > 1e-30f ? 1.0f / e : e; }

// Gives the point of the box nearest to p, axis by axis; a point already inside is unchanged. With
// a box from 0 to 2, x = 5 becomes 2.
TVX_Vector3 Clamped(const TVX_Vector3& p, const float* lo, const float* hi)
{
    return {std::min(std::max(p.x, lo[0]), hi[0]), std::min(std::max(p.y, lo[1]), hi[1]),
            std::min(std::max(p.z, lo[2]), hi[2])};
}

TVX_Vector3 LevelPosition(const TVX_SubDMesh* level, int vertex) { return Vec(level->baseVertices.Element(vertex)); }

}  // namespace

void TVX_TextureTransfer_SubDController::OnBaseLevelFinished(TVX_SubDMesh* level)
{
    // A null level counts as zero vertices, so `matches` ends up empty.
    const int count = level ? level->GetVertexCount() : 0;
    matches.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // GetClosestPointOnSource leaves the record untouched when it finds nothing, so an old
        // match would survive without this reset.
        matches[static_cast<size_t>(i)].Reset();
        GetClosestPointOnSource(matches[static_cast<size_t>(i)], LevelPosition(level, i), i);
    }
}

void TVX_TextureTransfer_SubDController::OnCreateNewVertex(TVX_SubDMesh* level, int vertex)
{
    if (!level || vertex < 0) return;
    // Grows but never shrinks here; the records of vertices matched earlier stay in place.
    if (matches.size() < static_cast<size_t>(level->GetVertexCount()))
        matches.resize(static_cast<size_t>(level->GetVertexCount()));
    if (static_cast<size_t>(vertex) >= matches.size()) return;
    matches[static_cast<size_t>(vertex)].Reset();
    GetClosestPointOnSource(matches[static_cast<size_t>(vertex)], LevelPosition(level, vertex), vertex);
}

// There is no backtracking into sibling cells, so the result is a near vertex, not necessarily the
// nearest one. It serves as the starting point for the triangle search.
bool TVX_TextureTransfer_SubDController::FindClosestSourceVertex(float& bestSquared, int& index,
                                                                 const TVX_MeshRoot::OctreeNode* node,
                                                                 const TVX_Vector3& p) const
{
    if (!node) return false;
    const TVX_MeshRoot::OctreeNode* kept = nullptr;
    TVX_Vector3 keptPoint;
    float nearest = 1e30f;
    for (const TVX_MeshRoot::OctreeNode* child : node->children) {
        if (!child || child->VertexRangeCount() == 0) continue;
        const TVX_Vector3 c = Clamped(p, child->cellMin, child->cellMax);
        const TVX_Vector3 d = Sub(c, p);
        if (const float squared = Dot(d, d); squared < nearest) {
            nearest = squared;
            kept = child;
            keptPoint = c;
        }
    }
    // Greedy: only the nearest child, measured from the point clamped into it.
    if (kept) return FindClosestSourceVertex(bestSquared, index, kept, keptPoint);
    // Only an undivided leaf with vertices ends the descent.
    if (node->HasChildren() || node->VertexRangeCount() == 0) return false;
    // The leaf's range indexes visibleVertices, which in turn gives the mesh vertex. The strict
    // comparison keeps the first of several equally near vertices.
    for (int i = node->firstVertex; i < node->endVertex; ++i) {
        const int v = sourceMesh->visibleVertices[static_cast<size_t>(i)];
        const TVX_Vector3 d = Sub(Vec(sourceMesh->resolvedVertices.Element(v)), p);
        if (const float squared = Dot(d, d); squared < bestSquared) {
            bestSquared = squared;
            index = v;
        }
    }
    return true;
}

bool TVX_TextureTransfer_SubDController::GetClosestPointOnSource(TVX_MatchingSourcePoint& record,
                                                                 const TVX_Vector3& X, int)
{
    if (!sourceMesh || sourceMesh->GetVertexCount() == 0) return false;
    // The octree is built on first need, so the first lookup on a source can take much longer than
    // the rest.
    if (!sourceMesh->IsOctreeValid()) sourceMesh->BuildOctree();
    const TVX_MeshRoot::OctreeNode* root = sourceMesh->GetOctree();
    if (!root) return false;
    // A point outside the source's box starts the descent from the nearest spot on the box. The
    // triangle distances below still use the unclamped X.
    const TVX_Vector3 q = Clamped(X, root->cellMin, root->cellMax);
    float best = 1e30f;
    int index = -1;
    if (!FindClosestSourceVertex(best, index, root, q) || index < 0) return false;

    sourceMesh->EnsureVertexPolygons();
    // Starts over because `best` held a squared vertex distance, while the loop below compares
    // plain distances to triangles.
    best = 1e30f;
    const int around = sourceMesh->GetVertexPolygonCount(index);
    const int32_t* polygons = sourceMesh->GetVertexPolygons(index);
    const int textureVertices = sourceMesh->GetTVertexCount();
    for (int k = 0; k < around; ++k) {
        const int polygon = polygons[k];
        const int n = sourceMesh->vGetPolyN(polygon);
        // A polygon without texture vertices has no texture coordinate to give.
        bool mapped = true;
        for (int c = 0; c < n && mapped; ++c) {
            const int vt = sourceMesh->vGetPolyVT(polygon, c);
            mapped = vt >= 0 && vt < textureVertices;
        }
        if (!mapped) continue;
        // Fans the polygon from corner 0: a quad gives the triangles 0,1,2 and 0,2,3, and fewer
        // than three corners give none.
        for (int t = 0; t + 2 < n; ++t) {
            const int corners[3] = {0, t + 1, t + 2};
            TVX_Vector3 P[3];
            const float* T[3];
            for (int c = 0; c < 3; ++c) {
                P[c] = Vec(sourceMesh->resolvedVertices.Element(sourceMesh->vGetPolyV(polygon, corners[c])));
                T[c] = sourceMesh->textureVertices.Element(sourceMesh->vGetPolyVT(polygon, corners[c]));
            }
            const TVX_Vector3 N = Normalised(Cross(Sub(P[2], P[1]), Sub(P[0], P[1])));
            // The in-plane axes come from a helper axis; a normal along it would
            // leave them zero, so such a triangle takes another helper axis.
            TVX_Vector3 helperCross = Cross(Neg(N), {0.0f, 1.0f, 0.0f});
            if (Dot(helperCross, helperCross) < 1e-12f) helperCross = Cross(Neg(N), {1.0f, 0.0f, 0.0f});
            const TVX_Vector3 U = Normalised(helperCross);
            const TVX_Vector3 V = Normalised(Cross(U, Neg(N)));
            // Expresses a point in the triangle's frame with P[0] as origin: x and y lie in the
            // plane, and z is the signed height above it.
            auto local = [&](const TVX_Vector3& point) {
                const TVX_Vector3 d = Sub(point, P[0]);
                return TVX_Vector3{Dot(U, d), Dot(V, d), Dot(N, d)};
            };
            const TVX_Vector3 L0{}, L1 = local(P[1]), L2 = local(P[2]), Q = local(X);
            // Barycentric weights from the in-plane coordinates. For corners (0,0), (1,0), (0,1)
            // and the point (0.25,0.25), d is 1, b0 is 0.5, b1 is 0.25 and b2 is the remaining
            // 0.25.
            const float d = (L0.x - L2.x) * (L1.y - L2.y) - (L1.x - L2.x) * (L0.y - L2.y);
            const float b0 = Reciprocal(d) * ((L1.x - L2.x) * (L2.y - Q.y) - (L1.y - L2.y) * (L2.x - Q.x));
            const float b1 = Reciprocal(-d) * ((L0.x - L2.x) * (L2.y - Q.y) - (L2.x - Q.x) * (L0.y - L2.y));
            const float b2 = 1.0f - b0 - b1;
            float distance;
            // With all weights in 0..1 the point projects into the triangle, so its height is the
            // distance; otherwise the nearest of the three edges decides.
            if (b0 >= 0.0f && b0 <= 1.0f && b1 >= 0.0f && b1 <= 1.0f && b2 >= 0.0f && b2 <= 1.0f) {
                distance = std::fabs(Q.z);
            } else {
                TVX_Vector3 closest;
                distance = std::min({TVX_PointLineSegmentDistance(Q, L0, L1, closest),
                                     TVX_PointLineSegmentDistance(Q, L1, L2, closest),
                                     TVX_PointLineSegmentDistance(Q, L0, L2, closest)});
            }
            // On a tie the triangle met first keeps the record, so the polygon order around the
            // vertex settles points lying on a shared edge.
            if (distance < best) {
                best = distance;
                record.polygon = polygon;
                record.x = b0 * P[0].x + b1 * P[1].x + b2 * P[2].x;
                record.y = b0 * P[0].y + b1 * P[1].y + b2 * P[2].y;
                record.z = b0 * P[0].z + b1 * P[1].z + b2 * P[2].z;
                record.u = b0 * T[0][0] + b1 * T[1][0] + b2 * T[2][0];
                record.v = b0 * T[0][1] + b1 * T[1][1] + b2 * T[2][1];
            }
        }
    }
    // True says that a source vertex was found, not that a triangle was measured. Callers have to
    // look at record.polygon, which is still -1 after a reset if no polygon qualified.
    return true;
}

void TVX_TextureTransfer_SubDController::OnBeginIteration(TVX_SubDMesh* previous)
{
    TVX_DynamicVT_SubDController::OnBeginIteration(previous);
    if (!previous) return;
    // The crossing test walks this table, so it has to exist before the loop. `crossings` must
    // also have its full length by then, since vertices beyond it are ignored.
    previous->BuildVertexPolygons();
    crossings.assign(static_cast<size_t>(previous->GetVertexCount()), 0);
    for (int i = 0; i < previous->GetVertexCount(); ++i) DetermineIfVertexCrossesBoundary(previous, i);
}

void TVX_TextureTransfer_SubDController::DetermineIfVertexCrossesBoundary(TVX_SubDMesh* level, int vertex)
{
    if (vertex < 0 || static_cast<size_t>(vertex) >= crossings.size()) return;
    int32_t& crossing = crossings[static_cast<size_t>(vertex)];
    const auto matchOf = [&](int v) {
        return v >= 0 && static_cast<size_t>(v) < matches.size() ? matches[static_cast<size_t>(v)].polygon : -1;
    };
    const int a = matchOf(vertex);
    // Unmatched vertices get a nonzero value, so DoSubDEdge treats their edges like edges on a
    // seam.
    if (a == -1) {
        crossing = -1;
        return;
    }
    crossing = 0;
    const int around = level->GetVertexPolygonCount(vertex);
    const int32_t* polygons = level->GetVertexPolygons(vertex);
    // A neighbour without a match differs too, as its -1 never equals `a`. A vertex matched to
    // polygon 7 with neighbours on 7, 7 and 9 becomes 1.
    for (int k = 0; k < around; ++k)
        for (int c = 0; c < level->vGetPolyN(polygons[k]); ++c)
            if (matchOf(level->vGetPolyV(polygons[k], c)) != a) {
                crossing = 1;
                return;
            }
}

bool TVX_TextureTransfer_SubDController::DoSubDEdge(const TVX_SubDMesh* level, int polygon, int cornerA,
                                                    int cornerB) const
{
    const int ta = level->vGetPolyVT(polygon, cornerA), tb = level->vGetPolyVT(polygon, cornerB);
    // The length limit needs valid texture vertices at both ends; without them the crossing values
    // alone decide. It also bounds the refinement, since an edge on a seam can qualify again at
    // every level. The constant is (1/2048) squared, which spares a square root.
    if (ta >= 0 && tb >= 0 && ta < level->GetTVertexCount() && tb < level->GetTVertexCount()) {
        const float* a = level->textureVertices.Element(ta);
        const float* b = level->textureVertices.Element(tb);
        const float du = a[0] - b[0], dv = a[1] - b[1];
        if (du * du + dv * dv < 2.384185791015625e-07f) return false;  // shorter than 1/2048
    }
    const auto crossingOf = [&](int corner) {
        const int v = level->vGetPolyV(polygon, corner);
        // A vertex outside the table reads as -1 and therefore asks for a split.
        return v >= 0 && static_cast<size_t>(v) < crossings.size() ? crossings[static_cast<size_t>(v)] : -1;
    };
    return crossingOf(cornerA) != 0 || crossingOf(cornerB) != 0;
}

void TVX_TextureTransfer_SubDController::PostProcess()
{
    // Without a target or a highest level, `matches` keeps its present length.
    const TVX_MeshRoot* top = targetMesh ? targetMesh->GetSubD_MaxLevel() : nullptr;
    if (top && static_cast<size_t>(top->GetVertexCount()) != matches.size())
        matches.resize(static_cast<size_t>(top->GetVertexCount()));
}
