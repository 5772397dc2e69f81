#pragma once
// The tool floor's answers to the application core and the import/export
// manager: the tool manager's BeforeDeform for the morph commands, and the
// settings of the tool, brush-tile, symmetry and viewport managers that the
// project file carries. TVX_InstallToolHooks calls it.
//
// Threads: the GUI thread, while no worker may call a hook.

void TVX_InstallToolServiceHooks();
