#pragma once
// The option controls of the action panels, built at the builder's layout
// cursor in its creation parent (BaseWindowUtilities::BeginCreatingWidgets):
// check boxes, combo boxes, text fields, float spinners, captioned separators and
// the two-button row of the dialogs. Each gets a 15-pixel font. A control
// built with a command name runs that named command when the user changes it
// (TVX_GetNamedCommands, with the control's state in the event), keeps the
// name under CALLBACK_NAME and arms a hotkey assignment on a right click; an
// empty name binds nothing, so a panel may bind its own handler instead.
//
// Threads: the GUI thread.

#include <string>
#include <utility>
#include <vector>

class wxButton;
class wxCheckBox;
class wxSlider;
class wxTextCtrl;
class wxWindow;

namespace TVX::GUI {

class BaseWindowUtilities;
class TVXwxComboBox;
class TVXwxStaticText;
class wxFloatSpinCtrl;

// A check box named "check", `width` wide (below 1: from the cursor to the
// parent's right edge) and 20 high; advances. Its command gets the box's
// state in intValue.
wxCheckBox* CheckBox(BaseWindowUtilities& builder, const char* caption, const char* hint, const std::string& command,
                     bool checked, bool enabled, int width = -1);

// Whether `box` is ticked; a missing box counts as not ticked.
bool CheckBoxChecked(const wxCheckBox* box);

// Two buttons of equal width on one row, (parent width - 3 x spacing) / 2
// each, 26 high; advances. The caller binds their clicks.
std::pair<wxButton*, wxButton*> DoubleButtons(BaseWindowUtilities& builder, const char* caption1, const char* hint1,
                                              const char* caption2, const char* hint2);

// A 140 x 20 label and, on the same row, a read-only combo box of
// int(parent width x 0.825) - 140 with the items; `selection` (when within
// the items) is shown and is the tool tip. Its command gets the chosen
// index in intValue and the text. Advances.
TVXwxComboBox* ComboBox(BaseWindowUtilities& builder, const char* caption, const char* hint,
                        const std::string& command, const std::vector<std::string>& items, int selection,
                        bool enabled);

// A 140 x 20 label and a text field named "text" beside it; its command gets
// every edit's text. Advances.
wxTextCtrl* TextCtrl(BaseWindowUtilities& builder, const char* caption, const char* hint, const std::string& command,
                     const char* text, bool enabled);

// A 140 x 20 label and a float spinner 22 high, `width` - 140 wide (120 when
// `width` < 0), value clamped to [min, max]; advances. The caller binds its
// TVXwxUpdateFloatEvent.
wxFloatSpinCtrl* Spinner(BaseWindowUtilities& builder, const char* caption, const char* hint, float value, float min,
                         float max, bool enabled, int width);

// A 140 x 20 label and a 120 x 22 float spinner carrying `id`; accounted, not
// advanced.
wxFloatSpinCtrl* SpinnerAndLabel(BaseWindowUtilities& builder, const char* caption, int id, float value, float min,
                                 float max);

// A button 26 high, `width` wide (below 1: the parent's width less twice the
// cursor's x), no handler; accounted, not advanced.
wxButton* RowButton(BaseWindowUtilities& builder, const char* caption, int width);

// A separator with a caption: a 10-pixel line from x -2, the caption, and a
// line to the parent's right edge, both lines at the caption's middle;
// advances. A null or empty caption gives the plain separator.
void CaptionedSeparator(BaseWindowUtilities& builder, const char* caption);

// A check box without command, `width` wide (below 1: 260) and 20 high;
// accounted, not advanced.
wxCheckBox* CreateCheckBox(BaseWindowUtilities& builder, const char* caption, int width);

// A 140 x 20 label and a 60 x 20 horizontal slider from 0 to 10000 at 5000
// carrying `id`; accounted, not advanced.
wxSlider* CreateSliderAndLabel(BaseWindowUtilities& builder, const char* caption, int id);

// A 140 x 20 label and an empty 150-wide combo box; advances.
TVXwxComboBox* LabelledComboBox(BaseWindowUtilities& builder, const char* caption);

}  // namespace TVX::GUI
