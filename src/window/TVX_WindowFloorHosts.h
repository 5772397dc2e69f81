#pragma once
// The window's hosts for the tool framework and the import/export manager:
// the current tool as the viewport panels drive it, the tool manager's
// switching, focus and mirroring, and the import of files dropped on the
// canvas; the command handlers' hooks to the hotkey and preset managers
// (arming, deleting and resetting hotkeys, the preset commands and store
// options). Installed by TVX_InstallWindowHooks; each answers like the base
// (no tool, nothing imported) while its manager does not exist.
//
// Threads: the GUI thread.

void TVX_InstallWindowFloorHosts();
