#pragma once
// The viewports' tool menu: a right click on the canvas, while no other
// button is held, opens a popup from which the user picks a tool. The
// navigation tools come first, then the recently used tools, then one
// sub-menu per tool category (the transformation list is not shown).
// Every tool entry takes the next id of one counter that starts at 2 for
// each popup; the section headings share id 1, which picks nothing.
//
// Threads: the GUI thread.

#include <map>
#include <string>
#include <vector>

class TVX_HostTool;
class TVX_HostTools;
class wxWindow;

struct TVX_ToolPopupEntry {
    enum Kind { Item, Heading, Separator, SubMenu, EndSubMenu };
    Kind kind;
    std::string text;  // items and headings: what the entry shows; sub-menus: the list's name
    int id = 0;        // items: their id; headings: 1
    bool operator==(const TVX_ToolPopupEntry&) const = default;
};

struct TVX_ToolPopup {
    std::vector<TVX_ToolPopupEntry> entries;
    std::map<int, TVX_HostTool*> tools;  // item id -> the tool it picks
};

// The menu of the tool manager's lists as they are now.
TVX_ToolPopup TVX_BuildToolPopup(TVX_HostTools& tools);
// Builds the menu of the current tools as the popup's, whose ids
// TVX_ChooseFromToolPopup serves from then on.
const TVX_ToolPopup& TVX_PrepareToolPopup();

// Opens the popup on `canvas` at the pointer (the toolkit's nested loop runs
// until it closes) unless the program has not started or a mouse button is
// held; the right press is consumed either way.
void TVX_ShowToolPopup(wxWindow* canvas);

// What choosing item `id` of the last popup does: the tool becomes current;
// with Shift held the menu frame also shows its panel. Ids of no tool do
// nothing. False when nothing was chosen.
bool TVX_ChooseFromToolPopup(int id, bool shiftHeld);
