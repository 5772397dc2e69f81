/*
 * Connects the menu frame and its panels to the rest of the program. InstallPanelHooks registers a
 * maker for each menu and action panel, hands the window code the host object that owns access to
 * the frame, and fills the front end's hooks, so that commands reach the frame without knowing its
 * class. Makers run later, when a panel is wanted; the one for a selected manager item picks its
 * panel from a table. InstallManagerTreeSections separately supplies the groups that the manager
 * tree shows for presets and hotkeys.
 */
#include "panels/TVX_InstallPanels.h"

// wx/weakref.h uses std::is_base_of without including its header.
#include <type_traits>

#include <wx/weakref.h>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_MaterialManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "app/TVX_WorkerManager.h"
#include "commands/TVX_CommandHooks.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_TreeGroup.h"
#include "panels/TVX_BrushControlPanels.h"
#include "panels/TVX_FileMenuPanels.h"
#include "panels/TVX_ImageMapPanels.h"
#include "panels/TVX_MaterialPanels.h"
#include "panels/TVX_PanelFactories.h"
#include "panels/TVX_PreferencesPanels.h"
#include "panels/TVX_PresetPanels.h"
#include "panels/TVX_ResizeImageMapPanel.h"
#include "panels/TVX_SceneItemPanels.h"
#include "panels/TVX_SelectionPanel.h"
#include "panels/TVX_ToolListPanel.h"
#include "panels/TVX_ToolOptionPanels.h"
#include "panels/TVX_ViewportPanels.h"
#include "panels/TVX_WX_ManagerTree.h"
#include "panels/TVX_WX_ToolPanel.h"
#include "panels/TVX_WX_MenuFrame.h"
#include "render/raster/TVX_Layer.h"
#include "scene/TVX_MapLayer.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SelectionUnion.h"
#include "tools/brushstate/TVX_BrushTilePreset.h"
#include "tools/presets/TVX_HotkeyManager.h"
#include "tools/presets/TVX_PresetManager.h"
#include "tools/presets/TVX_ToolPreset.h"
#include "tools/presets/TVX_ViewportPresetB.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WindowServices.h"

namespace TVX::GUI {

namespace install_panels {

// The window's menu-frame service: the one frame, re-created on request.
class MenuFrameHost final : public TVX_HostMenuFrame {
public:
    void CreateMenuFrame(wxWindow* mainWindow) override
    {
        if (!mainWindow) return;
        // The old frame's pointer and visibility are taken first, because the assignment below
        // makes the weak reference point to the new frame.
        MenuFrame* old = frame.get();
        const bool wasShown = old && old->IsShown();
        const wxPoint origin = mainWindow->ClientToScreen(wxPoint(0, 0));
        // Placed relative to the main window's client area in screen coordinates: with its corner
        // at (100, 50) the frame opens at (115, 86).
        frame = new MenuFrame(mainWindow, wxPoint(origin.x + 15, origin.y + 36),
                              wxSize(kMenuFrameWidth, kMenuFrameHeight));
        SetFontHeight(frame.get(), 15);
        // The old frame is given up only after the new one is in place, so calls through the host
        // already reach the new frame. The application disposes of the old one if there is an
        // application, otherwise wxWidgets does.
        if (old) {
            if (TVX_WX_App* app = GetTVXApp())
                app->StageWindowForDeletion(old);
            else
                old->Destroy();
        }
        // Visibility carries over from the old frame. On the first creation there is none, so
        // nothing is shown here and ShowMenuFrame has to be called.
        if (wasShown) frame->Show(true);
    }
    bool MenuFrameShown() override { return frame && frame->IsShown(); }
    wxWindow* Window() override { return frame.get(); }
    void ShowMenuFrame(bool show) override
    {
        if (frame) frame->Show(show);
    }
    void UpdateMenuFrame() override
    {
        if (!frame) return;
        frame->UpdateMainMenu();
        frame->UpdateActionPanel();
    }
    void UpdateActionPanel() override
    {
        if (frame) frame->UpdateActionPanel();
    }
    void ResetCentering() override
    {
        if (frame) frame->ResetCentering();
    }
    void RaiseIfShown() override
    {
        // A hidden frame is left alone, so this call cannot take the focus away for a window the
        // user does not see.
        if (!frame || !frame->IsShown()) return;
        frame->SetFocus();
        frame->Raise();
    }

    // The reference turns null by itself when the toolkit destroys the frame, which is why the
    // methods test it before use.
    wxWeakRef<MenuFrame> frame;  // owned by the toolkit (a child of the main window)
};

// TVX_AssignHostMenuFrame is given this object's address, so it has static storage and outlives
// the windows.
MenuFrameHost host;

// Works for panels that can be built from the parent alone. Panels that need more, such as
// SelectionPanel with its flag or ToolListPanel with its list, are registered with a maker of
// their own. The panel is a child window, so its parent deletes it.
template <class Panel>
void SecondaryMenu(int id)
{
    SetSecondaryMenuMaker(id, [](wxWindow* parent) -> BaseWindowUtilitiesPanel* { return new Panel(parent); });
}

template <class Panel>
void ActionPanel(int mode)
{
    SetActionPanelMaker(mode, [](wxWindow* parent) -> BaseWindowUtilitiesPanel* { return new Panel(parent); });
}

// The panel of a scene item selected in the manager: the first row whose
// type the item has, or whose tree holds the item when it is a folder.
struct ItemRow {
    bool (*isType)(TVX_Thingy* item);
    TVX_Thingy* (*tree)(TVX_WorkerManager& hub);  // null: no folder case
    BaseWindowUtilitiesPanel* (*make)(wxWindow* parent);
};

// Also true for classes derived from T, so a row for a derived class must stand above the row for
// its base, or the base's panel would be chosen.
template <class T>
bool Is(TVX_Thingy* item)
{
    return dynamic_cast<T*>(item) != nullptr;
}

template <class Panel>
BaseWindowUtilitiesPanel* Make(wxWindow* parent)
{
    return new Panel(parent);
}

// The order matters, as the first matching row wins. Each tree function checks its manager and
// returns null without one, which matches no folder because a folder's root is never null.
const ItemRow kItemRows[] = {
    {Is<TVX_Object>, [](TVX_WorkerManager& hub) -> TVX_Thingy* {
         return hub.ObjectManager() ? hub.ObjectManager()->GetObjectTree() : nullptr;
     }, Make<ObjectPanel>},
    {Is<TVX_MorphUnion>, [](TVX_WorkerManager& hub) -> TVX_Thingy* {
         return hub.MorphManager() ? hub.MorphManager()->GetMorphUnions() : nullptr;
     }, Make<MorphPanel>},
    {Is<TVX_SelectionUnion>, [](TVX_WorkerManager& hub) -> TVX_Thingy* {
         return hub.SelectionManager() ? hub.SelectionManager()->GetSelectionPresets() : nullptr;
     }, [](wxWindow* parent) -> BaseWindowUtilitiesPanel* { return new SelectionPanel(parent, false); }},
    {Is<TKZMMaterial>, [](TVX_WorkerManager& hub) -> TVX_Thingy* {
         return hub.MaterialManager() ? hub.MaterialManager()->GetMaterialTree() : nullptr;
     }, Make<MaterialPanel>},
    {Is<TKZMMaterialChannel>, nullptr, Make<MaterialChannelPanel>},
    {Is<TVX_Layer>, [](TVX_WorkerManager& hub) -> TVX_Thingy* {
         return hub.LayerManager() ? hub.LayerManager()->GetDisplayGroupTree() : nullptr;
     }, Make<DisplayGroupPanel>},
    {Is<TKZMMaterialMapSource>, [](TVX_WorkerManager& hub) -> TVX_Thingy* {
         return hub.MapManager() ? hub.MapManager()->GetMapTree() : nullptr;
     }, Make<ImageMapPanel>},
    {Is<TVX_MapLayer>, [](TVX_WorkerManager& hub) -> TVX_Thingy* {
         return hub.MapManager() ? hub.MapManager()->GetMapLayerGroup() : nullptr;
     }, Make<ImageMapLayerPanel>},
    {Is<TKZMGroup2>, [](TVX_WorkerManager& hub) -> TVX_Thingy* {
         return hub.UtilityManager() ? hub.UtilityManager()->GetGroupTree() : nullptr;
     }, Make<GroupPanel>},
    {Is<HotkeyInfo>, [](TVX_WorkerManager& hub) -> TVX_Thingy* {
         return hub.HotkeyManager() ? hub.HotkeyManager()->GetManagerGroup() : nullptr;
     }, Make<HotkeyPanel>},
    {Is<TVX_ToolPreset>, [](TVX_WorkerManager& hub) -> TVX_Thingy* {
         return hub.PresetManager() ? hub.PresetManager()->ToolPresets() : nullptr;
     }, Make<ToolPresetPanel>},
    {Is<TVX_ViewportPresetB>, [](TVX_WorkerManager& hub) -> TVX_Thingy* {
         return hub.PresetManager() ? hub.PresetManager()->ViewportPresets() : nullptr;
     }, Make<ViewportPresetPanel>},
    {Is<TVX_BrushTilePreset>, [](TVX_WorkerManager& hub) -> TVX_Thingy* {
         return hub.PresetManager() ? hub.PresetManager()->BrushTilePresets() : nullptr;
     }, Make<BrushTilePresetPanel>},
};

BaseWindowUtilitiesPanel* ItemPanel(wxWindow* parent)
{
    int items = 0, folders = 0, total = 0;
    // The three counts are required by the call but not used here; only the first selected item
    // decides the panel.
    TVX_Thingy* item = MenuFrame::GetFirstThingySelectedInManager(items, folders, total);
    TVX_WorkerManager* hub = TVX_Hub();
    if (!item || !hub) return nullptr;
    // A folder's top group names its tree.
    TVX_Thingy* root = nullptr;
    if (auto* folder = dynamic_cast<TVX_TreeGroup*>(item)) {
        // Climbs from the selected folder to the group that has no parent. A folder two levels
        // down in the material tree ends at the material tree itself, so it gets the same panel as
        // a folder at the top.
        TVX_TreeGroup* top = folder;
        while (TVX_TreeGroup* up = top->GetParent()) top = up;
        root = top;
    }
    // A row is tried by type first and by tree second. A map source matches its row by type, while
    // a folder among the maps matches the same row because its root equals GetMapTree(); both get
    // an ImageMapPanel. With no match the result is null, so callers must accept having no panel.
    for (const ItemRow& row : kItemRows) {
        if (row.isType(item)) return row.make(parent);
        if (root && row.tree && row.tree(*hub) == root) return row.make(parent);
    }
    return nullptr;
}

}  // namespace install_panels

// Null before the first CreateMenuFrame and again once the toolkit has destroyed the frame;
// callers have to test it.
MenuFrame* GetMenuFrame() { return install_panels::host.frame.get(); }

void ShowSecondaryMenu(int id)
{
    // With a frame, the change goes through its setter. Without one only the static mode is
    // written, so the choice is kept although there is nothing to rebuild.
    if (MenuFrame* frame = GetMenuFrame())
        frame->SetSecondaryMenu(static_cast<eMenuID>(id));
    else
        MenuFrame::secondaryPanelMode = static_cast<eMenuID>(id);
}

void ShowActionPanelMode(int mode)
{
    // The same two cases as in ShowSecondaryMenu, applied to the action panel's mode.
    if (MenuFrame* frame = GetMenuFrame())
        frame->SetActionPanelMode(static_cast<eActionPanelMode>(mode));
    else
        MenuFrame::actionPanelMode = static_cast<eActionPanelMode>(mode);
}

void RegisterMenuPanels()
{
    using namespace install_panels;
    SecondaryMenu<FileMenuPanel>(eMenuID_File);
    SecondaryMenu<EditMenuPanel>(eMenuID_Edit);
    SecondaryMenu<ViewportMenuPanel>(eMenuID_Viewport);
    SecondaryMenu<HelpMenuPanel>(eMenuID_Help);
    // Covers the tool categories as one run of consecutive IDs, so a new category has to be placed
    // between these two ends. The ID is captured by value, since the maker runs long after the
    // loop has ended. The list is looked up at that time, and a menu without a list gets no panel.
    for (int id = eMenuID_Navigation; id <= eMenuID_MoreTools; ++id)
        SetSecondaryMenuMaker(id, [id](wxWindow* parent) -> BaseWindowUtilitiesPanel* {
            TVX_ToolList* list = ToolListForMenu(id);
            return list ? new ToolListPanel(parent, list) : nullptr;
        });
    SecondaryMenu<ManagerTreePanel>(eMenuID_Manager);
    SecondaryMenu<BrushControlPanel>(eMenuID_BrushControl);
    SecondaryMenu<AdditionalToolOptionsPanel>(eMenuID_AdditionalToolOptions);
    SecondaryMenu<PreferencesPanel>(eMenuID_Preferences);

    SetActionPanelMaker(eActionPanel_SelectedManagerItem, ItemPanel);
    // One class serves both modes. The mode is set before the panel is handed over, so whoever
    // fills it finds the right one already in place.
    for (const bool newMap : {true, false})
        SetActionPanelMaker(newMap ? eActionPanel_NewImageMap : eActionPanel_ResizeImageMap,
                            [newMap](wxWindow* parent) -> BaseWindowUtilitiesPanel* {
                                auto* panel = new ResizeImageMapPanel(parent);
                                panel->SetMode(newMap ? eResizeImageMapPanel_New : eResizeImageMapPanel_Resize);
                                return panel;
                            });
    ActionPanel<ViewportConfigurationMenuPanel>(eActionPanel_ViewportConfiguration);
    ActionPanel<ViewportDisplayMenuPanel>(eActionPanel_ViewportDisplayMode);
    ActionPanel<ViewportShadingMenuPanel>(eActionPanel_ViewportShadingOptions);
    ActionPanel<ViewportFramingMenuPanel>(eActionPanel_ViewportFramingOptions);
    ActionPanel<ViewportGeneralMenuPanel>(eActionPanel_ViewportGeneralOptions);
    ActionPanel<ViewportRenderMenuPanel>(eActionPanel_ViewportRenderOptions);
    ActionPanel<ControlToolPanel>(eActionPanel_Control);
    ActionPanel<SymmetryPanel>(eActionPanel_Symmetry);
    ActionPanel<TabletPanel>(eActionPanel_Tablet);
    ActionPanel<MouseWheelPanel>(eActionPanel_MouseWheel);
    ActionPanel<PaintChannelsPanel>(eActionPanel_PaintChannels);
    // The flag is true here and false for a selection preset in the item table, so the two uses of
    // SelectionPanel must stay distinct.
    SetActionPanelMaker(eActionPanel_Selection,
                        [](wxWindow* parent) -> BaseWindowUtilitiesPanel* { return new SelectionPanel(parent, true); });
}

void InstallManagerTreeSections()
{
    // Turns a member function of the preset manager into a section source. The manager is looked
    // up at each call, not at installation, so a source can be installed before the manager
    // exists; until then it yields null.
    const auto preset = [](TVX_TopTreeGroup* (TVX_PresetManager::*group)()) {
        return [group]() -> TVX_TreeGroup* {
            TVX_PresetManager* presets = TVX_Hub() ? TVX_Hub()->PresetManager() : nullptr;
            return presets ? (presets->*group)() : nullptr;
        };
    };
    SetManagerTreeSectionSource(ManagerTreeSection::BrushTilePresets, preset(&TVX_PresetManager::BrushTilePresets));
    SetManagerTreeSectionSource(ManagerTreeSection::ViewportPresets, preset(&TVX_PresetManager::ViewportPresets));
    SetManagerTreeSectionSource(ManagerTreeSection::ToolPresets, preset(&TVX_PresetManager::ToolPresets));
    SetManagerTreeSectionSource(ManagerTreeSection::Hotkeys, []() -> TVX_TreeGroup* {
        TVX_HotkeyManager* hotkeys = TVX_Hub() ? TVX_Hub()->HotkeyManager() : nullptr;
        if (!hotkeys) return nullptr;
        // The group is brought up to date before it is handed out, so the order of these two calls
        // must stay.
        hotkeys->UpdateManagerGroup();
        return hotkeys->GetManagerGroup();
    });
}

void InstallPanelHooks()
{
    using namespace install_panels;
    // The makers are registered before the host and the hooks are in place, so a request that
    // arrives through a hook finds its panel maker.
    RegisterMenuPanels();
    SetMiniBrushTipMaker([](wxWindow* parent) -> wxPanel* { return new MiniBrushTipPanel(parent); });
    TVX_AssignHostMenuFrame(&host);
    TVX_CommandHooks& frontEnd = TVX_FrontEnd();
    frontEnd.SetSecondaryMenu.Install(ShowSecondaryMenu);
    frontEnd.SetActionPanelMode.Install(ShowActionPanelMode);
    // This hook and several below follow one pattern: the application handles the request if it
    // exists, otherwise the host acts on the frame directly.
    frontEnd.ShowMenuFrame.Install([] {
        if (TVX_WX_App* app = GetTVXApp())
            app->ShowMenuFrame();
        else
            host.ShowMenuFrame(true);
    });
    frontEnd.ToggleMenuFrame.Install([] {
        if (TVX_WX_App* app = GetTVXApp())
            app->ToggleMenuFrame();
        else
            host.ShowMenuFrame(!host.MenuFrameShown());
    });
    frontEnd.MenuFrameShown.Install([] { return host.MenuFrameShown(); });
    frontEnd.HideMenuFrame.Install([] { host.ShowMenuFrame(false); });
    frontEnd.ResetMenuFrameCentering.Install([] { host.ResetCentering(); });
    frontEnd.SetMorphStrengthSpinnerLimit.Install(SetMorphStrengthSpinnerLimit);
    // Without an application the refresh is limited to the menu frame, that is, its main menu and
    // action panel.
    frontEnd.UpdateWholeInterface.Install([] {
        if (TVX_WX_App* app = GetTVXApp())
            app->UpdateWholeInterface();
        else
            host.UpdateMenuFrame();
    });
    frontEnd.UpdateActionPanel.Install([] {
        if (TVX_WX_App* app = GetTVXApp())
            app->UpdateActionPanel();
        else
            host.UpdateActionPanel();
    });
    // At start the frame shows the current tool's category and its panel.
    frontEnd.ReadyToStartApplication.Install([] {
        // The static modes are written before the application is told to start, so that its
        // start-up code already sees them. A tool without a category gives eMenuID_None, and the
        // secondary menu then keeps its current mode.
        const eMenuID category = GetMenuIDFromCurrentTool();
        if (category != eMenuID_None) MenuFrame::secondaryPanelMode = category;
        MenuFrame::actionPanelMode = eActionPanel_CurrentTool;
        if (TVX_WX_App* app = GetTVXApp()) app->OnReadyToStartApplication();
    });
}

}  // namespace TVX::GUI
