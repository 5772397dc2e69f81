#include "scene/TVX_PolygonCuller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <vector>

#include "mesh/TKZMPolyMesh.h"
#include "mesh/TestMesh.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/SymmetricMeshes.h"
#include "scene/TVX_SceneHooks.h"
#include "scene/TVX_SymmetryCalculator.h"

namespace {

// A scene for the culler: an orthographic camera looking down -z at the box
// -2 .. 2 (x' = x and y' = y, larger z' farther, so larger world z is
// nearer), installed as the current viewport, and meshes with their values.
struct CullerScene : testing::Test {
    TVX_Viewport viewport;
    std::deque<std::vector<float>> values;  // a deque: the arrays must not move
    std::vector<TVX_CullingMesh> scene;

    void SetUp() override
    {
        viewport.Resize(0, 0, 200, 200);
        viewport.SetupMatrix({-2.0f, -2.0f, -2.0f}, {2.0f, 2.0f, 2.0f});
        TVX_AssignCurrentViewportSource([this] { return &viewport; });
        TVX_AssignCullingMeshSource([this] { return scene; });
    }

    std::vector<float>& Add(TKZMPolyMesh& mesh, bool useSymmetry = false, float initial = 0.5f)
    {
        values.emplace_back(static_cast<size_t>(mesh.GetVertexCount()), initial);
        TVX_CullingMesh entry;
        entry.mesh = &mesh;
        entry.values = values.back().data();
        entry.valueCount = mesh.GetVertexCount();
        entry.useSymmetry = useSymmetry;
        scene.push_back(entry);
        return values.back();
    }

    // A pass of `method` to its end; its result.
    static bool Run(TVX_PolygonCuller& culler, TCullingMethod method)
    {
        culler.Start(method);
        culler.WaitForCompletion();
        return culler.FinishWorkIfNecessary();
    }

    TVX_Vector3 ToViewport(const TKZMPolyMesh& mesh, int v) const
    {
        const float* p = mesh.resolvedVertices.Element(v);
        const float* m = viewport.CombinedMatrix;
        return {p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12], p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13],
                p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]};
    }
};

// A quad in the plane z at (x0, y0) .. (x1, y1), facing +z.
void AddQuad(std::vector<float>& positions, std::vector<std::vector<int>>& faces, float x0, float y0, float x1,
             float y1, float z)
{
    const int first = static_cast<int>(positions.size() / 3);
    positions.insert(positions.end(), {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z});
    faces.push_back({first, first + 1, first + 2, first + 3});
}

}  // namespace

TEST(PolygonCuller, GridSizeFollowsTheSquareRootOfThePolygons)
{
    struct Row {
        int64_t polygons;
        int size;
    };
    for (const Row row : {Row{0, 10}, Row{5, 10}, Row{100, 40}, Row{10000, 400}, Row{249999, 1996},
                          Row{1000000, 2000}, Row{50000000, 2000}}) {
        SCOPED_TRACE(row.polygons);
        EXPECT_EQ(TVX_PolygonCuller::GridSizeForPolygons(row.polygons), row.size);
    }
}

// Stacked quads: the back one is hidden wholly, the front one and a quad
// off to the side stay visible, for both threaded occlusion methods.
TEST_F(CullerScene, TheBackOfStackedQuadsIsCulled)
{
    std::vector<float> positions;
    std::vector<std::vector<int>> faces;
    AddQuad(positions, faces, -0.6f, -0.6f, 0.6f, 0.6f, 0.5f);    // front, vertices 0..3
    AddQuad(positions, faces, -0.4f, -0.4f, 0.4f, 0.4f, -0.5f);   // behind it, 4..7
    AddQuad(positions, faces, 0.7f, -0.2f, 0.9f, 0.2f, -0.5f);    // beside it, 8..11
    TKZMPolyMesh mesh;
    symmetric_meshes::BuildPolyMesh(mesh, positions, faces);
    std::vector<float>& result = Add(mesh);
    for (TCullingMethod method : {TCullingMethod_PerVertex, TCullingMethod_PerPolygon}) {
        SCOPED_TRACE(method);
        TVX_PolygonCuller culler;
        EXPECT_TRUE(Run(culler, method));
        EXPECT_EQ(result, (std::vector<float>{1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1}));
        EXPECT_TRUE(culler.IsReady());
        EXPECT_EQ(culler.GetGridSize(), 0);  // freed by the completion
    }
}

// A vertex right under the shared edge of two quads in front is covered:
// the edge belongs to both triangles' tolerance.
TEST_F(CullerScene, AVertexUnderASharedEdgeIsObscured)
{
    TKZMPolyMesh mesh;
    using symmetric_meshes::BuildPolyMesh;
    BuildPolyMesh(mesh,
                  {-0.5f, -0.5f, 0.5f, 0.0f, -0.5f, 0.5f, 0.0f, 0.5f, 0.5f, -0.5f, 0.5f, 0.5f, 0.5f, -0.5f, 0.5f,
                   0.5f, 0.5f, 0.5f,                                     // two front quads sharing x = 0
                   0.0f, 0.0f, -0.5f, 0.1f, 0.0f, -0.5f, 0.0f, 0.1f, -0.5f},  // a triangle behind, corner at (0, 0)
                  {{0, 1, 2, 3}, {1, 4, 5, 2}, {6, 7, 8}});
    std::vector<float>& result = Add(mesh);
    TVX_PolygonCuller culler;
    EXPECT_TRUE(Run(culler, TCullingMethod_PerVertex));
    EXPECT_EQ(result[6], 0.0f);
    EXPECT_EQ(result[7], 0.0f);
    EXPECT_EQ(result[1], 1.0f);
}

// A dented quad whose fourth corner lies behind the triangle of its first
// three: the corner is not hidden by its own polygon, also when the polygon
// reaches it through a weld target. Tested on demand, as the culling
// manager does, while the grid exists.
TEST_F(CullerScene, OwnPolygonsNeverHideAVertex)
{
    for (bool welded : {false, true}) {
        SCOPED_TRACE(welded);
        std::vector<float> positions = {-1, -1, 0, 1, -1, 0, 0, 1, 0, 0, -0.5f, -0.5f};
        std::vector<std::vector<int>> faces = {{0, 1, 2, 3}};
        if (welded) {
            positions.insert(positions.end(), {0, -0.5f, -0.5f});
            faces = {{0, 1, 2, 4}};  // the corner is vertex 4, welded to 3
        }
        TKZMPolyMesh mesh;
        symmetric_meshes::BuildPolyMesh(mesh, positions, faces);
        if (welded) {
            ASSERT_EQ(mesh.WeldCoincidentVertices(1e-6f), 1);
        }
        scene.clear();
        values.clear();
        std::vector<float>& result = Add(mesh);
        TVX_PolygonCuller culler;
        culler.Start(TCullingMethod_PerVertex);
        culler.WaitForInitialSetup();
        ASSERT_TRUE(culler.IsReady());
        const TVX_Vector3 corner = ToViewport(mesh, 3);
        EXPECT_FALSE(culler.IsPointObscured(&mesh, 3, corner, true));
        // Another mesh's vertex at the same place is hidden by the quad.
        EXPECT_TRUE(culler.IsPointObscured(nullptr, 3, corner, true));
        culler.WaitForCompletion();
        EXPECT_TRUE(culler.FinishWorkIfNecessary());
        EXPECT_EQ(result[3], 1.0f);
    }
}

// Points outside the grid: visible for a pass (insideOnly), hidden for a
// test without it; outside the viewport always hidden without it.
TEST_F(CullerScene, PointsOutsideTheGridOrTheViewport)
{
    std::vector<float> positions;
    std::vector<std::vector<int>> faces;
    AddQuad(positions, faces, -0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
    TKZMPolyMesh mesh;
    symmetric_meshes::BuildPolyMesh(mesh, positions, faces);
    Add(mesh);
    TVX_PolygonCuller culler;
    culler.Start(TCullingMethod_PerVertex);
    culler.WaitForInitialSetup();
    const TVX_Vector3 offScreen{1.5f, 0.0f, 5.0f};
    const TVX_Vector3 offGrid{0.9f, 0.0f, 5.0f};
    const TVX_Vector3 behind{0.0f, 0.0f, 5.0f};
    EXPECT_TRUE(culler.IsPointObscured(nullptr, 0, offScreen, false));
    EXPECT_FALSE(culler.IsPointObscured(nullptr, 0, offScreen, true));
    EXPECT_TRUE(culler.IsPointObscured(nullptr, 0, offGrid, false));
    EXPECT_FALSE(culler.IsPointObscured(nullptr, 0, offGrid, true));
    EXPECT_TRUE(culler.IsPointObscured(nullptr, 0, behind, true));
    culler.WaitForCompletion();
    culler.FinishWorkIfNecessary();
    // Without a grid every point counts as outside it.
    EXPECT_FALSE(culler.IsPointObscured(nullptr, 0, behind, true));
    EXPECT_TRUE(culler.IsPointObscured(nullptr, 0, behind, false));
}

// The methods that need no worker: their values at once, or none.
TEST_F(CullerScene, MethodsWithoutAWorker)
{
    TKZMPolyMesh mesh;
    symmetric_meshes::BuildSymmetricSphere(mesh, 6, 8);
    std::vector<float>& result = Add(mesh);
    struct Row {
        TCullingMethod method;
        float value;  // what every vertex holds afterwards
    };
    for (const Row row : {Row{TCullingMethod_Smart, 0.5f}, Row{TCullingMethod_None, 0.0f},
                          Row{TCullingMethod_PerPixel, 0.0f}, Row{TCullingMethod_PerPixelHard, 0.0f},
                          Row{static_cast<TCullingMethod>(7), 0.5f}}) {
        SCOPED_TRACE(row.method);
        std::fill(result.begin(), result.end(), 0.5f);
        mesh.InvalidateOctree();
        TVX_PolygonCuller culler;
        culler.Start(row.method);
        EXPECT_TRUE(culler.IsReady());
        EXPECT_FALSE(culler.IsThreadActive());
        EXPECT_EQ(result, std::vector<float>(result.size(), row.value));
        // Every method but the smart one prepares the octrees.
        EXPECT_EQ(mesh.IsOctreeValid(), row.method != TCullingMethod_Smart);
    }
}

// Back faces: a vertex counts as visible when a polygon around it faces the viewer.
TEST_F(CullerScene, BackFacesCullTheFarSideOfASphere)
{
    TKZMPolyMesh mesh;
    symmetric_meshes::BuildSymmetricSphere(mesh, 20, 24);
    std::vector<float>& result = Add(mesh);
    TVX_PolygonCuller culler;
    EXPECT_TRUE(Run(culler, TCullingMethod_BackFaces));
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        const float z = mesh.baseVertices.Element(v)[2];
        if (z > 0.2f) {
            EXPECT_EQ(result[v], 1.0f) << v;
        }
        if (z < -0.2f) {
            EXPECT_EQ(result[v], 0.0f) << v;
        }
        EXPECT_TRUE(TVX_IsCullingValueComputed(result[v])) << v;
    }
}

// The occlusion pass on a sphere hides its far half; the same values for
// 1, 2 and 8 worker slots.
TEST_F(CullerScene, OcclusionOfASphereIsTheSameForAnyPoolSize)
{
    TKZMPolyMesh mesh;
    symmetric_meshes::BuildSymmetricSphere(mesh, 40, 48);
    std::vector<float>& result = Add(mesh);
    std::vector<float> reference;
    for (int slots : {1, 2, 8}) {
        SCOPED_TRACE(slots);
        ScopedPool pool(slots);
        TVX_PolygonCuller culler;
        EXPECT_TRUE(Run(culler, TCullingMethod_PerVertex));
        for (int v = 0; v < mesh.GetVertexCount(); ++v) {
            const float z = mesh.baseVertices.Element(v)[2];
            if (z > 0.2f) {
                ASSERT_EQ(result[v], 1.0f) << v;
            }
            if (z < -0.2f) {
                ASSERT_EQ(result[v], 0.0f) << v;
            }
        }
        if (reference.empty())
            reference = result;
        else
            EXPECT_EQ(result, reference);
    }
}

// With symmetry in use only the vertices that are their own masters are
// tested; each twin takes its master's value. The view is turned so that
// the two halves differ.
TEST_F(CullerScene, SymmetricTwinsTakeTheirMastersValues)
{
    float turn[16];
    KZMMatrix_Identity4x4(turn);
    const float c = std::cos(0.6f), s = std::sin(0.6f);
    turn[0] = c;
    turn[2] = -s;
    turn[8] = s;
    turn[10] = c;
    viewport.SetRotationMatrix(turn);
    viewport.SetupMatrix({-2.0f, -2.0f, -2.0f}, {2.0f, 2.0f, 2.0f});

    TKZMPolyMesh mesh;
    const symmetric_meshes::SphereLayout layout = symmetric_meshes::BuildSymmetricSphere(mesh, 30, 40);
    TVX_SymmetryCalculator calculator;
    ASSERT_TRUE(calculator.Restart(&mesh, 0));
    std::vector<float>& plain = Add(mesh, false);
    TVX_PolygonCuller culler;
    EXPECT_TRUE(Run(culler, TCullingMethod_PerVertex));
    const std::vector<float> truth = plain;

    scene.clear();
    mesh.SetActiveSymmetryMap(false, false);  // the negative side is the source
    std::vector<float>& mirrored = Add(mesh, true);
    EXPECT_TRUE(Run(culler, TCullingMethod_PerVertex));
    int differing = 0;
    for (int v = 0; v < layout.VertexCount(); ++v) {
        const int master = mesh.activeVertexMap[v];
        ASSERT_EQ(mirrored[v], truth[master]) << v;
        differing += truth[v] != truth[master];
    }
    EXPECT_GT(differing, 0);  // the turned view is not symmetric
}

// What makes a pass stale: a new validation counter, another current
// viewport, an explicit Invalidate.
TEST_F(CullerScene, ValidityFollowsTheViewport)
{
    TKZMPolyMesh mesh;
    symmetric_meshes::BuildSymmetricSphere(mesh, 4, 8);
    Add(mesh);
    TVX_Viewport other;
    TVX_Viewport* current = &viewport;
    TVX_AssignCurrentViewportSource([&] { return current; });
    TVX_PolygonCuller culler;
    culler.Start(TCullingMethod_None);
    EXPECT_TRUE(culler.IsValid());
    current = &other;
    EXPECT_FALSE(culler.IsValid());
    current = &viewport;
    EXPECT_TRUE(culler.IsValid());
    viewport.ValidationCounter++;
    EXPECT_FALSE(culler.IsValid());
    culler.Start(TCullingMethod_None);
    EXPECT_TRUE(culler.IsValid());
    culler.Invalidate();
    EXPECT_FALSE(culler.IsValid());
}

// Another viewport becoming current while the grid is being filled: the
// worker cancels itself and every value stays "not computed".
TEST_F(CullerScene, ChangingTheViewportWhileTheGridFillsStopsThePass)
{
    TKZMPolyMesh mesh;
    symmetric_meshes::BuildSymmetricSphere(mesh, 100, 200);
    std::vector<float>& result = Add(mesh);
    TVX_Viewport other;
    std::atomic<int> asked{0};
    TVX_AssignCurrentViewportSource([&]() -> TVX_Viewport* { return ++asked <= 2 ? &viewport : &other; });
    TVX_PolygonCuller culler;
    EXPECT_FALSE(Run(culler, TCullingMethod_PerVertex));
    EXPECT_GT(asked.load(), 2);
    EXPECT_EQ(result, std::vector<float>(result.size(), TVX_CullingValue_NotComputed));
}

// Cancelling mid-run on a large mesh: the pass stops within one batch per
// worker of the request and leaves the vertices it did not reach at -1.
TEST_F(CullerScene, CancellingStopsThePassPromptly)
{
    TKZMPolyMesh mesh;
    symmetric_meshes::BuildSymmetricSphere(mesh, 300, 400);
    std::vector<float>& result = Add(mesh);
    for (int slots : {1, 8}) {
        SCOPED_TRACE(slots);
        ScopedPool pool(slots);
        TVX_PolygonCuller culler;
        std::atomic<int64_t> cancelledAt{-1};
        culler.SetPollObserver([&](int64_t handled) {
            int64_t expected = -1;
            if (handled >= 10000 && cancelledAt.compare_exchange_strong(expected, handled)) culler.CancelThread(false);
        });
        EXPECT_FALSE(Run(culler, TCullingMethod_PerVertex));
        ASSERT_GE(cancelledAt.load(), 10000);
        int64_t computed = 0;
        for (float value : result) computed += TVX_IsCullingValueComputed(value);
        EXPECT_LE(computed, cancelledAt.load() + slots * 256);
        EXPECT_LT(computed, static_cast<int64_t>(result.size()));
    }
}
