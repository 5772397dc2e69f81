#pragma once
// What the rows of the legacy GL manager tree do when used: expanding and
// collapsing, the highlight click with Shift (range) and Alt (toggle),
// making an object or a morph union current, the double-click commands.
// Every action is an event callback that resolves its ids again when it
// runs: a row whose item is gone does nothing (false). Each change shows
// after the refresh it queues (12022).
//
// Threads: GUI thread only (the command queue's drain).

#include "core/KZMEvent.h"

// Flips the collapsed flag of the event's owner and queues 12022; an owner
// that is gone shows the error box "Thingy == NULL" and returns false.
bool ToggleCollapsedThingyCB(KZMEvent* event);
