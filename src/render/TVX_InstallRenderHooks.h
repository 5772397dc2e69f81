#pragma once
// The services of the viewports and the frame renderer for the floors below
// them, installed in one call: the viewport manager in its hub slot (where
// the application's managers reach it as their viewport services), and the
// renderer's questions to the application core (surface changes, scene
// scale, map layers, background colours, frame counter, redisplay, the
// Quick Render setting). The composition root calls it once before start-up,
// after TVX_InstallApplicationHooks; the tool and window floors install the
// render hooks that need them.
//
// Threads: the GUI thread, while no frame runs.

void TVX_InstallRenderHooks();
