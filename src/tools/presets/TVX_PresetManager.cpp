/*
 * Keeps the project's presets in three trees and creates, applies, deletes, finds, writes and
 * reads them. Creation goes through one shared path that names, captures, appends and highlights
 * the preset. Applying and deleting then work on the highlight in a tree's own list, so the
 * highlight is the state that links the user's choice to these commands. The two static searches,
 * used by the hotkey code, also go down into sub-groups. In a project file the block's name
 * decides which class is made and which tree receives it.
 */
#include "tools/presets/TVX_PresetManager.h"

#include <vector>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_UtilityManager.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "render/TVX_ViewportManager.h"
#include "tools/brushstate/TVX_BrushTilePreset.h"
#include "tools/presets/TVX_ToolPreset.h"
#include "tools/presets/TVX_ViewportPresetB.h"

namespace preset_manager {

// The highlighted presets of the group's own list, in list order.
std::vector<TVX_Preset*> HighlightedPresets(TVX_TreeGroup* group)
{
    // The result is a separate list, which lets DeletePreset take items out of the group while
    // walking it. Items that are not presets are passed over by the cast.
    std::vector<TVX_Preset*> presets;
    for (TVX_Thingy* item : group->Items().items)
        if (auto* preset = dynamic_cast<TVX_Preset*>(item); preset && preset->MultiSelected()) presets.push_back(preset);
    return presets;
}

// The first item of the group's own list, else of its sub-groups depth
// first, that `accept` takes.
template <class Accept>
TVX_Thingy* FindDepthFirst(TVX_TreeGroup* group, const Accept& accept)
{
    if (!group) return nullptr;
    // Null entries are skipped here, so accept may use its argument unchecked. An item in the
    // group's own list wins over one of the same name in a sub-group.
    for (TVX_Thingy* item : group->Items().items)
        if (item && accept(item)) return item;
    for (TVX_TreeGroup* child = group->GetChild(); child; child = child->GetNext())
        if (TVX_Thingy* found = FindDepthFirst(child, accept)) return found;
    return nullptr;
}

}  // namespace preset_manager

TVX_PresetManager::TVX_PresetManager()
{
    brushTilePresets.SetName("Brush Tile Presets");
    viewportPresets.SetName("Viewport Presets");
    toolPresets.SetName("Tool Presets");
    for (TVX_TopTreeGroup* group : {&brushTilePresets, &viewportPresets, &toolPresets})
        group->SetPropertyBool("NO_RENAME", true);
}

TVX_PresetManager* TVX_GetPresetManager()
{
    TVX_WorkerManager* hub = TVX_Hub();
    return hub ? hub->PresetManager() : nullptr;
}

void TVX_PresetManager::UseDefaultSettings()
{
    toolPresetsStoreFadeByAngle = false;
    toolPresetsStoreHiddenSurfaceRemoval = false;
    toolPresetsStoreLockAlpha = false;
}

TVX_Preset* TVX_PresetManager::CreateToolPreset()
{
    return CreatePreset(&toolPresets, std::make_unique<TVX_ToolPreset>(), "New Tool Preset");
}

TVX_Preset* TVX_PresetManager::CreateBrushTilePreset()
{
    return CreatePreset(&brushTilePresets, std::make_unique<TVX_BrushTilePreset>(), "New Brush Tile Preset");
}

TVX_Preset* TVX_PresetManager::CreateViewportPreset()
{
    return CreatePreset(&viewportPresets, std::make_unique<TVX_ViewportPresetB>(), "New Viewport Preset");
}

TVX_Preset* TVX_PresetManager::CreatePreset(TVX_TopTreeGroup* group, std::unique_ptr<TVX_Preset> preset,
                                            const char* defaultName)
{
    // The name is chosen before the preset joins the group, so it is compared with the other items
    // and not with itself.
    const std::string name = TVX_UtilityManager::GetUniqueName(group, defaultName);
    preset->SetName("%s", name.c_str());
    preset->Get();
    // The unique_ptr owns the preset through naming and capture; ownership passes to the tree with
    // AddItem right after the release.
    TVX_Preset* made = preset.release();
    group->AddItem(made);
    group->SetCollapsed(false);
    // Must come before the new preset is highlighted: its tree is among those cleared, so the
    // other order would remove the new highlight as well.
    if (TVX_WorkerManager* hub = TVX_Hub()) hub->ClearHighlightedItems(nullptr);
    made->SetMultiSelected(true);
    return made;
}

void TVX_PresetManager::UsePreset(TVX_TreeGroup* group)
{
    const std::vector<TVX_Preset*> highlighted = preset_manager::HighlightedPresets(group);
    // With several presets highlighted, only the first in list order is applied.
    if (!highlighted.empty()) {
        OS.PrintMessage("Using preset '%s'", highlighted.front()->GetName());
        highlighted.front()->Set();
    }
    if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) viewports->OnAllViewportsChanged();
}

void TVX_PresetManager::DeletePreset(TVX_TreeGroup* group)
{
    const std::vector<TVX_Preset*> highlighted = preset_manager::HighlightedPresets(group);
    // Checked before the question, so the user is not asked to confirm deleting nothing.
    if (highlighted.empty()) return;
    if (!OS.MessageYesNo("%s", Lang.GetText(1708))) return;
    for (TVX_Preset* preset : highlighted) {
        // The tree owns its items, so the pointer leaves the list before the delete; otherwise
        // emptying the tree later would delete the preset a second time.
        group->Items().Remove(preset);
        delete preset;
    }
}

TVX_Thingy* TVX_PresetManager::GetFirstHighlightedPreset(TVX_TreeGroup* group)
{
    return preset_manager::FindDepthFirst(group, [](TVX_Thingy* item) { return item->MultiSelected(); });
}

TVX_Thingy* TVX_PresetManager::GetPresetByName(TVX_TreeGroup* group, const char* name)
{
    const char* wanted = name ? name : "";
    const auto named = [wanted](TVX_Thingy* item) { return KZMstrcmpi(item->GetName(), wanted) == 0; };
    return preset_manager::FindDepthFirst(group, named);
}

void TVX_PresetManager::GetHighlightTrees(std::vector<TVX_TopTreeGroup*>& trees)
{
    trees.push_back(&brushTilePresets);
    trees.push_back(&viewportPresets);
    trees.push_back(&toolPresets);
}

void TVX_PresetManager::EmptyPresetTrees()
{
    brushTilePresets.Empty();
    toolPresets.Empty();
    viewportPresets.Empty();
}

void TVX_PresetManager::WriteProjectPresets(FILE* file)
{
    // The order of the trees does not matter for reading, since ReadProjectPreset picks the tree
    // from each block's name. Presets inside sub-groups are not visited.
    for (TVX_TopTreeGroup* group : {&toolPresets, &brushTilePresets, &viewportPresets})
        for (TVX_Thingy* item : group->Items().items)
            if (auto* preset = dynamic_cast<TVX_Preset*>(item)) preset->SaveToStream_Text(file, true);
}

bool TVX_PresetManager::ReadProjectPreset(FILE* file, const char* name)
{
    std::unique_ptr<TVX_Preset> preset;
    TVX_TopTreeGroup* group = nullptr;
    // The comparison ignores case, which it needs to: TVX_ToolPreset writes its block as
    // "ToolPreset".
    if (KZMstrcmpi(name, "toolPreset") == 0) {
        preset = std::make_unique<TVX_ToolPreset>();
        group = &toolPresets;
    } else if (KZMstrcmpi(name, "brushTilePreset") == 0) {
        preset = std::make_unique<TVX_BrushTilePreset>();
        group = &brushTilePresets;
    } else if (KZMstrcmpi(name, "viewportPreset") == 0) {
        preset = std::make_unique<TVX_ViewportPresetB>();
        group = &viewportPresets;
    } else {
        return false;
    }
    // The block's name was recognised, so the answer is true even when its content could not be
    // read; the unread preset is then destroyed with the unique_ptr and no tree sees it.
    if (preset->LoadFromStream_Text(file)) group->AddItem(preset.release());
    return true;
}
