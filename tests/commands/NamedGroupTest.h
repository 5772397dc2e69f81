#pragma once
// The command scene with the named commands of every group registered into a
// registry of the test's own, and counts of the two refreshes the commands ask
// of the front end.

#include <string>

#include "commands/CommandTestScene.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_DispatchGate.h"
#include "commands/TVX_NamedCommandGroups.h"
#include "commands/TVX_NamedCommands.h"

class NamedGroupTest : public CommandTest {
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        TVX_RegisterNamedSceneCommands(registry);
        TVX_RegisterNamedProjectCommands(registry);
        TVX_RegisterNamedViewportCommands(registry);
        TVX_RegisterNamedSettingsCommands(registry);
        TVX_FrontEnd().UpdateWholeInterface.Install([this] { ++wholeRefreshes; });
        TVX_FrontEnd().UpdateActionPanel.Install([this] { ++panelRefreshes; });
    }
    void TearDown() override
    {
        TVX_NamedCommandGate().EnableSetEvents();
        CommandTest::TearDown();
    }

    // Run by name (a hotkey, a menu): no widget.
    void Call(const std::string& name, int id = -1)
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(registry.Call(name, id)) << name << " is not registered";
    }
    // Sent by a check box or a list.
    void Click(const std::string& name, long state, int id = -1)
    {
        TVX_NamedCommandEvent event;
        event.fromWidget = true;
        event.intValue = state;
        event.id = id;
        ASSERT_TRUE(registry.Call(name, event)) << name << " is not registered";
    }
    void ClearCounts()
    {
        Clear();
        wholeRefreshes = 0;
        panelRefreshes = 0;
    }

    TVX_NamedCommandRegistry registry;
    int wholeRefreshes = 0;
    int panelRefreshes = 0;
};
