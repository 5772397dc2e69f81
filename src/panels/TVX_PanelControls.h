#pragma once
// Controls the option and item panels share beyond the window floor's
// builders: float spinners bound straight to one of the dispatcher's float
// handlers (they have no name and no hotkey), and the common widths.
//
// Threads: the GUI thread.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "app/TVX_Hub.h"
#include "app/TVX_WorkerManager.h"

class wxWindow;

class TVX_Thingy;
struct TVX_NamedCommandEvent;

namespace TVX::GUI {

class BaseWindowUtilities;
class BaseWindowUtilitiesPanel;
class wxFloatSpinCtrl;
class TVXwxFloatEvent;

// The undo action group of a spinner's typing. Each edit of the field is a
// change ("5", then "50"), and each change its handler records is stamped
// with the action group of the frame it came in; a frame drawn between two
// keys would split one typing into several undo steps. The changes that
// continue a typing take the group of its first, so one undo takes the
// whole typing back. One for each spinner binding.
class TypingUndoGroup {
public:
    // Runs `change`, the handling of the spinner's `event`, in that group.
    void Run(const TVXwxFloatEvent& event, const std::function<void()>& change);

private:
    int32_t group = 0;  // the group of the current typing's first change
};

using FloatHandler = void (*)(TVX_NamedCommandEvent& event, float value);

// Every value change of the spinner runs `handler` with the value as shown
// and the spinner's object id (its TVX_ID tag) as the event id.
void BindFloatHandler(wxFloatSpinCtrl* spinner, FloatHandler handler);

// A 140-pixel caption and a float spinner (the window floor's Spinner)
// carrying object id `id` (-1: none) and bound to `handler`; advances.
wxFloatSpinCtrl* InterfaceSpinner(BaseWindowUtilities& builder, const char* caption, const char* hint, int id,
                                  FloatHandler handler, float value, float min, float max, bool enabled,
                                  int width = -1);

// A control on the row of its label (the window floor's ComboBox and
// TextCtrl give it a fixed width that need not hold its text) gets at least
// its natural size, now and whenever it has less (checked when idle):
// taller as the toolkit needs, and wider (a text field: as wide as its text needs) to the left
// into the label's blank end when it would pass the panel's right margin
// (as wide as its left one); the label keeps at least its own text's width.
void KeepNaturalSizeBesideLabel(wxWindow* control);

// int(panel width x 0.9 / 2) and int(panel width x 0.9 / 3): two or three
// boxes to a row.
int HalfRowWidth(BaseWindowUtilitiesPanel& panel);
int ThirdRowWidth(BaseWindowUtilitiesPanel& panel);

// The hub's manager through `get`, e.g. HubManager(&TVX_WorkerManager::MapManager);
// null without the hub.
template <class Manager>
Manager* HubManager(Manager* (TVX_WorkerManager::*get)() const)
{
    TVX_WorkerManager* hub = TVX_Hub();
    return hub ? (hub->*get)() : nullptr;
}

// The object id of a scene item as a control carries it.
int ItemID(const TVX_Thingy* item);

// A menu of clickable texts: each entry a caption text (hint the next text,
// or `hint` when given), a command and its enabled state; a null command
// is a plain separator. Used by every item panel's command list.
struct PanelMenuEntry {
    int caption;
    const char* command;
    bool enabled = true;
    int hint = 0;  // 0: caption + 1
};
void FillPanelMenu(BaseWindowUtilitiesPanel& panel, std::initializer_list<PanelMenuEntry> entries);
inline constexpr PanelMenuEntry kPanelMenuSeparator = {0, nullptr};

}  // namespace TVX::GUI
