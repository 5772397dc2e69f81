#pragma once
// TVX::GUI::EventDispatch: the toolkit's end of the named commands. Controls
// built by the widget builders send their events here; the dispatcher turns
// the toolkit event into a TVX_NamedCommandEvent (the control's id or its
// TVX_ID tag, its state, its text and its tags) and runs the command of the
// process-wide registry (commands/TVX_NamedCommands.h). A right click on such
// a control opens the context menu that arms a hotkey for its command or
// searches the help site for it.
//
// One dispatcher exists for the whole run (never deleted); it registers every
// named command when it is made. InstallEventDispatch makes it and wires it to
// the window's services and the command handlers' hooks.
//
// Threads: the GUI thread.

#include <functional>
#include <string>

#include <wx/event.h>

#include "commands/TVX_NamedCommands.h"

class wxMenu;
class wxWindow;

namespace TVX::GUI {

class EventDispatch;
class TVXwxFloatEvent;

// One named binding: a command name without any class qualifier, the command,
// the dispatcher that runs it and the id a by-name call uses (-1 for every
// registered command). A binding without command or sink binds nothing.
struct TVX_WX_EventUnion {
    TVX_WX_EventUnion() = default;
    // A name holding "::" keeps what follows the first "::".
    TVX_WX_EventUnion(const std::string& name, EventDispatch* sink, TVX_NamedCommandFn command, int id = -1);
    bool Binds() const { return command && sink; }

    std::string name;
    TVX_NamedCommandFn command = nullptr;
    EventDispatch* sink = nullptr;  // not owned
    int id = -1;
};

// Context-menu items of a control.
inline constexpr int TVX_ContextItem_AssignHotkey = 1;
inline constexpr int TVX_ContextItem_SearchHelp = 2;

class EventDispatch : public wxEvtHandler {
public:
    // Registers every named command (TVX_RegisterAllNamedCommands).
    EventDispatch();

    // Runs the command with an event of this id (-1: the binding's own, -1)
    // that has no control; false for an unknown name.
    bool CallCommandEventByName(const std::string& name, int id = -1);
    bool DoesEventWithNameExist(const std::string& name) const;
    TVX_WX_EventUnion Binding(const std::string& name);

    // The gate of the gated commands (TVX_DispatchGate.h).
    void EnableSetEvents();
    void DisableSetEvents();
    bool IsEnabled() const;

    // A control's event: the command named `commandName` runs with the
    // control's id, state, text and tags. False for an unknown name.
    bool RunFromControl(const std::string& commandName, wxCommandEvent& event);
    static TVX_NamedCommandEvent MakeEvent(const wxCommandEvent& event);

    // The right click on a control: the context menu (item 1 disabled when
    // the control's command name is not registered), popped up at the mouse;
    // the choice is carried out before this returns.
    void ArmHotkeyAssignment(wxWindow* control);
    // The context menu of a control, with its items (the caller owns it).
    wxMenu* BuildContextMenu(wxWindow* control);
    // A choice in the open context menu; nothing while no menu is open.
    void OnMainContextItemMenuSelected(wxCommandEvent& event);
    // The help search for a control: its tool, else its label and command name.
    static void SearchForHelpFromWindow(wxWindow* control);

    // The float controls of tool panels (gated): the value into the
    // parameter the event's id names.
    void ToolFloatChanged(TVXwxFloatEvent& event);

    // Pops the menu up on the control and returns when it closes (tests put
    // a choice in its place).
    std::function<void(wxWindow*, wxMenu&)> popupMenu;
};

// The control whose context menu is open (null while none is) and the id it
// stands for (-1 while none is).
extern wxWindow* currentWindowForMainContextMenu;
extern int currentWindowForMainContextMenu_id;

// The dispatcher; null before InstallEventDispatch.
EventDispatch* GetEventDispatch();

// Makes the dispatcher (once) and installs it as the window's command
// service (TVX_Commands()) and as the command handlers' by-name call and
// front-end hooks it can serve (freezing, the menu overlays and their
// transparency, the main window's re-layout and message list, disarming a
// hotkey). Call again after the hooks were reset.
void InstallEventDispatch();

}  // namespace TVX::GUI
