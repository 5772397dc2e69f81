#pragma once
// The services this floor provides to the floors below it, installed in one
// place. The composition root calls TVX_InstallApplicationHooks once before
// start-up; the test programs of this floor and above call it before every
// test, so they run with the program's own wiring of the lower floors.
//
// What it installs:
//  - core: the throw hook (TVX_OnThrowException: the error box and the
//    continue-or-quit question), the dialog hooks of OS (Tarvix_OnDialogOpen,
//    Tarvix_OnDialogClose), and the page-out of unused maps that the
//    allocator calls when memory runs short;
//  - mesh: the stop of the viewport workers, which reaches the hub of the
//    application object (nothing while there is none);
//  - scene: the selection type, making and releasing meshes, finding files,
//    cancelling the managers' work, the group at a manager-list row, the map
//    manager's map tree, bindings and channels, the meshes for the culler and
//    the current viewport;
//  - the viewports' framing: the points each style frames and their box.
// Every one of them does nothing harmful while there is no application
// object, so installing early is safe.
//
// Threads: the GUI thread, while no worker may call a hook.

void TVX_InstallApplicationHooks();
