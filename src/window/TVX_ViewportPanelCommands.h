#pragma once
// The viewport commands' view of the GL main window's four viewport panels:
// panels by id, their viewports, flashing, the full-window panel, and the
// orientation drop-downs of the toolkit window. Installed by the composition
// root into the command handlers' front-end hooks.
//
// Threads: GUI thread only.

void TVX_InstallViewportPanelCommandHooks();
