/*
 * Builds the rows and command lists of the material, material channel and display group panels,
 * and handles the display group's state box. The channel and display group panels write the basic
 * information first, then cast the item to their own type and stop there if the cast fails, so a
 * null or foreign item gets no further rows. The controls hold ids, command names or handlers
 * instead of a pointer to the item. OnStateChanged therefore finds its group again from
 * referenceItemID when the event arrives.
 */
#include "panels/TVX_MaterialPanels.h"

#include <string>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MapManager.h"
#include "app/TVX_WorkerManager.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_NamedCommandGroups.h"
#include "core/TKZMLanguage.h"
#include "core/TKZMThingy.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_TreeGroup.h"
#include "panels/TVX_PanelControls.h"
#include "render/raster/TVX_Layer.h"
#include "window/TVX_ControlBuilders.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_WindowTags.h"

namespace TVX::GUI {
namespace material_panels {

TVX_LayerManager* Layers() { return HubManager(&TVX_WorkerManager::LayerManager); }

// "<NONE>" and the image maps of the map tree, in its order; `selection`
// the entry of the channel's bound map (0 when it names none of them).
std::vector<std::string> MapChoices(const TKZMMaterialChannel& channel, int& selection)
{
    // Entry 0 is added before the checks below, so the list is never empty and selection 0 stays
    // valid even without a hub, map manager or map tree.
    std::vector<std::string> choices = {Lang.GetText(611)};
    selection = 0;
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_MapManager* maps = hub ? hub->MapManager() : nullptr;
    if (!maps || !maps->GetMapTree()) return choices;
    const TKZMMaterialMap* bound = channel.GetMapBinding();
    const KZMList<TVX_Thingy*>& items = maps->GetMapTree()->Items();
    for (int i = 0; i < items.Count(); ++i) {
        auto* map = dynamic_cast<TKZMMaterialMapSource*>(items[i]);
        // Other kinds of item in the tree are skipped, so a box entry is not a tree index: for a
        // non-map item followed by maps A and B, A is entry 1 and B is entry 2.
        if (!map) continue;
        // The size is read before the append, so it is the index this map is about to get.
        // Matching by ID keeps two maps of the same name apart.
        if (bound && bound->GetMapSourceID() == map->GetID()) selection = static_cast<int>(choices.size());
        choices.emplace_back(map->GetName());
    }
    return choices;
}

}  // namespace material_panels

void MaterialPanel::PopulateParameters(TVX_Thingy* item, int count) { DisplayBasicInformation(item, count); }

void MaterialPanel::PopulateManagerMenu()
{
    // No entry gives a hint, so FillPanelMenu takes the text after the caption: 220 is explained
    // by 221, 1367 by 1368.
    FillPanelMenu(*this, {{220, "CreateNewMaterial"},
                          kPanelMenuSeparator,
                          {1367, "AssignMaterialToSelection"},
                          {224, "DeleteMaterials"},
                          kPanelMenuSeparator,
                          {300, "CopyMaterial"},
                          {302, "PasteMaterial"},
                          kPanelMenuSeparator});
}

void MaterialChannelPanel::PopulateParameters(TVX_Thingy* item, int count)
{
    DisplayBasicInformation(item, count);
    auto* channel = dynamic_cast<TKZMMaterialChannel*>(item);
    if (!channel) return;
    const int id = ItemID(channel);
    int selection = 0;
    const std::vector<std::string> choices = material_panels::MapChoices(*channel, selection);

    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    TVXwxComboBox* map =
        ComboBox(builder, "Map", Lang.GetText(682), "MaterialChannelMapSelected", choices, selection, true);
    // The same tag that InterfaceSpinner puts on the spinners below, so each of these controls
    // names its channel by id.
    SetCustomIntToWindow(map, TVX_Tag_ID, id);
    SetWidgetWidth(map, 150);
    // The channel's strength range is its two floats.
    if (channel->useStrength)
        InterfaceSpinner(builder, "Strength", Lang.GetText(613), id, TVX_MaterialChannelStrengthChanged,
                         100.0f * channel->strength, 100.0f * channel->floats[0], 100.0f * channel->floats[1], true);
    // Both spinners work in hundredths: a stored offset of 0.25 shows as 25, and the handler
    // receives 25, not the fraction. Strength scales its limits too, so floats of 0 and 2 give a
    // range of 0 to 200.
    if (channel->useOffset)
        InterfaceSpinner(builder, "Offset", "", id, TVX_MaterialChannelOffsetChanged, 100.0f * channel->offset, 0.0f,
                         100.0f, true);
    if (channel->usesColor)
        builder.ColorButton(Lang.GetText(587), Lang.GetText(588), "MaterialChannelColorChanged", channel->color, true);
    builder.Separator(nullptr);
    builder.EndCreatingWidgets();
}

void DisplayGroupPanel::PopulateParameters(TVX_Thingy* item, int count)
{
    DisplayBasicInformation(item, count);
    auto* group = dynamic_cast<TVX_Layer*>(item);
    if (!group) return;
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    // The order of the names is the state index, 0 to 2, shared with GetDisplayGroupsStateIndex
    // here and SetDisplayGroupsStateByIndex in OnStateChanged. Reordering them would set the wrong
    // state.
    TVXwxComboBox* state = ComboBox(builder, Lang.GetText(1749), Lang.GetText(1751), "", {"Visible", "Locked", "Hidden"},
                                    TVX_LayerManager::GetDisplayGroupsStateIndex(group), true);
    SetCustomStringToWindow(state, "OnStateChanged", TVX_Tag_CallbackName);
    state->Bind(wxEVT_COMBOBOX, &DisplayGroupPanel::OnStateChanged, this);
    builder.ColorButton(Lang.GetText(1709), Lang.GetText(700), "DisplayGroupColorChanged", group->Color, true);
    builder.Separator(nullptr);
    builder.EndCreatingWidgets();
}

void DisplayGroupPanel::PopulateManagerMenu()
{
    FillPanelMenu(*this, {{1332, "CreateNewDisplayGroup"}, {1334, "DeleteDisplayGroups"}, kPanelMenuSeparator});
}

bool DisplayGroupPanel::OperationsEnabled()
{
    TVX_LayerManager* layers = material_panels::Layers();
    return layers && layers->CurrentDisplayGroup != 0;
}

void DisplayGroupPanel::PopulateActionMenu()
{
    // Asked once, so the four add and remove entries agree. SelectLayer and UnselectLayer keep the
    // default and stay enabled while group 0 is current.
    const bool current = OperationsEnabled();
    FillPanelMenu(*this, {{703, "AddSelectionToCurrentDisplayGroup", current},
                          {705, "RemoveSelectionFromCurrentDisplayGroup", current},
                          kPanelMenuSeparator,
                          {707, "AddObjectsToLayer", current},
                          {709, "RemoveObjectsFromLayer", current},
                          kPanelMenuSeparator,
                          {711, "SelectLayer"},
                          {713, "UnselectLayer"},
                          kPanelMenuSeparator});
}

void DisplayGroupPanel::OnStateChanged(wxCommandEvent& event)
{
    auto* group = GetThingyFromID<TVX_Layer>(referenceItemID);
    TVX_LayerManager* layers = material_panels::Layers();
    const int index = event.GetInt();
    // The toolkit reports an empty selection as -1, which the range check drops.
    if (!group || !layers || index < 0 || index > 2) return;
    layers->SetDisplayGroupsStateByIndex(group, index, true);
    TVX_FrontEnd().UpdateWholeInterface();
}

}  // namespace TVX::GUI
