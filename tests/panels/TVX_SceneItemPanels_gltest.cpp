// The object, morph and polygon-group panels: what they show of the scene
// and that every control reaches the setting or command it names.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/TVX_WorkerManager.h"
#include "commands/TVX_CommandHooks.h"
#include "io/TVX_IOManager.h"
#include "mesh/TVX_TreeGroup.h"
#include "panels/PanelTestScene.h"
#include "panels/TVX_SceneItemPanels.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_EventDispatch.h"
#include "window/TVX_FloatSpinCtrl.h"
#include "window/TVX_WindowTags.h"

namespace {

using Strings = std::vector<std::string>;

class SceneItemPanelsTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        object = ImportBase();
        ASSERT_NE(object, nullptr);
        mesh = object->GetMesh();
        ASSERT_NE(mesh, nullptr);
        object->SetMultiSelected(true);
        TVX_FrontEnd().SetMorphStrengthSpinnerLimit.Install(TVX::GUI::SetMorphStrengthSpinnerLimit);
    }

    TVX_Object* object = nullptr;
    TVX_Mesh* mesh = nullptr;
};

TEST_F(SceneItemPanelsTest, ObjectPanelShowsTheMeshCountsAndGreysSymmetryWhenOff)
{
    object->SymmetryEnabled = false;
    TVX::GUI::ObjectPanel* panel = Build<TVX::GUI::ObjectPanel>(object, 1);
    const Strings labels = Texts(panel, "label");
    ASSERT_GE(labels.size(), 4u);
    EXPECT_EQ(labels[0], "base.obj");
    EXPECT_EQ(Strings(labels.begin() + 1, labels.begin() + 4),
              (Strings{"Vertices - 19,158", "Polygons - 18,486", "UVs - 21,334"}));
    for (const char* text : {"Display", "Symmetry", "Max Smoothing Angle", "Axis", "Offset", "Precision"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), text), labels.end()) << text;

    const std::vector<TVX::GUI::wxFloatSpinCtrl*> spinners = Spinners(panel);
    ASSERT_EQ(spinners.size(), 3u);  // smoothing, offset, precision
    EXPECT_TRUE(spinners[0]->IsEnabled());
    EXPECT_FALSE(spinners[1]->IsEnabled());
    EXPECT_FALSE(spinners[2]->IsEnabled());
    EXPECT_FALSE(First<TVX::GUI::TVXwxComboBox>(panel)->IsEnabled());
    wxButton* get = First<wxButton>(panel);
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(get->GetLabel(), "Get");
    EXPECT_FALSE(get->IsEnabled());
    EXPECT_EQ(get->GetPosition().y, spinners[1]->GetPosition().y);  // beside the offset
    for (const char* box : {"Reference Object", "Draw Double Sided", "Symmetry Enabled", "Symmetry Pre-Smooth"})
        EXPECT_TRUE(Box(panel, box)->IsEnabled()) << box;

    // The offset's range: the larger distance of the figure's box from the
    // origin along the symmetry axis (x here).
    float low = 0.0f, high = 0.0f;
    for (int v = 0; v < mesh->GetVertexCount(); ++v) {
        low = std::min(low, mesh->baseVertices.data[v * 3]);
        high = std::max(high, mesh->baseVertices.data[v * 3]);
    }
    const float limit = std::max(std::fabs(low), std::fabs(high));
    EXPECT_FLOAT_EQ(spinners[1]->GetMax(), limit);
    EXPECT_FLOAT_EQ(spinners[1]->GetMin(), -limit);
    EXPECT_FLOAT_EQ(spinners[2]->GetMin(), 3.0f);
    EXPECT_FLOAT_EQ(spinners[2]->GetMax(), 10.0f);

    object->SymmetryEnabled = true;
    TVX::GUI::ObjectPanel* on = Build<TVX::GUI::ObjectPanel>(object, 2);
    EXPECT_EQ(Texts(on, "label").front(), "base.obj ( Multiple Selected )");
    EXPECT_TRUE(First<wxButton>(on)->IsEnabled());
    EXPECT_TRUE(First<TVX::GUI::TVXwxComboBox>(on)->IsEnabled());
}

// Every control of the object panel changes the highlighted object.
TEST_F(SceneItemPanelsTest, EveryObjectControlReachesTheObject)
{
    object->SymmetryEnabled = true;
    struct Row {
        const char* caption;
        bool* flag;
    };
    const Row rows[] = {
        {"Reference Object", &mesh->ForceColorTextureDisplay},
        {"Draw Double Sided", &object->RenderDoubleSided},
        {"Symmetry Pre-Smooth", &mesh->SymmetryPreSmooth},
        {"Symmetry Enabled", &object->SymmetryEnabled},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.caption);
        for (const bool state : {false, true}) {
            *row.flag = !state;
            wxCheckBox* box = Box(Build<TVX::GUI::ObjectPanel>(object, 1), row.caption);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->GetValue(), !state);
            Tick(box, state);
            EXPECT_EQ(*row.flag, state);
        }
    }

    TVX::GUI::ObjectPanel* panel = Build<TVX::GUI::ObjectPanel>(object, 1);
    std::vector<TVX::GUI::wxFloatSpinCtrl*> spinners = Spinners(panel);
    ASSERT_EQ(spinners.size(), 3u);
    Type(spinners[0], "45");
    EXPECT_FLOAT_EQ(mesh->GetMaxSmoothingAngle(), 45.0f);
    Type(spinners[1], "0.25");
    EXPECT_FLOAT_EQ(mesh->SymmetryOffset, 0.25f);
    Type(spinners[2], "7");
    EXPECT_FLOAT_EQ(mesh->SymmetryPrecision, 7.0f);
    TVX::GUI::TVXwxComboBox* axis = First<TVX::GUI::TVXwxComboBox>(panel);
    EXPECT_EQ(axis->GetValue(), "X");
    axis->RebuildItemMap();
    axis->ChooseEntry(4);  // the third entry
    EXPECT_EQ(mesh->SymmetryAxis, 2);
}

TEST_F(SceneItemPanelsTest, MorphStrengthKeepsToTheUnionsRange)
{
    TVX_MorphManager* morphs = TVX_Hub()->MorphManager();
    morphs->CreateNewMorph("Smile");
    TVX_MorphUnion* smile = morphs->GetCurrentMorphUnion();
    ASSERT_NE(smile, nullptr);
    smile->SetMultiSelected(true);
    smile->minStrength = 0.2f;
    smile->maxStrength = 1.5f;
    smile->strength = 0.5f;

    TVX::GUI::MorphPanel* panel = Build<TVX::GUI::MorphPanel>(smile, 1);
    EXPECT_EQ(Texts(panel, "label"), (Strings{"Smile", "Strength", "Min Strength", "Max Strength"}));
    std::vector<TVX::GUI::wxFloatSpinCtrl*> spinners = Spinners(panel);
    ASSERT_EQ(spinners.size(), 3u);
    EXPECT_FLOAT_EQ(spinners[0]->GetValue(), 50.0f);
    EXPECT_FLOAT_EQ(spinners[0]->GetMin(), 20.0f);
    EXPECT_FLOAT_EQ(spinners[0]->GetMax(), 150.0f);
    EXPECT_FLOAT_EQ(spinners[1]->GetMin(), -1000.0f);
    EXPECT_FLOAT_EQ(spinners[2]->GetMax(), 1000.0f);

    Type(spinners[0], "80");
    EXPECT_FLOAT_EQ(smile->strength, 0.8f);
    // The minimum moves the strength spinner's lower limit at once, without
    // a rebuild and without touching the strength.
    const int updates = actionPanelUpdates;
    Type(spinners[1], "30");
    EXPECT_FLOAT_EQ(smile->minStrength, 0.3f);
    EXPECT_FLOAT_EQ(spinners[0]->GetMin(), 30.0f);
    EXPECT_FLOAT_EQ(smile->strength, 0.8f);
    Type(spinners[2], "90");
    EXPECT_FLOAT_EQ(smile->maxStrength, 0.9f);
    EXPECT_FLOAT_EQ(spinners[0]->GetMax(), 90.0f);
    EXPECT_EQ(actionPanelUpdates, updates);
    // A strength above the union's maximum is stored as the maximum.
    smile->maxStrength = 0.6f;
    Type(spinners[0], "85");
    EXPECT_FLOAT_EQ(smile->strength, 0.6f);

    // One read-only morph is enough for the bold "Read Only".
    morphs->CreateCurrentMorphForMeshIfNecessary(mesh);
    ASSERT_EQ(smile->GetItemCount(), 1);
    smile->SetReadOnly(true);
    EXPECT_EQ(Texts(Build<TVX::GUI::MorphPanel>(smile, 1), "label").at(1), "Read Only");
}

// A morph "Smile" at full strength, selected, and its panel's Strength
// spinner, typed into key by key with a frame drawn after each key.
class StrengthTypingTest : public SceneItemPanelsTest {
protected:
    void SetUp() override
    {
        SceneItemPanelsTest::SetUp();
        ASSERT_NE(App, nullptr);
        TVX_MorphManager* morphs = TVX_Hub()->MorphManager();
        morphs->CreateNewMorph("Smile");
        smile = morphs->GetCurrentMorphUnion();
        ASSERT_NE(smile, nullptr);
        smile->SetMultiSelected(true);
        smile->strength = 1.0f;
        undo = TVX_Hub()->UndoManager();
        ASSERT_NE(undo, nullptr);
        strength = Spinners(Build<TVX::GUI::MorphPanel>(smile, 1)).at(0);
    }
    void Key(const char* text)
    {
        strength->TextCtrl()->ChangeValue(text);
        strength->OnTextEntered(false);
        Drain();
        ++App->UndoActionGroup;  // a frame drawn before the next key
    }
    void Enter()
    {
        strength->OnTextEntered(true);
        Drain();
        ++App->UndoActionGroup;
    }

    TVX_MorphUnion* smile = nullptr;
    TVX_UndoManager* undo = nullptr;
    TVX::GUI::wxFloatSpinCtrl* strength = nullptr;
};

// Each edit of the strength field is a change ("5", then "50"), and a frame
// drawn between two keys used to split one typing into two undo steps: the
// first undo went back to 5, not to the strength before the typing. One
// typing is one step, whatever frames come between its keys; a second
// typing and each arrow click are steps of their own.
TEST_F(StrengthTypingTest, OneTypingOfTheStrengthIsOneUndoStep)
{
    Key("5");
    EXPECT_FLOAT_EQ(smile->strength, 0.05f);
    Key("50");
    Enter();
    EXPECT_FLOAT_EQ(smile->strength, 0.5f);
    Key("3");
    Key("30");
    Enter();
    EXPECT_FLOAT_EQ(smile->strength, 0.3f);
    strength->Spin(true);
    Drain();
    ++App->UndoActionGroup;
    strength->Spin(true);
    Drain();
    EXPECT_FLOAT_EQ(smile->strength, 0.32f);

    for (float before : {0.31f, 0.3f, 0.5f, 1.0f}) {
        undo->Undo();
        EXPECT_FLOAT_EQ(smile->strength, before);
    }
}

// A field made anew (a press elsewhere while it has the focus) ends the
// typing even when the old field never reports its loss of focus: the next
// typing is a step of its own.
TEST_F(StrengthTypingTest, ANewStrengthFieldEndsTheTyping)
{
    Key("50");
    strength->RecreateTextCtrl();
    Drain();
    Key("30");
    EXPECT_FLOAT_EQ(smile->strength, 0.3f);
    undo->Undo();
    EXPECT_FLOAT_EQ(smile->strength, 0.5f);
}

// A minimum typed above the maximum (300 against 100) was taken: the
// strength spinner's range then ran backwards and 50 typed into it stored
// 1.0. The two limits keep each other: the minimum is held at or below the
// maximum and the maximum at or above the minimum, in the spinners and in
// the union.
TEST_F(SceneItemPanelsTest, MorphLimitsNeverCross)
{
    TVX_MorphManager* morphs = TVX_Hub()->MorphManager();
    morphs->CreateNewMorph("Smile");
    TVX_MorphUnion* smile = morphs->GetCurrentMorphUnion();
    ASSERT_NE(smile, nullptr);
    smile->SetMultiSelected(true);
    smile->minStrength = 0.0f;
    smile->maxStrength = 1.0f;
    smile->strength = 0.5f;
    TVX::GUI::MorphPanel* panel = Build<TVX::GUI::MorphPanel>(smile, 1);
    std::vector<TVX::GUI::wxFloatSpinCtrl*> spinners = Spinners(panel);
    ASSERT_EQ(spinners.size(), 3u);
    TVX::GUI::wxFloatSpinCtrl* strength = spinners[0];
    TVX::GUI::wxFloatSpinCtrl* minimum = spinners[1];
    TVX::GUI::wxFloatSpinCtrl* maximum = spinners[2];
    EXPECT_FLOAT_EQ(minimum->GetMax(), 100.0f);
    EXPECT_FLOAT_EQ(maximum->GetMin(), 0.0f);

    Type(minimum, "300");
    EXPECT_FLOAT_EQ(smile->minStrength, 1.0f);
    EXPECT_FLOAT_EQ(minimum->GetValue(), 100.0f);
    EXPECT_EQ(minimum->TextCtrl()->GetValue(), "100");
    EXPECT_LE(strength->GetMin(), strength->GetMax());
    EXPECT_FLOAT_EQ(maximum->GetMin(), 100.0f);

    Type(minimum, "-20");
    EXPECT_FLOAT_EQ(smile->minStrength, -0.2f);
    EXPECT_FLOAT_EQ(strength->GetMin(), -20.0f);
    EXPECT_FLOAT_EQ(maximum->GetMin(), -20.0f);
    Type(strength, "50");
    EXPECT_FLOAT_EQ(smile->strength, 0.5f);

    // The maximum typed below the minimum stops at it.
    Type(maximum, "-90");
    EXPECT_FLOAT_EQ(smile->maxStrength, -0.2f);
    EXPECT_FLOAT_EQ(maximum->GetValue(), -20.0f);
    EXPECT_FLOAT_EQ(strength->GetMax(), -20.0f);
    EXPECT_FLOAT_EQ(minimum->GetMax(), -20.0f);
    EXPECT_LE(smile->minStrength, smile->maxStrength);
}

// The command lists: texts, commands and enabled states, each command one
// the dispatcher answers; a folder of the tree shows the heading and list.
TEST_F(SceneItemPanelsTest, CommandListsReachTheirCommands)
{
    const std::vector<MenuEntry> objectEntries = {{"Create Object Folder...", "CreateNewObjectFolder", true},
                                              {"Delete", "DeleteObjectorFolder", true}};
    const std::vector<MenuEntry> morphEntries = {{"Create New Morph...", "CreateNewMorph", true},
                                             {"Create Morph Folder...", "CreateNewMorphFolder", true},
                                             {"Delete", "DeleteMorph", true},
                                             {"Duplicate", "DuplicateMorph", true},
                                             {"Spawn", "SpawnMorph", true},
                                             {"Bake", "BakeMorphs", true},
                                             {"Make Symmetric - Right To Left", "MakeMorphSymmetricRightToLeft", true},
                                             {"Make Symmetric - Left To Right", "MakeMorphSymmetricLeftToRight", true}};
    const std::vector<MenuEntry> groupEntries = {{"Create New Group...", "CreateNewGroup", true},
                                             {"Assign Selected Polygons To Group", "AssignGroupToSelection", true},
                                             {"Delete", "DeleteGroups", true}};
    TVX_ObjectManager* objects = TVX_Objects();
    TVX_TreeGroup* folder = objects->AddNewObjectFolder(objects->GetObjectTree());
    TVX::GUI::ObjectPanel* objectPanel = Build<TVX::GUI::ObjectPanel>(folder, 1);
    EXPECT_EQ(Entries(objectPanel), objectEntries);
    EXPECT_TRUE(Spinners(objectPanel).empty()) << "a folder shows no object values";
    EXPECT_EQ(Entries(Build<TVX::GUI::MorphPanel>()), morphEntries);
    EXPECT_EQ(Entries(Build<TVX::GUI::GroupPanel>()), groupEntries);
    TVX::GUI::EventDispatch* dispatcher = TVX::GUI::GetEventDispatch();
    for (const auto* list : {&objectEntries, &morphEntries, &groupEntries})
        for (const MenuEntry& entry : *list) EXPECT_TRUE(dispatcher->DoesEventWithNameExist(entry.command)) << entry.command;

    // A press runs the entry: a new folder in the object tree.
    const auto folderCount = [objects] {
        int n = 0;
        for (TVX_TreeGroup* child = objects->GetObjectTree()->GetChild(); child; child = child->GetNext()) ++n;
        return n;
    };
    const int folders = folderCount();
    for (wxWindow* child : Build<TVX::GUI::ObjectPanel>(object, 1)->GetChildren())
        if (GetCustomStringFromWindow(child, TVX_Tag_CallbackName) == "CreateNewObjectFolder") Press(child);
    EXPECT_EQ(folderCount(), folders + 1);
}

}  // namespace
