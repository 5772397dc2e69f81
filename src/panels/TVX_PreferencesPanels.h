#pragma once
// Two secondary menus: Tool Control (1013), the option pages that apply to
// every tool, and Preferences (1014), the interface options as check boxes.
// "Silent Update" is offered only where the program has an updater to
// start (HelpMenuOffersUpdates); there is none on Linux.
//
// Threads: the GUI thread.

#include "window/TVX_WidgetBuilders.h"

namespace TVX::GUI {

// Highlights the entry of the option page the action panel shows.
class AdditionalToolOptionsPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;
    void PopulateManagerMenu() override;
};

class PreferencesPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;
    void PopulateManagerMenu() override;
};

}  // namespace TVX::GUI
