/*
 * Builds the item panels for presets and hotkeys. Each shows the basic information of the item
 * first, then creates its controls between the builder's begin and end calls. A cast of the item
 * to the panel's own kind decides which details appear and, for presets, which commands are
 * enabled; the controls only name commands and change nothing themselves. The viewport and brush
 * tile panels share one template, while the tool panel adds options taken from the preset manager
 * and the current tool.
 */
#include "panels/TVX_PresetPanels.h"

#include <wx/font.h>

#include <string>

#include "core/TKZMLanguage.h"
#include "panels/TVX_PanelControls.h"
#include "tools/brushstate/TVX_BrushTilePreset.h"
#include "tools/presets/TVX_HotkeyManager.h"
#include "tools/presets/TVX_PresetManager.h"
#include "tools/TVX_ToolManager.h"
#include "tools/presets/TVX_ToolPreset.h"
#include "tools/presets/TVX_ViewportPresetB.h"
#include "window/TVX_ControlBuilders.h"
#include "window/TVX_CustomControls.h"

namespace TVX::GUI {
namespace presets {

// The three commands of a preset group.
struct Commands {
    const char* create;
    const char* remove;
    const char* apply;
};

// "Create", "Delete", "Apply": the last two only for a preset of the panel's kind.
void PresetEntries(BaseWindowUtilities& builder, const Commands& commands, bool isPreset)
{
    builder.ClickText(Lang.GetText(1731), Lang.GetText(1732), commands.create, true);
    builder.ClickText(Lang.GetText(1733), Lang.GetText(1734), commands.remove, isPreset);
    builder.Separator(nullptr);
    builder.ClickText(Lang.GetText(1735), Lang.GetText(1736), commands.apply, isPreset);
}

// The template argument alone decides what Delete and Apply accept: the cast gives null for a null
// item or one of another kind, which leaves just Create enabled.
template <class Preset>
void Fill(BaseWindowUtilitiesPanel& panel, TVX_Thingy* item, int count, const Commands& commands)
{
    panel.DisplayBasicInformation(item, count);
    BaseWindowUtilities& builder = panel.Builder();
    builder.BeginCreatingWidgets(&panel);
    PresetEntries(builder, commands, dynamic_cast<Preset*>(item) != nullptr);
    builder.EndCreatingWidgets();
}

}  // namespace presets

void ToolPresetPanel::PopulateParameters(TVX_Thingy* item, int count)
{
    DisplayBasicInformation(item, count);
    auto* preset = dynamic_cast<TVX_ToolPreset*>(item);
    TVX_PresetManager* manager = TVX_GetPresetManager();
    TVX_ToolManager* tools = HubManager(&TVX_WorkerManager::ToolManager);
    // Null without a tool manager or a current tool; the three CanStore checks below are then
    // called with that null.
    TVX_Tool* tool = tools ? tools->currentTool : nullptr;
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    // With several items highlighted the name would describe only this one of them, so it is left
    // out.
    if (preset && count == 1) {
        const std::string text = "Tool: " + preset->toolName;
        builder.Label(text.c_str(), nullptr, 90, -1);
        builder.Separator(nullptr);
    }
    presets::PresetEntries(builder, {"CreateToolPreset", "DeleteToolPreset", "UseToolPreset"}, preset != nullptr);
    CaptionedSeparator(builder, "Addition options to store");
    // The tick comes from the preset manager and not from the highlighted preset, while the
    // current tool decides whether the box is enabled. A box can therefore be ticked and greyed at
    // once.
    CheckBox(builder, Lang.GetText(272), Lang.GetText(273), "SetToolPresetStoresFadeByAngle",
             manager && manager->toolPresetsStoreFadeByAngle, TVX_ToolPreset::CanStoreAngleFade(tool));
    CheckBox(builder, Lang.GetText(461), Lang.GetText(462), "SetToolPresetsStoreHiddenSurfaceRemoval",
             manager && manager->toolPresetsStoreHiddenSurfaceRemoval,
             TVX_ToolPreset::CanStoreHiddenSurfaceRemoval(tool));
    CheckBox(builder, Lang.GetText(1720), Lang.GetText(1721), "SetToolPresetsStoreLockAlpha",
             manager && manager->toolPresetsStoreLockAlpha, TVX_ToolPreset::CanStoreLockAlpha(tool));
    builder.EndCreatingWidgets();
}

void ViewportPresetPanel::PopulateParameters(TVX_Thingy* item, int count)
{
    presets::Fill<TVX_ViewportPresetB>(*this, item, count,
                                       {"CreateViewportPreset", "DeleteViewportPreset", "UseViewportPreset"});
}

void BrushTilePresetPanel::PopulateParameters(TVX_Thingy* item, int count)
{
    presets::Fill<TVX_BrushTilePreset>(*this, item, count,
                                       {"CreateBrushTilePreset", "DeleteBrushTilePreset", "UseBrushTilePreset"});
}

void HotkeyPanel::PopulateParameters(TVX_Thingy* item, int count)
{
    DisplayBasicInformation(item, count);
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    if (auto* hotkey = dynamic_cast<HotkeyInfo*>(item)) {
        if (hotkey->reserved) builder.Label("Reserved", "Reserved\n-Cannot be reassigned", 92, -1);
        builder.Separator(nullptr);
        // The joined string lives only until the end of this statement, so the label has to take
        // its text during the call.
        builder.Label(("Key(s): " + hotkey->keyText).c_str(), nullptr, 90, -1);
        builder.Label(("Action: " + hotkey->actionText).c_str(), nullptr, 90, -1);
    }
    builder.Separator(nullptr);
    // The whole table is counted, not just the item shown, because Delete concerns every
    // highlighted hotkey. With three highlighted and one of them reserved the counts are 3 and 1,
    // and the button is disabled for all three; with none highlighted it is disabled as well.
    int highlighted = 0, reserved = 0;
    if (TVX_HotkeyManager* hotkeys = TVX_GetHotkeyManager())
        for (const auto& [key, record] : hotkeys->Table())
            if (record && record->MultiSelected()) {
                ++highlighted;
                reserved += record->reserved ? 1 : 0;
            }
    builder.ClickText("Delete", "", "DeleteHotkeys", highlighted > 0 && reserved == 0);
    builder.ClickText("Reset All To Default", "", "ResetAllHotkeys", true);
    builder.Separator(nullptr);
    TVXwxStaticText* note = builder.Label("Note: Right click most interface items to assign a hotkey", "", 90, -1);
    // GetFont returns a copy, so the italic style has no effect until the font is set on the label
    // again.
    wxFont italic = note->GetFont();
    italic.SetStyle(wxFONTSTYLE_ITALIC);
    note->SetOwnFont(italic);
    // Wrapped after the font change, since the line breaks depend on the width of the italic text.
    WrapTextToParentWidth(note);
    builder.EndCreatingWidgets();
}

}  // namespace TVX::GUI
