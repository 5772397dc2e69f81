#include "legacy/TVX_ManagerTreeActions.h"

#include "core/KZMEvent.h"
#include "core/TKZMThingy.h"
#include "core/TOS.h"

bool ToggleCollapsedThingyCB(KZMEvent* event)
{
    TKZMThingy* thingy = event->GetOwnerID() ? GetThingyFromID(event->GetOwnerID()) : nullptr;
    if (!thingy) {
        OS.ErrorMessage("Thingy == NULL");
        return false;
    }
    thingy->SetCollapsed(!thingy->Collapsed());
    KZMEvents_PushEvent(12022);
    return true;
}
