#include "tools/brushstate/TVX_SymmetryManager.h"

#include "app/AppTestScene.h"
#include "app/managers/TVX_ObjectManager.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/ToolsFixture.h"

namespace {

// A tool that works symmetrically.
struct SymmetricTool : TVX_Tool {
    SymmetricTool() { flags |= ToolFlag_Symmetry; }
};

struct Symmetry : ToolsTest {
    void SetUp() override
    {
        ToolsTest::SetUp();
        symmetry = TVX_GetSymmetryManager();
        ASSERT_NE(symmetry, nullptr);
        object = App->GetWorkerManager()->ObjectManager()->CreateNewObject();
        object->SetName("%s", "Grid");
        object->SetMesh(TVX_CreateNewMesh(object));
        mesh = object->GetMesh();
        // 4 x 2 quads over x -0.5..0.5: symmetric across x = 0.
        BuildGridMesh(*mesh, 4, 2);
        for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->baseVertices.data[v * 3] -= 0.5f;
        mesh->SymmetryPrecision = 4;
    }
    void TearDown() override
    {
        Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
        ToolsTest::TearDown();
    }
    TVX_SymmetryManager* symmetry = nullptr;
    TVX_Object* object = nullptr;
    TVX_Mesh* mesh = nullptr;
    SymmetricTool tool;
};

TEST_F(Symmetry, PrecisionIsClamped)
{
    EXPECT_EQ(TVX_SymmetryManager::ClampPrecision(1), 3.0f);
    EXPECT_EQ(TVX_SymmetryManager::ClampPrecision(12), 10.0f);
    EXPECT_EQ(TVX_SymmetryManager::ClampPrecision(6), 6.0f);
}

// Symmetry applies only with a symmetric tool, the switch on and the
// object's own flag set; the tool switch (re)activates the maps.
TEST_F(Symmetry, ActiveMapFollowsToolSwitchAndObject)
{
    symmetry->UseSymmetry = true;
    EXPECT_FALSE(symmetry->DoUseSymmetry(mesh));  // the picker is not symmetric
    Tools()->ChangeTool(nullptr, nullptr, &tool);
    EXPECT_TRUE(symmetry->DoUseSymmetry(mesh));
    ASSERT_NE(mesh->activeVertexMap, nullptr);
    EXPECT_TRUE(symmetry->IsValid(mesh));
    // Vertex 0 (x = -0.5) and vertex 4 (x = +0.5) are twins; one maps to the other.
    EXPECT_TRUE(mesh->activeVertexMap[0] == 4 || mesh->activeVertexMap[4] == 0);
    EXPECT_EQ(mesh->activeVertexMap[2], 2);  // on the plane

    int32_t* before = mesh->activeVertexMap;
    symmetry->FlipSymmetry = true;
    symmetry->SetActiveSymmetryMapForMesh(mesh);
    EXPECT_NE(mesh->activeVertexMap, before);  // the other pair, not recomputed
    EXPECT_TRUE(symmetry->IsValid(mesh));

    object->SymmetryEnabled = false;
    EXPECT_FALSE(symmetry->DoUseSymmetry(mesh));
    EXPECT_TRUE(symmetry->DoUseSymmetry(nullptr));
    symmetry->SetActiveSymmetryMapForMesh(mesh);
    EXPECT_EQ(mesh->activeVertexMap, nullptr);

    object->SymmetryEnabled = true;
    Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
    EXPECT_EQ(mesh->activeVertexMap, nullptr);
}

// A settings change keeps the selected lists while no symmetry map was or
// becomes active (they see the weights through that map alone); with
// symmetry in use the lists are made again through the map: vertex 0's
// weight then shows on its twin.
TEST_F(Symmetry, SettingsChangesKeepTheSelectedListsOnlyWithoutAMap)
{
    mesh->SetVSelect(0, 1.0f);
    mesh->OnSelectionChanged();
    EXPECT_EQ(mesh->GetSelectedVertexCount(), 1);
    symmetry->UseSymmetry = false;
    symmetry->OnSymmetrySettingsChanged(mesh, true);
    EXPECT_TRUE(mesh->AreSelectedListsValid());
    EXPECT_EQ(mesh->activeVertexMap, nullptr);

    symmetry->UseSymmetry = true;
    Tools()->ChangeTool(nullptr, nullptr, &tool);
    mesh->GetSelectedVertexCount();
    symmetry->OnSymmetrySettingsChanged(mesh, true);
    EXPECT_FALSE(mesh->AreSelectedListsValid());
    ASSERT_NE(mesh->activeVertexMap, nullptr);
    std::vector<int32_t> throughTheMap;
    for (int v = 0; v < mesh->GetVertexCount(); ++v)
        if (mesh->GetResolvedVSelect(mesh->activeVertexMap[v]) > 0.0f) throughTheMap.push_back(v);
    EXPECT_GT(throughTheMap.size(), 1u) << "the twin shows the weight too";
    EXPECT_EQ(mesh->GetSelectedVertices(), throughTheMap);

    // Turned off again: the active map goes, and the lists with it.
    symmetry->UseSymmetry = false;
    mesh->GetSelectedVertexCount();
    symmetry->OnSymmetrySettingsChanged(mesh, false);
    EXPECT_FALSE(mesh->AreSelectedListsValid());
    EXPECT_EQ(mesh->activeVertexMap, nullptr);
    EXPECT_EQ(mesh->GetSelectedVertexCount(), 1);
}

TEST_F(Symmetry, CheckWarnsAboutVerticesOutOfPlace)
{
    symmetry->UseSymmetry = true;
    Tools()->ChangeTool(nullptr, nullptr, &tool);
    symmetry->CheckAllObjectsSymmetry();
    EXPECT_TRUE(messages.empty());
    // One vertex (and with it one pair) out of place by far more than 1e-6 of the diagonal.
    mesh->baseVertices.data[0 * 3 + 1] += 0.01f;
    symmetry->Invalidate(mesh);
    symmetry->CheckAllObjectsSymmetry();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "! In the object Grid, 1 (of 15) vertices are not very symmetrical. They may not behave "
                           "as expected while editing symmetrically.");
}

}  // namespace
