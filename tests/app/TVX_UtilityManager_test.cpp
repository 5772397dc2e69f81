/*
 * Exercises the tree functions of the utility manager, its commands on objects, folders and
 * messages, and the map manager's naming and assignment of image maps. The tree tests call static
 * functions on small trees built by hand with AddFolder and AddItem, so they need no running
 * application. The remaining tests reach the managers through the hub of an AppFixture, change the
 * scene directly, call one command and then compare the tree, the mesh or the recorded messages
 * and boxes. Several commands bring a tree or a file name up to date only when called, so the call
 * has to follow the change to the scene.
 */
#include "app/managers/TVX_UtilityManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestScene.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_MaterialManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_Selection.h"
#include "scene/TVX_SelectionUnion.h"

namespace {

// Makes a folder and links it below the parent. The name goes in as an argument of "%s" because
// SetName takes a format string; a '%' in the name would otherwise be read as a format specifier.
TVX_TreeGroup* AddFolder(TVX_TreeGroup* parent, const char* name)
{
    auto* folder = new TVX_TreeGroup;
    folder->SetName("%s", name);
    parent->LinkChild(folder);
    return folder;
}

// The raw pointer is handed back so that a test can compare lookups against this very item, or
// delete it after taking it out of the tree.
TVX_Thingy* AddItem(TVX_TreeGroup* group, const char* name)
{
    auto* item = new TVX_Thingy;
    item->SetName("%s", name);
    group->AddItem(item);
    return item;
}

// Follows the sibling chain of the direct children only, so folders further down do not appear;
// the order of the result is the order in the tree.
std::vector<std::string> ChildNames(TVX_TreeGroup* group)
{
    std::vector<std::string> names;
    for (TVX_TreeGroup* child = group->GetChild(); child; child = child->GetNext()) names.push_back(child->GetName());
    return names;
}

// The index by name gives for every name what the search gives: the first
// in the search's order (a group's items, then the groups below it, then
// its next sibling), names alike but for the case of ASCII letters together.
TEST(TreeUtilities, TheIndexByNameFindsWhatTheSearchFinds)
{
    TVX_TopTreeGroup tree;
    TVX_TreeGroup* face = AddFolder(&tree, "Face");
    TVX_TreeGroup* lips = AddFolder(face, "Lips");
    TVX_TreeGroup* eyes = AddFolder(&tree, "Eyes");
    // Added first, yet not the one found: a group's own items come before those of the groups
    // below it, so "Smile" in Face wins over this one in Lips.
    AddItem(lips, "smile");
    AddItem(face, "Smile");
    AddItem(eyes, "SMILE");
    AddItem(eyes, "Blink");
    AddItem(&tree, "blink");
    AddItem(lips, "Lächeln");
    AddItem(eyes, "LäCHELN");
    AddItem(eyes, "LÄCHELN");
    const auto byName = TVX_UtilityManager::ThingiesByName(&tree);
    // Eight items fall into four keys: smile, blink and two spellings of lächeln. Only ASCII
    // letters are folded, so "LÄCHELN" does not share a key with "Lächeln", while "LäCHELN" does.
    // Folder names are not in the index.
    EXPECT_EQ(byName.size(), 4u);
    for (const char* name : {"SMILE", "smile", "Blink", "lächeln", "LÄCHELN", "Frown"}) {
        SCOPED_TRACE(name);
        // The name has to pass through NameKey first, since the index is keyed by the folded form;
        // a raw "SMILE" would miss its entry.
        const auto found = byName.find(TVX_UtilityManager::NameKey(name));
        // "Frown" is in neither, so a missing entry has to correspond to a null result of the
        // search.
        EXPECT_EQ(found == byName.end() ? nullptr : found->second, TVX_UtilityManager::FindThingyFromName(&tree, name));
    }
    EXPECT_STREQ(byName.at("smile")->GetName(), "Smile");
    EXPECT_STREQ(byName.at("blink")->GetName(), "blink");
}

TEST(TreeUtilities, PathsAndLookups)
{
    TVX_TopTreeGroup tree;
    tree.SetName("%s", "Morphs");
    TVX_TreeGroup* face = AddFolder(&tree, "Face");
    TVX_TreeGroup* lips = AddFolder(face, "Lips");
    TVX_Thingy* smile = AddItem(lips, "Smile");
    AddItem(&tree, "Blink");
    TVX_UtilityManager::SetGroupPaths(&tree);
    // An item carries the path of the group that holds it, ending in ':', whereas a folder's own
    // path already includes the folder itself.
    EXPECT_STREQ(smile->GetGroupPath(), "Morphs:Face:Lips:");
    EXPECT_STREQ(face->GetGroupPath(), "Morphs:Face:");
    // The first component is never compared; a path without ':' finds nothing.
    EXPECT_EQ(TVX_UtilityManager::GetGroupFromPath(&tree, "Anything:Face:lips:"), lips);
    // With nothing after the first component there is no step down, so the answer is the tree
    // itself.
    EXPECT_EQ(TVX_UtilityManager::GetGroupFromPath(&tree, "Whatever:"), &tree);
    EXPECT_EQ(TVX_UtilityManager::GetGroupFromPath(&tree, "Face"), nullptr);
    EXPECT_EQ(TVX_UtilityManager::FindThingyFromName(&tree, "SMILE"), smile);
    EXPECT_EQ(TVX_UtilityManager::FindGroupWhichContainsID(&tree, smile->GetID()), lips);
    // "Smile" was added earlier, but the items of the root come before those of its sub-groups.
    EXPECT_EQ(TVX_UtilityManager::GetFirstThingy(&tree)->GetName(), std::string("Blink"));
    lips->SetCollapsed(true);
    face->SetCollapsed(true);
    // False comes back although both folders are opened by the call, so the return value must not
    // be read as "something was expanded".
    EXPECT_FALSE(TVX_UtilityManager::UncollapseAllParentGroups(&tree, smile));
    EXPECT_FALSE(lips->Collapsed());
    EXPECT_FALSE(face->Collapsed());
    smile->SetMultiSelected(true);
    // Only the outer folder is closed, since Lips was opened above. A collapsed group anywhere
    // above the item is enough to take its highlight away.
    face->SetCollapsed(true);
    TVX_UtilityManager::UnMultiSelectAnyItemInCollapsedGroup(&tree);
    EXPECT_FALSE(smile->MultiSelected());
    // Removal only unlinks the item; it stays alive and belongs to the caller, hence the delete at
    // the end.
    TVX_UtilityManager::RemoveThingyFromTree(&tree, smile);
    EXPECT_TRUE(lips->Items().IsEmpty());
    delete smile;
}

// Rows of the manager list: a collapsed group's items are not shown there,
// its sub-groups are.
TEST(TreeUtilities, DisplayListRows)
{
    TVX_TopTreeGroup root;
    root.SetCollapsed(false);
    // The lookups compare these stored row numbers instead of counting rows. That is why the cases
    // below can collapse the folder and still find "Nested" at row 4.
    root.SetDisplayListIndex(0);
    TVX_Thingy* top = AddItem(&root, "Top");
    top->SetDisplayListIndex(1);
    TVX_TreeGroup* folder = AddFolder(&root, "Folder");
    folder->SetDisplayListIndex(2);
    TVX_Thingy* inside = AddItem(folder, "Inside");
    inside->SetDisplayListIndex(3);
    TVX_TreeGroup* nested = AddFolder(folder, "Nested");
    nested->SetDisplayListIndex(4);
    struct Case {
        int row;
        bool collapsed;
        TVX_Thingy* thing;
        TVX_TreeGroup* group;
    };
    // Each case gives the row, whether "Folder" is collapsed, the expected thing and the expected
    // group. For an item the group is the one holding it; for a folder's row it is that folder
    // itself.
    for (const Case& c : {Case{0, false, &root, &root}, Case{1, false, top, &root}, Case{2, false, folder, folder},
                          Case{3, false, inside, folder}, Case{4, false, nested, nested},
                          Case{3, true, nullptr, nullptr}, Case{4, true, nested, nested},
                          Case{9, false, nullptr, nullptr}}) {
        SCOPED_TRACE(c.row);
        folder->SetCollapsed(c.collapsed);
        EXPECT_EQ(TVX_UtilityManager::GetThingyFromDisplayListIndex(&root, c.row), c.thing);
        EXPECT_EQ(TVX_UtilityManager::GetGroupNodeFromDisplayListIndex(&root, c.row), c.group);
    }
    folder->SetCollapsed(false);
    // Row 3 is "Inside", which can be reached only while its folder is open. Deleting it does not
    // shift the stored numbers, so row 2 still means "Folder" further down.
    TVX_UtilityManager::DeleteItemOrGroupFromTree(&root, 3);
    EXPECT_TRUE(folder->Items().IsEmpty());
    TVX_UtilityManager::DeleteItemOrGroupFromTree(&root, 0);  // the root stays
    // Takes "Nested" along with its parent folder; "Top" is an item of the root and remains.
    TVX_UtilityManager::DeleteItemOrGroupFromTree(&root, 2);
    EXPECT_EQ(root.GetChild(), nullptr);
    EXPECT_EQ(root.Items().Count(), 1);
}

// "A" and "a" compare as equal because letter case is ignored, so they must keep the order in
// which they were linked, and both move ahead of "b". The items of the group are sorted as well.
TEST(TreeUtilities, SortingKeepsEqualNamesInOrder)
{
    TVX_TopTreeGroup tree;
    TVX_TreeGroup* lowerB = AddFolder(&tree, "b");
    TVX_TreeGroup* upperA = AddFolder(&tree, "A");
    TVX_TreeGroup* lowerA = AddFolder(&tree, "a");
    AddItem(&tree, "zeta");
    AddItem(&tree, "Alpha");
    TVX_UtilityManager::SortTreeGroupsByNames(&tree, true, true);
    EXPECT_EQ(tree.GetChild(), upperA);
    EXPECT_EQ(upperA->GetNext(), lowerA);
    EXPECT_EQ(lowerA->GetNext(), lowerB);
    EXPECT_STREQ(tree.Items()[0]->GetName(), "Alpha");
}

// GoogleTest builds a new fixture object for each test, so objects, messages and boxes recorded in
// one test are not seen by the next.
struct Utility : testing::Test {
    TVX_UtilityManager* Manager() const { return app.Hub()->UtilityManager(); }
    AppFixture app;
};

// A new folder goes into the group of the one selected manager item, else to
// the top of the tree; it alone is highlighted, expanded into view.
// Morphs and selections that do not fit their mesh are resized: selections
// by their type, to the vertex or the polygon count.
TEST_F(Utility, MorphAndSelectionSizes)
{
    TVX_Object* object = app.AddObject("Grid");
    TVX_Mesh* mesh = object->GetMesh();
    BuildGridMesh(*mesh, 2, 1);  // 6 vertices, 2 polygons
    TVX_Morph* morph = mesh->CreateMorph(mesh->GetMorphTree());
    mesh->BeginUsingMorph(morph);
    // The morph is made too short (4 of 6) and the selections below too long (9), so both growing
    // and shrinking are covered. The count is changed between BeginUsingMorph and EndUsingMorph.
    morph->SetVCount(4);
    mesh->EndUsingMorph(morph);
    auto* vertices = new TVX_Selection(9, mesh->GetID());
    auto* polygons = new TVX_Selection(9, mesh->GetID());
    polygons->SetSelectionType(eSelectionType_Polygons);
    mesh->GetSelectionTree()->AddItem(vertices);
    mesh->GetSelectionTree()->AddItem(polygons);
    TVX_UtilityManager::EnforceMorphAndSelectionSizes();
    EXPECT_EQ(morph->GetVCount(), 6);
    EXPECT_EQ(vertices->GetVCount(), 6);
    EXPECT_EQ(polygons->GetVCount(), 2);
}

TEST_F(Utility, NewFolder)
{
    TVX_TopTreeGroup* tree = Manager()->GetGroupTree();
    TVX_TreeGroup* sub = AddFolder(tree, "Sub");
    TVX_Thingy* inside = AddItem(sub, "Inside");
    TVX_Thingy* top = AddItem(tree, "Top");
    inside->SetMultiSelected(true);
    sub->SetCollapsed(true);
    // Selected by ID here and by pointer further down; both forms have to lead to the group that
    // holds the item.
    Manager()->AddSelectedManagerItem(inside->GetID());
    TVX_TreeGroup* folder = Manager()->CreateNewFolderInManager(tree);
    EXPECT_EQ(folder->GetParent(), sub);
    EXPECT_STREQ(folder->GetName(), "New Folder");
    EXPECT_TRUE(folder->MultiSelected());
    EXPECT_FALSE(inside->MultiSelected());
    EXPECT_FALSE(sub->Collapsed());
    Manager()->AddSelectedManagerItem(top);
    EXPECT_EQ(Manager()->CreateNewFolderInManager(tree)->GetParent(), tree);
    Manager()->ClearSelectedManagerItems();
    Manager()->AddSelectedManagerItem(999999999u);  // names nothing: not kept
    EXPECT_TRUE(Manager()->GetSelectedManagerItems().empty());
    // The items are let go without being deleted, so the test frees them itself. Deleting them
    // first would leave the tree with dangling pointers.
    tree->ClearAllItemsInTree();
    delete inside;
    delete top;
}

// One object: its groups at the top of the tree; two: a folder per object,
// named after it, renamed with it, gone with it.
TEST_F(Utility, SpecialSubFolders)
{
    TVX_Object* head = app.AddObject("Head");
    BuildGridMesh(*head->GetMesh(), 1, 1);
    // A fresh list makes "neck" the only group, so the item count checked below is exactly one.
    head->GetMesh()->groups = std::make_unique<TKZMGroup2List>();
    auto* group = new TKZMGroup2;
    group->SetName("%s", "neck");
    head->GetMesh()->groups->AddItem(group);
    TVX_TopTreeGroup* tree = Manager()->GetGroupTree();
    Manager()->UpdateSpecialSubFolders();
    EXPECT_EQ(tree->GetChild(), nullptr);
    ASSERT_EQ(tree->Items().Count(), 1);
    // The tree refers to the mesh's own group object, not to a copy, so highlighting or renaming
    // it in the manager reaches the mesh as well.
    EXPECT_EQ(tree->Items()[0], group);

    TVX_Object* hat = app.AddObject("Hat");
    BuildGridMesh(*hat->GetMesh(), 1, 1);
    // The second object switches the layout: the groups move from the top of the tree into a
    // folder for their object, which leaves the top without items.
    Manager()->UpdateSpecialSubFolders();
    EXPECT_EQ(ChildNames(tree), (std::vector<std::string>{"Head", "Hat"}));
    EXPECT_TRUE(tree->Items().IsEmpty());
    EXPECT_EQ(tree->GetChild()->Items().Count(), 1);
    EXPECT_TRUE(tree->GetChild()->PropertyBool("NO_RENAME"));
    hat->SetName("%s", "Cap");
    Manager()->UpdateSpecialSubFolders();
    EXPECT_EQ(ChildNames(tree), (std::vector<std::string>{"Head", "Cap"}));
    // The object has to leave the object tree before it is deleted, otherwise the tree would keep
    // a pointer to freed memory.
    app.Objects()->GetObjectTree()->Items().Remove(hat);
    delete hat;
    // Added before the next update, so there are two objects again, just as at the last one.
    // Comparing the number of folders with the number of objects would not notice the exchange.
    TVX_Object* third = app.AddObject("Third");
    BuildGridMesh(*third->GetMesh(), 1, 1);
    Manager()->UpdateSpecialSubFolders();
    EXPECT_EQ(ChildNames(tree), (std::vector<std::string>{"Head", "Third"}));
}

TEST_F(Utility, DescriptionsHintsAndChoices)
{
    TVX_Object* head = app.AddObject("Head");
    TVX_Object* hat = app.AddObject("Hat");
    for (TVX_Object* object : {head, hat}) BuildGridMesh(*object->GetMesh(), 1, 1);
    // With the first flag off, both objects count. With it on, nothing applies until "Head" is
    // highlighted, and a single object is then named instead of counted.
    Manager()->PrintDescriptionForAction("Smooth", false, false, false);
    Manager()->PrintDescriptionForAction("Smooth", true, false, false);
    head->SetMultiSelected(true);
    Manager()->PrintDescriptionForAction("Smooth", true, false, false);
    EXPECT_EQ(app.messages, (std::vector<std::string>{"> Smooth for 2 objects",
                                                      "> There are no applicable objects to perform this action on.",
                                                      "> Smooth for the object \"Head\""}));
    bool highlighted = false, current = false;
    EXPECT_TRUE(Manager()->CheckForAllCurrentOrMultiSelectedObjects(highlighted, current, nullptr, true, "none"));
    EXPECT_TRUE(highlighted);
    head->SetMultiSelected(false);
    // Drops the earlier lines so that the comparison below sees only the warning of the failed
    // check.
    app.messages.clear();
    EXPECT_FALSE(Manager()->CheckForAllCurrentOrMultiSelectedObjects(highlighted, current, nullptr, true, "Pick one"));
    EXPECT_EQ(app.messages, (std::vector<std::string>{"! Pick one"}));

    EXPECT_EQ(TVX_UtilityManager::GetChannelHint("Glossy"),
              "Glossy\nYou may paint on this channel, however it's effects will not show up in Tarvix's renderer.");
    // The lookup ignores letter case: "color" gets the text of "Color". The 14 characters are the
    // 13 of "Color Channel" and the line break.
    EXPECT_EQ(TVX_UtilityManager::GetChannelHint("color").substr(0, 14), "Color Channel\n");
}

TEST_F(Utility, HeaderMessageOpensAnAction)
{
    Manager()->SetupMainUndoMessage("Grow Selection");
    TVX_Undo_Node* header = app.Hub()->UndoManager()->PeekLastUndoNode();
    // A fatal check, because the lines below dereference the node.
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->kind, 1000);
    EXPECT_STREQ(header->message, "Grow Selection");
}

// --- The map manager's own operations ---

TEST_F(Utility, NewImageMaps)
{
    TVX_MapManager* maps = app.Hub()->MapManager();
    TKZMMaterialMapSource* made = maps->CreateNewImageMap("Face.tga", 6, 4);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetName(), "Face.tga");
    EXPECT_EQ(made->GetWidth(), 6);
    EXPECT_EQ(made->GetHeight(), 4);
    EXPECT_TRUE(made->MultiSelected());
    // 6 x 4 pixels of three bytes make 72 bytes, so index 71 is the last one; its value shows that
    // the fill reaches the end of the buffer.
    EXPECT_EQ(made->GetPixels()[6 * 4 * 3 - 1], 255);
    EXPECT_EQ(maps->GetMapSourceFromIndex(0), made);
    // With one map in the list only index 0 is valid; an index past the end or below zero gives
    // null.
    EXPECT_EQ(maps->GetMapSourceFromIndex(1), nullptr);
    EXPECT_EQ(maps->GetMapSourceFromIndex(-1), nullptr);

    // A refused name returns null and puts up a message box, and the boxes are checked in the
    // order of these two calls.
    EXPECT_EQ(maps->CreateNewImageMap("face.png", 6, 4), nullptr);  // compared without extensions
    EXPECT_EQ(maps->CreateNewImageMap("Other.jpeg", 6, 4), nullptr);
    ASSERT_EQ(app.scripted.boxes.size(), 2u);
    EXPECT_EQ(app.scripted.boxes[0].text, "The name \"face.png\" is already in use. Please choose a unique name.");
    EXPECT_EQ(app.scripted.boxes[1].text,
              "The extension \"jpeg\" is not a supported file format. Please choose one of the following...\n"
              "PNG, BMP, JPG, TGA, TIF");
}

TEST_F(Utility, ChannelMapFileNames)
{
    TVX_MapManager* maps = app.Hub()->MapManager();
    TVX_Object* head = app.AddObject("Head");
    BuildGridMesh(*head->GetMesh(), 1, 1);
    head->GetMesh()->materials = std::make_unique<TKZMMaterialList>();
    auto* material = new TKZMMaterial;
    head->GetMesh()->materials->AddItem(material);
    TKZMMaterialMapSource* map = maps->CreateMapSource();
    map->SetName("%s", "Face.TGA");
    // The directory and the name differ from the map's own name on purpose: the update keeps
    // "out/" and replaces "Old.png" with "Face.TGA", in the map and in both channels that use it.
    map->SetMapFileName("out/Old.png");
    maps->AssignMapToMaterialChannel(head->GetMesh(), map, material, "Color");
    // The channel is found regardless of letter case, and a second use of the same map adds no
    // second entry to the mesh's map list.
    maps->AssignMapToMaterialChannel(head->GetMesh(), map, material, "bump");
    EXPECT_EQ(head->GetMesh()->materialMaps->Count(), 1);
    maps->UpdateAllChannelMapFileNames();
    EXPECT_STREQ(map->GetMapFileName(), "out/Face.TGA");
    EXPECT_STREQ(material->GetChannelFromName("Color")->GetMapFileName(), "out/Face.TGA");
    EXPECT_STREQ(material->GetChannelFromName("Bump")->GetMapFileName(), "out/Face.TGA");
    // An unknown channel name raises an exception here instead of being skipped silently.
    EXPECT_THROW(maps->AssignMapToMaterialChannel(head->GetMesh(), map, material, "Shine"), std::exception);
}

}  // namespace
