// The layer window's operations menu and the manager window, built on a
// widget root of an application with its real display groups.
#include <memory>
#include <string>
#include <vector>

#include "LegacyFixture.h"
#include "app/managers/TVX_LayerManager.h"
#include "glkit/TGui_CollapsiblePanel.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Menu.h"
#include "legacy/TVX_LayerWindow.h"
#include "legacy/TVX_ManagerNode.h"
#include "mesh/TVX_TreeGroup.h"
#include "render/raster/TVX_Layer.h"

namespace {

// Adds the application's layer manager to the fixture, along with a way to read a menu back as
// text that can be compared in one step.
class LayerWindowTest : public LegacyAppTest {
protected:
    void SetUp() override
    {
        LegacyAppTest::SetUp();
        // Can be fetched only after the base SetUp, which provides the application. The pointer is
        // borrowed and is never deleted here.
        layers = App->GetWorkerManager()->LayerManager();
    }

    // "caption command index" per entry, "-" for a line.
    static std::vector<std::string> Entries(TGui_Menu* menu)
    {
        std::vector<std::string> entries;
        for (TGui_Node* node = menu->firstChild; node; node = node->nextSibling) {
            // A node that is no menu text, or has no click event, counts as a line. The check also
            // protects the dereference of clickEvent below.
            if (!dynamic_cast<TGui_MenuText*>(node) || !node->clickEvent) {
                entries.push_back("-");
                continue;
            }
            const KZMEvent& event = *node->clickEvent;
            // A text entry becomes, for instance, "Select Display Group(s) 8009 -1": caption,
            // command 8009, index -1.
            entries.push_back(std::string(node->GetName()) + " " + std::to_string(event.GetCommand()) + " " +
                              std::to_string(event.GetIndex()));
        }
        return entries;
    }

    TVX_LayerManager* layers = nullptr;
};

TEST_F(LayerWindowTest, TheOperationsMenuFollowsTheCurrentDisplayGroup)
{
    auto* window = new TVX_LayerWindow(root.get());
    ASSERT_NE(window->operationsMenu, nullptr);
    const std::vector<std::string> selectOnly = {"Select Display Group(s) 8009 -1",
                                                 "Unselect Display Group(s) 8010 -1"};
    struct Case {
        const char* name;
        int group;
        std::vector<std::string> entries;
    };
    // Only the user's group gets the full menu. Its first two entries carry the group number 3 as
    // their index, while the object and select entries carry -1. Groups 0, 30 and 31 are left with
    // the two select entries.
    const Case cases[] = {
        {"all polygons", 0, selectOnly},
        {"a group of the user's", 3,
         {"Add Selection to Display Group(s) 8005 3", "Remove Selection from Display Group(s) 8006 3", "-",
          "Add Object(s) to Display Group(s) 8007 -1", "Remove Object(s) from Display Group(s) 8008 -1", "-",
          "Select Display Group(s) 8009 -1", "Unselect Display Group(s) 8010 -1"}},
        {"the hidden group", 30, selectOnly},
        {"the locked group", 31, selectOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layers->GetDisplayGroup(c.group)->SetEnabled(true);
        layers->ChangeLayer(c.group, false);
        // Makes sure the change of group took effect; otherwise the menu would be checked against
        // the wrong group.
        ASSERT_EQ(layers->GetDisplayGroup(c.group), layers->GetCurrentLayer());
        // The same menu is set up again for each case, so old entries have to go first: from the
        // second case to the third it shrinks from eight entries to two.
        window->SetupOperationsMenu();
        EXPECT_EQ(c.entries, Entries(window->operationsMenu));
    }
}

TEST_F(LayerWindowTest, TheManagerWindowIsFilledByItsNode)
{
    auto* window = new TVX_ManagerWindow(root.get());
    EXPECT_STREQ("Manager", window->GetName());
    ASSERT_NE(window->titleBar, nullptr);
    EXPECT_FALSE(window->titleBar->closeButton->visible);
    ASSERT_NE(window->managerNode, nullptr);
    EXPECT_EQ(window, window->managerNode->parent);
    window->SetSize(300, 250);
    window->UpdateSize_SecondPass();
    // Compared with the window's own size and not with 300 x 250, since the rule is that the node
    // fills the window, whatever size that turns out to be.
    EXPECT_EQ(window->width, window->managerNode->width);
    EXPECT_EQ(window->height, window->managerNode->height);
    // Puts a row in by hand, so that the zero after Update proves the list was emptied and had not
    // merely started out empty.
    window->managerNode->CreateNewListItem(true, "Row", 0, false, false, false, nullptr, 0);
    ASSERT_EQ(1, window->managerNode->rowCount);
    window->Update();
    EXPECT_EQ(0, window->managerNode->rowCount);
    EXPECT_EQ(nullptr, window->managerNode->listNode->firstChild);
}

// Preparing a panel for new rows: as wide as the window, no rows left.
TEST_F(LayerWindowTest, PreProcessingAPanelEmptiesItToTheWindowsWidth)
{
    auto* window = new TVX_LayerWindow(root.get());
    // The window's 260 and the panel's 90 differ on purpose: finding 260 afterwards shows that the
    // width was taken from the window.
    window->width = 260;
    TGui_CollapsiblePanel* panel = CreateLayerPanel("Display Groups", window);
    panel->width = 90;
    panel->AddNode("", 10, 10);
    panel->AddNode("", 10, 10);
    ASSERT_NE(panel->firstChild, nullptr);
    PreProcessLayerPanel(panel, window);
    EXPECT_EQ(panel->width, 260);
    // The rows are the panel's children and must all be gone, while the toggle button is held
    // apart from them and has to survive.
    EXPECT_EQ(panel->firstChild, nullptr);
    EXPECT_NE(panel->toggleButton, nullptr) << "the panel's own controls stay";
}

// The tree walks: the first highlighted entry of a group and the groups
// after it (a highlighted group before its items, its items before its
// sub-groups), and clearing every highlight there.
TEST_F(LayerWindowTest, TreeWalksFindAndClearTheHighlight)
{
    // top: [t]; under it first: [f1, f2] with sub-group inner: [i]; then second: [s]
    auto top = std::make_unique<TVX_TopTreeGroup>();
    const auto item = [](TVX_TreeGroup* group, const char* name) {
        auto* thing = new TVX_Thingy;
        thing->SetName("%s", name);
        group->AddItem(thing);
        return thing;
    };
    const auto sub = [](TVX_TreeGroup* parent, const char* name) {
        auto* group = new TVX_TreeGroup;
        group->SetName("%s", name);
        parent->LinkChild(group);
        return group;
    };
    TVX_Thingy* t = item(top.get(), "t");
    TVX_TreeGroup* first = sub(top.get(), "first");
    TVX_Thingy* f1 = item(first, "f1");
    TVX_Thingy* f2 = item(first, "f2");
    TVX_TreeGroup* inner = sub(first, "inner");
    TVX_Thingy* i = item(inner, "i");
    TVX_TreeGroup* second = sub(top.get(), "second");
    TVX_Thingy* s = item(second, "s");
    // Groups stand in this list beside their items because they carry the same highlight flag. The
    // order matters: the flags compared at the end are read by position.
    const std::vector<TVX_Thingy*> all = {t, first, f1, f2, inner, i, second, s};

    struct Case {
        const char* name;
        std::vector<TVX_Thingy*> highlighted;
        const char* found;  // from `first`
    };
    // Every search starts at `first`. With i and s highlighted, it passes first, f1 and f2, goes
    // down into inner and stops at i, before second is reached. With only t highlighted it finds
    // nothing, because it does not climb to the parent.
    const Case cases[] = {
        {"nothing", {}, nullptr},
        {"a following group's item", {s}, "s"},
        {"a sub-group's item before a following group's", {i, s}, "i"},
        {"the group's own item first", {f2, i}, "f2"},
        {"the group itself before its items", {first, f1}, "first"},
        {"a highlighted sub-group", {inner, s}, "inner"},
        {"the parent's item is not looked at", {t}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the highlights of the previous case, which could otherwise be found first.
        for (TVX_Thingy* entry : all) entry->SetMultiSelected(false);
        for (TVX_Thingy* entry : c.highlighted) entry->SetMultiSelected(true);
        TVX_Thingy* found = GetSelectedTreeItem(first);
        // EXPECT_STREQ takes two null pointers as equal, so the cases that expect nothing need no
        // branch of their own.
        EXPECT_STREQ(found ? found->GetName() : nullptr, c.found);
    }
    EXPECT_EQ(GetSelectedTreeItem(nullptr), nullptr);

    for (TVX_Thingy* entry : all) entry->SetMultiSelected(true);
    // Clearing covers the same ground as the search: first with its items and sub-group, then
    // second with its item. Only t, at position 0, keeps its flag.
    ClearSelectedTreeItems(first);
    std::vector<int> flags;
    for (TVX_Thingy* entry : all) flags.push_back(entry->MultiSelected() ? 1 : 0);
    EXPECT_EQ(flags, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0})) << "all but the parent's own item";
    // A null group is accepted here as in the search; the call only has to return.
    ClearSelectedTreeItems(nullptr);
}

}  // namespace
