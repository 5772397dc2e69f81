/*
 * Runs selection commands by number on a two-quad grid and checks the vertex weights, messages and
 * undo records they leave. The fixture builds the grid and empties the undo stack; SetWeights and
 * Weights then let a test state the six weights as a list and read them back as text. Comparing
 * scene digests taken before a command and after its undo shows whether the scene came back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "commands/CommandTestScene.h"
#include "commands/TVX_CommandHooks.h"
#include "mesh/TVX_TreeGroup.h"
#include "scene/TVX_SelectionUnion.h"
#include "commands/SceneDigest.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace {

// Two quads side by side: polygon 0 on vertices 0 1 4 3 (group "Left",
// material 0), polygon 1 on 1 2 5 4 (group "Right", material "Red").
class SelectionCommands : public CommandTest {
protected:
    // Adding order fixes the indices: Left and Right must be groups 0 and 1, and Red material 1,
    // behind one already in the list. Emptying the undo stack comes last.
    void SetUp() override
    {
        CommandTest::SetUp();
        object = AddGridObject("Grid", 2, 1);
        mesh = object->GetMesh();
        auto* red = new TKZMMaterial();
        red->SetName("%s", "Red");
        mesh->materials->AddItem(red);
        for (const char* name : {"Left", "Right"}) {
            auto* group = new TKZMGroup2();
            group->SetName("%s", name);
            mesh->groups->AddItem(group);
        }
        mesh->GetPolygon(0).group = 0;
        mesh->GetPolygon(1).group = 1;
        mesh->GetPolygon(1).material = 1;
        object->SetMultiSelected(true);
        Hub()->UndoManager()->EmptyUndoStack();
    }
    // Fills from vertex 0 up; vertices beyond the end of the list keep their old weights, so
    // callers pass all six.
    void SetWeights(std::initializer_list<float> weights)
    {
        int v = 0;
        for (float w : weights) mesh->SetVSelect(v++, w);
        mesh->AfterFullSelection();
    }
    // Rounds with %.0f, so a weight of 0.4 would read as 0; partial weights cannot be told apart
    // from whole ones.
    std::string Weights() const
    {
        std::string text;
        char buffer[16];
        for (int v = 0; v < mesh->GetVertexCount(); ++v) {
            std::snprintf(buffer, sizeof buffer, "%s%.0f", v ? " " : "", mesh->GetResolvedVSelect(v));
            text += buffer;
        }
        return text;
    }
    TVX_Object* object = nullptr;
    TVX_Mesh* mesh = nullptr;
};

// Each command on the scene, the weights it leaves, its undo record, and
// undo bringing the scene back.
TEST_F(SelectionCommands, WholeSelectionCommandsAsScenes)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        int command;
        std::string weights;
        std::string journal;
    };
    const Case cases[] = {
        {"material Red adds its vertices", [&] { mesh->materials->Items()[1]->SetMultiSelected(true); }, 6023,
         "0 1 1 0 1 1", "Select Material(s)"},
        {"no material highlighted changes nothing", [] {}, 6023, "0 0 0 0 0 0", "Select Material(s)"},
        {"group Left replaces; shared vertices take the later polygon",
         [&] {
             // From all ones, polygon 0 sets 0 1 4 3, then polygon 1, outside Left, clears 1 2 5
             // 4, leaving only 0 and 3.
             SetWeights({1, 1, 1, 1, 1, 1});
             mesh->groups->Items()[0]->SetMultiSelected(true);
         },
         6024, "1 0 0 1 0 0", "Select Group(s)"},
        {"select all on highlighted objects", [] {}, 6025, "1 1 1 1 1 1", "Select All"},
        {"clear highlighted objects", [&] { SetWeights({1, 0, 1, 0, 1, 0}); }, 6026, "0 0 0 0 0 0", "Select All"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one mesh, so weights and highlights from the case before must go first.
        SetWeights({0, 0, 0, 0, 0, 0});
        for (TVX_Thingy* item : mesh->materials->Items().items) item->SetMultiSelected(false);
        for (TVX_Thingy* item : mesh->groups->Items().items) item->SetMultiSelected(false);
        c.prepare();
        // Emptied after prepare, so the journal below can hold only the command's own record,
        // which is expected even when no weight changes.
        Hub()->UndoManager()->EmptyUndoStack();
        const std::string before = SceneDigest();
        Viewports()->flashSelection = false;
        EXPECT_TRUE(Run(c.command));
        EXPECT_EQ(Weights(), c.weights);
        EXPECT_TRUE(Viewports()->flashSelection);
        EXPECT_EQ(UndoJournal(), (std::vector<std::string>{c.journal}));
        Hub()->UndoManager()->Undo();
        EXPECT_EQ(SceneDigest(), before);
    }
}

TEST_F(SelectionCommands, NothingSelectedToSwapOrStore)
{
    EXPECT_FALSE(Run(6006));
    EXPECT_EQ(messages.back(), "! There is no selection to affect");
    EXPECT_FALSE(Run(6002));
    EXPECT_EQ(messages.back(), "! There is no selection to store as a preset");
    // A refused command must leave no undo record.
    EXPECT_TRUE(UndoJournal().empty());
}

TEST_F(SelectionCommands, PresetCreationIsTwoSteps)
{
    SetWeights({1, 1, 0, 0, 0, 0});
    TVX_Thingy* renamed = nullptr;
    int confirm = 0;
    // Command 6002 hands the new item to the rename front end together with 6001, the command that
    // finishes the job; 6001 then takes the typed name through RenameText.
    TVX_FrontEnd().ExecuteRename.Install(
        [&](TVX_Thingy* item, int ok, int, TVX_NameCheck check, const std::string& title, const std::string&) {
            renamed = item;
            confirm = ok;
            EXPECT_NE(check, nullptr);
            EXPECT_EQ(title, "Create Selection Preset...");
        });
    EXPECT_TRUE(Run(6002));
    ASSERT_NE(renamed, nullptr);
    EXPECT_STREQ(renamed->GetName(), "New Selection");
    EXPECT_EQ(confirm, 6001);
    TVX_FrontEnd().RenameText.Install([] { return std::string("Hands"); });
    EXPECT_TRUE(Run(6001));
    TVX_TreeGroup* presets = Hub()->SelectionManager()->GetSelectionPresets();
    // Still one preset: the second step names the item made by the first rather than adding
    // another.
    ASSERT_EQ(presets->Items().Count(), 1);
    EXPECT_STREQ(presets->Items()[0]->GetName(), "Hands");
}

}  // namespace
