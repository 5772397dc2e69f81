#include "commands/TVX_Events.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/KZMEvent.h"
#include "core/KZMErrors.h"
#include "core/KZMMemory.h"
#include "core/TOS.h"
#include "support/ScriptedOS.h"
#include "core/KZMCoreHooks.h"

namespace {

int registeredCalls = 0;
int ownCalls = 0;
bool Registered(KZMEvent*) { return ++registeredCalls > 0; }
bool Own(KZMEvent*) { return ++ownCalls > 0; }

struct Drain : testing::Test {
    void SetUp() override
    {
        KZMEvents_Clean();
        TVX_AssignEventDispatcher([this](KZMEvent* event) {
            seen.push_back(event->GetCommand());
            inProgressWhileDispatching = inProgressWhileDispatching && OS.IsInProgress();
            if (onDispatch) onDispatch(event);
        });
        TVX_AssignOnRedrawRequest([this] { ++redraws; });
        AssignOnException([this](const char* what, const char* where) { reports.push_back({what, where}); });
    }
    void TearDown() override
    {
        KZMEvents_Clean();
        TVX_AssignEventDispatcher(nullptr);
        TVX_AssignOnRedrawRequest(nullptr);
        AssignOnException(nullptr);
        KZMEvents_RegisterEvent(4003, nullptr);
    }
    ScriptedOS scripted;
    std::vector<int> seen;
    std::function<void(KZMEvent*)> onDispatch;
    bool inProgressWhileDispatching = true;
    int redraws = 0;
    std::vector<std::pair<std::string, std::string>> reports;
};

TEST_F(Drain, RunsTheQueueInOrderInsideAProgressPhaseAndAsksForOneRedraw)
{
    for (int command : {1011, 12001, 4003}) KZMEvents_PushEvent(command);
    TVX_ProcessEvents();
    EXPECT_EQ(seen, (std::vector<int>{1011, 12001, 4003}));
    EXPECT_TRUE(inProgressWhileDispatching);
    EXPECT_FALSE(OS.IsInProgress());
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(KZMEvents_PeekEvent(), nullptr);

    TVX_ProcessEvents();  // an empty queue asks for no redraw
    EXPECT_EQ(redraws, 1);
    EXPECT_TRUE(reports.empty());
}

// A refresh raised by a command runs one drain later, never in the drain
// that raised it.
TEST_F(Drain, EventsRaisedByHandlersRunInTheNextDrain)
{
    onDispatch = [](KZMEvent* event) {
        if (event->GetCommand() == 4003) {
            KZMEvents_PushEvent(12001);
            KZMEvents_PushEvent(12002);
            KZMEvents_PushEvent(4003);
        }
    };
    KZMEvents_PushEvent(4003);
    KZMEvents_PushEvent(1001);
    TVX_ProcessEvents();
    EXPECT_EQ(seen, (std::vector<int>{4003, 1001}));
    seen.clear();
    TVX_ProcessEvents();
    EXPECT_EQ(seen, (std::vector<int>{12001, 12002, 4003}));
    EXPECT_EQ(redraws, 2);
}

// A handler that runs a nested event loop (a modal box) must not run the
// rest of the queue early or let its follow-ups into this drain.
TEST_F(Drain, NestedDrainInsideAHandlerDoesNothing)
{
    onDispatch = [](KZMEvent* event) {
        if (event->GetCommand() == 1001) {
            KZMEvents_PushEvent(12001);
            TVX_ProcessEvents();
        }
    };
    KZMEvents_PushEvent(1001);
    KZMEvents_PushEvent(1002);
    TVX_ProcessEvents();
    EXPECT_EQ(seen, (std::vector<int>{1001, 1002}));
    EXPECT_FALSE(OS.IsInProgress());
    TVX_ProcessEvents();
    EXPECT_EQ(seen, (std::vector<int>{1001, 1002, 12001}));
}

// A failing handler is reported with the drain's name; the drain ends, the
// rest runs next time, and the progress phase and the drain mark end anyway.
TEST_F(Drain, HandlerErrorIsReportedAndTheRestRunsNextTime)
{
    onDispatch = [](KZMEvent* event) {
        if (event->GetCommand() == 1002) throw std::runtime_error("Could not open the map");
    };
    for (int command : {1001, 1002, 1003}) KZMEvents_PushEvent(command);
    TVX_ProcessEvents();
    EXPECT_EQ(seen, (std::vector<int>{1001, 1002}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, "Could not open the map");
    EXPECT_EQ(reports[0].second, "TVX_ProcessEvents()");
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "Could not open the map TVX_ProcessEvents()");
    EXPECT_FALSE(OS.IsInProgress());
    EXPECT_FALSE(KZMEvents_IsProcessingEvents());
    EXPECT_EQ(redraws, 1);  // the first event did its work

    KZMEvents_PushEvent(1004);  // not held back by the failed drain
    TVX_ProcessEvents();
    EXPECT_EQ(seen, (std::vector<int>{1001, 1002, 1003, 1004}));
}

TEST_F(Drain, DefaultDispatcherUsesTheOwnCallbackElseTheRegisteredHandler)
{
    TVX_AssignEventDispatcher(nullptr);
    KZMEvents_RegisterEvent(4003, Registered);
    registeredCalls = ownCalls = 0;
    KZMEvents_PushEvent(new KZMEvent(Own, 0u, 4003));
    KZMEvents_PushEvent(4003);
    KZMEvents_PushEvent(4003);
    KZMEvents_PushEvent(16000);  // no handler: dropped
    TVX_ProcessEvents();
    EXPECT_EQ(ownCalls, 1);
    EXPECT_EQ(registeredCalls, 2);
    EXPECT_EQ(KZMEvents_PeekEvent(), nullptr);
    EXPECT_EQ(redraws, 1);
}

TEST_F(Drain, DrainOffTheGuiThreadIsReportedAndTouchesNothing)
{
    KZMEvents_PushEvent(1001);
    std::thread worker([] { TVX_ProcessEvents(); });
    worker.join();
    EXPECT_TRUE(seen.empty());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, "The command queue was drained off the GUI thread");
    EXPECT_EQ(reports[0].second, "TVX_ProcessEvents()");
    ASSERT_NE(KZMEvents_PeekEvent(), nullptr);
    EXPECT_EQ(KZMEvents_PeekEvent()->GetCommand(), 1001);
}

}  // namespace
