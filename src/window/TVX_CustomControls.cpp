#include "window/TVX_CustomControls.h"

#include <wx/menu.h>

#include <vector>

namespace TVX::GUI {

TVXwxStaticText::TVXwxStaticText(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& position,
                                 const wxSize& size, long style, const wxString& name) :
    wxStaticText(parent, id, label, position, size, style, name)
{
    // Stored without a style change: the text is cut with "..." when narrow.
    SetWindowStyleFlag(GetWindowStyleFlag() | 0x10);
}

std::map<int, std::string> TVX_ComboPopupEntries(const std::vector<std::string>& items)
{
    std::map<int, std::string> entries;
    int id = 2;
    for (const std::string& item : items)
        if (item != "-") entries[id++] = item;
    return entries;
}

TVXwxComboBox::TVXwxComboBox(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& position,
                             const wxSize& size, int count, const wxString choices[], long style) :
    wxComboBox(parent, id, value, position, size, count, choices, style, wxDefaultValidator, "comboBox")
{
    Bind(wxEVT_LEFT_DOWN, &TVXwxComboBox::OnPopupMenu, this);
    Bind(wxEVT_LEFT_DCLICK, [](wxMouseEvent&) {});
}

void TVXwxComboBox::RebuildItemMap()
{
    std::vector<std::string> items;
    for (unsigned i = 0; i < GetCount(); ++i) items.push_back(GetString(i).utf8_string());
    itemMap = TVX_ComboPopupEntries(items);
}

void TVXwxComboBox::OnPopupMenu(wxMouseEvent&)
{
    RebuildItemMap();
    std::vector<std::string> items;
    for (unsigned i = 0; i < GetCount(); ++i) items.push_back(GetString(i).utf8_string());
    wxMenu menu;
    auto entry = itemMap.begin();
    for (const std::string& item : items) {
        if (item == "-") {
            menu.AppendSeparator();
        } else {
            menu.Append(entry->first, wxString::FromUTF8(item), "");
            ++entry;
        }
    }
    menu.Bind(wxEVT_MENU, &TVXwxComboBox::OnPopupItemClick, this);
    PopupMenu(&menu, 8, GetSize().GetHeight() + 8);
}

void TVXwxComboBox::OnPopupItemClick(wxCommandEvent& event) { ChooseEntry(event.GetId()); }

void TVXwxComboBox::ChooseEntry(int id)
{
    auto found = itemMap.find(id);
    if (found == itemMap.end()) return;
    SetValue(wxString::FromUTF8(found->second));
    wxCommandEvent selected(wxEVT_COMBOBOX, id);
    selected.SetEventObject(this);
    selected.SetInt(id - 2);
    GetEventHandler()->ProcessEvent(selected);
}

}  // namespace TVX::GUI
