#pragma once
// What the command handlers ask of the window floor: the GL main window's
// four viewport panels (by id, their viewports, flashing, the full-window
// panel, the orientation drop-downs of the toolkit window), its splash window,
// the flash of the message list and the main window's redraw. Installed by the
// composition root into the command handlers' front-end hooks.
//
// Threads: GUI thread only.

void TVX_InstallWindowCommandHooks();

class TVX_MainWindow;
// Shows the splash window centred in the main window, no further left than
// viewport 0's left edge.
void TVX_ShowSplashCentred(TVX_MainWindow& window);
