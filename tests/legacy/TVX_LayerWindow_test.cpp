// The layer window's operations menu and the manager window, built on a
// widget root of an application with its real display groups.
#include <memory>
#include <string>
#include <vector>

#include "LegacyFixture.h"
#include "app/TVX_LayerManager.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Menu.h"
#include "legacy/TVX_LayerWindow.h"
#include "legacy/TVX_ManagerNode.h"
#include "render/raster/TVX_Layer.h"

namespace {

class LayerWindowTest : public LegacyAppTest {
protected:
    void SetUp() override
    {
        LegacyAppTest::SetUp();
        layers = App->GetWorkerManager()->LayerManager();
    }

    // "caption command index" per entry, "-" for a line.
    static std::vector<std::string> Entries(TGui_Menu* menu)
    {
        std::vector<std::string> entries;
        for (TGui_Node* node = menu->firstChild; node; node = node->nextSibling) {
            if (!dynamic_cast<TGui_MenuText*>(node) || !node->clickEvent) {
                entries.push_back("-");
                continue;
            }
            const KZMEvent& event = *node->clickEvent;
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
        ASSERT_EQ(layers->GetDisplayGroup(c.group), layers->GetCurrentLayer());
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
    EXPECT_EQ(window->width, window->managerNode->width);
    EXPECT_EQ(window->height, window->managerNode->height);
    window->managerNode->CreateNewListItem(true, "Row", 0, false, false, false, nullptr, 0);
    ASSERT_EQ(1, window->managerNode->rowCount);
    window->Update();
    EXPECT_EQ(0, window->managerNode->rowCount);
    EXPECT_EQ(nullptr, window->managerNode->listNode->firstChild);
}

}  // namespace
