/*
 * Turns the tool manager's lists into a flat run of entries, replays that run as a wxMenu and
 * makes the chosen tool current. Nesting is marked by SubMenu and EndSubMenu entries, so building
 * needs no wx objects. A selection comes back as a bare id, so the popup built last is kept in a
 * file-level variable and the id is looked up there; preparing must therefore come before
 * choosing.
 */
#include "window/TVX_ToolPopupMenu.h"

#include <wx/menu.h>
#include <wx/window.h>

#include "core/TOS.h"
#include "window/TVX_WX_GL_Canvas.h"
#include "window/TVX_WindowServices.h"

namespace {

constexpr int kHeadingID = 1;
constexpr int kFirstToolID = 2;

// The last popup's ids; they stay until the next popup is built.
TVX_ToolPopup lastPopup;

void AddTool(TVX_ToolPopup& popup, TVX_HostTool* tool, int& nextID)
{
    popup.entries.push_back({TVX_ToolPopupEntry::Item, tool->GetName(), nextID});
    // The counter moves on here, after the entry above has taken the same number, so entry and map
    // agree on the id.
    popup.tools[nextID++] = tool;
}

void AddList(TVX_ToolPopup& popup, const TVX_HostToolList& list, int& nextID)
{
    for (TVX_HostTool* tool : list.tools) {
        // A null in a tool list stands for a separator and uses up no id.
        if (tool)
            AddTool(popup, tool, nextID);
        else
            popup.entries.push_back({TVX_ToolPopupEntry::Separator, {}, 0});
    }
}

void AddHeading(TVX_ToolPopup& popup, const char* text)
{
    popup.entries.push_back({TVX_ToolPopupEntry::Separator, {}, 0});
    popup.entries.push_back({TVX_ToolPopupEntry::Heading, text, kHeadingID});
    popup.entries.push_back({TVX_ToolPopupEntry::Separator, {}, 0});
}

}  // namespace

TVX_ToolPopup TVX_BuildToolPopup(TVX_HostTools& tools)
{
    TVX_ToolPopup popup;
    int nextID = kFirstToolID;
    popup.entries.push_back({TVX_ToolPopupEntry::Heading, "- Navigation Tools -", kHeadingID});
    const TVX_HostToolList navigation = tools.ToolList(TVX_ToolListKind::NavigateAndTransform);
    // Nulls are dropped here, so this section has no separators. A navigator listed again further
    // down gets a second id for the same tool: with two navigators as 2 and 3, the first recent
    // tool is 4.
    for (TVX_HostTool* tool : navigation.tools)
        if (tool && tool->IsNavigator()) AddTool(popup, tool, nextID);
    AddHeading(popup, "- Recent Tools -");
    AddList(popup, tools.ToolList(TVX_ToolListKind::Recent), nextID);
    AddHeading(popup, "- Tool Categories -");
    for (TVX_ToolListKind kind : {TVX_ToolListKind::NavigateAndTransform, TVX_ToolListKind::Selection,
                                  TVX_ToolListKind::Paint, TVX_ToolListKind::Deformation, TVX_ToolListKind::Utility}) {
        // The list fetched above is used again, so both sections show the same state of it.
        const TVX_HostToolList list = kind == TVX_ToolListKind::NavigateAndTransform ? navigation : tools.ToolList(kind);
        popup.entries.push_back({TVX_ToolPopupEntry::SubMenu, list.name, 0});
        AddList(popup, list, nextID);
        popup.entries.push_back({TVX_ToolPopupEntry::EndSubMenu, {}, 0});
    }
    return popup;
}

const TVX_ToolPopup& TVX_PrepareToolPopup()
{
    lastPopup = TVX_BuildToolPopup(TVX_Tools());
    return lastPopup;
}

bool TVX_ChooseFromToolPopup(int id, bool shiftHeld)
{
    if (!TVX_App().IsStarted()) return false;
    // Headings were never entered in the map, so their id ends here like an unknown one.
    const auto found = lastPopup.tools.find(id);
    if (found == lastPopup.tools.end()) return false;
    TVX_Tools().ChangeTool(found->second);
    if (shiftHeld) TVX_Commands().CallCommandByName("SetActionPanelMode_CurrentToolShowPanel");
    return true;
}

namespace {

// A menu label shows "&" itself, not as the mark of a mnemonic.
wxString MenuLabel(const std::string& text)
{
    wxString label = wxString::FromUTF8(text);
    label.Replace("&", "&&");
    return label;
}

}  // namespace

void TVX_ShowToolPopup(wxWindow* canvas)
{
    if (!canvas || !TVX_App().IsStarted() || TVX_GetButtonOnMouseDown() != TVX_Canvas_NoButton) return;
    TVX_PrepareToolPopup();
    wxMenu menu;
    // The stack of menus being filled; the last one takes the next entry.
    std::vector<wxMenu*> open = {&menu};
    for (const TVX_ToolPopupEntry& entry : lastPopup.entries) {
        wxMenu* into = open.back();
        switch (entry.kind) {
        case TVX_ToolPopupEntry::Item:
        case TVX_ToolPopupEntry::Heading: into->Append(entry.id, MenuLabel(entry.text), ""); break;
        case TVX_ToolPopupEntry::Separator: into->AppendSeparator(); break;
        case TVX_ToolPopupEntry::SubMenu: {
            auto* sub = new wxMenu;  // owned by its parent menu once appended
            into->AppendSubMenu(sub, MenuLabel(entry.text), "");
            open.push_back(sub);
            break;
        }
        case TVX_ToolPopupEntry::EndSubMenu:
            // The bottom element is the popup itself and must stay, or back() would be called on
            // an empty vector.
            if (open.size() > 1) open.pop_back();
            break;
        }
    }
    // Sub-menus pass their selections up to the menu that is shown.
    menu.Bind(wxEVT_MENU, [](wxCommandEvent& event) { TVX_ChooseFromToolPopup(event.GetId(), OS.IsShiftHeldRightNow()); });
    // The call returns once the menu has closed, so the local menu outlives its display.
    canvas->PopupMenu(&menu);
}
