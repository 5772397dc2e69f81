#pragma once
// The panels the menu frame's tables name that are filled by later work:
// each is a panel of its own class that shows nothing yet, so a menu entry
// or mode that opens one shows an empty region and never fails. A class
// moves out of this file into its family's own file when it is filled.
//
// TEMPLATEPanel is the skeleton new panels are written from; nothing makes one.
//
// Threads: the GUI thread.

#include "window/TVX_WidgetBuilders.h"

namespace TVX::GUI {

#define TVX_EMPTY_PANEL(Name)                                             \
    class Name : public BaseWindowUtilitiesPanel {                        \
    public:                                                               \
        explicit Name(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {} \
    }

// Secondary menus.
// Action panels.
TVX_EMPTY_PANEL(TEMPLATEPanel);

#undef TVX_EMPTY_PANEL

}  // namespace TVX::GUI

namespace TVX::GUI {

// The panels of a scene item selected in the manager (action panel mode 2).
#define TVX_EMPTY_ITEM_PANEL(Name)                                            \
    class Name : public BaseWindowUtilitiesPanel {                            \
    public:                                                                   \
        explicit Name(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {} \
    }
#undef TVX_EMPTY_ITEM_PANEL

}  // namespace TVX::GUI
