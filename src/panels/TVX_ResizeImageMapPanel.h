#pragma once
// TVX::GUI::ResizeImageMapPanel: the action panel that creates a new blank
// image map (mode 3: a name, suggested unique, and a size) or resizes the
// highlighted maps (mode 4: a size, from the first highlighted map). OK
// carries it out and returns to the item panel; a refused name or a resize
// with nothing highlighted leaves the panel as it is, with the values
// typed. Cancel returns to the item panel and changes nothing.
//
// Threads: the GUI thread.

#include "window/TVX_WidgetBuilders.h"

class wxButton;
class wxCommandEvent;
class wxTextCtrl;

namespace TVX::GUI {

class wxFloatSpinCtrl;

enum eResizeImageMapPanelMode : int { eResizeImageMapPanel_New = 0, eResizeImageMapPanel_Resize = 1 };

class ResizeImageMapPanel : public BaseWindowUtilitiesPanel {
public:
    explicit ResizeImageMapPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}
    // Set by the menu frame before the panel is filled.
    void SetMode(eResizeImageMapPanelMode value) { mode = value; }
    eResizeImageMapPanelMode Mode() const { return mode; }

    void PopulateParameters(TVX_Thingy* item, int count) override;
    void OnOkClicked(wxCommandEvent& event);
    void OnCancelClicked(wxCommandEvent& event);

    wxTextCtrl* NameControl() const { return nameControl; }
    wxFloatSpinCtrl* WidthControl() const { return widthControl; }
    wxFloatSpinCtrl* HeightControl() const { return heightControl; }
    wxButton* OkButton() const { return okButton; }
    wxButton* CancelButton() const { return cancelButton; }

private:
    eResizeImageMapPanelMode mode = eResizeImageMapPanel_New;
    // Child windows of the panel; not owned. Null until built.
    wxTextCtrl* nameControl = nullptr;
    wxFloatSpinCtrl* widthControl = nullptr;
    wxFloatSpinCtrl* heightControl = nullptr;
    wxButton* okButton = nullptr;
    wxButton* cancelButton = nullptr;
};

}  // namespace TVX::GUI
