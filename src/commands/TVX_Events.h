#pragma once
// The command-id register and the drain of the command queue. Every numeric
// command travels as a KZMEvent on the queue of core/KZMEvent.h; this file
// binds the ids, a thousand at a time, to the fifteen range handlers
// (TVX_EventHandlers.h), keeps the per-id refresh flag, and drains the queue.
//
// Threads: GUI thread only, like the queue; the register and the flag map are
// filled once at start-up and only read afterwards.

#include <cstdint>
#include <vector>

class KZMEvent;
using KZMEventFunc = bool (*)(KZMEvent* event);

// The one flag of the flag map: the viewports are marked changed and a
// redraw is asked for before the id's handler runs.
inline constexpr uint32_t TVX_EventFlag_Refresh = 1;

// Sets the refresh flag on its 35 ids and registers the fifteen ranges, each
// with its last id included. Called once, first of the module start-up.
void TVX_InitializeEvents();

// Registers `handler` for every id from `first` to `last`, both included;
// nothing when first > last. A registration replaces an earlier one.
void TVX_RegisterEventGroup(int first, int last, KZMEventFunc handler);

// Stores `flags` for the id, replacing an earlier value.
void TVX_SetEventFlag(int command, uint32_t flags);
// True when the id has a stored value with bit 0 set; adds no entry.
bool TVX_TestEventFlag(int command, uint32_t flag);
// For a flagged id: all viewports changed and a redraw of the canvas.
void ProcessRegisteredEventCustomFlags(KZMEvent* event);

// Dispatches one event: its own callback if it has one (no refresh flag),
// else the refresh flag and then the registered handler; an id outside every
// range does nothing. The handler's result, false when none ran.
bool TarvixEvents_ProcessEvent(KZMEvent* event);

// Drains the queue inside a progress phase: every event queued when it
// starts is dispatched and deleted; events pushed meanwhile run in the next
// drain; one redraw is asked for when anything ran. Never lets an exception
// out: a handler's exception is reported with the place "TVX_ProcessEvents()"
// ("Bad memory allocation", the exception's text, or "Unknown exception,
// probably and access violation"), the failed event is freed, the drain mark
// and the progress phase end, and the events still queued run next time.
// A drain started inside a running one (a handler's modal loop) does nothing.
void TVX_ProcessEvents();

// Every id that a handler performs (the registered ranges less the ids no
// handler has a case for), ascending.
std::vector<int> TVX_HandledEventIds();

// The count of events the running (or last) drain dispatched.
uint32_t TVX_EventsProcessedThisTime();
