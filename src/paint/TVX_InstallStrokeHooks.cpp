/*
 * Registers callbacks through which lower layers create and clean up the overlay worker, make
 * touch-up renderers and clean the paint grid, without depending on the paint code.
 */
#include "paint/TVX_InstallStrokeHooks.h"

#include "app/TVX_AppHooks.h"
#include "paint/TOverlay_Workhorse.h"
#include "paint/TVX_PaintHitGrid.h"
#include "paint/TVX_TouchupBrush_Render.h"

void TVX_InstallStrokeHooks()
{
    TVX_AssignOverlayWorkhorse([] { TOverlay_CreateWorkhorse(); },
                               [] {
                                   // Cleanup does nothing if no worker exists.
                                   if (OverlayWorkhorse) OverlayWorkhorse->CleanupOverlayWorkhorse();
                               });
    TVX_AssignCreateTouchupRenderer([]() -> std::unique_ptr<TVX_OffscreenRenderer> {
        return std::make_unique<TVX_TouchupRenderer>();
    });
    TVX_AssignPaintGridClean(PaintGridClean);
}
