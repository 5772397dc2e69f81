#pragma once
// The window's services for the floors below it and its view of the
// application object, installed in one call by the composition root (and by
// tests that run the program's own wiring):
//   - the widget kit's window hooks and the GL canvas height (the wrapper);
//   - the application core's front-end hooks: the GUI object (TVX_WindowGui),
//     the screen size, the idle function around modal dialogs, the cursor,
//     redraw requests, the widget kit's style and master list;
//   - the window's seams to the application core and the viewport manager
//     (TVX_WindowServices.h), answered by those objects while they exist.
//
// Threads: the GUI thread, before start-up.

void TVX_InstallWindowHooks();
