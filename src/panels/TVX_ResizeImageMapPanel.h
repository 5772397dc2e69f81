#pragma once
// TVX::GUI::ResizeImageMapPanel: the action panel that creates a new blank
// image map (mode 3: a name, suggested unique, and a size) or resizes the
// highlighted maps (mode 4: a size, from the first highlighted map). OK
// carries it out and returns to the item panel; a refused name or a resize
// with nothing highlighted leaves the panel as it is, with the values
// typed. A size typed that is not a plain number of pixels in range (digits,
// thousands commas as the field shows them, a fraction that is cut off) is
// refused with a warning, changing nothing: the spinners would read "12abc"
// as 12 and take a blank, "0" or "1e9" for the smallest size. Cancel returns
// to the item panel and changes nothing.
//
// Threads: the GUI thread.

#include <optional>
#include <string>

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

    // The whole pixels of a size typed as `text`: blanks around, digits with
    // or without thousands commas, an optional fraction (cut off); nothing
    // when the text is not such a number or its pixels are outside 2..maximum.
    static std::optional<int> PlainSize(const std::string& text, int maximum);

private:
    // Follows what is typed into a size spinner's field (the field shows the
    // spinner's own reading once it loses the focus); an arrow click forgets it.
    void FollowTyping(wxFloatSpinCtrl* spinner, std::optional<std::string>& typed);
    // The size to use, or nothing after the warning.
    std::optional<int> SizeOf(wxFloatSpinCtrl* spinner, const std::optional<std::string>& typed, const char* what) const;

    eResizeImageMapPanelMode mode = eResizeImageMapPanel_New;
    std::optional<std::string> typedWidth, typedHeight;  // the text last typed, if any
    // Child windows of the panel; not owned. Null until built.
    wxTextCtrl* nameControl = nullptr;
    wxFloatSpinCtrl* widthControl = nullptr;
    wxFloatSpinCtrl* heightControl = nullptr;
    wxButton* okButton = nullptr;
    wxButton* cancelButton = nullptr;
};

}  // namespace TVX::GUI
