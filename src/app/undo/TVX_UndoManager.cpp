/*
 * Makes the records of undoable edits, strings them into an undo and a redo list, and keeps both
 * lists within the memory limit. Most Setup operations have CreateUndoNode capture the present
 * state, so they must run before the edit they protect; a new edit also empties the redo list
 * unless the caller keeps it. A payload attached later is still counted, because appending a
 * record measures the whole list again and then drops the oldest actions. OptimizeUndoRedoNodes
 * walks a list afterwards under a time budget, deletes records that can no longer be replayed and
 * moves bulky payload data to the pager.
 */
#include "app/undo/TVX_UndoManager.h"

#include <cmath>
#include <cstring>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/TVX_ManagerServices.h"
#include "app/undo/TVX_UndoServices.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMTimer.h"
#include "core/memory/KZMVirtualMemory.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMPolyMesh.h"
#include "mesh/TVX_LayerBinding.h"
#include "render/raster/TVX_Layer.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_Object.h"

namespace {


// Copies one field of each polygon, in polygon order, so value i belongs to polygon i only while
// the polygon list keeps its order. Any kind other than 1011 and 1013 reads the group index;
// callers pass just the three assignment kinds and a mesh that is not null.
TVX_LayerUndoNode* MakeValueRecord(TKZMPolyMesh* mesh, int kind)
{
    const int count = mesh->GetPolygonCount();
    auto* values = new TVX_LayerUndoNode(count);
    if (!values->values) return values;  // no memory: an empty record replays nothing
    for (int i = 0; i < count; ++i) {
        const TKZMPolygon& polygon = mesh->GetPolygon(i);
        values->values[i] = kind == TVX_Undo_LayerAssignments   ? static_cast<int32_t>(polygon.displayGroupFlags)
                            : kind == TVX_Undo_MaterialAssignments ? polygon.material
                                                                   : polygon.group;
    }
    return values;
}

// Fills materials and channelSources in step, so index i means the same material in both. An item
// that is no material still adds a default material and an empty source list, which keeps later
// positions right. A mesh without a material list gives an empty record, not null.
TVX_MaterialStateUndoNode* MakeMaterialRecord(TKZMPolyMesh* mesh)
{
    auto* record = new TVX_MaterialStateUndoNode;
    if (!mesh->materials) return record;
    for (TVX_Thingy* item : mesh->materials->Items().items) {
        auto* material = dynamic_cast<TKZMMaterial*>(item);
        auto copy = std::make_unique<TKZMMaterial>();
        std::vector<uint32_t> sources;
        if (material) {
            copy->Copy(material);
            for (TKZMMaterialChannel* channel : material->Channels().items) {
                TKZMMaterialMapSource* source = channel ? channel->GetMapSource() : nullptr;
                // An unbound channel stores 0 instead of being skipped, so the position in the
                // list stays the channel's position: three channels with only the second bound to
                // source 41 give 0, 41, 0.
                sources.push_back(source ? source->GetID() : 0u);
            }
        }
        record->materials.push_back(std::move(copy));
        record->channelSources.push_back(std::move(sources));
    }
    return record;
}

// Stores names by list position; a null item becomes an empty name so that the names after it do
// not shift.
TVX_GroupStateUndoNode* MakeGroupRecord(TKZMPolyMesh* mesh)
{
    auto* record = new TVX_GroupStateUndoNode;
    if (!mesh->groups) return record;
    for (TVX_Thingy* item : mesh->groups->Items().items) record->names.push_back(item ? item->GetName() : "");
    return record;
}

// Entries are identified by material and channel name, not by position, so items that are no
// material can be left out. An unbound channel still gets an entry, with both ids 0, which records
// that nothing was bound there.
TVX_MapAssignments* MakeAssignmentsRecord(TKZMPolyMesh* mesh)
{
    auto* record = new TVX_MapAssignments;
    if (!mesh->materials) return record;
    // The bound image is the current paint layer's while the map layers exist.
    TVX_LayerGroup* layers = TVX_GetMapLayerTree();
    // Decides what boundSourceID holds for the whole record. For source 12 whose current layer
    // data is 57, an entry reads 12 and 57 while paint layers exist, and 12 and 12 when there are
    // none.
    const bool hasLayers = layers && !layers->Items().IsEmpty();
    for (TVX_Thingy* item : mesh->materials->Items().items) {
        auto* material = dynamic_cast<TKZMMaterial*>(item);
        if (!material) continue;
        for (TKZMMaterialChannel* channel : material->Channels().items) {
            TVX_MapAssignmentNode entry;
            entry.materialName = material->GetName();
            entry.channelName = channel->GetName();
            if (TKZMMaterialMapSource* source = channel->GetMapSource()) {
                entry.mapSourceID = source->GetID();
                entry.boundSourceID = hasLayers ? source->GetCurrentLayerDataID() : source->GetID();
            }
            record->entries.push_back(std::move(entry));
        }
    }
    return record;
}

}  // namespace

TVX_UndoManager::TVX_UndoManager() { SetName("%s", "TVX_UndoManager"); }

TVX_UndoManager::~TVX_UndoManager()
{
    EmptyUndoStack();
    EmptyRedoStack();
}

// A null object, or one that is no TVX_Object, also gives null, so callers test this one result
// for all of these cases.
TKZMPolyMesh* TVX_UndoManager::MeshOf(TVX_Thingy* object)
{
    auto* owner = dynamic_cast<TVX_Object*>(object);
    return owner ? owner->GetMesh() : nullptr;
}

// The limit setting counts units of 1048576 bytes. It is widened before the multiplication because
// 4096 units already make 4294967296, which does not fit in 32 bits.
int64_t TVX_UndoManager::GetUndoLimitBytes() { return App ? static_cast<int64_t>(App->UndoLimit) * 1048576 : 0; }

// Sums from the given record to the end. RefreshSize also stores each result in the record, and
// EnforceLimit subtracts those stored sizes, so this has to run before it trims.
int64_t TVX_UndoManager::GetListSize(TVX_Undo_Node* list)
{
    int64_t total = 0;
    for (TVX_Undo_Node* record = list; record; record = record->next) total += record->RefreshSize();
    return total;
}

// --- Lists ---------------------------------------------------------------------

TVX_Undo_Node_Paint* TVX_UndoManager::GetCurrentPaintUndoNode() const
{
    TVX_Undo_Node* last = PeekLastUndoNode();
    return last ? dynamic_cast<TVX_Undo_Node_Paint*>(last->payload) : nullptr;
}

// Does nothing on an empty list.
void TVX_UndoManager::DeleteLastUndoNode()
{
    if (!undoList) return;
    TVX_Undo_Node* last = undoList->GetLast();
    // Unlink knows nothing of the list head, so a sole record must clear undoList here or the head
    // would point to deleted memory.
    if (last == undoList)
        undoList = nullptr;
    else
        last->Unlink();
    delete last;
}

// The head is cleared before the first delete, so the list already reads as empty while records
// are destroyed, and each next link is read before its record goes.
void TVX_UndoManager::EmptyUndoRedoStack(TVX_Undo_Node*& list)
{
    TVX_Undo_Node* record = list;
    list = nullptr;
    while (record) {
        TVX_Undo_Node* next = record->next;
        delete record;
        record = next;
    }
}

// The list takes ownership, and old links are cleared because AddToEnd follows them. Trimming
// never removes the last record, so the pointer a Setup operation returns is still valid after
// this call.
void TVX_UndoManager::AddUndoRedoNode(TVX_Undo_Node*& list, TVX_Undo_Node* record)
{
    if (!record) return;
    record->previous = record->next = nullptr;
    if (!list)
        list = record;
    else
        list->AddToEnd(record);
    EnforceLimit(list);
}

// Removes whole actions, never part of one, so what remains can be undone completely. With a limit
// of 100 MB and actions of 60, 30 and 40 MB, the total of 130 loses the oldest 60 and stops at 70.
void TVX_UndoManager::EnforceLimit(TVX_Undo_Node*& list)
{
    const int64_t cap = GetUndoLimitBytes();
    int64_t total = GetListSize(list);
    while (list && total > cap) {
        // The oldest action: the run of records from the oldest on that carry its group.
        TVX_Undo_Node* end = list;
        while (end->next && end->next->actionGroup == list->actionGroup) end = end->next;
        if (!end->next) break;  // the newest action stays, however large
        TVX_Undo_Node* record = list;
        list = end->next;
        // The new head still points back at a record the loop below deletes, so that link is cut
        // first.
        list->previous = nullptr;
        while (record != list) {
            TVX_Undo_Node* next = record->next;
            // Uses the size GetListSize has just stored, which saves measuring the list again
            // after each deletion.
            total -= record->size;
            delete record;
            record = next;
        }
    }
}

// --- Records ---------------------------------------------------------------------

TVX_Undo_Node* TVX_UndoManager::CreateUndoNode(TVX_Thingy* object, int kind, int subtype, int)
{
    // Undo is off without an application or with a limit of zero or less. The Setup operations
    // pass this null on, so their callers must be ready for it.
    if (!App || App->UndoLimit <= 0 || kind < TVX_Undo_Header) return nullptr;
    // Held by a unique_ptr until the end so that the early return for a missing morph frees it.
    auto record = std::make_unique<TVX_Undo_Node>();
    record->kind = kind;
    record->subtype = subtype;
    record->object = object ? object->GetID() : 0;
    TKZMPolyMesh* mesh = MeshOf(object);
    switch (kind) {
    case TVX_Undo_Header:
        record->payload = new TVX_Thingy;
        break;
    case TVX_Undo_Selection:
        if (auto* selections = TVX_HubService<TVX_SelectionUndo>(TVX_ManagerSlot::Selection))
            if (object && mesh) record->payload = selections->CreateSelectionPayload(object);
        break;
    case TVX_Undo_Morph:
        if (auto* morphs = TVX_HubService<TVX_MorphUndo>(TVX_ManagerSlot::Morph)) {
            if (object && mesh) {
                record->payload = morphs->CreateMorphPayload(object);
                if (!record->payload) return nullptr;  // no current morph: nothing to keep
            }
        }
        break;
    case TVX_Undo_Paint:
        // Starts with no map entries. OptimizeUndoRedoNodes deletes a paint record that still has
        // none, so the stroke must add its first map before an idle pass reaches it.
        record->payload = new TVX_Undo_Node_Paint;
        break;
    case TVX_Undo_Transform:
        // A transform lives in the record itself and needs no payload. The byte counts come from
        // the record's arrays, so the mesh's arrays must be at least as large: 3, 3 and 16 floats.
        if (mesh) {
            std::memcpy(record->position, mesh->translation, sizeof record->position);
            std::memcpy(record->scale, mesh->scale, sizeof record->scale);
            std::memcpy(record->rotation, mesh->rotationMatrix, sizeof record->rotation);
        }
        break;
    case TVX_Undo_MorphStrengths: {
        auto* list = new TVX_MorphStrengthUndoNodeList;
        if (auto* morphs = TVX_HubService<TVX_MorphUndo>(TVX_ManagerSlot::Morph)) list->entries = morphs->GetUnionStrengths();
        record->payload = list;
        break;
    }
    case TVX_Undo_LayerAssignments:
    case TVX_Undo_MaterialAssignments:
    case TVX_Undo_GroupAssignments:
        if (mesh) record->payload = MakeValueRecord(mesh, kind);
        break;
    case TVX_Undo_LayerStates:
        if (auto* groups = (TVX_Hub() ? TVX_Hub()->LayerManager() : nullptr)) {
            auto* states = new TVX_LayerStateUndoNode;
            for (int i = 0; i < TVX_LayerManager::kCount; ++i)
                if (TVX_Layer* group = groups->GetDisplayGroup(i)) states->layers[static_cast<size_t>(i)]->Copy(group);
            record->payload = states;
        }
        break;
    case TVX_Undo_MaterialStates:
        if (mesh) record->payload = MakeMaterialRecord(mesh);
        break;
    case TVX_Undo_GroupStates:
        if (mesh) record->payload = MakeGroupRecord(mesh);
        break;
    case TVX_Undo_PaintLayers:
        record->payload = MakePaintLayersPayload();
        break;
    default:
        break;  // 1005 to 1008: their Setup operations attach the payload
    }
    // Covers only payloads made above; one that a Setup operation attaches later is measured when
    // the record is appended.
    record->RefreshSize();
    return record.release();
}

// Captures the state at the time of the call. The returned record belongs to the list, and callers
// may fill it but must not delete it.
TVX_Undo_Node* TVX_UndoManager::SetupCurrentUndoRedo(TVX_Thingy* object, TVX_Undo_Node*& list, int kind, int subtype,
                                                     const char* message)
{
    TVX_Undo_Node* record = CreateUndoNode(object, kind, subtype);
    if (!record) return nullptr;
    if (message) record->SetMessage(message);
    AddUndoRedoNode(list, record);
    return record;
}

// The redo list is emptied even if no record can then be made. A caller that still uses records of
// the redo list has to pass keepRedo, because they are deleted here.
TVX_Undo_Node* TVX_UndoManager::SetupCurrentUndo(TVX_Thingy* object, int kind, int subtype, const char* message,
                                                 bool keepRedo)
{
    if (!keepRedo) EmptyRedoStack();
    return SetupCurrentUndoRedo(object, undoList, kind, subtype, message);
}

TVX_Undo_Node* TVX_UndoManager::SetupCurrentRedo(TVX_Thingy* object, int kind, int subtype, const char* message)
{
    return SetupCurrentUndoRedo(object, redoList, kind, subtype, message);
}

// CreateMorphPayload is given only the object and works on its current morph, so the requested
// morph is made current for the capture. The former one is put back whether or not a record was
// made.
TVX_Undo_Node* TVX_UndoManager::SetupUndoForMorph(TVX_Thingy* object, TVX_Thingy* morph, const char* message)
{
    auto* morphs = TVX_HubService<TVX_MorphUndo>(TVX_ManagerSlot::Morph);
    if (!object || !morph || !MeshOf(object) || !morphs) return nullptr;
    TVX_Thingy* current = morphs->GetCurrentMorph(object);
    morphs->SetCurrentMorph(object, morph);
    TVX_Undo_Node* record = SetupCurrentUndo(object, TVX_Undo_Morph, 1, message, false);
    morphs->SetCurrentMorph(object, current);
    return record;
}

// Does not use CreateUndoNode, which would copy the whole morph for this kind, and therefore
// repeats its check of the limit. The redo list is emptied only after the checks pass, so a
// refused call leaves it alone.
TVX_Undo_Node* TVX_UndoManager::SetupPatchUndoForMorph(TVX_Thingy* object, const char* message)
{
    auto* morphs = TVX_HubService<TVX_MorphUndo>(TVX_ManagerSlot::Morph);
    auto* morph = morphs && object && MeshOf(object) ? dynamic_cast<TVX_Morph*>(morphs->GetCurrentMorph(object)) : nullptr;
    if (!App || App->UndoLimit <= 0 || !morph) return nullptr;
    EmptyRedoStack();
    auto record = std::make_unique<TVX_Undo_Node>();
    record->kind = TVX_Undo_Morph;
    record->subtype = 1;
    record->object = object->GetID();
    // The patch starts empty: the stroke has to call Keep before it changes any vertex. The vertex
    // count is fixed here, and Swap refuses a morph whose count differs later.
    record->payload = new TVX_MorphPatchUndoNode(morph->GetID(), morph->GetVCount());
    if (message) record->SetMessage(message);
    // Measures the patch while it holds no blocks. What the stroke adds counts toward the limit
    // the next time a record is appended to the list.
    record->RefreshSize();
    TVX_Undo_Node* made = record.release();
    AddUndoRedoNode(undoList, made);
    return made;
}

// This wrapper and the six below fix the kind and always drop the redo list. For the kinds that
// read a mesh, an object without one still gets a record, but without payload.
TVX_Undo_Node* TVX_UndoManager::SetupUndoForMorphMixerValues(TVX_Thingy* object, const char* message)
{
    return SetupCurrentUndo(object, TVX_Undo_MorphStrengths, -1, message, false);
}
TVX_Undo_Node* TVX_UndoManager::SetupUndoForLayerAssignments(TVX_Thingy* object, const char* message)
{
    return SetupCurrentUndo(object, TVX_Undo_LayerAssignments, -1, message, false);
}
// Display groups belong to no object, so the record's object id stays 0.
TVX_Undo_Node* TVX_UndoManager::SetupUndoForLayerStates(const char* message)
{
    return SetupCurrentUndo(nullptr, TVX_Undo_LayerStates, -1, message, false);
}
TVX_Undo_Node* TVX_UndoManager::SetupUndoForMaterialAssignments(TVX_Thingy* object, const char* message)
{
    return SetupCurrentUndo(object, TVX_Undo_MaterialAssignments, -1, message, false);
}
TVX_Undo_Node* TVX_UndoManager::SetupUndoForMaterialStates(TVX_Thingy* object, const char* message)
{
    return SetupCurrentUndo(object, TVX_Undo_MaterialStates, -1, message, false);
}
TVX_Undo_Node* TVX_UndoManager::SetupUndoForGroupAssignments(TVX_Thingy* object, const char* message)
{
    return SetupCurrentUndo(object, TVX_Undo_GroupAssignments, -1, message, false);
}
TVX_Undo_Node* TVX_UndoManager::SetupUndoForGroupStates(TVX_Thingy* object, const char* message)
{
    return SetupCurrentUndo(object, TVX_Undo_GroupStates, -1, message, false);
}

// Makes a full copy and sends pixels and mask to the pager at once instead of waiting for the idle
// pass. At 3 bytes a pixel, a 4096 x 4096 map makes 48 MiB, so one such record can push several
// older actions out of the list.
TVX_Undo_Node* TVX_UndoManager::SetupMapEditOn(TVX_Undo_Node*& list, TKZMMaterialMapSource* source)
{
    if (!source) return nullptr;
    TVX_Undo_Node* record = CreateUndoNode(nullptr, TVX_Undo_MapEdit, -1);
    if (!record) return nullptr;
    auto* edit = new TVX_MapEditUndoNode;
    // The record belongs to no object, so this id is what leads back to the map that was copied.
    edit->targetID = source->GetID();
    edit->copy = std::make_unique<TKZMMaterialMapSource>();
    edit->copy->Copy(source);
    edit->copy->PushPixelsToVirtualMemory();
    TVX_CopyImageExactly(edit->copy->GetAlphaMask(), source->GetAlphaMask());
    edit->copy->GetAlphaMask().PushPixelsToVirtualMemory();
    record->payload = edit;
    record->RefreshSize();
    AddUndoRedoNode(list, record);
    return record;
}

// The null test comes before the redo list is emptied, so a call without a source changes nothing.
TVX_Undo_Node* TVX_UndoManager::SetupUndoForMapEdit(TKZMMaterialMapSource* source, bool keepRedo)
{
    if (!source) return nullptr;
    if (!keepRedo) EmptyRedoStack();
    return SetupMapEditOn(undoList, source);
}

TVX_Undo_Node* TVX_UndoManager::SetupRedoForMapEdit(TKZMMaterialMapSource* source)
{
    return SetupMapEditOn(redoList, source);
}

// Stores only the id, so the map source must already exist with its final id. The record has no
// payload here; the map itself moves into it if the creation is undone.
TVX_Undo_Node* TVX_UndoManager::SetupUndoForMapCreation(TKZMMaterialMapSource* source, bool keepRedo)
{
    if (!source) return nullptr;
    if (!keepRedo) EmptyRedoStack();
    TVX_Undo_Node* record = CreateUndoNode(nullptr, TVX_Undo_MapCreation, -1);
    if (!record) return nullptr;
    record->createdMap = source->GetID();
    AddUndoRedoNode(undoList, record);
    return record;
}

// Unlike most Setup operations this one follows the edit, since the object needs its id. The id
// goes into createdObject while the record's own object field stays 0.
TVX_Undo_Node* TVX_UndoManager::SetupUndoForObjectCreation(TVX_Thingy* object, const char* message)
{
    if (!object) return nullptr;
    EmptyRedoStack();
    TVX_Undo_Node* record = CreateUndoNode(nullptr, TVX_Undo_ObjectCreation, -1);
    if (!record) return nullptr;
    record->createdObject = object->GetID();
    record->SetMessage(message);
    AddUndoRedoNode(undoList, record);
    return record;
}

// The payload is attached after CreateUndoNode has measured the record, and appending it measures
// it again.
TVX_Undo_Node* TVX_UndoManager::SetupMapAssignmentsOn(TVX_Undo_Node*& list, TVX_Thingy* object, const char* message)
{
    TKZMPolyMesh* mesh = MeshOf(object);
    if (!mesh) return nullptr;
    TVX_Undo_Node* record = CreateUndoNode(object, TVX_Undo_MapAssignments, -1);
    if (!record) return nullptr;
    record->payload = MakeAssignmentsRecord(mesh);
    if (message) record->SetMessage(message);
    AddUndoRedoNode(list, record);
    return record;
}

TVX_Undo_Node* TVX_UndoManager::SetupUndoForMapAssignments(TVX_Thingy* object, const char* message, bool keepRedo)
{
    // The helper repeats this test, but it is needed here too: an object without a mesh must not
    // cost the user the redo list.
    if (!MeshOf(object)) return nullptr;
    if (!keepRedo) EmptyRedoStack();
    return SetupMapAssignmentsOn(undoList, object, message);
}

// Lets the caller choose the list and leaves the redo list alone, which suits an inverse record
// written while the other list is in use.
TVX_Undo_Node* TVX_UndoManager::SetupUndoRedoForMapAssignments(TVX_Thingy* object, TVX_Undo_Node*& list,
                                                               const char* message)
{
    return SetupMapAssignmentsOn(list, object, message);
}

TVX_Undo_Node* TVX_UndoManager::SetupRedoForMapAssignments(TVX_Thingy* object, const char* message)
{
    return SetupMapAssignmentsOn(redoList, object, message);
}

// Without a brush tiling manager the record is still appended, only without payload.
TVX_Undo_Node* TVX_UndoManager::SetupTilingOn(TVX_Undo_Node*& list, const char* message)
{
    TVX_Undo_Node* record = CreateUndoNode(nullptr, TVX_Undo_Tiling, -1);
    if (!record) return nullptr;
    if (auto* tiling = TVX_HubService<TVX_BrushTiling>(TVX_ManagerSlot::BrushTile)) {
        auto* payload = new TVX_Tiling_UndoNode;
        payload->state = tiling->GetTilingState();
        record->payload = payload;
    }
    if (message) record->SetMessage(message);
    AddUndoRedoNode(list, record);
    return record;
}

TVX_Undo_Node* TVX_UndoManager::SetupUndoForTiling(const char* message, bool keepRedo)
{
    if (!keepRedo) EmptyRedoStack();
    return SetupTilingOn(undoList, message);
}
TVX_Undo_Node* TVX_UndoManager::SetupUndoRedoForTiling(TVX_Undo_Node*& list, const char* message)
{
    return SetupTilingOn(list, message);
}
TVX_Undo_Node* TVX_UndoManager::SetupRedoForTiling(const char* message) { return SetupTilingOn(redoList, message); }

// Meant for after a mixer change, and acts only if the newest record holds morph strengths. Unions
// are matched by id, and one found on only one side does not count as a change. Without a morph
// manager nothing can differ, so the record goes. The redo list that was emptied when the record
// was made does not come back.
void TVX_UndoManager::DeleteLastMorphMixerUndoNodeIfNoChange()
{
    TVX_Undo_Node* last = PeekLastUndoNode();
    auto* saved = last ? dynamic_cast<TVX_MorphStrengthUndoNodeList*>(last->payload) : nullptr;
    if (!saved) return;
    bool unchanged = true;
    if (auto* morphs = TVX_HubService<TVX_MorphUndo>(TVX_ManagerSlot::Morph)) {
        for (const TVX_MorphStrengthUndoNode& now : morphs->GetUnionStrengths())
            for (const TVX_MorphStrengthUndoNode& entry : saved->entries)
                if (entry.unionID == now.unionID && std::fabs(entry.strength - now.strength) > 1e-30f) unchanged = false;
    }
    if (saved->entries.empty() || unchanged) DeleteLastUndoNode();
}

// --- Idle compaction -------------------------------------------------------------

void TVX_UndoManager::OptimizeUndoRedoNodes(TVX_Undo_Node*& list, float budget)
{
    // Work is spread over many calls: each starts at the head of the list, skips finished records
    // and returns once the budget is used up. The budget is in the unit the timer's Read returns,
    // and it is tested after a step, so the last step may run past it.
    TKZMTimer stopwatch;
    stopwatch.Start();
    auto overBudget = [&] { return stopwatch.Read() > budget; };
    TVX_Undo_Node* record = list;
    while (record) {
        TVX_Undo_Node* next = record->next;
        // Tested before the compacted flag, so a finished record is also dropped once its object
        // is gone. For paint records the call has a side effect as well: it removes the entries of
        // deleted maps.
        if (!record->IsStillValid()) {
            // The head lives in the caller's pointer, which Unlink cannot change, so removing the
            // first record moves it by hand.
            if (record == list) {
                list = next;
                if (list) list->previous = nullptr;
            } else {
                record->Unlink();
            }
            delete record;
            record = next;
            continue;
        }
        if (record->compacted) {
            record = next;
            continue;
        }
        switch (record->kind) {
        case TVX_Undo_Selection: {
            auto* selections = TVX_HubService<TVX_SelectionUndo>(TVX_ManagerSlot::Selection);
            // Selection data takes two passes: the first compresses it, the second releases it
            // through the selection manager and marks the record finished. From the third pass on
            // it is skipped.
            if (!record->compressed) {
                record->compressed = true;
                if (record->payload && selections && !selections->IsPayloadCompressed(record->payload))
                    selections->CompressPayload(record->payload);
            } else {
                if (record->payload && selections) selections->ReleasePayload(record->payload);
                record->compacted = true;
            }
            break;
        }
        case TVX_Undo_Paint: {
            if (auto* paint = dynamic_cast<TVX_Undo_Node_Paint*>(record->payload)) {
                for (auto& entry : paint->maps)
                    for (auto& block : entry->blocks) {
                        // The budget is tested after each image, so an overrun is at most one
                        // image long. A return from here leaves the record unmarked, and the next
                        // pass begins again at its first block.
                        block->colour.PushPixelsToVirtualMemory();
                        if (overBudget()) return;
                        block->mask.PushPixelsToVirtualMemory();
                        if (overBudget()) return;
                    }
            }
            record->compacted = true;
            break;
        }
        case TVX_Undo_MapEdit: {
            if (auto* edit = dynamic_cast<TVX_MapEditUndoNode*>(record->payload); edit && edit->copy) {
                // SetupMapEditOn has already sent both images out, so this catches images that are
                // back in memory. The test also lets a pass that stopped after the pixels go on
                // with the mask.
                if (!edit->copy->ArePixelsInVirtualMemory()) {
                    // The qualified name calls TKZMImageMap's own version, whatever the map source
                    // class declares under the same name.
                    edit->copy->TKZMImageMap::PushPixelsToVirtualMemory();
                    if (overBudget()) return;
                }
                if (!edit->copy->GetAlphaMask().ArePixelsInVirtualMemory())
                    edit->copy->GetAlphaMask().PushPixelsToVirtualMemory();
            }
            record->compacted = true;
            break;
        }
        case TVX_Undo_MapCreation:
            // An undone creation's map waits in the pager like a whole-map copy.
            if (auto* removal = dynamic_cast<TVX_MapRemovalUndoNode*>(record->payload); removal && removal->map)
                removal->map->PushPixelsToVirtualMemory();
            // A creation that has not been undone holds no map, so there is nothing to move and it
            // is simply marked finished.
            record->compacted = true;
            break;
        case TVX_Undo_LayerAssignments:
        case TVX_Undo_MaterialAssignments:
        case TVX_Undo_GroupAssignments:
            // These records are never marked compacted. A later pass does nothing for values
            // already with the pager, and sends them out again if they were brought back in
            // between.
            if (auto* values = dynamic_cast<TVX_LayerUndoNode*>(record->payload)) values->PushDataToVirtualMemory();
            break;
        default:
            break;
        }
        if (overBudget()) return;
        record = next;
    }
}
