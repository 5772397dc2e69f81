#pragma once
// The program's window with its command dispatcher, for tests of controls
// that run named commands: "TestCommand" records every event it runs with,
// hotkey arming records the command and id it was given, message boxes are
// scripted, a panel of the frame holds the test's controls, and the
// dispatcher's pop-up (which tests replace to choose a
// menu item) is the toolkit's again after each test.

#include <gtest/gtest.h>

#include <wx/menu.h>
#include <wx/panel.h>

#include <memory>
#include <string>
#include <vector>

#include "WindowToolkit.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_NamedCommands.h"
#include "support/ScriptedOS.h"
#include "window/TVX_EventDispatch.h"
#include "window/TVX_WX_MainWindow.h"

class DispatchedWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        WindowToolkit& toolkit = WindowToolkit::Get();
        ASSERT_TRUE(toolkit.Ready()) << "the window could not be shown";
        toolkit.Reinstall();
        TVX::GUI::InstallEventDispatch();
        dispatcher = TVX::GUI::GetEventDispatch();
        ASSERT_NE(dispatcher, nullptr);
        TVX_GetNamedCommands().Register("TestCommand", Record);
        Received().clear();
        scripted = std::make_unique<ScriptedOS>();
        TVX_FrontEnd().ArmHotkeyAssignment.Install([this](const std::string& name, int id) {
            armed.push_back(name + " " + std::to_string(id));
            return true;
        });
        parent = new wxPanel(toolkit.Frame());
    }
    void TearDown() override
    {
        if (parent) parent->Destroy();
        if (dispatcher) dispatcher->popupMenu = [](wxWindow* control, wxMenu& menu) { control->PopupMenu(&menu); };
    }
    static std::vector<TVX_NamedCommandEvent>& Received()
    {
        static std::vector<TVX_NamedCommandEvent> events;
        return events;
    }
    static void Record(TVX_NamedCommandEvent& event) { Received().push_back(event); }

    TVX::GUI::EventDispatch* dispatcher = nullptr;
    std::unique_ptr<ScriptedOS> scripted;
    std::vector<std::string> armed;  // "<command> <id>" for each arming
    wxPanel* parent = nullptr;       // destroyed with its controls after the test
};
