/*
 * Edits one number through a text field, a pair of arrows and a context menu. Typed text is
 * parsed, clamped and stored, then posted as a change, while the field keeps what the user typed
 * until Enter or the loss of focus rewrites it. An arrow click steps the stored value, posts it
 * and rewrites the field at once. Both paths share the stored value and the typing flag, which
 * tells listeners whether a change belongs to the edit before it. The layout follows the
 * children's natural sizes and is checked again at idle time.
 */
#include "window/TVX_FloatSpinCtrl.h"

#include <wx/menu.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "commands/TVX_NamedCommandTable.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "window/TVX_InterfaceRescaling.h"
#include "window/TVX_WidgetBuilders.h"
#include "window/TVX_WindowTags.h"

wxDEFINE_EVENT(TVXwxUpdateFloatEvent, TVX::GUI::TVXwxFloatEvent);

namespace TVX::GUI {

wxTextCtrl* currentTectCtrlForContectMenu = nullptr;

// The upper bound is applied last, so it wins if the bounds are crossed: lo 5 and hi 3 give 3.
float FloatSpin_Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

float FloatSpin_Step(float v, float step, bool up, float lo, float hi)
{
    float next = up ? v + step : v - step;
    // The tolerance is far below the spacing of floats near 1, so just a step of exactly 1 rounds.
    // From 2.4 an up step gives 3.4 and then 3; a step of 0.5 gives 2.9 and keeps its fraction.
    if (std::fabs(step - 1.0f) < 1e-30f) next = std::round(next);  // halves away from zero
    return FloatSpin_Clamp(next, lo, hi);
}

bool FloatSpin_Parse(const char* text, float lo, float hi, float& v)
{
    float parsed = 0;
    // A cleared (or blank) field reads as 0.
    const bool blank = !text || text[strspn(text, " \t")] == '\0';
    // The early return leaves v untouched, so a caller can keep its old value. A blank field skips
    // the parser and goes on as 0, which the clamp may still move: in a range from 1 to 10 it
    // becomes 1.
    if (!blank && !StringToFloatWithCommas(parsed, text)) return false;
    v = FloatSpin_Clamp(parsed, lo, hi);
    return true;
}

std::string FloatSpin_Text(float v)
{
    std::string text;
    FloatToStringWithCommas(text, v, 4);
    return text;
}

wxFloatSpinCtrl::wxFloatSpinCtrl(wxWindow* parent, int id, float initial, float lo, float hi,
                                 const wxPoint& position, const wxSize& size) :
    wxPanel(parent, wxID_ANY, position, wxDefaultSize, 0x280000, "panel"), min(lo), max(hi)
{
    // min and max are already set by the initialiser list, which this clamp relies on.
    SetValue(initial);
    textCtrl = new wxTextCtrl(this, wxID_ANY, "", wxPoint(0, 0), wxDefaultSize, wxTE_PROCESS_ENTER, wxDefaultValidator,
                              "text");
    SetFontHeight(textCtrl, 15);
    spinButton = new wxSpinButton(this, wxID_ANY, wxPoint(0, 0), wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS,
                                  "wxSpinButton");
    SetFontHeight(spinButton, 15);
    // The panel and both children carry the same id, so it can be read from whichever of them an
    // event comes from; PostChange reads it from the panel.
    for (wxWindow* window : {static_cast<wxWindow*>(this), static_cast<wxWindow*>(textCtrl),
                             static_cast<wxWindow*>(spinButton)})
        SetTVXIDToWindow(window, id);
    // Needs both children with their fonts set, since it asks for their natural sizes.
    LayOut(size);
    Bind(wxEVT_IDLE, &wxFloatSpinCtrl::OnIdle, this);
    ConnectText();
    spinButton->Bind(wxEVT_SPIN_UP, [this](wxSpinEvent&) { Spin(true); });
    spinButton->Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent&) { Spin(false); });
    // Just the direction of a click is used, not the button's own position. Starting at 0 in a
    // wide range leaves a million clicks either way before the button reaches an end.
    spinButton->SetRange(-1000000, 1000000);
    spinButton->SetValue(0);
    UpdateText();
}

void wxFloatSpinCtrl::LayOut(const wxSize& size)
{
    // Nothing gets less than its natural size: the row is as high as the
    // taller of the two, and the arrows keep their natural width (a spin
    // button squeezed below it is cut and makes GTK complain at every layout).
    requestedSize = size;
    const wxSize textBest = textCtrl->GetBestSize();
    const wxSize arrowsBest = spinButton->GetBestSize();
    laidOutFor = {textBest, arrowsBest};
    // For a requested 100 x 20, a field of 80 x 28 and arrows of 30 x 20, the height becomes 28,
    // the arrows get max(28, 30) = 30 and the field the remaining 70.
    const int h = std::max({size.GetHeight() > 0 ? size.GetHeight() : 0, textBest.GetHeight(), arrowsBest.GetHeight()});
    const int arrowsWidth = std::max(h, arrowsBest.GetWidth());
    const int width = std::max(size.GetWidth(), arrowsWidth + h);  // the field at least square
    SetSize(width, h);
    textCtrl->SetSize(0, 0, width - arrowsWidth, h);
    spinButton->SetSize(width - arrowsWidth, 0, arrowsWidth, h);
    // A window the rescaling has already recorded takes its new size as the base; otherwise the
    // next pass would bring back the old one. A window without a record is left for its first
    // pass.
    for (wxWindow* window : {static_cast<wxWindow*>(this), static_cast<wxWindow*>(textCtrl),
                             static_cast<wxWindow*>(spinButton)})
        if (FindOriginalGeometry(window)) ResetOriginalSize(window);
}

void wxFloatSpinCtrl::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    // The toolkit knows the natural sizes in the control's fonts only once
    // the window is laid out on screen (the sizes are cached until then).
    if (std::make_pair(textCtrl->GetBestSize(), spinButton->GetBestSize()) != laidOutFor) LayOut(requestedSize);
}

// The handlers belong to one field object, so this must run again for each new field, as
// RecreateTextCtrl does.
void wxFloatSpinCtrl::ConnectText()
{
    textCtrl->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnTextEntered(false); });
    textCtrl->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnTextEntered(true); });
    textCtrl->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        OnTextEntered(true);
        // The native field needs the focus event too, so it is passed on.
        event.Skip();
    });
    textCtrl->Bind(wxEVT_RIGHT_DOWN, &wxFloatSpinCtrl::OnRightClick, this);
}

// The items are enabled from the field's state at this moment, so the menu has to be built anew
// for each click.
wxMenu* wxFloatSpinCtrl::BuildContextMenu(wxTextCtrl* field) const
{
    auto* menu = new wxMenu;
    menu->Append(kFloatSpinCut, "Cut");
    menu->Append(kFloatSpinCopy, "Copy");
    menu->Append(kFloatSpinPaste, "Paste");
    menu->Append(kFloatSpinDelete, "Delete");
    menu->AppendSeparator();
    menu->Append(kFloatSpinAdjustVisually, wxString::FromUTF8(Lang.GetText(1776)));
    menu->Append(kFloatSpinAssignHotkey, wxString::FromUTF8(Lang.GetText(1775)));
    menu->Enable(kFloatSpinCut, field->CanCut());
    menu->Enable(kFloatSpinCopy, field->CanCopy());
    menu->Enable(kFloatSpinPaste, field->CanPaste());
    menu->Enable(kFloatSpinDelete, !field->GetStringSelection().empty());
    menu->Enable(kFloatSpinAdjustVisually, binding.Binds());
    menu->Enable(kFloatSpinAssignHotkey, binding.Binds());
    return menu;
}

void wxFloatSpinCtrl::OnRightClick(wxMouseEvent& event)
{
    auto* field = dynamic_cast<wxTextCtrl*>(event.GetEventObject());
    if (!field) return;
    std::unique_ptr<wxMenu> menu(BuildContextMenu(field));
    menu->Bind(wxEVT_MENU, &wxFloatSpinCtrl::OnContextItemMenuSelected, this);
    // The selection handler finds its field through this pointer, so it must be set before the
    // menu opens and cleared only after it has closed.
    currentTectCtrlForContectMenu = field;
    // The dispatcher's pop-up is the one every context menu goes through
    // (tests choose an item in its place).
    if (EventDispatch* dispatcher = GetEventDispatch(); dispatcher && dispatcher->popupMenu)
        dispatcher->popupMenu(this, *menu);
    else
        PopupMenu(menu.get());
    currentTectCtrlForContectMenu = nullptr;
}

void wxFloatSpinCtrl::OnContextItemMenuSelected(wxCommandEvent& event)
{
    wxTextCtrl* field = currentTectCtrlForContectMenu;
    if (!field) return;
    switch (event.GetId()) {
    case kFloatSpinCut: field->Cut(); break;
    case kFloatSpinCopy: field->Copy(); break;
    case kFloatSpinPaste: field->Paste(); break;
    case kFloatSpinDelete: {
        long from = 0, to = 0;
        field->GetSelection(&from, &to);
        // Replacing the selection changes the text like typing does, so the text handler posts the
        // new value.
        field->Replace(from, to, "");
        break;
    }
    case kFloatSpinAdjustVisually:
        if (binding.Binds()) {
            TVX_NamedCommandEvent named = EventDispatch::MakeEvent(event);
            TVX_GetNamedCommands().Call(binding.name, named);
        }
        break;
    case kFloatSpinAssignHotkey:
        if (binding.Binds()) TVX_ArmHotkey("", binding.name, binding.id, true);
        break;
    default: break;
    }
}

// A fraction from 0 to 1 rather than a percentage: 20 within 10 to 50 gives 0.25. An empty range
// gives 0 instead of dividing by zero.
float wxFloatSpinCtrl::GetRelativePercent() const { return max - min > 1e-30f ? (value - min) / (max - min) : 0.0f; }

// ChangeValue sends no text event, unlike SetValue. With an event, each rewrite would run
// OnTextEntered again and post another change.
void wxFloatSpinCtrl::UpdateText() { textCtrl->ChangeValue(wxString::FromUTF8(FloatSpin_Text(value))); }

void wxFloatSpinCtrl::UpdateValue() { PostChange(false); }

void wxFloatSpinCtrl::PostChange(bool continuesTyping)
{
    auto* event = new TVXwxFloatEvent(TVXwxUpdateFloatEvent, GetTVXIDFromWindow(this));
    // The value is copied when the change is posted, so several queued events each keep their own
    // number. QueueEvent takes over the event, so it is not deleted here.
    event->value = value;
    event->continuesTyping = continuesTyping;
    event->SetEventObject(this);
    QueueEvent(event);
}

void wxFloatSpinCtrl::OnTextEntered(bool rewrite)
{
    // Every edit of the field is a change of its own ("5", then "50"), but
    // one typing up to Enter or the loss of focus is one edit to the user:
    // its changes after the first say they continue it.
    const bool continues = typing;
    float parsed = 0;
    if (FloatSpin_Parse(textCtrl->GetValue().utf8_string().c_str(), min, max, parsed)) {
        SetValue(parsed);
        PostChange(continues);
        typing = true;
    }
    // Rewriting during typing would replace the text under the user's hands: in a range from 10 to
    // 100, the first "5" of "50" is stored as 10 but must stay "5" in the field. Text that does
    // not parse is replaced here by the last stored value.
    if (rewrite) {
        typing = false;
        UpdateText();
    }
}

void wxFloatSpinCtrl::Spin(bool up)
{
    // Ends the typing first, so that text entered after the click starts a new edit. The step
    // starts from the stored value, not from the field's text.
    typing = false;
    SetValue(FloatSpin_Step(value, spinnerInc, up, min, max));
    UpdateValue();
    UpdateText();
}

void wxFloatSpinCtrl::RecreateTextCtrl()
{
    // All of this must be read before Destroy, which deletes a child window at once.
    const wxString name = textCtrl->GetName();
    const wxSize size = textCtrl->GetSize();
    const wxPoint position = textCtrl->GetPosition();
    const wxFont font = textCtrl->GetFont();
    textCtrl->Destroy();
    typing = false;  // a destroyed field may never report its loss of focus
    textCtrl = new wxTextCtrl(this, wxID_ANY, "", wxPoint(0, 0), wxDefaultSize, wxTE_PROCESS_ENTER, wxDefaultValidator,
                              "text");
    textCtrl->SetName(name);
    textCtrl->SetSize(position.x, position.y, size.GetWidth(), size.GetHeight());
    textCtrl->SetOwnFont(font);
    ConnectText();
    UpdateText();
}

}  // namespace TVX::GUI
