#pragma once
// TVX::GUI::ToolListPanel: the secondary menu of a tool category (1005 to
// 1010): the list's name as its heading, then one entry per tool in list
// order, a separator line where the list has one (never two in a row). The
// current tool's entry is highlighted in the action panel's colour; a click
// runs "SetCurrentTool" with the tool's object id.
//
// Threads: the GUI thread.

#include "window/TVX_WidgetBuilders.h"

class TVX_ToolList;

namespace TVX::GUI {

class ToolListPanel : public BaseWindowUtilitiesPanel {
public:
    // `list` is the tool manager's (not owned; it lives for the whole run).
    ToolListPanel(wxWindow* parent, TVX_ToolList* list);
    void PopulateManagerMenu() override;

private:
    TVX_ToolList* toolList;
};

}  // namespace TVX::GUI
