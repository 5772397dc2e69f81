#include "commands/TVX_Events.h"

#include "core/KZMEvent.h"
#include "core/KZMErrors.h"
#include "core/KZMMemory.h"
#include "core/TOS.h"

namespace {

constexpr const char* kWhere = "TVX_ProcessEvents()";

std::function<void(KZMEvent*)> dispatcher;
std::function<void()> onRedrawRequest;

void Dispatch(KZMEvent* event)
{
    if (dispatcher)
        dispatcher(event);
    else
        KZMProcessEventNow(event);
}

}  // namespace

void TVX_AssignEventDispatcher(std::function<void(KZMEvent*)> replacement) { dispatcher = std::move(replacement); }
void TVX_AssignOnRedrawRequest(std::function<void()> hook) { onRedrawRequest = std::move(hook); }

void TVX_ProcessEvents()
{
    if (!TOS::IsMainThread()) {
        ProcessException("The command queue was drained off the GUI thread", kWhere);
        return;
    }
    if (KZMEvents_IsProcessingEvents()) return;  // a handler's nested loop: the running drain goes on
    try {
        OS.InProgress();
        int processed = KZMEvents_Drain(Dispatch, kWhere);
        if (processed > 0 && onRedrawRequest) onRedrawRequest();
    }
    KZM_CATCH_AND_REPORT(kWhere)
    try {
        OS.NotInProgress();
    }
    KZM_CATCH_AND_REPORT(kWhere)
}
