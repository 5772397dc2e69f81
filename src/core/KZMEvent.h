#pragma once
// Command events and the command queue. Every user command and every request
// to refresh the interface travels as a KZMEvent on one first-in, first-out
// queue that the GUI thread drains; each event goes to its own callback or to
// the handler registered for its command id.
//
// Events pushed while a drain runs wait in a second queue and run in the next
// drain, in the order pushed, so a handler that pushes its own command again
// cannot make a drain endless.
//
// Threads: the queue, the register and dispatch belong to the GUI thread
// (TOS::IsMainThread). Called from any other thread they change nothing and
// raise KZMThrowException ("<function> called off the GUI thread"); an event
// handed to a push is then deleted.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class TKZMThingy;
class KZMEvent;

// A command handler: true when it performed the command.
using KZMEventFunc = bool (*)(KZMEvent* event);

inline constexpr int KZMEvent_ParameterSlots = 16;

class KZMEvent {
public:
    explicit KZMEvent(int command);
    KZMEvent(uint32_t ownerID, int command);
    KZMEvent(KZMEventFunc callback, uint32_t ownerID, int command);
    KZMEvent(KZMEventFunc callback, uint32_t ownerID, int command, int index);
    // A copy of `other` (see Copy); null gives a cleared record.
    explicit KZMEvent(const KZMEvent* other);
    KZMEvent(const KZMEvent&) = delete;
    KZMEvent& operator=(const KZMEvent&) = delete;
    ~KZMEvent() = default;

    // Clears the record: no texts (they are freed), all slots 0, command and
    // index -1, no callback, positions, buttons and ids 0.
    void Init();
    // Takes every field of `other` except xAbs and yAbs; texts are copied
    // (the texts held before are freed).
    void Copy(const KZMEvent* other);

    int GetCommand() const { return command; }
    void SetCommand(int value) { command = value; }
    int GetX() const { return x; }
    int GetY() const { return y; }
    int GetXAbs() const { return xAbs; }
    int GetYAbs() const { return yAbs; }
    void SetX(int value) { x = value; }
    void SetY(int value) { y = value; }
    void SetXAbs(int value) { xAbs = value; }
    void SetYAbs(int value) { yAbs = value; }
    unsigned char GetMouseButton() const { return mouseButton; }
    unsigned char GetMouseState() const { return mouseState; }
    void SetMouseButton(unsigned char value) { mouseButton = value; }
    void SetMouseState(unsigned char value) { mouseState = value; }
    int GetIndex() const { return index; }
    void SetIndex(int value) { index = value; }
    int GetWidth() const { return intParams[2]; }
    int GetHeight() const { return intParams[3]; }
    void SetWidth(int value) { intParams[2] = value; }
    void SetHeight(int value) { intParams[3] = value; }
    uint32_t GetOwnerID() const { return ownerID; }
    uint32_t GetDispatcherID() const { return dispatcherID; }

    // Stores the object's id (0 for null), registering the object for lookup
    // first, so handlers find it again by id and never act on a deleted one.
    void SetOwner(TKZMThingy* object);
    void SetDispatcher(TKZMThingy* object);

    // Slot i (0..15) receives a copy of `text` (null empties it). Another i
    // raises "i is out of range in KZMEvent::AddStringParameter()" and
    // stores nothing.
    void AssignStringParameter(const char* text, int i);
    // The text of slot i, null when empty; the event keeps it. Another i
    // raises "i is out of range in KZMEvent::GetStringParameter(<i>)".
    const char* GetStringParameter(int i) const;

    // The own callback if set, else the handler registered for the command, else null.
    KZMEventFunc GetCallBack() const;

    int x = 0;                    // pointer x in pixels of the viewport or widget that got the input
    int y = 0;                    // pointer y in the same pixels
    int xAbs = 0;                 // pointer x in window pixels
    int yAbs = 0;                 // pointer y in window pixels
    unsigned char mouseButton = 0;  // window-layer button code
    unsigned char mouseState = 0;   // window-layer pressed/released code
    int command = -1;             // command id; -1 for none
    int index = -1;               // free integer argument; -1 when not given
    uint32_t dispatcherID = 0;    // id of the object that dispatched the event; 0 for none
    uint32_t ownerID = 0;         // id of the object acted on; 0 for none
    std::array<int, KZMEvent_ParameterSlots> intParams{};      // booleans in slot 0; 2 width, 3 height
    std::array<float, KZMEvent_ParameterSlots> floatParams{};  // numeric settings in slot 0
    std::array<uint32_t, KZMEvent_ParameterSlots> idParams{};  // object ids the command refers to
    int liveAccess = 0;           // live settings: 0 write the current value to the slots, 1 apply the slots
    KZMEventFunc callback = nullptr;  // own handler; null to use the registered one

private:
    std::array<std::optional<std::string>, KZMEvent_ParameterSlots> stringParams;  // owned texts
};

// Command id -> handler, ordered by id.
class KZMEventRegister {
public:
    // A second registration of an id replaces the first; a null handler removes it.
    void RegisterEvent(int command, KZMEventFunc handler);
    // The handler of the id, or null.
    KZMEventFunc GetEventFunc(int command) const;

private:
    std::map<int, KZMEventFunc> handlers;
};

extern KZMEventRegister EventRegister;

// --- Register ---
void KZMEvents_RegisterEvent(int command, KZMEventFunc handler);
KZMEventFunc KZMEvents_GetRegisteredCallBack(int command);

// --- Queue (the queue owns what is pushed) ---
// Calls the push hook, then appends to the waiting queue during a drain and
// to the main queue otherwise. Null does nothing.
void KZMEvents_PushEvent(KZMEvent* event);
void KZMEvents_PushEvent(std::unique_ptr<KZMEvent> event);
// Pushes a cleared event with this command.
void KZMEvents_PushEvent(int command);
// Appends to the waiting queue, without the hook, whatever the state.
void KZMEvents_PushEvent2(KZMEvent* event);
// The first event of the main queue (still owned by it), or null.
KZMEvent* KZMEvents_PeekEvent();
// Removes and returns the first event of the main queue, or null.
std::unique_ptr<KZMEvent> KZMEvents_PopEvent();
// Starts a drain: from now on pushes wait in the second queue.
void KZMEvents_BeforeProcessEvents();
// Ends a drain: the waiting events move, in order, behind the main queue.
void KZMEvents_AfterProcessEvents();
bool KZMEvents_IsProcessingEvents();
// Deletes every queued event of both queues (at shutdown).
void KZMEvents_Clean();
// A flag nothing consults.
void KZMEvents_PauseEvents();
void KZMEvents_ResumeEvents();
bool KZMEvents_AreEventsPaused();

// --- Dispatch ---
// Calls the event's own callback, else the registered handler; the result,
// or false when there is none. The event is neither queued nor deleted.
bool KZMProcessEventNow(KZMEvent* event);
// Dispatches a cleared event with these values at once.
bool KZMProcessEventNow(KZMEventFunc callback, uint32_t ownerID, int command);

// One drain: pops and dispatches with `dispatch` every event queued when it
// starts, deleting each; events pushed meanwhile run in the next drain. An
// exception from a handler ends the drain (the failed event is deleted, the
// rest stay queued) and is reported through ProcessException with `where`.
// A drain started inside a running drain (a handler's nested event loop)
// does nothing. Returns the count of events handed to `dispatch`.
int KZMEvents_Drain(const std::function<void(KZMEvent*)>& dispatch, const char* where);
// The module's own drain: dispatches with KZMProcessEventNow, place "ProcessEvents()".
void KZMProcessEvents();
