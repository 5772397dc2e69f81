// The paint-layer record (1017): a snapshot of the map manager's paint
// layers, and the layers an edit or a replay takes out of the scene.
//
// A layer that leaves is never deleted while a record could bring it back:
// the layer and its image in every map move into the record with their ids,
// so the paint records and bindings that name those ids find them again when
// the layer returns, and its pixels come back byte for byte.

#include <set>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "core/KZMEvent.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "scene/TVX_MapLayer.h"
#include "scene/TVX_Mesh.h"

namespace paint_layer_undo_detail {


std::vector<TKZMMaterialMapSource*> AllMaps()
{
    std::vector<TKZMMaterialMapSource*> list;
    if (TVX_MapManager* maps = TVX_HubMaps())
        for (TKZMMaterialMapSource* map : maps->GetMapList().items) list.push_back(map);
    return list;
}

// Erases the map's entry for the layer without deleting its image: an entry
// that names the map itself is only erased, so the entry is pointed at the
// map first (and the map's own layer id put back, which that changes).
void ReleaseLayerImage(TKZMMaterialMapSource* map, uint32_t layerID)
{
    const uint32_t ownLayer = map->GetLayerDefinitionID();
    map->AddLayerData(map, layerID);
    map->DeleteLayerData(layerID);
    map->SetLayerDefinition(ownLayer);
}

// The layer's image in every map moves into `kept` (null image: the map was
// its own image for the layer).
void TakeLayerImages(TVX_LayerDefinition* layer, TVX_PaintLayersUndoNode::KeptLayer& kept)
{
    const uint32_t layerID = layer->GetID();
    for (TKZMMaterialMapSource* map : AllMaps()) {
        if (map->RawLayerData().count(layerID) == 0) continue;
        auto* image = map->GetLayerData<TKZMMaterialMapSource>(layerID);
        ReleaseLayerImage(map, layerID);
        layer->RemoveLayerDataSet(map->GetID());
        TVX_PaintLayersUndoNode::KeptImage entry;
        entry.mapID = map->GetID();
        if (image && image != map) {
            image->PushPixelsToVirtualMemory();
            entry.image.reset(image);
        }
        kept.images.push_back(std::move(entry));
    }
}

// Binds the kept images again (maps deleted meanwhile lose theirs).
void GiveLayerImagesBack(TVX_LayerDefinition* layer, std::vector<TVX_PaintLayersUndoNode::KeptImage>& images)
{
    const uint32_t layerID = layer->GetID();
    for (TVX_PaintLayersUndoNode::KeptImage& entry : images) {
        auto* map = GetThingyFromID<TKZMMaterialMapSource>(entry.mapID);
        if (!map) continue;
        map->DeleteLayerData(layerID);  // an image made meanwhile yields to the kept one
        if (entry.image) {
            layer->AddLayerDataForSet(map, entry.image.release());
        } else {
            const uint32_t owner = map->GetOwnerID();
            layer->AddLayerDataForSet(map, map);
            map->SetOwner(GetThingyFromID<TVX_Thingy>(owner));
        }
    }
    images.clear();
}

void ForgetAsCurrent(TVX_LayerGroup* group, uint32_t layerID)
{
    if (group->GetCurrentLayerID() == layerID) group->SetCurrentLayer(nullptr);
    if (group->GetSelectedItemID() == layerID) group->SetSelectedItemIDManually(0);
}

}  // namespace paint_layer_undo_detail

TVX_Thingy* TVX_UndoManager::MakePaintLayersPayload()
{
    TVX_MapManager* maps = TVX_HubMaps();
    if (!maps) return nullptr;
    TVX_MapLayerGroup* group = maps->GetMapLayerGroup();
    auto payload = std::make_unique<TVX_PaintLayersUndoNode>();
    payload->currentLayerID = group->GetCurrentLayerID();
    payload->selectedItemID = group->GetSelectedItemID();
    for (TVX_Thingy* item : group->Items().items) {
        auto* layer = dynamic_cast<TVX_LayerDefinition*>(item);
        if (!layer) continue;
        TVX_PaintLayersUndoNode::LayerState state;
        state.id = layer->GetID();
        state.settings.reset(group->CreateNewLayerRaw());
        state.settings->CopySettings(layer);
        state.highlighted = layer->MultiSelected();
        payload->layers.push_back(std::move(state));
    }
    // Without layers the maps' own pixels are their pictures, not a composite.
    if (payload->layers.empty())
        for (TKZMMaterialMapSource* map : paint_layer_undo_detail::AllMaps()) {
            TVX_PaintLayersUndoNode::Picture picture;
            picture.mapID = map->GetID();
            picture.copy = std::make_unique<TKZMMaterialMapSource>();
            picture.copy->Copy(map);
            TVX_CopyImageExactly(picture.copy->GetAlphaMask(), map->GetAlphaMask());
            picture.copy->PushPixelsToVirtualMemory();
            payload->pictures.push_back(std::move(picture));
        }
    return payload.release();
}

TVX_Undo_Node* TVX_UndoManager::SetupUndoForPaintLayers(const char* message)
{
    return SetupCurrentUndo(nullptr, TVX_Undo_PaintLayers, -1, message, false);
}

void TVX_UndoManager::KeepPaintLayer(TVX_Undo_Node* record, TVX_LayerDefinition* layer)
{
    if (!layer) return;
    if (auto* group = GetThingyFromID<TVX_LayerGroup>(layer->GetLayerGroupID())) {
        while (group->Items().Remove(layer)) {
        }
        paint_layer_undo_detail::ForgetAsCurrent(group, layer->GetID());
    }
    auto* keeper = record ? dynamic_cast<TVX_PaintLayersUndoNode*>(record->payload) : nullptr;
    if (!keeper) {
        // No record to keep it (the journal is off): it goes for good, and
        // the maps drop its images.
        delete layer;
        for (TKZMMaterialMapSource* map : paint_layer_undo_detail::AllMaps()) map->CleanLayers();
        return;
    }
    layer->SetMultiSelected(false);
    TVX_PaintLayersUndoNode::KeptLayer kept;
    kept.layer.reset(layer);
    paint_layer_undo_detail::TakeLayerImages(layer, kept);
    keeper->kept.push_back(std::move(kept));
    record->RefreshSize();
}

void TVX_UndoManager::RestorePaintLayers(TVX_PaintLayersUndoNode& saved, TVX_Undo_Node* inverse)
{
    TVX_MapManager* maps = TVX_HubMaps();
    if (!maps) return;
    TVX_MapLayerGroup* group = maps->GetMapLayerGroup();
    std::set<uint32_t> wanted;
    for (const auto& state : saved.layers) wanted.insert(state.id);

    // Layers the saved state lacks leave, into the inverse's keeping.
    std::vector<TVX_LayerDefinition*> leaving;
    for (TVX_Thingy* item : group->Items().items)
        if (auto* layer = dynamic_cast<TVX_LayerDefinition*>(item); layer && !wanted.count(layer->GetID()))
            leaving.push_back(layer);
    for (TVX_LayerDefinition* layer : leaving) KeepPaintLayer(inverse, layer);

    // Layers it has that left come back.
    std::vector<TVX_LayerDefinition*> returning;
    for (TVX_PaintLayersUndoNode::KeptLayer& kept : saved.kept) {
        TVX_LayerDefinition* layer = kept.layer.release();
        paint_layer_undo_detail::GiveLayerImagesBack(layer, kept.images);
        returning.push_back(layer);
    }
    saved.kept.clear();

    // The saved order and settings, of the layers in the group or back in
    // it (one held elsewhere is not taken; one that is gone stays gone).
    std::set<TVX_Thingy*> present(returning.begin(), returning.end());
    for (TVX_Thingy* item : group->Items().items) present.insert(item);
    std::vector<TVX_Thingy*> order;
    for (const auto& state : saved.layers) {
        auto* layer = GetThingyFromID<TVX_LayerDefinition>(state.id);
        if (!layer || !present.count(layer)) continue;
        layer->CopySettings(state.settings.get());
        layer->SetMultiSelected(state.highlighted);
        order.push_back(layer);
    }
    group->Items().Clear();
    for (TVX_Thingy* item : order) group->AddItem(item);
    for (TVX_LayerDefinition* layer : returning)
        if (!group->Items().Contains(layer)) delete layer;  // not in the saved list: nothing names it
    group->SetCurrentLayer(GetThingyFromID<TVX_LayerDefinition>(saved.currentLayerID));
    group->SetSelectedItemIDManually(saved.selectedItemID);

    if (saved.layers.empty())
        for (const auto& picture : saved.pictures) {
            auto* map = GetThingyFromID<TKZMMaterialMapSource>(picture.mapID);
            if (!map || !picture.copy) continue;
            map->Copy(picture.copy.get());
            TVX_CopyImageExactly(map->GetAlphaMask(), picture.copy->GetAlphaMask());
        }

    for (TKZMMaterialMapSource* map : paint_layer_undo_detail::AllMaps()) map->InvalidateResolvedMap();
    for (const auto& [object, mesh] : TVX_ObjectMeshes(0)) mesh->InvalidateAllInOSpace();
    maps->OnMapLayerChanged();
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport))
        viewports->OnAllViewportsChanged();
    KZMEvents_PushEvent(12019);
}
