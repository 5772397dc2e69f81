#pragma once
// TVX::GUI::ResizeImageMapPanel: the action panel that creates a new blank
// image map (mode 3: a name, suggested unique, and a size) or resizes the
// highlighted maps (mode 4: a size, from the first highlighted map). OK
// carries it out and returns to the item panel; a refused name or a resize
// with nothing highlighted leaves the panel as it is, with the values
// typed. A size typed that is not a plain number of pixels in range (digits,
// thousands commas as the field shows them, a fraction that is cut off) is
// refused with a warning as soon as the field is left (Tab, Enter, a click
// elsewhere), or by OK when it was not: the spinners would read "12abc" as
// 12 and take a blank, "0" or "1e9" for the smallest size. Each refused field
// shows again the size it held before that typing (the one it was filled
// with, set by its arrows, or typed and left as a plain number), so the field
// never shows a size the warning did not speak of, and OK takes the sizes
// shown; a click on OK that took the focus from a refused field is that same
// refusal and changes nothing. Cancel returns to the item panel and changes
// nothing.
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
    wxFloatSpinCtrl* WidthControl() const { return width.spinner; }
    wxFloatSpinCtrl* HeightControl() const { return height.spinner; }
    wxButton* OkButton() const { return okButton; }
    wxButton* CancelButton() const { return cancelButton; }

    // The whole pixels of a size typed as `text`: blanks around, digits with
    // or without thousands commas, an optional fraction (cut off); nothing
    // when the text is not such a number or its pixels are outside 2..maximum.
    static std::optional<int> PlainSize(const std::string& text, int maximum);

private:
    // A size spinner and what the panel knows of its typing.
    struct SizeField {
        const char* what = "";               // "width" or "height", as the warning names it
        wxFloatSpinCtrl* spinner = nullptr;  // a child of the panel; not owned
        std::optional<std::string> typed;    // the text last typed, if any
        float accepted = 0;                  // what the field shows again after a refusal
    };
    // Follows what is typed into a size spinner's field, and checks it when
    // the field is left (before the spinner shows its own reading of it); an
    // arrow click forgets it.
    void FollowTyping(SizeField& field);
    // A typing that ended as its field was left: a plain size becomes the
    // one to return to, any other is refused (RefuseTyped) and counted.
    void EndTyping(SizeField& field);
    // The warning, and the field shows its accepted size again.
    void RefuseTyped(SizeField& field);
    // The size to use, or nothing after the warning, the field then showing
    // its accepted size again.
    std::optional<int> SizeOf(SizeField& field);

    eResizeImageMapPanelMode mode = eResizeImageMapPanel_New;
    SizeField width, height;
    // Child windows of the panel; not owned. Null until built.
    wxTextCtrl* nameControl = nullptr;
    wxButton* okButton = nullptr;
    wxButton* cancelButton = nullptr;
    int refusals = 0;                       // typings refused as their field was left
    std::optional<int> refusalsAtOkPress;   // `refusals` when OK was pressed, while it is held
};

}  // namespace TVX::GUI
