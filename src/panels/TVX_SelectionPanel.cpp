/*
 * Fills a panel for selection presets in three independent passes: the item's parameters, the
 * preset commands and the operations on the selection. The flag given at construction decides what
 * each pass adds: when it is set, the first two return before adding anything and the third puts a
 * heading above its list. Widgets made by hand go between BeginCreatingWidgets and
 * EndCreatingWidgets, while the command lists go through FillPanelMenu.
 */
#include "panels/TVX_SelectionPanel.h"

#include "core/TKZMLanguage.h"
#include "panels/TVX_PanelControls.h"
#include "scene/TVX_SelectionUnion.h"

namespace TVX::GUI {

void SelectionPanel::PopulateParameters(TVX_Thingy* item, int count)
{
    if (actionPanelOnly) return;
    DisplayBasicInformation(item, count);
    // The cast gives null for a null item and for an item of another type, such as a folder, so
    // those keep just the basic information.
    auto* preset = dynamic_cast<TVX_SelectionUnion*>(item);
    if (!preset) return;
    const eSelectionType type = preset->GetSelectionType();
    const char* text = type == eSelectionType_Vertices   ? "Type: Vertex"
                       : type == eSelectionType_Polygons ? "Type: Polygon"
                                                         : "Type: Unknown";
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    builder.Label(text, nullptr, 90, -1);
    builder.Separator(nullptr);
    builder.EndCreatingWidgets();
}

void SelectionPanel::PopulateManagerMenu()
{
    if (actionPanelOnly) return;
    FillPanelMenu(*this, {{310, "CreateSelectionPreset"},
                          {312, "CreateNewSelectionFolder", true, 312},
                          {940, "ApplySelectionPresets"},
                          {276, "ReplaceSelectionPreset"},
                          {314, "DeleteSelectionPreset"},
                          kPanelMenuSeparator});
}

void SelectionPanel::PopulateActionMenu()
{
    if (actionPanelOnly) {
        BaseWindowUtilities& builder = Builder();
        builder.BeginCreatingWidgets(this);
        builder.Label(Lang.GetText(167), Lang.GetText(168), 92, -1);
        builder.Separator(nullptr);
        builder.EndCreatingWidgets();
    }
    // Added in both roles; only the heading above depends on the flag.
    FillPanelMenu(*this, {{17, "SelectAll"},
                          {19, "SelectNone"},
                          {31, "SoftenSelection"},
                          {33, "HardenSelection"},
                          {1174, "GrowSelection"},
                          {1176, "ShrinkSelection"},
                          {771, "NormalizeSelection"},
                          {21, "InvertSelection"},
                          kPanelMenuSeparator});
}

}  // namespace TVX::GUI
