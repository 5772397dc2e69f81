#pragma once
// The legacy front end's menu bar and menus: File, Edit (with its objects,
// selection, morph, maps, display-group, material and polygon-group
// submenus), Viewports and Help, plus the tool-list menus that the tool
// choosers fill. Built once at start-up on the widget root; each Update...
// empties one menu and fills it again from the managers' current state (the
// refresh commands name which). In full-window mode no menu pops up by
// itself, but every entry carries the command the live front end queues.
//
// The menus are children of the root and are referred to here by pointer:
// they live as long as the root, which outlives this object.
//
// Threads: GUI thread only.

#include "core/KZMEvent.h"

class TGui_Master;
class TGui_Menu;
class TGui_MenuBar;
class TVX_GL_Texture;
class TVX_Layer;

class TVX_MainMenus {
public:
    // Creates the bar, the menus and their buttons and fills them (the
    // CreateMenus order).
    explicit TVX_MainMenus(TGui_Master* root);

    void UpdateMainMenu();
    void SetupEditMenu();
    void SetupViewportMenu();
    void UpdateObjectsMenu();
    void UpdateMorphMenu();
    void UpdateGroupMenu();
    void UpdateMaterialMenu();
    void UpdateMapsMenu();
    void UpdateLayersMenu();
    // The full form adds the selection-editing entries.
    void UpdateSelectionMenu(bool full);
    // The menu bar's height; 0 without a bar. Nothing asks for it: the
    // viewports cover the whole canvas.
    int GetTopHeight() const;

    TGui_Master* root = nullptr;       // not owned
    TGui_MenuBar* menuBar = nullptr;   // the root's
    TGui_Menu* fileMenu = nullptr;
    TGui_Menu* editMenu = nullptr;
    TGui_Menu* objectsMenu = nullptr;
    TGui_Menu* selectionMenu = nullptr;
    TGui_Menu* morphMenu = nullptr;
    TGui_Menu* mapsMenu = nullptr;
    TGui_Menu* layersMenu = nullptr;
    TGui_Menu* layerOperationsMenu = nullptr;
    TGui_Menu* materialMenu = nullptr;
    TGui_Menu* groupMenu = nullptr;
    TGui_Menu* viewportMenu = nullptr;
    TGui_Menu* configurationMenu = nullptr;
    TGui_Menu* displayModeMenu = nullptr;
    TGui_Menu* shadingMenu = nullptr;
    TGui_Menu* framingMenu = nullptr;
    TGui_Menu* generalMenu = nullptr;
    TGui_Menu* helpMenu = nullptr;
    // Filled by the tool choosers.
    TGui_Menu* selectionToolsMenu = nullptr;
    TGui_Menu* deformationToolsMenu = nullptr;
    TGui_Menu* utilityToolsMenu = nullptr;
    TGui_Menu* paintToolsMenu = nullptr;
    TGui_Menu* mapsListMenu = nullptr;
};

// Fills `menu` with the draw options of a display layer (tick entries
// queuing 8011 owned by the layer, integer 0 the flag bit, integer 1 whether
// it is a viewport menu). A missing menu or layer shows the error box
// "Layer == NULL in LayerDisplayMenu()".
void SetupDisplayMenu(TGui_Menu* menu, TVX_Layer* layer, bool empty, bool viewportMenu);
// Drops leading digits and one '-', '.' or '_' after them ("3_Hatch" ->
// "Hatch"); a text without leading digits, or one that would become empty,
// stays as it is.
void RemoveLeadingDigitsAndPossibleSeparatorFromString(char* text);
// Pops `menu` up at the node that dispatched `event`, at the node's absolute
// position plus the event's; false when that node is gone (no popup).
bool TVX_PopupAtDispatcher(TGui_Menu* menu, const KZMEvent* event);
// The right click on a per-mesh selection row (intParams[0] the object,
// owner the selection, dispatcher the row): unless the selection is one of
// the highlighted entries of its mesh's tree, it is clicked first
// (OnClickingSelection); then the short selection submenu pops up at the
// row. False without the submenu. No row of the tree carries it.
bool RightClickSelectCB(KZMEvent* event);
// Cuts `ending` off `text` when `text` ends with it (ignoring case); true
// only then. Null or empty texts and an ending longer than the text give
// false. Nothing calls it.
bool RemoveAndTestStringAtTheEndOfThisOne(char* text, const char* ending);
// Shows a texture greyed-out in red: green and blue of every pixel set to 0
// (red and alpha kept), and the texture object released so the next use
// uploads the new pixels. The flag is not used; nothing calls it.
void MakeTextureInactive(TVX_GL_Texture* texture, bool unused);
