/*
 * Drives the selection manager through an application fixture with small grid meshes and checks
 * the weights, undo records, messages and dialog texts that result. A typical test writes weights
 * into a mesh, calls a manager operation and reads the weights back; the active selection type
 * decides whether vertex or polygon weights are worked on. The preset tests add a second layer, a
 * tree of presets whose items stand for selections stored in the individual meshes, and check both
 * sides after storing, applying, replacing, deleting and repairing. Held keys, the selection type
 * and queued dialog answers are shared state, so they must be set before the call that depends on
 * them.
 */
#include "app/managers/TVX_SelectionManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppTestScene.h"
#include "app/TVX_GroupFromPath.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SceneHooks.h"
#include "scene/TVX_Selection.h"
#include "scene/TVX_SelectionUnion.h"

namespace {

// Googletest builds a new fixture object for each test, so objects, undo records and messages held
// by the app member do not carry over from one test to the next.
struct Selections : testing::Test {
    TVX_Object* Add(const char* name)
    {
        TVX_Object* object = app.AddObject(name);
        BuildGridMesh(*object->GetMesh(), 2, 1);  // 6 vertices, 2 quads
        return object;
    }
    TVX_SelectionManager* Manager() { return app.Hub()->SelectionManager(); }
    // Writes straight into the resolved weights, so hidden and locked vertices take the values
    // too. A list shorter than the mesh leaves the remaining weights as they were; a longer one
    // would index past the last vertex. The notification comes last, once the new weights are in
    // place.
    static void SetVertexWeights(TVX_Mesh* mesh, const std::vector<float>& weights)
    {
        for (size_t v = 0; v < weights.size(); ++v) mesh->resolvedVertexSelection.Element(int(v))[0] = weights[v];
        mesh->OnSelectionChanged();
    }
    static std::vector<float> VertexWeights(TVX_Mesh* mesh)
    {
        std::vector<float> weights;
        for (int v = 0; v < mesh->GetVertexCount(); ++v) weights.push_back(mesh->GetResolvedVSelect(v));
        return weights;
    }
    static std::vector<float> PolygonWeights(TVX_Mesh* mesh)
    {
        std::vector<float> weights;
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) weights.push_back(mesh->GetResolvedPSelect(p));
        return weights;
    }
    AppFixture app;
};

// The tolerance absorbs float rounding in weights that were scaled or blended. A size mismatch
// ends this helper before the loop can index past the shorter list, but it does not end the
// calling test.
void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "element " << i;
}

// The whole-selection operations in vertex mode on the six vertices of a
// grid, vertex 4 hidden and vertex 5 locked (both keep their weights).
TEST_F(Selections, VertexOperations)
{
    struct Case {
        const char* name;
        std::function<void(TVX_SelectionManager&)> operation;
        std::vector<float> before;
        std::vector<float> after;
        bool alt = false;
    };
    // Inverting gives 1 - w without clamping, so 1.5 becomes -0.5. Hardening splits between 0.298,
    // which goes to 0, and 0.299, which goes to 1; with Alt held a weight moves only a tenth of
    // the way, so 0.3 becomes 0.37 and 0.298 becomes 0.2682. Normalizing divides by the largest
    // weight among the free vertices: 0.25 gives a factor of 4, and the 0.9 on the hidden vertex
    // does not count.
    const std::vector<Case> cases = {
        {"select all", [](auto& m) { m.SelectAll(); }, {0, 0.5f, 0, 0, 0.2f, 0.3f}, {1, 1, 1, 1, 0.2f, 0.3f}},
        {"clear takes hidden and locked too", [](auto& m) { m.ClearSelection(true, true); },
         {1, 0.5f, 0, 0, 0.2f, 0.3f}, {0, 0, 0, 0, 0, 0}},
        {"invert", [](auto& m) { m.InvertSelection(); }, {1, 0.25f, 0, 1.5f, 0.2f, 0.3f},
         {0, 0.75f, 1, -0.5f, 0.2f, 0.3f}},
        {"harden", [](auto& m) { m.HardenSelection(); }, {0.3f, 0.298f, 0.299f, 1, 0.2f, 0.5f},
         {1, 0, 1, 1, 0.2f, 0.5f}},
        {"harden partially", [](auto& m) { m.HardenSelection(); }, {0.3f, 0.298f, 0.5f, 0, 0.2f, 0.5f},
         {0.9f * 0.3f + 0.1f, 0.9f * 0.298f, 0.55f, 0, 0.2f, 0.5f}, true},
        {"normalize", [](auto& m) { m.NormalizeSelection(); }, {0.25f, 0.125f, 0, 0.1f, 0.9f, 0.3f},
         {1, 0.5f, 0, 0.4f, 0.9f, 0.3f}},
    };
    TVX_Object* object = Add("Grid");
    TVX_Mesh* mesh = object->GetMesh();
    // The flags are set once and hold for the whole table, which is why elements 4 and 5 keep
    // their weights in each case but the clearing one.
    mesh->vertexInfo[4].flags |= TKZMVertex_Hidden;
    mesh->vertexInfo[5].flags |= TKZMVertex_Locked;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OS.SetAltHeld(c.alt);
        SetVertexWeights(mesh, c.before);
        c.operation(*Manager());
        ExpectNear(VertexWeights(mesh), c.after);
        // One undo record for the object, which restores the free vertices'
        // weights (the replay leaves hidden and locked ones as they are).
        ++App->UndoActionGroup;
        // Undo must bring back the free vertices' weights exactly as the case set them, whatever
        // the operation made of them.
        app.Hub()->UndoManager()->Undo();
        std::vector<float> restored = c.before;
        // Hidden and locked vertices are expected to stay at their value after the operation. This
        // matters in the clearing case, where they remain 0 after the undo instead of returning to
        // 0.2 and 0.3.
        restored[4] = c.after[4];
        restored[5] = c.after[5];
        ExpectNear(VertexWeights(mesh), restored);
    }
    // The key state lives outside the fixture, so it is released here to keep a held Alt from
    // changing hardening or softening in a later test.
    OS.SetAltHeld(false);
}

// The same in polygon mode: weights clamped, the polygon thresholds.
TEST_F(Selections, PolygonOperations)
{
    struct Case {
        const char* name;
        std::function<void(TVX_SelectionManager&)> operation;
        std::vector<float> before;
        std::vector<float> after;
        bool alt = false;
    };
    // Inverting 1.5 gives 0 here, where the vertex table expects a negative weight. Hardening
    // splits between 0.049 and 0.05, far lower than for vertices. The partial form follows a curve
    // instead of a straight blend: 0.5 becomes (0.4501 / 0.9501) to the power 0.8, about 0.55,
    // while 0.04 lies below the threshold and drops to 0.
    const std::vector<Case> cases = {
        {"select all", [](auto& m) { m.SelectAll(); }, {0, 0.5f}, {1, 1}},
        {"invert clamps", [](auto& m) { m.InvertSelection(); }, {1.5f, 0.25f}, {0, 0.75f}},
        {"harden", [](auto& m) { m.HardenSelection(); }, {0.05f, 0.049f}, {1, 0}},
        {"harden partially", [](auto& m) { m.HardenSelection(); }, {0.5f, 0.04f},
         {std::pow(0.4501f / 0.9501f, 0.8f), 0}, true},
        {"normalize", [](auto& m) { m.NormalizeSelection(); }, {0.25f, 0.125f}, {1, 0.5f}},
    };
    TVX_Object* object = Add("Grid");
    TVX_Mesh* mesh = object->GetMesh();
    // With this type active, the same manager calls as in the vertex table act on the polygon
    // weights. It has to be set before the first operation runs.
    App->SetSelectionType(eSelectionType_Polygons);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OS.SetAltHeld(c.alt);
        // The fixed bound matches the two quads of the grid that Add builds; each case must
        // therefore list exactly two weights.
        for (int p = 0; p < 2; ++p) mesh->SetPSelect(p, c.before[size_t(p)]);
        mesh->OnSelectionChanged();
        c.operation(*Manager());
        ExpectNear(PolygonWeights(mesh), c.after);
    }
    OS.SetAltHeld(false);
}

// Grow, shrink and soften are the meshes' own, with the mode from the keys
// (Shift wins over Alt); soften works only on objects with a selection.
TEST_F(Selections, GrowShrinkAndSoftenUseTheMeshes)
{
    TVX_Object* object = Add("Grid");
    TVX_Object* reference = Add("Reference");
    // The softening rule belongs to the sculpting floor, which the
    // composition root installs; here a stand-in whose result tells the mode
    // it was called with, so a wrong mode from the keys shows.
    TVX_AssignSoftenVertexSelect([](TVX_Mesh*, int, float, int mode) { return 0.125f * static_cast<float>(mode + 1); });
    // Modes 0, 1 and 2 give 0.125, 0.25 and 0.375, so two different modes cannot produce the same
    // softened weight.
    TVX_AssignSoftenPolygonSelect([](TVX_Mesh*, int, float, int mode) { return 0.125f * static_cast<float>(mode + 1); });
    const std::vector<float> start = {1, 0.5f, 0, 0, 0, 0};
    struct Case {
        const char* name;
        std::function<void(TVX_SelectionManager&)> operation;
        std::function<void(TVX_Mesh&)> meshOperation;
        bool shift, alt;
    };
    // Each row pairs a manager call with the mesh call it should amount to. The outward row holds
    // both keys and still expects mode 1, which is what proves that Shift takes precedence.
    const std::vector<Case> cases = {
        {"grow", [](auto& m) { m.GrowSelection(); }, [](TVX_Mesh& m) { m.GrowSelection(); }, false, false},
        {"shrink", [](auto& m) { m.ShrinkSelection(); }, [](TVX_Mesh& m) { m.ShrinkSelection(); }, false, false},
        {"soften both ways", [](auto& m) { m.SoftenSelection(); }, [](TVX_Mesh& m) { m.SoftenSelection(false, 0); },
         false, false},
        {"soften outwards", [](auto& m) { m.SoftenSelection(); }, [](TVX_Mesh& m) { m.SoftenSelection(false, 1); },
         true, true},
        {"soften inwards", [](auto& m) { m.SoftenSelection(); }, [](TVX_Mesh& m) { m.SoftenSelection(false, 2); },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OS.SetShiftHeld(c.shift);
        OS.SetAltHeld(c.alt);
        SetVertexWeights(object->GetMesh(), start);
        SetVertexWeights(reference->GetMesh(), {});
        c.operation(*Manager());
        // The manager works on the scene's objects, the reference among them, so its six weights
        // are written again before the mesh operation runs on it directly. Both meshes then start
        // from the same weights.
        SetVertexWeights(reference->GetMesh(), start);
        c.meshOperation(*reference->GetMesh());
        ExpectNear(VertexWeights(object->GetMesh()), VertexWeights(reference->GetMesh()));
        // Without this check the comparison above would also pass if both the manager and the mesh
        // operation did nothing.
        EXPECT_NE(VertexWeights(object->GetMesh()), start);
    }
    OS.SetShiftHeld(false);
    OS.SetAltHeld(false);
}

TEST_F(Selections, NormalizingNothingChangesNothing)
{
    TVX_Object* object = Add("Grid");
    SetVertexWeights(object->GetMesh(), {0, 0, 0, 0, 0, 0});
    // Read after the weights are set, so that a refresh caused by the setup itself is not counted
    // against the normalizing call.
    const int refreshes = app.VertexWeights()->invalidations;
    // With a largest weight of 0 there is nothing to scale by, so the views are not refreshed,
    // although the undo record has already been made.
    Manager()->NormalizeSelection();
    EXPECT_EQ(app.VertexWeights()->invalidations, refreshes);
    EXPECT_TRUE(app.Hub()->UndoManager()->UndoAvailable());  // the record stays
}

// The brackets: one selection record per object, counted weights, the views told.
TEST_F(Selections, BracketsRecordAndCount)
{
    TVX_Object* a = Add("A");
    Add("B");
    ++App->UndoActionGroup;
    // Set to true beforehand so that the check after BeforeSelect shows the call itself reset it.
    app.Viewports()->moving = true;
    Manager()->BeforeSelect("Brush");
    EXPECT_FALSE(app.Viewports()->moving);
    int records = 0;
    // Walks the linked undo list. Neither object has a selection yet, and both still get a record,
    // because the state before the edit is what has to be restorable.
    for (TVX_Undo_Node* record = app.Hub()->UndoManager()->GetUndoList(); record; record = record->next) {
        EXPECT_EQ(record->kind, TVX_Undo_Selection);
        EXPECT_STREQ(record->message, "Brush");
        ++records;
    }
    EXPECT_EQ(records, 2);
    // Three weights count as selected: the two at 1 and the one at 0.03. Object B has no weights
    // set and adds nothing to the total.
    SetVertexWeights(a->GetMesh(), {1, 1, 0.00005f, 0.03f, 0, 0});
    const int autoViewports = app.Viewports()->autoViewports;
    Manager()->AfterSelect();
    EXPECT_EQ(Manager()->TotalSelectedVertexCount(), 3);  // 0.00005 is no selection
    EXPECT_EQ(app.Viewports()->autoViewports, autoViewports + 1);
    // Cleared first, since the earlier bracket calls may have set it; the check then depends on
    // AfterFullSelection alone.
    app.Viewports()->flashSelection = false;
    Manager()->AfterFullSelection(false, true);
    EXPECT_TRUE(app.Viewports()->flashSelection);
}

// Switching the mode records a conversion only when something is selected.
TEST_F(Selections, SwitchingTheMode)
{
    TVX_Object* object = Add("Grid");
    Manager()->SetSelectionModeToPolygon();
    EXPECT_EQ(App->SelectionType, eSelectionType_Polygons);
    EXPECT_FALSE(app.Hub()->UndoManager()->UndoAvailable());
    EXPECT_EQ(app.messages.back(), "> Select By Polygons");
    // Quad 0 uses vertices 0, 1, 3 and 4. Vertices 1 and 4 also belong to the unselected quad 1,
    // yet they must end at 1 after the conversion, which tells the largest weight apart from an
    // average.
    object->GetMesh()->SetPSelect(0, 1.0f);
    object->GetMesh()->OnSelectionChanged();
    Manager()->SetSelectionModeToVertex();
    EXPECT_EQ(App->SelectionType, eSelectionType_Vertices);
    // A fatal check, because the next line dereferences the last undo record and there might be
    // none.
    ASSERT_TRUE(app.Hub()->UndoManager()->UndoAvailable());
    EXPECT_STREQ(app.Hub()->UndoManager()->PeekLastUndoNode()->message, "Converting to \"Vertex\" selection");
    // In vertex mode a vertex takes the largest weight of its polygons.
    ExpectNear(VertexWeights(object->GetMesh()), {1, 1, 0, 1, 1, 0});
}

// --- Presets ---------------------------------------------------------------------

TEST(GroupFromPath, Paths)
{
    TVX_SelectionUnionGroup root;
    root.SetName("%s", "Presets");
    auto* face = new TVX_SelectionUnionGroup();
    face->SetName("%s", "Face");
    root.LinkChild(face);
    struct Case {
        const char* path;
        bool create;
        std::vector<std::string> expected;  // names from the root down; empty for null
    };
    // The first path component is not compared with the root's name, as "Anything:" shows; later
    // names match regardless of case, and an empty component is skipped. Order matters: the row
    // that creates "Lips" changes the tree, and the last row finds that folder without creating
    // it.
    const std::vector<Case> cases = {
        {nullptr, false, {"Presets"}},
        {"Presets:", false, {"Presets"}},
        {"Anything:face:", false, {"Presets", "Face"}},
        {"Presets:Face::", false, {"Presets", "Face"}},
        {"Presets:Arm:", false, {}},
        {"Presets:Face:Lips:", true, {"Presets", "Face", "Lips"}},
        {"Presets:Face:Lips:", false, {"Presets", "Face", "Lips"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "null");
        TVX_SelectionUnionGroup* group = GetGroupFromPath(&root, c.path, c.create);
        std::vector<std::string> names;
        // Climbs from the found group to the root and inserts each name at the front, which gives
        // the path from the root down. A null group leaves the list empty, matching the row for
        // the missing "Arm".
        for (TVX_TreeGroup* g = group; g; g = g->GetParent()) names.insert(names.begin(), g->GetName());
        EXPECT_EQ(names, c.expected);
    }
}

struct Presets : Selections {
    TVX_SelectionUnionGroup* Tree() { return Manager()->GetSelectionPresets(); }
    // The caller has to free the list object, hence the unique_ptr. The returned pointers refer to
    // selections that remain in the mesh, so they go stale once a selection is deleted.
    std::vector<TVX_Selection*> MeshSelections(TVX_Object* object)
    {
        std::unique_ptr<KZMList<TVX_Selection*>> list(object->GetMesh()->GetSelectionList());
        return list->items;
    }
    // Searches the whole tree, folders included, with a case-sensitive comparison. The first item
    // of that name ends the search, and the result is null if it is not a preset or if nothing
    // matches.
    TVX_SelectionUnion* Preset(const char* name)
    {
        for (TVX_Thingy* item : Tree()->GetPreOrderList(false, true, false).items)
            if (std::string(item->GetName()) == name) return dynamic_cast<TVX_SelectionUnion*>(item);
        return nullptr;
    }
};

TEST_F(Presets, StoringNeedsASelection)
{
    Add("A");
    Manager()->CreateNewSelectionPreset(nullptr);
    EXPECT_EQ(app.messages.back(), "! There is no selection to store as a preset");
    EXPECT_TRUE(Tree()->Items().IsEmpty());
}

// Two objects, one selected: one per-mesh selection, reported for that
// object; applying adds (clamped) and takes the preset's selection type.
TEST_F(Presets, StoreAndApply)
{
    TVX_Object* a = Add("A");
    TVX_Object* b = Add("B");
    SetVertexWeights(a->GetMesh(), {1, 0.5f, 0, 0, 0, 0});
    Manager()->CreateNewSelectionPreset("Arm");
    EXPECT_EQ(app.messages.back(), "> Created the selection \"Arm\" for the object \"A\"");
    TVX_SelectionUnion* arm = Preset("Arm");
    ASSERT_NE(arm, nullptr);
    ASSERT_EQ(arm->GetItemCount(), 1);
    EXPECT_EQ(MeshSelections(a).size(), 1u);
    EXPECT_TRUE(MeshSelections(b).empty());
    // A newly stored preset becomes the tree's selected item, which in turn decides the folder
    // that the next preset goes into.
    EXPECT_EQ(Tree()->GetSelectedItemID(), arm->GetID());

    SetVertexWeights(a->GetMesh(), {0, 0.75f, 0, 0, 0, 1});
    Manager()->CreateNewSelectionPreset(nullptr);
    TVX_SelectionUnion* second = Preset("New Selection");
    ASSERT_NE(second, nullptr);
    // Empties the mesh first, so the weights checked below can come only from the two presets.
    a->GetMesh()->ClearSelection();
    arm->SetMultiSelected(true);
    second->SetMultiSelected(true);
    Manager()->ApplyHighlightedSelectionPresets();
    // Vertex 1 gets 0.5 from the first preset and 0.75 from the second; the sum of 1.25 is clamped
    // to 1. Vertices 0 and 5 each get their 1 from a single preset.
    ExpectNear(VertexWeights(a->GetMesh()), {1, 1, 0, 0, 0, 1});
    // Undo takes the application back.
    ++App->UndoActionGroup;
    app.Hub()->UndoManager()->Undo();
    // One undo step takes back both presets together, returning to the cleared weights.
    ExpectNear(VertexWeights(a->GetMesh()), {0, 0, 0, 0, 0, 0});
}

TEST_F(Presets, APolygonPresetSwitchesTheMode)
{
    TVX_Object* a = Add("A");
    App->SetSelectionType(eSelectionType_Polygons);
    a->GetMesh()->SetPSelect(1, 1.0f);
    a->GetMesh()->OnSelectionChanged();
    Manager()->CreateNewSelectionPreset("Side");
    // Goes back to vertex mode after storing, so the mode check below passes only if applying the
    // preset switched it.
    App->SetSelectionType(eSelectionType_Vertices);
    a->GetMesh()->ClearSelection();
    Preset("Side")->SetMultiSelected(true);
    Manager()->ApplyHighlightedSelectionPresets();
    EXPECT_EQ(App->SelectionType, eSelectionType_Polygons);
    ExpectNear(PolygonWeights(a->GetMesh()), {0, 1});
}

// Replacing after one object lost its selection drops that object's part.
TEST_F(Presets, ReplaceDropsObjectsWithoutASelection)
{
    TVX_Object* a = Add("A");
    TVX_Object* b = Add("B");
    SetVertexWeights(a->GetMesh(), {1, 0, 0, 0, 0, 0});
    SetVertexWeights(b->GetMesh(), {1, 0, 0, 0, 0, 0});
    Manager()->CreateNewSelectionPreset("Both");
    ASSERT_EQ(Preset("Both")->GetItemCount(), 2);
    SetVertexWeights(b->GetMesh(), {0, 0, 0, 0, 0, 0});
    SetVertexWeights(a->GetMesh(), {0, 1, 0, 0, 0, 0});
    Preset("Both")->SetMultiSelected(true);
    // The answer must be queued before the call, since the confirmation box is raised and answered
    // inside it.
    app.scripted.QueueAnswer(TOSAnswer::Yes);
    Manager()->ReplaceSelectionPresets();
    EXPECT_EQ(app.scripted.boxes.back().text,
              "Are you sure that you would like to replace the preset selection \"Both\"\n(This cannot be undone)");
    // The preset shrinks from two items to one, and the matching selection must also vanish from
    // B's mesh. A keeps a single selection, now holding the weight on vertex 1.
    EXPECT_EQ(Preset("Both")->GetItemCount(), 1);
    EXPECT_TRUE(MeshSelections(b).empty());
    ASSERT_EQ(MeshSelections(a).size(), 1u);
    EXPECT_EQ(MeshSelections(a)[0]->GetVSelect(1), 1.0f);
    // Nothing highlighted: a warning and nothing asked.
    Tree()->UnhighlightItems();
    Manager()->ReplaceSelectionPresets();
    EXPECT_EQ(app.messages.back(), "! Please choose a selection from the manager.");
}

// Deleting a highlighted folder deletes the presets in it and their selections.
TEST_F(Presets, DeleteAFolder)
{
    TVX_Object* a = Add("A");
    SetVertexWeights(a->GetMesh(), {1, 0, 0, 0, 0, 0});
    auto* folder = new TVX_SelectionUnionGroup();
    folder->SetName("%s", "Face");
    Tree()->LinkChild(folder);
    // Making the folder the selected item is what sends the next preset into it instead of the
    // root.
    Tree()->SelectItem(folder->GetID(), false, false);
    Manager()->CreateNewSelectionPreset("Lips");
    ASSERT_EQ(folder->Items().Count(), 1);
    Manager()->CreateNewSelectionPreset("Kept");  // the tree's selected item is now Lips: into its folder too
    Tree()->UnhighlightItems();
    folder->SetMultiSelected(true);
    app.scripted.QueueAnswer(TOSAnswer::Yes);
    EXPECT_TRUE(Manager()->DeleteSelectedSelectionUnions());
    EXPECT_EQ(app.scripted.boxes.back().text,
              "Are you sure that you would like to delete this item?\n\n(Please note that this cannot be undone)");
    EXPECT_EQ(Tree()->GetChild(), nullptr);
    EXPECT_TRUE(MeshSelections(a).empty());
    // No answer is queued for this call: with nothing highlighted it returns false before asking.
    EXPECT_FALSE(Manager()->DeleteSelectedSelectionUnions());  // nothing highlighted
}

// Duplicating one per-mesh selection inserts its copy right after it and
// highlights only the copy; the next repair gives the copy a preset.
TEST_F(Presets, DuplicateAndRepair)
{
    TVX_Object* a = Add("A");
    SetVertexWeights(a->GetMesh(), {1, 0, 0.5f, 0, 0, 0});
    Manager()->CreateNewSelectionPreset("Arm");
    Manager()->CreateNewSelectionPreset("Leg");
    // Tells the manager which object's selection tree the next call should work on.
    app.Objects()->SetObjectContainingCurrentSelectionID(a->GetID());
    TVX_SelectionTreeGroup* tree = a->GetMesh()->GetSelectionTree();
    std::vector<TVX_Selection*> before = MeshSelections(a);
    tree->SelectItem(before[0]->GetID(), false, false);
    // Despite its name, this call copies the highlighted selection and removes nothing: two
    // selections become three. The copy takes index 1 and "Leg" moves to index 2, which is why the
    // renaming further down uses after[2].
    EXPECT_TRUE(Manager()->DeleteHighlightedSelections());
    std::vector<TVX_Selection*> after = MeshSelections(a);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_STREQ(after[1]->GetName(), "Arm Copy");
    EXPECT_EQ(after[1]->GetVSelect(2), 0.5f);
    EXPECT_TRUE(after[1]->MultiSelected());
    EXPECT_FALSE(after[0]->MultiSelected());
    EXPECT_EQ(app.messages.back(), "> Duplicated the selection 'Arm'");

    // A renamed selection leaves its preset and gets one of its own, in the
    // preset folder of its folder path.
    after[2]->SetName("%s", "Hand");
    auto* limbs = new TVX_SelectionTreeGroup();
    limbs->SetName("%s", "Limbs");
    tree->LinkChild(limbs);
    // Taken out of the root before being added to the folder, so that the selection is listed in
    // one place only.
    tree->ClearItem(after[2]);
    limbs->AddItem(after[2]);
    Manager()->CreateUnionsFromMissingSelections();
    ASSERT_NE(Preset("Arm Copy"), nullptr);
    // The repair empties the old preset but does not delete it, so the look-up still finds "Leg"
    // with no items.
    EXPECT_EQ(Preset("Leg")->GetItemCount(), 0);
    TVX_SelectionUnion* hand = Preset("Hand");
    ASSERT_NE(hand, nullptr);
    auto* group = dynamic_cast<TVX_TreeGroup*>(TVX_UtilityManager::FindGroupWhichContainsID(Tree(), hand->GetID()));
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->GetName(), "Limbs");
    // The mesh's folders then mirror the preset folders.
    Manager()->CleanupMeshSelectionGroupings();
    ASSERT_NE(tree->GetChild(), nullptr);
    EXPECT_STREQ(tree->GetChild()->GetName(), "Limbs");
    EXPECT_EQ(tree->GetChild()->Items().Count(), 1);
}

// A selection whose name differs from its preset's only in case stays in
// the preset and also gets one of its own (the look-up is exact).
TEST_F(Presets, CaseOfNamesInTheRepair)
{
    TVX_Object* a = Add("A");
    SetVertexWeights(a->GetMesh(), {1, 0, 0, 0, 0, 0});
    Manager()->CreateNewSelectionPreset("smile");
    MeshSelections(a)[0]->SetName("%s", "Smile");
    Manager()->CreateUnionsFromMissingSelections();
    // The two look-ups differ only in case and reach two separate presets. Each reports one item,
    // although only one mesh selection was stored.
    EXPECT_EQ(Preset("smile")->GetItemCount(), 1);
    ASSERT_NE(Preset("Smile"), nullptr);
    EXPECT_EQ(Preset("Smile")->GetItemCount(), 1);
}

}  // namespace
