#pragma once
// Which panel the menu frame creates for an action panel mode or a secondary
// menu id. Each panel family registers its own makers when the panels are set
// up, so the frame knows none of the panel classes it shows.
//
// Threads: GUI thread only.

#include <functional>

class wxWindow;

namespace TVX::GUI {

class BaseWindowUtilitiesPanel;

// Makes the panel as a child of `parent` (the frame's region); null when it
// has nothing to show.
using PanelMaker = std::function<BaseWindowUtilitiesPanel*(wxWindow* parent)>;

void SetActionPanelMaker(int mode, PanelMaker maker);
void SetSecondaryMenuMaker(int menuID, PanelMaker maker);
// The registered maker, or an empty function.
PanelMaker ActionPanelMaker(int mode);
PanelMaker SecondaryMenuMaker(int menuID);
void ClearPanelMakers();

}  // namespace TVX::GUI
