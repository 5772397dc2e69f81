// The layer manager's paint-layer commands: new, rename check, strength,
// blend type, lock and hide, delete, merge, and the generic layer events of
// the layer window.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MapManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/TVX_UniqueNames.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "scene/TVX_MapLayer.h"
#include "scene/TVX_Mesh.h"

// Names the layer group that CreateNewGenericLayer and IsGenericLayerNameUnique act on. It is an
// ID and not a pointer, so each use looks the group up again and handles a failed lookup.
// CreateNewImageLayer, RenameGenericLayer and commands 7 and 9 of GenericLayerEventsCB set it, and
// it keeps its value after they return.
uint32_t CurrentLayerGroupID = 0;

namespace paint_layers_detail {


// The common last step of the layer commands. OnMapLayerChanged numbers the layers again by list
// position, so this must run after the list has its final order. With `refresh` false event 12019
// is not pushed, as for a strength change.
void AfterLayerChange(bool refresh)
{
    if (TVX_MapManager* maps = TVX_HubMaps()) maps->OnMapLayerChanged();
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport))
        viewports->OnAllViewportsChanged();
    if (refresh) KZMEvents_PushEvent(12019);
}

// Goes by the group ID stored in the layer. Null means no layer or no such group, and the callers
// test for it.
TVX_LayerGroup* GroupOf(TVX_LayerDefinition* layer)
{
    return layer ? GetThingyFromID<TVX_LayerGroup>(layer->GetLayerGroupID()) : nullptr;
}

// The result is a separate list, so a caller can take layers out of the group while walking it.
// Items that are not layers are passed over, and `group` must not be null.
std::vector<TVX_LayerDefinition*> Highlighted(TVX_LayerGroup* group)
{
    std::vector<TVX_LayerDefinition*> layers;
    for (TVX_Thingy* item : group->Items().items)
        if (auto* layer = dynamic_cast<TVX_LayerDefinition*>(item); layer && layer->MultiSelected())
            layers.push_back(layer);
    return layers;
}

// A layer that is already highlighted keeps the whole highlight, so an edit of one of several
// highlighted layers reaches them all. Otherwise command 1 of GenericLayerEventsCB selects it
// without making it the current layer. It has to run before Highlighted is called.
void HighlightAloneIfNeeded(TVX_LayerDefinition* layer)
{
    if (!layer->MultiSelected()) KZMProcessEventNow(TVX_LayerManager::GenericLayerEventsCB, layer->GetID(), 1);
}

// One step of the cycle: locked leads to hidden, hidden to shown and unlocked, anything else to
// locked. The flags come from the caller and not from `layer`, so several layers take the same
// step. If the clicked layer was locked, a highlighted layer that was plainly visible is hidden
// too.
void ToggleLayer(TVX_LayerDefinition* layer, bool wasLocked, bool wasHidden)
{
    if (wasLocked) {
        layer->Hide();
    } else if (wasHidden) {
        layer->Unhide();
        layer->Unlock();
    } else {
        layer->Lock();
    }
    layer->ResolveInvalidData();
}

// The numbers are those of GetGenericLayerStateIndex: 1 locks and 2 hides, while any other value
// shows and unlocks.
void SetState(TVX_LayerDefinition* layer, int state)
{
    if (state == 1) {
        layer->Lock();
    } else if (state == 2) {
        layer->Hide();
    } else {
        layer->Unhide();
        layer->Unlock();
    }
    layer->ResolveInvalidData();
}

std::vector<TKZMMaterialMapSource*> AllMaps()
{
    std::vector<TKZMMaterialMapSource*> list;
    if (TVX_MapManager* maps = TVX_HubMaps())
        for (TKZMMaterialMapSource* map : maps->GetMapList().items) list.push_back(map);
    return list;
}

// Every map's own image takes the plain composite of its layers and their mask.
void ResolveAllMapsForExport()
{
    for (TKZMMaterialMapSource* map : AllMaps()) {
        // The old composite is marked stale first, so the next call builds from the layers as they
        // are now.
        map->InvalidateResolvedMap();
        map->ResolveLayers(true);
    }
}

// The layers leave the group into the keeping of `record` (see RecordLayers).
void DeleteLayers(TVX_Undo_Node* record, const std::vector<TVX_LayerDefinition*>& layers)
{
    for (TVX_LayerDefinition* layer : layers) TVX_UndoManager::KeepPaintLayer(record, layer);
}

// Records the paint layers before an edit of `group`. Only the map manager's
// layers are recorded (the only layer group there is); a layer the edit takes
// out goes into the record, so undoing brings it back with its pixels.
TVX_Undo_Node* RecordLayers(TVX_LayerGroup* group, const char* message)
{
    TVX_MapManager* maps = TVX_HubMaps();
    TVX_UndoManager* undo = TVX_Hub() ? TVX_Hub()->UndoManager() : nullptr;
    // Null is no failure for the callers: they go on with the edit, only without an undo step.
    if (!maps || !undo || !group || group != maps->GetMapLayerGroup()) return nullptr;
    return undo->SetupUndoForPaintLayers(message);
}

}  // namespace paint_layers_detail

// Works in the group of CurrentLayerGroupID, which must be set beforehand; without such a group
// the result is null. The name is not checked for duplicates here, so CreateNewImageLayer asks for
// a free one first.
TVX_LayerDefinition* TVX_LayerManager::CreateNewGenericLayer(const char* name)
{
    auto* group = GetThingyFromID<TVX_LayerGroup>(CurrentLayerGroupID);
    if (!group) return nullptr;
    // Recorded before the layer exists, so that undoing leads back to the list without it.
    paint_layers_detail::RecordLayers(group, "New layer");
    TVX_LayerDefinition* layer = group->CreateNewLayer();
    if (!layer) return nullptr;
    // The name goes through "%s" so that a percent sign in it stays plain text.
    layer->SetName("%s", name ? name : "New Layer");
    // With the old highlight gone first, the next strength or blend edit reaches the new layer and
    // not the ones highlighted before.
    if (TVX_Hub()) TVX_Hub()->ClearHighlightedItems(nullptr);
    group->SetCurrentLayer(layer);
    group->SelectItem(layer->GetID(), false, false);
    paint_layers_detail::AfterLayerChange(true);
    return layer;
}

TVX_LayerDefinition* TVX_LayerManager::CreateNewImageLayer()
{
    TVX_MapManager* maps = TVX_HubMaps();
    if (!maps) return nullptr;
    CurrentLayerGroupID = maps->GetMapLayerGroup()->GetID();
    // The first call on an empty group makes two layers, "Background" and then the requested one,
    // and each records its own undo step.
    if (maps->GetMapLayerGroup()->Items().IsEmpty()) {
        CreateNewGenericLayer("Background");
        OS.PrintMessage("%s", Lang.GetText(1785));
    }
    // Asked for after the background layer is in, so its name is among those compared.
    const std::string name = GetUniqueImageMapLayerName("New Layer");
    return CreateNewGenericLayer(name.c_str());
}

// Always looks at the map manager's layers, whatever CurrentLayerGroupID says. Disabled items
// count as well here, unlike in IsGenericLayerNameUnique.
std::string TVX_LayerManager::GetUniqueImageMapLayerName(const char* proposed)
{
    std::vector<std::string> names;
    if (TVX_MapManager* maps = TVX_HubMaps())
        for (TVX_Thingy* item : maps->GetMapLayerGroup()->Items().items) names.push_back(item->GetName());
    return TVX_NumberedName(proposed, names);
}

// `except` lets a layer being renamed keep its own name. Disabled items do not block a name, a
// null name is compared as an empty one, and with no group found every name counts as unique.
bool TVX_LayerManager::IsGenericLayerNameUnique(const char* name, TKZMThingy* except)
{
    auto* group = GetThingyFromID<TVX_LayerGroup>(CurrentLayerGroupID);
    if (!group) return true;
    for (TVX_Thingy* item : group->Items().items)
        if (item != except && item->IsEnabled() && KZMstrcmpi(item->GetName(), name ? name : "") == 0) return false;
    return true;
}

bool TVX_LayerManager::RenameGenericLayer(TVX_LayerDefinition* layer, const char* name)
{
    if (!layer || !name || !*name) return false;
    // The name check reads this variable, so it must point at the layer's own group before the
    // call.
    CurrentLayerGroupID = layer->GetLayerGroupID();
    if (!IsGenericLayerNameUnique(name, layer)) return false;
    paint_layers_detail::RecordLayers(paint_layers_detail::GroupOf(layer), "Rename layer");
    layer->SetName("%s", name);
    // A name does not affect the picture, so only the event is pushed and no map or viewport is
    // marked changed.
    KZMEvents_PushEvent(12019);
    return true;
}

void TVX_LayerManager::ChangeGenericLayerStrength(TVX_LayerDefinition* layer, float strength)
{
    if (!layer) return;
    paint_layers_detail::RecordLayers(paint_layers_detail::GroupOf(layer), "Layer strength");
    // Set before the group is looked up, so a layer without a group still takes the new strength.
    // The loop below then covers the highlighted layers.
    layer->SetStrength(strength);
    TVX_LayerGroup* group = paint_layers_detail::GroupOf(layer);
    if (!group) return;
    paint_layers_detail::HighlightAloneIfNeeded(layer);
    for (TVX_LayerDefinition* each : paint_layers_detail::Highlighted(group)) each->SetStrength(strength);
    group->InvalidateAllLayers();
    paint_layers_detail::AfterLayerChange(false);
}

void TVX_LayerManager::ChangeGenericLayerBlendType(TVX_LayerDefinition* layer, int type)
{
    if (!layer) return;
    paint_layers_detail::RecordLayers(paint_layers_detail::GroupOf(layer), "Layer blend type");
    // Makes sure that `layer` is in the highlight, since the loop below changes highlighted layers
    // only.
    paint_layers_detail::HighlightAloneIfNeeded(layer);
    if (TVX_LayerGroup* group = paint_layers_detail::GroupOf(layer))
        for (TVX_LayerDefinition* each : paint_layers_detail::Highlighted(group)) {
            each->SetCurrentBlendType(type);
            each->ResolveInvalidData();
        }
    paint_layers_detail::AfterLayerChange(true);
}

void TVX_LayerManager::ToggleGenericLayerState(TVX_LayerDefinition* layer, bool alsoHighlighted)
{
    if (!layer) return;
    // Read once, before anything changes. The loop may reach `layer` itself before the others, and
    // reading its state again then would send the later ones a different step.
    const bool wasLocked = layer->IsLocked(), wasHidden = layer->IsHidden();
    TVX_LayerGroup* group = paint_layers_detail::GroupOf(layer);
    paint_layers_detail::RecordLayers(group, "Layer state");
    if (alsoHighlighted && group) {
        paint_layers_detail::HighlightAloneIfNeeded(layer);
        for (TVX_LayerDefinition* each : paint_layers_detail::Highlighted(group))
            paint_layers_detail::ToggleLayer(each, wasLocked, wasHidden);
    } else {
        paint_layers_detail::ToggleLayer(layer, wasLocked, wasHidden);
    }
    paint_layers_detail::AfterLayerChange(true);
}

// Unlike the toggle, this puts each layer in the same given state whatever it was in before, so
// calling it twice with one state asks for the same result.
void TVX_LayerManager::SetGenericLayerState(TVX_LayerDefinition* layer, int state, bool alsoHighlighted)
{
    if (!layer) return;
    TVX_LayerGroup* group = paint_layers_detail::GroupOf(layer);
    paint_layers_detail::RecordLayers(group, "Layer state");
    if (alsoHighlighted && group) {
        paint_layers_detail::HighlightAloneIfNeeded(layer);
        for (TVX_LayerDefinition* each : paint_layers_detail::Highlighted(group))
            paint_layers_detail::SetState(each, state);
    } else {
        paint_layers_detail::SetState(layer, state);
    }
    paint_layers_detail::AfterLayerChange(true);
}

// The lock is tested first, so a layer that is both locked and hidden gives 1. A null layer gives
// 0, like a visible, unlocked one.
int TVX_LayerManager::GetGenericLayerStateIndex(const TVX_LayerDefinition* layer)
{
    if (!layer) return 0;
    return layer->IsLocked() ? 1 : layer->IsHidden() ? 2 : 0;
}

void TVX_LayerManager::DeleteGenericLayers(TVX_LayerGroup* group)
{
    if (!group) return;
    const std::vector<TVX_LayerDefinition*> doomed = paint_layers_detail::Highlighted(group);
    // With nothing highlighted the user is not asked. A refusal below also leaves before the undo
    // step is made.
    if (doomed.empty()) return;
    if (!OS.MessageYesNo("%s", "Are you sure that you want to delete the layer(s)?")) return;
    TVX_Undo_Node* record = paint_layers_detail::RecordLayers(group, "Delete layer(s)");
    TVX_MapManager* maps = TVX_HubMaps();
    const bool mapLayers = maps && group == maps->GetMapLayerGroup();
    // Compares with all items of the group: 3 highlighted of 3 items empties it, 2 of 3 does not.
    const bool emptiesGroup = doomed.size() == static_cast<size_t>(group->Items().Count());
    // The last paint layers go: each map keeps what they showed as its own
    // picture (colour and transparency), so no painted pixel is lost.
    if (mapLayers && emptiesGroup) paint_layers_detail::ResolveAllMapsForExport();
    paint_layers_detail::DeleteLayers(record, doomed);
    // When the last paint layers went, the maps are not marked stale: their own images have just
    // taken the composite and now hold the only displayed copy of it.
    for (TKZMMaterialMapSource* map : paint_layers_detail::AllMaps())
        if (!(mapLayers && emptiesGroup)) map->InvalidateResolvedMap();
    for (const auto& [object, mesh] : TVX_ObjectMeshes(0)) mesh->InvalidateAllInOSpace();
    paint_layers_detail::AfterLayerChange(true);
    KZMEvents_PushEvent(12019);
}

void TVX_LayerManager::MergeVisibleImageLayers()
{
    TVX_MapManager* maps = TVX_HubMaps();
    if (!maps) return;
    TVX_MapLayerGroup* group = maps->GetMapLayerGroup();
    std::vector<TVX_LayerDefinition*> visible;
    // Only the hidden state is tested, so locked layers are merged too. Hidden layers stay in the
    // group.
    for (TVX_Thingy* item : group->Items().items)
        if (auto* layer = dynamic_cast<TVX_LayerDefinition*>(item); layer && !layer->IsHidden()) visible.push_back(layer);
    if (visible.empty()) return;
    // Comes before the layers are taken out, because DeleteLayers puts them into this record.
    TVX_Undo_Node* record = paint_layers_detail::RecordLayers(group, "Merge visible layers");
    // The composite of what is merged, taken before its layers go (the
    // hidden layers never took part in it).
    paint_layers_detail::ResolveAllMapsForExport();
    paint_layers_detail::DeleteLayers(record, visible);
    TVX_LayerDefinition* merged = group->CreateNewLayer();
    merged->SetName("%s", "Merged Layers");
    if (TVX_Hub()) TVX_Hub()->ClearHighlightedItems(nullptr);
    group->SetCurrentLayer(merged);
    group->SelectItem(merged->GetID(), false, false);
    // Each map's own image still holds the composite made above. It is copied into that map's
    // image for the merged layer, with the alpha mask copied separately, before AfterLayerChange
    // reports the change.
    for (TKZMMaterialMapSource* map : paint_layers_detail::AllMaps())
        if (TKZMMaterialMapSource* data = map->GetMapLayer(merged, true)) {
            data->Copy(map);
            data->GetAlphaMask().Copy(&map->GetAlphaMask());
        }
    paint_layers_detail::AfterLayerChange(true);
}

// Returns true when the command is handled and false for a null event, an unknown command, or a
// command that lacks the layer or group it needs. Some commands return true even when there was
// nothing to act on.
bool TVX_LayerManager::GenericLayerEventsCB(KZMEvent* event)
{
    if (!event) return false;
    auto* layer = GetThingyFromID<TVX_LayerDefinition>(event->ownerID);
    // When the owner is not a layer, the first integer parameter names the group, so group
    // commands such as 7 and 10 work without a layer.
    TVX_LayerGroup* group = layer ? paint_layers_detail::GroupOf(layer)
                                  : GetThingyFromID<TVX_LayerGroup>(static_cast<uint32_t>(event->intParams[0]));
    TVX_LayerManager* manager = TVX_Hub() ? TVX_Hub()->LayerManager() : nullptr;
    switch (event->command) {
    case 0:
    case 1: {
        if (!layer || !group) return false;
        if (TVX_Hub()) TVX_Hub()->ClearHighlightedItems(group);
        const bool range = OS.IsShiftHeld(), toggle = OS.IsAltHeld();
        group->SelectItem(layer->GetID(), range, toggle);
        // Only a plain click with command 0 changes the current layer. With Shift or Alt held, or
        // with command 1, just the highlight changes.
        if (event->command == 0 && !range && !toggle) group->SetCurrentLayer(layer);
        KZMEvents_PushEvent(12019);
        return true;
    }
    case 2:
        if (manager && layer) manager->ChangeGenericLayerBlendType(layer, event->index);
        return true;
    case 3:
        if (manager && layer) manager->ToggleGenericLayerState(layer, true);
        return true;
    case 4:
        if (!layer) return false;
        // The event carries a percentage while the layer stores a fraction: a strength of 0.25 is
        // read out as 25, and 80 written back sets 0.8. A `liveAccess` of 0 reads and any other
        // value writes.
        if (event->liveAccess == 0)
            event->floatParams[0] = layer->GetStrength() * 100.0f;
        else if (manager)
            manager->ChangeGenericLayerStrength(layer, event->floatParams[0] / 100.0f);
        return true;
    case 7:
        // Sets the group in which a following command 8 creates its layer.
        if (group) CurrentLayerGroupID = group->GetID();
        return true;
    case 8:
        if (manager) manager->CreateNewGenericLayer(event->GetStringParameter(0));
        return true;
    case 9:
        if (layer) CurrentLayerGroupID = layer->GetLayerGroupID();
        return true;
    case 10:
        if (manager && group) manager->DeleteGenericLayers(group);
        return true;
    case 11:
        return layer && group && DropGenericLayer(layer, event->GetStringParameter(0));
    case 15:
        if (manager) manager->MergeVisibleImageLayers();
        return true;
    default:
        return false;
    }
}

bool TVX_LayerManager::DropGenericLayer(TVX_LayerDefinition* target, const char* dragText)
{
    TKZMStringParser words(dragText);
    // The dragged text must be "GenericLayer" followed by the layer's ID in decimal.
    if (words.GetWordCount() < 2 || KZMstrcmpi(words.GetWord(0), "GenericLayer") != 0) return false;
    auto* dragged = GetThingyFromID<TVX_LayerDefinition>(static_cast<uint32_t>(std::strtoul(words.GetWord(1), nullptr, 10)));
    TVX_LayerGroup* group = paint_layers_detail::GroupOf(target);
    // Refuses a drop on the layer itself or across groups before anything is recorded or moved.
    if (!dragged || !group || dragged == target || paint_layers_detail::GroupOf(dragged) != group) return false;
    paint_layers_detail::RecordLayers(group, "Move layer");
    KZMList<TVX_Thingy*>& items = group->Items();
    // Both positions are taken before the removal, which shifts the items behind the dragged one.
    const int g = items.IndexOf(target), d = items.IndexOf(dragged);
    while (items.Remove(dragged)) {
    }
    // A layer from further along lands just behind the target: in A B C D, dropping D on B gives A
    // B D C. The layer right behind the target would stay where it was, so it goes in front
    // instead: dropping C on B gives A C B D.
    items.Insert(d == g + 1 ? g : g + 1, dragged);
    if (TVX_Hub()) TVX_Hub()->ClearHighlightedItems(nullptr);
    group->SelectItem(dragged->GetID(), false, false);
    // The composite depends on the order of the layers, so a move makes the old results stale.
    group->InvalidateAllLayers();
    dragged->ResolveInvalidData();
    paint_layers_detail::AfterLayerChange(true);
    return true;
}
