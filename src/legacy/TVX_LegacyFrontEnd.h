#pragma once
// The legacy OpenGL front end: the menus, nodes and windows built on the GL
// main window's widget root at start-up. In full-window mode the viewport
// panels cover all of it, yet the command handlers reach it on live paths
// (the rename window, the new-map window, the refresh commands), so it is
// built, kept in step with the scene and answers the front end's hooks.
//
// Its nodes sit in a right-hand column that is never shown: hidden nodes are
// neither drawn nor hit, so the front end costs a frame nothing, and a
// refresh rebuilds only the part its command names.
//
// Other windows of this front end plug into the same refresh path with
// SetUpdater.
//
// Ownership: every node and menu belongs to the root's tree; this object
// keeps plain pointers and must be destroyed before the root (the GUI object
// below does so).
//
// Threads: GUI thread only.

#include <functional>
#include <map>
#include <memory>

#include "commands/TVX_CommandHooks.h"

class TGui_Master;
class TGui_Node;
class TVX_LayerWindow;
class TVX_MainMenus;
class TVX_MapsNode;
class TVX_NewMapWindow;
class TVX_RenameWindow;
class TVX_ToolChoosers;
class TVX_ToolWindow;

class TVX_LegacyFrontEnd {
public:
    // Builds every part on `root` (the GL main window in the program).
    explicit TVX_LegacyFrontEnd(TGui_Master* root);
    ~TVX_LegacyFrontEnd();
    TVX_LegacyFrontEnd(const TVX_LegacyFrontEnd&) = delete;
    TVX_LegacyFrontEnd& operator=(const TVX_LegacyFrontEnd&) = delete;

    // Rebuilds the one part a refresh command names (nothing for a part
    // that does not exist).
    void Update(TVX_LegacyPart part);
    // Makes `update` what Update(part) runs for a part built elsewhere.
    void SetUpdater(TVX_LegacyPart part, std::function<void()> update);

    // The side-panel tab: 0 tools, 1 manager, 2 maps.
    int GetSidePanelTab() const { return sidePanelTab; }
    void SetSidePanelTab(int tab);

    // The rename hook's request: the comparison text is the item's own name
    // unless the OK command creates a new item.
    void ExecuteRename(TVX_Thingy* item, int okCommand, int cancelCommand, TVX_NameCheck check,
                       const std::string& title, const std::string& label);

    TGui_Master* Root() const { return root; }
    TGui_Node* Column() const { return column; }
    TVX_RenameWindow* RenameWindow() const { return renameWindow; }
    TVX_MainMenus* Menus() const { return menus.get(); }
    TVX_MapsNode* MapsNode() const { return mapsNode; }
    TVX_NewMapWindow* NewMapWindow() const { return newMapWindow; }
    TVX_ToolChoosers* ToolChoosers() const { return toolChoosers.get(); }
    TVX_ToolWindow* ToolWindow() const { return toolWindow; }
    TVX_LayerWindow* LayerWindow() const { return layerWindow; }

private:
    TGui_Master* root = nullptr;                 // not owned
    TGui_Node* column = nullptr;                 // the hidden right-hand column (the tree's)
    TVX_RenameWindow* renameWindow = nullptr;    // the tree's
    TVX_MapsNode* mapsNode = nullptr;            // the tree's
    TVX_NewMapWindow* newMapWindow = nullptr;    // the tree's
    TVX_ToolWindow* toolWindow = nullptr;        // the tree's
    TVX_LayerWindow* layerWindow = nullptr;      // the tree's
    std::unique_ptr<TVX_MainMenus> menus;
    std::unique_ptr<TVX_ToolChoosers> toolChoosers;
    std::map<TVX_LegacyPart, std::function<void()>> updaters;
    int sidePanelTab = 0;
};

// The front end of the running program; null before the main window exists.
TVX_LegacyFrontEnd* TVX_GetLegacyFrontEnd();

// Installs the front end's hooks and has the GUI object build the front end
// as soon as the GL main window exists. The composition root calls it after
// the window floor's hooks; calling it again reinstalls the same hooks.
void TVX_InstallLegacyFrontEnd();
