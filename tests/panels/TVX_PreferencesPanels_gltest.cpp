// The Tool Control and Preferences menus, reached from the main column.
#include <gtest/gtest.h>

#include <wx/checkbox.h>

#include <string>
#include <vector>

#include "PanelsToolkit.h"
#include "app/TVX_Application.h"
#include "render/TVX_ViewportManager.h"
#include "panels/PanelTestScene.h"
#include "panels/TVX_FileMenuPanels.h"
#include "panels/TVX_InstallPanels.h"
#include "panels/TVX_PreferencesPanels.h"
#include "panels/TVX_ToolOptionPanels.h"
#include "panels/TVX_WX_MenuFrame.h"
#include "panels/TVX_WX_ToolPanel.h"
#include "window/TVX_EventDispatch.h"

namespace {

using Strings = std::vector<std::string>;

// Drives the menu frame as a user would: a click on a main column row opens a secondary menu, and
// a click there opens an option page in the third region. SetUp installs the dispatcher and the
// panel hooks before it fills the main menu. The tests then compare the frame's mode values, the
// class of the panel in each region and the highlighted rows. Panels are fetched from their region
// again after a step that may replace them.
class PreferencesMenusTest : public MenuFrameTest {
protected:
    void SetUp() override
    {
        MenuFrameTest::SetUp();
        TVX::GUI::InstallEventDispatch();
        TVX::GUI::InstallPanelHooks();
        frame->UpdateMainMenu();
    }
};

// Each entry opens its page and is highlighted while the page shows; the
// tool control page (reached by its command only) highlights none.
TEST_F(PreferencesMenusTest, ToolControlMenuOpensTheOptionPages)
{
    // The three leading spaces belong to the row's text and have to be given for the click to find
    // it.
    Click(Rows(frame->Region(0)), "   Tool Control");
    ASSERT_EQ(TVX::GUI::MenuFrame::secondaryPanelMode, TVX::GUI::eMenuID_AdditionalToolOptions);
    ASSERT_NE(dynamic_cast<TVX::GUI::AdditionalToolOptionsPanel*>(RegionPanel(1)), nullptr);
    EXPECT_EQ(Texts(Rows(RegionPanel(1))), (Strings{"Tool Control", "-", "   Mirror and Symmetry", "   Tablet",
                                                    "   Mouse Wheel", "   Paint Channels"}));
    // The lambdas capture nothing, so they convert to plain function pointers, and the double
    // negation turns the cast's pointer into a bool.
    const struct {
        const char* entry;
        TVX::GUI::eActionPanelMode mode;
        bool (*isPage)(wxWindow*);
    } rows[] = {
        {"   Mirror and Symmetry", TVX::GUI::eActionPanel_Symmetry, [](wxWindow* w) { return !!dynamic_cast<TVX::GUI::SymmetryPanel*>(w); }},
        {"   Tablet", TVX::GUI::eActionPanel_Tablet,
         [](wxWindow* w) { return !!dynamic_cast<TVX::GUI::TabletPanel*>(w); }},
        {"   Mouse Wheel", TVX::GUI::eActionPanel_MouseWheel,
         [](wxWindow* w) { return !!dynamic_cast<TVX::GUI::MouseWheelPanel*>(w); }},
        {"   Paint Channels", TVX::GUI::eActionPanel_PaintChannels,
         [](wxWindow* w) { return !!dynamic_cast<TVX::GUI::PaintChannelsPanel*>(w); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.entry);
        Click(Rows(RegionPanel(1)), row.entry);
        EXPECT_EQ(TVX::GUI::MenuFrame::actionPanelMode, row.mode);
        EXPECT_TRUE(row.isPage(RegionPanel(2)));
        // Every row is checked, not only the clicked one, so a highlight left over from the
        // previous page also fails.
        for (const MenuRow& shown : Rows(RegionPanel(1)))
            EXPECT_EQ(shown.highlighted, shown.text == row.entry) << shown.text;
    }
    ASSERT_TRUE(TVX::GUI::GetEventDispatch()->CallCommandEventByName("SetActionPanelMode_Control"));
    EXPECT_NE(dynamic_cast<TVX::GUI::ControlToolPanel*>(RegionPanel(2)), nullptr);
    for (const MenuRow& shown : Rows(RegionPanel(1))) EXPECT_FALSE(shown.highlighted) << shown.text;
}

// Two boxes: the fixed overlay shown but not clickable, the hotkey prompt;
// no updater option on a system without an updater.
TEST_F(PreferencesMenusTest, PreferencesShowTheInterfaceOptions)
{
    Click(Rows(frame->Region(0)), "   Preferences");
    wxWindow* menu = RegionPanel(1);
    ASSERT_NE(dynamic_cast<TVX::GUI::PreferencesPanel*>(menu), nullptr);
    EXPECT_EQ(Texts(Rows(menu)), (Strings{"Preferences", "-"}));
    EXPECT_FALSE(TVX::GUI::HelpMenuOffersUpdates());
    // The qualified name picks the helper that reads a panel's controls by kind; the plain Texts
    // above takes menu rows.
    EXPECT_EQ(PanelTest::Texts(menu, "check"), (Strings{"Fixed Menu Overlay", "Prompt When Assigning Hotkeys"}));
    EXPECT_FALSE(PanelTest::Box(menu, "Fixed Menu Overlay")->IsEnabled());
    EXPECT_EQ(PanelTest::Box(menu, "Fixed Menu Overlay")->GetValue(), App->rescaleMenuFrame);
    // The order matters: the first pass expects the box ticked and clears it, the second expects
    // it clear and ticks it, so the setting ends switched on.
    for (const bool state : {false, true}) {
        wxCheckBox* prompt = PanelTest::Box(RegionPanel(1), "Prompt When Assigning Hotkeys");
        EXPECT_EQ(prompt->GetValue(), !state);
        PanelTest::Tick(prompt, state);
        EXPECT_EQ(App->doPromptforHotkeyAssignment, state);
        // Refreshes the menu so that the next pass reads the box from the stored setting. The box
        // is looked up through the region each time, since the earlier panel pointer may no longer
        // be the one shown.
        frame->UpdateSecondaryMenu();
    }
}

}  // namespace
