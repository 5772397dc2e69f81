#include "panels/TVX_PanelControls.h"

#include "commands/TVX_NamedCommands.h"
#include "core/TKZMLanguage.h"
#include "core/TVX_Thingy.h"
#include "window/TVX_ControlBuilders.h"
#include "window/TVX_FloatSpinCtrl.h"
#include "window/TVX_WidgetBuilders.h"
#include "window/TVX_WindowTags.h"

namespace TVX::GUI {

void BindFloatHandler(wxFloatSpinCtrl* spinner, FloatHandler handler)
{
    spinner->Bind(TVXwxUpdateFloatEvent, [handler](TVXwxFloatEvent& event) {
        TVX_NamedCommandEvent named;
        named.id = event.GetId();
        named.fromWidget = true;
        handler(named, event.value);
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
