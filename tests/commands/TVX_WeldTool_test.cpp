#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "commands/CommandTestScene.h"
#include "mesh/TKZMObjReader.h"
#include "mesh/TKZMObjWriter.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SceneHooks.h"
#include "tools/TVX_Parameter.h"
#include "tools/TVX_ToolList.h"
#include "tools/TVX_ToolRegistry.h"
#include "transfer/TVX_TransferTools.h"
#include "transfer/TVX_WeldVertices.h"

namespace {

// Two quads side by side whose shared edge is stored twice (vertices 2, 3
// and 5, 8 coincide), as body parts exported apart have it.
const char* kSeamObj =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 1 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\n"
    "f 1 2 3 4\nf 5 6 7 8\n";

class WeldTool : public CommandTest {
protected:
    void SetUp() override
    {
        TVX_AssignToolFactory(TVX_CreateTransferTool);
        CommandTest::SetUp();
    }
    TVX_WeldVertices* Tool() const
    {
        return dynamic_cast<TVX_WeldVertices*>(Tools()->utilityTools->GetToolByIndex(0));
    }
    TVX_Mesh* AddSeamObject()
    {
        TVX_ObjectManager* objects = Hub()->ObjectManager();
        TVX_Object* object = objects->CreateNewObject();
        object->SetName("Seams");
        object->SetMesh(TVX_CreateNewMesh(object));
        TVX_Mesh* mesh = object->GetMesh();
        const std::string path = install.Write("seams.obj", kSeamObj);
        EXPECT_TRUE(LoadObjData(path.c_str(), mesh, false, false, false, false));
        objects->SetCurrentObject(object);
        for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->SetVSelect(v, 1.0f);
        mesh->OnSelectionChanged();
        return mesh;
    }
    // Presses the tool's button captioned `caption`: it only queues its command.
    int Press(const char* caption)
    {
        TVX_Parameter* button = Tool()->FindParameter(caption);
        EXPECT_NE(button, nullptr) << caption;
        queued.clear();
        EXPECT_TRUE(TVX_Parameter_PressButton(button->GetID()));
        EXPECT_EQ(queued.size(), 1u);
        return queued.empty() ? 0 : queued[0];
    }
    // The vertex indices of the exported file's faces, one list per face.
    std::vector<std::vector<int>> ExportedFaces(TVX_Mesh* mesh)
    {
        const std::string path = install.Path("welded.obj");
        EXPECT_TRUE(ExportObjectFile(mesh, path.c_str(), true, false, false));
        std::vector<std::vector<int>> faces;
        std::ifstream file(path);
        for (std::string line; std::getline(file, line);) {
            if (line.rfind("f ", 0) != 0) continue;
            std::istringstream corners(line.substr(2));
            std::vector<int> face;
            for (std::string corner; corners >> corner;) face.push_back(std::stoi(corner));
            faces.push_back(face);
        }
        return faces;
    }
};

// The tool is first among the utility tools, shows no direction controls
// and lists the precision, bound to the utility manager's WeldThreshold
// (0 to 10), and the three buttons with their command ids.
TEST_F(WeldTool, ParametersBindThePrecisionAndTheThreeCommands)
{
    TVX_WeldVertices* tool = Tool();
    ASSERT_NE(tool, nullptr);
    EXPECT_STREQ(tool->GetName(), "Weld Vertices");
    EXPECT_FALSE(tool->DirectionIsEnabled());
    EXPECT_FALSE(tool->IsDirectionEverUsed());
    EXPECT_EQ(tool->flags & (ToolFlag_AffectHidden | ToolFlag_Symmetry | ToolFlag_ViewportInput), 0u);
    tool->RebuildParameters();
    TVX_Parameter* precision = tool->FindParameter("Precision");
    ASSERT_NE(precision, nullptr);
    EXPECT_EQ(precision->GetType(), TVX_Parameter_Float);
    EXPECT_EQ(precision->GetData(), &Hub()->UtilityManager()->WeldThreshold);
    EXPECT_EQ(precision->GetFloatMin(), 0.0f);
    EXPECT_EQ(precision->GetFloatMax(), 10.0f);
    const struct {
        const char* caption;
        int command;
    } buttons[] = {{"Weld", 1043}, {"Weld Permanently", 1044}, {"Unweld", 1045}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.caption);
        TVX_Parameter* button = tool->FindParameter(b.caption);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetType(), TVX_Parameter_Button);
        EXPECT_EQ(button->commandId, b.command);
    }
}

// Weld joins the doubled seam, Unweld brings it back; a button changes
// nothing until its queued command runs.
TEST_F(WeldTool, WeldThenUnweldRestoresTheSeam)
{
    TVX_Mesh* mesh = AddSeamObject();
    Tool()->RebuildParameters();
    EXPECT_EQ(Press("Weld"), 1043);
    EXPECT_FALSE(mesh->welded);
    Run(1043);
    ASSERT_TRUE(mesh->welded);
    EXPECT_EQ(mesh->vGetPolyV(1, 0), 1);
    EXPECT_EQ(mesh->vGetPolyV(1, 3), 2);
    EXPECT_EQ(Press("Unweld"), 1045);
    Run(1045);
    EXPECT_FALSE(mesh->welded);
    EXPECT_EQ(mesh->vGetPolyV(1, 0), 4);
    EXPECT_EQ(mesh->vGetPolyV(1, 3), 7);
    EXPECT_EQ(ExportedFaces(mesh), (std::vector<std::vector<int>>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
}

// Weld Permanently asks first; after it the exported faces share the seam's
// vertex indices, and the vertex count is kept.
TEST_F(WeldTool, PermanentWeldMakesTheExportedFacesShareVertices)
{
    TVX_Mesh* mesh = AddSeamObject();
    Tool()->RebuildParameters();
    EXPECT_EQ(Press("Weld Permanently"), 1044);
    scripted.QueueAnswer(TOSAnswer::Yes);
    Run(1044);
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "This action cannot be undone. Are you sure that you want to proceed?");
    EXPECT_FALSE(mesh->welded);
    EXPECT_EQ(mesh->GetVertexCount(), 8);
    EXPECT_EQ(ExportedFaces(mesh), (std::vector<std::vector<int>>{{1, 2, 3, 4}, {2, 6, 7, 3}}));
}

}  // namespace
