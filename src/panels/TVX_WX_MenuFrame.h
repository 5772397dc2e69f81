#pragma once
// TVX::GUI::MenuFrame: the floating window "Tarvix Menu" through which the
// user reaches every command, tool, option and scene item. Three regions
// side by side: the main menu column (one entry per menu), the secondary
// menu chosen there, and the action panel (the current tool's options, a
// scene item's panel, an import or export dialog...). Which secondary menu
// and which action panel are shown are two process-wide values, so every
// panel can read them to highlight its own entries.
//
// The frame knows no panel class: it asks the makers table
// (TVX_PanelFactories.h) for the panel of a secondary menu id or an action
// panel mode, and makes nothing where none is registered. Regions are
// rebuilt, never patched: the old children are staged for deletion by the
// application's idle timer and new panels are made from the managers' state.
//
// Hiding keeps the frame and its contents: the toolkit hides it and the next
// show puts it back where it was (or centres it over the main window when
// centring was asked for or the rescale option is on). The close box only
// hides it; it lives until the main window goes.
//
// Threads: the GUI thread.

#include <cstdint>
#include <string>

#include <wx/frame.h>

#include "window/TVX_WidgetBuilders.h"

class TVX_Thingy;
class TVX_ToolList;
class wxPanel;

namespace TVX::GUI {

// The secondary menu (MenuFrame::secondaryPanelMode). The names follow the
// commands "OnSelectSecondaryMenu_<name>".
enum eMenuID : int32_t {
    eMenuID_None = 1000,
    eMenuID_File = 1001,
    eMenuID_Edit = 1002,
    eMenuID_Viewport = 1003,
    eMenuID_Help = 1004,
    eMenuID_Navigation = 1005,
    eMenuID_Transforms = 1006,
    eMenuID_PaintBrushes = 1007,
    eMenuID_Deformers = 1008,
    eMenuID_Selection = 1009,
    eMenuID_MoreTools = 1010,
    eMenuID_Manager = 1011,
    eMenuID_BrushControl = 1012,
    eMenuID_AdditionalToolOptions = 1013,
    eMenuID_Preferences = 1014,
};

// The action panel (MenuFrame::actionPanelMode).
enum eActionPanelMode : int32_t {
    eActionPanel_Blank = 0,
    eActionPanel_CurrentTool = 1,
    eActionPanel_SelectedManagerItem = 2,
    eActionPanel_NewImageMap = 3,
    eActionPanel_ResizeImageMap = 4,
    eActionPanel_ViewportConfiguration = 5,
    eActionPanel_ViewportDisplayMode = 6,
    eActionPanel_ViewportShadingOptions = 7,
    eActionPanel_ViewportFramingOptions = 8,
    eActionPanel_ViewportGeneralOptions = 9,
    eActionPanel_ViewportRenderOptions = 10,
    eActionPanel_ImportOptions = 11,
    eActionPanel_ExportOptions = 12,
    eActionPanel_Control = 13,
    eActionPanel_Symmetry = 14,
    eActionPanel_Tablet = 15,
    eActionPanel_MouseWheel = 16,
    eActionPanel_PaintChannels = 17,
    eActionPanel_EditObjects = 18,
    eActionPanel_Selection = 19,
    eActionPanel_EditMorphs = 20,
    eActionPanel_EditMaps = 21,
    eActionPanel_EditMapLayers = 22,
    eActionPanel_EditDisplayGroups = 23,
    eActionPanel_EditMaterials = 24,
    eActionPanel_EditGroups = 25,
};

// Region colours, red, green, blue, 255: A the action panel (and the
// highlight of a secondary menu's entry), B the secondary menu (and the
// highlight of a main-column entry), C the main column.
extern const unsigned char menuColorA[4];
extern const unsigned char menuColorB[4];
extern const unsigned char menuColorC[4];
// The backgrounds of the three regions in order: C, B, A.
extern const unsigned char* const menuColors[3];

// The region sizes: x 0 / 192 / 461, widths 192 / 269 / 308, height 468.
inline constexpr int kMenuFrameRegionWidths[3] = {192, 269, 308};
inline constexpr int kMenuFrameRegionHeight = 468;
inline constexpr int kMenuFrameWidth = 770;
inline constexpr int kMenuFrameHeight = 468;

// The secondary menu of the tool list holding the current tool (1005 to
// 1010); eMenuID_None without a current tool or when no list holds it.
eMenuID GetMenuIDFromCurrentTool();
// The tool manager's list shown by a tool-list menu id (1005 to 1010); null
// for another id or without a tool manager.
TVX_ToolList* ToolListForMenu(int menuID);

class MenuFrame : public wxFrame, public BaseWindowUtilities {
public:
    // The frame with its three regions, hidden. The style and the window
    // alpha follow the application's rescale and semi-transparent options
    // as they are now; changing either re-creates the frame.
    MenuFrame(wxWindow* parent, const wxPoint& position, const wxSize& size);
    ~MenuFrame() override;

    // Show(false) hides (keeping the position); Show(true) shows, centred
    // over the parent when centring is due. Always true.
    bool Show(bool show = true) override;
    // Shown by the toolkit and not hidden by Show(false).
    bool IsShown() const override;
    void PsuedoShow();
    void PsuedoHide();
    bool IsPsuedoHidden() const;
    void ResetCentering() { centreOnNextShow = true; }

    // Rebuilds the main column, then the secondary menu.
    void UpdateMainMenu();
    void UpdateSecondaryMenu();
    void UpdateActionPanel();
    // Each freezes drawing, stores the value and rebuilds what shows it.
    void SetSecondaryMenu(eMenuID id);
    void SetActionPanelMode(eActionPanelMode mode);
    // False under the Manager menu: the tree is not rebuilt when only the action panel changes.
    bool NeedToUpdateSecondaryMenuOnSettingActionPanel() const;
    eMenuID SecondaryMenu() const { return secondaryPanelMode; }
    // The panel of the current mode, made as a child of `parent`; null for none.
    BaseWindowUtilitiesPanel* GetActionPanel(wxWindow* parent);
    // The first item of the manager panel's selection that still resolves;
    // adds the resolved items (folders and others) to the counters.
    static TVX_Thingy* GetFirstThingySelectedInManager(int& items, int& folders, int& total);
    void CreateToolCatagory(TVX_ToolList* list, eMenuID id, const std::string& command);

    // Region 0 the main column, 1 the secondary menu, 2 the action panel.
    wxPanel* Region(int index) const { return panels[index]; }

    static eActionPanelMode actionPanelMode;  // 0 at start
    static eMenuID secondaryPanelMode;        // 1000 at start

private:
    void InitializeMenuPanels();
    void StageRegion(int index);
    void OnShow(wxShowEvent& event);
    void OnClose(wxCloseEvent& event);

    wxPanel* panels[3] = {};      // owned by the toolkit as children
    bool pseudoHidden = false;    // hidden by Show(false)
    int savedX = 0, savedY = 0;   // the position before hiding
    bool centreOnNextShow = true;
    unsigned char windowAlpha = 255;
};

}  // namespace TVX::GUI
