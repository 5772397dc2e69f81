#pragma once
// What the undo journal asks of the selection and morph managers for the
// record kinds whose payloads are scene items of theirs: selection weights
// (1001), morph deltas (1002) and the strengths of the morph unions (1010).
// The journal keeps, counts, pages and replays those payloads through these
// calls, which the selection and morph managers offer (the hub's
// Service<TVX_SelectionUndo>(Selection), Service<TVX_MorphUndo>(Morph)); a
// selection payload is a TVX_Selection, a morph payload a TVX_Morph copied
// from the morph it belongs to (or a TVX_MorphPatchUndoNode of the blocks of
// it a stroke changed). While a slot does not offer its service, the
// journal makes no payload for that kind and replays only the parts that
// need none.
//
// Threads: the GUI thread.

#include <cstdint>
#include <vector>

#include "app/undo/TVX_Undo.h"

class TVX_Thingy;

class TVX_SelectionUndo {
public:
    virtual ~TVX_SelectionUndo() = default;
    // A new selection of the object's mesh holding its current weights
    // (StoreCurrentSelectionValues), already released to the pager
    // (NotInUse("Undo-Redo")); null when the object has no mesh. The caller owns it.
    virtual TVX_Thingy* CreateSelectionPayload(TVX_Thingy* object) = 0;
    // ApplyPresetSelection(mesh, payload, false).
    virtual void ApplySelectionPayload(TVX_Thingy* object, TVX_Thingy* payload) = 0;
    // AfterFullSelection(false, true).
    virtual void AfterFullSelection() = 0;
    // The idle compaction's two passes: compress (unless it is), then release
    // to the pager (NotInUse("OptimizeUndoNodes")).
    virtual bool IsPayloadCompressed(TVX_Thingy* payload) = 0;
    virtual void CompressPayload(TVX_Thingy* payload) = 0;
    virtual void ReleasePayload(TVX_Thingy* payload) = 0;
};

class TVX_MorphUndo {
public:
    virtual ~TVX_MorphUndo() = default;
    // A copy of the mesh's current morph (made by CreateMorph without a group,
    // filled by TVX_Morph::Copy, so it keeps its source's id), released to
    // the pager (NotInUse("Undo-Redo")); null when the mesh has no current
    // morph (or no mesh). The caller owns it.
    virtual TVX_Thingy* CreateMorphPayload(TVX_Thingy* object) = 0;
    // The object's current morph (null for none); makes `morph` current (SetCurrentMorph).
    virtual TVX_Thingy* GetCurrentMorph(TVX_Thingy* object) = 0;
    virtual void SetCurrentMorph(TVX_Thingy* object, TVX_Thingy* morph) = 0;
    // The morph a payload was copied from (a patch: the morph it keeps
    // deltas of); null when it no longer exists.
    virtual TVX_Thingy* GetPayloadSource(TVX_Thingy* payload) = 0;
    // BeginUsingMorph on both, TVX_Morph::Copy of the payload into its source,
    // EndUsingMorph on both, SetCurrentMorph(source). A patch
    // (TVX_MorphPatchUndoNode) swaps its kept deltas with the source's
    // instead. False when nothing was applied (no mesh or source, or a patch
    // of another vertex count).
    virtual bool ApplyMorphPayload(TVX_Thingy* object, TVX_Thingy* payload) = 0;
    // The strength of every morph union of the union tree, depth first.
    virtual std::vector<TVX_MorphStrengthUndoNode> GetUnionStrengths() = 0;
    // The union's strength becomes `strength` and goes to all its morphs
    // (CopyParametersToAllItems); false when the union no longer exists.
    virtual bool SetUnionStrength(uint32_t unionID, float strength) = 0;
};
