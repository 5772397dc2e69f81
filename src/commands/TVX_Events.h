#pragma once
// The program's drain of the command queue. Until the command handlers exist
// the dispatcher is replaceable: by default each event goes to its own
// callback, else to the handler registered for its command id.
//
// Threads: GUI thread only, like the queue.

#include <functional>

class KZMEvent;

// Sets the dispatcher that receives each drained event; empty restores the default.
void TVX_AssignEventDispatcher(std::function<void(KZMEvent*)> dispatcher);
// Sets what a drain calls to ask for a redraw of the canvas (the window front
// end's); empty for none.
void TVX_AssignOnRedrawRequest(std::function<void()> hook);

// Drains the queue: starts a progress phase (OS.InProgress), dispatches every
// event queued when it starts and deletes it, asks for a redraw when at least
// one event was dispatched, and ends the progress phase. Events pushed
// meanwhile run in the next drain. Never lets an exception out: a handler's
// error ends the drain and is reported with the place "TVX_ProcessEvents()"
// (see KZMEvents_Drain).
void TVX_ProcessEvents();
