#pragma once
// The fixed menus of the menu frame: File (secondary menu 1001), Edit (1002)
// and Help (1004). Each fills itself with a bold heading, a separator and
// entries bound to named commands; highlights (the Import, Export and
// Select entries follow the action panel) and enabled states (undo, redo
// and the navigation history) are read once, while the menu is built, and
// refreshed by the frame's next rebuild.
//
// Threads: the GUI thread.

#include "window/TVX_WidgetBuilders.h"

namespace TVX::GUI {

class FileMenuPanel : public BaseWindowUtilitiesPanel {
public:
    explicit FileMenuPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}
    void PopulateManagerMenu() override;
};

class EditMenuPanel : public BaseWindowUtilitiesPanel {
public:
    explicit EditMenuPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}
    void PopulateManagerMenu() override;
};

// "Check for updates..." is offered only where the program has an updater
// to start; there is none on Linux.
class HelpMenuPanel : public BaseWindowUtilitiesPanel {
public:
    explicit HelpMenuPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}
    void PopulateManagerMenu() override;
};

// Whether the Help menu offers "Check for updates..." on this system.
bool HelpMenuOffersUpdates();

}  // namespace TVX::GUI
