#pragma once
// The services of the tool framework for the floors below it, installed in
// one call: the culling, symmetry, hover, tool, vertex weight, brush tile
// brush shape, hotkey and preset managers' factories in their hub slots,
// the project file's preset blocks,
// the tools' way to the culling manager, the object queue the viewports
// pick from, and the render
// floor's questions about the tool manager (its busy state, the current
// tool's viewport change). The composition root calls it once before
// start-up, after TVX_InstallApplicationHooks; tests call it in their set-up.
//
// Threads: the GUI thread, while no worker may call a hook.

void TVX_InstallToolHooks();
