#include "app/managers/TVX_LayerManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AppTestScene.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "core/KZMEvent.h"
#include "render/raster/TVX_Layer.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace {

struct DisplayGroups : testing::Test {
    DisplayGroups()
    {
        object = app.AddObject("Grid");
        BuildGridMesh(*object->GetMesh(), 4, 1);  // polygons 0..3 left to right, vertices 0..4 and 5..9
        mesh = object->GetMesh();
    }
    TVX_LayerManager* Layers() { return app.Layers(); }
    TVX_Layer* Group(int index) { return Layers()->GetDisplayGroup(index); }
    uint32_t Word(int polygon) { return mesh->GetPolygon(polygon).displayGroupFlags; }
    // Full weight on every vertex of the polygons (vertex mode).
    void SelectPolygons(std::initializer_list<int> polygons)
    {
        mesh->ClearSelection();
        for (int p : polygons)
            for (int c = 0; c < mesh->vGetPolyN(p); ++c) mesh->SetVSelect(mesh->vGetPolyV(p, c), 1.0f);
        app.Hub()->SelectionManager()->AfterFullSelection(false, false);
    }
    std::vector<bool> Hidden()
    {
        std::vector<bool> hidden;
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) hidden.push_back(mesh->IsPolyHidden(p));
        return hidden;
    }
    AppFixture app;
    TVX_Object* object = nullptr;
    TVX_Mesh* mesh = nullptr;
};

TEST_F(DisplayGroups, InitialGroups)
{
    EXPECT_STREQ(Group(0)->GetName(), "All Polygons");
    EXPECT_TRUE(Group(0)->IsEnabled());
    EXPECT_TRUE(Group(0)->IsSystemGroup);
    EXPECT_STREQ(Group(7)->GetName(), "Display Group 7");
    EXPECT_FALSE(Group(7)->IsEnabled());
    EXPECT_STREQ(Group(30)->GetName(), "Hidden Layer");
    EXPECT_EQ(TVX_LayerManager::GetDisplayGroupsStateIndex(Group(30)), 2);
    EXPECT_STREQ(Group(31)->GetName(), "Locked Layer");
    EXPECT_EQ(TVX_LayerManager::GetDisplayGroupsStateIndex(Group(31)), 1);
    const float colours[8][3] = {{0.7f, 0.7f, 0.8f}, {1, 0.5f, 0.5f}, {0.5f, 1, 0.5f}, {0.5f, 0.5f, 1},
                                 {1, 0.5f, 1},       {0.5f, 1, 1},    {1, 1, 1},       {1, 1, 0}};
    for (int i = 0; i < 8; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(Group(i)->Color[c], colours[i][c]) << i;
    EXPECT_EQ(Group(8)->flags, 0x443u);
    EXPECT_EQ(Layers()->GetDisplayGroup(32), nullptr);
    // An index out of range, or a disabled current group, falls back to group 0.
    Layers()->CurrentDisplayGroup = 40;
    EXPECT_EQ(Layers()->GetCurrentLayer(), Group(0));
    Layers()->CurrentDisplayGroup = 5;
    EXPECT_EQ(Layers()->GetCurrentLayer(), Group(0));
    EXPECT_EQ(Layers()->CurrentDisplayGroup, 0);
}

// A new group takes the lowest free slot, a unique name, a light colour and
// the strongly selected polygons; the whole creation undoes in one step.
TEST_F(DisplayGroups, CreateTakesTheSelectionAndUndoes)
{
    SelectPolygons({1});
    ++App->UndoActionGroup;
    Layers()->CreateNewDisplayGroup(nullptr);
    EXPECT_EQ(Layers()->CurrentDisplayGroup, 1);
    EXPECT_TRUE(Group(1)->IsEnabled());
    EXPECT_STREQ(Group(1)->GetName(), "New Layer");
    const float* colour = Group(1)->Color;
    EXPECT_GT(std::sqrt(colour[0] * colour[0] + colour[1] * colour[1] + colour[2] * colour[2]), 0.6f);
    // In vertex mode a polygon with a strongly selected corner counts: the
    // selected quad and its two neighbours.
    EXPECT_EQ(Word(0), 1u);
    EXPECT_EQ(Word(1), 1u);
    EXPECT_EQ(Word(2), 1u);
    EXPECT_EQ(Word(3), 0u);
    EXPECT_EQ(app.messages.back(), "> Created the Display Group New Layer");
    Layers()->CreateNewDisplayGroup(nullptr);
    EXPECT_STREQ(Group(2)->GetName(), "New Layer (1)");
    ++App->UndoActionGroup;
    app.Hub()->UndoManager()->Undo();
    EXPECT_FALSE(Group(1)->IsEnabled());
    EXPECT_EQ(Word(1), 0u);
}

TEST_F(DisplayGroups, NoFreeSlot)
{
    for (int i = 1; i <= 29; ++i) Group(i)->Enable();
    Layers()->CreateNewDisplayGroup("Extra");
    Layers()->CreateNewDisplayGroup("Extra");
    EXPECT_EQ(app.messages,
              (std::vector<std::string>{"! No more Display Groups can be added. The maximum number of Display Groups is 30."}));
}

// Deleting group 5 while 6 and 7 are in use: slots and bits shift down one.
TEST_F(DisplayGroups, DeleteShiftsSlotsAndBits)
{
    for (int g : {5, 6, 7}) {
        Group(g)->Enable();
        Group(g)->SetName("G%d", g);
    }
    mesh->GetPolygon(0).displayGroupFlags = (1u << 4) | (1u << 0);    // groups 5 and 1
    mesh->GetPolygon(1).displayGroupFlags = (1u << 5) | (1u << 29);   // groups 6 and 30
    mesh->GetPolygon(2).displayGroupFlags = (1u << 6) | (1u << 28);   // groups 7 and 29
    Layers()->ChangeLayer(5, false);
    for (int g = 0; g < 32; ++g) Group(g)->SetMultiSelected(g == 5);
    Layers()->DeleteDisplayGroups();
    EXPECT_STREQ(Group(5)->GetName(), "G6");
    EXPECT_STREQ(Group(6)->GetName(), "G7");
    EXPECT_FALSE(Group(7)->IsEnabled());
    EXPECT_FALSE(Group(29)->IsEnabled());
    EXPECT_EQ(Word(0), 1u << 0);
    EXPECT_EQ(Word(1), (1u << 4) | (1u << 29));
    EXPECT_EQ(Word(2), (1u << 5) | (1u << 27));  // bits up to 28 move down; 28 is then free
    EXPECT_EQ(Layers()->CurrentDisplayGroup, 0);
}

TEST_F(DisplayGroups, DeleteTheCurrentAndEveryHighlightedGroup)
{
    for (int g = 1; g <= 9; ++g) {
        Group(g)->Enable();
        Group(g)->SetName("G%d", g);
    }
    Layers()->ChangeLayer(5, false);
    for (int g = 0; g < 32; ++g) Group(g)->SetMultiSelected(g == 5 || g == 9);
    Layers()->DeleteDisplayGroups();
    std::vector<std::string> names;
    for (int g = 1; g <= 8; ++g) names.push_back(Group(g)->IsEnabled() ? Group(g)->GetName() : "-");
    EXPECT_EQ(names, (std::vector<std::string>{"G1", "G2", "G3", "G4", "G6", "G7", "G8", "-"}));
    // Built-in groups are refused.
    for (int g : {0, 30, 31}) {
        app.messages.clear();
        Layers()->CurrentDisplayGroup = g;
        Layers()->DeleteDisplayGroups();
        EXPECT_EQ(app.messages, (std::vector<std::string>{"! Cannot delete this Display Group"}));
    }
}

// States: group 0 passes its state to 1..29 (not 30, 31); the others to
// the highlighted user groups when asked; the cycle normal, locked, hidden.
TEST_F(DisplayGroups, States)
{
    for (int g = 1; g <= 3; ++g) Group(g)->Enable();
    Layers()->ToggleDisplayGroupState(Group(0), false);
    for (int g : {0, 1, 2, 3, 17}) EXPECT_EQ(TVX_LayerManager::GetDisplayGroupsStateIndex(Group(g)), 1) << g;
    EXPECT_EQ(TVX_LayerManager::GetDisplayGroupsStateIndex(Group(30)), 2);
    EXPECT_EQ(TVX_LayerManager::GetDisplayGroupsStateIndex(Group(31)), 1);
    Layers()->ToggleDisplayGroupState(Group(0), false);
    EXPECT_EQ(TVX_LayerManager::GetDisplayGroupsStateIndex(Group(2)), 2);
    EXPECT_FALSE(Group(2)->Locked);
    Layers()->ToggleDisplayGroupState(Group(0), false);
    EXPECT_EQ(TVX_LayerManager::GetDisplayGroupsStateIndex(Group(2)), 0);

    Group(2)->SetMultiSelected(true);
    Group(3)->SetMultiSelected(true);
    Layers()->SetDisplayGroupsStateByIndex(Group(1), 2, true);
    EXPECT_EQ(TVX_LayerManager::GetDisplayGroupsStateIndex(Group(2)), 2);
    EXPECT_EQ(TVX_LayerManager::GetDisplayGroupsStateIndex(Group(3)), 2);
    Layers()->SetDisplayGroupsStateByIndex(Group(1), 0, false);
    EXPECT_EQ(TVX_LayerManager::GetDisplayGroupsStateIndex(Group(2)), 2);
    // Hiding a group hides its polygons.
    mesh->GetPolygon(3).displayGroupFlags = 1u << 1;  // group 2
    Layers()->SetDisplayGroupsStateByIndex(Group(1), 0, false);
    EXPECT_EQ(Hidden(), (std::vector<bool>{false, false, false, true}));
}

TEST_F(DisplayGroups, ColourDialog)
{
    for (int g = 1; g <= 2; ++g) Group(g)->Enable();
    Layers()->ChangeLayer(1, false);
    Group(2)->SetMultiSelected(true);
    app.scripted.QueueColour(51, 51, 51);  // 0.2 each: too dark
    Layers()->ChangeDisplayGroupColor();
    for (int g : {1, 2}) EXPECT_FLOAT_EQ(Group(g)->Color[0], 0.2f) << g;
    EXPECT_EQ(app.messages.back(),
              "! This color is very dark and may not be suitable for Display Groups. Please consider choosing a "
              "lighter color.");
    // A cancelled dialog changes nothing.
    Layers()->ChangeDisplayGroupColor();
    EXPECT_FLOAT_EQ(Group(1)->Color[0], 0.2f);
}

// The colour search: light colours only, away from the groups in use, white,
// red and yellow.
TEST_F(DisplayGroups, NewColourStaysAwayFromTheColoursInUse)
{
    for (int run = 0; run < 5; ++run) {
        float rgb[3];
        Layers()->GetNewLayerColor(rgb);
        SCOPED_TRACE(run);
        EXPECT_GT(std::sqrt(rgb[0] * rgb[0] + rgb[1] * rgb[1] + rgb[2] * rgb[2]), 0.6f);
        const float avoid[4][3] = {{0.7f, 0.7f, 0.8f}, {1, 1, 1}, {1, 0, 0}, {1, 1, 0}};
        for (const auto& colour : avoid) {
            const float d = std::sqrt((rgb[0] - colour[0]) * (rgb[0] - colour[0]) +
                                      (rgb[1] - colour[1]) * (rgb[1] - colour[1]) +
                                      (rgb[2] - colour[2]) * (rgb[2] - colour[2]));
            EXPECT_GT(d, 0.3f);  // 1000 candidates find a colour far from four points of the unit cube
        }
    }
}

// Adding and removing the selection, as a table of the current group.
TEST_F(DisplayGroups, AddAndRemoveTheSelection)
{
    Group(4)->Enable();
    Group(4)->SetName("%s", "Face");
    for (int current : {0, 30, 31}) {
        SCOPED_TRACE(current);
        app.messages.clear();
        Layers()->CurrentDisplayGroup = current;
        SelectPolygons({0});
        Layers()->AddSelectionToCurrentDisplayGroup();
        Layers()->RemoveSelectionFromCurrentDisplayGroup();
        EXPECT_EQ(app.messages, (std::vector<std::string>(2, "> Please choose a current Display Group before proceeding")));
        EXPECT_EQ(Word(0), 0u);
    }
    Layers()->ChangeLayer(4, false);
    SelectPolygons({0});
    app.messages.clear();
    Layers()->AddSelectionToCurrentDisplayGroup();
    EXPECT_EQ(app.messages.back(), "> Added the current selection to Display Group \"Face\"");
    // Polygon 1 shares two selected corners: it is strongly selected too.
    EXPECT_EQ(std::vector<uint32_t>({Word(0), Word(1), Word(2), Word(3)}), std::vector<uint32_t>({8, 8, 0, 0}));
    SelectPolygons({3});
    Layers()->RemoveSelectionFromCurrentDisplayGroup();
    EXPECT_EQ(app.messages.back(), "> Removed the current selection from Display Group Face");
    EXPECT_EQ(Word(0), 1u << 3);
    SelectPolygons({0});
    Layers()->RemoveSelectionFromCurrentDisplayGroup();
    EXPECT_EQ(std::vector<uint32_t>({Word(0), Word(1), Word(2), Word(3)}), std::vector<uint32_t>({0, 0, 0, 0}));
    SelectPolygons({});
    Layers()->RemoveSelectionFromCurrentDisplayGroup();
    EXPECT_EQ(app.messages.back(), "! No polygons have been selected.");
}

// Hide and lock the selection; unhide and unlock all with their questions.
TEST_F(DisplayGroups, HideLockUnhideUnlock)
{
    SelectPolygons({3});
    Layers()->HideSelection();
    EXPECT_EQ(Word(3), 1u << 29);
    EXPECT_EQ(Hidden(), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(mesh->GetResolvedVSelect(4), 0.0f);  // the selection is cleared
    SelectPolygons({0});
    Layers()->LockSelection();
    EXPECT_EQ(Word(0), 1u << 30);
    EXPECT_TRUE(mesh->IsPolyLocked(0));

    // A hidden user group in use too: the question comes.
    Group(3)->Enable();
    Group(3)->SetFlag(TVX_Layer_Hidden, true);
    mesh->GetPolygon(1).displayGroupFlags |= 1u << 2;
    app.scripted.QueueAnswer(TOSAnswer::Yes);
    app.messages.clear();
    Layers()->UnhideAll();
    ASSERT_EQ(app.scripted.boxes.size(), 1u);
    EXPECT_EQ(app.scripted.boxes[0].text, "Unhide the hidden Display Groups as well?");
    EXPECT_FALSE(Group(3)->HasFlag(TVX_Layer_Hidden));
    EXPECT_EQ(Word(3), 0u);
    EXPECT_EQ(Hidden(), (std::vector<bool>(4, false)));
    EXPECT_EQ(app.messages, (std::vector<std::string>{"> Unhiding the hidden surfaces"}));
    app.messages.clear();
    Layers()->UnlockAll();
    EXPECT_EQ(Word(0), 0u);
    EXPECT_FALSE(mesh->IsPolyLocked(0));
    Layers()->UnlockAll();
    EXPECT_EQ(app.messages.back(), "! There are no locked surfaces");
}

// Selecting by group writes weight 1 (0) on the vertices of its visible polygons.
TEST_F(DisplayGroups, SelectAndUnselectByGroup)
{
    Group(2)->Enable();
    mesh->GetPolygon(3).displayGroupFlags = 1u << 1;
    Layers()->ChangeLayer(2, false);
    mesh->ClearSelection();
    Layers()->SelectLayer();
    for (int v : {3, 4, 8, 9}) EXPECT_EQ(mesh->GetResolvedVSelect(v), 1.0f) << v;
    EXPECT_EQ(mesh->GetResolvedVSelect(2), 0.0f);
    EXPECT_EQ(app.messages.back(), "> Selected the polygons in the 1 highlighted Display Group");
    Layers()->UnselectLayer();
    EXPECT_EQ(mesh->GetResolvedVSelect(4), 0.0f);
    // Group 0 posts select all (6008) and select none (6009).
    Layers()->ChangeLayer(0, false);
    KZMEvents_Clean();
    Layers()->SelectLayer();
    Layers()->UnselectLayer();
    std::vector<int> ids;
    while (std::unique_ptr<KZMEvent> event = KZMEvents_PopEvent()) ids.push_back(event->GetCommand());
    EXPECT_EQ(ids, (std::vector<int>{6008, 6009}));
}

TEST_F(DisplayGroups, WholeObjectsAndTheCleanUpAfterLoading)
{
    Group(6)->Enable();
    Layers()->ChangeLayer(6, false);
    app.Objects()->SetCurrentObject(object);
    Layers()->AddObjectsToLayer();
    for (int p = 0; p < 4; ++p) EXPECT_EQ(Word(p), 1u << 5);
    EXPECT_EQ(app.messages.back(), "> Added 1 object to 1 Display Group");
    Group(6)->SetMultiSelected(true);
    Layers()->RemoveObjectsFromLayer();
    EXPECT_EQ(Word(0), 0u);
    // After a load: bits of groups not in use go, 29 to 31 stay.
    mesh->GetPolygon(0).displayGroupFlags = (1u << 5) | (1u << 7) | (1u << 29) | (1u << 31);
    Layers()->CleanupLayerFlagsAndSuch();
    EXPECT_EQ(Word(0), (1u << 5) | (1u << 29) | (1u << 31));
    EXPECT_TRUE(Group(0)->HasFlag(TVX_Layer_UseViewportDefault));
}

}  // namespace
