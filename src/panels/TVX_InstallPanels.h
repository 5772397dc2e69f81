#pragma once
// The panels floor's wiring, in two calls for the composition root:
//   - RegisterMenuPanels: the makers of every secondary menu (File, Edit,
//     Viewports, Help, the six tool lists, Manager, Brush Tip, Tool Control,
//     Preferences) and action panel (the item panels by the selected item's
//     type or tree, the map, viewport, option and selection panels) in the
//     frame's table (TVX_PanelFactories.h). The tool panel and the import
//     and export dialogs register themselves.
//   - InstallPanelHooks: the menu frame as the window's menu-frame service
//     (TVX_WindowServices.h: made by the application object's
//     CreateMenuOverlays) and the command handlers' front-end hooks
//     SetSecondaryMenu, SetActionPanelMode, ShowMenuFrame, ToggleMenuFrame,
//     MenuFrameShown, HideMenuFrame, ResetMenuFrameCentering,
//     UpdateWholeInterface, UpdateActionPanel, SetMorphStrengthSpinnerLimit
//     and ReadyToStartApplication
//     (start: the current tool's category and its panel); it calls
//     RegisterMenuPanels. Install after the window's hooks, since it
//     replaces their share of these hooks.
//
// Threads: the GUI thread, before start-up.

namespace TVX::GUI {

class MenuFrame;

void RegisterMenuPanels();
void InstallPanelHooks();
// The manager tree's preset and hotkey sections from the hub's preset and
// hotkey managers (the hotkey tree rebuilt at every tree build). Separate
// from InstallPanelHooks so that panel tests keep their own sections.
void InstallManagerTreeSections();
// The frame the service made (null before CreateMenuOverlays or after the
// main window went).
MenuFrame* GetMenuFrame();
// What the SetSecondaryMenu and SetActionPanelMode hooks do: the frame
// shows the menu or mode (only stored while there is no frame). For a
// composition that adds its own steps around them.
void ShowSecondaryMenu(int menuID);
void ShowActionPanelMode(int mode);

}  // namespace TVX::GUI
