/*
 * Builds the menus, tool choosers, windows and column nodes on the GL main window's root and
 * routes refreshes and requests to them. Installation supplies a GUI factory whose object wraps
 * the window GUI and builds the front end right after that GUI's own windows. It also installs
 * hook callbacks that look the front end up at each call, so they may be installed before it
 * exists and then do nothing or return a default. A refresh tries the separately built windows
 * first, then the fixed parts in Update, then the functions registered with SetUpdater.
 */
#include "legacy/TVX_LegacyFrontEnd.h"

#include <algorithm>

#include "app/TVX_AppHooks.h"
#include "core/TVX_Thingy.h"
#include "glkit/TGui_EditField.h"
#include "glkit/TGui_Gauge.h"
#include "glkit/TGui_Master.h"
#include "legacy/TVX_LayerWindow.h"
#include "legacy/TVX_LegacyWindows.h"
#include "legacy/TVX_MainMenus.h"
#include "legacy/TVX_MapsNode.h"
#include "legacy/TVX_RenameWindow.h"
#include "legacy/TVX_ToolChoosers.h"
#include "legacy/TVX_ToolWindow.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_WindowGui.h"

namespace legacy_front_end {

// Set as the constructor's last step, so a part that asks for the front end while it is being
// built gets null.
TVX_LegacyFrontEnd* theFrontEnd = nullptr;

// OK commands that create the item the rename window names: the window then
// holds a placeholder, and no name counts as the item's own.
bool CreatesItem(int command)
{
    static constexpr int kCreating[] = {5003, 5004, 6001, 6004, 8001, 9002, 10002};
    return std::find(std::begin(kCreating), std::end(kCreating), command) != std::end(kCreating);
}

// The window front end's GUI object, and the legacy front end on its GL main
// window once that exists.
class LegacyGui final : public TVX_Gui {
public:
    LegacyGui() : inner(std::make_unique<TVX_WindowGui>()) {}
    // The front end goes first, while `inner` still exists, because its plain pointers lead into
    // the main window's tree.
    ~LegacyGui() override { frontEnd.reset(); }
    void InitializeRenderingWindow(const char* title) override { inner->InitializeRenderingWindow(title); }
    void LoadInterfaceGraphics() override { inner->LoadInterfaceGraphics(); }
    void CreateGuiWindows() override
    {
        inner->CreateGuiWindows();
        // Must follow the inner call, which is what creates the main window; without one no front
        // end is built and the hooks keep their defaults.
        if (TVX_MainWindow* window = TVX_GetMainWindow()) frontEnd = std::make_unique<TVX_LegacyFrontEnd>(window);
    }
    void Launch() override { inner->Launch(); }

private:
    std::unique_ptr<TVX_Gui> inner;
    std::unique_ptr<TVX_LegacyFrontEnd> frontEnd;
};

}  // namespace legacy_front_end

// Builds in dependency order: the column before the nodes placed in it, and the menus before the
// tool choosers, which receive a pointer to them.
TVX_LegacyFrontEnd::TVX_LegacyFrontEnd(TGui_Master* master) : root(master)
{
    column = root->AddNode("", 230, root->height);
    // Right-aligned: a root 1280 wide puts the column at 1050, and one narrower than 230 puts it
    // at 0 instead of at a negative x.
    column->x = std::max(0, root->width - 230);
    column->showName = false;
    column->Hide();
    menus = std::make_unique<TVX_MainMenus>(root);
    renameWindow = new TVX_RenameWindow(root);
    newMapWindow = new TVX_NewMapWindow(root);
    toolChoosers = std::make_unique<TVX_ToolChoosers>(root, column, menus.get());
    // Out of sight like the column: the viewports cover the canvas.
    toolChoosers->modeButtons->Hide();
    toolWindow = new TVX_ToolWindow(column);
    toolWindow->SetName("Tool Window", false);
    AddToolParametersToNode(toolWindow, true);
    mapsNode = new TVX_MapsNode(column);
    mapsNode->Update();
    layerWindow = new TVX_LayerWindow(column);
    layerWindow->Update();
    SetSidePanelTab(0);
    legacy_front_end::theFrontEnd = this;
}

TVX_LegacyFrontEnd::~TVX_LegacyFrontEnd()
{
    // Clears the pointer only if it still refers to this object; if a second front end is built
    // before the first is destroyed, the newer one stays registered.
    if (legacy_front_end::theFrontEnd == this) legacy_front_end::theFrontEnd = nullptr;
}

TVX_LegacyFrontEnd* TVX_GetLegacyFrontEnd() { return legacy_front_end::theFrontEnd; }

void TVX_LegacyFrontEnd::SetUpdater(TVX_LegacyPart part, std::function<void()> update)
{
    // A later call replaces the earlier function, and an empty one disables the part. Parts named
    // in Update's switch return before this map is read.
    updaters[part] = std::move(update);
}

void TVX_LegacyFrontEnd::SetSidePanelTab(int tab)
{
    // Every value is stored, but only 0 and 2 show a node: tab 1 hides both the tool window and
    // the maps node. The layer window is not affected by the tab.
    sidePanelTab = tab;
    for (auto [node, shownOn] : {std::pair<TGui_Node*, int>{toolWindow, 0}, {mapsNode, 2}}) {
        if (!node) continue;
        if (tab == shownOn)
            node->Show();
        else
            node->Hide();
    }
}

void TVX_LegacyFrontEnd::Update(TVX_LegacyPart part)
{
    using P = TVX_LegacyPart;
    switch (part) {
    case P::MorphMenu: menus->UpdateMorphMenu(); return;
    case P::SelectionMenu: menus->UpdateSelectionMenu(true); return;
    case P::ObjectsMenu: menus->UpdateObjectsMenu(); return;
    case P::GroupMenu: menus->UpdateGroupMenu(); return;
    case P::MaterialMenu: menus->UpdateMaterialMenu(); return;
    case P::MapsMenu: menus->UpdateMapsMenu(); return;
    case P::LayersMenu: menus->UpdateLayersMenu(); return;
    case P::ViewportMenu: menus->SetupViewportMenu(); return;
    case P::MainMenu: menus->UpdateMainMenu(); return;
    case P::EditMenu: menus->SetupEditMenu(); return;
    case P::ModeButtons: toolChoosers->UpdateModeButtons(); return;
    case P::MainTabs: toolChoosers->UpdateMainTabs(); return;
    case P::ToolNode: AddToolParametersToNode(toolWindow, true); return;
    case P::MapsNode: mapsNode->Update(); return;
    case P::LayerWindow: layerWindow->Update(); return;
    default: break;
    }
    // Reached just for parts without a case above; a part with no registered function is ignored.
    const auto found = updaters.find(part);
    if (found != updaters.end() && found->second) found->second();
}

void TVX_LegacyFrontEnd::ExecuteRename(TVX_Thingy* item, int okCommand, int cancelCommand, TVX_NameCheck check,
                                       const std::string& title, const std::string& label)
{
    // A null item or a creating command such as 5003 compares against "", so a placeholder's name
    // is not taken for the item's current one.
    const char* comparison = item && !legacy_front_end::CreatesItem(okCommand) ? item->GetName() : "";
    // Commands of 0 or below become -1, and an empty title or label is passed as null.
    renameWindow->Execute(item, comparison, okCommand > 0 ? okCommand : -1, cancelCommand > 0 ? cancelCommand : -1,
                          check, title.empty() ? nullptr : title.c_str(), label.empty() ? nullptr : label.c_str());
}

void TVX_InstallLegacyFrontEnd()
{
    TVX_AssignCreateGui([](TVX_Application*) -> std::unique_ptr<TVX_Gui> {
        return std::make_unique<legacy_front_end::LegacyGui>();
    });
    TVX_CommandHooks& hooks = TVX_FrontEnd();
    hooks.ExecuteRename.Install([](TVX_Thingy* item, int ok, int cancel, TVX_NameCheck check, const std::string& title,
                                   const std::string& label) {
        if (TVX_LegacyFrontEnd* frontEnd = TVX_GetLegacyFrontEnd())
            frontEnd->ExecuteRename(item, ok, cancel, check, title, label);
    });
    hooks.RenameText.Install([]() -> std::string {
        TVX_LegacyFrontEnd* frontEnd = TVX_GetLegacyFrontEnd();
        return frontEnd ? frontEnd->RenameWindow()->GetText() : std::string();
    });
    hooks.GetSidePanelTab.Install([] {
        TVX_LegacyFrontEnd* frontEnd = TVX_GetLegacyFrontEnd();
        return frontEnd ? frontEnd->GetSidePanelTab() : 0;
    });
    hooks.SetSidePanelTab.Install([](int tab) {
        if (TVX_LegacyFrontEnd* frontEnd = TVX_GetLegacyFrontEnd()) frontEnd->SetSidePanelTab(tab);
    });
    // The dialogs and nodes built beside the main window answer their own
    // parts; the rest are the main window's.
    hooks.Update.Install([](TVX_LegacyPart part) {
        // A true result ends the refresh here. False also covers a window that is not built, and
        // the part then goes on to Update.
        if (TVX_UpdateLegacyWindowPart(part)) return;
        if (TVX_LegacyFrontEnd* frontEnd = TVX_GetLegacyFrontEnd()) frontEnd->Update(part);
    });
    hooks.ExecuteNewMapWindow.Install([](TKZMMaterialMapSource* resized) {
        TVX_LegacyFrontEnd* frontEnd = TVX_GetLegacyFrontEnd();
        if (!frontEnd) return;
        TVX_NewMapWindow* window = frontEnd->NewMapWindow();
        // Both fields are set on each call, so a null map also clears the map a previous resize
        // left behind. They must be in place before Execute.
        window->mode = resized ? 1 : 0;
        window->map = resized;
        window->Execute();
    });
    hooks.HideNewMapWindow.Install([] {
        if (TVX_LegacyFrontEnd* frontEnd = TVX_GetLegacyFrontEnd()) frontEnd->NewMapWindow()->Hide();
    });
    // Returns false and leaves both outputs untouched when there is no front end.
    hooks.NewMapSize.Install([](float& width, float& height) {
        TVX_LegacyFrontEnd* frontEnd = TVX_GetLegacyFrontEnd();
        if (!frontEnd) return false;
        width = frontEnd->NewMapWindow()->widthField->gauge->GetValue();
        height = frontEnd->NewMapWindow()->heightField->gauge->GetValue();
        return true;
    });
}
