// Toolkit entry point and composition root: every manager factory and every
// hook of the floors is installed here, in one place, before start-up runs.
#include <cstdio>

#include "app/TVX_InstallHooks.h"
#include "app/TVX_Startup.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/TThreadCruncher.h"
#include "core/TVX_Version.h"
#include "sculpt/TVX_SculptingServices.h"

namespace {

// The application core's services for the floors below it, in one call.
// The floors above it (rendering, tools, paint engine, command handlers,
// widget kit, window) are not wired in yet: their manager slots keep the
// hub's plain managers and their hooks (TVX_AppHooks.h) keep their
// fallbacks. Each registers here as it arrives, slots in hub order.
void InstallFactoriesAndHooks()
{
    TVX_InstallApplicationHooks();
    // The selection tools' smoothing and softening for the scene model.
    TVX_InstallSculptingServices();
}

}  // namespace

int main()
{
    InstallFactoriesAndHooks();
    if (!TVX_InitializeCoreModules()) return 1;
    // Without a front end there is no screen to check and no window to
    // create, so the module start-up (TVX_InitializeModules) does not run.
    std::printf("Tarvix %s: installation folder %s, %d interface texts; the main window is not built yet.\n",
                kTVX_VersionShort, OS.GetMainPath().c_str(), TVX_LANGUAGE_ENTRY_COUNT);
    TVX_StopCore();
    OS.Exit(0);
}
