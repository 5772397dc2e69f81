// Undo and redo: replaying the newest action of one list and recording its
// inverse on the other.

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "app/TVX_AppTexts.h"
#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/undo/TVX_UndoReceiver.h"
#include "app/undo/TVX_UndoServices.h"
#include "app/managers/TVX_UtilityManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMPolyMesh.h"
#include "render/raster/TVX_Layer.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace {

// Texts of the replay (redo, undo).
constexpr int kTextDisabled = 1028;
constexpr int kTextNothingToRedo = 379;
constexpr int kTextNothingToUndo = 295;
constexpr int kTextRedoing = 980;
constexpr int kTextUndoing = 812;




void AllShapesChanged()
{
    if (auto* objects = TVX_Objects()) objects->OnShapeChanged(true, true, true);
}

void AllViewportsChanged()
{
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport)) viewports->OnAllViewportsChanged();
}

// The localized text is itself the format string, and the record's message fills its placeholder.
void PrintReplayMessage(bool redoing, const char* message)
{
    OS.PrintMessageNoRepeat(TVX_FormatText(redoing ? kTextRedoing : kTextUndoing), message);
}

// The map source that holds `layer` as a paint layer: the first map of the
// map tree's root list whose layer table names it.
TKZMMaterialMapSource* OwnerOfLayerImage(TKZMMaterialMapSource* layer)
{
    // Searches by data id: the layer table maps a paint layer's id to the id of its image, so only
    // the second half of each pair is compared. The result is null when there is no map manager or
    // when no root-list map names the image.
    TVX_MapManager* maps = TVX_HubMaps();
    if (!maps || !layer) return nullptr;
    for (TVX_Thingy* item : maps->GetMapTree()->Items().items) {
        auto* map = dynamic_cast<TKZMMaterialMapSource*>(item);
        // A map can be its own image for a layer, so its table may name itself. Skipping it keeps
        // the search from returning the map that was asked about.
        if (!map || map == layer) continue;
        for (const auto& [layerID, dataID] : map->RawLayerData())
            if (dataID == layer->GetID()) return map;
    }
    return nullptr;
}

// Writes a saved per-polygon value array back; nothing when the counts differ.
template <class Apply>
void ApplyValues(TVX_Thingy* payload, TKZMPolyMesh* mesh, Apply apply)
{
    // The caller passes how one value lands in a polygon; loading, checking and walking the array
    // are shared by the display group, material and group assignment records.
    auto* values = dynamic_cast<TVX_LayerUndoNode*>(payload);
    // The values may be paged out, so they have to be brought back before the array is read; if
    // that fails, the mesh stays as it is.
    if (!values || !mesh || !values->PopDataFromVirtualMemory()) return;
    // Values are matched to polygons by index alone. With a different polygon count, an index no
    // longer reliably names the polygon it was saved from, so nothing is written.
    if (values->count != mesh->GetPolygonCount()) return;
    for (int i = 0; i < values->count; ++i) apply(mesh->GetPolygon(i), values->values[i]);
}

void ReplaceMaterials(TKZMPolyMesh* mesh, const TVX_MaterialStateUndoNode& saved)
{
    // Rebuilds the whole list from copies instead of patching it, so materials added since the
    // snapshot disappear and deleted ones return. Pointers to the old materials must not be used
    // afterwards.
    if (!mesh->materials) mesh->materials = std::make_unique<TKZMMaterialList>();
    mesh->materials->Empty();
    int index = 0;
    for (const auto& material : saved.materials) {
        auto* copy = new TKZMMaterial;
        copy->Copy(material.get());
        mesh->materials->AddItem(copy);
        // A channel whose binding is gone is bound to its source again.
        const size_t m = static_cast<size_t>(index);
        for (size_t c = 0; m < saved.channelSources.size() && c < saved.channelSources[m].size(); ++c) {
            const uint32_t sourceID = saved.channelSources[m][c];
            // A saved channel index beyond the copy's channels gives null and is skipped, as is a
            // source map that no longer exists or is already bound.
            TKZMMaterialChannel* channel = c < size_t(copy->Channels().Count()) ? copy->Channels()[int(c)] : nullptr;
            auto* source = GetThingyFromID<TKZMMaterialMapSource>(sourceID);
            if (!channel || !source || channel->GetMapSource() == source) continue;
            if (TVX_MapManager* maps = TVX_HubMaps())
                if (TKZMMaterialMap* binding = maps->GetMapFromSource(mesh, source, true))
                    channel->SetMapID(binding->GetID());
        }
        // Indices follow the saved order from 0: the third saved material gets index 2.
        copy->materialIndex = index++;
    }
}

void ReplaceGroups(TKZMPolyMesh* mesh, const TVX_GroupStateUndoNode& saved)
{
    // Only the names are in the snapshot, so each group is made anew and numbered by its place in
    // the saved order. Which polygons belong to which group is the business of the group
    // assignment record.
    if (!mesh->groups) mesh->groups = std::make_unique<TKZMGroup2List>();
    mesh->groups->Empty();
    int index = 0;
    for (const std::string& name : saved.names) {
        auto* group = new TKZMGroup2;
        // The name goes in as an argument, so a percent sign in it is not read as a format.
        group->SetName("%s", name.c_str());
        group->groupIndex = index++;
        mesh->groups->AddItem(group);
    }
    // Has to follow the loop, since it works on the mesh's groups and these have just been
    // replaced.
    mesh->ResolveGroupVertexMaps();
}

// Finds materials and channels by name, not by pointer or index, so the assignments still apply
// after the material list was rebuilt. An entry whose material or channel is not found is skipped
// and the others go on.
void ApplyMapAssignments(TKZMPolyMesh* mesh, const TVX_MapAssignments& saved)
{
    TVX_MapManager* maps = TVX_HubMaps();
    for (const TVX_MapAssignmentNode& entry : saved.entries) {
        if (entry.materialName.empty() || entry.channelName.empty()) continue;
        OS.DoProgress();
        auto* material = dynamic_cast<TKZMMaterial*>(mesh->FindMaterial(entry.materialName.c_str()));
        TKZMMaterialChannel* channel = material ? material->GetChannelFromName(entry.channelName.c_str()) : nullptr;
        if (!channel) continue;
        auto* source = GetThingyFromID<TKZMMaterialMapSource>(entry.boundSourceID);
        TKZMMaterialMap* binding = source && maps ? maps->GetMapFromSource(mesh, source, true) : nullptr;
        // A channel that had no map when the record was made, or whose source map is gone, ends
        // with map id 0 instead of keeping its present binding.
        channel->SetMapID(binding ? binding->GetID() : 0);
    }
}

}  // namespace

TVX_Undo_Node* TVX_UndoManager::RecordInverse(bool redoing, TVX_Thingy* object, int kind, int subtype,
                                              const char* message)
{
    // While redoing, the inverse must be added with the redo list kept: emptying it, as a new edit
    // does, would delete the records of the same action that are still waiting to be replayed.
    return redoing ? SetupCurrentUndo(object, kind, subtype, message, true)
                   : SetupCurrentUndoRedo(object, redoList, kind, subtype, message);
}

TVX_Undo_Node* TVX_UndoManager::RecordInverseWithPayload(bool redoing, TVX_Thingy* object, int kind,
                                                         TVX_Thingy*& payload, const char* message)
{
    // Returns before the payload is touched, so the caller's record still holds it and it goes
    // with that record.
    if (!App || App->UndoLimit <= 0) return nullptr;
    auto record = std::make_unique<TVX_Undo_Node>();
    record->kind = kind;
    record->object = object ? object->GetID() : 0;
    // Moves the payload by clearing the caller's pointer. The replayed record is deleted soon
    // after, and it must not still hold what the new record now owns.
    record->payload = std::exchange(payload, nullptr);
    if (message) record->SetMessage(message);
    // The append below compares payload sizes with the limit, so the size must be current before
    // it.
    record->RefreshSize();
    TVX_Undo_Node* made = record.release();
    AddUndoRedoNode(redoing ? undoList : redoList, made);
    return made;
}

void TVX_UndoManager::UndoRedo(TVX_Undo_Node*& list)
{
    TKZMVirtualMemory_AutoPauseResume pause(true);
    OS.InProgress();
    // The direction is told by the address of the reference, so callers must pass the manager's
    // own list member; a copy of the pointer would always count as undo.
    const bool redoing = &list == &redoList;
    if (!list) {
        if (!App || App->UndoLimit <= 0)
            OS.WarningMessage("%s", Lang.GetText(kTextDisabled));
        else
            OS.WarningMessageNoRepeat("%s", Lang.GetText(redoing ? kTextNothingToRedo : kTextNothingToUndo));
        return;
    }
    // One call replays one action: the run of newest records that share this group number. The
    // number is read once, because the records carrying it are deleted along the way.
    const int32_t group = list->GetLast()->actionGroup;
    bool shown = false;
    // Looks ahead, newest to oldest, for the action's header. If that has a message, it is printed
    // once for the whole action and the records replay quietly; otherwise each record may print
    // its own.
    for (TVX_Undo_Node* record = list->GetLast(); record; record = record->previous) {
        if (record->kind == TVX_Undo_Header) {
            if (record->message[0]) {
                PrintReplayMessage(redoing, record->message);
                shown = true;
            }
            break;
        }
        if (record->actionGroup != group) break;
    }
    // The last record is fetched anew on each pass. Records A, B, C replay as C, B, A, and their
    // inverses are appended in that order; replaying those from the newest runs A, B, C again, the
    // order of the original edit.
    while (list && list->GetLast()->actionGroup == group) {
        OS.DoProgress();
        TVX_Undo_Node* record = list->GetLast();
        // The record leaves the list before it is replayed. A sole record is also the list's head,
        // so the head pointer must be cleared instead of unlinking from a neighbour.
        if (record == list)
            list = nullptr;
        else
            record->Unlink();
        record->previous = record->next = nullptr;
        const bool quiet = shown || KZMstrcmpi(record->message, TVX_NoUndoMessage) == 0;
        ReplayRecord(record, redoing, quiet);
        // Looked up again: the replay may have deleted what the record named.
        if (auto* receiver = dynamic_cast<TVX_UndoReceiver*>(GetThingyFromID<TVX_Thingy>(record->object)))
            receiver->OnUndo(record);
        // Only now may the record go: the receiver above still reads it. Its payload goes
        // elsewhere only if the replay moved it out.
        delete record;
    }
    // The inverses grew after they were appended (paint blocks): the limit again.
    EnforceLimit(redoing ? undoList : redoList);
}

// Replays a single record that is already out of its list. Most kinds first record the inverse,
// which captures the present state, and then write the saved state; reversing these steps would
// make the inverse a copy of what was just restored. Morph patches and map creations differ, since
// they move their payload or map into the inverse.
void TVX_UndoManager::ReplayRecord(TVX_Undo_Node* record, bool redoing, bool quiet)
{
    // Id 0 means the record names no object. An id that no longer resolves also gives null, and
    // the cases below then do only what needs no object.
    TVX_Thingy* object = record->object ? GetThingyFromID<TVX_Thingy>(record->object) : nullptr;
    auto* objects = TVX_Objects();
    TKZMPolyMesh* mesh = MeshOf(object);
    auto* owner = dynamic_cast<TVX_Object*>(object);
    if (owner && objects && objects->GetCurrentObject() != owner) objects->SetCurrentObject(owner);

    bool printed = false;
    if (!quiet && record->message[0]) {
        PrintReplayMessage(redoing, record->message);
        printed = true;
    }
    // Fallback text for records without a message of their own. It takes the redo text first, then
    // the undo text, and stays silent once the action or the record has printed something.
    auto defaultText = [&](int redoText, int undoText) {
        if (!quiet && !printed) OS.PrintMessageNoRepeat("%s", Lang.GetText(redoing ? redoText : undoText));
    };
    const char* message = record->message;
    // A plain copy of the pointer for reading. Code that hands the payload to an inverse must pass
    // record->payload itself, so that the record gives it up.
    TVX_Thingy* payload = record->payload;

    switch (record->kind) {
    case TVX_Undo_Header:
        if (!quiet && !printed) PrintReplayMessage(redoing, message);
        // A tool's header keeps naming the tool, so its redo reaches it too.
        RecordInverse(redoing, dynamic_cast<TVX_UndoReceiver*>(object) ? object : nullptr, TVX_Undo_Header, 0,
                      message);
        break;
    case TVX_Undo_Selection: {
        auto* selections = TVX_HubService<TVX_SelectionUndo>(TVX_ManagerSlot::Selection);
        if (payload && mesh && selections) {
            defaultText(977, 824);
            RecordInverse(redoing, object, TVX_Undo_Selection, 0, message);
            selections->ApplySelectionPayload(object, payload);
        }
        if (selections) selections->AfterFullSelection();
        break;
    }
    case TVX_Undo_Morph: {
        auto* morphs = TVX_HubService<TVX_MorphUndo>(TVX_ManagerSlot::Morph);
        // Null when the payload, the morph service or the morph itself is missing. The record is
        // then neither applied nor inverted.
        TVX_Thingy* source = payload && morphs ? morphs->GetPayloadSource(payload) : nullptr;
        if (source && mesh) {
            defaultText(979, 826);
            // The inverse holds the morph this record belongs to, not
            // whichever morph happens to be current.
            morphs->SetCurrentMorph(object, source);
            if (dynamic_cast<TVX_MorphPatchUndoNode*>(payload)) {
                // The patch swapped its deltas with the morph's: it now holds
                // what the inverse restores and becomes its payload.
                if (morphs->ApplyMorphPayload(object, payload))
                    RecordInverseWithPayload(redoing, object, TVX_Undo_Morph, record->payload, message);
            } else {
                // Captures the morph made current just above, so it must stand between that call
                // and the one that overwrites the deltas.
                RecordInverse(redoing, object, TVX_Undo_Morph, 0, message);
                morphs->ApplyMorphPayload(object, payload);
            }
        }
        if (mesh) AllShapesChanged();
        break;
    }
    case TVX_Undo_Paint: {
        auto* paint = dynamic_cast<TVX_Undo_Node_Paint*>(payload);
        if (paint) {
            defaultText(976, 823);
            TVX_Undo_Node* inverse = RecordInverse(redoing, object, TVX_Undo_Paint, 3, message);
            // Null when no inverse could be made, for instance with a limit of 0. The strokes are
            // still restored, but nothing is saved for the way back.
            auto* inversePaint = inverse ? dynamic_cast<TVX_Undo_Node_Paint*>(inverse->payload) : nullptr;
            for (auto& entry : paint->maps) {
                auto* source = GetThingyFromID<TKZMMaterialMapSource>(entry->mapSourceID);
                // The map was deleted meanwhile: its blocks are skipped and the inverse gets no
                // entry for it.
                if (!source) continue;
                OS.DoProgress();
                TVX_Undo_Node_Paint_Map* inverseEntry = nullptr;
                if (inversePaint) {
                    auto made = std::make_unique<TVX_Undo_Node_Paint_Map>();
                    made->mapSourceID = entry->mapSourceID;
                    made->layerID = entry->layerID;
                    // The plain pointer is taken before the entry moves into the inverse's list.
                    // It stays valid, because moving the owner does not move the entry.
                    inverseEntry = made.get();
                    inversePaint->maps.push_back(std::move(made));
                }
                UndoRedoPaintStroke(entry.get(), source, inverseEntry);
            }
        }
        AllViewportsChanged();
        break;
    }
    case TVX_Undo_Transform:
        if (object && mesh) {
            // Its inverse holds the transform it replaces, so a transform redoes.
            RecordInverse(redoing, object, TVX_Undo_Transform, 0, message);
            std::memcpy(mesh->translation, record->position, sizeof record->position);
            std::memcpy(mesh->scale, record->scale, sizeof record->scale);
            std::memcpy(mesh->rotationMatrix, record->rotation, sizeof record->rotation);
            // The total matrix is derived from the three values copied above and would otherwise
            // still describe the replaced transform.
            mesh->GenerateTotalMatrix();
            AllShapesChanged();
        }
        break;
    case TVX_Undo_MapEdit: {
        auto* edit = dynamic_cast<TVX_MapEditUndoNode*>(payload);
        auto* target = edit ? GetThingyFromID<TKZMMaterialMapSource>(edit->targetID) : nullptr;
        // Checked before any inverse is made, so a vanished map leaves no useless record on the
        // other list.
        if (!target || !edit->copy) break;
        defaultText(975, 822);
        // Map edits are recorded by map source rather than by object, so they have their own setup
        // calls. These take no message, which is why it is set afterwards.
        TVX_Undo_Node* inverse = redoing ? SetupUndoForMapEdit(target, true) : SetupRedoForMapEdit(target);
        if (inverse) inverse->SetMessage(message);
        target->Copy(edit->copy.get());
        TVX_CopyImageExactly(target->GetAlphaMask(), edit->copy->GetAlphaMask());
        if (TVX_MapManager* maps = TVX_HubMaps()) {
            // The edited image may be a paint layer's image inside another map. The change is then
            // reported for the map that holds it, otherwise for the target itself.
            TKZMMaterialMapSource* owner = OwnerOfLayerImage(target);
            maps->OnWholeMapChanged(owner ? owner : target);
            maps->OnMapTopologyChanged();
        }
        OS.DoProgress();
        KZMEvents_PushEvent(7033);
        KZMEvents_PushEvent(12016);
        break;
    }
    case TVX_Undo_MapCreation:
        ReplayMapCreation(record, redoing);
        break;
    case TVX_Undo_ObjectCreation:
        // A created object goes again; redo does not bring it back.
        if (auto* created = GetThingyFromID<TVX_Object>(record->createdObject); created && objects) {
            // The deletion below works on whatever is highlighted, so the highlights are cleared
            // first and only the created object is marked. Without this, objects the user had
            // highlighted would be deleted with it.
            if (TVX_WorkerManager* hub = TVX_Hub()) hub->ClearHighlightedItems(nullptr);
            created->SetMultiSelected(true);
            objects->DeleteHighlightedObjects();
        }
        break;
    case TVX_Undo_MapAssignments: {
        defaultText(974, 821);
        // Must read the present bindings before ApplyMapAssignments changes them.
        TVX_Undo_Node* inverse = redoing ? SetupUndoForMapAssignments(object, message, true)
                                         : SetupUndoRedoForMapAssignments(object, redoList, message);
        (void)inverse;
        auto* saved = dynamic_cast<TVX_MapAssignments*>(payload);
        if (saved && mesh) {
            ApplyMapAssignments(mesh, *saved);
            if (TVX_MapManager* maps = TVX_HubMaps()) maps->OnMapTopologyChanged();
            KZMEvents_PushEvent(7033);
            KZMEvents_PushEvent(12016);
        }
        break;
    }
    case TVX_Undo_Tiling: {
        defaultText(974, 821);
        if (redoing)
            SetupUndoForTiling(message, true);
        else
            SetupUndoRedoForTiling(redoList, message);
        auto* saved = dynamic_cast<TVX_Tiling_UndoNode*>(payload);
        auto* tiling = TVX_HubService<TVX_BrushTiling>(TVX_ManagerSlot::BrushTile);
        if (saved && tiling) {
            tiling->SetTilingState(saved->state);
            KZMEvents_PushEvent(7033);
            KZMEvents_PushEvent(12016);
        }
        break;
    }
    case TVX_Undo_MorphStrengths: {
        RecordInverse(redoing, object, TVX_Undo_MorphStrengths, 0, message);
        auto* saved = dynamic_cast<TVX_MorphStrengthUndoNodeList*>(payload);
        auto* morphs = TVX_HubService<TVX_MorphUndo>(TVX_ManagerSlot::Morph);
        if (saved && morphs) {
            for (const TVX_MorphStrengthUndoNode& entry : saved->entries)
                morphs->SetUnionStrength(entry.unionID, entry.strength);
            AllShapesChanged();
        }
        break;
    }
    case TVX_Undo_LayerAssignments:
        RecordInverse(redoing, object, TVX_Undo_LayerAssignments, 0, message);
        if (mesh && payload) {
            ApplyValues(payload, mesh, [](TKZMPolygon& polygon, int32_t value) {
                // The flags travel in the signed array shared by the assignment records, and the
                // cast restores their bits: 0x80000000 is held as -2147483648 and comes back as
                // 0x80000000.
                polygon.displayGroupFlags = static_cast<uint32_t>(value);
            });
            if (objects) {
                // What is locked or visible depends on the flags just written, so both are worked
                // out again before the shapes are refreshed.
                objects->UpdateLockedLayers();
                objects->UpdateVisibleLayers();
            }
            AllShapesChanged();
        }
        break;
    case TVX_Undo_LayerStates: {
        RecordInverse(redoing, nullptr, TVX_Undo_LayerStates, 0, message);
        auto* saved = dynamic_cast<TVX_LayerStateUndoNode*>(payload);
        auto* groups = (TVX_Hub() ? TVX_Hub()->LayerManager() : nullptr);
        if (saved && groups) {
            // Copies into the existing display groups, so pointers to them stay valid. The payload
            // must hold one saved layer for each of the kCount slots.
            for (int i = 0; i < TVX_LayerManager::kCount; ++i)
                if (TVX_Layer* group = groups->GetDisplayGroup(i)) group->Copy(saved->layers[static_cast<size_t>(i)].get());
            KZMEvents_PushEvent(12019);
            if (objects) {
                objects->UpdateLockedLayers();
                objects->UpdateVisibleLayers();
            }
            AllShapesChanged();
        }
        break;
    }
    case TVX_Undo_MaterialAssignments:
        RecordInverse(redoing, object, TVX_Undo_MaterialAssignments, 0, message);
        if (mesh && payload) {
            ApplyValues(payload, mesh, [](TKZMPolygon& polygon, int32_t value) { polygon.material = value; });
            AllViewportsChanged();
        }
        break;
    case TVX_Undo_GroupAssignments:
        RecordInverse(redoing, object, TVX_Undo_GroupAssignments, 0, message);
        if (mesh && payload) {
            ApplyValues(payload, mesh, [](TKZMPolygon& polygon, int32_t value) { polygon.group = value; });
            AllViewportsChanged();
        }
        break;
    case TVX_Undo_MaterialStates: {
        auto* saved = dynamic_cast<TVX_MaterialStateUndoNode*>(payload);
        if (!object || !mesh) break;
        // Has to run before ReplaceMaterials, which empties the list this snapshot is taken from.
        RecordInverse(redoing, object, TVX_Undo_MaterialStates, 0, message);
        if (saved) {
            ReplaceMaterials(mesh, *saved);
            TVX_RebuildDisplayTrees();
            KZMEvents_PushEvent(12022);
            AllViewportsChanged();
        }
        break;
    }
    case TVX_Undo_GroupStates: {
        auto* saved = dynamic_cast<TVX_GroupStateUndoNode*>(payload);
        if (!object || !mesh) break;
        RecordInverse(redoing, object, TVX_Undo_GroupStates, 0, message);
        if (saved) {
            ReplaceGroups(mesh, *saved);
            TVX_RebuildDisplayTrees();
            KZMEvents_PushEvent(12022);
            AllViewportsChanged();
        }
        break;
    }
    case TVX_Undo_PaintLayers: {
        // The inverse has to exist before the restore, because layers that the saved state lacks
        // are moved into it. When it is null, those layers are deleted.
        TVX_Undo_Node* inverse = RecordInverse(redoing, nullptr, TVX_Undo_PaintLayers, 0, message);
        if (auto* saved = dynamic_cast<TVX_PaintLayersUndoNode*>(payload)) RestorePaintLayers(*saved, inverse);
        break;
    }
    default:
        break;
    }
}

// A record without payload undoes a creation: the map leaves the map tree
// but is kept (with its id and pixels) by the inverse record, so redoing the
// creation brings back the very map, and the redone paint finds it. A record
// holding such a map puts it back.
void TVX_UndoManager::ReplayMapCreation(TVX_Undo_Node* record, bool redoing)
{
    TVX_MapManager* maps = TVX_HubMaps();
    if (!maps) return;
    // The payload decides the direction, not `redoing`. Undoing a creation leaves a record that
    // holds the map; replaying that returns the map and leaves a record with only its id, and so
    // on in turn.
    if (auto* removal = dynamic_cast<TVX_MapRemovalUndoNode*>(record->payload); removal && removal->map) {
        TKZMMaterialMapSource* map = removal->map.get();
        TVX_Undo_Node* inverse = RecordInverse(redoing, nullptr, TVX_Undo_MapCreation, 0, record->message);
        // The id is all the next replay needs to find the map. It is read here because the next
        // statement gives the map away.
        if (inverse) inverse->createdMap = map->GetID();
        maps->PutMapBackInTree(removal->map.release(), removal->groupID, removal->position);
        maps->OnMapTopologyChanged();
        return;
    }
    auto* map = GetThingyFromID<TKZMMaterialMapSource>(record->createdMap);
    if (!map) return;
    auto removal = std::make_unique<TVX_MapRemovalUndoNode>();
    // Also notes the group and position the map had, for putting it back later. On failure the map
    // is still the tree's, and `removal` must not own it.
    if (!maps->TakeMapOutOfTree(map, removal->groupID, removal->position)) return;
    // Ownership is taken only after the map has left the tree; taken earlier, the return above
    // would delete a map still in use.
    removal->map.reset(map);
    // Made without being appended, unlike RecordInverse, so that the payload is in place and
    // counted before the limit is checked.
    TVX_Undo_Node* inverse = CreateUndoNode(nullptr, TVX_Undo_MapCreation, 0);
    if (inverse) {
        inverse->SetMessage(record->message);
        inverse->payload = removal.release();
        inverse->RefreshSize();
        if (redoing)
            AddUndoNode(inverse);
        else
            AddRedoNode(inverse);
    }
    // Without an inverse (the journal was switched off) the map simply goes.
    maps->OnMapTopologyChanged();
}

// Works in two passes: the first saves the present pixels of every block, the second overwrites
// them. In a single pass, a block overlapping one already restored would save restored pixels
// instead of the ones being replaced.
void UndoRedoPaintStroke(TVX_Undo_Node_Paint_Map* entry, TKZMMaterialMapSource* source,
                         TVX_Undo_Node_Paint_Map* inverse)
{
    if (!entry || !source) return;
    const int width = source->GetWidth(), height = source->GetHeight();
    // Colour is handled only for maps of 3 bytes per pixel; for others the pointer is null and the
    // colour copies are skipped.
    unsigned char* colour = source->GetBytesPerPixel() == 3 ? source->GetPixels() : nullptr;
    unsigned char* mask = source->IsAlphaMaskValid() ? source->GetAlphaMaskPixels() : nullptr;
    // Each block's rectangle clipped to the map as it is now.
    struct Clip {
        // The ends are exclusive. On a map 100 wide, a block 10 wide at x = -3 gives columns 0 to
        // 7 (7 wide), and one at x = 95 gives 95 to 100 (5 wide).
        int x0, y0, x1, y1;  // map columns x0..x1-1, rows y0..y1-1
        // A block wholly outside the map gets a start at or past its end: at x = 120 on a width of
        // 100, x0 is 120 and x1 is 100.
        bool Empty() const { return x0 >= x1 || y0 >= y1; }
    };
    auto clip = [&](const TVX_Undo_Node_Paint_SparceBlock& block) {
        return Clip{std::max(block.x, 0), std::max(block.y, 0), std::min(block.x + block.GetWidth(), width),
                    std::min(block.y + block.GetHeight(), height)};
    };
    auto& blocks = entry->blocks;
    // Saving pass, last block first, each new block in front: the inverse
    // keeps the blocks' order.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        TVX_Undo_Node_Paint_SparceBlock& block = **it;
        // Both images are brought back before any early exit of this pass, since the restoring
        // pass reads them even when nothing is saved here.
        block.colour.PopPixelsFromVirtualMemory();
        block.mask.PopPixelsFromVirtualMemory();
        const Clip area = clip(block);
        if (!colour || !inverse || area.Empty()) continue;
        const int w = area.x1 - area.x0, h = area.y1 - area.y0;
        auto saved = std::make_unique<TVX_Undo_Node_Paint_SparceBlock>();
        saved->x = area.x0;
        saved->y = area.y0;
        if (!saved->colour.SetDimensions(w, h, 3)) continue;
        unsigned char* savedColour = saved->colour.GetPixels();
        unsigned char* savedMask = nullptr;
        // Without a valid map mask the saved block gets no mask either, and the width test in the
        // restoring pass then leaves the mask alone.
        if (mask && saved->mask.SetDimensions(w, h, 1)) savedMask = saved->mask.GetPixels();
        for (int r = 0; r < h; ++r) {
            // Pixel index of the row's start in the map. With width 100, y0 = 2, x0 = 5 and r = 1
            // it is 305, so the mask is read from byte 305 and the colour from byte 915.
            const size_t at = static_cast<size_t>(area.y0 + r) * width + area.x0;
            std::memcpy(savedColour + static_cast<size_t>(r) * w * 3, colour + at * 3, static_cast<size_t>(w) * 3);
            if (savedMask) std::memcpy(savedMask + static_cast<size_t>(r) * w, mask + at, static_cast<size_t>(w));
        }
        saved->PushToPager();
        inverse->blocks.push_front(std::move(saved));
    }
    // Restoring pass, last block first, so where blocks overlap the first
    // block's pixels end up in the map.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        TVX_Undo_Node_Paint_SparceBlock& block = **it;
        const Clip area = clip(block);
        if (area.Empty()) continue;
        const int w = area.x1 - area.x0;
        // How much of the block the clipping cut off at its left and top: a block at x = -3 starts
        // at map column 0, so 3 of its columns are skipped.
        const int skipX = area.x0 - block.x, skipY = area.y0 - block.y;
        const int blockWidth = block.GetWidth();
        const unsigned char* blockColour = block.colour.GetPixels();
        // A mask is used only when it is as wide as the colour image, because both are addressed
        // with the same pixel index.
        const unsigned char* blockMask = block.mask.GetWidth() == blockWidth ? block.mask.GetPixels() : nullptr;
        for (int r = area.y0; r < area.y1; ++r) {
            const size_t at = static_cast<size_t>(r) * width + area.x0;
            // The matching start inside the block, whose rows are blockWidth long. For a block 10
            // wide at (-3, -2), map row 0 reads from row 2, column 3, which is pixel 23.
            const size_t from = static_cast<size_t>(r - area.y0 + skipY) * blockWidth + skipX;
            if (colour && blockColour) std::memcpy(colour + at * 3, blockColour + from * 3, static_cast<size_t>(w) * 3);
            if (mask && blockMask) std::memcpy(mask + at, blockMask + from, static_cast<size_t>(w));
        }
    }
    if (TVX_MapManager* maps = TVX_HubMaps()) {
        // A map may name itself as owner, and a missing owner gives null; in both cases the source
        // itself is reported. This comes after both passes, so listeners see the finished pixels.
        auto* owner = GetThingyFromID<TKZMMaterialMapSource>(source->GetOwnerID());
        maps->OnWholeMapChanged(owner && owner != source ? owner : source);
    }
}
