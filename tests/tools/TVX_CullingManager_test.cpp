#include "tools/brushstate/TVX_CullingManager.h"

#include "app/AppTestScene.h"
#include "app/managers/TVX_ObjectManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SceneHooks.h"
#include "tools/TVX_Brush.h"
#include "tools/ToolsFixture.h"

namespace {

struct Culling : ToolsTest {
    void SetUp() override
    {
        ToolsTest::SetUp();
        culling = TVX_GetCullingManager();
        ASSERT_NE(culling, nullptr);
        // A 2 x 2 grid in the z = 0 plane, facing +z, nothing computed yet.
        BuildGridMesh(mesh, 2, 2);
        mesh.RecalculateNormals(false);
        mesh.EnsureVertexPolygons();
        std::fill_n(mesh.vertexCullingValues.get(), mesh.GetVertexCount(), -1.0f);
    }
    TVX_CullingManager* culling = nullptr;
    TVX_Mesh mesh{nullptr};
};

TEST_F(Culling, MethodsAndPrecision)
{
    EXPECT_EQ(culling->GetMainCullingMethod(), TCullingMethod_Smart);
    // A brush works with the user's method; the picker with none.
    Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Paint Brush"));
    culling->SetCullingMethod(TCullingMethod_PerPixelHard);
    EXPECT_EQ(culling->GetMainCullingMethod(), TCullingMethod_PerPixel);
    EXPECT_EQ(culling->GetCullingMethod(), TCullingMethod_PerPixel);
    Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
    EXPECT_EQ(culling->GetCullingMethod(), TCullingMethod_None);
    EXPECT_EQ(culling->GetMainCullingMethod(), TCullingMethod_PerPixel);
    const std::pair<float, float> cases[] = {{-0.5f, 0.0f}, {2.0f, 1.0f}, {0.25f, 0.25f}};
    for (auto [given, stored] : cases) {
        culling->SetPerPixelPrecision(given);
        EXPECT_EQ(culling->PerPixelPrecision(), stored);
    }
}

// The method in force follows the current tool; a change posts 12015 once.
TEST_F(Culling, ToolDecidesTheMethodInForce)
{
    struct Backfacing : TVX_Tool {
        TCullingMethod GetEffectiveCullingMethod() override { return TCullingMethod_BackFaces; }
    };
    Backfacing tool;
    culling->SetCullingMethod(TCullingMethod_PerVertex);
    commands.clear();
    Tools()->ChangeTool(nullptr, nullptr, &tool);
    EXPECT_EQ(culling->GetCullingMethod(), TCullingMethod_BackFaces);
    EXPECT_EQ(culling->GetMainCullingMethod(), TCullingMethod_PerVertex);
    EXPECT_EQ(Count(12015), 2);  // the culling change and the tool switch's own refresh
    commands.clear();
    culling->UpdateEffectiveCullingMethod();
    EXPECT_EQ(Count(12015), 0);
    Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
}

TEST_F(Culling, MethodsWithoutAPassSeeEverything)
{
    for (TCullingMethod method : {TCullingMethod_None, TCullingMethod_Smart, TCullingMethod_PerPixel}) {
        SCOPED_TRACE(method);
        culling->SetCullingMethod(method);
        EXPECT_TRUE(culling->IsCullingValid());
        for (int v = 0; v < mesh.GetVertexCount(); ++v) EXPECT_EQ(culling->GetVertexCulledValue(&mesh, v), 1.0f);
    }
}

TEST_F(Culling, BackFacesFromTheSnapshotsViewDirection)
{
    TVX_CullingSnapshot snapshot;
    snapshot.method = TCullingMethod_BackFaces;
    snapshot.viewDirection = {0.0f, 0.0f, 1.0f};
    EXPECT_EQ(culling->GetVertexCulledValue(snapshot, &mesh, 4), 1.0f);
    // Stored once computed: a later view does not change it until a new pass.
    snapshot.viewDirection = {0.0f, 0.0f, -1.0f};
    EXPECT_EQ(culling->GetVertexCulledValue(snapshot, &mesh, 4), 1.0f);
    EXPECT_EQ(culling->GetVertexCulledValue(snapshot, &mesh, 0), 0.0f);
}

// A mirrored vertex takes its source's visibility.
TEST_F(Culling, MirroredVertexReadsItsSource)
{
    std::vector<int32_t> map(static_cast<size_t>(mesh.GetVertexCount()));
    for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<int32_t>(i);
    map[0] = 8;
    mesh.vertexCullingValues[8] = 0.0f;
    mesh.vertexCullingValues[0] = 1.0f;
    mesh.activeVertexMap = map.data();
    TVX_CullingSnapshot snapshot;
    snapshot.method = TCullingMethod_BackFaces;
    EXPECT_EQ(culling->GetVertexCulledValue(snapshot, &mesh, 0), 0.0f);
    mesh.activeVertexMap = nullptr;
    EXPECT_EQ(culling->GetVertexCulledValue(snapshot, &mesh, 0), 1.0f);
}

TEST_F(Culling, UnknownMethodHides)
{
    TVX_CullingSnapshot snapshot;
    snapshot.method = static_cast<TCullingMethod>(9);
    EXPECT_EQ(culling->GetVertexCulledValue(snapshot, &mesh, 0), 0.0f);
}

// A scene for a whole pass: one object with three quads facing the viewer
// of viewport 0 (which looks down -z, nearer at larger z): one in front,
// one wholly behind it, one beside it.
struct CullingPass : ToolsTest {
    // The method its effective culling answers with.
    struct PerVertexTool : TVX_Tool {
        TCullingMethod GetEffectiveCullingMethod() override { return TCullingMethod_PerVertex; }
    };
    void SetUp() override
    {
        ToolsTest::SetUp();
        culling = TVX_GetCullingManager();
        ASSERT_NE(culling, nullptr);
        TVX_Object* object = App->GetWorkerManager()->ObjectManager()->CreateNewObject();
        object->SetMesh(TVX_CreateNewMesh(object));
        mesh = object->GetMesh();
        const float quads[3][5] = {{-0.6f, -0.6f, 0.6f, 0.6f, 0.5f},  // x0, y0, x1, y1, z
                                   {-0.4f, -0.4f, 0.4f, 0.4f, -0.5f},
                                   {0.7f, -0.2f, 0.9f, 0.2f, -0.5f}};
        mesh->Create(12, 12, 12, 3);
        for (int q = 0; q < 3; ++q) {
            const float* c = quads[q];
            const float corners[4][2] = {{c[0], c[1]}, {c[2], c[1]}, {c[2], c[3]}, {c[0], c[3]}};
            TKZMPolygon& polygon = mesh->GetPolygon(q);
            polygon.SetCount(4);
            for (int k = 0; k < 4; ++k) {
                const int v = q * 4 + k;
                mesh->baseVertices.data[v * 3] = corners[k][0];
                mesh->baseVertices.data[v * 3 + 1] = corners[k][1];
                mesh->baseVertices.data[v * 3 + 2] = c[4];
                polygon.points[k].v = polygon.points[k].vt = v;
            }
        }
        mesh->AfterRawBuild();
        // Built here: a pass that has to build the octree itself ends
        // invalid with nothing computed.
        mesh->BuildOctree();
        TVX_Viewport* viewport = viewports->Viewport(0);
        viewport->Resize(0, 0, 200, 200);
        viewport->SetLookAtForLoadingOnly({0.0f, 0.0f, 0.0f});
        viewport->SetupMatrix({-2.0f, -2.0f, -2.0f}, {2.0f, 2.0f, 2.0f});
        // The culler's viewport, as the program's viewport services give it
        // (the test installation's hub has none).
        TVX_AssignCurrentViewportSource([viewport] { return viewport; });
        Tools()->ChangeTool(nullptr, nullptr, &tool);
        culling->SetCullingMethod(TCullingMethod_PerVertex);
    }
    void TearDown() override
    {
        culling->CancelWork();
        Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
        ToolsTest::TearDown();
    }
    std::vector<float> Values() const
    {
        return {mesh->vertexCullingValues.get(), mesh->vertexCullingValues.get() + mesh->GetVertexCount()};
    }
    TVX_CullingManager* culling = nullptr;
    TVX_Mesh* mesh = nullptr;
    PerVertexTool tool;
};

// StartVertexCulling runs a pass of the method in force, and
// WaitForVertexCullingToBeCompleted returns once the pass has written every
// vertex's value: the back quad's hidden, the others visible. A pass is
// started whether or not the results are still valid, where the start "if
// necessary" leaves valid results alone.
TEST_F(CullingPass, StartRunsAPassAndTheWaitSeesItsEnd)
{
    ASSERT_EQ(culling->GetCullingMethod(), TCullingMethod_PerVertex);
    const std::vector<float> expected = {1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1};
    culling->StartVertexCulling();
    culling->WaitForVertexCullingToBeCompleted();
    EXPECT_EQ(Values(), expected);
    ASSERT_TRUE(culling->IsCullingValid());

    mesh->vertexCullingValues[5] = 0.5f;
    culling->StartVertexCullingIfNecessary(false);
    culling->WaitForVertexCullingToBeCompleted();
    EXPECT_EQ(mesh->vertexCullingValues[5], 0.5f);
    culling->StartVertexCulling();
    culling->WaitForVertexCullingToBeCompleted();
    EXPECT_EQ(Values(), expected);
}

// A brush asks whether a vertex is hidden through IsPointCulled: the culling
// manager's answer for the vertex, or, under an active symmetry map, for its
// source, so a mirrored vertex is as hidden as its source.
TEST_F(CullingPass, BrushSeesTheCullingOfAVertexOrItsSource)
{
    culling->StartVertexCulling();
    culling->WaitForVertexCullingToBeCompleted();
    TVX_Brush brush;
    for (int v = 0; v < 12; ++v) EXPECT_EQ(brush.IsPointCulled(mesh, nullptr, v), v >= 4 && v < 8) << v;
    std::vector<int32_t> map(12);
    for (int v = 0; v < 12; ++v) map[static_cast<size_t>(v)] = v;
    map[0] = 5;   // a front corner mirrors a hidden one
    map[6] = 10;  // a hidden corner mirrors a visible one
    mesh->activeVertexMap = map.data();
    EXPECT_TRUE(brush.IsPointCulled(mesh, nullptr, 0));
    EXPECT_FALSE(brush.IsPointCulled(mesh, nullptr, 6));
    EXPECT_FALSE(brush.IsPointCulled(mesh, nullptr, 1));
    mesh->activeVertexMap = nullptr;
    EXPECT_FALSE(brush.IsPointCulled(nullptr, nullptr, 0));
}

}  // namespace
