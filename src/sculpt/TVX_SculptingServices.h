#pragma once
// What the sculpting and selection tools provide to the floors below them:
// the vertex smoothing of the symmetry pre-smoothing and the per-element
// selection softening of the mesh's soften step (scene/TVX_SceneHooks.h).
// It also hands the tool registry the maker of the sculpting tools.
//
// Threads: call on the GUI thread while no worker runs (start-up, tests).

// Installs the scene hooks with this floor's functions.
void TVX_InstallSculptingServices();
