#pragma once
// What the command handlers ask of the window, panel and legacy OpenGL
// floors above them: menus, windows and nodes to rebuild or open. Each is a
// hook that does nothing (or answers false / null) until the composition
// root installs the front end's function; so every handler runs headless,
// and tests install doubles (KZMHookBase::ResetAll clears them between tests).
//
// Threads: GUI thread only.

#include <cstdint>
#include <string>

#include "core/KZMHook.h"

class TKZMThingy;
class TVX_Thingy;
class TVX_Viewport;
class TKZMMaterialMapSource;

// A rename window's name check: true when the name may be used, else false
// with the reason in `message`.
using TVX_NameCheck = bool (*)(const char* name, TKZMThingy* item, std::string* message);

// The OpenGL menus, nodes and windows of the legacy main window that the
// refresh commands rebuild (each is skipped while it does not exist).
enum class TVX_LegacyPart {
    MorphMenu,
    SelectionMenu,
    ObjectsMenu,
    GroupMenu,
    MaterialMenu,
    MapsMenu,
    LayersMenu,
    ViewportMenu,
    MainMenu,
    EditMenu,
    ModeButtons,
    MainTabs,
    ToolNode,
    ObjectManagerNode,
    MapsNode,
    BrushTextureNodes,  // both brush-library nodes
    LayerWindow,
    MaterialEditors,    // every material editor window not marked for deletion
    ExportWindowItem,   // the export window from its clicked type entry
    ImportWindow,
};

// Nodes that flash to catch the user's eye.
enum class TVX_FlashTarget {
    MessageNode,     // the legacy main window's message node
    MessageBox,      // the window front end's message box
    PrimaryColor,    // the colour selection node's primary button
    SecondaryColor,
    BrushTileButton,
    ToolTab,         // the side-panel tab buttons
    ManagerTab,
    MapTab,
};

// The preset manager's commands on tool and brush-tile presets.
enum class TVX_PresetCommand { CreateTool, DeleteTool, UseTool, CreateBrushTile, DeleteBrushTile, UseBrushTile };
// What a new tool preset stores besides the tool's parameters.
enum class TVX_PresetStoreFlag { AngleFade, HiddenSurfaceRemoval, LockAlpha };
// The viewport preset commands of the preset manager.
enum class TVX_ViewportPresetCommand { Create, Delete, Use };

struct TVX_CommandHooks {
    // --- Application start (1011) ---
    // The window front end's first set-up of the interface (current tool's
    // menu, action panel, whole-interface refresh).
    KZMHook<void()> ReadyToStartApplication{"FrontEnd.ReadyToStartApplication"};
    // The splash window shown as a dialog, the tool window placed and the
    // hint line's welcome hint.
    KZMHook<void()> ShowSplashScreen{"FrontEnd.ShowSplashScreen"};
    // After the started flag is set: the menu overlays and the viewport controls.
    KZMHook<void()> AfterApplicationStarted{"FrontEnd.AfterApplicationStarted"};
    KZMHook<void()> ShowMainWindow{"FrontEnd.ShowMainWindow"};

    // --- Widget kit gauges, found by id (the dispatcher of an event) ---
    // A gauge's limits and width in pixels; false when the id names no gauge.
    KZMHook<bool(uint32_t gauge, float& minimum, float& maximum, int& widthPixels)> GaugeLimits{"FrontEnd.GaugeLimits"};
    // A gauge's value (clamped to its enabled limits); false when none.
    KZMHook<bool(uint32_t gauge, float& value)> GaugeValue{"FrontEnd.GaugeValue"};
    // A widget's height in pixels (drop positions); 0 when it is gone.
    KZMHook<int(uint32_t widget)> WidgetHeight{"FrontEnd.WidgetHeight"};
    // A dial's edit field: its value, and setting it; false when it is gone.
    KZMHook<bool(uint32_t field, float& value)> EditFieldValue{"FrontEnd.EditFieldValue"};
    KZMHook<void(uint32_t field, float value)> SetEditFieldValue{"FrontEnd.SetEditFieldValue"};
    // Sets a gauge's lower (minimum true) or upper limit.
    KZMHook<void(uint32_t gauge, bool minimum, float value)> SetGaugeLimit{"FrontEnd.SetGaugeLimit"};
    // Sets a gauge's caption and redraws it.
    KZMHook<void(uint32_t gauge, const std::string& caption)> SetGaugeCaption{"FrontEnd.SetGaugeCaption"};

    // --- Legacy main window ---
    KZMHook<void(TVX_LegacyPart part)> Update{"FrontEnd.Update"};
    KZMHook<void(TVX_FlashTarget target)> Flash{"FrontEnd.Flash"};
    // Asks the main window for a redraw (after a flash).
    KZMHook<void()> PostMainWindowRedisplay{"FrontEnd.PostMainWindowRedisplay"};
    KZMHook<void()> ShowSplashWindow{"FrontEnd.ShowSplashWindow"};
    KZMHook<void()> HideSplashWindow{"FrontEnd.HideSplashWindow"};
    KZMHook<void()> ExecuteCR2ExportPage{"FrontEnd.ExecuteCR2ExportPage"};
    KZMHook<void()> HideCR2ExportPage{"FrontEnd.HideCR2ExportPage"};
    // Selects an entry of the export window's type list (1: CR2 export).
    KZMHook<void(int entry)> SelectExportType{"FrontEnd.SelectExportType"};
    // The render-options dialog of the viewport panel with this id, else of
    // the current panel; false when there is no panel.
    KZMHook<bool(uint32_t panel)> ExecuteRenderOptions{"FrontEnd.ExecuteRenderOptions"};
    KZMHook<void()> ExecuteOptions{"FrontEnd.ExecuteOptions"};
    // The side-panel tab of the legacy main window (0 tools, 1 manager, 2 maps).
    KZMHook<int()> GetSidePanelTab{"FrontEnd.GetSidePanelTab"};
    KZMHook<void(int tab)> SetSidePanelTab{"FrontEnd.SetSidePanelTab"};
    // The rename window: the item, the ids it posts on OK and Cancel (0:
    // none), the check of the typed name (null: none), its title and label
    // (empty: the window's defaults).
    KZMHook<void(TVX_Thingy* item, int okCommand, int cancelCommand, TVX_NameCheck check, const std::string& title,
                 const std::string& label)>
        ExecuteRename{"FrontEnd.ExecuteRename"};
    // The rename window's confirmed text.
    KZMHook<std::string()> RenameText{"FrontEnd.RenameText"};
    // Hides the brush-image (false) or brush-shape (true) library pop-up.
    KZMHook<void(bool shapes)> HideBrushLibrary{"FrontEnd.HideBrushLibrary"};
    KZMHook<void(const std::string& title)> SetWindowTitle{"FrontEnd.SetWindowTitle"};

    // --- Import and export windows ---
    // The file chosen in the import window; while no window answers, the
    // import/export manager's file being imported.
    KZMHook<std::string()> ImportWindowFileName{"FrontEnd.ImportWindowFileName"};
    // The export window's output file ("<MULTIPLE>": one per highlighted
    // object) and its morph-name field.
    KZMHook<std::string()> ExportWindowFileName{"FrontEnd.ExportWindowFileName"};
    KZMHook<std::string()> ExportWindowMorphName{"FrontEnd.ExportWindowMorphName"};
    KZMHook<void(const std::string& file)> ExecuteImportWindow{"FrontEnd.ExecuteImportWindow"};
    KZMHook<void()> ExecuteExportWindow{"FrontEnd.ExecuteExportWindow"};

    // --- Brush libraries (the import/export manager's loaders) ---
    KZMHook<void(const std::string& path)> LoadBrushTexture{"FrontEnd.LoadBrushTexture"};
    KZMHook<void(const std::string& path)> LoadBrushShape{"FrontEnd.LoadBrushShape"};

    // --- Brush-library pop-ups ---
    // A widget's position in window pixels; false when it is gone.
    KZMHook<bool(uint32_t widget, int& x, int& y)> WidgetPosition{"FrontEnd.WidgetPosition"};
    // The main window's size and a pop-up's (false: brush images, true: shapes).
    KZMHook<void(int& width, int& height)> MainWindowSize{"FrontEnd.MainWindowSize"};
    KZMHook<void(bool shapes, int& width, int& height)> BrushLibrarySize{"FrontEnd.BrushLibrarySize"};
    // Moves the pop-up, raises it above its siblings and shows it.
    KZMHook<void(bool shapes, int x, int y)> ShowBrushLibrary{"FrontEnd.ShowBrushLibrary"};
    // Hides the parent of a widget; false when the widget is gone.
    KZMHook<bool(uint32_t widget)> HideWidgetParent{"FrontEnd.HideWidgetParent"};

    // --- Window front end (the 15000 range) ---
    KZMHook<void()> UpdateWholeInterface{"FrontEnd.UpdateWholeInterface"};
    KZMHook<void()> UpdateActionPanel{"FrontEnd.UpdateActionPanel"};
    KZMHook<void()> ShowMenuFrame{"FrontEnd.ShowMenuFrame"};
    KZMHook<void()> ToggleMenuFrame{"FrontEnd.ToggleMenuFrame"};
    // The menu frame's secondary menu (1001 File, 1011 Manager) and the
    // action panel's mode (2 selected manager item, 11 import).
    KZMHook<void(int menu)> SetSecondaryMenu{"FrontEnd.SetSecondaryMenu"};
    KZMHook<void(int mode)> SetActionPanelMode{"FrontEnd.SetActionPanelMode"};
    // The named command with this id; false when the name is not registered.
    KZMHook<bool(const std::string& name, int id)> CallCommandByName{"FrontEnd.CallCommandByName"};
    // Lays out the viewport panels and rebuilds the viewport controls.
    KZMHook<void()> UpdateViewports{"FrontEnd.UpdateViewports"};
    // The Skinshift wizard: created once, centred, started, with the main
    // window and the menu frame hidden.
    KZMHook<void()> OpenSkinshiftWizard{"FrontEnd.OpenSkinshiftWizard"};

    // --- Named commands: frame, tools, help ---
    // Freezes the window's drawing until the next redraw tick thaws it, so a
    // rebuild shows at once.
    KZMHook<void()> FreezeInterfaceDrawing{"FrontEnd.FreezeInterfaceDrawing"};
    // The menu frame: whether it is shown, hiding it, centring it over the
    // main window when next shown, and re-creating it (after an option of
    // its look changed).
    KZMHook<bool()> MenuFrameShown{"FrontEnd.MenuFrameShown"};
    KZMHook<void()> HideMenuFrame{"FrontEnd.HideMenuFrame"};
    KZMHook<void()> ResetMenuFrameCentering{"FrontEnd.ResetMenuFrameCentering"};
    KZMHook<void()> CreateMenuOverlays{"FrontEnd.CreateMenuOverlays"};
    // The menu frame's semi-transparency (a setting of the window front end).
    KZMHook<bool()> SemiTransparentMenu{"FrontEnd.SemiTransparentMenu"};
    KZMHook<void(bool on)> SetSemiTransparentMenu{"FrontEnd.SetSemiTransparentMenu"};
    // The main window: a re-layout a moment later, and the message list's
    // expanded state.
    KZMHook<void()> TriggerTimedRefresh{"FrontEnd.TriggerTimedRefresh"};
    KZMHook<void()> ToggleMessagesExpanded{"FrontEnd.ToggleMessagesExpanded"};
    // The hotkey manager: cancels a pending assignment; arms one (the next
    // key pressed runs the command with this id); deletes the highlighted
    // hotkeys; restores the default hotkeys. False while there is no hotkey
    // manager: nothing was done.
    KZMHook<void()> DisarmHotkeyAssignment{"FrontEnd.DisarmHotkeyAssignment"};
    KZMHook<bool(const std::string& name, int id)> ArmHotkeyAssignment{"FrontEnd.ArmHotkeyAssignment"};
    KZMHook<bool()> DeleteHighlightedHotkeys{"FrontEnd.DeleteHighlightedHotkeys"};
    KZMHook<bool()> ResetAllHotkeys{"FrontEnd.ResetAllHotkeys"};
    // The preset manager's commands and the flags it copies into each new
    // tool preset; false while there is no preset manager.
    KZMHook<bool(TVX_PresetCommand command)> RunPresetCommand{"FrontEnd.RunPresetCommand"};
    KZMHook<bool(TVX_PresetStoreFlag flag, bool on)> SetPresetStoreFlag{"FrontEnd.SetPresetStoreFlag"};
    // --- Named commands: scene and project ---
    // The morph strength spinner beside the float control that sent the
    // running command takes this lower (minimum true) or upper limit (shown
    // value, percent) and keeps its other one; nothing without such a spinner.
    KZMHook<void(bool minimum, float limit)> SetMorphStrengthSpinnerLimit{"FrontEnd.SetMorphStrengthSpinnerLimit"};
    // The preset manager's viewport presets: a new one from the viewports,
    // deleting the highlighted ones, or using the highlighted one; false
    // while there is no preset manager (nothing was done).
    KZMHook<bool(TVX_ViewportPresetCommand command)> RunViewportPresetCommand{"FrontEnd.RunViewportPresetCommand"};

    // --- Viewport panels and navigation ---
    // The viewport of the panel with this id; null when it names no panel.
    KZMHook<TVX_Viewport*(uint32_t panel)> PanelViewport{"FrontEnd.PanelViewport"};
    // The panel's id of a viewport (0: none), and the current panel's viewport.
    KZMHook<uint32_t(TVX_Viewport* viewport)> ViewportPanel{"FrontEnd.ViewportPanel"};
    KZMHook<TVX_Viewport*()> CurrentPanelViewport{"FrontEnd.CurrentPanelViewport"};
    // Flashes a panel (7014, 7015), or its orientation drop-down and button (7016).
    KZMHook<void(uint32_t panel, bool orientationControl)> FlashPanel{"FrontEnd.FlashPanel"};
    // Rebuilds a panel's orientation drop-down; false when the id names no panel.
    KZMHook<bool(uint32_t panel)> UpdateOrientationMenu{"FrontEnd.UpdateOrientationMenu"};
    // Whether a widget holds the mouse.
    KZMHook<bool()> ControlHoldsMouse{"FrontEnd.ControlHoldsMouse"};
    // The full-window panel (0: none); raising or lowering a panel.
    KZMHook<uint32_t()> FullWindowPanel{"FrontEnd.FullWindowPanel"};
    KZMHook<void(uint32_t panel)> SetFullWindowPanel{"FrontEnd.SetFullWindowPanel"};
    KZMHook<void(uint32_t panel, bool raise)> RaisePanel{"FrontEnd.RaisePanel"};
    // The navigation manager's undo record of a viewport's view.
    KZMHook<void(TVX_Viewport* viewport)> SetupNavigationUndo{"FrontEnd.SetupNavigationUndo"};
    // The viewport manager's navigation and layout operations.
    KZMHook<void(float dx, float dy)> MoveViewport{"FrontEnd.MoveViewport"};
    KZMHook<void()> ResetCurrentViewport{"FrontEnd.ResetCurrentViewport"};
    KZMHook<void()> ResetAllViewports{"FrontEnd.ResetAllViewports"};
    KZMHook<void(int configuration)> ChangeViewportSetup{"FrontEnd.ChangeViewportSetup"};
    // The zoom navigator's zoom about a normalised point; false without one.
    KZMHook<bool(TVX_Viewport* viewport, float factor, float u, float v)> PerformZoom{"FrontEnd.PerformZoom"};

    // --- The new-map window ---
    // Its width and height gauges; false when the window does not exist.
    KZMHook<bool(float& width, float& height)> NewMapSize{"FrontEnd.NewMapSize"};
    // Opens it to create (null map) or to resize the map; hides it.
    KZMHook<void(TKZMMaterialMapSource* resized)> ExecuteNewMapWindow{"FrontEnd.ExecuteNewMapWindow"};
    KZMHook<void()> HideNewMapWindow{"FrontEnd.HideNewMapWindow"};
    // The text of an edit field, by id; false when it is gone.
    KZMHook<bool(uint32_t field, std::string& text)> EditFieldText{"FrontEnd.EditFieldText"};

    // --- Renderer state above the viewports ---
    // Frees the quick-render data when its special display mode ends.
    KZMHook<void()> QuickRenderClean{"FrontEnd.QuickRenderClean"};
};

// The process-wide table.
TVX_CommandHooks& TVX_FrontEnd();
