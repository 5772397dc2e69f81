#include "window/TVX_WindowFloorHosts.h"

#include "commands/TVX_CommandHooks.h"
#include "core/KZMEvent.h"
#include "tools/presets/TVX_PresetManager.h"
#include "tools/presets/TVX_HotkeyManager.h"
#include "tools/ToolsFixture.h"
#include "window/TVX_WindowServices.h"

namespace {

std::vector<std::string> g_names;
bool RecordName(KZMEvent* event)
{
    const char* name = event->GetStringParameter(0);
    g_names.emplace_back(name ? name : "");
    return true;
}

// The key filter hands key presses to the tools host: they must reach the
// hotkey table, and its assignment state must be the table's.
class WindowHotkeys : public ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        g_names.clear();
        KZMEvents_RegisterEvent(15006, RecordName);
        TVX_InstallWindowFloorHosts();
    }
    void TearDown() override
    {
        KZMEvents_RegisterEvent(15006, nullptr);
        ToolsTest::TearDown();
    }
};

TEST_F(WindowHotkeys, KeyPressesReachTheHotkeyTable)
{
    TVX_HostTools& tools = TVX_Tools();
    EXPECT_TRUE(tools.ProcessHotkey(90, 2, false));   // Ctrl+Z
    EXPECT_TRUE(tools.ProcessHotkey(90, 3, false));   // Shift+Ctrl+Z
    EXPECT_FALSE(tools.ProcessHotkey(75, 6, false));  // unbound: left to the window
    EXPECT_EQ(g_names, (std::vector<std::string>{"Undo", "Redo"}));

    TVX_HotkeyManager* hotkeys = TVX_GetHotkeyManager();
    ASSERT_NE(hotkeys, nullptr);
    hotkeys->ArmHotkeyAssignment("SelectAll", -1);
    EXPECT_TRUE(tools.IsHotkeyAssignmentArmed());
    tools.DisarmHotkeyAssignment();
    EXPECT_FALSE(hotkeys->IsHotkeyAssignmentArmed());
}

// The command handlers arm an assignment and run the preset commands
// through their hooks; the next key binds the armed command.
TEST_F(WindowHotkeys, CommandHooksReachTheHotkeyAndPresetManagers)
{
    TVX_CommandHooks& frontEnd = TVX_FrontEnd();
    ASSERT_TRUE(frontEnd.ArmHotkeyAssignment("SelectAll", 4));
    EXPECT_TRUE(TVX_Tools().ProcessHotkey(72, 4, false));  // Alt+H
    EXPECT_TRUE(g_names.empty());
    EXPECT_TRUE(TVX_Tools().ProcessHotkey(72, 4, false));
    EXPECT_EQ(g_names, (std::vector<std::string>{"SelectAll"}));

    TVX_PresetManager* presets = TVX_GetPresetManager();
    ASSERT_NE(presets, nullptr);
    ASSERT_TRUE(frontEnd.RunPresetCommand(TVX_PresetCommand::CreateBrushTile));
    EXPECT_EQ(presets->BrushTilePresets()->Items().Count(), 1);
    // The named viewport-preset commands reach the same manager.
    ASSERT_TRUE(frontEnd.RunViewportPresetCommand(TVX_ViewportPresetCommand::Create));
    EXPECT_EQ(presets->ViewportPresets()->Items().Count(), 1);
    ASSERT_TRUE(frontEnd.SetPresetStoreFlag(TVX_PresetStoreFlag::LockAlpha, true));
    EXPECT_TRUE(presets->toolPresetsStoreLockAlpha);
}

}  // namespace
