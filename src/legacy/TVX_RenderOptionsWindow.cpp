/*
 * Copies the Quick Render settings from the render manager into widgets when the window runs, and
 * back when OK is pressed. Both directions use the same pairing of check box and setting, so the
 * two cannot drift apart. Gauges show hundredths of the stored value. The manager is looked up at
 * each use; without one the widgets keep their values and OK stores nothing.
 */
#include "legacy/TVX_RenderOptionsWindow.h"

#include <utility>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_RenderManager.h"
#include "core/TOS.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_Gauge.h"
#include "legacy/TVX_LegacyWidgets.h"
#include "render/TVX_ViewportManager.h"

namespace render_options_window {

TVX_RenderManager* Render() { return TVX_Hub() ? TVX_Hub()->RenderManager() : nullptr; }

// The hint's text number follows the caption's: caption 774 takes hint 775.
TGui_TextAndGauge* Row(TGui_Node* window, int caption, float minimum, float maximum, int y)
{
    TGui_TextAndGauge* row =
        TVX_AddLegacyGauge(window, TVX_LegacyText(caption), TVX_LegacyText(caption + 1), 275, 200, minimum, maximum, 0);
    row->gauge->showValueAsName = true;
    row->x = window->marginX;
    row->y = y;
    return row;
}

// The check boxes beside the settings they show, in the order Execute loads them.
std::pair<TGui_CheckBox*, bool*> Boxes(TVX_RenderOptionsWindow& w, TVX_RenderManager& r, int i)
{
    switch (i) {
    case 0: return {w.doubleSidedBox, &r.RenderDoubleSided};
    case 1: return {w.mixBox, &r.RenderMixColors};
    case 2: return {w.colorMapsBox, &r.RenderColorMaps};
    case 3: return {w.bumpMapsBox, &r.RenderBumpMaps};
    case 4: return {w.transparencyMapsBox, &r.RenderTransparencyMaps};
    case 5: return {w.displacementMapsBox, &r.RenderDisplacementMaps};
    case 6: return {w.ambientMapsBox, &r.RenderAmbientMaps};
    default: return {w.specularMapsBox, &r.RenderSpecularMaps};
    }
}
// Must match the switch in Boxes: its default case stands for index 7, and a larger index would
// return the specular pair again. A new box needs both a case and a higher count.
constexpr int kBoxCount = 8;

}  // namespace render_options_window

TVX_RenderOptionsWindow::TVX_RenderOptionsWindow(TGui_Node* parent) : TGui_Window(parent)
{
    using namespace render_options_window;
    width = 290;
    height = 340;
    MakeNonResizeable();
    SetName("Render Options", true);
    // Stored values are a hundredth of these ranges: quality runs from 0 to 1, the two strengths
    // from -10 to 10.
    qualityGauge = Row(this, 774, 0, 100, 8);
    displacementGauge = Row(this, 776, -1000, 1000, 30);
    bumpGauge = Row(this, 778, -1000, 1000, 52);
    mixBox = TVX_AddLegacyCheckBox(this, 780, 781, marginX, 74);
    doubleSidedBox = TVX_AddLegacyCheckBox(this, 782, 783, marginX, 96);
    colorMapsBox = TVX_AddLegacyCheckBox(this, "Use color maps", nullptr, marginX, 123);
    bumpMapsBox = TVX_AddLegacyCheckBox(this, "Use bump maps", nullptr, marginX, 145);
    transparencyMapsBox = TVX_AddLegacyCheckBox(this, "Use transparency maps", nullptr, marginX, 167);
    displacementMapsBox = TVX_AddLegacyCheckBox(this, "Use displacement maps", nullptr, marginX, 189);
    specularMapsBox = TVX_AddLegacyCheckBox(this, "Use specular/glossy maps", nullptr, marginX, 211);
    ambientMapsBox = TVX_AddLegacyCheckBox(this, "Use ambient maps", nullptr, marginX, 233);
    TVX_AddLegacyCallbackButton(this, "OK", 100, OkClickedCB, this, 35, 265);
    TVX_AddLegacyCallbackButton(this, TVX_LegacyText(181), 100, CancelClickedCB, this, 155, 265);
    Hide();
}

void TVX_RenderOptionsWindow::Execute(TVX_ViewportPanel* panel)
{
    using namespace render_options_window;
    viewportPanel = panel;
    if (TVX_RenderManager* render = Render()) {
        // A strength of 0.25 shows as 25, and OK turns 25 back into 0.25; the factors here and in
        // OkClickedCB have to stay reciprocal.
        displacementGauge->gauge->SetValue(100.0f * render->GlobalDisplacementStrength, false);
        bumpGauge->gauge->SetValue(100.0f * render->GlobalBumpStrength, false);
        qualityGauge->gauge->SetValue(100.0f * render->RenderQuality, false);
        for (int i = 0; i < kBoxCount; ++i) {
            auto [box, setting] = Boxes(*this, *render, i);
            box->pressed = *setting;
        }
    }
    // Qualified because this class's Execute, which takes a panel, hides the base one.
    TGui_Window::Execute();
}

bool TVX_RenderOptionsWindow::OkClickedCB(KZMEvent* event)
{
    using namespace render_options_window;
    auto* window = GetThingyFromID<TVX_RenderOptionsWindow>(event->GetOwnerID());
    if (!window) return false;
    if (TVX_RenderManager* render = Render()) {
        render->GlobalDisplacementStrength = window->displacementGauge->gauge->GetValue() * 0.01f;
        render->GlobalBumpStrength = window->bumpGauge->gauge->GetValue() * 0.01f;
        render->RenderQuality = window->qualityGauge->gauge->GetValue() * 0.01f;
        for (int i = 0; i < kBoxCount; ++i) {
            auto [box, setting] = Boxes(*window, *render, i);
            *setting = box->pressed;
        }
    }
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    // A missing viewport manager also brings the reminder. The settings are already stored by
    // then, so the message only tells the user how to see them.
    if (!viewports || viewports->GetSpecialDisplayMode() != 3)
        OS.WarningMessage("Press the [b]R[/b] hotkey to toggle the [b]Quick Render[/b] mode.");
    // Follows the writes above, so viewports refreshed by it work with the new settings.
    if (viewports) viewports->OnAllViewportsChanged();
    window->Hide();
    return true;
}

bool TVX_RenderOptionsWindow::CancelClickedCB(KZMEvent* event)
{
    auto* window = GetThingyFromID<TVX_RenderOptionsWindow>(event->GetOwnerID());
    if (!window) return false;
    // Nothing has to be restored: the widgets' edits never reached the manager, and the next
    // Execute loads them afresh.
    window->Hide();
    return true;
}
