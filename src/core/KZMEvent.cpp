/*
 * Carries commands as owned event records through two queues and calls the handler that fits each.
 * A push goes to the main queue, or to the waiting queue while a drain runs, and the end of the
 * drain appends the waiting events to the main queue. One flag marks the running drain, so each
 * BeforeProcessEvents needs its AfterProcessEvents, or later pushes would keep waiting. The
 * queues, flag and register have no lock and rely on the thread check at the entry points.
 */
#include "core/KZMEvent.h"

#include <deque>
#include <string>
#include <utility>

#include "core/KZMErrors.h"
#include "core/memory/KZMMemory.h"
#include "core/TKZMThingy.h"
#include "core/TOS.h"
#include "core/KZMCoreHooks.h"
#include "core/KZMHook.h"

KZMEventRegister EventRegister;

namespace {

std::deque<std::unique_ptr<KZMEvent>> Events;      // the main queue
std::deque<std::unique_ptr<KZMEvent>> TempEvents;  // pushed while the main queue drains
bool currentlyProcessingEvents = false;
KZMHook<bool(KZMEvent*)> fOnPushEvent{"core/fOnPushEvent"};
bool KZMEvents_Paused = false;

// The queue has no lock: everything on it stays on the GUI thread.
void RequireGUIThread(const char* where)
{
    // Callers run this before touching shared state, so a call from a wrong thread throws with the
    // queues and the register unchanged.
    if (!TOS::IsMainThread()) KZMThrowException("%s called off the GUI thread", where);
}

}  // namespace

// --- Record ---

KZMEvent::KZMEvent(int command_) { command = command_; }

KZMEvent::KZMEvent(uint32_t ownerID_, int command_)
{
    ownerID = ownerID_;
    command = command_;
}

KZMEvent::KZMEvent(KZMEventFunc callback_, uint32_t ownerID_, int command_)
{
    callback = callback_;
    ownerID = ownerID_;
    command = command_;
}

KZMEvent::KZMEvent(KZMEventFunc callback_, uint32_t ownerID_, int command_, int index_)
{
    callback = callback_;
    ownerID = ownerID_;
    command = command_;
    index = index_;
}

KZMEvent::KZMEvent(const KZMEvent* other)
{
    // With null, the member initialisers in the class already supply the cleared record.
    if (other) Copy(other);
}

void KZMEvent::Init()
{
    for (auto& text : stringParams) text.reset();
    intParams.fill(0);
    floatParams.fill(0);
    idParams.fill(0);
    liveAccess = 0;
    callback = nullptr;
    index = -1;
    x = y = xAbs = yAbs = 0;
    mouseButton = mouseState = 0;
    dispatcherID = ownerID = 0;
    command = -1;
}

void KZMEvent::Copy(const KZMEvent* other)
{
    if (!other || other == this) return;
    liveAccess = other->liveAccess;
    command = other->command;
    stringParams = other->stringParams;
    intParams = other->intParams;
    floatParams = other->floatParams;
    idParams = other->idParams;
    callback = other->callback;
    index = other->index;
    ownerID = other->ownerID;
    x = other->x;
    y = other->y;
    mouseButton = other->mouseButton;
    mouseState = other->mouseState;
    dispatcherID = other->dispatcherID;
}

void KZMEvent::SetOwner(TKZMThingy* object)
{
    if (object && !object->IsRegisteredForLookup()) object->RegisterForLookup();
    ownerID = object ? object->GetID() : 0;
}

void KZMEvent::SetDispatcher(TKZMThingy* object)
{
    if (object && !object->IsRegisteredForLookup()) object->RegisterForLookup();
    dispatcherID = object ? object->GetID() : 0;
}

void KZMEvent::AssignStringParameter(const char* text, int i)
{
    if (i < 0 || i >= KZMEvent_ParameterSlots)
        KZMThrowException("i is out of range in KZMEvent::AddStringParameter()");
    // An empty text is stored as a present, empty string, so reading it back gives "" and not the
    // null of an empty slot.
    if (text)
        stringParams[i] = std::string(text);
    else
        stringParams[i].reset();
}

const char* KZMEvent::GetStringParameter(int i) const
{
    if (i < 0 || i >= KZMEvent_ParameterSlots)
        KZMThrowException("i is out of range in KZMEvent::GetStringParameter(%d)", i);
    // The pointer leads into the slot's own string, so it is good only until the slot is assigned
    // again, the record is cleared or overwritten by Copy, or the event is deleted.
    return stringParams[i] ? stringParams[i]->c_str() : nullptr;
}

KZMEventFunc KZMEvent::GetCallBack() const
{
    if (callback) return callback;
    // Looked up at dispatch and not at push, so a handler registered or replaced while the event
    // waits is the one that runs.
    return EventRegister.GetEventFunc(command);
}

// --- Register ---

void KZMEventRegister::RegisterEvent(int command, KZMEventFunc handler)
{
    if (handler)
        handlers[command] = handler;
    else
        handlers.erase(command);
}

KZMEventFunc KZMEventRegister::GetEventFunc(int command) const
{
    auto found = handlers.find(command);
    return found == handlers.end() ? nullptr : found->second;
}

void KZMEvents_RegisterEvent(int command, KZMEventFunc handler)
{
    RequireGUIThread("KZMEvents_RegisterEvent()");
    EventRegister.RegisterEvent(command, handler);
}

KZMEventFunc KZMEvents_GetRegisteredCallBack(int command)
{
    RequireGUIThread("KZMEvents_GetRegisteredCallBack()");
    return EventRegister.GetEventFunc(command);
}

// --- Queue ---

void KZMEvents_AssignOnPushEvent(std::function<bool(KZMEvent*)> hook)
{
    RequireGUIThread("KZMEvents_AssignOnPushEvent()");
    fOnPushEvent.Install(std::move(hook));
}

void KZMEvents_PushEvent(std::unique_ptr<KZMEvent> event)
{
    RequireGUIThread("KZMEvents_PushEvent()");
    if (!event) return;
    // The hook sees the event before it is queued. If the hook throws, the event is deleted and
    // never reaches a queue.
    fOnPushEvent(event.get());
    (currentlyProcessingEvents ? TempEvents : Events).push_back(std::move(event));
}

void KZMEvents_PushEvent(KZMEvent* event) { KZMEvents_PushEvent(std::unique_ptr<KZMEvent>(event)); }

void KZMEvents_PushEvent(int command) { KZMEvents_PushEvent(std::make_unique<KZMEvent>(command)); }

void KZMEvents_PushEvent2(KZMEvent* event)
{
    // Ownership is taken before the thread check so that its exception deletes the event and does
    // not leak it.
    std::unique_ptr<KZMEvent> owned(event);
    RequireGUIThread("KZMEvents_PushEvent2()");
    // Outside a drain this delays the event by one: with A queued, B pushed here and C pushed
    // normally, the next drain runs A and C, and the one after it runs B.
    if (owned) TempEvents.push_back(std::move(owned));
}

KZMEvent* KZMEvents_PeekEvent()
{
    RequireGUIThread("KZMEvents_PeekEvent()");
    return Events.empty() ? nullptr : Events.front().get();
}

std::unique_ptr<KZMEvent> KZMEvents_PopEvent()
{
    RequireGUIThread("KZMEvents_PopEvent()");
    if (Events.empty()) return nullptr;
    // The pointer is moved out first, since pop_front would otherwise delete the event along with
    // its queue entry.
    std::unique_ptr<KZMEvent> first = std::move(Events.front());
    Events.pop_front();
    return first;
}

void KZMEvents_BeforeProcessEvents()
{
    RequireGUIThread("KZMEvents_BeforeProcessEvents()");
    currentlyProcessingEvents = true;
}

void KZMEvents_AfterProcessEvents()
{
    RequireGUIThread("KZMEvents_AfterProcessEvents()");
    currentlyProcessingEvents = false;
    // Events left behind by a drain that failed are still in the main queue, so they stay ahead of
    // those that waited.
    for (auto& event : TempEvents) Events.push_back(std::move(event));
    TempEvents.clear();
}

bool KZMEvents_IsProcessingEvents()
{
    RequireGUIThread("KZMEvents_IsProcessingEvents()");
    return currentlyProcessingEvents;
}

void KZMEvents_Clean()
{
    RequireGUIThread("KZMEvents_Clean()");
    // An event being dispatched has already left the queue, so a handler may call this without
    // deleting its own event; the drain then ends for lack of events.
    Events.clear();
    TempEvents.clear();
}

void KZMEvents_PauseEvents() { KZMEvents_Paused = true; }
void KZMEvents_ResumeEvents() { KZMEvents_Paused = false; }
bool KZMEvents_AreEventsPaused() { return KZMEvents_Paused; }

// --- Dispatch ---

bool KZMProcessEventNow(KZMEvent* event)
{
    RequireGUIThread("KZMProcessEventNow()");
    if (!event) return false;
    KZMEventFunc handler = event->GetCallBack();
    return handler ? handler(event) : false;
}

bool KZMProcessEventNow(KZMEventFunc callback, uint32_t ownerID, int command)
{
    // The event lives on the stack and ends with this call, so a callback must neither keep its
    // pointer nor push it to a queue, which would delete it.
    KZMEvent event(callback, ownerID, command);
    return KZMProcessEventNow(&event);
}

int KZMEvents_Drain(const std::function<void(KZMEvent*)>& dispatch, const char* where)
{
    if (!TOS::IsMainThread()) {
        ProcessException("The command queue was drained off the GUI thread", where);
        return 0;
    }
    // A handler's nested event loop must not run the rest of this drain, nor
    // end its mark early and let its follow-up events run in it.
    if (currentlyProcessingEvents) return 0;
    int processed = 0;
    KZMEvents_BeforeProcessEvents();
    try {
        while (std::unique_ptr<KZMEvent> event = KZMEvents_PopEvent()) {
            // Counted before dispatch, so an event whose handler throws is included. With A, B and
            // C queued and B throwing, the result is 2 and C stays first in the main queue.
            ++processed;
            if (dispatch) dispatch(event.get());
        }
    }
    // The drain mark is still set while the error is reported, so a drain requested from the
    // report's own event loop does nothing.
    KZM_CATCH_AND_REPORT(where)
    // Ended even after an error, so later pushes do not wait one drain more.
    KZMEvents_AfterProcessEvents();
    return processed;
}

void KZMProcessEvents()
{
    // The handler's answer is dropped, so an event without a handler, or one whose handler returns
    // false, is deleted without notice.
    KZMEvents_Drain([](KZMEvent* event) { KZMProcessEventNow(event); }, "ProcessEvents()");
}
