// The legacy manager tree's actions for rows it does not build (per-mesh
// selections and morphs, object properties, read-only boxes), run as the
// command queue runs a row's event: highlight clicks with Shift and Alt, the
// current morph, the right-click menus, and what each queues.
#include <memory>
#include <string>
#include <vector>

#include "LegacyFixture.h"
#include "app/managers/TVX_ObjectManager.h"
#include "core/KZMEvent.h"
#include "core/TOS.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Menu.h"
#include "legacy/TVX_LegacyFrontEnd.h"
#include "legacy/TVX_MainMenus.h"
#include "legacy/TVX_ManagerTreeActions.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TVX_TreeGroup.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_Selection.h"
#include "scene/TVX_SelectionUnion.h"

namespace {

class TreeActions : public LegacyAppTest {
protected:
    void SetUp() override
    {
        LegacyAppTest::SetUp();
        object = AddGridObject(1, 1);
        mesh = object->GetMesh();
        for (const char* name : {"Smile", "Frown", "Blink"}) {
            TVX_Morph* morph = mesh->CreateMorph(mesh->GetMorphTree());
            morph->SetName("%s", name);
            morphs.push_back(morph);
        }
        for (const char* name : {"Lips", "Brows", "Lids"}) {
            auto* selection = new TVX_Selection(mesh->GetVertexCount(), mesh->GetID());
            selection->SetName("%s", name);
            mesh->GetSelectionTree()->AddItem(selection);
            selections.push_back(selection);
        }
        ClearAll();
        commands.clear();
    }
    void TearDown() override
    {
        OS.SetShiftHeld(false);
        OS.SetAltHeld(false);
        frontEnd.reset();
        LegacyAppTest::TearDown();
    }

    TVX_ObjectManager* Objects() const { return App->GetWorkerManager()->ObjectManager(); }
    void ClearAll() { App->GetWorkerManager()->ClearHighlightedItems(nullptr); }
    // The highlight flags of the entries, in order.
    template <class T>
    static std::vector<int> Flags(const std::vector<T*>& entries)
    {
        std::vector<int> flags;
        for (T* entry : entries) flags.push_back(entry->MultiSelected() ? 1 : 0);
        return flags;
    }
    // An event as a selection or morph row of the object carries it.
    std::unique_ptr<KZMEvent> RowEvent(KZMEventFunc callback, TVX_Thingy* owner)
    {
        auto event = std::make_unique<KZMEvent>(callback, 0u, 0);
        event->SetOwner(owner);
        event->intParams[0] = static_cast<int>(object->GetID());
        event->intParams[2] = static_cast<int>(mesh->GetMorphTree()->GetID());
        return event;
    }
    // The front end's menus and a row under the root to pop them up at.
    void MakeMenus()
    {
        frontEnd = std::make_unique<TVX_LegacyFrontEnd>(root.get());
        row = root->AddNode("", 200, 16);
        row->x = 40;
        row->y = 120;
        row->UpdateAbsolutePosition();
    }
    static std::vector<std::string> Entries(TGui_Menu* menu)
    {
        std::vector<std::string> entries;
        for (TGui_Node* node = menu->firstChild; node; node = node->nextSibling)
            entries.push_back(dynamic_cast<TGui_MenuText*>(node) ? node->GetName() : "-");
        return entries;
    }

    TVX_Object* object = nullptr;
    TVX_Mesh* mesh = nullptr;
    std::vector<TVX_Morph*> morphs;
    std::vector<TVX_Selection*> selections;
    std::unique_ptr<TVX_LegacyFrontEnd> frontEnd;
    TGui_Node* row = nullptr;  // the root's
};

// Two profiles are equal when they are as long and agree flag by flag.
TEST_F(TreeActions, HighlightProfilesCompareCountAndEveryFlag)
{
    struct Case {
        const char* name;
        std::vector<int> a, b;
        bool equal;
    };
    const Case cases[] = {
        {"both empty", {}, {}, true},
        {"same flags", {1, 0, 1}, {1, 0, 1}, true},
        {"one flag differs", {1, 0, 1}, {1, 1, 1}, false},
        {"longer", {1, 0}, {1, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HighlightProfilesEqual(c.a, c.b), c.equal);
        EXPECT_EQ(HighlightProfilesEqual(c.b, c.a), c.equal);
    }
    // A tree's profile before and after a highlight changes.
    TVX_TopTreeGroup* tree = mesh->GetMorphTree();
    const std::vector<int> before = GetHighlightProfileFromGroup(tree);
    EXPECT_TRUE(HighlightProfilesEqual(before, GetHighlightProfileFromGroup(tree)));
    morphs[1]->SetMultiSelected(true);
    EXPECT_FALSE(HighlightProfilesEqual(before, GetHighlightProfileFromGroup(tree)));
}

TEST_F(TreeActions, ClickingAnObjectMakesItCurrent)
{
    TVX_Object* other = AddGridObject(1, 1);
    Objects()->SetCurrentObject(object);
    commands.clear();
    KZMEvent click(ClickObjectCB, other->GetID(), 0);
    EXPECT_TRUE(ClickObjectCB(&click));
    EXPECT_EQ(Objects()->GetCurrentObject(), other);
    EXPECT_EQ(commands, std::vector<int>{12016});
    KZMEvent gone(ClickObjectCB, 0u, 0);
    EXPECT_FALSE(ClickObjectCB(&gone));
    EXPECT_EQ(commands, std::vector<int>{12016});
}

// A selection row's click highlights in the mesh's own selection tree (the
// other trees cleared), Shift extends from the anchor and Alt flips; the
// object holds the current selection from then on.
TEST_F(TreeActions, ClickingASelectionHighlightsItInItsMesh)
{
    object->SetMultiSelected(true);
    EXPECT_TRUE(SelectSelectionCB(RowEvent(SelectSelectionCB, selections[0]).get()));
    EXPECT_EQ(Flags(selections), (std::vector<int>{1, 0, 0}));
    EXPECT_FALSE(object->MultiSelected()) << "the object tree's highlight is cleared";
    EXPECT_EQ(Objects()->GetObjectContainingCurrentSelectionID(), object->GetID());
    EXPECT_EQ(commands, std::vector<int>{12022});

    OS.SetShiftHeld(true);
    EXPECT_TRUE(OnClickingSelection(RowEvent(SelectSelectionCB, selections[2]).get(), false));
    EXPECT_EQ(Flags(selections), (std::vector<int>{1, 1, 1}));
    OS.SetShiftHeld(false);
    OS.SetAltHeld(true);
    EXPECT_TRUE(OnClickingSelection(RowEvent(SelectSelectionCB, selections[1]).get(), false));
    EXPECT_EQ(Flags(selections), (std::vector<int>{1, 0, 1}));
    OS.SetAltHeld(false);

    // A selection that is gone, or an object that is gone: nothing.
    commands.clear();
    std::unique_ptr<KZMEvent> stale = RowEvent(SelectSelectionCB, selections[1]);
    stale->ownerID = 0;
    EXPECT_FALSE(SelectSelectionCB(stale.get()));
    std::unique_ptr<KZMEvent> noObject = RowEvent(SelectSelectionCB, selections[1]);
    noObject->intParams[0] = 0;
    EXPECT_FALSE(SelectSelectionCB(noObject.get()));
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(Flags(selections), (std::vector<int>{1, 0, 1}));
}

// A plain click on a morph row makes the morph the mesh's current morph and
// the only highlighted one (1004 and a refresh queued); a Shift click only
// extends the highlight; a click that changes nothing queues nothing.
TEST_F(TreeActions, ClickingAMorphMakesItCurrentUnlessAModifierIsHeld)
{
    EXPECT_TRUE(SelectMorphCB(RowEvent(SelectMorphCB, morphs[1]).get()));
    EXPECT_EQ(mesh->GetCurrentMorphID(), morphs[1]->GetID());
    EXPECT_EQ(Flags(morphs), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(Objects()->GetObjectContainingCurrentSelectionID(), object->GetID());
    EXPECT_EQ(commands, (std::vector<int>{1004, 12022}));

    commands.clear();
    OS.SetShiftHeld(true);
    EXPECT_TRUE(SelectMorphCB(RowEvent(SelectMorphCB, morphs[2]).get()));
    OS.SetShiftHeld(false);
    EXPECT_EQ(Flags(morphs), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(mesh->GetCurrentMorphID(), morphs[1]->GetID());
    EXPECT_EQ(commands, std::vector<int>{12022});

    // Without making current, a highlighted morph clicked plainly stays as it is.
    commands.clear();
    EXPECT_TRUE(ClickOnMorphCB(RowEvent(SelectMorphCB, morphs[2]).get(), false));
    EXPECT_EQ(Flags(morphs), (std::vector<int>{0, 1, 1}));
    EXPECT_TRUE(commands.empty());
    // ... one that is not highlighted is highlighted alone, not made current.
    EXPECT_TRUE(ClickOnMorphCB(RowEvent(SelectMorphCB, morphs[0]).get(), false));
    EXPECT_EQ(Flags(morphs), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(mesh->GetCurrentMorphID(), morphs[1]->GetID());
    EXPECT_EQ(commands, std::vector<int>{12022});

    // The event's tree group must still exist.
    commands.clear();
    std::unique_ptr<KZMEvent> noGroup = RowEvent(SelectMorphCB, morphs[2]);
    noGroup->intParams[2] = 0;
    EXPECT_FALSE(SelectMorphCB(noGroup.get()));
    EXPECT_EQ(Flags(morphs), (std::vector<int>{1, 0, 0}));
    EXPECT_TRUE(commands.empty());
}

// A group row of the mesh's selection or morph tree: the group click, and
// the object holds the current selection.
TEST_F(TreeActions, GroupClicksInTheMeshTreesRecordTheObject)
{
    struct Case {
        const char* name;
        KZMEventFunc callback;
        TVX_TopTreeGroup* tree;
    };
    const Case cases[] = {
        {"selections", SelectSelectionGroupWithMultiSelectCB, mesh->GetSelectionTree()},
        {"morphs", SelectMorphGroupWithMultiSelectCB, mesh->GetMorphTree()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* folder = new TVX_TreeGroup;
        folder->SetName("%s", "Folder");
        c.tree->LinkChild(folder);
        Objects()->SetObjectContainingCurrentSelectionID(0);
        commands.clear();
        object->SetMultiSelected(true);
        KZMEvent click(c.callback, 0u, 0);
        click.idParams[0] = object->GetID();
        click.idParams[2] = folder->GetID();
        EXPECT_TRUE(c.callback(&click));
        EXPECT_TRUE(folder->MultiSelected());
        EXPECT_FALSE(object->MultiSelected());
        EXPECT_EQ(Objects()->GetObjectContainingCurrentSelectionID(), object->GetID());
        EXPECT_EQ(commands, std::vector<int>{12022});
        click.idParams[0] = 0;
        EXPECT_FALSE(c.callback(&click));
    }
}

// The read-only box: turning it on needs no question; turning it off asks
// first; with other morphs of the mesh highlighted it offers to do the same
// for them (and never touches another mesh's morphs).
TEST_F(TreeActions, ReadOnlyChangesAskAndSpreadToTheHighlightedMorphs)
{
    TVX_Object* second = AddGridObject(1, 1);
    TVX_Morph* elsewhere = second->GetMesh()->CreateMorph(second->GetMesh()->GetMorphTree());
    elsewhere->SetMultiSelected(true);
    morphs[0]->SetMultiSelected(true);
    morphs[1]->SetMultiSelected(true);
    const auto readOnly = [&] {
        std::vector<int> flags;
        for (TVX_Morph* morph : {morphs[0], morphs[1], morphs[2], elsewhere}) flags.push_back(morph->IsReadOnly() ? 1 : 0);
        return flags;
    };
    const char* const removeQuestion = "Are you sure that you want to remove the read-only status of this item?";
    const char* const allQuestion = "Would you like to do this for all of the highlighted items?";
    KZMEvent toggle(ReadOnlyChangedCB, morphs[0]->GetID(), 0);

    scripted.QueueAnswer(TOSAnswer::Yes);
    EXPECT_TRUE(ReadOnlyChangedCB(&toggle));
    EXPECT_EQ(readOnly(), (std::vector<int>{1, 1, 0, 0}));
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, allQuestion);
    EXPECT_EQ(commands, std::vector<int>{12022});

    scripted.QueueAnswer(TOSAnswer::No);  // keep it read-only
    EXPECT_TRUE(ReadOnlyChangedCB(&toggle));
    EXPECT_EQ(readOnly(), (std::vector<int>{1, 1, 0, 0}));
    ASSERT_EQ(scripted.boxes.size(), 2u);
    EXPECT_EQ(scripted.boxes[1].text, removeQuestion);

    scripted.QueueAnswer(TOSAnswer::Yes);
    scripted.QueueAnswer(TOSAnswer::No);  // only this one
    EXPECT_TRUE(ReadOnlyChangedCB(&toggle));
    EXPECT_EQ(readOnly(), (std::vector<int>{0, 1, 0, 0}));
    ASSERT_EQ(scripted.boxes.size(), 4u);
    EXPECT_EQ(scripted.boxes[2].text, removeQuestion);
    EXPECT_EQ(scripted.boxes[3].text, allQuestion);

    // No other morph of its mesh highlighted: no second question.
    morphs[0]->SetMultiSelected(false);
    morphs[1]->SetMultiSelected(false);
    KZMEvent alone(ReadOnlyChangedCB, morphs[2]->GetID(), 0);
    EXPECT_TRUE(ReadOnlyChangedCB(&alone));
    EXPECT_EQ(readOnly(), (std::vector<int>{0, 1, 1, 0}));
    EXPECT_EQ(scripted.boxes.size(), 4u);

    KZMEvent gone(ReadOnlyChangedCB, 0u, 0);
    EXPECT_FALSE(ReadOnlyChangedCB(&gone));
}

TEST_F(TreeActions, PropertiesMaterialAndLayerTogglesQueueARefresh)
{
    const bool shown = object->flag28;
    KZMEvent properties(ToggleObjectProperties, object->GetID(), 0);
    EXPECT_TRUE(ToggleObjectProperties(&properties));
    EXPECT_EQ(object->flag28, !shown);

    auto* material = new TKZMMaterial;
    mesh->materials->AddItem(material);
    const bool collapsed = material->Collapsed();
    KZMEvent expand(ExpandMaterialCB_foo, material->GetID(), 0);
    expand.intParams[0] = static_cast<int>(object->GetID());
    EXPECT_TRUE(ExpandMaterialCB_foo(&expand));
    EXPECT_EQ(material->Collapsed(), !collapsed);

    KZMEvent layers(ToggleLayersCollapsedCB, 0u, 0);
    EXPECT_TRUE(ToggleLayersCollapsedCB(&layers));
    EXPECT_EQ(commands, (std::vector<int>{12022, 12022, 12022}));

    // Owners that are gone change nothing and queue nothing.
    commands.clear();
    KZMEvent noObject(ToggleObjectProperties, material->GetID(), 0);
    EXPECT_FALSE(ToggleObjectProperties(&noObject));
    expand.intParams[0] = 0;
    EXPECT_FALSE(ExpandMaterialCB_foo(&expand));
    EXPECT_EQ(material->Collapsed(), !collapsed);
    EXPECT_TRUE(commands.empty());
}

// The right click on a selection row: a highlighted selection keeps every
// highlight, another is clicked first; then the short selection submenu
// pops up at the row.
TEST_F(TreeActions, RightClickOnASelectionPopsTheShortSubmenuUp)
{
    MakeMenus();
    TGui_Menu* menu = frontEnd->Menus()->selectionMenu;
    ASSERT_NE(menu, nullptr);
    const auto rightClick = [&](TVX_Selection* selection) {
        std::unique_ptr<KZMEvent> event = RowEvent(RightClickSelectCB, selection);
        event->SetDispatcher(row);
        event->x = 5;
        event->y = 3;
        return event;
    };
    selections[0]->SetMultiSelected(true);
    selections[1]->SetMultiSelected(true);
    EXPECT_TRUE(RightClickSelectCB(rightClick(selections[1]).get()));
    EXPECT_EQ(Flags(selections), (std::vector<int>{1, 1, 0}));
    EXPECT_TRUE(menu->visible);
    EXPECT_EQ(row, menu->popupOwner);
    EXPECT_EQ(45, menu->x);
    EXPECT_EQ(123, menu->y);
    EXPECT_EQ(Entries(menu), (std::vector<std::string>{"Create Selection Preset...", "Create Selection Folder...", "-",
                                                      "Apply Selection(s)", "Rename", "Replace Selection", "Delete",
                                                      "Duplicate"}));

    menu->Hide();
    EXPECT_TRUE(RightClickSelectCB(rightClick(selections[2]).get()));
    EXPECT_EQ(Flags(selections), (std::vector<int>{0, 0, 1}));
    EXPECT_TRUE(menu->visible);

    // The row gone: the click still counts, no popup.
    menu->Hide();
    std::unique_ptr<KZMEvent> orphan = rightClick(selections[0]);
    row->Unlink();
    delete row;
    EXPECT_TRUE(RightClickSelectCB(orphan.get()));
    EXPECT_EQ(Flags(selections), (std::vector<int>{1, 0, 0}));
    EXPECT_FALSE(menu->visible);
    // Without the menus: false.
    frontEnd.reset();
    EXPECT_FALSE(RightClickSelectCB(orphan.get()));
}

// The right click on a morph row: a highlighted morph keeps the highlights,
// another is highlighted alone without becoming current; the morph submenu
// pops up.
TEST_F(TreeActions, RightClickOnAMorphKeepsOrMakesTheHighlight)
{
    MakeMenus();
    TGui_Menu* menu = frontEnd->Menus()->morphMenu;
    const uint32_t current = mesh->GetCurrentMorphID();
    morphs[0]->SetMultiSelected(true);
    morphs[1]->SetMultiSelected(true);
    for (auto [clicked, flags] : {std::pair{1, std::vector<int>{1, 1, 0}}, {2, std::vector<int>{0, 0, 1}}}) {
        SCOPED_TRACE(clicked);
        menu->Hide();
        std::unique_ptr<KZMEvent> event = RowEvent(RightClickMorphCB, morphs[static_cast<size_t>(clicked)]);
        event->SetDispatcher(row);
        EXPECT_TRUE(RightClickMorphCB(event.get()));
        EXPECT_EQ(Flags(morphs), flags);
        EXPECT_EQ(mesh->GetCurrentMorphID(), current);
        EXPECT_TRUE(menu->visible);
        EXPECT_EQ(Entries(menu).front(), "Create New Morph...");
    }
}

}  // namespace
