// The named commands on objects, morphs, selections, display groups, polygon
// groups and undo, run by name on a small scene: what each changes, which
// refresh it asks for, and undo by name bringing the scene back where the
// command records a step.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "commands/NamedGroupTest.h"
#include "commands/SceneDigest.h"
#include "mesh/TVX_TreeGroup.h"
#include "render/raster/TVX_Layer.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "sculpt/TVX_SculptingServices.h"

namespace {

class NamedScene : public NamedGroupTest {
protected:
    void SetUp() override
    {
        NamedGroupTest::SetUp();
        TVX_InstallSculptingServices();  // softening, as the program has it
        grid = AddGridObject("Grid", 2, 2);  // 3 x 3 vertices, vertex 4 in the middle
    }

    // Vertex 4 at half weight (or the first quad's corners fully selected),
    // nothing hidden or locked, no undo steps.
    void CentreHalfSelected(bool quad = false)
    {
        TVX_Mesh* mesh = grid->GetMesh();
        for (int v = 0; v < mesh->GetVertexCount(); ++v) {
            const bool corner = v == 0 || v == 1 || v == 3 || v == 4;
            mesh->SetVSelect(v, quad ? (corner ? 1.0f : 0.0f) : (v == 4 ? 0.5f : 0.0f));
        }
        mesh->AfterFullSelection();
        Hub()->UndoManager()->EmptyUndoStack();
        ClearCounts();
    }

    int Count(TVX_TreeGroup* tree, bool folders)
    {
        int count = 0;
        if (folders) {
            for (TVX_TreeGroup* child = tree->GetChild(); child; child = child->GetNext()) ++count;
            return count;
        }
        return tree->GetItemQueue<TVX_Thingy*>(0).Count();
    }
    TVX_TreeGroup* UnionTree() { return Hub()->MorphManager()->GetMorphUnions(); }
    TVX_TreeGroup* PresetTree() { return reinterpret_cast<TVX_TreeGroup*>(Hub()->SelectionManager()->GetSelectionPresets()); }

    TVX_Object* grid = nullptr;
};

// Each row: the command, what it must have changed, its refreshes, and
// whether it records an undo step ("Undo" then restores the scene, "Redo"
// the command's result).
TEST_F(NamedScene, SelectionAndSurfaceCommandsChangeTheSceneAndUndo)
{
    const std::string centre = "Grid: v 0.00 0.00 0.00 0.00 0.50 0.00 0.00 0.00 0.00";
    const std::string quad = "Grid: v 1.00 1.00 0.00 1.00 1.00 0.00 0.00 0.00 0.00";
    struct Row {
        const char* name;
        bool quad;             // start from the first quad selected, else the half-selected centre
        const char* vertices;  // the digest's vertex weights afterwards; null: only "changed"
        int whole;
        int panel;
        bool undo;
    };
    const Row rows[] = {
        {"SelectAll", false, "Grid: v 1.00 1.00 1.00 1.00 1.00 1.00 1.00 1.00 1.00", 1, 0, true},
        {"SelectNone", false, "Grid: v 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00", 1, 0, true},
        {"InvertSelection", false, "Grid: v 1.00 1.00 1.00 1.00 0.50 1.00 1.00 1.00 1.00", 1, 0, true},
        {"HardenSelection", false, "Grid: v 0.00 0.00 0.00 0.00 1.00 0.00 0.00 0.00 0.00", 1, 0, true},
        {"NormalizeSelection", false, "Grid: v 0.00 0.00 0.00 0.00 1.00 0.00 0.00 0.00 0.00", 1, 0, true},
        {"GrowSelection", false, nullptr, 1, 0, true},
        {"ShrinkSelection", false, nullptr, 1, 0, true},
        {"SoftenSelection", true, nullptr, 1, 0, true},
        {"CreateNewDisplayGroup", false, nullptr, 1, 0, true},
        {"HideSelection", false, nullptr, 0, 0, true},
        {"LockSelection", false, nullptr, 0, 0, true},
        {"CreateNewGroup", true, nullptr, 1, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CentreHalfSelected(row.quad);
        const std::string start = SceneDigest();
        const std::string& before = row.quad ? quad : centre;
        ASSERT_EQ(start.substr(0, before.size()), before);
        Call(row.name);
        const std::string after = SceneDigest();
        EXPECT_NE(after, start);
        if (row.vertices) {
            EXPECT_EQ(after.substr(0, std::string(row.vertices).size()), row.vertices);
        }
        EXPECT_EQ(wholeRefreshes, row.whole);
        EXPECT_EQ(panelRefreshes, row.panel);
        EXPECT_EQ(UndoJournal().empty(), !row.undo);
        if (!row.undo) continue;
        Call("Undo");
        EXPECT_EQ(SceneDigest(), start);
        EXPECT_EQ(wholeRefreshes, row.whole + 1);
        Call("Redo");
        EXPECT_EQ(SceneDigest(), after);
    }
}

// Hidden and locked polygons come back with "ShowAll" and "UnlockAll".
TEST_F(NamedScene, ShowAllAndUnlockAllUndoHideAndLock)
{
    for (const auto& [hide, reveal] : {std::pair{"HideSelection", "ShowAll"}, std::pair{"LockSelection", "UnlockAll"}}) {
        SCOPED_TRACE(hide);
        CentreHalfSelected();
        Call("SelectAll");
        const std::string selected = SceneDigest();
        Call(hide);
        const std::string hidden = SceneDigest();
        EXPECT_NE(hidden.find("/f"), std::string::npos);
        EXPECT_NE(hidden, selected);
        Call(reveal);
        EXPECT_EQ(SceneDigest().find("/f1"), std::string::npos);
        EXPECT_EQ(SceneDigest().find("/f4"), std::string::npos);
    }
}

TEST_F(NamedScene, FoldersAndMorphsInTheirTrees)
{
    struct Row {
        const char* name;
        std::function<int()> count;
        int change;
    };
    const Row rows[] = {
        {"CreateNewObjectFolder", [&] { return Count(Hub()->ObjectManager()->GetObjectTree(), true); }, 1},
        {"CreateNewMorphFolder", [&] { return Count(UnionTree(), true); }, 1},
        {"CreateNewSelectionFolder", [&] { return Count(PresetTree(), true); }, 1},
        {"CreateNewMorph", [&] { return Count(UnionTree(), false); }, 1},
        {"CreateSelectionPreset", [&] { return Count(PresetTree(), false); }, 1},
    };
    // A preset stores the selection there is.
    grid->GetMesh()->SetVSelect(0, 1.0f);
    grid->GetMesh()->AfterFullSelection();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClearCounts();
        const int start = row.count();
        Call(row.name);
        EXPECT_EQ(row.count(), start + row.change);
        EXPECT_EQ(wholeRefreshes, 1);
    }
    EXPECT_STREQ(Hub()->MorphManager()->GetCurrentMorphUnion()->GetName(), "New Morph");
    // The new morph highlighted and deleted after a Yes.
    TVX_MorphUnion* morph = Hub()->MorphManager()->GetCurrentMorphUnion();
    morph->SetMultiSelected(true);
    scripted.QueueAnswer(TOSAnswer::Yes);
    ClearCounts();
    Call("DeleteMorph");
    EXPECT_EQ(Count(UnionTree(), false), 0);
    EXPECT_EQ(wholeRefreshes, 1);
}

TEST_F(NamedScene, DeleteObjectAfterTheUserSaysYes)
{
    TVX_Object* second = AddGridObject("Second");
    second->SetMultiSelected(true);
    scripted.QueueAnswer(TOSAnswer::No);
    Call("DeleteObjectorFolder");
    EXPECT_EQ(Hub()->ObjectManager()->GetObjectCount(), 2);
    scripted.QueueAnswer(TOSAnswer::Yes);
    Call("DeleteObjectorFolder");
    EXPECT_EQ(Hub()->ObjectManager()->GetObjectCount(), 1);
    EXPECT_EQ(wholeRefreshes, 2);
}

// The multi-object rule: the first highlighted object decides for all.
TEST_F(NamedScene, ThreeHighlightedObjectsToggledByNameAllEndOff)
{
    TVX_Object* objects[] = {grid, AddGridObject("B"), AddGridObject("C")};
    for (TVX_Object* object : objects) object->SetMultiSelected(true);
    struct Row {
        const char* name;
        std::function<bool&(TVX_Object*)> flag;
    };
    const Row rows[] = {
        {"DrawDoubleSidedChecked", [](TVX_Object* o) -> bool& { return o->RenderDoubleSided; }},
        {"ReferenceObjectChecked", [](TVX_Object* o) -> bool& { return o->GetMesh()->ForceColorTextureDisplay; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const bool start[] = {true, false, true};
        for (int i = 0; i < 3; ++i) row.flag(objects[i]) = start[i];
        ClearCounts();
        Call(row.name);
        for (TVX_Object* object : objects) EXPECT_FALSE(row.flag(object)) << object->GetName();
        EXPECT_EQ(queued, (std::vector<int>{15001, 7033}));
        // Again by name: all on.
        Call(row.name);
        for (TVX_Object* object : objects) EXPECT_TRUE(row.flag(object)) << object->GetName();
        // A click on an unchecked box: all off, whatever the first one held; no 15001.
        row.flag(objects[0]) = false;
        ClearCounts();
        Click(row.name, 0);
        for (TVX_Object* object : objects) EXPECT_FALSE(row.flag(object)) << object->GetName();
        EXPECT_EQ(queued, (std::vector<int>{7033}));
    }
    // Nothing highlighted: nothing changes but the views still redraw.
    for (TVX_Object* object : objects) object->SetMultiSelected(false);
    ClearCounts();
    Call("ReferenceObjectChecked");
    EXPECT_FALSE(grid->GetMesh()->ForceColorTextureDisplay);
    EXPECT_EQ(queued, (std::vector<int>{7033}));
}

// Gated commands do nothing while the dispatcher is off; the others still run.
TEST_F(NamedScene, UndoAndRedoWaitForTheDispatcher)
{
    CentreHalfSelected();
    const std::string start = SceneDigest();
    Call("SelectAll");
    const std::string selected = SceneDigest();
    TVX_NamedCommandGate().DisableSetEvents();
    ClearCounts();
    for (const char* name : {"Undo", "Redo", "HideSelection", "ShowAll", "LockSelection", "UnlockAll",
                             "SetSelectionModeToPolygon", "DrawDoubleSidedChecked"}) {
        SCOPED_TRACE(name);
        grid->SetMultiSelected(true);
        Call(name);
        EXPECT_EQ(SceneDigest(), selected);
    }
    EXPECT_FALSE(grid->RenderDoubleSided);
    EXPECT_EQ(App->GetSelectionType(), eSelectionType_Vertices);
    EXPECT_EQ(wholeRefreshes + panelRefreshes, 0);
    EXPECT_TRUE(queued.empty());
    TVX_NamedCommandGate().EnableSetEvents();
    Call("Undo");
    EXPECT_EQ(SceneDigest(), start);
    Call("SetSelectionModeToPolygon");
    EXPECT_EQ(App->GetSelectionType(), eSelectionType_Polygons);
    // The selection commands are not gated.
    TVX_NamedCommandGate().DisableSetEvents();
    Call("SelectAll");
    EXPECT_EQ(SceneDigest(), selected);
    EXPECT_EQ(panelRefreshes, 1);
}

// The morph panel's strength control, per highlighted union.
TEST_F(NamedScene, MorphStrengthClampedPerUnion)
{
    TVX_MorphManager* morphs = Hub()->MorphManager();
    TVX_Object* second = AddGridObject("Second");
    morphs->CreateNewMorph("Wide");
    TVX_MorphUnion* wide = morphs->GetCurrentMorphUnion();
    morphs->CreateCurrentMorphForMeshIfNecessary(grid->GetMesh());
    morphs->CreateNewMorph("Narrow");
    TVX_MorphUnion* narrow = morphs->GetCurrentMorphUnion();
    morphs->CreateCurrentMorphForMeshIfNecessary(second->GetMesh());
    wide->minStrength = -1.0f;
    wide->maxStrength = 2.0f;
    narrow->minStrength = 0.0f;
    narrow->maxStrength = 0.5f;
    wide->SetMultiSelected(true);
    narrow->SetMultiSelected(true);
    TVX_NamedCommandEvent event;
    TVX_MorphStrengthChanged(event, 150.0f);
    EXPECT_FLOAT_EQ(wide->strength, 1.5f);
    EXPECT_FLOAT_EQ(narrow->strength, 0.5f);
    ASSERT_NE(wide->GetItem(0), nullptr);
    EXPECT_FLOAT_EQ(wide->GetItem(0)->strength, 1.5f);
    EXPECT_FLOAT_EQ(narrow->GetItem(0)->strength, 0.5f);
    TVX_MorphStrengthChanged(event, -300.0f);
    EXPECT_FLOAT_EQ(wide->strength, -1.0f);
    EXPECT_FLOAT_EQ(narrow->strength, 0.0f);

    // The limits; the spinner beside the control only when a control sent it.
    std::vector<std::pair<bool, float>> spinner;
    TVX_FrontEnd().SetMorphStrengthSpinnerLimit.Install([&](bool minimum, float limit) { spinner.emplace_back(minimum, limit); });
    TVX_MaxMorphStrengthChanged(event, 80.0f);
    EXPECT_FLOAT_EQ(wide->maxStrength, 0.8f);
    EXPECT_FLOAT_EQ(narrow->maxStrength, 0.8f);
    EXPECT_TRUE(spinner.empty());
    event.fromWidget = true;
    TVX_MinMorphStrengthChanged(event, -20.0f);
    EXPECT_FLOAT_EQ(wide->minStrength, -0.2f);
    ASSERT_EQ(spinner.size(), 1u);
    EXPECT_TRUE(spinner[0].first);
    EXPECT_FLOAT_EQ(spinner[0].second, -20.0f);
    // Disabled: nothing.
    TVX_NamedCommandGate().DisableSetEvents();
    TVX_MorphStrengthChanged(event, 50.0f);
    EXPECT_FLOAT_EQ(wide->strength, -1.0f);
}

// The limits never cross, whoever sends them (a hotkey sends no control):
// each union's minimum stops at its maximum and its maximum at its minimum;
// the spinners take the first union's limit.
TEST_F(NamedScene, MorphLimitsNeverCross)
{
    TVX_MorphManager* morphs = Hub()->MorphManager();
    morphs->CreateNewMorph("Wide");
    TVX_MorphUnion* wide = morphs->GetCurrentMorphUnion();
    morphs->CreateNewMorph("Narrow");
    TVX_MorphUnion* narrow = morphs->GetCurrentMorphUnion();
    wide->minStrength = -1.0f;
    wide->maxStrength = 4.0f;
    narrow->minStrength = 0.0f;
    narrow->maxStrength = 1.0f;
    wide->SetMultiSelected(true);
    narrow->SetMultiSelected(true);
    std::vector<std::pair<bool, float>> spinner;
    TVX_FrontEnd().SetMorphStrengthSpinnerLimit.Install(
        [&](bool minimum, float limit) { spinner.emplace_back(minimum, limit); });
    TVX_NamedCommandEvent event;
    TVX_MinMorphStrengthChanged(event, 300.0f);
    EXPECT_FLOAT_EQ(wide->minStrength, 3.0f);
    EXPECT_FLOAT_EQ(narrow->minStrength, 1.0f);
    TVX_MaxMorphStrengthChanged(event, -50.0f);
    EXPECT_FLOAT_EQ(wide->maxStrength, 3.0f);
    EXPECT_FLOAT_EQ(narrow->maxStrength, 1.0f);
    EXPECT_TRUE(spinner.empty());
    event.fromWidget = true;
    TVX_MinMorphStrengthChanged(event, 500.0f);
    ASSERT_EQ(spinner.size(), 1u);
    EXPECT_TRUE(spinner[0].first);
    EXPECT_FLOAT_EQ(spinner[0].second, 300.0f);  // Wide's, stopped at its maximum
    // Within the range the limits are taken as they are.
    TVX_MaxMorphStrengthChanged(event, 800.0f);
    TVX_MinMorphStrengthChanged(event, -100.0f);
    EXPECT_FLOAT_EQ(wide->minStrength, -1.0f);
    EXPECT_FLOAT_EQ(wide->maxStrength, 8.0f);
    EXPECT_FLOAT_EQ(narrow->maxStrength, 8.0f);
}

}  // namespace

namespace {

// The smoothing angle of the highlighted objects only, unscaled.
TEST_F(NamedScene, SmoothingAngleOfTheHighlightedObjects)
{
    TVX_Object* other = AddGridObject("Other");
    grid->SetMultiSelected(true);
    const float before = other->GetMesh()->GetMaxSmoothingAngle();
    const int changes = Viewports()->changes;
    TVX_NamedCommandEvent event;
    TVX_SetMaxSmoothingAngle(event, 30.0f);
    EXPECT_FLOAT_EQ(grid->GetMesh()->GetMaxSmoothingAngle(), 30.0f);
    EXPECT_FLOAT_EQ(other->GetMesh()->GetMaxSmoothingAngle(), before);
    EXPECT_EQ(Viewports()->changes, changes + 1);
    TVX_NamedCommandGate().DisableSetEvents();
    TVX_SetMaxSmoothingAngle(event, 60.0f);
    EXPECT_FLOAT_EQ(grid->GetMesh()->GetMaxSmoothingAngle(), 30.0f);
}

// The union's strength reaches its morph and the shape follows, whether or
// not the morph is the one being edited (current in its mesh).
TEST_F(NamedScene, MorphStrengthMovesTheShape)
{
    TVX_MorphManager* morphs = Hub()->MorphManager();
    morphs->CreateNewMorph("Smile");
    TVX_MorphUnion* smile = morphs->GetCurrentMorphUnion();
    morphs->CreateCurrentMorphForMeshIfNecessary(grid->GetMesh());
    TVX_Morph* morph = smile->GetItem(0);
    ASSERT_NE(morph, nullptr);
    morph->GetVertex(4)[2] = 1.0f;  // the middle vertex moves up by the strength
    smile->SetMultiSelected(true);
    smile->maxStrength = 2.0f;
    TVX_Mesh* mesh = grid->GetMesh();
    TVX_NamedCommandEvent event;
    for (bool current : {true, false}) {
        SCOPED_TRACE(current);
        mesh->SetCurrentMorph(current ? morph : nullptr);
        for (float percent : {200.0f, 50.0f}) {
            TVX_MorphStrengthChanged(event, percent);
            EXPECT_FLOAT_EQ(morph->strength, percent * 0.01f);
            EXPECT_FLOAT_EQ(mesh->resolvedVertices.data[4 * 3 + 2], percent * 0.01f);
        }
    }
}

}  // namespace
