#pragma once
// The scene's half of the manager tree's refresh, run before the tree's rows
// are rebuilt: the group tree's special sub-folders brought up to date,
// every selection and morph given a union of its name, and the object,
// selection-union and morph-union trees sorted by name (sub-groups and
// items, recursively). The rows themselves are the panels' (no widget here).
//
// GUI thread. Without the hub it does nothing; a missing manager skips its
// step.
void TVX_PrepareManagerTreeRefresh();
