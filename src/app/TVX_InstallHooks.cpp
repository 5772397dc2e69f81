#include "app/TVX_InstallHooks.h"

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/TVX_Startup.h"
#include "core/KZMCoreHooks.h"
#include "core/TOS.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMeshHooks.h"

void TVX_InstallApplicationHooks()
{
    AssignOnThrowException(TVX_OnThrowException);
    OS.OnDialogOpen = Tarvix_OnDialogOpen;
    OS.OnDialogClose = Tarvix_OnDialogClose;
    // Maps nobody uses are paged out when an allocation fails.
    KZMAssignOnMemoryShortage(TVX_Application_PushAllUnusedMapsToVirtualMemory);
    TVX_SetCancelAllViewportDependentWorkers([] {
        if (TVX_WorkerManager* hub = TVX_Hub()) hub->CancelAllViewportDependentWorkers();
    });
}
