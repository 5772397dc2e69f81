#pragma once
// The stroke machinery's services for the floors below: the application
// creates the stamping worker at start-up and stops it and empties its
// images on the way out, and the touch-up render manager's off-screen
// renderer (app/TVX_AppHooks.h). The composition root calls
// this once, beside the other floors' installers.
//
// Threads: the GUI thread, at start-up.

void TVX_InstallStrokeHooks();
