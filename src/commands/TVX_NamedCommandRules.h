#pragma once
// What the bodies of the named commands share: the dispatcher's gate, the
// check-box rule (a click takes the box's state; run by name or by hotkey the
// setting is inverted and 15001 queued so the box shows the new state), the
// same rule over the highlighted objects, and the two refreshes.
//
// Threads: GUI thread only.

#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_DispatchGate.h"
#include "commands/TVX_NamedCommandGroups.h"
#include "commands/TVX_NamedCommands.h"

namespace named {

inline bool Gated() { return !TVX_NamedCommandsEnabled(); }

// The new value of a check-box setting whose value is `current`.
inline bool CheckboxValue(const TVX_NamedCommandEvent& event, bool current)
{
    return TVX_CheckboxValue(event, current);
}
inline void Checkbox(const TVX_NamedCommandEvent& event, bool& setting) { TVX_CheckboxApply(event, setting); }

// One walk over the highlighted objects setting one flag: the first object
// decides the value (the box's state, or its own flag inverted by name) and
// every object of the walk receives it, so all end alike.
class MultiObjectCheckbox {
public:
    explicit MultiObjectCheckbox(const TVX_NamedCommandEvent& event) : walk(event) {}
    void Apply(bool& flag) { flag = walk.Next(flag); }

private:
    TVX_MultiObjectCheckbox walk;
};

// The object id a command acts on: the one the sending control carries (tag
// "TVX_ID"), else the event's own id.
int EventID(const TVX_NamedCommandEvent& event);

inline void WholeRefresh() { TVX_FrontEnd().UpdateWholeInterface(); }
inline void PanelRefresh() { TVX_FrontEnd().UpdateActionPanel(); }

// The refreshes a command ends with.
enum Refresh { NoRefresh = 0, Whole = 1, Panel = 2, WholeAndPanel = 3 };

// Runs `operation` on the manager when there is one (a slot still holding a
// plain manager does nothing), then the refreshes.
template <class Manager, class Operation>
void On(Manager* manager, Operation operation, int refresh)
{
    if (manager) operation(*manager);
    if (refresh & Whole) WholeRefresh();
    if (refresh & Panel) PanelRefresh();
}

// Every viewport draws everything again (the hub's viewport manager).
void AllViewportsChanged();

// The menu frame shown with an action panel mode, or a secondary menu.
void ShowActionPanel(int mode);
void ShowSecondaryMenu(int menu);

}  // namespace named
