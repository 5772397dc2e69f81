#pragma once
// The program's own toolkit controls: a static text whose style always
// carries the end-ellipsis bit, and a combo box whose list opens as a popup
// menu under the box, in which an item that is exactly "-" is a separator.
//
// Threads: the GUI thread.

#include <map>
#include <string>

#include <wx/combobox.h>
#include <wx/stattext.h>

namespace TVX::GUI {

class TVXwxStaticText : public wxStaticText {
public:
    TVXwxStaticText(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& position = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = "staticText");
};

// The popup's entries: ids from 2 up for the items that are not "-", in order.
std::map<int, std::string> TVX_ComboPopupEntries(const std::vector<std::string>& items);

class TVXwxComboBox : public wxComboBox {
public:
    TVXwxComboBox(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& position,
                  const wxSize& size, int count, const wxString choices[], long style);

    // Opens the popup menu (a left press on the box does).
    void OnPopupMenu(wxMouseEvent& event);
    // A popup entry was chosen: sets the text and sends a selection event
    // whose integer is the entry's id - 2 (separators not counted).
    void OnPopupItemClick(wxCommandEvent& event);
    void ChooseEntry(int id);
    // The popup's id -> text map from the box's items (rebuilt at every opening).
    void RebuildItemMap();

private:
    std::map<int, std::string> itemMap;
};

}  // namespace TVX::GUI
