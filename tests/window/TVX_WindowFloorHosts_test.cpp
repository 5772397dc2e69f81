#include "window/TVX_WindowFloorHosts.h"

#include "core/KZMEvent.h"
#include "tools/TVX_HotkeyManager.h"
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

}  // namespace
