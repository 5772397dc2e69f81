#include "tools/TVX_CullingManager.h"

#include "app/AppTestScene.h"
#include "scene/TVX_Mesh.h"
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

}  // namespace
