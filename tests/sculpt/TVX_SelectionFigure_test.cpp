// Box and lasso selection on the MakeHuman base mesh from a fixed front
// camera, against a reference written here: every vertex projected through
// the same camera in double precision and tested against the rectangle or
// the polygon (crossing count), less the hidden and locked vertices and,
// with back-face culling, those with no polygon facing the viewer (polygon
// normals by Newell's formula from the shown positions).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "mesh/TKZMObjReader.h"
#include "sculpt/SelectionFixture.h"
#include "support/ScopedPool.h"

namespace {

struct FigureSelection : SculptTest {
    void SetUp() override
    {
        SculptTest::SetUp();
        SelectionHotViewHintShown = true;
        TVX_Object* object = App->GetWorkerManager()->ObjectManager()->CreateNewObject();
        object->SetName("%s", "Base");
        object->SetMesh(TVX_CreateNewMesh(object));
        mesh = object->GetMesh();
        ASSERT_TRUE(LoadObjData(TARVIX_SHARED_DATA "/makehuman/base.obj", mesh, false, false, false, false));
        mesh->ResolveMorphs(true);
        mesh->RecalculateNormals(false);
        mesh->EnsureVertexPolygons();
        mesh->InvalidateOctree();
        mesh->BuildOctree();
        // The front camera: 400 x 400 pixels, the figure's box centre in the
        // middle, zoom 9.
        TVX_Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        const TVX_Vector3* v = mesh->resolvedVertices.begin_Vector();
        for (int i = 0; i < mesh->GetVertexCount(); ++i) {
            lo = {std::min(lo.x, v[i].x), std::min(lo.y, v[i].y), std::min(lo.z, v[i].z)};
            hi = {std::max(hi.x, v[i].x), std::max(hi.y, v[i].y), std::max(hi.z, v[i].z)};
        }
        viewport->Resize(0, 0, 400, 400);
        viewport->SetLookAtForLoadingOnly({(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2});
        viewport->SetZoomForLoadingOnly(9.0f);
        viewport->SetupMatrix(lo, hi);
        // The figure's extent on the screen.
        for (int i = 0; i < mesh->GetVertexCount(); ++i) {
            double x, y;
            Project(i, x, y);
            top = std::max(top, y), bottom = std::min(bottom, y);
            left = std::min(left, x), right = std::max(right, x);
        }
        SelectionBrushStrength = 1.0f;
        SelectionBrushHardness = 1.0f;
        box = ToolNamed<TVX_BoxSelectionBrush>("Box Select");
        lasso = ToolNamed<TVX_FreeHandSelectionBrush>("Lasso Select");
        ASSERT_NE(box, nullptr);
        ASSERT_NE(lasso, nullptr);
        // Every seventh vertex is hidden, every eleventh locked.
        for (int i = 0; i < mesh->GetVertexCount(); i += 7) mesh->vertexInfo[static_cast<size_t>(i)].flags |= TKZMVertex_Hidden;
        for (int i = 0; i < mesh->GetVertexCount(); i += 11) mesh->vertexInfo[static_cast<size_t>(i)].flags |= TKZMVertex_Locked;
    }
    void TearDown() override
    {
        Tools()->Input().CaptureLost();
        SelectionBrushHardness = 0.1f;
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_Smart);
        SculptTest::TearDown();
    }
    void Project(int vertex, double& x, double& y) const
    {
        const float* p = mesh->resolvedVertices.Element(vertex);
        const float* m = viewport->CombinedMatrix;
        x = double(p[0]) * m[0] + double(p[1]) * m[4] + double(p[2]) * m[8] + m[12];
        y = double(p[0]) * m[1] + double(p[1]) * m[5] + double(p[2]) * m[9] + m[13];
    }
    // +1 when some polygon of the vertex faces the viewer, -1 when none does,
    // 0 when the nearest to facing is within 1e-4 of edge-on (left out).
    int Facing(int vertex) const
    {
        const TVX_Vector3& view = viewport->ViewDirection;
        double best = -2.0;
        const int count = mesh->GetVertexPolygonCount(vertex);
        const int32_t* around = mesh->GetVertexPolygons(vertex);
        for (int k = 0; k < count; ++k) {
            const int q = around[k];
            double n[3] = {0, 0, 0};
            const int corners = mesh->vGetPolyN(q);
            for (int c = 0; c < corners; ++c) {
                const float* a = mesh->resolvedVertices.Element(mesh->vGetPolyV(q, c));
                const float* b = mesh->resolvedVertices.Element(mesh->vGetPolyV(q, (c + 1) % corners));
                n[0] += (double(a[1]) - b[1]) * (double(a[2]) + b[2]);
                n[1] += (double(a[2]) - b[2]) * (double(a[0]) + b[0]);
                n[2] += (double(a[0]) - b[0]) * (double(a[1]) + b[1]);
            }
            const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (length > 0) best = std::max(best, (n[0] * view.x + n[1] * view.y + n[2] * view.z) / length);
        }
        return best > 1e-4 ? 1 : best < -1e-4 ? -1 : 0;
    }
    // Crossing count of a closed polygon in double precision.
    static bool Inside(const std::vector<TVX_FreehandPoint>& polygon, double x, double y)
    {
        bool inside = false;
        for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
            const double xi = polygon[i].x, yi = polygon[i].y, xj = polygon[j].x, yj = polygon[j].y;
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
        }
        return inside;
    }
    // Compares the selection with the reference for every vertex the
    // reference can decide; returns the number selected.
    int Compare(const std::function<int(double, double)>& inShape, bool backFaces)
    {
        int selected = 0, undecided = 0;
        for (int i = 0; i < mesh->GetVertexCount(); ++i) {
            double x, y;
            Project(i, x, y);
            int in = inShape(x, y);
            const uint32_t flags = mesh->VertexFlags(i);
            if (flags & (TKZMVertex_Hidden | TKZMVertex_Locked)) in = in < 0 ? -1 : 0 * in;
            if (backFaces && in > 0) {
                const int facing = Facing(i);
                in = facing == 0 ? -1 : facing > 0 ? 1 : 0;
            }
            if (in < 0) {
                ++undecided;
                continue;
            }
            const float want = in ? 1.0f : 0.0f;
            if (mesh->GetResolvedVSelect(i) != want) ADD_FAILURE() << "vertex " << i << " at " << x << ", " << y;
            selected += in;
        }
        // Edge-on polygons (profiles, the flat helper shapes) leave a few undecided.
        EXPECT_LT(undecided, std::max(selected / 10, 5)) << selected << " selected";
        return selected;
    }
    void Drag(TVX_Tool& tool, const std::vector<TVX_FreehandPoint>& points)
    {
        ++App->UndoActionGroup;
        Tools()->ChangeTool(nullptr, nullptr, &tool);
        ASSERT_TRUE(Tools()->Input().Press(&tool, mesh, viewport, 0, points.front().x, points.front().y, false, false));
        for (size_t i = 1; i < points.size(); ++i) Tools()->Input().Motion(viewport, points[i].x, points[i].y);
        Tools()->Input().Release(points.back().x, points.back().y);
    }
    TVX_Mesh* mesh = nullptr;
    TVX_BoxSelectionBrush* box = nullptr;
    TVX_FreeHandSelectionBrush* lasso = nullptr;
    double top = -1e30, bottom = 1e30, left = 1e30, right = -1e30;
};

// A box around the head (the top eighth of the figure, the middle fifth of
// its width) without culling and with back-face culling.
TEST_F(FigureSelection, ABoxAroundTheHeadSelectsWhatTheReferenceDoes)
{
    const double h = top - bottom, w = right - left, cx = (left + right) / 2;
    const float x0 = static_cast<float>(cx - 0.1 * w), x1 = static_cast<float>(cx + 0.1 * w);
    const float y0 = static_cast<float>(top - 0.125 * h), y1 = static_cast<float>(top + 0.01 * h);
    std::vector<int> counts;
    for (const TCullingMethod method : {TCullingMethod_None, TCullingMethod_BackFaces}) {
        SCOPED_TRACE(static_cast<int>(method));
        Tools()->ChangeTool(nullptr, nullptr, box);
        TVX_GetCullingManager()->SetCullingMethod(method);
        ASSERT_EQ(TVX_GetCullingManager()->GetCullingMethod(), method);
        Drag(*box, {{x0, y0}, {x1, y1}});
        const int selected = Compare(
            [&](double x, double y) {
                // On the box's edge within rounding: left out.
                if (std::fabs(x - x0) < 1e-6 || std::fabs(x - x1) < 1e-6 || std::fabs(y - y0) < 1e-6 ||
                    std::fabs(y - y1) < 1e-6)
                    return -1;
                return x > x0 && x < x1 && y > y0 && y < y1 ? 1 : 0;
            },
            method == TCullingMethod_BackFaces);
        EXPECT_GT(selected, 500);
        counts.push_back(selected);
    }
    // The back of the head is in the box too: culling leaves it out.
    EXPECT_GT(counts[0], counts[1] + 500);
}

// A lasso around the left shoulder and upper arm, a concave path of 7
// points, with back-face culling and without.
TEST_F(FigureSelection, ALassoSelectsWhatTheReferenceDoes)
{
    const double h = top - bottom, w = right - left;
    const auto at = [&](double fx, double fy) {
        return TVX_FreehandPoint{static_cast<float>(left + fx * w), static_cast<float>(bottom + fy * h)};
    };
    const std::vector<TVX_FreehandPoint> path = {at(0.05, 0.80), at(0.30, 0.84), at(0.45, 0.70), at(0.30, 0.74),
                                                 at(0.25, 0.55), at(0.12, 0.50), at(0.20, 0.70)};
    for (const TCullingMethod method : {TCullingMethod_BackFaces, TCullingMethod_None}) {
        SCOPED_TRACE(static_cast<int>(method));
        Tools()->ChangeTool(nullptr, nullptr, lasso);
        TVX_GetCullingManager()->SetCullingMethod(method);
        Drag(*lasso, path);
        const int selected = Compare(
            [&](double x, double y) {
                for (size_t i = 0; i < path.size(); ++i) {
                    const TVX_FreehandPoint& a = path[i];
                    const TVX_FreehandPoint& b = path[(i + 1) % path.size()];
                    const double ex = double(b.x) - a.x, ey = double(b.y) - a.y;
                    const double t = std::clamp(((x - a.x) * ex + (y - a.y) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
                    if (std::hypot(a.x + t * ex - x, a.y + t * ey - y) < 1e-6) return -1;
                }
                return Inside(path, x, y) ? 1 : 0;
            },
            method == TCullingMethod_BackFaces);
        EXPECT_GT(selected, 200);
    }
}

// The path tools' walk computes each factor once on the worker pool, the
// path test a block of vertices at a time; it gives every value (as bytes)
// of the walk through ConsiderSelectingVertex, in every mode, for a slanted
// path and a box's, on 1, 2 and 8 worker slots, with a soft edge and
// culling, and the same redraw marks: the changed polygons, the changed
// octree nodes and the mesh's changed flag.
TEST_F(FigureSelection, ThePooledWalkGivesTheHookWalksValues)
{
    SelectionBrushHardness = 0.1f;
    Tools()->ChangeTool(nullptr, nullptr, lasso);
    TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_BackFaces);
    // The walks read the vertex culling that a use of the tool waits for.
    lasso->BeforeUse();
    const double h = top - bottom, w = right - left;
    const auto at = [&](double fx, double fy) {
        return TVX_FreehandPoint{static_cast<float>(left + fx * w), static_cast<float>(bottom + fy * h)};
    };
    std::vector<float> start(static_cast<size_t>(mesh->GetVertexCount()));
    for (size_t i = 0; i < start.size(); ++i) start[i] = static_cast<float>(i % 13) / 12.0f;
    const auto bytes = [&] {
        const float* v = mesh->resolvedVertexSelection.data;
        std::vector<uint32_t> out(static_cast<size_t>(mesh->GetVertexCount()));
        std::memcpy(out.data(), v, out.size() * sizeof(float));
        return out;
    };
    std::vector<uint32_t> startBytes(start.size());
    std::memcpy(startBytes.data(), start.data(), start.size() * sizeof(float));
    // Every node of the octree, each once: the leaves and their ancestors.
    std::vector<TKZMOctreeNode<int>*> nodes;
    for (TKZMOctreeNode<int>* leaf : mesh->leafNodes)
        for (TKZMOctreeNode<int>* node = leaf; node; node = node->parent)
            if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
    ASSERT_GT(nodes.size(), 8u);
    const auto clearMarks = [&] {
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) mesh->polygonFlags[static_cast<size_t>(p)] &= ~TVX_Polygon_Changed;
        for (TKZMOctreeNode<int>* node : nodes) node->flags &= ~TVX_Node_SomeChanged;
        mesh->polygonsChanged = false;
    };
    // The changed polygons, then a 0/1 per node, then the mesh's flag.
    const auto marks = [&] {
        std::vector<int> out;
        for (int p = 0; p < mesh->GetPolygonCount(); ++p)
            if (mesh->PolygonFlags(p) & TVX_Polygon_Changed) out.push_back(p);
        for (TKZMOctreeNode<int>* node : nodes) out.push_back((node->flags & TVX_Node_SomeChanged) ? 1 : 0);
        out.push_back(mesh->polygonsChanged ? 1 : 0);
        return out;
    };
    const std::vector<TVX_FreehandPoint> slanted = {at(0.1, 0.5), at(0.9, 0.55), at(0.6, 0.95), at(0.3, 0.9)};
    const std::vector<TVX_FreehandPoint> boxed = {at(0.1, 0.5), at(0.9, 0.5), at(0.9, 0.95), at(0.1, 0.95)};
    // A ring of twelve points, each at the height of a vertex's image as the
    // walk computes it: vertices level with a corner meet the crossing
    // test's equal heights.
    std::vector<TVX_FreehandPoint> level;
    const float* m = viewport->CombinedMatrix;
    for (int k = 0; k < 12; ++k) {
        const double angle = 2.0 * std::numbers::pi * k / 12.0;
        const TVX_FreehandPoint want = at(0.5 + 0.35 * std::cos(angle), 0.72 + 0.2 * std::sin(angle));
        float nearest = want.y;
        for (int v = 0; v < mesh->GetVertexCount(); ++v) {
            const float* p = mesh->resolvedVertices.Element(v);
            const float y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
            if (std::fabs(y - want.y) < std::fabs(nearest - want.y) || nearest == want.y) nearest = y;
        }
        level.push_back({want.x, nearest});
    }
    for (const int mode : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(mode);
        FreeHandPolygon = mode == 3 ? boxed : mode == 4 ? level : slanted;
        lasso->affectedMin[0] = at(0.1, 0).x, lasso->affectedMin[1] = at(0, 0.5).y;
        lasso->affectedMax[0] = at(0.9, 0).x, lasso->affectedMax[1] = at(0, 0.95).y;
        lasso->mode = mode >= 3 ? 0 : mode;
        std::copy(start.begin(), start.end(), mesh->resolvedVertexSelection.data);
        clearMarks();
        ASSERT_TRUE(lasso->TVX_DefaultBrush::SelectVertices_Normalized(mesh, viewport, 0, 0));
        const std::vector<uint32_t> hooks = bytes();
        const std::vector<int> hookMarks = marks();
        EXPECT_NE(hooks, startBytes);
        EXPECT_GT(hookMarks.size(), nodes.size() + 100);
        EXPECT_EQ(hookMarks.back(), 1);
        for (const int slots : {1, 2, 8}) {
            SCOPED_TRACE(slots);
            ScopedPool pool(slots);
            std::copy(start.begin(), start.end(), mesh->resolvedVertexSelection.data);
            clearMarks();
            ASSERT_TRUE(lasso->SelectVertices_Normalized(mesh, viewport, 0, 0));
            EXPECT_TRUE(bytes() == hooks);
            EXPECT_TRUE(marks() == hookMarks);
        }
    }
    FreeHandPolygon.clear();
    lasso->AfterUse();
}

}  // namespace
