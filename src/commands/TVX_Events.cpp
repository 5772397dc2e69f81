/*
 * Binds command ids to their range handlers and runs the events waiting on the queue. Start-up
 * fills two tables, the flag map here and the callback register behind KZMEvents_RegisterEvent,
 * and dispatch joins them by id. The drain hands each event to TarvixEvents_ProcessEvent, which
 * prefers the event's own callback and otherwise applies the refresh flag, looks up the handler,
 * records the id and calls the handler. TVX_InitializeEvents must have run before the first drain,
 * or ids without a callback of their own find no handler.
 */
#include "commands/TVX_Events.h"

#include <map>
#include <vector>

#include "app/TVX_AppHooks.h"
#include "app/TVX_Hub.h"
#include "commands/TVX_CommandRecord.h"
#include "commands/TVX_EventHandlers.h"
#include "core/KZMErrors.h"
#include "core/KZMEvent.h"
#include "core/TOS.h"

namespace events {

constexpr const char* kWhere = "TVX_ProcessEvents()";

std::map<int, uint32_t> TVX_EventProperties;  // command id -> flags
uint32_t EventsProcessedThisTime = 0;

// The ids whose events refresh every viewport before their handler runs.
constexpr int kRefreshIds[] = {
    1004,  1028,  1039,  4003,  5006,  6006,  7035,  7036,  8005,  8006,  8007,  8008,
    8009,  8010,  8011,  8015,  8016,  11003, 11004, 11005, 11006, 11007, 11008, 11009,
    11010, 11011, 11018, 11019, 13001, 13002, 13003, 13005, 13007, 13009, 13010,
};
// An id added to or taken from the list needs this number changed with it.
static_assert(sizeof(kRefreshIds) / sizeof(kRefreshIds[0]) == 35);

// Serves both tables below; the spans of kHandled leave the handler null because only their ids
// are read.
struct EventRange {
    int first;
    int last;  // included
    KZMEventFunc handler;
};

// In registration order.
constexpr EventRange kRanges[] = {
    {1000, 1045, TVX_Events_UnorganizedCB},       {3000, 3006, TVX_Events_SystemCB},
    {4000, 4007, TVX_Events_ObjectCB},            {5000, 5012, TVX_Events_MorphCB},
    {6000, 6026, TVX_Events_SelectionCB},         {7000, 7039, TVX_Events_ViewportCB},
    {8000, 8016, TVX_Events_LayerCB},             {9000, 9007, TVX_Events_MaterialCB},
    {10000, 10005, TVX_Events_GroupCB},           {11000, 11033, TVX_Events_FileIOCB},
    {12000, 12030, TVX_Events_UpdateInterfaceCB}, {13000, 13012, TVX_Events_MapsCB},
    {2000, 2082, TVX_Events_InterfaceVariablesCB}, {14000, 14011, TVX_Events_VariousInterfaceCB},
    {15000, 15011, TVX_Events_WXInterfaceCB},
};

// The ids the handlers have a case for, as spans with the last id included.
constexpr EventRange kHandled[] = {
    {1001, 1012, nullptr},  {1014, 1023, nullptr},  {1025, 1033, nullptr},  {1035, 1045, nullptr},
    {2002, 2030, nullptr},  {2034, 2082, nullptr},  {3001, 3005, nullptr},  {4001, 4007, nullptr},
    {5001, 5012, nullptr},  {6001, 6026, nullptr},  {7001, 7039, nullptr},  {8001, 8016, nullptr},
    {9001, 9007, nullptr},  {10001, 10005, nullptr}, {11001, 11006, nullptr}, {11008, 11033, nullptr},
    {12001, 12030, nullptr}, {13001, 13012, nullptr}, {14003, 14011, nullptr}, {15001, 15011, nullptr},
};

// Ends the progress phase however the drain ends.
struct ProgressPhase {
    ProgressPhase() { OS.InProgress(); }
    ~ProgressPhase() { OS.NotInProgress(); }
    ProgressPhase(const ProgressPhase&) = delete;
    ProgressPhase& operator=(const ProgressPhase&) = delete;
};

}  // namespace events

void TVX_InitializeEvents()
{
    // The two loops could run in either order: flags and handlers are stored apart, and the ranges
    // do not overlap, so no registration here replaces another.
    for (int id : events::kRefreshIds) TVX_SetEventFlag(id, TVX_EventFlag_Refresh);
    for (const events::EventRange& range : events::kRanges) TVX_RegisterEventGroup(range.first, range.last, range.handler);
}

void TVX_RegisterEventGroup(int first, int last, KZMEventFunc handler)
{
    // The range 5000 to 5012 makes thirteen registrations, 5012 among them.
    for (int id = first; id <= last; ++id) KZMEvents_RegisterEvent(id, handler);
}

void TVX_SetEventFlag(int command, uint32_t flags) { events::TVX_EventProperties[command] = flags; }

bool TVX_TestEventFlag(int command, uint32_t /*flag*/)
{
    auto found = events::TVX_EventProperties.find(command);
    return found != events::TVX_EventProperties.end() && (found->second & TVX_EventFlag_Refresh) != 0;
}

void ProcessRegisteredEventCustomFlags(KZMEvent* event)
{
    if (!TVX_TestEventFlag(event->GetCommand(), TVX_EventFlag_Refresh)) return;
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport)) viewports->OnAllViewportsChanged();
    TVX_CallPostRedisplay();
}

bool TarvixEvents_ProcessEvent(KZMEvent* event)
{
    // An event with its own callback leaves here, so its id is not recorded either.
    if (event->callback) return event->callback(event);
    ProcessRegisteredEventCustomFlags(event);
    KZMEventFunc handler = KZMEvents_GetRegisteredCallBack(event->GetCommand());
    if (!handler) return false;
    // Recorded after the lookup and before the call, so an id without a handler leaves no line,
    // while one whose handler answers false still does.
    TVX_RecordCommandId(event->GetCommand());
    return handler(event);
}

void TVX_ProcessEvents()
{
    using namespace events;
    // The queue is not touched on this path; its events wait for a drain on the GUI thread.
    if (!TOS::IsMainThread()) {
        ProcessException("The command queue was drained off the GUI thread", kWhere);
        return;
    }
    if (KZMEvents_IsProcessingEvents()) return;  // a handler's modal loop: the running drain goes on
    try {
        EventsProcessedThisTime = 0;
        // Built after the early returns, so a drain started inside a running one cannot end the
        // outer progress phase.
        ProgressPhase phase;
        // KZMEvents_Drain frees each event, reports an exception with kWhere
        // and ends the drain mark in every case.
        EventsProcessedThisTime = static_cast<uint32_t>(KZMEvents_Drain(
            [](KZMEvent* event) { TarvixEvents_ProcessEvent(event); }, kWhere));
        if (EventsProcessedThisTime != 0) TVX_CallPostRedisplay();
    }
    KZM_CATCH_AND_REPORT(kWhere)
}

std::vector<int> TVX_HandledEventIds()
{
    std::vector<int> ids;
    // The spans stand in ascending order and do not overlap, which is what makes the result sorted
    // and free of duplicates without a sort.
    for (const events::EventRange& span : events::kHandled)
        for (int id = span.first; id <= span.last; ++id) ids.push_back(id);
    return ids;
}

uint32_t TVX_EventsProcessedThisTime() { return events::EventsProcessedThisTime; }
