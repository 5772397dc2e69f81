/*
 * Gives each test a freshly filled registry of named commands and a front end whose hooks append a
 * short text to `calls`, so that a test can compare the order of interface calls. The registry and
 * the gate are reached through global accessors and outlive a test, so both SetUp and TearDown
 * reset them.
 */
#include "commands/NamedCommandTest.h"

#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_DispatchGate.h"
#include "commands/TVX_NamedCommandTable.h"

void NamedCommandTest::SetUp()
{
    CommandTest::SetUp();
    TVX_GetNamedCommands().Clear();
    TVX_RegisterAllNamedCommands(TVX_GetNamedCommands());
    TVX_NamedCommandGate().EnableSetEvents();
    TVX_CommandHooks& hooks = TVX_FrontEnd();
    // Each recording hook keeps its own copy of this closure. It holds only `this`, so it stays
    // usable after SetUp returns, but not once the fixture is gone.
    auto record = [this](std::string what) { calls.push_back(std::move(what)); };
    hooks.FreezeInterfaceDrawing.Install([record] { record("freeze"); });
    hooks.SetSecondaryMenu.Install([record](int menu) { record("menu " + std::to_string(menu)); });
    hooks.SetActionPanelMode.Install([record](int mode) { record("panel " + std::to_string(mode)); });
    // Answers from the flag that the show and hide hooks below write; the toggle hook only records
    // and leaves the flag as it is.
    hooks.MenuFrameShown.Install([this] { return frameShown; });
    hooks.ShowMenuFrame.Install([this, record] {
        record("show");
        frameShown = true;
    });
    hooks.HideMenuFrame.Install([this, record] {
        record("hide");
        frameShown = false;
    });
    hooks.ToggleMenuFrame.Install([record] { record("toggle frame"); });
    hooks.UpdateWholeInterface.Install([record] { record("whole"); });
    hooks.ResetMenuFrameCentering.Install([record] { record("centre"); });
    hooks.CreateMenuOverlays.Install([record] { record("overlays"); });
    hooks.TriggerTimedRefresh.Install([record] { record("relayout"); });
    hooks.ToggleMessagesExpanded.Install([record] { record("messages"); });
    hooks.DisarmHotkeyAssignment.Install([record] { record("disarm"); });
    hooks.ArmHotkeyAssignment.Install([record](const std::string& name, int id) {
        record("arm " + name + " " + std::to_string(id));
        return true;
    });
}

void NamedCommandTest::TearDown()
{
    TVX_GetNamedCommands().Clear();
    TVX_NamedCommandGate().EnableSetEvents();
    CommandTest::TearDown();
}

void NamedCommandTest::Click(const std::string& name, long state, int id)
{
    TVX_NamedCommandEvent event;
    event.id = id;
    event.fromWidget = true;
    event.intValue = state;
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(TVX_GetNamedCommands().Call(name, event)) << name;
}

void NamedCommandTest::ClearAll()
{
    Clear();
    calls.clear();
    scripted.launched.clear();
}
