#include "app/managers/TVX_ObjectManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppTestScene.h"
#include "support/ScopedPool.h"
#include "support/MemoryFile.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_MaterialManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMEvent.h"
#include "core/memory/KZMMemory.h"
#include "core/memory/KZMMemory.h"
#include "core/TVX_Text_IO.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMPolygonPointAllocator.h"
#include "render/raster/TVX_Layer.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "support/FreedHeapRun.h"

namespace {

std::vector<std::string> Names(TVX_Queue<TVX_Object*> queue)
{
    std::vector<std::string> names;
    for (; !queue.IsEmpty(); queue++) names.push_back(queue.Front()->GetName());
    return names;
}

struct Objects : testing::Test {
    // An object with a grid mesh of columns x rows quads.
    TVX_Object* Add(const char* name, int columns = 1, int rows = 1)
    {
        TVX_Object* object = app.AddObject(name);
        BuildGridMesh(*object->GetMesh(), columns, rows);
        return object;
    }
    void Select(TVX_Object* object, int vertex)
    {
        object->GetMesh()->SetVSelect(vertex, 1.0f);
        object->GetMesh()->OnSelectionChanged();
    }
    TVX_ObjectManager* Manager() { return app.Objects(); }
    AppFixture app;
};

// The queue filters, tested in order 4, 1, 2; folders' objects in pre-order.
TEST_F(Objects, QueuesFilterInPreOrder)
{
    TVX_Object* a = Add("A");
    TVX_TreeGroup* folder = Manager()->AddNewObjectFolder(nullptr);
    auto* b = new TVX_Object();
    b->SetName("%s", "B");
    b->SetMesh(TVX_CreateNewMesh(b));
    BuildGridMesh(*b->GetMesh(), 1, 1);
    folder->AddItem(b);
    TVX_Object* c = Add("C");  // a root item: listed before the folder's
    a->SetMultiSelected(true);
    b->SetMultiSelected(true);
    Select(a, 0);
    Select(c, 0);
    c->SetPropertyBool(TVX_CompletelyLockedProperty, true);
    struct Case {
        int flags;
        std::vector<std::string> names;
    };
    for (const Case& test : {Case{0, {"A", "C", "B"}}, Case{4, {"A", "B"}}, Case{1, {"A"}}, Case{2, {"A", "B"}},
                             Case{5, {"A"}}, Case{6, {"A", "B"}}}) {
        SCOPED_TRACE(test.flags);
        EXPECT_EQ(Names(Manager()->GetObjectQueue(test.flags)), test.names);
    }
    EXPECT_EQ(Manager()->GetObjectCount(), 3);
    Manager()->CreateNewObject();  // no mesh
    EXPECT_EQ(Manager()->GetObjectCount(), 4);
    EXPECT_EQ(Manager()->GetObjectCountForAction(false), 3);
    std::unique_ptr<KZMList<TVX_Mesh*>> meshes(Manager()->GetMeshList());
    EXPECT_EQ(meshes->Count(), 3);
}

TEST_F(Objects, NoObjectWithAMeshWarnsOnce)
{
    Manager()->CreateNewObject();
    EXPECT_EQ(Manager()->GetObjectCountForAction(true), 0);
    EXPECT_EQ(Manager()->GetObjectCountForAction(true), 0);
    EXPECT_EQ(app.messages, (std::vector<std::string>{"! There are no applicable objects to perform this action on."}));
}

// Setting the current object again redraws nothing and leaves the symmetry
// map alone; a new current object refreshes every shape.
TEST_F(Objects, CurrentObject)
{
    TVX_Object* a = Add("A");
    TVX_Object* b = Add("B");
    Manager()->SetCurrentObject(a);
    EXPECT_EQ(app.Symmetry()->activeMeshes, (std::vector<TVX_MeshRoot*>{a->GetMesh()}));
    const int changes = app.Viewports()->changes;
    Manager()->SetCurrentObject(a);
    EXPECT_EQ(app.Viewports()->changes, changes);
    EXPECT_EQ(app.Symmetry()->activeMeshes.size(), 1u);
    Manager()->SetCurrentObject(b);
    EXPECT_EQ(app.Viewports()->changes, changes + 2);  // OnShapeChanged for each object
    EXPECT_TRUE(a->IsCurrent());  // the earlier flag stays set
    EXPECT_EQ(Manager()->GetCurrentMesh(), b->GetMesh());
    // A stale id reads as none, and the selection holder falls back to the current object.
    Manager()->SetObjectContainingCurrentSelectionID(123456789);
    EXPECT_EQ(Manager()->GetObjectContainingCurrentSelection(), b);
    EXPECT_EQ(Manager()->GetObjectContainingCurrentSelectionID(), 0u);
    Manager()->GetObjectTree()->ClearItem(b);
    delete b;
    EXPECT_EQ(Manager()->GetCurrentObject(), nullptr);
    EXPECT_EQ(Manager()->GetCurrentObjectID(), 0u);
    Manager()->SetCurrentObject(nullptr);
    EXPECT_EQ(Manager()->GetCurrentObjectID(), 0u);
}

// The user's delete: a highlighted folder of three objects asks about four
// items; a map used only by deleted objects is offered, a shared one is not.
TEST_F(Objects, DeleteWithPromptsAsksAndOffersOnlyUnsharedMaps)
{
    TVX_MapManager* maps = app.Hub()->MapManager();
    TKZMMaterialMapSource* shared = maps->CreateMapSource();
    TKZMMaterialMapSource* own = maps->CreateMapSource();
    TVX_Object* kept = Add("Kept");
    TVX_TreeGroup* folder = Manager()->AddNewObjectFolder(nullptr);
    std::vector<TVX_Object*> doomed;
    for (const char* name : {"D1", "D2", "D3"}) {
        auto* object = new TVX_Object();
        object->SetName("%s", name);
        object->SetMesh(TVX_CreateNewMesh(object));
        BuildGridMesh(*object->GetMesh(), 1, 1);
        folder->AddItem(object);
        doomed.push_back(object);
    }
    auto bind = [&](TVX_Object* object, TKZMMaterialMapSource* source) {
        TKZMMaterialMap* binding = maps->GetMapFromSource(object->GetMesh(), source, true);
        object->GetMesh()->materials->Get(0)->GetChannelFromName("Color")->SetMapID(binding->GetID());
    };
    bind(kept, shared);
    bind(doomed[0], shared);
    bind(doomed[1], own);
    Manager()->SetCurrentObject(doomed[2]);
    Manager()->GetObjectTree()->UnhighlightItems();
    folder->SetMultiSelected(true);
    app.scripted.QueueAnswer(TOSAnswer::Yes);  // delete the items
    app.scripted.QueueAnswer(TOSAnswer::Yes);  // and the one map
    Manager()->DeleteHighlightedObjectsWithPrompts();
    ASSERT_EQ(app.scripted.boxes.size(), 2u);
    EXPECT_EQ(app.scripted.boxes[0].text, "Are you sure you want to delete the 4 selected items?");
    EXPECT_EQ(app.scripted.boxes[1].text,
              "Would you like to delete the 1 maps associated with this object (and not associated with any other "
              "objects)?");
    EXPECT_EQ(Names(Manager()->GetObjectQueue(0)), (std::vector<std::string>{"Kept"}));
    EXPECT_EQ(Manager()->GetObjectTree()->GetChild(), nullptr);
    KZMList<TKZMMaterialMapSource*> left = maps->GetMapList();
    ASSERT_EQ(left.Count(), 1);
    EXPECT_EQ(left[0], shared);
    EXPECT_FALSE(shared->MultiSelected());
    // The current object was deleted: the first one left becomes current.
    EXPECT_EQ(Manager()->GetCurrentObject(), kept);
}

TEST_F(Objects, DeleteWithPromptsRefusals)
{
    Add("A");
    struct Case {
        const char* name;
        bool highlightRoot;
        bool highlightObject;
        TOSAnswer answer;
        std::vector<std::string> messages;
        size_t boxes;
    };
    const std::vector<Case> cases = {
        {"root highlighted", true, false, TOSAnswer::Yes, {"! The main folder cannot be deleted."}, 0},
        {"nothing highlighted", false, false, TOSAnswer::Yes, {"! Please highlight at least one object or folder."}, 0},
        {"answered no", false, true, TOSAnswer::No, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.messages.clear();
        app.scripted.boxes.clear();
        Manager()->GetObjectTree()->UnhighlightItems();
        Manager()->GetObjectTree()->SetMultiSelected(c.highlightRoot);
        Manager()->GetObjectTree()->Items()[0]->SetMultiSelected(c.highlightObject);
        if (c.boxes) app.scripted.QueueAnswer(c.answer);
        Manager()->DeleteHighlightedObjectsWithPrompts();
        EXPECT_EQ(app.messages, c.messages);
        EXPECT_EQ(app.scripted.boxes.size(), c.boxes);
        if (c.boxes == 1) {
            EXPECT_EQ(app.scripted.boxes[0].text,
                      "Are you sure that you would like to delete this item?\n\n(Please note that this cannot be undone)");
        }
        EXPECT_EQ(Manager()->GetObjectCount(), 1);
        Manager()->GetObjectTree()->SetMultiSelected(false);
    }
    // Without prompts (the texture transfer's own delete) nothing is asked.
    __withPrompts = false;
    app.scripted.boxes.clear();
    Manager()->GetObjectTree()->Items()[0]->SetMultiSelected(true);
    Manager()->DeleteHighlightedObjectsWithPrompts();
    __withPrompts = true;
    EXPECT_TRUE(app.scripted.boxes.empty());
    EXPECT_EQ(Manager()->GetObjectCount(), 0);
    EXPECT_EQ(Manager()->GetCurrentObject(), nullptr);
}

TEST_F(Objects, FoldersAndDeletingEverything)
{
    Add("A");
    KZMEvents_Clean();
    TVX_TreeGroup* outer = Manager()->AddNewObjectFolder(nullptr);
    outer->SetCollapsed(true);
    Manager()->GetObjectTree()->SetCollapsed(true);
    TVX_TreeGroup* inner = Manager()->AddNewObjectFolder(outer);
    EXPECT_STREQ(inner->GetName(), "New Folder");
    EXPECT_TRUE(inner->MultiSelected());
    EXPECT_FALSE(outer->Collapsed());
    EXPECT_FALSE(Manager()->GetObjectTree()->Collapsed());
    EXPECT_EQ(inner->GetParent(), outer);
    Manager()->DeleteAllObjects();
    EXPECT_EQ(Manager()->GetObjectCount(), 0);
    EXPECT_EQ(Manager()->GetObjectTree()->GetChild(), nullptr);
}

// The world box of the visible vertices: half the diagonal after the
// display groups changed, the largest extent after a move.
TEST_F(Objects, WorldBox)
{
    TVX_Object* cube = Add("Cube");
    TVX_Mesh* mesh = cube->GetMesh();
    // The grid is the unit square at z 0; stretch it to a box of side 2 around 0.
    for (int v = 0; v < mesh->GetVertexCount(); ++v) {
        float* p = mesh->resolvedVertices.Element(v);
        p[0] = p[0] * 2 - 1;
        p[1] = p[1] * 2 - 1;
        p[2] = v % 2 ? 1.0f : -1.0f;
    }
    // ResolveVertices would copy the base back: set the base too.
    for (int v = 0; v < mesh->GetVertexCount(); ++v)
        for (int k = 0; k < 3; ++k) mesh->baseVertices.Element(v)[k] = mesh->resolvedVertices.Element(v)[k];
    Manager()->UpdateVisibleLayers();
    EXPECT_TRUE(Manager()->HasVisibleVertices);
    EXPECT_FLOAT_EQ(Manager()->WorldSize, std::sqrt(3.0f));
    EXPECT_FLOAT_EQ(Manager()->WorldCentre[0], 0.0f);
    Manager()->CalculateWorldDimensions();
    EXPECT_FLOAT_EQ(Manager()->WorldSize, 2.0f);

    // Moved: the centre stays where it was.
    for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->resolvedVertices.Element(v)[0] += 5.0f;
    Manager()->CalculateWorldDimensions();
    EXPECT_FLOAT_EQ(Manager()->WorldMin[0], 4.0f);
    EXPECT_FLOAT_EQ(Manager()->WorldCentre[0], 0.0f);

    // Every polygon hidden: the flat box.
    app.Layers()->GetDisplayGroup(0)->SetFlag(TVX_Layer_Hidden, true);
    Manager()->UpdateVisibleLayers();
    EXPECT_FALSE(Manager()->HasVisibleVertices);
    EXPECT_EQ(std::vector<float>(Manager()->WorldMin, Manager()->WorldMin + 3), (std::vector<float>{-1, -1, 1}));
    EXPECT_EQ(std::vector<float>(Manager()->WorldMax, Manager()->WorldMax + 3), (std::vector<float>{1, 1, 1}));
    EXPECT_FLOAT_EQ(Manager()->WorldSize, 1.4142135f);
    EXPECT_EQ(std::vector<float>(Manager()->WorldCentre, Manager()->WorldCentre + 3), (std::vector<float>{0, 0, 1}));
    Manager()->CalculateWorldDimensions();
    EXPECT_FLOAT_EQ(Manager()->WorldSize, 2.0f);  // no visible vertex: the box of side 2 at the origin
    EXPECT_EQ(Manager()->WorldCentre[2], 0.0f);

    Manager()->UseDefaultSettings();
    EXPECT_EQ(Manager()->WorldSize, 2.0f);
    EXPECT_EQ(Manager()->SceneScale, 1.0f);
}

TEST_F(Objects, ASingleVisibleVertexGivesABoxOfSideTwo)
{
    TVX_Object* object = Add("Point");
    TVX_Mesh* mesh = object->GetMesh();
    for (int v = 0; v < mesh->GetVertexCount(); ++v) {
        float* p = mesh->resolvedVertices.Element(v);
        p[0] = 3;
        p[1] = 4;
        p[2] = 5;
    }
    Manager()->CalculateWorldDimensions();
    EXPECT_EQ(std::vector<float>(Manager()->WorldMin, Manager()->WorldMin + 3), (std::vector<float>{2, 3, 4}));
    EXPECT_EQ(std::vector<float>(Manager()->WorldCentre, Manager()->WorldCentre + 3), (std::vector<float>{3, 4, 5}));
    EXPECT_EQ(Manager()->WorldSize, 2.0f);
}

// Hidden and locked flags from the groups, as a table over two groups in
// use on a 2 x 1 grid: polygon 0 in group 3, polygon 1 in none.
TEST_F(Objects, HiddenAndLockedFlagsFromTheDisplayGroups)
{
    struct Case {
        const char* name;
        bool hidden0, locked0, hidden3, locked3, inUse3;
        bool polygonHidden[2];
        bool polygonLocked[2];
        bool vertex0Locked;  // a corner of polygon 0 only
        bool completelyLocked;
    };
    const std::vector<Case> cases = {
        {"all shown and free", false, false, false, false, true, {false, false}, {false, false}, false, false},
        {"group 3 hidden", false, false, true, false, true, {true, false}, {false, false}, false, false},
        {"group 0 hidden, 3 shown", true, false, false, false, true, {false, true}, {false, false}, false, false},
        {"group 3 locked", false, false, false, true, true, {false, false}, {true, false}, true, false},
        // The polygons a free group frees keep their locked vertices.
        {"group 0 locked, 3 free", false, true, false, false, true, {false, false}, {false, true}, true, false},
        {"everything locked", false, true, false, true, true, {false, false}, {true, true}, true, true},
        {"group 3 not in use", false, false, true, true, false, {false, false}, {false, false}, false, false},
    };
    TVX_Object* object = Add("Grid", 2, 1);
    TVX_Mesh* mesh = object->GetMesh();
    mesh->GetPolygon(0).displayGroupFlags = 1u << 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVX_LayerManager* layers = app.Layers();
        layers->GetDisplayGroup(0)->SetFlag(TVX_Layer_Hidden, c.hidden0);
        layers->GetDisplayGroup(0)->Locked = c.locked0;
        layers->GetDisplayGroup(3)->SetFlag(TVX_Layer_Hidden, c.hidden3);
        layers->GetDisplayGroup(3)->Locked = c.locked3;
        layers->GetDisplayGroup(3)->SetEnabled(c.inUse3);
        mesh->SetVSelect(0, 1.0f);
        Manager()->UpdateLockedLayers();
        Manager()->UpdateVisibleLayers();
        for (int p = 0; p < 2; ++p) {
            EXPECT_EQ(mesh->IsPolyHidden(p), c.polygonHidden[p]) << p;
            EXPECT_EQ(mesh->IsPolyLocked(p), c.polygonLocked[p]) << p;
        }
        EXPECT_EQ((mesh->VertexFlags(0) & TKZMVertex_Locked) != 0, c.vertex0Locked);
        // Only a group's own lock takes the weight away.
        EXPECT_EQ(mesh->GetResolvedVSelect(0), c.locked3 && c.inUse3 && !c.locked0 ? 0.0f : 1.0f);
        EXPECT_EQ(object->PropertyBool(TVX_CompletelyLockedProperty), c.completelyLocked);
    }
}

// The locked marks of a figure-sized mesh are made in slices on the pool:
// the same marks on any pool size as the rules give them one by one (group
// 0's lock for every polygon and vertex, then each group in use that differs
// from group 0 locking or freeing its polygons, a locking group also locking
// their corners and taking their weight). The selected lists, which skip
// locked elements, stay valid when no mark changed.
TEST_F(Objects, LockedMarksAreTheRulesOnAnyPoolAndKeepTheListsWhenUnchanged)
{
    constexpr int kColumns = 200, kRows = 200;  // above two slices of marks
    TVX_Object* object = Add("Grid", kColumns, kRows);
    TVX_Mesh* mesh = object->GetMesh();
    for (int p = 0; p < mesh->GetPolygonCount(); ++p)
        mesh->GetPolygon(p).displayGroupFlags = (p % 3 == 0 ? 1u << 2 : 0u) | (p % 7 == 0 ? 1u << 4 : 0u);
    // Group 7 is in use but holds no polygon (as the system's locked group
    // on an import): its lock changes nothing.
    struct Case {
        const char* name;
        bool locked0, locked3, locked5, locked7;
    } cases[] = {{"nothing locked", false, false, false, false},
                 {"group 3 locks", false, true, false, false},
                 {"groups 3 and 5 lock", false, true, true, false},
                 {"group 0 locks, 5 frees", true, true, false, false},
                 {"only the empty group locks", false, false, false, true},
                 {"group 5 and the empty group lock", false, false, true, true}};
    TVX_LayerManager* layers = app.Layers();
    layers->GetDisplayGroup(3)->SetEnabled(true);
    layers->GetDisplayGroup(5)->SetEnabled(true);
    layers->GetDisplayGroup(7)->SetEnabled(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layers->GetDisplayGroup(0)->Locked = c.locked0;
        layers->GetDisplayGroup(3)->Locked = c.locked3;
        layers->GetDisplayGroup(5)->Locked = c.locked5;
        layers->GetDisplayGroup(7)->Locked = c.locked7;
        std::vector<bool> polygonLocked(static_cast<size_t>(mesh->GetPolygonCount()), c.locked0);
        std::vector<bool> vertexLocked(static_cast<size_t>(mesh->GetVertexCount()), c.locked0);
        for (int p = 0; p < mesh->GetPolygonCount(); ++p)
            for (const auto& [bit, locked] : {std::pair{1u << 2, c.locked3}, std::pair{1u << 4, c.locked5}}) {
                if (!(mesh->GetPolygon(p).displayGroupFlags & bit) || locked == c.locked0) continue;
                polygonLocked[static_cast<size_t>(p)] = locked;
                if (locked)
                    for (int k = 0; k < mesh->vGetPolyN(p); ++k) vertexLocked[static_cast<size_t>(mesh->vGetPolyV(p, k))] = true;
            }
        for (int slots : {1, 2, 8}) {
            SCOPED_TRACE(slots);
            ScopedPool pool(slots);
            for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->SetVSelect(v, v % 2 ? 1.0f : 0.0f);
            Manager()->UpdateLockedLayers();
            int wrong = 0;
            for (int p = 0; p < mesh->GetPolygonCount(); ++p)
                wrong += mesh->IsPolyLocked(p) != polygonLocked[static_cast<size_t>(p)];
            for (int v = 0; v < mesh->GetVertexCount(); ++v) {
                const bool locked = vertexLocked[static_cast<size_t>(v)];
                wrong += ((mesh->VertexFlags(v) & TKZMVertex_Locked) != 0) != locked;
                const bool weightTaken = locked && !c.locked0;
                wrong += mesh->GetResolvedVSelect(v) != (v % 2 && !weightTaken ? 1.0f : 0.0f);
            }
            EXPECT_EQ(wrong, 0);
            mesh->GetSelectedVertexCount();
            Manager()->UpdateLockedLayers();
            EXPECT_EQ(mesh->AreSelectedListsValid(), c.locked0 || (!c.locked3 && !c.locked5))
                << "only a group locking against group 0 takes its corners' weight again";
        }
    }
    // A change of a mark makes the lists again.
    layers->GetDisplayGroup(0)->Locked = false;
    layers->GetDisplayGroup(3)->Locked = false;
    layers->GetDisplayGroup(5)->Locked = false;
    Manager()->UpdateLockedLayers();
    mesh->GetSelectedVertexCount();
    layers->GetDisplayGroup(0)->Locked = true;
    Manager()->UpdateLockedLayers();
    EXPECT_FALSE(mesh->AreSelectedListsValid());
}

// The mesh an import settles keeps its lookups and normals when no polygon's
// hidden mark changes (the marks are set in slices on the pool, any of which
// may see the change), and makes them again when one does.
TEST_F(Objects, TheSettledMeshKeepsItsLookupsOnlyWhileNoHiddenMarkChanges)
{
    TVX_Object* object = Add("Grid", 200, 200);
    TVX_Mesh* mesh = object->GetMesh();
    mesh->GetPolygon(39999).displayGroupFlags = 1u << 2;  // the last slice's
    app.Layers()->GetDisplayGroup(3)->SetEnabled(true);
    for (int slots : {1, 8}) {
        SCOPED_TRACE(slots);
        ScopedPool pool(slots);
        app.Layers()->GetDisplayGroup(3)->SetFlag(TVX_Layer_Hidden, false);
        Manager()->UpdateVisibleLayers(mesh);
        mesh->GetVisibleVertexCount();
        const int passes = mesh->GetBuildCounts().normalPasses;
        Manager()->UpdateVisibleLayers(mesh);
        EXPECT_TRUE(mesh->AreVisibleLookupsValid());
        EXPECT_EQ(mesh->GetBuildCounts().normalPasses, passes);
        app.Layers()->GetDisplayGroup(3)->SetFlag(TVX_Layer_Hidden, true);
        Manager()->UpdateVisibleLayers(mesh);
        EXPECT_EQ(mesh->GetBuildCounts().normalPasses, passes + 1);
        EXPECT_TRUE(mesh->IsPolyHidden(39999));
        EXPECT_EQ(mesh->GetVisiblePolygonCount(), 39999) << "the lookups were made again";
    }
}

// The check before a brush acts informs once per kind and never refuses.
TEST_F(Objects, CheckAtAClickedPoint)
{
    TVX_Object* object = Add("Head");
    TVX_Mesh* mesh = object->GetMesh();
    TVX_Viewport* viewport = app.Viewports()->GetViewport(0);
    app.Viewports()->hitMesh = mesh;
    app.Viewports()->hitPolygon = 0;
    KZMEvents_Clean();
    Manager()->CheckObjectAtClickedPoint(viewport, 10, 10, true, false, true);
    ASSERT_EQ(app.messages.size(), 1u);
    EXPECT_EQ(app.messages[0], "> The object \"Head\" is does not have \"Color\" map applied to the material \"default\".");
    // Without the map check: the symmetry notice needs a mirrored polygon.
    app.messages.clear();
    Manager()->CheckObjectAtClickedPoint(viewport, 10, 10, false, false, true);
    EXPECT_TRUE(app.messages.empty());
    // No hit: nothing.
    app.Viewports()->hitMesh = nullptr;
    Manager()->CheckObjectAtClickedPoint(viewport, 10, 10, true, false, true);
    EXPECT_TRUE(app.messages.empty());
}

// The object tree's block: folders come back as object tree groups, every
// object with its mesh; an object block that yields no mesh is dropped.
TEST_F(Objects, TreeBlockRoundTrip)
{
    Add("Head", 2, 1);
    TVX_TreeGroup* folder = Manager()->AddNewObjectFolder(nullptr);
    folder->SetName("%s", "Props");
    auto* hat = new TVX_Object();
    hat->SetName("%s", "Hat");
    hat->SetMesh(TVX_CreateNewMesh(hat));
    BuildGridMesh(*hat->GetMesh(), 1, 1);
    folder->AddItem(hat);
    TextFileIndent = 0;
    std::string text = CaptureFile([&](FILE* file) { EXPECT_TRUE(Manager()->GetObjectTree()->SaveToStream_Text(file, false)); });
    ASSERT_EQ(text.rfind("objects\t", 0), 0u) << text.substr(0, 40);
    // An object without a mesh block inside the folder.
    const std::string empty = "\t\tobject\tEmpty\n\t\t{\n\t\t\tName\tEmpty\n\t\t}\n";
    const size_t folderEnd = text.rfind("\t}\n");
    ASSERT_NE(folderEnd, std::string::npos);
    text.insert(folderEnd, empty);

    TVX_ObjectTreeGroup tree;
    tree.SetName("%s", "Objects");
    BytesFile file(text);
    TVX_TextLineReader header;
    header.Read(file.get());
    tree.LoadFromStream_Text(file.get());
    std::vector<std::string> names;
    for (TVX_Thingy* item : tree.GetPreOrderList(true, true, false).items) names.push_back(item->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"Objects", "Head", "Props", "Hat"}));
    auto* props = dynamic_cast<TVX_ObjectTreeGroup*>(tree.GetChild());
    ASSERT_NE(props, nullptr);  // folders read back are object tree groups
    auto* readHat = dynamic_cast<TVX_Object*>(props->Items()[0]);
    ASSERT_NE(readHat, nullptr);
    ASSERT_NE(readHat->GetMesh(), nullptr);
    EXPECT_EQ(readHat->GetMesh()->GetPolygonCount(), 1);
}

// An object whose mesh block is refused (its counts cannot fit the data that
// follows, so the mesh stays empty) refuses the tree with a warning, as a
// damaged array does: no object without a surface joins it.
TEST_F(Objects, AnObjectWhoseMeshIsRefusedIsSkipped)
{
    Add("Head", 2, 1);
    Add("Hat", 1, 1);
    TextFileIndent = 0;
    std::string text = CaptureFile([&](FILE* file) { EXPECT_TRUE(Manager()->GetObjectTree()->SaveToStream_Text(file, false)); });
    const size_t count = text.find("\tvcount\t6\n");
    ASSERT_NE(count, std::string::npos);
    text.replace(count, 11, "\tvcount\t2000000000\n");

    TVX_ObjectTreeGroup tree;
    BytesFile file(text);
    TVX_TextLineReader header;
    header.Read(file.get());
    app.messages.clear();
    EXPECT_THROW(tree.LoadFromStream_Text(file.get()), std::runtime_error);
    EXPECT_TRUE(tree.Items().IsEmpty());
    ASSERT_FALSE(app.messages.empty());
    EXPECT_EQ(app.messages.back(), "! The object \"Head\" cannot be read: its mesh is missing or damaged");
}

}  // namespace

namespace {

std::vector<std::string> FolderNames(TVX_TopTreeGroup* tree)
{
    std::vector<std::string> names;
    for (TVX_TreeGroup* child = tree->GetChild(); child; child = child->GetNext()) names.push_back(child->GetName());
    return names;
}

}  // namespace

// The material tree lists each mesh's materials under a folder of its object:
// deleting objects takes their folders (and the links into their meshes) away
// at once, before anything walks the tree again.
TEST_F(Objects, DeletedObjectsLeaveTheMaterialTree)
{
    TVX_Object* kept = Add("Kept");
    TVX_Object* doomed = Add("Doomed");
    TVX_RebuildDisplayTrees();
    TVX_TopTreeGroup* materials = app.Hub()->MaterialManager()->GetMaterialTree();
    ASSERT_EQ(FolderNames(materials), (std::vector<std::string>{"Kept", "Doomed"}));

    Manager()->GetObjectTree()->UnhighlightItems();
    doomed->SetMultiSelected(true);
    Manager()->DeleteHighlightedObjects();
    // One object left: its materials stand in the tree without a folder.
    EXPECT_TRUE(FolderNames(materials).empty());
    EXPECT_EQ(materials->GetPreOrderList(false, true, false).Count(), kept->GetMesh()->materials->Count());
    app.Hub()->ClearHighlightedItems(nullptr);  // walks every highlight tree

    Manager()->DeleteAllObjects();
    EXPECT_TRUE(FolderNames(materials).empty());
}

// A deleted figure's memory goes back to the system at once: its polygon
// pool chunks and the free pages inside the worker threads' heaps.
// Deleting nothing leaves the pool alone.
TEST_F(Objects, DeletingAFigureGivesItsMemoryBack)
{
    Add("Kept");
    TVX_Object* doomed = Add("Doomed", 200, 99);  // 19,800 quads: with the other one, two chunks of the quads' pool
    ASSERT_EQ(PolyPointAllocator.GetPool(4)->GetChunkCount(), 2);
    Manager()->GetObjectTree()->UnhighlightItems();
    Manager()->DeleteHighlightedObjects();
    EXPECT_EQ(PolyPointAllocator.GetPool(4)->GetChunkCount(), 2) << "nothing was deleted";

    FreedHeapRun freed;
    doomed->SetMultiSelected(true);
    Manager()->DeleteHighlightedObjects();
    EXPECT_EQ(PolyPointAllocator.GetPool(4)->GetChunkCount(), 1) << "the kept object's chunk stays";
    if (FreedHeapRun::Meaningful()) {
        EXPECT_LT(freed.ResidentPages(), freed.Pages() / 10);
    }
}
