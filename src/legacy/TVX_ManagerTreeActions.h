#pragma once
// What the rows of the legacy GL manager tree do when used: expanding and
// collapsing, the highlight click with Shift (range) and Alt (toggle),
// making an object or a morph union current, the double-click commands.
// Every action is an event callback that resolves its ids again when it
// runs: a row whose item is gone does nothing (false). Each change shows
// after the refresh it queues (12022).
//
// Threads: GUI thread only (the command queue's drain).

#include <vector>

#include "core/KZMEvent.h"

class TVX_TreeGroup;

// The highlight flags (1 or 0) of a group's pre-order list: the group, its
// items, its sub-groups and the groups after it; for a top group the whole
// tree. Two clicks' profiles differ when some highlight changed.
std::vector<int> GetHighlightProfileFromGroup(TVX_TreeGroup* group);
// Two profiles are equal when they have as many entries and every flag is
// equal. The callbacks compare their profiles by this rule; nothing calls it.
bool HighlightProfilesEqual(const std::vector<int>& a, const std::vector<int>& b);

// Flips the collapsed flag of the event's owner and queues 12022; an owner
// that is gone shows the error box "Thingy == NULL" and returns false.
bool ToggleCollapsedThingyCB(KZMEvent* event);

// The highlight click on the tree of the group in idParams[2], clearing
// the other trees first (all but `exceptTree`'s). Right clicks highlight as
// a click does (a highlighted union keeps the highlights, a material or a
// polygon group keeps them all), then pop the main menus' submenu of their
// row up at the row, rebuilt first (selections: the short form); without
// the menus they answer false.
bool SelectTreeGroupWithMultiSelectCB(KZMEvent* event, TVX_TreeGroup* exceptTree);
bool SelectObjectGroupWithMultiSelectCB(KZMEvent* event);
bool SelectObjectCB(KZMEvent* event);
bool DoubleClickObjectCB(KZMEvent* event);
bool RightClickObjectCB(KZMEvent* event);
bool SelectSelectionUnionGroupWithMultiSelectCB(KZMEvent* event);
bool SelectMorphUnionGroupWithMultiSelectCB(KZMEvent* event);
bool OnClickingSelectionUnion(KZMEvent* event, bool fromMouse);
bool OnClickingMorphUnion(KZMEvent* event, bool fromMouse);
bool SelectSelectionUnionCB(KZMEvent* event);
bool DoubleClickSelectionUnionCB(KZMEvent* event);
bool RightClickSelectionUnionCB(KZMEvent* event);
bool SelectMorphUnionCB(KZMEvent* event);
bool RightClickMorphUnionCB(KZMEvent* event);
bool ClickMaterialCB(KZMEvent* event);
bool DoubleClickMaterialCB(KZMEvent* event);
bool RightClickMaterialCB(KZMEvent* event);
bool ClickGroup2CB(KZMEvent* event);
bool DoubleClickGroup2CB(KZMEvent* event);
bool RightClickGroup2CB(KZMEvent* event);

// Actions of rows this tree does not build (per-mesh selections and
// morphs, the objects' properties and read-only boxes, the layers section):
// no row, menu, command or hot key reaches them.
//
// The owner as an object made current (when it is not); queues 12016.
bool ClickObjectCB(KZMEvent* event);
// The selection (owner) of the object in intParams[0] highlighted in its
// mesh's selection tree with the held modifiers, the other trees cleared,
// the object recorded as holding the current selection; then 12022 and
// every viewport redrawn. False when the object or selection is gone;
// `fromMouse` is not read.
bool OnClickingSelection(KZMEvent* event, bool fromMouse);
bool SelectSelectionCB(KZMEvent* event);
// The morph (owner) of the object in intParams[0] (intParams[2]: a tree
// group) highlighted in its mesh's morph tree; a plain click with
// `makeCurrent` also makes it the mesh's current morph and queues 1004.
bool ClickOnMorphCB(KZMEvent* event, bool makeCurrent);
bool SelectMorphCB(KZMEvent* event);
// A highlighted morph keeps the highlights; then the morph submenu pops up.
bool RightClickMorphCB(KZMEvent* event);
// A group click in the mesh's selection or morph tree of the object in
// idParams[0], which is recorded as holding the current selection.
bool SelectSelectionGroupWithMultiSelectCB(KZMEvent* event);
bool SelectMorphGroupWithMultiSelectCB(KZMEvent* event);
// Flips the owner's read-only flag (asking first before it is removed) and,
// when asked to, gives the other highlighted objects, or morphs or
// selections of the same mesh, the same state; queues 12022.
bool ReadOnlyChangedCB(KZMEvent* event);
// Flips the owner object's show-properties flag; queues 12022.
bool ToggleObjectProperties(KZMEvent* event);
// Flips the owner material's collapsed flag (the object in intParams[0]); queues 12022.
bool ExpandMaterialCB_foo(KZMEvent* event);
// Queues 12022.
bool ToggleLayersCollapsedCB(KZMEvent* event);
