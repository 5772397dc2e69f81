#include "paint/TVX_InstallStrokeHooks.h"

#include "app/TVX_AppHooks.h"
#include "paint/TOverlay_Workhorse.h"

void TVX_InstallStrokeHooks()
{
    TVX_AssignOverlayWorkhorse([] { TOverlay_CreateWorkhorse(); },
                               [] {
                                   if (OverlayWorkhorse) OverlayWorkhorse->CleanupOverlayWorkhorse();
                               });
}
