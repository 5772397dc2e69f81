/*
 * Connects the window's controls to the named command table, and runs the right-click menu that
 * leads to hotkey assignment or help. InstallEventDispatch creates the one dispatcher, sees that
 * the table is filled, and installs the host commands and front-end hooks that forward to the
 * dispatcher, the application or the main window. A control's toolkit event is repacked by
 * MakeEvent into a named command event, which RunFromControl passes to the table. For the right
 * click, ArmHotkeyAssignment stores the control in two globals while its menu is open, and the
 * menu handler reads them to know which control was meant.
 */
#include "window/TVX_EventDispatch.h"

#include <wx/menu.h>
#include <wx/window.h>

#include <memory>
#include <utility>
#include <vector>

#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_DispatchGate.h"
#include "commands/TVX_NamedCommandTable.h"
#include "core/TKZMLanguage.h"
#include "tools/TVX_Parameter.h"
#include "window/TVX_FloatSpinCtrl.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WindowServices.h"
#include "window/TVX_WindowTags.h"
#include "window/TVX_WindowWrapper.h"

namespace TVX::GUI {

// ArmHotkeyAssignment sets both while its popup is open and puts back null and -1 afterwards; the
// menu handler does nothing when the window is null.
wxWindow* currentWindowForMainContextMenu = nullptr;
int currentWindowForMainContextMenu_id = -1;

namespace {

std::string UTF8(const wxString& text) { return std::string(text.utf8_str()); }

// The words of a window's name as (key, value) pairs; a word without "=" is
// a flag with an empty value.
std::vector<std::pair<std::string, std::string>> TagsOf(wxWindow* window)
{
    std::vector<std::pair<std::string, std::string>> tags;
    if (!window) return tags;
    const std::string name = UTF8(window->GetName());
    size_t start = 0;
    while (start < name.size()) {
        size_t end = name.find(' ', start);
        if (end == std::string::npos) end = name.size();
        const std::string word = name.substr(start, end - start);
        if (!word.empty()) {
            // Split at the first "=", so a value may hold more of them: "check a=b=c" gives
            // ("check", "") and ("a", "b=c"). Doubled spaces give empty words, which are passed
            // over.
            const size_t equals = word.find('=');
            if (equals == std::string::npos)
                tags.emplace_back(word, "");
            else
                tags.emplace_back(word.substr(0, equals), word.substr(equals + 1));
        }
        start = end + 1;
    }
    return tags;
}

// The id a control stands for: its TVX_ID tag, else its toolkit id.
int ControlID(wxWindow* window)
{
    // A tag of 0 counts as an id; only a negative result falls back to the toolkit id.
    const int tagged = GetTVXIDFromWindowSilent(window);
    return tagged >= 0 ? tagged : window->GetId();
}

// The window's share of TVX_Commands(): by-name calls and the right click of
// a control known only by its command name.
class DispatchCommands final : public TVX_HostCommands {
public:
    bool CallCommandByName(const char* name) override
    {
        // A null name or a dispatcher not yet installed gives false; -1 stands for no id.
        EventDispatch* dispatcher = GetEventDispatch();
        return name && dispatcher && dispatcher->CallCommandEventByName(name, -1);
    }
    bool CallCommandByNameWithID(const char* name, int id) override
    {
        EventDispatch* dispatcher = GetEventDispatch();
        return name && dispatcher && dispatcher->CallCommandEventByName(name, id);
    }
    void ArmHotkeyAssignment(const char* commandName) override
    {
        // Only the command name is known here, so the label is empty and the id -1.
        TVX_ArmHotkey("", commandName ? commandName : "", -1, false);
    }
};

EventDispatch*& Instance()
{
    // Returned by reference so that InstallEventDispatch can set it; null until then.
    static EventDispatch* instance = nullptr;
    return instance;
}

}  // namespace

TVX_WX_EventUnion::TVX_WX_EventUnion(const std::string& name, EventDispatch* sink, TVX_NamedCommandFn command, int id) :
    command(command), sink(sink), id(id)
{
    // Drops everything up to the first "::": "A::Move" is kept as "Move", "A::B::C" as "B::C", and
    // a name without it stays whole.
    const size_t qualifier = name.find("::");
    this->name = qualifier == std::string::npos ? name : name.substr(qualifier + 2);
}

EventDispatch::EventDispatch()
{
    TVX_NamedCommandGate().EnableSetEvents();
    TVX_RegisterAllNamedCommands(TVX_GetNamedCommands());
    // Shows the menu and returns once it is closed. ArmHotkeyAssignment relies on that, as it then
    // clears the globals and destroys the menu.
    popupMenu = [](wxWindow* control, wxMenu& menu) { control->PopupMenu(&menu); };
}

bool EventDispatch::CallCommandEventByName(const std::string& name, int id)
{
    TVX_NamedCommandEvent event;
    event.id = id;
    return TVX_GetNamedCommands().Call(name, event);
}

bool EventDispatch::DoesEventWithNameExist(const std::string& name) const { return TVX_GetNamedCommands().Exists(name); }

TVX_WX_EventUnion EventDispatch::Binding(const std::string& name)
{
    // Looked up under the full name, before the union's constructor strips the qualifier; an
    // unknown name gives a default union.
    const TVX_NamedCommandFn command = TVX_GetNamedCommands().Find(name);
    return command ? TVX_WX_EventUnion(name, this, command, -1) : TVX_WX_EventUnion();
}

void EventDispatch::EnableSetEvents() { TVX_NamedCommandGate().EnableSetEvents(); }
void EventDispatch::DisableSetEvents() { TVX_NamedCommandGate().DisableSetEvents(); }
bool EventDispatch::IsEnabled() const { return TVX_NamedCommandGate().IsEnabled(); }

TVX_NamedCommandEvent EventDispatch::MakeEvent(const wxCommandEvent& event)
{
    TVX_NamedCommandEvent named;
    named.id = GetIDFromEvent(event);
    // The sender may be an object that is no window: the cast then gives null and the tags stay
    // empty, while fromWidget is still true.
    auto* control = dynamic_cast<wxWindow*>(event.GetEventObject());
    named.fromWidget = event.GetEventObject() != nullptr;
    named.intValue = event.GetInt();
    named.text = UTF8(event.GetString());
    named.tags = TagsOf(control);
    return named;
}

bool EventDispatch::RunFromControl(const std::string& commandName, wxCommandEvent& event)
{
    TVX_NamedCommandEvent named = MakeEvent(event);
    return TVX_GetNamedCommands().Call(commandName, named);
}

wxMenu* EventDispatch::BuildContextMenu(wxWindow* control)
{
    // The caller owns the menu; ArmHotkeyAssignment holds it in a unique_ptr.
    auto* menu = new wxMenu;
    menu->Append(TVX_ContextItem_AssignHotkey, wxString::FromUTF8(Lang.GetText(1775)), "");
    menu->AppendSeparator();
    menu->Append(TVX_ContextItem_SearchHelp, wxString::FromUTF8(Lang.GetText(1781)), "");
    const std::string name = GetCustomStringFromWindow(control, TVX_Tag_CallbackName);
    // Only a control whose callback name is in the command table can be given a hotkey; otherwise
    // the entry is greyed out, while the help entry stays usable.
    menu->Enable(TVX_ContextItem_AssignHotkey, DoesEventWithNameExist(name));
    return menu;
}

void EventDispatch::ArmHotkeyAssignment(wxWindow* control)
{
    if (!control) return;
    std::unique_ptr<wxMenu> menu(BuildContextMenu(control));
    menu->Bind(wxEVT_MENU, &EventDispatch::OnMainContextItemMenuSelected, this);
    // Set before the popup opens, because the choice is handled while popupMenu is still running.
    currentWindowForMainContextMenu = control;
    currentWindowForMainContextMenu_id = ControlID(control);
    popupMenu(control, *menu);
    currentWindowForMainContextMenu = nullptr;
    currentWindowForMainContextMenu_id = -1;
}

void EventDispatch::OnMainContextItemMenuSelected(wxCommandEvent& event)
{
    // The event comes from the menu and not from the control, so the control is taken from the
    // global.
    wxWindow* control = currentWindowForMainContextMenu;
    if (!control) return;
    switch (GetWXIDFromEvent_NotConsideringTVX_ID(event)) {
    case TVX_ContextItem_AssignHotkey:
        TVX_ArmHotkey(UTF8(control->GetLabel()), GetCustomStringFromWindow(control, TVX_Tag_CallbackName),
                      currentWindowForMainContextMenu_id, false);
        break;
    case TVX_ContextItem_SearchHelp: SearchForHelpFromWindow(control); break;
    default: break;
    }
}

void EventDispatch::SearchForHelpFromWindow(wxWindow* control)
{
    if (!control) return;
    // Passes the tag's id alone, which may be negative, unlike the hotkey path, which falls back
    // to the toolkit id.
    TVX_SearchForHelp(GetTVXIDFromWindowSilent(control), UTF8(control->GetLabel()),
                      GetCustomStringFromWindow(control, TVX_Tag_CallbackName));
}

void EventDispatch::ToolFloatChanged(TVXwxFloatEvent& event)
{
    // While set events are disabled, a spinner's change does not reach the parameter.
    if (!IsEnabled()) return;
    TVX_Parameter_SetFloatFromPanel(static_cast<uint32_t>(GetIDFromEvent(event)), event.value);
}

EventDispatch* GetEventDispatch() { return Instance(); }

void InstallEventDispatch()
{
    // Must precede the hooks below: the by-name hook uses the instance without checking for null.
    // A repeated call keeps the existing dispatcher.
    if (!Instance()) Instance() = new EventDispatch;  // lives for the whole run
    // A new dispatcher has already registered the commands in its constructor, so this serves a
    // call that finds an older dispatcher and an empty table.
    if (TVX_GetNamedCommands().Size() == 0) TVX_RegisterAllNamedCommands(TVX_GetNamedCommands());
    // Static, so that the address handed over stays valid after this function returns.
    static DispatchCommands commands;
    TVX_AssignHostCommands(&commands);

    TVX_CommandHooks& frontEnd = TVX_FrontEnd();
    frontEnd.CallCommandByName.Install(
        [](const std::string& name, int id) { return Instance()->CallCommandEventByName(name, id); });
    // This hook and those after it look up the application or main window at each call instead of
    // capturing it, so they can be installed before either exists and do nothing while it is
    // missing.
    frontEnd.FreezeInterfaceDrawing.Install([] {
        if (TVX_WX_App* app = GetTVXApp()) app->FreezeInterfaceDrawing();
    });
    frontEnd.CreateMenuOverlays.Install([] {
        if (TVX_WX_App* app = GetTVXApp()) app->CreateMenuOverlays();
    });
    frontEnd.SemiTransparentMenu.Install([] {
        TVX_WX_App* app = GetTVXApp();
        // Without an application this reads as false.
        return app && app->semiTransparentMenu;
    });
    frontEnd.SetSemiTransparentMenu.Install([](bool on) {
        if (TVX_WX_App* app = GetTVXApp()) app->semiTransparentMenu = on;
    });
    frontEnd.TriggerTimedRefresh.Install([] {
        if (MainWindow* window = TVX_WindowWrapper_GetMainWindow()) window->TriggerTimedRefresh();
    });
    frontEnd.ToggleMessagesExpanded.Install([] {
        if (MainWindow* window = TVX_WindowWrapper_GetMainWindow()) window->ToggleMessagesExpanded();
    });
    frontEnd.DisarmHotkeyAssignment.Install([] { TVX_Tools().DisarmHotkeyAssignment(); });
}

}  // namespace TVX::GUI
