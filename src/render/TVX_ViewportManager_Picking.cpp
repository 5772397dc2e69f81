// Picking and the culling queries of the viewport manager: the polygon under
// a screen point, the octree nodes a viewport sees, the display box of the
// scene and the selection's depth.
#include <cmath>
#include <limits>

#include "core/TVX_Collisions.h"
#include "mesh/TKZMPolyMesh.h"
#include "render/TVX_PickBoxes.h"
#include "render/TVX_RenderHooks.h"
#include "render/TVX_ViewportManager.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace viewport_picking {

using Node = TKZMOctreeNode<int>;

// p (w = 1) through m, without division by w.
TVX_Vector3 Transform(const float* m, const float* p)
{
    return {p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12], p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13],
            p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]};
}

// The best hit so far of one pick.
struct Pick {
    float x = 0.0f, y = 0.0f;                 // the point picked
    TVX_Vector2 boxMin, boxMax;               // the pick box
    float bestDepth = 10000.0f;
    TVX_MeshRoot* mesh = nullptr;
    int polygon = -1;
    TVX_Vector3 hit;
};

// The fan triangle a, b, c of `polygon` against the pick: skipped when it
// faces away, misses the pick box or leaves the pointer outside its weights;
// kept as the pick when it lies nearer than the best so far.
void TestTriangle(Pick& pick, TVX_MeshRoot* mesh, int polygon, const TVX_Vector3& a, const TVX_Vector3& b,
                  const TVX_Vector3& c)
{
    const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (area < 1e-30f) return;  // faces away or has no area
    const TVX_Vector2 low{std::fmin(a.x, std::fmin(b.x, c.x)), std::fmin(a.y, std::fmin(b.y, c.y))};
    const TVX_Vector2 high{std::fmax(a.x, std::fmax(b.x, c.x)), std::fmax(a.y, std::fmax(b.y, c.y))};
    if (!Tarvix_BoxCollision(low, high, pick.boxMin, pick.boxMax)) return;
    const float wA = ((b.x - pick.x) * (c.y - pick.y) - (b.y - pick.y) * (c.x - pick.x)) / area;
    const float wB = ((c.x - pick.x) * (a.y - pick.y) - (c.y - pick.y) * (a.x - pick.x)) / area;
    const float wC = 1.0f - wA - wB;
    const auto inside = [](float w) { return w >= -0.01f && w <= 1.01f; };
    if (!inside(wA) || !inside(wB) || !inside(wC)) return;
    const float cA = std::fmin(1.0f, std::fmax(0.0f, wA));
    const float cB = std::fmin(1.0f, std::fmax(0.0f, wB));
    const float cC = 1.0f - cA - cB;
    const float depth = cA * a.z + cB * b.z + cC * c.z;
    if (!(depth < pick.bestDepth)) return;
    pick.bestDepth = depth;
    pick.mesh = mesh;
    pick.polygon = polygon;
    pick.hit = {cA * a.x + cB * b.x + cC * c.x, cA * a.y + cB * b.y + cC * c.y, depth};
}

// Whether the screen box of `n` corners can meet the pick box: only x and y
// of each corner are placed. A polygon whose box misses it has no fan
// triangle that meets it (each triangle's box lies inside the polygon's), so
// the full test is spent only on the few polygons under the pointer.
bool PolygonBoxMeetsPick(const Pick& pick, const float* m, const float* positions, const int* vertices, int n)
{
    constexpr float kFar = std::numeric_limits<float>::infinity();
    float lowX = kFar, lowY = kFar, highX = -kFar, highY = -kFar;
    for (int c = 0; c < n; ++c) {
        const float* p = positions + 3 * static_cast<size_t>(vertices[c]);
        const float x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
        const float y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
        // A NaN corner is passed over: a fan triangle holding one never hits
        // (its weights are NaN), and the others' boxes stay inside this one.
        if (x < lowX) lowX = x;
        if (x > highX) highX = x;
        if (y < lowY) lowY = y;
        if (y > highY) highY = y;
    }
    // Tarvix_BoxCollision, inline: edges that touch count.
    return !(lowX > pick.boxMax.x || pick.boxMin.x > highX || lowY > pick.boxMax.y || pick.boxMin.y > highY);
}

void TestPolygon(Pick& pick, TVX_MeshRoot* mesh, int polygon, const float* m, const float* positions,
                 const int* vertices, int n)
{
    const TVX_Vector3 first = Transform(m, positions + 3 * static_cast<size_t>(vertices[0]));
    TVX_Vector3 previous = Transform(m, positions + 3 * static_cast<size_t>(vertices[1]));
    for (int k = 1; k + 1 < n; ++k) {
        const TVX_Vector3 next = Transform(m, positions + 3 * static_cast<size_t>(vertices[k + 1]));
        TestTriangle(pick, mesh, polygon, first, previous, next);
        previous = next;
    }
}

// The polygon at `position` of the visible list against the pick.
void TestPolygonAt(Pick& pick, TVX_MeshRoot* mesh, const TKZMPolyMesh* polyMesh, const float* m,
                   const float* positions, int position, std::vector<int>& vertices)
{
    const int polygon = mesh->visiblePolygons[static_cast<size_t>(position)];
    const TKZMPolygon* record = polyMesh ? &polyMesh->GetPolygon(polygon) : nullptr;
    const int n = record ? record->count : mesh->vGetPolyN(polygon);
    if (n < 3) return;
    if (vertices.size() < static_cast<size_t>(n)) vertices.resize(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c)
        vertices[static_cast<size_t>(c)] =
            record ? polyMesh->EffectiveVertex(record->points[c].v) : mesh->vGetPolyV(polygon, c);
    if (!PolygonBoxMeetsPick(pick, m, positions, vertices.data(), n)) return;
    TestPolygon(pick, mesh, polygon, m, positions, vertices.data(), n);
}

// Scratch of the picks of one thread, kept between picks so that a pick
// allocates nothing once they have grown.
struct Scratch {
    std::vector<Node*> nodes;
    std::vector<int32_t> candidates;
    std::vector<int> vertices;
};

void PickInMesh(Pick& pick, TVX_MeshRoot* mesh, const TVX_Viewport* viewport)
{
    if (!mesh->IsOctreeValid()) mesh->BuildOctree();
    thread_local Scratch scratch;
    scratch.nodes.clear();
    const TVX_Vector3 rectMin{pick.boxMin.x, pick.boxMin.y, 0.0f}, rectMax{pick.boxMax.x, pick.boxMax.y, 0.0f};
    GetListOfNonCulledOctreeNodes_Recurse(scratch.nodes, mesh->GetOctree(), viewport, true, &rectMin, &rectMax);
    const float* m = viewport->CombinedMatrix;
    const float* positions = mesh->resolvedVertices.GetData();
    // A polygon mesh's records are read directly (the virtual corner
    // accessors cost a call per corner of the thousands of polygons a leaf holds).
    const auto* polyMesh = dynamic_cast<const TKZMPolyMesh*>(mesh);
    for (Node* node : scratch.nodes) {
        if (TVX_PickBoxes::Used(*node)) {
            // Only the polygons of the runs under the pick box, in their
            // order in the leaf, so ties fall as in the full walk.
            scratch.candidates.clear();
            TVX_PickBoxes::Of(*mesh, *node).Candidates(m, pick.boxMin, pick.boxMax, scratch.candidates);
            for (int32_t i : scratch.candidates)
                TestPolygonAt(pick, mesh, polyMesh, m, positions, i, scratch.vertices);
            continue;
        }
        for (int i = std::max(node->firstPolygon, 0); i < node->endPolygon; ++i)
            TestPolygonAt(pick, mesh, polyMesh, m, positions, i, scratch.vertices);
    }
}

void CollectCulled(TVX_Queue<Node*>& queue, TVX_Mesh* mesh, TVX_Viewport* viewport, Node* node, bool cullOutsideView,
                   bool cullFacingAway, bool cullOutsideRect, const TVX_Vector2* rectMin, const TVX_Vector2* rectMax,
                   bool withMirror)
{
    if (!node) return;
    if (mesh->CullOctreeNode(viewport, node, cullOutsideView, cullFacingAway, cullOutsideRect, rectMin, rectMax,
                             withMirror))
        return;
    if (node->HasChildren() || (node->PolygonRangeCount() == 0 && node->VertexRangeCount() == 0)) {
        for (Node* child : node->children)
            CollectCulled(queue, mesh, viewport, child, cullOutsideView, cullFacingAway, cullOutsideRect, rectMin,
                          rectMax, withMirror);
        return;
    }
    queue.Push(node);
}

}  // namespace viewport_picking

bool TVX_ViewportManager::GetClosestPolygonAndMesh(TVX_Viewport* viewport, TVX_MeshRoot*& mesh, int& polygon, float x,
                                                   float y, float*, float*, bool baseMeshOnly, bool resolveOwner,
                                                   TVX_Vector3* hitPoint)
{
    mesh = nullptr;
    polygon = -1;
    if (!viewport) return false;
    viewport->calcViewVolumePlanes();
    viewport_picking::Pick pick;
    pick.x = x;
    pick.y = y;
    pick.boxMin = {x - 0.001f, y - 0.001f * viewport->Aspect};
    pick.boxMax = {x + 0.001f, y + 0.001f * viewport->Aspect};
    for (TVX_Object* object : TVX_Render_GetObjectQueue(0)) {
        TVX_Mesh* objectMesh = object ? object->GetMesh() : nullptr;
        if (!objectMesh) continue;
        TVX_MeshRoot* searched = objectMesh;
        if (!baseMeshOnly)
            if (TVX_MeshRoot* level = objectMesh->GetSubD_For_Editing()) searched = level;
        viewport_picking::PickInMesh(pick, searched, viewport);
    }
    if (!pick.mesh) return false;
    mesh = pick.mesh;
    polygon = pick.polygon;
    if (hitPoint) *hitPoint = pick.hit;
    if (resolveOwner) {
        polygon = pick.mesh->GetOwnerIP(pick.polygon);
        if (TVX_Mesh* owner = pick.mesh->GetOwnerMesh()) mesh = owner;
    }
    return true;
}

TVX_Queue<TKZMOctreeNode<int>*> TVX_ViewportManager::GetCulledOctreeNodeQueue(
    TVX_Mesh* mesh, TVX_Viewport* viewport, TKZMOctreeNode<int>* node, int, int, bool cullOutsideView,
    bool cullFacingAway, bool cullOutsideRect, const TVX_Vector2* rectMin, const TVX_Vector2* rectMax, bool withMirror)
{
    TVX_Queue<viewport_picking::Node*> queue;
    if (mesh)
        viewport_picking::CollectCulled(queue, mesh, viewport, node, cullOutsideView, cullFacingAway, cullOutsideRect,
                                        rectMin, rectMax, withMirror);
    return queue;
}

void GetListOfNonCulledOctreeNodes_Recurse(std::vector<TKZMOctreeNode<int>*>& list, TKZMOctreeNode<int>* node,
                                           const TKZM3DViewport* viewport, bool testView, const TVX_Vector3* rectMin,
                                           const TVX_Vector3* rectMax)
{
    if (!node || !viewport) return;
    // An empty leaf lists nothing: its tests are skipped (a flat mesh leaves
    // half the cells of every level empty).
    if (!node->HasChildren() && node->PolygonRangeCount() == 0 && node->VertexRangeCount() == 0) return;
    const TVX_Vector3 boxMin{node->vertexBoundsMin[0], node->vertexBoundsMin[1], node->vertexBoundsMin[2]};
    const TVX_Vector3 boxMax{node->vertexBoundsMax[0], node->vertexBoundsMax[1], node->vertexBoundsMax[2]};
    // The rectangle first: under a pick it turns away nearly every node,
    // and the view test is spent only on the few it keeps.
    if (rectMin && rectMax) {
        TVX_Vector3 screenMin = boxMin, screenMax = boxMax;
        AdjustMinMaxWithMatrix(screenMin, screenMax, viewport->CombinedMatrix, true);
        if (!Tarvix_BoxCollision(TVX_Vector2{screenMin.x, screenMin.y}, TVX_Vector2{screenMax.x, screenMax.y},
                                 TVX_Vector2{rectMin->x, rectMin->y}, TVX_Vector2{rectMax->x, rectMax->y}))
            return;
    }
    if (testView && !viewport->CubeInView(boxMin, boxMax, 1e-30f)) return;
    if (node->HasChildren() || (node->PolygonRangeCount() == 0 && node->VertexRangeCount() == 0)) {
        for (viewport_picking::Node* child : node->children)
            GetListOfNonCulledOctreeNodes_Recurse(list, child, viewport, testView, rectMin, rectMax);
        return;
    }
    list.push_back(node);
}

void TVX_ViewportManager::GetDisplayBoundingBox(const TVX_Viewport*, TVX_Vector3& min, TVX_Vector3& max)
{
    min = {-1.0f, -1.0f, -1.0f};
    max = {1.0f, 1.0f, 1.0f};
    bool first = true;
    for (TVX_Object* object : TVX_Render_GetObjectQueue(0)) {
        TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
        if (!mesh) continue;
        // All eight corners: a rotated object's box reaches beyond its two
        // transformed extreme corners.
        TVX_Vector3 low, high;
        AdjustMinMaxWithMatrix(low.Data(), high.Data(), object->objectToWorld, false, mesh->boundsMin, mesh->boundsMax);
        if (first) {
            min = low;
            max = high;
            first = false;
            continue;
        }
        min = {std::fmin(min.x, low.x), std::fmin(min.y, low.y), std::fmin(min.z, low.z)};
        max = {std::fmax(max.x, high.x), std::fmax(max.y, high.y), std::fmax(max.z, high.z)};
    }
    const TVX_Vector3 size = max - min;
    if (Vector_Modulus3(size.Data()) < 1e-30f) {
        min = min - TVX_Vector3{0.5f, 0.5f, 0.5f};
        max = max + TVX_Vector3{0.5f, 0.5f, 0.5f};
    }
}

void TVX_ViewportManager::DoAutoCalculateDepthLookAt()
{
    TVX_Viewport* viewport = CurrentViewport();
    const float* m = viewport->CombinedMatrix;
    double sum[3] = {0.0, 0.0, 0.0};
    double weights = 0.0;
    bool any = false;
    for (TVX_Object* object : TVX_Render_GetObjectQueue(1)) {
        TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
        if (!mesh) continue;
        any = true;
        for (int32_t selected : mesh->GetSelectedVertices()) {
            const int vertex = mesh->EffectiveVertex(selected);
            const float s = mesh->GetResolvedVSelect(vertex);
            if (!(s > 1e-30f)) continue;
            const TVX_Vector3 p = viewport_picking::Transform(m, mesh->resolvedVertices.Element(vertex));
            // Vertices near the centre of the viewport count most.
            const double nearCentre = 1.0 / (std::sqrt(double(p.x) * p.x + double(p.y) * p.y) + 1.0);
            const double a = double(s) * nearCentre * nearCentre * nearCentre * nearCentre;
            sum[0] += a * p.x;
            sum[1] += a * p.y;
            sum[2] += a * p.z;
            weights += a;
        }
    }
    if (!any || !(weights > 1e-30)) return;
    const float depth = static_cast<float>(sum[2] / weights);
    TVX_Vector3 lookAt = viewport_picking::Transform(m, viewport->GetLookAt().Data());
    lookAt.z = depth;
    viewport->SetLookAt(viewport_picking::Transform(viewport->InverseCombinedMatrix, lookAt.Data()));
}
