/*
 * Builds the standard controls of the tool panels, laid out by the builder's WidgetCursor. A
 * function reads the cursor for the position, creates the control under the builder's current
 * parent, sets font and hint, and reports the used size back to the cursor. Some functions then
 * call IncHeight themselves, while others leave that to the caller so that more can follow on the
 * row. Where a command name is given, the control is bound to it after its starting value is set.
 * The toolkit parent owns the controls, so the returned pointers must not be deleted.
 */
#include "window/TVX_ControlBuilders.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/statline.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "commands/TVX_NamedCommands.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_EventDispatch.h"
#include "window/TVX_FloatSpinCtrl.h"
#include "window/TVX_WidgetBuilders.h"
#include "window/TVX_WindowServices.h"
#include "window/TVX_WindowTags.h"

namespace TVX::GUI {
namespace {

// Also taken off in BesideLabelWidth, so label and control share the row: in a parent 400 wide the
// control gets 400 x 0.825 = 330, less 140, which is 190. Spinner subtracts it as well.
constexpr int kLabelWidth = 140;
constexpr int kRowHeight = 20;

// A null text becomes an empty one, so captions may be left out.
wxString Text(const char* text) { return wxString::FromUTF8(text ? text : ""); }

// Widths come from GetOriginalSize, as in Account, so that sizes computed here and sizes reported
// to the cursor are in the same measure.
int ParentWidth(BaseWindowUtilities& builder) { return GetOriginalSize(builder.newWidgetCreationParent()).GetWidth(); }

// The width of the controls that share a row with a 140-pixel label.
int BesideLabelWidth(BaseWindowUtilities& builder) { return static_cast<int>(ParentWidth(builder) * 0.825) - kLabelWidth; }

void SetHint(wxWindow* window, const char* hint)
{
    // A null or empty hint leaves the window without a tool tip instead of giving it a blank one.
    if (hint && *hint) window->SetToolTip(Text(hint));
}

void Account(BaseWindowUtilities& builder, wxWindow* window)
{
    // Call this once the control has its size. Some controls are created with height -1, and only
    // the finished window knows the height the toolkit chose.
    const wxSize size = GetOriginalSize(window);
    builder.Cursor().Using(window, size.GetWidth(), size.GetHeight());
}

// Runs the command of a control's toolkit event through the dispatcher (the
// control's id, state and text in the event), as every bound control does.
void RunFromControl(const std::string& command, wxCommandEvent& event)
{
    // Without a dispatcher the command still runs, but by name alone: the control's id, state and
    // text do not reach it.
    if (EventDispatch* dispatcher = GetEventDispatch())
        dispatcher->RunFromControl(command, event);
    else
        TVX_Commands().CallCommandByName(command.c_str());
}

// The label in front of a control on the same row.
TVXwxStaticText* RowLabel(BaseWindowUtilities& builder, const char* caption, const char* hint)
{
    auto* label = new TVXwxStaticText(builder.newWidgetCreationParent(), wxID_ANY, "",
                                      wxPoint(builder.Cursor().X(), builder.Cursor().Y()),
                                      wxSize(kLabelWidth, kRowHeight), 1);
    // SetLabelText shows an "&" in the caption as a plain character, where a label passed to the
    // constructor would treat it as a shortcut mark.
    label->SetLabelText(Text(caption));
    label->SetName("label");
    SetFontHeight(label, 15);
    SetHint(label, hint);
    // Moves the cursor past the label. Callers must therefore create the label before they read
    // the cursor's X for the control.
    Account(builder, label);
    return label;
}

}  // namespace

wxCheckBox* CheckBox(BaseWindowUtilities& builder, const char* caption, const char* hint, const std::string& command,
                     bool checked, bool enabled, int width)
{
    WidgetCursor& cursor = builder.Cursor();
    // Without a width the box runs from the cursor to the parent's right edge: at X 10 in a parent
    // 400 wide it gets 390.
    const int w = width < 1 ? ParentWidth(builder) - cursor.X() : width;
    auto* box = new wxCheckBox(builder.newWidgetCreationParent(), wxID_ANY, Text(caption),
                               wxPoint(cursor.X(), cursor.Y()), wxSize(w, kRowHeight), 0, wxDefaultValidator, "check");
    SetFontHeight(box, 15);
    SetHint(box, hint);
    // Setting the value of a check box from code raises no click event, so the command does not
    // run while the panel is built.
    box->SetValue(checked);
    box->Enable(enabled);
    // With an empty command the box is left unbound, and the caller can bind the returned pointer
    // itself.
    if (!command.empty()) SetupClickEventWithHotkeyMapping(box, command);
    Account(builder, box);
    cursor.IncHeight(false);
    return box;
}

// A missing box counts as unchecked, so callers need no null test of their own.
bool CheckBoxChecked(const wxCheckBox* box) { return box && box->GetValue(); }

std::pair<wxButton*, wxButton*> DoubleButtons(BaseWindowUtilities& builder, const char* caption1, const char* hint1,
                                              const char* caption2, const char* hint2)
{
    WidgetCursor& cursor = builder.Cursor();
    const int spacing = cursor.SpacingX();
    // Three gaps frame two equal buttons. With a parent of 400 and a spacing of 10 each is 185
    // wide, the first from 10 to 195 and the second from 205 to 390.
    const int w = (ParentWidth(builder) - 3 * spacing) / 2;
    // X is passed in and does not come from the cursor, because the pair spans the whole parent
    // wherever the cursor stands. Only Y is read from it.
    const auto make = [&](const char* caption, const char* hint, int x) {
        auto* button = new wxButton(builder.newWidgetCreationParent(), wxID_ANY, Text(caption), wxPoint(x, cursor.Y()),
                                    wxSize(w, 26), 0, wxDefaultValidator, "button");
        SetFontHeight(button, 15);
        SetHint(button, hint);
        Account(builder, button);
        return button;
    };
    wxButton* first = make(caption1, hint1, spacing);
    wxButton* second = make(caption2, hint2, 2 * spacing + w);
    // Must wait for the second button, since both take their Y from the cursor.
    cursor.IncHeight(false);
    return {first, second};
}

TVXwxComboBox* ComboBox(BaseWindowUtilities& builder, const char* caption, const char* hint,
                        const std::string& command, const std::vector<std::string>& items, int selection,
                        bool enabled)
{
    // The hint goes to the label; the box itself uses its tool tip for the chosen item.
    RowLabel(builder, caption, hint);
    WidgetCursor& cursor = builder.Cursor();
    wxArrayString choices;
    for (const std::string& item : items) choices.Add(wxString::FromUTF8(item));
    auto* box = new TVXwxComboBox(builder.newWidgetCreationParent(), wxID_ANY, "[item]", wxPoint(cursor.X(), cursor.Y()),
                                  wxSize(BesideLabelWidth(builder), -1), 0, nullptr, wxCB_READONLY | wxCB_DROPDOWN);
    for (const wxString& choice : choices) box->Append(choice);
    SetFontHeight(box, 15);
    // An index outside the list, such as -1, leaves the box without a choice. Both bounds are
    // needed because choices is indexed with it.
    if (selection >= 0 && selection < static_cast<int>(items.size())) {
        box->SetValue(choices[static_cast<size_t>(selection)]);
        // Shows the item in full when the box is too narrow for it. It is set here once, for the
        // starting selection.
        box->SetToolTip(choices[static_cast<size_t>(selection)]);
    }
    box->Enable(enabled);
    // Bound after the list and the selection are in place, so filling the box comes before the
    // command is attached.
    if (!command.empty()) SetupClickEventWithHotkeyMapping(box, command);
    Account(builder, box);
    cursor.IncHeight(false);
    return box;
}

wxTextCtrl* TextCtrl(BaseWindowUtilities& builder, const char* caption, const char* hint, const std::string& command,
                     const char* text, bool enabled)
{
    RowLabel(builder, caption, hint);
    WidgetCursor& cursor = builder.Cursor();
    // The starting text goes in through the constructor, before the text event is bound, so
    // creating the field does not run the command.
    auto* field = new wxTextCtrl(builder.newWidgetCreationParent(), wxID_ANY, Text(text),
                                 wxPoint(cursor.X(), cursor.Y()), wxSize(BesideLabelWidth(builder), -1), 0,
                                 wxDefaultValidator, "text");
    SetFontHeight(field, 15);
    SetHint(field, hint);
    field->Enable(enabled);
    // The lambda keeps its own copy of the command, as it outlives this call. A later SetValue
    // from code also raises the text event and so runs the command; ChangeValue does not.
    if (!command.empty()) {
        SetupClickEventWithHotkeyMapping(field, command);
        // Every edit, not only Enter, reaches the command.
        field->Bind(wxEVT_TEXT, [command](wxCommandEvent& event) { RunFromControl(command, event); });
    }
    Account(builder, field);
    cursor.IncHeight(false);
    return field;
}

wxFloatSpinCtrl* Spinner(BaseWindowUtilities& builder, const char* caption, const char* hint, float value, float min,
                         float max, bool enabled, int width)
{
    RowLabel(builder, caption, hint);
    WidgetCursor& cursor = builder.Cursor();
    // The width given here covers the whole row, label included: 260 leaves 120 for the spinner,
    // the same as the default for a negative width. It has to be greater than 140.
    const int w = width < 0 ? 120 : width - kLabelWidth;
    auto* spinner = new wxFloatSpinCtrl(builder.newWidgetCreationParent(), -1, value, min, max,
                                        wxPoint(cursor.X(), cursor.Y()), wxSize(w, 22));
    SetHint(spinner, hint);
    spinner->UpdateText();
    spinner->Enable(enabled);
    Account(builder, spinner);
    cursor.IncHeight(false);
    // No command is bound here; the caller attaches its own handler to the returned spinner.
    return spinner;
}

wxFloatSpinCtrl* SpinnerAndLabel(BaseWindowUtilities& builder, const char* caption, int id, float value, float min,
                                 float max)
{
    // The short form of Spinner: the caller chooses the window id, there is no hint, and the row
    // stays open because IncHeight is not called.
    RowLabel(builder, caption, nullptr);
    WidgetCursor& cursor = builder.Cursor();
    auto* spinner = new wxFloatSpinCtrl(builder.newWidgetCreationParent(), id, value, min, max,
                                        wxPoint(cursor.X(), cursor.Y()), wxSize(120, 22));
    Account(builder, spinner);
    return spinner;
}

wxButton* RowButton(BaseWindowUtilities& builder, const char* caption, int width)
{
    WidgetCursor& cursor = builder.Cursor();
    // Without a width the space left of the cursor is repeated on the right: at X 10 in a parent
    // 400 wide the button gets 380.
    const int w = width < 1 ? ParentWidth(builder) - 2 * cursor.X() : width;
    auto* button = new wxButton(builder.newWidgetCreationParent(), wxID_ANY, Text(caption),
                                wxPoint(cursor.X(), cursor.Y()), wxSize(w, 26), 0, wxDefaultValidator, "button");
    SetFontHeight(button, 15);
    // The cursor is moved past the button but the row is not ended, so several buttons with widths
    // of their own can stand side by side. The caller ends the row.
    Account(builder, button);
    return button;
}

void CaptionedSeparator(BaseWindowUtilities& builder, const char* caption)
{
    wxWindow* parent = builder.newWidgetCreationParent();
    // Tested first, because the text and lines below are created directly on this parent.
    if (!parent) return;
    if (!caption || !*caption) {
        // Null and empty captions are passed on as they came, so Separator can still tell them
        // apart.
        builder.Separator(caption ? caption : nullptr);
        return;
    }
    WidgetCursor& cursor = builder.Cursor();
    const int y = cursor.Y();
    auto* text = new TVXwxStaticText(parent, wxID_ANY, "", wxPoint(-2 + 10 + 4, y), wxDefaultSize, 1);
    text->SetLabelText(Text(caption));
    text->SetName("label");
    SetFontHeight(text, 15);
    // The best size depends on the text and the font, so it is measured after both are set;
    // measured earlier, the right-hand line would start in the wrong place.
    const wxSize size = text->GetBestSize();
    text->SetSize(size);
    // Both lines sit at half the height of the caption, level with the middle of its text.
    const int middle = y + size.GetHeight() / 2;
    auto* left = new wxStaticLine(parent, wxID_ANY, wxPoint(-2, middle), wxSize(10, -1), wxLI_HORIZONTAL, "staticLine");
    // The left line ends at 8, and the caption starts at 12 after a gap of 4. A caption 80 wide
    // ends at 92, so the right line starts at 96. In a parent of 400 it is 306 long and ends at
    // 402, as far outside the parent as the left line begins. A caption too long for the parent
    // still leaves a line of 1.
    const int rightX = -2 + 10 + 4 + size.GetWidth() + 4;
    auto* right = new wxStaticLine(parent, wxID_ANY, wxPoint(rightX, middle),
                                   wxSize(std::max(1, ParentWidth(builder) + 2 - rightX), -1), wxLI_HORIZONTAL,
                                   "staticLine");
    // Both lines carry the no-scale-height tag. The right one gets a further mark, so that code
    // walking the windows can tell it from the left.
    SetCustomFlagForWindow(left, TVX_Tag_NoScaleHeight);
    SetCustomFlagForWindow(right, TVX_Tag_NoScaleHeight);
    SetCustomFlagForWindow(right, "SECOND_HALF_OF_SEPARATOR");
    // Only the caption is reported to the cursor; the lines lie within its height and need no room
    // of their own.
    cursor.Using(text, size.GetWidth(), size.GetHeight());
    cursor.IncHeight(false);
}

// A plain box for callers that do their own binding. Without a width it is 260 wide and does not
// fill the parent as CheckBox does, and the row stays open.
wxCheckBox* CreateCheckBox(BaseWindowUtilities& builder, const char* caption, int width)
{
    WidgetCursor& cursor = builder.Cursor();
    auto* box = new wxCheckBox(builder.newWidgetCreationParent(), wxID_ANY, Text(caption),
                               wxPoint(cursor.X(), cursor.Y()), wxSize(width < 1 ? 260 : width, kRowHeight), 0,
                               wxDefaultValidator, "check");
    SetFontHeight(box, 15);
    Account(builder, box);
    return box;
}

wxSlider* CreateSliderAndLabel(BaseWindowUtilities& builder, const char* caption, int id)
{
    RowLabel(builder, caption, nullptr);
    WidgetCursor& cursor = builder.Cursor();
    // The slider counts in whole steps from 0 to 10000 and starts in the middle at 5000. The
    // caller converts between steps and its own range.
    auto* slider = new wxSlider(builder.newWidgetCreationParent(), wxID_ANY, 5000, 0, 10000,
                                wxPoint(cursor.X(), cursor.Y()), wxSize(60, kRowHeight), wxSL_HORIZONTAL);
    // The id is attached as the program's own and the toolkit's window id stays automatic, so a
    // search by toolkit id does not find this slider.
    SetTVXIDToWindow(slider, id);
    SetFontHeight(slider, 15);
    Account(builder, slider);
    return slider;
}

TVXwxComboBox* LabelledComboBox(BaseWindowUtilities& builder, const char* caption)
{
    RowLabel(builder, caption, nullptr);
    WidgetCursor& cursor = builder.Cursor();
    // Created without items; the caller appends them and makes the selection. The box is
    // read-only, so only listed items can be chosen.
    auto* box = new TVXwxComboBox(builder.newWidgetCreationParent(), wxID_ANY, "", wxPoint(cursor.X(), cursor.Y()),
                                  wxSize(150, -1), 0, nullptr, wxCB_READONLY | wxCB_DROPDOWN);
    SetFontHeight(box, 15);
    Account(builder, box);
    // Unlike the slider and the plain check box above, this one ends its row.
    cursor.IncHeight(false);
    return box;
}

}  // namespace TVX::GUI
