/*
 * Checks the event record and the process-wide event queue through a fixture that puts the shared
 * state back around each test. Handlers are registered per command or carried by the event itself,
 * and they append what they handled to one log that the tests compare in order. Pushed events go
 * to a main queue; while a drain runs they go to a waiting queue, which moves up when
 * KZMEvents_AfterProcessEvents ends the drain. The tests follow records from construction and
 * copying through lookup, dispatch, draining, errors in handlers and calls from a wrong thread.
 */
#include "core/KZMEvent.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/KZMErrors.h"
#include "core/memory/KZMMemory.h"
#include "core/TKZMThingy.h"
#include "support/ScriptedOS.h"
#include "core/KZMCoreHooks.h"

namespace {

// Handlers are plain functions; they report through these.
std::vector<int> dispatched;
int pushWhileHandling = -1;  // command a handler pushes, -1 for none

bool RecordCommand(KZMEvent* event)
{
    dispatched.push_back(event->GetCommand());
    if (pushWhileHandling >= 0) KZMEvents_PushEvent(pushWhileHandling);
    return true;
}
// Logs the command negated and answers false, so both the log and the dispatch result tell it from
// RecordCommand: 1001 handled here shows as -1001.
bool OwnCallback(KZMEvent* event)
{
    dispatched.push_back(-event->GetCommand());
    return false;
}
// Would keep a drain going forever if events pushed by a handler ran in the same drain.
bool PushesItselfAgain(KZMEvent* event)
{
    dispatched.push_back(event->GetCommand());
    KZMEvents_PushEvent(event->GetCommand());
    return true;
}
// The three throwers need three separate catch clauses. std::bad_alloc derives from
// std::exception, so it gets a text of its own only if it is caught first, and the int is reached
// only by a catch-all.
bool ThrowsRuntime(KZMEvent*) { throw std::runtime_error("handler broke"); }
bool ThrowsBadAlloc(KZMEvent*) { throw std::bad_alloc(); }
bool ThrowsInt(KZMEvent*) { throw 7; }

// Empties the main queue only; events in the waiting queue stay unseen until
// KZMEvents_AfterProcessEvents moves them up. Each popped event is destroyed at the end of its
// loop pass.
std::vector<int> PopAllCommands()
{
    std::vector<int> commands;
    while (auto event = KZMEvents_PopEvent()) commands.push_back(event->GetCommand());
    return commands;
}

// Queues, handlers and hook outlive a single test, so they are reset at both ends: before, against
// leftovers of other tests, and after, so that nothing of this one leaks out. The scripted system
// is a member, so it exists before SetUp and still does during TearDown.
struct Queue : testing::Test {
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        // A test that stopped early may have left the processing state on. Ending it moves the
        // waiting events up, and the clean that follows drops them with the rest.
        if (KZMEvents_IsProcessingEvents()) KZMEvents_AfterProcessEvents();
        KZMEvents_Clean();
        KZMEvents_AssignOnPushEvent(nullptr);
        // Registering null takes a handler away. A test that registers a handler for a command not
        // in this list must add it here, or the handler stays for later tests.
        for (int command : {1001, 1002, 1003, 1004, 1005, 4003}) KZMEvents_RegisterEvent(command, nullptr);
        dispatched.clear();
        pushWhileHandling = -1;
    }
    ScriptedOS scripted;
};

// Takes the four values a constructor can set and expects everything else at zero or null. The
// index is a parameter because its unset value is -1, not 0.
void ExpectCleared(const KZMEvent& event, int command, uint32_t owner, KZMEventFunc callback, int index)
{
    EXPECT_EQ(event.GetCommand(), command);
    EXPECT_EQ(event.GetOwnerID(), owner);
    EXPECT_EQ(event.callback, callback);
    EXPECT_EQ(event.GetIndex(), index);
    EXPECT_EQ(event.GetDispatcherID(), 0u);
    EXPECT_EQ(event.GetX(), 0);
    EXPECT_EQ(event.GetY(), 0);
    EXPECT_EQ(event.GetXAbs(), 0);
    EXPECT_EQ(event.GetYAbs(), 0);
    EXPECT_EQ(event.GetMouseButton(), 0);
    EXPECT_EQ(event.GetMouseState(), 0);
    EXPECT_EQ(event.liveAccess, 0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(event.GetStringParameter(i), nullptr);
        EXPECT_EQ(event.intParams[i], 0);
        EXPECT_EQ(event.floatParams[i], 0.0f);
        EXPECT_EQ(event.idParams[i], 0u);
    }
}

TEST_F(Queue, ConstructorsStoreTheirArgumentsOnACleanRecord)
{
    ExpectCleared(KZMEvent(1001), 1001, 0, nullptr, -1);
    // The owner comes before the command in this constructor, while the expected values below are
    // given command first.
    ExpectCleared(KZMEvent(70001u, 4003), 4003, 70001, nullptr, -1);
    ExpectCleared(KZMEvent(OwnCallback, 70002u, 5001), 5001, 70002, OwnCallback, -1);
    ExpectCleared(KZMEvent(OwnCallback, 70003u, 5002, 4), 5002, 70003, OwnCallback, 4);
    // The cast selects the constructor that copies another event; from a null source it gives the
    // same blank record as Init(), with command -1.
    ExpectCleared(KZMEvent(static_cast<const KZMEvent*>(nullptr)), -1, 0, nullptr, -1);

    KZMEvents_PushEvent(12005);
    std::unique_ptr<KZMEvent> pushed = KZMEvents_PopEvent();
    ASSERT_NE(pushed, nullptr);
    ExpectCleared(*pushed, 12005, 0, nullptr, -1);
}

TEST_F(Queue, WidthAndHeightLiveInIntegerSlotsTwoAndThree)
{
    KZMEvent event(1001);
    event.SetWidth(640);
    event.SetHeight(480);
    EXPECT_EQ(event.intParams[2], 640);
    EXPECT_EQ(event.intParams[3], 480);
    EXPECT_EQ(event.GetWidth(), 640);
    EXPECT_EQ(event.GetHeight(), 480);
}

TEST_F(Queue, TextSlotsAndTheirRange)
{
    KZMEvent event(1001);
    std::string text = "first";
    // Slot 15 is the last of the 16, so this also covers the upper edge of the valid range.
    event.AssignStringParameter(text.c_str(), 15);
    text = "changed";  // the event keeps its own copy
    EXPECT_STREQ(event.GetStringParameter(15), "first");
    event.AssignStringParameter("second", 15);
    EXPECT_STREQ(event.GetStringParameter(15), "second");
    event.AssignStringParameter(nullptr, 15);
    EXPECT_EQ(event.GetStringParameter(15), nullptr);
    event.AssignStringParameter("zero", 0);

    struct Case {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[&] { event.AssignStringParameter("x", -1); }, "i is out of range in KZMEvent::AddStringParameter()"},
        {[&] { event.AssignStringParameter("x", 16); }, "i is out of range in KZMEvent::AddStringParameter()"},
        {[&] { event.GetStringParameter(16); }, "i is out of range in KZMEvent::GetStringParameter(16)"},
        {[&] { event.GetStringParameter(-2); }, "i is out of range in KZMEvent::GetStringParameter(-2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Emptied for each case, so the count of one below belongs to this call alone: a bad index
        // both shows a box and throws.
        scripted.boxes.clear();
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const KZMException& error) {
            EXPECT_STREQ(error.what(), c.text);
        }
        ASSERT_EQ(scripted.boxes.size(), 1u);
        EXPECT_EQ(scripted.boxes[0].caption, "Error...");
        EXPECT_EQ(scripted.boxes[0].text, c.text);
    }
    EXPECT_STREQ(event.GetStringParameter(0), "zero");  // the failed calls stored nothing
}

TEST_F(Queue, CopyTakesEverythingButTheWindowPositionAndOwnsItsTexts)
{
    // Lives on the heap so that it can be destroyed before the checks; a text merely shared with
    // it would then dangle.
    auto source = std::make_unique<KZMEvent>(OwnCallback, 70010u, 2005, 3);
    source->SetX(11);
    source->SetY(12);
    source->SetXAbs(13);
    source->SetYAbs(14);
    source->SetMouseButton(2);
    source->SetMouseState(1);
    source->dispatcherID = 70011;
    source->liveAccess = 1;
    source->intParams[5] = -5;
    source->floatParams[0] = 0.25f;
    source->idParams[1] = 70012;
    source->AssignStringParameter("map.png", 3);

    KZMEvent copy(source.get());
    copy.AssignStringParameter("left over", 4);
    KZMEvent second(1001);
    // Fills the slot that the source also uses, to show that Copy replaces a text already there.
    second.AssignStringParameter("replaced", 3);
    second.Copy(source.get());
    source.reset();

    for (KZMEvent* event : {&copy, &second}) {
        EXPECT_EQ(event->callback, OwnCallback);
        EXPECT_EQ(event->GetOwnerID(), 70010u);
        EXPECT_EQ(event->GetCommand(), 2005);
        EXPECT_EQ(event->GetIndex(), 3);
        EXPECT_EQ(event->GetX(), 11);
        EXPECT_EQ(event->GetY(), 12);
        // The source held 13 and 14 here. Both targets started at 0, so this shows that the values
        // are not taken over, not that Copy resets them.
        EXPECT_EQ(event->GetXAbs(), 0);
        EXPECT_EQ(event->GetYAbs(), 0);
        EXPECT_EQ(event->GetMouseButton(), 2);
        EXPECT_EQ(event->GetMouseState(), 1);
        EXPECT_EQ(event->GetDispatcherID(), 70011u);
        EXPECT_EQ(event->liveAccess, 1);
        EXPECT_EQ(event->intParams[5], -5);
        EXPECT_EQ(event->floatParams[0], 0.25f);
        EXPECT_EQ(event->idParams[1], 70012u);
        EXPECT_STREQ(event->GetStringParameter(3), "map.png");
    }
    EXPECT_STREQ(copy.GetStringParameter(4), "left over");

    copy.Init();
    ExpectCleared(copy, -1, 0, nullptr, -1);
}

TEST_F(Queue, OwnerAndDispatcherAreRegisteredForLookup)
{
    TKZMThingy owner, dispatcher;
    ASSERT_FALSE(owner.IsRegisteredForLookup());
    KZMEvent event(4003);
    // The event keeps the object's ID, not its pointer, so setting an owner must also register the
    // object; otherwise the lookup below would not find it. ID 0 stands for no owner.
    event.SetOwner(&owner);
    event.SetDispatcher(&dispatcher);
    EXPECT_EQ(event.GetOwnerID(), owner.GetID());
    EXPECT_EQ(event.GetDispatcherID(), dispatcher.GetID());
    EXPECT_EQ(GetThingyFromID(event.GetOwnerID()), &owner);
    EXPECT_EQ(GetThingyFromID(event.GetDispatcherID()), &dispatcher);
    event.SetOwner(nullptr);
    EXPECT_EQ(event.GetOwnerID(), 0u);
}

TEST_F(Queue, RegistryAndImmediateDispatch)
{
    EXPECT_EQ(KZMEvents_GetRegisteredCallBack(1001), nullptr);
    KZMEvents_RegisterEvent(1001, OwnCallback);
    KZMEvents_RegisterEvent(1001, RecordCommand);  // replaces
    EXPECT_EQ(KZMEvents_GetRegisteredCallBack(1001), RecordCommand);

    KZMEvent registered(1001);
    EXPECT_EQ(registered.GetCallBack(), RecordCommand);
    EXPECT_TRUE(KZMProcessEventNow(&registered));
    // An own callback wins over the registered handler.
    KZMEvent own(OwnCallback, 0u, 1001);
    EXPECT_EQ(own.GetCallBack(), OwnCallback);
    EXPECT_FALSE(KZMProcessEventNow(&own));
    KZMEvent nobody(1002);
    EXPECT_EQ(nobody.GetCallBack(), nullptr);
    EXPECT_FALSE(KZMProcessEventNow(&nobody));
    // With a null callback this overload falls back to the registered handler; the next call
    // brings its own and needs no registration for 1003.
    EXPECT_TRUE(KZMProcessEventNow(nullptr, 70020u, 1001));
    EXPECT_FALSE(KZMProcessEventNow(OwnCallback, 70020u, 1003));
    // In call order: the registered handler, the event's own callback, nothing for 1002, the
    // registered handler again, then the own callback for 1003.
    EXPECT_EQ(dispatched, (std::vector<int>{1001, -1001, 1001, -1003}));
    EXPECT_EQ(KZMEvents_PeekEvent(), nullptr);  // nothing was queued
}

TEST_F(Queue, PushesKeepTheirOrderAndCallTheHook)
{
    std::vector<int> hooked;
    // The hook refers to a local of this test, so it must not outlive it; Reset() removes it.
    KZMEvents_AssignOnPushEvent([&](KZMEvent* event) {
        hooked.push_back(event->GetCommand());
        return false;  // the answer is ignored
    });
    EXPECT_EQ(KZMEvents_PeekEvent(), nullptr);
    EXPECT_EQ(KZMEvents_PopEvent(), nullptr);
    KZMEvents_PushEvent(1001);
    // The queue takes over a raw pointer, so nothing is deleted here. The null push further down
    // adds no event and must not reach the hook, which would dereference it.
    KZMEvents_PushEvent(new KZMEvent(1002));
    KZMEvents_PushEvent(std::make_unique<KZMEvent>(1003));
    KZMEvents_PushEvent(static_cast<KZMEvent*>(nullptr));
    KZMEvents_PushEvent2(new KZMEvent(1004));  // waiting queue, no hook
    ASSERT_NE(KZMEvents_PeekEvent(), nullptr);
    EXPECT_EQ(KZMEvents_PeekEvent()->GetCommand(), 1001);
    EXPECT_EQ(hooked, (std::vector<int>{1001, 1002, 1003}));
    EXPECT_EQ(PopAllCommands(), (std::vector<int>{1001, 1002, 1003}));
    // Moves the waiting 1004 up, even though no drain was begun.
    KZMEvents_AfterProcessEvents();
    EXPECT_EQ(PopAllCommands(), (std::vector<int>{1004}));
}

// What a handler raises runs in the next drain, in the order raised.
TEST_F(Queue, EventsPushedDuringADrainRunInTheNextOne)
{
    for (int command : {1001, 1002, 1003}) KZMEvents_RegisterEvent(command, RecordCommand);
    KZMEvents_RegisterEvent(1004, PushesItselfAgain);
    KZMEvents_PushEvent(1001);
    KZMEvents_PushEvent(1004);
    pushWhileHandling = 1002;  // each handled 1001 pushes a 1002

    // Two events were queued and two are counted: the 1002 and the new 1004 raised on the way wait
    // for the next drain.
    EXPECT_EQ(KZMEvents_Drain([](KZMEvent* event) { KZMProcessEventNow(event); }, "test"), 2);
    EXPECT_EQ(dispatched, (std::vector<int>{1001, 1004}));
    EXPECT_FALSE(KZMEvents_IsProcessingEvents());
    ASSERT_NE(KZMEvents_PeekEvent(), nullptr);
    EXPECT_EQ(KZMEvents_PeekEvent()->GetCommand(), 1002);

    // RecordCommand pushes for whatever command it handles, not just 1001. Left on, the second
    // drain would leave four more 1002s behind besides the 1004.
    pushWhileHandling = -1;
    dispatched.clear();
    // Pushes made in the processing state line up behind the 1002 and 1004 that are already
    // queued, which gives the order expected below.
    KZMEvents_BeforeProcessEvents();
    KZMEvents_PushEvent(1003);
    KZMEvents_PushEvent(1001);
    KZMEvents_PushEvent(1002);
    KZMEvents_AfterProcessEvents();
    KZMProcessEvents();
    EXPECT_EQ(dispatched, (std::vector<int>{1002, 1004, 1003, 1001, 1002}));
    // The handler that pushes itself again ran once per drain: the drain ended.
    EXPECT_EQ(PopAllCommands(), (std::vector<int>{1004}));
}

// An error ends the drain; the rest waits for the next one, the failed
// event is gone, and later pushes are not held back.
TEST_F(Queue, HandlerErrorsEndTheDrainAndAreReported)
{
    struct Case {
        KZMEventFunc handler;
        const char* text;
    } cases[] = {
        {ThrowsBadAlloc, "Bad memory allocation ProcessEvents()"},
        {ThrowsRuntime, "handler broke ProcessEvents()"},
        {ThrowsInt, "Unknown exception, probably and access violation ProcessEvents()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The fixture resets once per test, not per case, and Reset() does not touch the recorded
        // boxes, so both are done here.
        Reset();
        scripted.boxes.clear();
        KZMEvents_RegisterEvent(1001, RecordCommand);
        KZMEvents_RegisterEvent(1003, RecordCommand);
        KZMEvents_RegisterEvent(1002, c.handler);
        KZMEvents_PushEvent(1001);
        KZMEvents_PushEvent(1002);
        KZMEvents_PushEvent(1003);
        // 1001 is handled, 1002 throws and is lost, 1003 stays queued. The exception does not
        // leave this call; it ends as a box with the error's text and the drain's name.
        KZMProcessEvents();
        ASSERT_EQ(scripted.boxes.size(), 1u);
        EXPECT_EQ(scripted.boxes[0].caption, "Message...");
        EXPECT_EQ(scripted.boxes[0].text, c.text);
        EXPECT_EQ(dispatched, (std::vector<int>{1001}));
        EXPECT_FALSE(KZMEvents_IsProcessingEvents());
        KZMEvents_PushEvent(1001);
        KZMProcessEvents();
        // The log still holds the 1001 of the first drain; the second adds the left-over 1003
        // ahead of the newly pushed 1001.
        EXPECT_EQ(dispatched, (std::vector<int>{1001, 1003, 1001}));
    }
}

TEST_F(Queue, CleanEmptiesBothQueues)
{
    KZMEvents_PushEvent(1001);
    KZMEvents_BeforeProcessEvents();
    KZMEvents_PushEvent(1002);
    KZMEvents_AfterProcessEvents();
    KZMEvents_BeforeProcessEvents();
    KZMEvents_PushEvent(1003);
    KZMEvents_Clean();
    // By the time of the clean, 1001 and 1002 were in the main queue and 1003 was waiting. This
    // call would bring 1003 up if only the main queue had been emptied.
    KZMEvents_AfterProcessEvents();
    EXPECT_EQ(KZMEvents_PeekEvent(), nullptr);
}

TEST_F(Queue, PauseFlag)
{
    EXPECT_FALSE(KZMEvents_AreEventsPaused());
    KZMEvents_PauseEvents();
    EXPECT_TRUE(KZMEvents_AreEventsPaused());
    KZMEvents_PushEvent(1001);  // nothing consults the flag
    EXPECT_NE(KZMEvents_PeekEvent(), nullptr);
    // Reset() leaves the pause flag alone, so the test must clear it itself. The checks above are
    // EXPECTs, so a failed one still gets here.
    KZMEvents_ResumeEvents();
    EXPECT_FALSE(KZMEvents_AreEventsPaused());
}

// The queue has no lock: any use off the GUI thread must fail loudly and
// change nothing.
TEST_F(Queue, UseOffTheGuiThreadFailsAndChangesNothing)
{
    KZMEvents_RegisterEvent(1001, RecordCommand);
    KZMEvents_PushEvent(1001);
    // The name is the function that the error text must report, followed by the same ending for
    // each case.
    struct Case {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"KZMEvents_PushEvent()", [] { KZMEvents_PushEvent(1002); }},
        {"KZMEvents_PushEvent()", [] { KZMEvents_PushEvent(new KZMEvent(1002)); }},
        {"KZMEvents_PushEvent2()", [] { KZMEvents_PushEvent2(new KZMEvent(1002)); }},
        {"KZMEvents_PopEvent()", [] { KZMEvents_PopEvent(); }},
        {"KZMEvents_PeekEvent()", [] { KZMEvents_PeekEvent(); }},
        {"KZMEvents_BeforeProcessEvents()", [] { KZMEvents_BeforeProcessEvents(); }},
        {"KZMEvents_AfterProcessEvents()", [] { KZMEvents_AfterProcessEvents(); }},
        {"KZMEvents_Clean()", [] { KZMEvents_Clean(); }},
        {"KZMEvents_RegisterEvent()", [] { KZMEvents_RegisterEvent(1001, OwnCallback); }},
        {"KZMProcessEventNow()", [] { KZMProcessEventNow(nullptr, 0u, 1001); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string caught;
        // The exception is caught inside the thread, because one that escapes a thread's function
        // terminates the process. The join comes before the text is read, so the plain string
        // needs no lock.
        std::thread worker([&] {
            try {
                c.call();
            } catch (const KZMException& error) {
                caught = error.what();
            }
        });
        worker.join();
        EXPECT_EQ(caught, std::string(c.name) + " called off the GUI thread");
    }
    // Unlike a bad text slot, a call from the wrong thread throws without showing a box.
    EXPECT_TRUE(scripted.boxes.empty());
    EXPECT_TRUE(dispatched.empty());
    EXPECT_FALSE(KZMEvents_IsProcessingEvents());
    EXPECT_EQ(KZMEvents_GetRegisteredCallBack(1001), RecordCommand);
    EXPECT_EQ(PopAllCommands(), (std::vector<int>{1001}));
    // A 1002 that had slipped into the waiting queue would come up here.
    KZMEvents_AfterProcessEvents();
    EXPECT_EQ(KZMEvents_PeekEvent(), nullptr);
}

}  // namespace
