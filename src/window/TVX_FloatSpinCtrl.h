#pragma once
// TVX::GUI::wxFloatSpinCtrl: a text field and a pair of arrow buttons that
// edit one number within [min, max]. Typed text may carry thousands commas
// and a K or M suffix; the field shows at most 4 decimals with commas. Every
// typed change that parses and every arrow click posts a TVXwxFloatEvent
// (after the current event, through the toolkit's queue), even when the
// value did not change.
//
// A right click on the text field opens the control's context menu: the
// field's clipboard commands and, when the control carries a named binding,
// "Adjust Visually in Viewport" (runs the binding's command) and "Assign
// Hotkey" (arms a hotkey for it).
//
// The value rules are free functions so they can be checked without a window.
//
// Threads: the GUI thread.

#include <string>
#include <utility>

#include <wx/event.h>
#include <wx/panel.h>

#include "window/TVX_EventDispatch.h"

class wxMenu;
class wxSpinButton;
class wxSpinEvent;
class wxTextCtrl;

namespace TVX::GUI {

// The items of the spinner's context menu (their toolkit ids).
enum FloatSpinContextItem {
    kFloatSpinCut = 1,
    kFloatSpinCopy = 2,
    kFloatSpinPaste = 3,
    kFloatSpinDelete = 4,
    kFloatSpinAdjustVisually = 5,
    kFloatSpinAssignHotkey = 6,
};

// The text field whose context menu is open; null while none is.
extern wxTextCtrl* currentTectCtrlForContectMenu;

// v clamped: the smaller of (the larger of v and min) and max.
float FloatSpin_Clamp(float value, float min, float max);
// One arrow step from `value`; a step of 1 rounds to the nearest whole
// number, halves away from zero; the result is clamped.
float FloatSpin_Step(float value, float step, bool up, float min, float max);
// The typed text's value clamped; false (nothing changes) when it does not parse.
bool FloatSpin_Parse(const char* text, float min, float max, float& value);
// The text the field shows for a value.
std::string FloatSpin_Text(float value);

class TVXwxFloatEvent : public wxCommandEvent {
public:
    TVXwxFloatEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new TVXwxFloatEvent(*this); }
    float value = 0;
    // The change continues a typing in the control's field that has made
    // changes before: the field's text changed since its last Enter or loss
    // of focus. A change by the arrows, and the first of a typing, do not.
    bool continuesTyping = false;
};

class wxFloatSpinCtrl : public wxPanel {
public:
    wxFloatSpinCtrl(wxWindow* parent, int id, float value, float min, float max, const wxPoint& position,
                    const wxSize& size);

    void SetValue(float v) { value = FloatSpin_Clamp(v, min, max); }
    float GetValue() const { return value; }
    float GetMin() const { return min; }
    float GetMax() const { return max; }
    void SetMinMax(float newMin, float newMax) { min = newMin, max = newMax; }
    void SetSpinnerInc(float step) { spinnerInc = step; }
    float GetSpinnerInc() const { return spinnerInc; }
    float GetRelativePercent() const;
    void UpdateText();
    // Posts the change to the control's own handler (not part of a typing).
    virtual void UpdateValue();
    // A new text field in place of the old one (ends an edit).
    void RecreateTextCtrl();
    wxTextCtrl* TextCtrl() const { return textCtrl; }
    wxSpinButton* SpinButton() const { return spinButton; }

    // Typed text: parses; with `rewrite` the field shows the value again.
    void OnTextEntered(bool rewrite);
    void Spin(bool up);

    // The named command of the context menu's last two items; empty (the
    // items disabled) until the owner assigns one.
    void SetBinding(const TVX_WX_EventUnion& command) { binding = command; }
    const TVX_WX_EventUnion& GetBinding() const { return binding; }
    // The context menu of the text field (the caller owns it).
    wxMenu* BuildContextMenu(wxTextCtrl* field) const;
    // A right press on the text field: the context menu at the mouse; the
    // choice is carried out before this returns. The field's own menu never opens.
    void OnRightClick(wxMouseEvent& event);
    // A choice in the open context menu; nothing while none is open.
    void OnContextItemMenuSelected(wxCommandEvent& event);

private:
    // The text field and the arrows side by side within `size`, each at least
    // its natural size (the control grows when they need more).
    void LayOut(const wxSize& size);
    void OnIdle(wxIdleEvent& event);
    void ConnectText();
    void PostChange(bool continuesTyping);
    TVX_WX_EventUnion binding;
    float value = 0;
    float min = 0;
    float max = 0;
    float spinnerInc = 1.0f;
    wxTextCtrl* textCtrl = nullptr;
    wxSpinButton* spinButton = nullptr;
    int spinPosition = 0;
    bool typing = false;                    // the field's text made a change since its last Enter or loss of focus
    wxSize requestedSize;                   // as the owner asked for it
    std::pair<wxSize, wxSize> laidOutFor;   // the natural sizes of the field and the arrows the layout used
};

}  // namespace TVX::GUI

wxDECLARE_EVENT(TVXwxUpdateFloatEvent, TVX::GUI::TVXwxFloatEvent);
