/*
 * Checks how a command id finds its handler and how queued events are drained.
 * TVX_InitializeEvents fills a register of handlers and flags; TarvixEvents_ProcessEvent runs one
 * event through it, and TVX_ProcessEvents works through the queue, reporting exceptions to a hook.
 * The register, the flags and the queue live outside the tests, so tests that borrow ids from
 * 90000 up set them back to nullptr or 0 at the end. The Drain fixture collects the exception
 * reports, and Recording notes the order in which events ran.
 */
#include "commands/TVX_Events.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/TVX_AppHooks.h"
#include "commands/CommandTestScene.h"
#include "commands/TVX_EventHandlers.h"
#include "core/KZMErrors.h"
#include "core/KZMEvent.h"
#include "core/TOS.h"
#include "support/ScriptedOS.h"

namespace {

struct Range {
    int first;
    int last;  // the last id the handler has a case for
    KZMEventFunc handler;
};

// Each range reaches its handler from its first id up to and including its
// last id; a register with an exclusive upper bound loses 1045, 2082, ...
const Range kRanges[] = {
    {1000, 1045, TVX_Events_UnorganizedCB},       {2000, 2082, TVX_Events_InterfaceVariablesCB},
    {3000, 3006, TVX_Events_SystemCB},            {4000, 4007, TVX_Events_ObjectCB},
    {5000, 5012, TVX_Events_MorphCB},             {6000, 6026, TVX_Events_SelectionCB},
    {7000, 7039, TVX_Events_ViewportCB},          {8000, 8016, TVX_Events_LayerCB},
    {9000, 9007, TVX_Events_MaterialCB},          {10000, 10005, TVX_Events_GroupCB},
    {11000, 11033, TVX_Events_FileIOCB},          {12000, 12030, TVX_Events_UpdateInterfaceCB},
    {13000, 13012, TVX_Events_MapsCB},            {14000, 14011, TVX_Events_VariousInterfaceCB},
    {15000, 15011, TVX_Events_WXInterfaceCB},
};

TEST(EventRegister, EveryRangeReachesItsHandlerFromItsFirstToItsLastId)
{
    TVX_InitializeEvents();
    for (const Range& range : kRanges) {
        SCOPED_TRACE(range.first);
        EXPECT_EQ(KZMEvents_GetRegisteredCallBack(range.first), range.handler);
        EXPECT_EQ(KZMEvents_GetRegisteredCallBack(range.last), range.handler);
        // The id just past each end must belong to another handler or to none, for example 1046
        // and 999 for the first row.
        EXPECT_NE(KZMEvents_GetRegisteredCallBack(range.last + 1), range.handler);
        EXPECT_NE(KZMEvents_GetRegisteredCallBack(range.first - 1), range.handler);
    }
    for (int outside : {0, 999, 2083, 15012, 16000}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(KZMEvents_GetRegisteredCallBack(outside), nullptr);
    }
}

TEST(EventRegister, GroupIncludesItsLastIdAndNothingWhenReversed)
{
    TVX_RegisterEventGroup(90000, 90002, TVX_Events_MapsCB);
    // First is greater than last here, so neither end may be registered.
    TVX_RegisterEventGroup(90011, 90010, TVX_Events_MapsCB);
    EXPECT_EQ(KZMEvents_GetRegisteredCallBack(90000), TVX_Events_MapsCB);
    EXPECT_EQ(KZMEvents_GetRegisteredCallBack(90002), TVX_Events_MapsCB);
    EXPECT_EQ(KZMEvents_GetRegisteredCallBack(90003), nullptr);
    EXPECT_EQ(KZMEvents_GetRegisteredCallBack(90010), nullptr);
    EXPECT_EQ(KZMEvents_GetRegisteredCallBack(90011), nullptr);
    // Registering nullptr removes an entry; other tests use these ids again.
    for (int id : {90000, 90001, 90002}) KZMEvents_RegisterEvent(id, nullptr);
}

TEST(EventRegister, ExactlyTheThirtyFiveRefreshIdsCarryTheFlag)
{
    TVX_InitializeEvents();
    const std::vector<int> flagged = {1004,  1028,  1039,  4003,  5006,  6006,  7035,  7036,  8005,
                                      8006,  8007,  8008,  8009,  8010,  8011,  8015,  8016,  11003,
                                      11004, 11005, 11006, 11007, 11008, 11009, 11010, 11011, 11018,
                                      11019, 13001, 13002, 13003, 13005, 13007, 13009, 13010};
    // Guards the list itself, so a lost or added id fails here and not as a puzzle in the loop.
    ASSERT_EQ(flagged.size(), 35u);
    int count = 0;
    for (int id = 0; id <= 16000; ++id) {
        const bool expected = std::find(flagged.begin(), flagged.end(), id) != flagged.end();
        if (TVX_TestEventFlag(id, TVX_EventFlag_Refresh) != expected) ADD_FAILURE() << id;
        count += TVX_TestEventFlag(id, TVX_EventFlag_Refresh);
    }
    EXPECT_EQ(count, 35);
    // A value without bit 0 is no refresh flag.
    TVX_SetEventFlag(91000, 2);
    EXPECT_FALSE(TVX_TestEventFlag(91000, TVX_EventFlag_Refresh));
    // 3 is 2 with bit 0 added, so the test for the flag looks at that bit and not at the whole
    // value.
    TVX_SetEventFlag(91000, 3);
    EXPECT_TRUE(TVX_TestEventFlag(91000, TVX_EventFlag_Refresh));
    TVX_SetEventFlag(91000, 0);
}

// The drain over the real register and handlers.
class Drain : public CommandTest {
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        AssignOnException([this](const char* what, const char* where) { reports.push_back({what, where}); });
    }
    std::vector<std::pair<std::string, std::string>> reports;
};

// A plain function cannot capture, so the count sits in a global that each case sets back to 0.
int ownCalls = 0;
bool CountingOwnCallback(KZMEvent*)
{
    ++ownCalls;
    return false;
}

// Flagged ids refresh the viewports and ask for a redraw before the handler,
// whatever it answers; an event with its own callback never does.
TEST_F(Drain, RefreshFlagRunsBeforeTheHandlerButNotForAnOwnCallback)
{
    struct Case {
        int command;
        bool ownCallback;
        int viewportChanges;
        int redraws;  // the refresh's, and the image-map handler's own
        bool result;
    };
    const Case cases[] = {
        {1004, false, 1, 1, true},    // no object: the shape change touches nothing, the refresh still runs
        {13007, false, 1, 2, false},  // an image-map binding whose mesh is missing: the handler answers false
        {4004, false, 0, 0, true},    // unflagged
        {1004, true, 0, 0, false},    // own callback
        {999, false, 0, 0, false},    // outside every range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The counters keep running from case to case, so only the differences are compared.
        const int changesBefore = Viewports()->changes;
        const int redrawsBefore = redraws;
        ownCalls = 0;
        KZMEvent event(c.command);
        if (c.ownCallback) event.callback = CountingOwnCallback;
        // Called directly, without the queue, so the redraw a drain asks for on its own does not
        // enter the counts.
        EXPECT_EQ(TarvixEvents_ProcessEvent(&event), c.result);
        EXPECT_EQ(Viewports()->changes - changesBefore, c.viewportChanges);
        EXPECT_EQ(redraws - redrawsBefore, c.redraws);
        EXPECT_EQ(ownCalls, c.ownCallback ? 1 : 0);
    }
}

TEST_F(Drain, OutsideIdsAreDroppedAndAnEmptyQueueAsksForNoRedraw)
{
    TVX_ProcessEvents();
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(TVX_EventsProcessedThisTime(), 0u);
    KZMEvents_PushEvent(999);
    KZMEvents_PushEvent(16000);
    TVX_ProcessEvents();
    // Ids without a handler still count as processed, and the two together bring one redraw, not
    // one each.
    EXPECT_EQ(TVX_EventsProcessedThisTime(), 2u);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(KZMEvents_PeekEvent(), nullptr);
    EXPECT_FALSE(OS.IsInProgress());
    EXPECT_TRUE(reports.empty());
}

std::vector<int> seen;
// Records the id before it throws, so a failing event shows up in seen as well. 90001 queues a
// follow-up, 90000 and 90002 only record, and the last three throw a bad_alloc, another
// std::exception and a plain int, one for each kind the drain tells apart.
bool Recording(KZMEvent* event)
{
    seen.push_back(event->GetCommand());
    if (event->GetCommand() == 90001) KZMEvents_PushEvent(90002);
    if (event->GetCommand() == 90003) throw std::bad_alloc();
    if (event->GetCommand() == 90004) throw std::runtime_error("The map is locked");
    if (event->GetCommand() == 90005) throw 5;
    return true;
}

// A follow-up pushed by a handler runs one drain later, never in the drain
// that pushed it.
TEST_F(Drain, EventPushedByAHandlerRunsInTheNextDrain)
{
    TVX_RegisterEventGroup(90000, 90005, Recording);
    seen.clear();
    KZMEvents_PushEvent(90001);
    KZMEvents_PushEvent(90000);
    // 90002 joins the queue behind 90000 while this drain runs, yet is left for the next one.
    TVX_ProcessEvents();
    EXPECT_EQ(seen, (std::vector<int>{90001, 90000}));
    TVX_ProcessEvents();
    EXPECT_EQ(seen, (std::vector<int>{90001, 90000, 90002}));
    EXPECT_EQ(redraws, 2);
    TVX_RegisterEventGroup(90000, 90005, nullptr);
}

// Each kind of exception has its own text; the drain then ends its mark and
// progress phase, the failed event is gone, and the rest runs next time.
TEST_F(Drain, ExceptionIsReportedAndTheRestRunsInTheNextDrain)
{
    TVX_RegisterEventGroup(90000, 90005, Recording);
    // bad_alloc is itself a std::exception, so its fixed text shows that it is handled apart from
    // the runtime_error, whose own text is passed on.
    const std::pair<int, const char*> cases[] = {
        {90003, "Bad memory allocation"},
        {90004, "The map is locked"},
        {90005, "Unknown exception, probably and access violation"},
    };
    for (const auto& [command, text] : cases) {
        SCOPED_TRACE(text);
        seen.clear();
        reports.clear();
        scripted.boxes.clear();
        // The failing event sits between two good ones: the first drain runs 90000 and the failing
        // id, the second runs 90001, which pushes 90002, and the third runs 90002, so the queue is
        // empty for the next case.
        KZMEvents_PushEvent(90000);
        KZMEvents_PushEvent(command);
        KZMEvents_PushEvent(90001);
        TVX_ProcessEvents();
        EXPECT_EQ(seen, (std::vector<int>{90000, command}));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].first, text);
        EXPECT_EQ(reports[0].second, "TVX_ProcessEvents()");
        ASSERT_EQ(scripted.boxes.size(), 1u);
        // The message box shows the same text as the report, with the place appended after a
        // space.
        EXPECT_EQ(scripted.boxes[0].text, std::string(text) + " TVX_ProcessEvents()");
        EXPECT_FALSE(OS.IsInProgress());
        EXPECT_FALSE(KZMEvents_IsProcessingEvents());
        TVX_ProcessEvents();
        EXPECT_EQ(seen, (std::vector<int>{90000, command, 90001}));
        TVX_ProcessEvents();
        EXPECT_EQ(seen, (std::vector<int>{90000, command, 90001, 90002}));
    }
    TVX_RegisterEventGroup(90000, 90005, nullptr);
}

TEST_F(Drain, DrainOffTheGuiThreadIsReportedAndTouchesNothing)
{
    KZMEvents_PushEvent(1004);
    std::thread worker([] { TVX_ProcessEvents(); });
    // Joining first means the worker has finished with reports before this thread reads it.
    worker.join();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, "The command queue was drained off the GUI thread");
    // The event must still be waiting at the head of the queue; the assertion also guards the
    // dereference below.
    ASSERT_NE(KZMEvents_PeekEvent(), nullptr);
    EXPECT_EQ(KZMEvents_PeekEvent()->GetCommand(), 1004);
}

}  // namespace
