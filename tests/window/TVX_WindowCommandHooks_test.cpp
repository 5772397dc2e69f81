// The viewport commands reach the GL main window's panels through the hooks
// the composition root installs: by panel id, by viewport, flashing, and the
// full-window panel of command 7036; the panels' orientation menu that 7005
// rebuilds as it opens, its label, and the display-mode menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WindowFixture.h"
#include "commands/TVX_CommandHooks.h"
#include "core/KZMEvent.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_ListBox.h"
#include "glkit/TGui_Menu.h"
#include "render/raster/TVX_Viewport.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_ViewportPanel.h"
#include "window/TVX_WindowCommandHooks.h"

namespace {

// A flat copy of one menu row, so a whole menu can be compared as a list. The defaults are those
// of a plain enabled row without a command, so an expected title or separator needs no more than
// its text, as in {"Orientation"}.
struct Item {
    std::string text;
    int command = -1;  // -1: none
    uint32_t owner = 0;
    int first = 0;     // integer parameter 0
    bool checked = false;
    bool enabled = true;
    bool operator==(const Item& other) const
    {
        return text == other.text && command == other.command && owner == other.owner && first == other.first &&
               checked == other.checked && enabled == other.enabled;
    }
};
// Lets the test framework print a row that differs in readable form. The tick and the disabled
// state are written out where they apply, so {"Lock", 7006, v} reads as "Lock" 7006 owner v p0 0.
std::ostream& operator<<(std::ostream& out, const Item& item)
{
    return out << '"' << item.text << "\" " << item.command << " owner " << item.owner << " p0 " << item.first
               << (item.checked ? " checked" : "") << (item.enabled ? "" : " disabled");
}

// Walks the menu's sibling chain in display order. Children that are not menu texts are skipped,
// so an index into the result equals a position among the children only while the menu holds
// nothing else.
std::vector<Item> Items(TGui_Menu* menu)
{
    std::vector<Item> items;
    for (TGui_Node* child = menu->firstChild; child; child = child->nextSibling) {
        auto* text = dynamic_cast<TGui_MenuText*>(child);
        if (!text) continue;
        Item item{text->GetName()};
        // Titles and separators carry no event, and their rows keep command -1, owner 0 and
        // parameter 0.
        if (KZMEvent* event = text->clickEvent.get()) {
            item.command = event->GetCommand();
            item.owner = event->GetOwnerID();
            item.first = event->intParams[0];
        }
        // A pressed row counts as checked only if it also shows a check mark.
        item.checked = text->showCheckMark && text->pressed;
        item.enabled = text->IsEnabled();
        items.push_back(item);
    }
    return items;
}

// Builds a main window with four viewport panels and installs the hooks, so the tests can call
// them directly through TVX_FrontEnd() and compare the result with the window's own state.
class PanelCommands : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        window = std::make_unique<TVX_MainWindow>(nullptr);
        // The splash test computes its centred position from this 800 x 600 size.
        window->Reshape(800, 600);
        viewports.SetConfiguration(4);
        window->UpdateViewports();
        TVX_InstallWindowCommandHooks();
        // Building the window may leave events queued. The orientation test takes the first event
        // from the queue and expects it to be the menu's own.
        KZMEvents_Clean();
    }
    void TearDown() override
    {
        // The queue is emptied while the window still exists, and the window goes before the base
        // fixture is torn down.
        KZMEvents_Clean();
        window.reset();
        WindowTest::TearDown();
    }
    std::unique_ptr<TVX_MainWindow> window;
};

TEST_F(PanelCommands, PanelsAndViewportsAnswerForEachOther)
{
    TVX_CommandHooks& frontEnd = TVX_FrontEnd();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        TVX_ViewportPanel* panel = window->GetPanel(i);
        ASSERT_NE(panel->GetViewport(), nullptr);
        EXPECT_EQ(frontEnd.PanelViewport(panel->GetID()), panel->GetViewport());
        EXPECT_EQ(frontEnd.ViewportPanel(panel->GetViewport()), panel->GetID());
    }
    // Ids that name no panel: nothing, and false for the orientation menu.
    EXPECT_EQ(frontEnd.PanelViewport(0), nullptr);
    // The window's id belongs to a live object, but not to a panel, so the lookup has to tell the
    // kinds apart.
    EXPECT_EQ(frontEnd.PanelViewport(window->GetID()), nullptr);
    EXPECT_EQ(frontEnd.ViewportPanel(nullptr), 0u);
    EXPECT_FALSE(frontEnd.UpdateOrientationMenu(window->GetID()));
    EXPECT_TRUE(frontEnd.UpdateOrientationMenu(window->GetPanel(2)->GetID()));

    viewports.current = 1;
    EXPECT_EQ(frontEnd.CurrentPanelViewport(), window->GetPanel(1)->GetViewport());
    EXPECT_FALSE(frontEnd.ControlHoldsMouse());
}

TEST_F(PanelCommands, FlashAndFullWindowReachThePanel)
{
    TVX_CommandHooks& frontEnd = TVX_FrontEnd();
    TVX_ViewportPanel* panel = window->GetPanel(2);
    frontEnd.FlashPanel(panel->GetID(), true);
    EXPECT_TRUE(panel->flashFlag) << "the orientation control's flash outlines the panel";
    frontEnd.FlashPanel(panel->GetID(), false);
    EXPECT_FALSE(panel->flashFlag);

    // Starts from a known state. Id 0 stands for no panel in both directions: it is returned when
    // nothing is maximised, and passing it clears the maximised panel.
    window->maximisedPanel = nullptr;
    EXPECT_EQ(frontEnd.FullWindowPanel(), 0u);
    frontEnd.SetFullWindowPanel(panel->GetID());
    EXPECT_EQ(window->maximisedPanel, panel);
    EXPECT_EQ(frontEnd.FullWindowPanel(), panel->GetID());
    frontEnd.SetFullWindowPanel(0);
    EXPECT_EQ(window->maximisedPanel, nullptr);
}

// 12023 centres the splash but keeps it right of viewport 0's left edge;
// 12024 hides it again.
TEST_F(PanelCommands, SplashShowsCentredAndHides)
{
    TVX_SplashScreenWindow* splash = window->splashWindow;
    // The window may already have its splash, so it is set up here only when absent.
    if (!splash) {
        window->SetupSplashScreen();
        splash = window->splashWindow;
    }
    ASSERT_NE(splash, nullptr);
    splash->SetSize(200, 100);
    ASSERT_FALSE(splash->visible);
    TVX_FrontEnd().ShowSplashWindow();
    EXPECT_TRUE(splash->visible);
    // With these sizes the centre gives x = 300 and y = 250; x is larger only if panel 0 begins
    // further right than 300.
    EXPECT_EQ(splash->x, std::max((800 - 200) / 2, window->GetPanel(0)->x));
    EXPECT_EQ(splash->y, (600 - 100) / 2);
    TVX_FrontEnd().HideSplashWindow();
    EXPECT_FALSE(splash->visible);
}

// Opening the orientation menu asks for command 7005 for its panel; the
// command's hook fills it for the panel's viewport.
TEST_F(PanelCommands, OrientationMenuIsRebuiltWhenItOpens)
{
    TVX_ViewportPanel* panel = window->GetPanel(2);
    TGui_DropDownBox* dropDown = panel->orientationDropDown;
    ASSERT_NE(dropDown, nullptr);
    EXPECT_FALSE(dropDown->visible) << "the toolkit overlays carry the controls the user sees";
    EXPECT_EQ(dropDown->width, 110);
    TGui_Menu* menu = dropDown->GetMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(Items(menu).empty());

    // Opening the menu only queues the command. The test takes the event out and calls the hook
    // itself, using the panel id the event carries as owner.
    menu->Popup(panel, 0, 0);
    std::unique_ptr<KZMEvent> opened = KZMEvents_PopEvent();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->GetCommand(), 7005);
    EXPECT_EQ(opened->GetOwnerID(), panel->GetID());
    EXPECT_TRUE(TVX_FrontEnd().UpdateOrientationMenu(opened->GetOwnerID()));

    // The rows' commands are owned by the viewport, whereas the 7005 event that asked for the
    // rebuild is owned by the panel.
    const uint32_t v = panel->GetViewport()->GetID();
    // An automatic view shares its command number with the plain one and differs in parameter 0,
    // which is 1 instead of 0.
    const std::vector<Item> expected = {
        {"Orientation"}, {"-"}, {"Lock", 7006, v}, {"-"},
        {"Front", 7008, v}, {"Back", 7009, v}, {"Left", 7010, v}, {"Right", 7011, v}, {"Top", 7012, v},
        {"Bottom", 7013, v}, {"Copy Main", 7007, v}, {"-"}, {"Copy Main (Auto)", 7007, v, 1},
        {"Front (Auto)", 7008, v, 1}, {"Back (Auto)", 7009, v, 1}, {"Left (Auto)", 7010, v, 1},
        {"Right (Auto)", 7011, v, 1}, {"Top (Auto)", 7012, v, 1}, {"Bottom (Auto)", 7013, v, 1},
    };
    EXPECT_EQ(Items(menu), expected);

    // The main viewport offers no copy of itself; a locked viewport shows
    // the lock checked and its views disabled.
    TVX_ViewportPanel* mainPanel = window->GetPanel(0);
    mainPanel->GetViewport()->Lock();
    UpdateOrientationOptionDDB(mainPanel->orientationDropDown, mainPanel);
    const std::vector<Item> main = Items(mainPanel->orientationDropDown->GetMenu());
    // Ten rows correspond to the title, a separator, the lock, a separator and six views, which
    // puts the lock at index 2 and the views from index 4 on.
    ASSERT_EQ(main.size(), 10u);
    EXPECT_TRUE(main[2].checked) << main[2];
    for (size_t i = 4; i < main.size(); ++i) EXPECT_FALSE(main[i].enabled) << main[i];
}

// The drop-down's label names the viewport's orientation; a matrix a hair
// off a standard view is a user view.
TEST_F(PanelCommands, OrientationLabelFollowsTheMatrix)
{
    TVX_ViewportPanel* panel = window->GetPanel(1);
    TVX_Viewport* viewport = panel->GetViewport();
    // The flag chooses the automatic form: false gives "Top" here, true gives "Bottom (Auto)"
    // below. The label is read after OnUpdateContents, which refreshes it from the viewport.
    viewport->SetToTop(false);
    panel->OnUpdateContents();
    EXPECT_STREQ(panel->orientationDropDown->valueButton->GetName(), "Top");
    EXPECT_NE(std::string(panel->orientationDropDown->valueButton->GetHint()).find("Orientation - Top"),
              std::string::npos);
    viewport->SetToBottom(true);
    panel->OnUpdateContents();
    EXPECT_STREQ(panel->orientationDropDown->valueButton->GetName(), "Bottom (Auto)");

    float matrix[16];
    TVX_GetStandardViewMatrix(TVX_StandardView::Left, matrix);
    float moved[16];
    std::copy(matrix, matrix + 16, moved);
    EXPECT_TRUE(DoMatricesMatch(matrix, moved));
    // Floats just above 1 lie about 1.2e-7 apart, so adding 1e-6 is not rounded away whether the
    // element is 0, 1 or -1. The comparison must notice a difference this small.
    moved[5] += 1e-6f;
    EXPECT_FALSE(DoMatricesMatch(matrix, moved));
    viewport->SetToLeft(false);
    // Replacing the matrix after SetToLeft shows that the label depends on the matrix itself and
    // not on the last standard view chosen.
    viewport->SetRotationMatrix(moved);
    panel->OnUpdateContents();
    EXPECT_STREQ(panel->orientationDropDown->valueButton->GetName(), "User");
}

// Every mode is a check item with its command: the special views by the
// live settings, the channels and flat colours for the panel.
TEST_F(PanelCommands, DisplayModeMenuChecksTheViewportsMode)
{
    TVX_ViewportPanel* panel = window->GetPanel(3);
    TVX_Viewport* viewport = panel->GetViewport();
    viewport->DisplayMode = 3;
    // The lower-case name must still tick the row whose event carries "Bump", so letter case does
    // not matter in the match.
    viewport->MaterialChannelName = "bump";
    // The special mode is held outside the viewport and ticks Brush Tile View independently, so
    // two rows are checked at once.
    viewports.specialMode = 2;
    TGui_DropDownBox* dropDown = panel->displayDropDown;
    ASSERT_NE(dropDown, nullptr);
    EXPECT_FALSE(dropDown->visible);
    TGui_Menu* menu = dropDown->GetMenu();
    menu->Popup(panel, 0, 0);  // the menu is filled as it opens
    // Runs the command queued by the popup, which fills the menu; until then the rows are not
    // there to read.
    KZMProcessEvents();

    // Channel and colour rows are owned by the panel, while the three special views carry owner 0
    // because they are not tied to one panel.
    const uint32_t p = panel->GetID();
    const std::vector<Item> expected = {
        {"Display Mode"},
        {"-"},
        {"Hot Selection View", 2018, 0, 0, false},
        {"Brush Tile View", 2019, 0, 0, true},
        {"Quick Render View", 2020, 0, 0, false},
        {"-"},
        {"Color Maps", 7037, p, 0, false},
        {"Transparency Maps", 7037, p, 0, false},
        {"Bump Maps", 7037, p, 0, true},
        {"Displacement Maps", 7037, p, 0, false},
        {"Specular Maps", 7037, p, 0, false},
        {"Ambient Maps", 7037, p, 0, false},
        {"-"},
        {"Display Group Colors", 7038, p, 1, false},
        {"Material Colors", 7038, p, 2, false},
        {"Shiny Grey", 7038, p, 4, false},
    };
    const std::vector<Item> items = Items(menu);
    EXPECT_EQ(items, expected);
    ASSERT_EQ(items.size(), expected.size());
    TGui_Node* bump = menu->firstChild;
    // Eight steps from the first child reach index 8, the Bump Maps row in the list above.
    for (int i = 0; i < 8 && bump; ++i) bump = bump->nextSibling;
    ASSERT_NE(bump, nullptr);
    EXPECT_STREQ(dynamic_cast<TGui_MenuText*>(bump)->clickEvent->GetStringParameter(0), "Bump");
    EXPECT_STREQ(dropDown->valueButton->GetName(), "Bump Maps") << "the last checked item is the label";

    // Rebuilt for a menu without a drop-down (the Viewport menu's form): no title.
    viewport->DisplayMode = 4;
    // The menu still holds the earlier 16 rows, so the count also shows that they are cleared
    // before filling. Without a drop-down the title and its separator are left out, giving 14.
    // Mode 4 ticks the last row, Shiny Grey, whose parameter 0 is 4.
    AddDisplayModeOptionsToMenu(menu, viewport, panel, nullptr);
    const std::vector<Item> plain = Items(menu);
    ASSERT_EQ(plain.size(), expected.size() - 2);
    EXPECT_EQ(plain.front().text, "Hot Selection View");
    EXPECT_TRUE(plain.back().checked) << plain.back();
}

}  // namespace
