#pragma once
// TVX_UndoManager: the undo journal (the nineteenth of the hub's managers).
// Whoever changes the scene records the state it is about to change through
// one of the record operations just before the change; all records made in
// one displayed frame (the application's UndoActionGroup) form one action.
// Undo and Redo replay the newest action of one list and record its inverse
// on the other, so they alternate without limit; every record kind the
// journal makes has an inverse (a transform, and the creation of a map: an
// undone creation keeps the map itself, with its id and paint, until it is
// redone).
//
// The lists run from the oldest record (the list pointer) to the newest. The
// manager owns every record of both. Their payloads count toward the undo
// limit (App->UndoLimit megabytes, in 64-bit arithmetic); on every append the
// oldest actions of that list go until the total fits, never the newest. A
// limit of 0 makes no records at all.
//
// Records name objects (TVX_Object) by id, or a tool, which hears of every
// replay of a record naming it (TVX_UndoReceiver.h). Selection and morph
// payloads come from the selection and morph managers (TVX_UndoServices.h),
// display groups from the layer manager and the tiling from the brush-tile
// manager. A record that needs what the scene does not offer is made without
// payload and replays only what it can.
//
// Threads: the GUI thread. Replay pauses the pager's writer hard, so the
// images it pages out are on disk before it returns.

#include <cstdint>
#include <utility>

#include "app/TVX_Manager.h"
#include "app/undo/TVX_Undo.h"

class TKZMMaterialMapSource;
class TKZMPolyMesh;
class TVX_LayerDefinition;

class TVX_UndoManager : public virtual TVX_Manager {
public:
    TVX_UndoManager();
    // Deletes the records of both lists.
    ~TVX_UndoManager() override;

    // --- Lists ---
    bool UndoAvailable() const { return undoList != nullptr; }
    bool RedoAvailable() const { return redoList != nullptr; }
    // The oldest record of each list (null when empty).
    TVX_Undo_Node* GetUndoList() const { return undoList; }
    TVX_Undo_Node* GetRedoList() const { return redoList; }
    TVX_Undo_Node* PeekLastUndoNode() const { return undoList ? undoList->GetLast() : nullptr; }
    // The paint payload of the newest undo record; null when that record has none.
    TVX_Undo_Node_Paint* GetCurrentPaintUndoNode() const;
    void DeleteLastUndoNode();
    void EmptyUndoRedoStack(TVX_Undo_Node*& list);
    void EmptyUndoStack() { EmptyUndoRedoStack(undoList); }
    void EmptyRedoStack() { EmptyUndoRedoStack(redoList); }
    // Trades both lists for the caller's (a project load keeps the journal aside while it reads).
    void SwapLists(TVX_Undo_Node*& undo, TVX_Undo_Node*& redo)
    {
        std::swap(undoList, undo);
        std::swap(redoList, redo);
    }
    // Appends `record` (null: nothing) and drops the oldest actions of the
    // list while its payloads exceed the limit, keeping the newest action.
    void AddUndoRedoNode(TVX_Undo_Node*& list, TVX_Undo_Node* record);
    void AddUndoNode(TVX_Undo_Node* record) { AddUndoRedoNode(undoList, record); }
    void AddRedoNode(TVX_Undo_Node* record) { AddUndoRedoNode(redoList, record); }

    // --- Records ---
    // A new record of `kind` with the payload taken from the object's current
    // state (kinds 1000 to 1004 and 1010 to 1016; 1005 to 1008 get theirs from
    // their Setup operation). Null when the limit is 0, the kind is below 1000,
    // or a morph record finds no current morph.
    TVX_Undo_Node* CreateUndoNode(TVX_Thingy* object, int kind, int subtype, int = 0);
    TVX_Undo_Node* SetupCurrentUndoRedo(TVX_Thingy* object, TVX_Undo_Node*& list, int kind, int subtype,
                                        const char* message);
    // Unless `keepRedo`, empties the redo list first (a new edit).
    TVX_Undo_Node* SetupCurrentUndo(TVX_Thingy* object, int kind, int subtype, const char* message, bool keepRedo);
    TVX_Undo_Node* SetupCurrentRedo(TVX_Thingy* object, int kind, int subtype, const char* message);

    // The morph record holds `morph` whichever morph is current; nothing
    // without object or morph.
    TVX_Undo_Node* SetupUndoForMorph(TVX_Thingy* object, TVX_Thingy* morph, const char* message);
    // A morph record of the object's current morph for a stroke that changes
    // a part of it: its payload, an empty TVX_MorphPatchUndoNode, copies
    // nothing now; the stroke keeps each block of deltas before it first
    // changes it (TVX_MorphPatchUndoNode::Keep). Empties the redo list. Null
    // as SetupCurrentUndo's morph record (no limit, no mesh, no current morph).
    TVX_Undo_Node* SetupPatchUndoForMorph(TVX_Thingy* object, const char* message);
    TVX_Undo_Node* SetupUndoForMorphMixerValues(TVX_Thingy* object, const char* message);
    TVX_Undo_Node* SetupUndoForLayerAssignments(TVX_Thingy* object, const char* message);
    TVX_Undo_Node* SetupUndoForLayerStates(const char* message);
    TVX_Undo_Node* SetupUndoForMaterialAssignments(TVX_Thingy* object, const char* message);
    TVX_Undo_Node* SetupUndoForMaterialStates(TVX_Thingy* object, const char* message);
    TVX_Undo_Node* SetupUndoForGroupAssignments(TVX_Thingy* object, const char* message);
    TVX_Undo_Node* SetupUndoForGroupStates(TVX_Thingy* object, const char* message);
    // A paged-out full copy of the map source and its mask; nothing for null.
    TVX_Undo_Node* SetupUndoForMapEdit(TKZMMaterialMapSource* source, bool keepRedo);
    TVX_Undo_Node* SetupRedoForMapEdit(TKZMMaterialMapSource* source);
    TVX_Undo_Node* SetupUndoForMapCreation(TKZMMaterialMapSource* source, bool keepRedo);
    // 1018: undoing deletes the object (nothing comes back on redo); empties
    // the redo list; nothing for null.
    TVX_Undo_Node* SetupUndoForObjectCreation(TVX_Thingy* object, const char* message);
    // Nothing unless the object has a mesh.
    TVX_Undo_Node* SetupUndoForMapAssignments(TVX_Thingy* object, const char* message, bool keepRedo);
    TVX_Undo_Node* SetupUndoRedoForMapAssignments(TVX_Thingy* object, TVX_Undo_Node*& list, const char* message);
    TVX_Undo_Node* SetupRedoForMapAssignments(TVX_Thingy* object, const char* message);
    TVX_Undo_Node* SetupUndoForTiling(const char* message, bool keepRedo);
    TVX_Undo_Node* SetupUndoRedoForTiling(TVX_Undo_Node*& list, const char* message);
    TVX_Undo_Node* SetupRedoForTiling(const char* message);
    // 1017: the paint layers as they are, before an edit of them.
    TVX_Undo_Node* SetupUndoForPaintLayers(const char* message);
    // Takes `layer` out of its group and its image out of every map into the
    // keeping of `record` (a paint-layer record), ids and pixels intact;
    // without such a record the layer is deleted and the maps drop its images.
    static void KeepPaintLayer(TVX_Undo_Node* record, TVX_LayerDefinition* layer);
    // A morph-strength record left unchanged (or empty) is dropped.
    void DeleteLastMorphMixerUndoNodeIfNoChange();

    // --- Replay (TVX_UndoManager_Replay.cpp) ---
    void Undo() { UndoRedo(undoList); }
    void Redo() { UndoRedo(redoList); }
    void UndoRedo(TVX_Undo_Node*& list);

    // --- Idle compaction: pages payloads out and drops invalid records,
    // within `budget` seconds per call; resumes where it stopped. ---
    void OptimizeUndoRedoNodes(TVX_Undo_Node*& list, float budget);
    void OptimizeUndoNodes(float budget) { OptimizeUndoRedoNodes(undoList, budget); }
    void OptimizeRedoNodes(float budget) { OptimizeUndoRedoNodes(redoList, budget); }

    // The limit in bytes: App->UndoLimit MiB (0 without an application).
    static int64_t GetUndoLimitBytes();
    // The payload bytes of a list, every record's size refreshed.
    static int64_t GetListSize(TVX_Undo_Node* list);

private:
    // The object's mesh through the object manager; null without one.
    static TKZMPolyMesh* MeshOf(TVX_Thingy* object);
    void EnforceLimit(TVX_Undo_Node*& list);
    TVX_Undo_Node* SetupMapEditOn(TVX_Undo_Node*& list, TKZMMaterialMapSource* source);
    TVX_Undo_Node* SetupMapAssignmentsOn(TVX_Undo_Node*& list, TVX_Thingy* object, const char* message);
    TVX_Undo_Node* SetupTilingOn(TVX_Undo_Node*& list, const char* message);
    // The inverse of a replayed record: onto the redo list when undoing,
    // onto the undo list (keeping the redo list) when redoing.
    TVX_Undo_Node* RecordInverse(bool redoing, TVX_Thingy* object, int kind, int subtype, const char* message);
    // The same with a payload made by the replay, taken from `payload` (which
    // becomes null); null, and `payload` kept, when the limit is 0.
    TVX_Undo_Node* RecordInverseWithPayload(bool redoing, TVX_Thingy* object, int kind, TVX_Thingy*& payload,
                                            const char* message);
    void ReplayRecord(TVX_Undo_Node* record, bool redoing, bool quiet);
    void ReplayMapCreation(TVX_Undo_Node* record, bool redoing);
    // The paint-layer snapshot (TVX_UndoManager_PaintLayers.cpp); null without a map manager.
    static TVX_Thingy* MakePaintLayersPayload();
    // The paint layers become `saved`: layers it lacks go into the keeping of
    // `inverse` (deleted without one), its kept layers come back.
    static void RestorePaintLayers(TVX_PaintLayersUndoNode& saved, TVX_Undo_Node* inverse);

    TVX_Undo_Node* undoList = nullptr;  // oldest undo record; owned chain
    TVX_Undo_Node* redoList = nullptr;  // oldest redo record; owned chain
};

// Restores the blocks of `entry` into `source` (each clipped to the map's
// present size); with `inverse`, first saves the pixels it overwrites there
// (in the same block order, paged out at once).
void UndoRedoPaintStroke(TVX_Undo_Node_Paint_Map* entry, TKZMMaterialMapSource* source,
                         TVX_Undo_Node_Paint_Map* inverse);
