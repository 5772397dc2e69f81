#pragma once
// What a record may name besides the scene's objects: a tool (the tool
// framework's TVX_Tool) that keeps state of its own in the journal. When
// Undo or Redo replays a record whose object id names a receiver, the
// journal calls its OnUndo with the record after replaying it, and a header
// record's inverse keeps naming it, so the tool hears of the redo as well.
//
// Threads: the GUI thread.

class TVX_Undo_Node;

class TVX_UndoReceiver {
public:
    virtual ~TVX_UndoReceiver() = default;
    // `record` was just undone or redone; it is deleted after the call.
    virtual void OnUndo(TVX_Undo_Node* record) = 0;
};
