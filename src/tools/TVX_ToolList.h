#pragma once
// TVX_ToolList: an ordered, named group of tools as the user sees it (one
// category of the tool menus and panels, the navigation and recent-tools
// sections of a viewport's popup menu). A null entry is a separator: menus
// draw a line for it and counting by index skips it.
//
// Ownership: a list does not own its tools; the tool manager deletes them.
// The KZMList current index is the position of the list's current tool, -1
// for none.
//
// Threads: the GUI thread.

#include "core/KZMList.h"
#include "core/TVX_Thingy.h"

class TVX_Tool;

class TVX_ToolList : public KZMList<TVX_Tool*>, public virtual TVX_Thingy {
public:
    TVX_ToolList() = default;
    ~TVX_ToolList() override = default;

    // The n-th non-null entry counted from 0; null when there is none.
    TVX_Tool* GetToolByIndex(int index) const;
    // Position (separators counted) of the n-th non-null entry; -1 when none.
    int GetPositionOfIndex(int index) const;
};
