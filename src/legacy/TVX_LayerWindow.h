#pragma once
// The legacy front end's layer window: one row per enabled display group
// (the built-in hidden and locked groups excepted) and one per image-map
// paint layer (the last layer first), in two collapsible panels. Covered by
// the viewports, it is rebuilt from the current data on every layer refresh
// (12019), and its rows' events reach the layer manager by id. The popup
// that the layer manager's rows open is filled by UpdateGenericMenu and
// UpdateMapLayersMenu.
//
// Threads: GUI thread only.

#include "core/KZMEvent.h"
#include "glkit/TGui_Window.h"

class TGui_CollapsiblePanel;
class TGui_Menu;
class TVX_LayerDefinition;
class TVX_LayerGroup;
class TVX_Thingy;
class TVX_TreeGroup;

class TVX_LayerWindow : public TGui_Window {
public:
    // The hidden window "Display Groups", three quarters down its parent.
    explicit TVX_LayerWindow(TGui_Node* parent);
    ~TVX_LayerWindow() override;
    // Rebuilds both panels (made on the first call).
    void Update();
    // Refills the operations menu for the current display group: adding and
    // removing the selection and the objects (not for the built-in groups
    // 0, 30 and 31), then selecting and unselecting groups. Nothing calls
    // it: the display-group submenu of the main menus carries these entries.
    void SetupOperationsMenu();

    TGui_Menu* operationsMenu = nullptr;  // on the root; not owned
    TGui_CollapsiblePanel* displayLayersPanel = nullptr;   // child, made by the first Update
    TGui_CollapsiblePanel* imageMapLayersPanel = nullptr;  // child, made by the first Update
};

// A collapsed panel titled `title` whose toggle asks for a layer refresh.
TGui_CollapsiblePanel* CreateLayerPanel(const char* title, TGui_Node* parent);
// The panel as wide as the window, its rows deleted. Nothing calls it:
// TVX_LayerWindow::Update does the same itself.
void PreProcessLayerPanel(TGui_CollapsiblePanel* panel, TGui_Node* window);
// Sizes an expanded panel to its rows, the window's width, 20 more high.
void PostProcessLayerPanel(TGui_CollapsiblePanel* panel, TGui_Node* window);
// One row per enabled display group 0..29.
void UpdateDisplayLayers(TGui_Node* panel);
// One row per layer of `group`, the last first.
void UpdateGenericLayers(TGui_Node* panel, TVX_LayerGroup* group);
// The generic layer popup: current layer caption, Create, Rename, Delete.
void UpdateGenericMenu(TVX_LayerGroup* group, TGui_Menu* menu);
// Appends "Merge Visible Layers" (enabled while a map layer is visible).
void UpdateMapLayersMenu(TVX_LayerGroup* group, TGui_Menu* menu);
// An event for the layer manager's generic-layer callback: owner the layer
// (0 for none), integer 0 the group's id. The receiving widget owns it.
KZMEvent* NEW_GENERIC_LAYER_EVENT(TVX_LayerDefinition* layer, int command, TVX_LayerGroup* group);

// Display-group row callbacks.
bool OnClickingLayer(KZMEvent* event, bool makeCurrentIfSingle);
bool LeftClickLayerCB(KZMEvent* event);
bool RightClickLayerCB(KZMEvent* event);
bool LeftClickLayerStateButtonCB(KZMEvent* event);
bool RightClickLayerWindowCB(KZMEvent* event);

// Tree walks that nothing calls. The first highlighted entry of `group` and
// its following siblings: a highlighted group itself, else the first
// highlighted item of its list, else the same search in its sub-groups;
// null when none.
TVX_Thingy* GetSelectedTreeItem(TVX_TreeGroup* group);
// Clears the highlight of `group`, its items, its sub-groups (recursively)
// and its following siblings.
void ClearSelectedTreeItems(TVX_TreeGroup* group);
