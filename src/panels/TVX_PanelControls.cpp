#include "panels/TVX_PanelControls.h"

#include <wx/textctrl.h>
#include <wx/window.h>

#include <algorithm>

#include "app/TVX_Application.h"
#include "commands/TVX_NamedCommands.h"
#include "core/TKZMLanguage.h"
#include "core/TVX_Thingy.h"
#include "window/TVX_ControlBuilders.h"
#include "window/TVX_FloatSpinCtrl.h"
#include "window/TVX_WidgetBuilders.h"
#include "window/TVX_WindowTags.h"

namespace TVX::GUI {

void TypingUndoGroup::Run(const TVXwxFloatEvent& event, const std::function<void()>& change)
{
    if (!App) {
        change();
        return;
    }
    if (!event.continuesTyping) group = App->UndoActionGroup;
    // A frame the change itself draws still moves the application's count on.
    const int32_t now = App->UndoActionGroup;
    App->UndoActionGroup = group;
    change();
    App->UndoActionGroup = now + (App->UndoActionGroup - group);
}

void BindFloatHandler(wxFloatSpinCtrl* spinner, FloatHandler handler)
{
    spinner->Bind(TVXwxUpdateFloatEvent, [handler, typing = TypingUndoGroup()](TVXwxFloatEvent& event) mutable {
        TVX_NamedCommandEvent named;
        named.id = event.GetId();
        named.fromWidget = true;
        typing.Run(event, [&] { handler(named, event.value); });
    });
}

wxFloatSpinCtrl* InterfaceSpinner(BaseWindowUtilities& builder, const char* caption, const char* hint, int id,
                                  FloatHandler handler, float value, float min, float max, bool enabled, int width)
{
    wxFloatSpinCtrl* spinner = Spinner(builder, caption, hint, value, min, max, enabled, width);
    if (id >= 0) SetCustomIntToWindow(spinner, TVX_Tag_ID, id);
    if (handler) BindFloatHandler(spinner, handler);
    return spinner;
}

namespace {

constexpr int kGap = 4;  // between the label's text and the control moved left

// The width of a label's text in its font.
int TextWidth(wxWindow* window) { return window->GetTextExtent(window->GetLabel()).GetWidth(); }

// What the control needs: its natural size; a text field's natural height
// and the width its first text takes with the field's margins. (A field's
// best size is the one it was made with, in its first font.)
wxSize NeededSize(wxWindow* control, const wxString& firstText)
{
    if (auto* field = dynamic_cast<wxTextCtrl*>(control))
        return field->GetSizeFromTextSize(field->GetTextExtent(firstText).GetWidth());
    return control->GetBestSize();
}

// Grows the control to `needed`, moving it left as far as the label's text
// allows when the panel's right margin would be passed; nothing when it
// fits already.
void FitBesideLabel(wxWindow* control, wxWindow* label, const wxSize& needed)
{
    wxWindow* parent = control->GetParent();
    const wxRect now = control->GetRect();
    const int width = std::max(now.width, needed.x), height = std::max(now.height, needed.y);
    int x = now.x;
    if (parent && label) {
        const wxPoint at = label->GetPosition();
        const int right = parent->GetClientSize().GetWidth() - std::max(0, at.x);
        const int leftmost = at.x + TextWidth(label) + kGap;
        if (x + width > right) x = std::max(leftmost, right - width);
        if (x < now.x) {
            // Its fixed width was its least size; its text's is now.
            label->SetMinSize(wxDefaultSize);
            label->InvalidateBestSize();
            label->SetSize(x - kGap - at.x, label->GetSize().GetHeight());
        }
    }
    if (x != now.x || width != now.width || height != now.height) control->SetSize(x, now.y, width, height);
}

}  // namespace

void KeepNaturalSizeBesideLabel(wxWindow* control)
{
    if (!control) return;
    // The builders make the label just before the control.
    wxWindow* label = control->GetPrevSibling();
    // A text field holds its first text whole; what is typed later scrolls.
    auto* field = dynamic_cast<wxTextCtrl*>(control);
    const wxString firstText = field ? field->GetValue() : wxString();
    FitBesideLabel(control, label, NeededSize(control, firstText));
    // The toolkit knows some natural sizes only once the control is on
    // screen, and the interface pass of a main window's layout scales the
    // row again from what was built.
    control->Bind(wxEVT_IDLE, [control, label, firstText](wxIdleEvent& event) {
        event.Skip();
        FitBesideLabel(control, label, NeededSize(control, firstText));
    });
}

int HalfRowWidth(BaseWindowUtilitiesPanel& panel)
{
    panel.UpdateSpecialSizes();
    return panel.halfWidth;
}

int ThirdRowWidth(BaseWindowUtilitiesPanel& panel)
{
    panel.UpdateSpecialSizes();
    return panel.thirdWidth;
}

int ItemID(const TVX_Thingy* item) { return item ? static_cast<int>(item->GetID()) : -1; }

void FillPanelMenu(BaseWindowUtilitiesPanel& panel, std::initializer_list<PanelMenuEntry> entries)
{
    BaseWindowUtilities& builder = panel.Builder();
    builder.BeginCreatingWidgets(&panel);
    for (const PanelMenuEntry& entry : entries) {
        if (!entry.command) {
            builder.Separator(nullptr);
            continue;
        }
        builder.ClickText(Lang.GetText(entry.caption), Lang.GetText(entry.hint ? entry.hint : entry.caption + 1),
                          entry.command, entry.enabled);
    }
    builder.EndCreatingWidgets();
}

}  // namespace TVX::GUI
