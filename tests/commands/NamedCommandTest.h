#pragma once
// The command scene with the named commands registered and the front end's
// hooks that they call recorded in order ("freeze", "menu 1001", "panel 11",
// "show", "hide", "whole", "disarm", "arm <name> <id>", ...). The menu frame
// starts hidden; showing and hiding it is remembered.

#include <string>
#include <vector>

#include "commands/CommandTestScene.h"
#include "commands/TVX_NamedCommands.h"

class NamedCommandTest : public CommandTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs the command by name (no control).
    bool Call(const std::string& name, int id = -1) { return TVX_GetNamedCommands().Call(name, id); }
    // A click on a control bound to the command, with the control's state.
    void Click(const std::string& name, long state, int id = -1);
    // Forgets what was recorded (queued ids, lines, boxes, calls, launches).
    void ClearAll();

    std::vector<std::string> calls;
    bool frameShown = false;
};
