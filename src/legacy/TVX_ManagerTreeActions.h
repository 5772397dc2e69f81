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
