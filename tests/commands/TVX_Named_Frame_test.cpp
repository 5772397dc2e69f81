// The named commands of the menu frame, the main window, the preferences,
// the hotkey list and the web links: what each asks of the front end, as
// a table.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/TVX_Application.h"
#include "commands/NamedCommandTest.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_DispatchGate.h"
#include "commands/TVX_NamedCommandTable.h"
#include "tools/TVX_ToolManager.h"

namespace {

using Calls = std::vector<std::string>;

// From a hidden frame: every secondary menu but "none" shows the frame.
TEST_F(NamedCommandTest, SecondaryMenusAsATable)
{
    const std::pair<const char*, int> menus[] = {
        {"OnSelectSecondaryMenu_File", 1001},         {"OnSelectSecondaryMenu_Edit", 1002},
        {"OnSelectSecondaryMenu_Viewport", 1003},     {"OnSelectSecondaryMenu_Help", 1004},
        {"OnSelectSecondaryMenu_Navigation", 1005},   {"OnSelectSecondaryMenu_Transforms", 1006},
        {"OnSelectSecondaryMenu_PaintBrushes", 1007}, {"OnSelectSecondaryMenu_Deformers", 1008},
        {"OnSelectSecondaryMenu_Selection", 1009},    {"OnSelectSecondaryMenu_MoreTools", 1010},
        {"OnSelectSecondaryMenu_Manager", 1011},      {"OnSelectSecondaryMenu_BrushControl", 1012},
        {"OnSelectSecondaryMenu_AdditionalToolOptions", 1013}, {"OnSelectSecondaryMenu_Preferences", 1014},
    };
    for (const auto& [name, menu] : menus) {
        SCOPED_TRACE(name);
        ClearAll();
        frameShown = false;
        ASSERT_TRUE(Call(name));
        EXPECT_EQ(calls, (Calls{"freeze", "menu " + std::to_string(menu), "show"}));
        // An open frame is not shown again.
        calls.clear();
        ASSERT_TRUE(Call(name));
        EXPECT_EQ(calls, (Calls{"freeze", "menu " + std::to_string(menu)}));
    }
    ClearAll();
    frameShown = false;
    ASSERT_TRUE(Call("OnSelectSecondaryMenu_None"));
    EXPECT_EQ(calls, (Calls{"freeze", "menu 1000"}));
    EXPECT_FALSE(frameShown);
}

// Each action panel: the secondary menu it shows first, its mode, the frame
// shown and the whole interface where the row asks; the gated rows do
// nothing while the gate is off, the Edit submenus run all the same.
TEST_F(NamedCommandTest, ActionPanelsAsATable)
{
    struct Case {
        const char* name;
        bool gated;
        int menu;  // 0: none first
        int mode;
        bool whole;
    } cases[] = {
        {"SetActionPanelMode_Blank", true, 0, 0, false},
        {"SetActionPanelMode_SelectedManagerItem", true, 0, 2, false},
        {"SetActionPanelMode_NewImageMapDialog", true, 0, 3, false},
        {"SetActionPanelMode_ResizeImageMapDialog", true, 0, 4, false},
        {"SetActionPanelMode_ViewportConfiguration", true, 1003, 5, false},
        {"SetActionPanelMode_ViewportDisplayMode", true, 1003, 6, false},
        {"SetActionPanelMode_ViewportShadingOptions", true, 1003, 7, false},
        {"SetActionPanelMode_ViewportFramingOptions", true, 1003, 8, false},
        {"SetActionPanelMode_ViewportGeneralOptions", true, 1003, 9, false},
        {"SetActionPanelMode_ViewportRenderOptions", true, 1003, 10, false},
        {"SetActionPanelMode_ImportOptions", true, 0, 11, false},
        {"SetActionPanelMode_ExportOptions", true, 0, 12, false},
        {"SetActionPanelMode_Control", true, 1013, 13, true},
        {"SetActionPanelMode_Symmetry", true, 1013, 14, true},
        {"SetActionPanelMode_Tablet", true, 1013, 15, true},
        {"SetActionPanelMode_MouseWheel", true, 1013, 16, true},
        {"SetActionPanelMode_PaintChannels", true, 1013, 17, true},
        {"EditSubmenuObjects", false, 0, 18, true},
        {"EditSubmenuSelect", false, 1002, 19, true},
        {"EditSubmenuMorphs", false, 0, 20, true},
        {"EditSubmenuMaps", false, 0, 21, true},
        {"EditSubmenuMapLayers", false, 0, 22, true},
        {"EditSubmenuDisplayGroups", false, 0, 23, true},
        {"EditSubmenuMaterials", false, 0, 24, true},
        {"EditSubmenuGroups", false, 0, 25, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearAll();
        frameShown = false;
        ASSERT_TRUE(Call(c.name));
        Calls expected;
        if (c.menu) expected = {"freeze", "menu " + std::to_string(c.menu), "show"};
        expected.push_back("freeze");
        expected.push_back("panel " + std::to_string(c.mode));
        if (!c.menu) expected.push_back("show");
        if (c.whole) expected.push_back("whole");
        EXPECT_EQ(calls, expected);

        ClearAll();
        {
            TVX_DispatchTempDisabler off(TVX_NamedCommandGate());
            ASSERT_TRUE(Call(c.name));
        }
        EXPECT_EQ(calls.empty(), c.gated);
    }
}

// The current tool's panel shows its list's menu first; without a tool (or
// with one outside the six lists) only the mode changes. Only the
// "ShowPanel" twin shows a hidden frame for the panel itself.
TEST_F(NamedCommandTest, CurrentToolPanelFollowsTheToolsList)
{
    TVX_ToolManager* tools = Tools();
    ASSERT_TRUE(tools->ChangeTool(nullptr, tools->paintTools, 0));
    ClearAll();
    ASSERT_TRUE(Call("SetActionPanelMode_CurrentTool"));
    EXPECT_EQ(calls, (Calls{"freeze", "menu 1007", "show", "freeze", "panel 1"}));

    tools->ChangeTool(nullptr, nullptr, static_cast<TVX_Tool*>(nullptr));
    ASSERT_EQ(tools->currentTool, nullptr);
    for (const auto& [name, expected] : {std::pair{"SetActionPanelMode_CurrentTool", Calls{"freeze", "panel 1"}},
                                         {"SetActionPanelMode_CurrentToolShowPanel", Calls{"freeze", "panel 1", "show"}}}) {
        SCOPED_TRACE(name);
        ClearAll();
        frameShown = false;
        ASSERT_TRUE(Call(name));
        EXPECT_EQ(calls, expected);
    }
}

TEST_F(NamedCommandTest, FrameWindowAndHotkeyCommandsAsATable)
{
    struct Case {
        const char* name;
        Calls calls;
        std::vector<int> queued;
    } cases[] = {
        {"HideMenuFrame", {"hide"}, {}},
        {"ToggleMenuFrame", {"toggle frame"}, {}},
        {"ToggleMessagesExpanded", {"messages"}, {}},
        {"ShowSplashScreen", {"hide"}, {12023}},
        {"ClickApplicationName", {}, {3004}},
        // No hotkey manager answers: nothing to show afterwards.
        {"DeleteHotkeys", {}, {}},
        {"ResetAllHotkeys", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearAll();
        ASSERT_TRUE(Call(c.name));
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(queued, c.queued);
    }
    int deleted = 0, reset = 0;
    TVX_FrontEnd().DeleteHighlightedHotkeys.Install([&] { return ++deleted > 0; });
    TVX_FrontEnd().ResetAllHotkeys.Install([&] { return ++reset > 0; });
    ClearAll();
    ASSERT_TRUE(Call("DeleteHotkeys"));
    ASSERT_TRUE(Call("ResetAllHotkeys"));
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(reset, 1);
    EXPECT_EQ(calls, (Calls{"whole", "whole"}));
}

// A new look of the menu frame re-creates it, re-centres it, re-lays out the
// main window and saves the settings, on every run.
TEST_F(NamedCommandTest, MenuFramePreferencesSaveTheSettings)
{
    bool semiTransparent = false;
    TVX_FrontEnd().SemiTransparentMenu.Install([&] { return semiTransparent; });
    TVX_FrontEnd().SetSemiTransparentMenu.Install([&](bool on) { semiTransparent = on; });
    const std::string settings = App->GetSettingsFileName();
    for (const char* name : {"SetSemiTransparentMenu", "SetRescaleMenuFrame"}) {
        SCOPED_TRACE(name);
        for (int run = 0; run < 2; ++run) {
            ClearAll();
            OS.OS_DeleteFile(settings.c_str());
            ASSERT_TRUE(Call(name));
            EXPECT_EQ(calls, (Calls{"centre", "overlays", "relayout"}));
            EXPECT_TRUE(OS.FileExists(settings.c_str()));
        }
    }
    EXPECT_FALSE(semiTransparent);  // toggled twice
    Click("SetSemiTransparentMenu", 1);
    EXPECT_TRUE(semiTransparent);

    // The prompt preference is saved too, under its settings key.
    ClearAll();
    App->doPromptforHotkeyAssignment = true;
    ASSERT_TRUE(Call("SetDoPromptforHotkeyAssignment"));
    EXPECT_FALSE(App->doPromptforHotkeyAssignment);
    App->doPromptforHotkeyAssignment = true;
    App->LoadSettings();
    EXPECT_FALSE(App->doPromptforHotkeyAssignment);
}

TEST_F(NamedCommandTest, WebLinksSayWhereTheyGoThenOpenIt)
{
    for (const auto& [name, line, page] :
         {std::tuple{"HelpLink", "> Launching the 'Help' page at ", "/help.htm"},
          {"TutorialsLink", "> Launching the tutorial page at ", "/tutorials.htm"}}) {
        SCOPED_TRACE(name);
        ClearAll();
        ASSERT_TRUE(Call(name));
        ASSERT_EQ(scripted.launched.size(), 1u);
        const std::string address = scripted.launched[0];
        EXPECT_EQ(address.substr(address.size() - std::string(page).size()), page);
        EXPECT_EQ(messages, (std::vector<std::string>{line + address}));
    }
}

}  // namespace
