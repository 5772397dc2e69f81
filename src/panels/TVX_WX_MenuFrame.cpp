/*
 * Runs a floating menu window made of three fixed regions side by side: the main column, a
 * secondary menu and an action panel. Two static modes say which panel the second and third
 * regions show; the setters store a mode and then rebuild the regions that depend on it. A rebuild
 * first stages a region's old children for deletion, then creates new widgets in the same wxPanel.
 * The window is hidden and shown again, not destroyed, with a flag and a saved position carrying
 * its state between the two. Tool categories get their captions from the tool manager's lists, or
 * from language texts when there is no manager.
 */
#include "panels/TVX_WX_MenuFrame.h"

#include <wx/panel.h>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_UtilityManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/TKZMLanguage.h"
#include "core/TKZMThingy.h"
#include "core/TVX_Thingy.h"
#include "mesh/TVX_TreeGroup.h"
#include "panels/TVX_PanelFactories.h"
#include "tools/TVX_ToolList.h"
#include "tools/TVX_ToolManager.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WX_MainWindow.h"

namespace TVX::GUI {

const unsigned char menuColorA[4] = {253, 230, 177, 255};
const unsigned char menuColorB[4] = {234, 253, 175, 255};
const unsigned char menuColorC[4] = {174, 254, 204, 255};
// Indexed by region and listed in reverse: region 0 gets menuColorC and region 2 gets menuColorA.
// InitializeMenuPanels uses the first three bytes of each.
const unsigned char* const menuColors[3] = {menuColorC, menuColorB, menuColorA};

// Both modes are static, so they outlive a frame and a newly created one continues with the same
// panels.
eActionPanelMode MenuFrame::actionPanelMode = eActionPanel_Blank;
eMenuID MenuFrame::secondaryPanelMode = eMenuID_None;

namespace menu_frame {

// Out of 255, so about 90 percent opaque.
constexpr int kAlphaSemiTransparent = 230;
constexpr int kBold = 92;

// A main-column entry: its id, command suffix and caption text (hint = caption + 1).
struct MenuRow {
    eMenuID id;
    const char* command;
    int caption;
};
constexpr MenuRow kFile = {eMenuID_File, "OnSelectSecondaryMenu_File", 1};
constexpr MenuRow kEdit = {eMenuID_Edit, "OnSelectSecondaryMenu_Edit", 13};
constexpr MenuRow kViewports = {eMenuID_Viewport, "OnSelectSecondaryMenu_Viewport", 51};
constexpr MenuRow kHelp = {eMenuID_Help, "OnSelectSecondaryMenu_Help", 69};
constexpr MenuRow kManager = {eMenuID_Manager, "OnSelectSecondaryMenu_Manager", 883};
constexpr MenuRow kBrushTip = {eMenuID_BrushControl, "OnSelectSecondaryMenu_BrushControl", 1710};
constexpr MenuRow kToolControl = {eMenuID_AdditionalToolOptions, "OnSelectSecondaryMenu_AdditionalToolOptions", 1715};
constexpr MenuRow kPreferences = {eMenuID_Preferences, "OnSelectSecondaryMenu_Preferences", 1761};

// The tool categories of the column: id, command and the caption text of
// the list (used for its name while there is no tool manager).
constexpr MenuRow kNavigation = {eMenuID_Navigation, "OnSelectSecondaryMenu_Navigation", 1558};
constexpr MenuRow kSelection = {eMenuID_Selection, "OnSelectSecondaryMenu_Selection", 35};
constexpr MenuRow kPaint = {eMenuID_PaintBrushes, "OnSelectSecondaryMenu_PaintBrushes", 1562};
constexpr MenuRow kDeformers = {eMenuID_Deformers, "OnSelectSecondaryMenu_Deformers", 37};
constexpr MenuRow kMoreTools = {eMenuID_MoreTools, "OnSelectSecondaryMenu_MoreTools", 1403};

// The hint is the text right after the caption, so kEdit uses 13 and 14. The highlight is worked
// out as the entry is created, which is why a change of secondaryPanelMode needs the column
// rebuilt.
void Entry(BaseWindowUtilities& builder, const MenuRow& row)
{
    builder.MenuEntry(Lang.GetText(row.caption), Lang.GetText(row.caption + 1), menuColorB,
                      MenuFrame::secondaryPanelMode == row.id, row.command, true);
}

void Freeze()
{
    if (TVX_WX_App* app = GetTVXApp()) app->FreezeInterfaceDrawing();
}

}  // namespace menu_frame

// Null means either no tool manager or an ID without a tool list; callers must cope with both.
TVX_ToolList* ToolListForMenu(int menuID)
{
    TVX_ToolManager* tools = TVX_GetToolManager();
    if (!tools) return nullptr;
    switch (menuID) {
    case eMenuID_Navigation: return tools->navigationTools;
    case eMenuID_Transforms: return tools->transformTools;
    case eMenuID_PaintBrushes: return tools->paintTools;
    case eMenuID_Deformers: return tools->deformationTools;
    case eMenuID_Selection: return tools->selectionTools;
    case eMenuID_MoreTools: return tools->utilityTools;
    default: return nullptr;
    }
}

eMenuID GetMenuIDFromCurrentTool()
{
    TVX_ToolManager* tools = TVX_GetToolManager();
    if (!tools || !tools->currentTool) return eMenuID_None;
    // Relies on the tool categories lying between these two enumerators. IDs in the range without
    // a list are skipped by the null test in the inner loop, and the first list holding the
    // current tool wins.
    for (int id = eMenuID_Navigation; id <= eMenuID_MoreTools; ++id) {
        TVX_ToolList* list = ToolListForMenu(id);
        for (int i = 0; list && i < list->Count(); ++i)
            if ((*list)[i] == tools->currentTool) return static_cast<eMenuID>(id);
    }
    return eMenuID_None;
}

MenuFrame::MenuFrame(wxWindow* parent, const wxPoint& position, const wxSize& size)
{
    // The base frame is default-constructed and built later by Create, which leaves room to choose
    // the style from the application's settings first.
    TVX_WX_App* app = GetTVXApp();
    const bool rescale = app && app->rescaleMenuFrame;
    const long style = rescale ? (wxBORDER_NONE | wxFRAME_FLOAT_ON_PARENT)
                               : (wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxCLIP_CHILDREN | wxFRAME_FLOAT_ON_PARENT |
                                  wxFRAME_NO_TASKBAR);
    Create(parent, wxID_ANY, "Tarvix Menu", position, size, style, "frame");
    windowAlpha = app && app->semiTransparentMenu ? menu_frame::kAlphaSemiTransparent : 255;
    // windowAlpha keeps the wanted value even where the platform cannot make windows transparent.
    if (windowAlpha != 255 && CanSetTransparent()) SetTransparent(windowAlpha);
    Bind(wxEVT_SHOW, &MenuFrame::OnShow, this);
    Bind(wxEVT_CLOSE_WINDOW, &MenuFrame::OnClose, this);
    // The regions have fixed places: a size event changes nothing, and the
    // frame's own background is never drawn under them.
    Bind(wxEVT_SIZE, [](wxSizeEvent&) {});
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    InitializeMenuPanels();
}

MenuFrame::~MenuFrame() = default;

void MenuFrame::InitializeMenuPanels()
{
    int x = 0;
    // Each region starts where the previous one ended. The frame owns the panels as child windows,
    // and they stay for its whole life; only their contents are replaced.
    for (int i = 0; i < 3; ++i) {
        panels[i] = new wxPanel(this, wxID_ANY, wxPoint(x, 0), wxSize(kMenuFrameRegionWidths[i], kMenuFrameRegionHeight),
                                wxBORDER_NONE, "panel");
        panels[i]->SetBackgroundColour(GetWXColour(menuColors[i][0], menuColors[i][1], menuColors[i][2]));
        panels[i]->Show();
        x += kMenuFrameRegionWidths[i];
    }
}

void MenuFrame::StageRegion(int index)
{
    if (TVX_WX_App* app = GetTVXApp()) {
        app->StageChildrenForDeletion(panels[index]);
        return;
    }
    // Without the application's idle timer: hidden now, deleted once the
    // handler that asked for the rebuild has returned.
    for (wxWindow* child : panels[index]->GetChildren()) {
        child->Hide();
        // The call is queued on the child itself, so it is dropped if the child is destroyed
        // earlier. Hide and CallAfter leave the list of children unchanged, which keeps the loop
        // valid.
        child->CallAfter([child] { child->Destroy(); });
    }
}

// Routes both directions through the pseudo hide and show, so the flag and the saved position stay
// in step with the window. The result is true even if nothing changed.
bool MenuFrame::Show(bool show)
{
    if (!show) {
        PsuedoHide();
        return true;
    }
    TVX_WX_App* app = GetTVXApp();
    // A request to centre is used up by one show, whereas rescaleMenuFrame centres on every show.
    const bool centre = centreOnNextShow || (app && app->rescaleMenuFrame);
    centreOnNextShow = false;
    // Must come before centring: it moves the frame back to the saved position and would otherwise
    // undo it.
    PsuedoShow();
    if (centre && GetParent()) {
        wxWindow* main = GetParent();
        const wxPoint origin = main->GetPosition();
        const wxPoint client = main->GetClientAreaOrigin();
        const wxSize mainSize = main->GetSize(), size = GetSize();
        // Example: a main window at x 100 and 1000 wide, with no client offset, puts a 600 wide
        // menu at 100 + 0 + 400 / 2 = 300.
        Move(origin.x + client.x + (mainSize.GetWidth() - size.GetWidth()) / 2,
             origin.y + client.y + (mainSize.GetHeight() - size.GetHeight()) / 2);
    }
    return true;
}

bool MenuFrame::IsShown() const { return wxFrame::IsShown() && !pseudoHidden; }

// The exact opposite of IsShown.
bool MenuFrame::IsPsuedoHidden() const { return pseudoHidden || !wxFrame::IsShown(); }

void MenuFrame::PsuedoHide()
{
    TVX_WX_App* app = GetTVXApp();
    // Done before the early return, so the main window becomes the top window even if the menu was
    // already hidden.
    if (app && app->mainWindow) app->SetTopWindow(app->mainWindow);
    if (pseudoHidden) return;
    // The flag first: the show event of the hide below finds it set.
    pseudoHidden = true;
    const wxPoint position = GetPosition();
    savedX = position.x;
    savedY = position.y;
    // Calls the base class on purpose: this class's Show(false) would come back here, find the
    // flag set and return with the window still visible.
    wxFrame::Show(false);
}

void MenuFrame::PsuedoShow()
{
    // A position is restored only if one was saved by hiding; the first show keeps the place given
    // to the constructor.
    if (pseudoHidden) {
        pseudoHidden = false;
        Move(savedX, savedY);
    }
    if (!wxFrame::IsShown()) wxFrame::Show(true);
    if (TVX_WX_App* app = GetTVXApp()) app->SetTopWindow(this);
}

void MenuFrame::OnShow(wxShowEvent& event)
{
    // Hidden from outside (the window manager): remember where it was.
    if (!event.IsShown() && !pseudoHidden) {
        pseudoHidden = true;
        const wxPoint position = GetPosition();
        savedX = position.x;
        savedY = position.y;
    }
}

void MenuFrame::OnClose(wxCloseEvent& event)
{
    // Closing only hides the frame, and the veto tells the toolkit that the window stays alive for
    // the next show.
    Show(false);
    if (event.CanVeto()) event.Veto();
}

void MenuFrame::UpdateMainMenu()
{
    using namespace menu_frame;
    menu_frame::Freeze();
    StageRegion(0);
    // In this file the cursor's home is set only here; UpdateSecondaryMenu merely returns to it.
    Cursor().SetHome(10, 10);
    Cursor().GoHome();
    Cursor().SetBuffer(0, 4);
    BeginCreatingWidgets(panels[0]);
    Label("Action Center", nullptr, kBold, 0);
    Separator(nullptr);
    for (const MenuRow* row : {&kFile, &kEdit, &kViewports, &kHelp}) Entry(*this, *row);
    Separator(nullptr);
    Entry(*this, kManager);
    Separator(nullptr);
    // CreateToolCatagory opens and closes its own pair of calls, so the pair is closed here and
    // opened again for each separator in order not to nest them.
    EndCreatingWidgets();

    for (const MenuRow* row : {&kNavigation, &kSelection}) CreateToolCatagory(ToolListForMenu(row->id), row->id, row->command);
    BeginCreatingWidgets(panels[0]);
    Separator(nullptr);
    EndCreatingWidgets();
    for (const MenuRow* row : {&kPaint, &kDeformers, &kMoreTools})
        CreateToolCatagory(ToolListForMenu(row->id), row->id, row->command);
    BeginCreatingWidgets(panels[0]);
    Separator(nullptr);
    EndCreatingWidgets();

    BeginCreatingWidgets(panels[0]);
    Entry(*this, kBrushTip);
    Entry(*this, kToolControl);
    Separator(nullptr);
    EndCreatingWidgets();
    BeginCreatingWidgets(panels[0]);
    Entry(*this, kPreferences);
    EndCreatingWidgets();

    // The highlighted entry and the secondary region both follow secondaryPanelMode, so they are
    // rebuilt together. The action region is left alone.
    UpdateSecondaryMenu();
    if (TVX_WX_App* app = GetTVXApp()) app->OnMenuFrameChanged();
}

void MenuFrame::CreateToolCatagory(TVX_ToolList* list, eMenuID id, const std::string& command)
{
    using namespace menu_frame;
    // Without a tool manager the category still shows, under its list's caption.
    int caption = 0;
    // The fallback caption is found through the ID. Example: the paint category without a tool
    // manager shows text 1562 with 1563 as its hint.
    for (const MenuRow* row : {&kNavigation, &kSelection, &kPaint, &kDeformers, &kMoreTools})
        if (row->id == id) caption = row->caption;
    const char* name = list ? list->GetName() : Lang.GetText(caption);
    const char* hint = list ? list->GetHint() : Lang.GetText(caption + 1);
    BeginCreatingWidgets(panels[0]);
    MenuEntry(name, hint, menuColorB, secondaryPanelMode == id, command, true);
    EndCreatingWidgets();
}

void MenuFrame::UpdateSecondaryMenu()
{
    menu_frame::Freeze();
    // Has to run before the new panel is made, because it stages every child the region has at
    // that moment.
    StageRegion(1);
    Cursor().GoHome();
    const PanelMaker maker = SecondaryMenuMaker(secondaryPanelMode);
    // A mode without a maker leaves the region empty. The new panel is created as a child of the
    // region.
    if (BaseWindowUtilitiesPanel* panel = maker ? maker(panels[1]) : nullptr) panel->PopulateManagerMenu();
}

void MenuFrame::UpdateActionPanel()
{
    menu_frame::Freeze();
    StageRegion(2);
    if (BaseWindowUtilitiesPanel* panel = GetActionPanel(panels[2])) {
        int items = 0, folders = 0, total = 0;
        TVX_Thingy* item = GetFirstThingySelectedInManager(items, folders, total);
        // The item is null and the total 0 when nothing is highlighted, so panels must accept
        // both. The reference item is set before the populate calls, so it is already in place
        // while they run.
        panel->SetReferenceItem(item);
        panel->PopulateParameters(item, total);
        panel->PopulateManagerMenu();
        panel->PopulateActionMenu();
    }
    if (TVX_WX_App* app = GetTVXApp()) app->OnMenuFrameChanged();
}

void MenuFrame::SetSecondaryMenu(eMenuID id)
{
    menu_frame::Freeze();
    // Stored first, since UpdateMainMenu reads it both to highlight the entry and to choose the
    // secondary panel.
    secondaryPanelMode = id;
    UpdateMainMenu();
}

void MenuFrame::SetActionPanelMode(eActionPanelMode mode)
{
    menu_frame::Freeze();
    actionPanelMode = mode;
    // The secondary region is rebuilt along with the action panel unless it shows the manager,
    // which is left standing as it is.
    if (NeedToUpdateSecondaryMenuOnSettingActionPanel()) UpdateSecondaryMenu();
    UpdateActionPanel();
}

bool MenuFrame::NeedToUpdateSecondaryMenuOnSettingActionPanel() const { return secondaryPanelMode != eMenuID_Manager; }

BaseWindowUtilitiesPanel* MenuFrame::GetActionPanel(wxWindow* parent)
{
    const PanelMaker maker = ActionPanelMaker(actionPanelMode);
    return maker ? maker(parent) : nullptr;
}

// Adds to the three counters without resetting them, so the caller must pass zeros. Without a hub
// or utility manager they stay untouched and the result is null.
TVX_Thingy* MenuFrame::GetFirstThingySelectedInManager(int& items, int& folders, int& total)
{
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_UtilityManager* utilities = hub ? hub->UtilityManager() : nullptr;
    if (!utilities) return nullptr;
    TVX_Thingy* first = nullptr;
    for (const int32_t id : utilities->GetSelectedManagerItems()) {
        auto* item = GetThingyFromID<TVX_Thingy>(static_cast<uint32_t>(id));
        // IDs that no longer lead to an item are not counted. Example: two objects, one folder and
        // one stale ID give 2 items, 1 folder and a total of 3.
        if (!item) continue;
        ++total;
        if (dynamic_cast<TVX_TreeGroup*>(item))
            ++folders;
        else
            ++items;
        // The first item found in list order, which may be a folder.
        if (!first) first = item;
    }
    return first;
}

}  // namespace TVX::GUI
