// The menu frame on the virtual display: its regions, the main column, the
// tool lists, the file, edit and help menus, the routes of its entries to
// the named commands and the front-end hooks, and hiding and showing.
#include <gtest/gtest.h>

#include <wx/panel.h>
#include <wx/uiaction.h>

#include "PanelsToolkit.h"
#include "render/TVX_ViewportManager.h"
#include "app/TVX_Application.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "app/TVX_WorkerManager.h"
#include "commands/TVX_CommandHooks.h"
#include "panels/TVX_FileMenuPanels.h"
#include "panels/TVX_InstallPanels.h"
#include "panels/TVX_MaterialPanels.h"
#include "panels/TVX_PanelFactories.h"
#include "panels/TVX_SceneItemPanels.h"
#include "panels/TVX_SelectionPanel.h"
#include "panels/TVX_ToolOptionPanels.h"
#include "panels/TVX_ToolListPanel.h"
#include "panels/TVX_WX_ManagerTree.h"
#include "panels/TVX_WX_MenuFrame.h"
#include "mesh/TVX_TreeGroup.h"
#include "render/raster/TVX_Layer.h"
#include "tools/TVX_Tool.h"
#include "tools/TVX_ToolList.h"
#include "tools/TVX_ToolManager.h"
#include "window/TVX_EventDispatch.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WindowServices.h"

namespace {

using Strings = std::vector<std::string>;

TVX_ToolManager* Tools() { return App->GetWorkerManager()->ToolManager(); }

TEST_F(MenuFrameTest, TitleRegionsAndColours)
{
    EXPECT_EQ(frame->GetTitle(), "Tarvix Menu");
    EXPECT_EQ(frame->GetSize(), wxSize(770, 468));
    struct Region {
        int x, width;
        unsigned char r, g, b;
    };
    const Region regions[3] = {{0, 192, 174, 254, 204}, {192, 269, 234, 253, 175}, {461, 308, 253, 230, 177}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frame->Region(i)->GetRect(), wxRect(regions[i].x, 0, regions[i].width, 468));
        EXPECT_EQ(frame->Region(i)->GetBackgroundColour(), wxColour(regions[i].r, regions[i].g, regions[i].b));
    }
}

TEST_F(MenuFrameTest, TheMainColumnInOrderWithTheChosenMenuHighlighted)
{
    frame->SetSecondaryMenu(TVX::GUI::eMenuID_Edit);
    const std::vector<MenuRow> rows = Rows(frame->Region(0));
    EXPECT_EQ(Texts(rows), (Strings{"Action Center", "-", "   File", "   Edit", "   Viewports", "   Help", "-",
                                  "   Manager", "-", "   Navigate & Transform Tools", "   Selection Tools", "-",
                                  "   Paint Tools", "   Deformation Tools", "   Utility Tools", "-", "   Brush Tip",
                                  "   Tool Control", "-", "   Preferences"}));
    for (const MenuRow& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.highlighted, row.text == "   Edit");
        EXPECT_TRUE(row.enabled);
    }
    const MenuRow& edit = rows[3];
    EXPECT_EQ((std::vector<int>{edit.colour[0], edit.colour[1], edit.colour[2]}), (std::vector<int>{234, 253, 175}));
    EXPECT_EQ(edit.window->GetSize().GetWidth(), 192);

    // Each entry runs its menu's command.
    RecordCommands({"OnSelectSecondaryMenu_File", "OnSelectSecondaryMenu_Manager", "OnSelectSecondaryMenu_PaintBrushes",
                    "OnSelectSecondaryMenu_BrushControl", "OnSelectSecondaryMenu_Preferences"});
    for (const char* text : {"   File", "   Manager", "   Paint Tools", "   Brush Tip", "   Preferences"}) Click(rows, text);
    ASSERT_EQ(commands.calls.size(), 5u);
    EXPECT_EQ(commands.calls[0].name, "OnSelectSecondaryMenu_File");
    EXPECT_EQ(commands.calls[1].name, "OnSelectSecondaryMenu_Manager");
    EXPECT_EQ(commands.calls[2].name, "OnSelectSecondaryMenu_PaintBrushes");
    EXPECT_EQ(commands.calls[3].name, "OnSelectSecondaryMenu_BrushControl");
    EXPECT_EQ(commands.calls[4].name, "OnSelectSecondaryMenu_Preferences");

    // The transformation list has no entry: opened by its command, no category is highlighted.
    frame->SetSecondaryMenu(TVX::GUI::eMenuID_Transforms);
    for (const MenuRow& row : Rows(frame->Region(0))) EXPECT_FALSE(row.highlighted) << row.text;
    EXPECT_EQ(Texts(Rows(RegionPanel(1))), (Strings{"Transformation Tools", "-"}));
}

// Every tool list shows its tools in the list's order, separators where the
// list has them (never two lines in a row), the current tool highlighted.
TEST_F(MenuFrameTest, ToolListsInListOrderWithTheCurrentToolHighlighted)
{
    struct Case {
        TVX::GUI::eMenuID id;
        const char* heading;
        TVX_ToolList* list;
    };
    TVX_ToolManager* tools = Tools();
    RecordCommands({"SetCurrentTool"});
    const Case cases[] = {{TVX::GUI::eMenuID_Navigation, "Navigate & Transform Tools", tools->navigationTools},
                          {TVX::GUI::eMenuID_PaintBrushes, "Paint Tools", tools->paintTools},
                          {TVX::GUI::eMenuID_Deformers, "Deformation Tools", tools->deformationTools},
                          {TVX::GUI::eMenuID_Selection, "Selection Tools", tools->selectionTools},
                          {TVX::GUI::eMenuID_MoreTools, "Utility Tools", tools->utilityTools}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        tools->ChangeTool(nullptr, c.list, 1);
        TVX_Tool* current = tools->currentTool;
        ASSERT_NE(current, nullptr);
        frame->SetSecondaryMenu(c.id);
        const std::vector<MenuRow> rows = Rows(RegionPanel(1));
        Strings expected = {c.heading, "-"};
        for (int i = 0; i < c.list->Count(); ++i) {
            TVX_Tool* tool = (*c.list)[i];
            if (!tool && expected.back() == "-") continue;
            expected.push_back(tool ? std::string("   ") + tool->GetName() : "-");
        }
        EXPECT_EQ(Texts(rows), expected);
        int highlighted = 0;
        for (const MenuRow& row : rows) {
            if (!row.highlighted) continue;
            ++highlighted;
            EXPECT_EQ(row.text, std::string("   ") + current->GetName());
            EXPECT_EQ((std::vector<int>{row.colour[0], row.colour[1], row.colour[2]}), (std::vector<int>{253, 230, 177}));
        }
        EXPECT_EQ(highlighted, 1);
        // The category's own entry in the main column is the highlighted one.
        for (const MenuRow& row : Rows(frame->Region(0)))
            EXPECT_EQ(row.highlighted, row.text == std::string("   ") + c.heading) << row.text;
        EXPECT_EQ(TVX::GUI::GetMenuIDFromCurrentTool(), c.id);

        // A click asks for the tool by its object id.
        commands.calls.clear();
        TVX_Tool* first = c.list->GetToolByIndex(0);
        Click(rows, std::string("   ") + first->GetName());
        ASSERT_EQ(commands.calls.size(), 1u);
        EXPECT_EQ(commands.calls[0].name, "SetCurrentTool");
        EXPECT_EQ(commands.calls[0].id, static_cast<int>(first->GetID()));
    }
    // The navigation list as the tool manager fills it: three view tools, a
    // separator, three transforms.
    frame->SetSecondaryMenu(TVX::GUI::eMenuID_Navigation);
    const Strings navigation = Texts(Rows(RegionPanel(1)));
    ASSERT_EQ(navigation.size(), 9u);
    EXPECT_EQ(navigation[5], "-");
}

TEST_F(MenuFrameTest, FileMenuEntriesAndTheImportHighlight)
{
    frame->SetSecondaryMenu(TVX::GUI::eMenuID_File);
    EXPECT_EQ(Texts(Rows(RegionPanel(1))),
              (Strings{"File", "-", "   New Project", "   Open Project", "   Save Project", "   Save Project As...", "-",
                     "   Import...", "   Export...", "-", "   Exit"}));
    for (const MenuRow& row : Rows(RegionPanel(1))) EXPECT_FALSE(row.highlighted) << row.text;
    // The import options follow the action panel: the frame rebuilds the menu.
    frame->SetActionPanelMode(TVX::GUI::eActionPanel_ImportOptions);
    const std::vector<MenuRow> rows = Rows(RegionPanel(1));
    for (const MenuRow& row : rows) EXPECT_EQ(row.highlighted, row.text == "   Import...") << row.text;
    const char* commandsInOrder[] = {"NewProject", "LoadProject", "SaveProject", "SaveProjectAs",
                                     "Import",     "Export",      "ExitRequested"};
    RecordCommands(Strings(std::begin(commandsInOrder), std::end(commandsInOrder)));
    for (const MenuRow& row : rows)
        if (row.text.rfind("   ", 0) == 0) Click(rows, row.text);
    ASSERT_EQ(commands.calls.size(), 7u);
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(commands.calls[i].name, commandsInOrder[i]);
    frame->SetActionPanelMode(TVX::GUI::eActionPanel_ExportOptions);
    for (const MenuRow& row : Rows(RegionPanel(1))) EXPECT_EQ(row.highlighted, row.text == "   Export...") << row.text;
}

TEST_F(MenuFrameTest, EditMenuEntriesAndUndoFollowsTheJournal)
{
    frame->SetSecondaryMenu(TVX::GUI::eMenuID_Edit);
    std::vector<MenuRow> rows = Rows(RegionPanel(1));
    EXPECT_EQ(Texts(rows), (Strings{"Edit Menu", "-", "   Undo", "   Redo", "-", "   Undo Navigation",
                                  "   Redo Navigation", "-", "   Select...", "-", "   Hide Selected Surface",
                                  "   Unhide All", "-", "   Lock Selected Surface", "   Unlock All"}));
    // An empty journal and history: the four steps are disabled, the rest enabled.
    for (const MenuRow& row : rows) {
        const bool step = row.text == "   Undo" || row.text == "   Redo" || row.text == "   Undo Navigation" ||
                          row.text == "   Redo Navigation";
        EXPECT_EQ(row.enabled, !step) << row.text;
    }
    // An edit, then the whole-interface update the command handlers ask for.
    ASSERT_TRUE(App->GetWorkerManager()->UndoManager()->SetupUndoForLayerStates("Change Display Group"));
    TVX_FrontEnd().UpdateWholeInterface();
    rows = Rows(RegionPanel(1));
    EXPECT_TRUE(rows[2].enabled);
    EXPECT_FALSE(rows[3].enabled);
    // "Select..." follows the selection panel.
    frame->SetActionPanelMode(TVX::GUI::eActionPanel_Selection);
    for (const MenuRow& row : Rows(RegionPanel(1))) EXPECT_EQ(row.highlighted, row.text == "   Select...") << row.text;
    EXPECT_NE(dynamic_cast<TVX::GUI::SelectionPanel*>(RegionPanel(2)), nullptr);
    EXPECT_TRUE(dynamic_cast<TVX::GUI::SelectionPanel*>(RegionPanel(2))->IsActionPanelOnly());
}

TEST_F(MenuFrameTest, HelpMenuEntriesWithoutAnUpdaterOnLinux)
{
    frame->SetSecondaryMenu(TVX::GUI::eMenuID_Help);
    const std::vector<MenuRow> rows = Rows(RegionPanel(1));
    EXPECT_FALSE(TVX::GUI::HelpMenuOffersUpdates());
    EXPECT_EQ(Texts(rows), (Strings{"Help Menu ", "-", "Online Help", "Tutorials", "-", "About..."}));
    RecordCommands({"HelpLink", "TutorialsLink", "ShowSplashScreen"});
    for (const char* text : {"Online Help", "Tutorials", "About..."}) Click(rows, text);
    ASSERT_EQ(commands.calls.size(), 3u);
    EXPECT_EQ(commands.calls[0].name, "HelpLink");
    EXPECT_EQ(commands.calls[1].name, "TutorialsLink");
    EXPECT_EQ(commands.calls[2].name, "ShowSplashScreen");
}

// The command handlers reach the frame through their front-end hooks.
TEST_F(MenuFrameTest, TheFrontEndHooksDriveTheFrame)
{
    TVX_CommandHooks& hooks = TVX_FrontEnd();
    hooks.SetSecondaryMenu(TVX::GUI::eMenuID_Help);
    EXPECT_EQ(TVX::GUI::MenuFrame::secondaryPanelMode, TVX::GUI::eMenuID_Help);
    EXPECT_NE(dynamic_cast<TVX::GUI::HelpMenuPanel*>(RegionPanel(1)), nullptr);
    // A mode shows its panel; a mode without a panel leaves the region empty.
    hooks.SetActionPanelMode(TVX::GUI::eActionPanel_Symmetry);
    ASSERT_NE(dynamic_cast<TVX::GUI::SymmetryPanel*>(RegionPanel(2)), nullptr);
    for (int mode : {2, 18, 20, 25, 26}) {
        SCOPED_TRACE(mode);
        hooks.SetActionPanelMode(mode);
        EXPECT_EQ(RegionPanel(2), nullptr);
    }
    // Under the Manager the secondary panel is not rebuilt by a mode change.
    hooks.SetSecondaryMenu(TVX::GUI::eMenuID_Manager);
    wxWindow* tree = RegionPanel(1);
    ASSERT_NE(dynamic_cast<TVX::GUI::ManagerTreePanel*>(tree), nullptr);
    hooks.SetActionPanelMode(TVX::GUI::eActionPanel_Tablet);
    EXPECT_EQ(RegionPanel(1), tree);
    hooks.SetSecondaryMenu(TVX::GUI::eMenuID_File);
    wxWindow* file = RegionPanel(1);
    hooks.SetActionPanelMode(TVX::GUI::eActionPanel_Blank);
    EXPECT_NE(RegionPanel(1), file);

    hooks.ShowMenuFrame();
    EXPECT_TRUE(TVX_MenuFrame().MenuFrameShown());
    hooks.ToggleMenuFrame();
    EXPECT_FALSE(TVX_MenuFrame().MenuFrameShown());
    hooks.ToggleMenuFrame();
    EXPECT_TRUE(frame->IsShown());
}

// A panel that records what the frame hands it, in order.
class RecordingPanel final : public TVX::GUI::BaseWindowUtilitiesPanel {
public:
    explicit RecordingPanel(wxWindow* parent) : TVX::GUI::BaseWindowUtilitiesPanel(parent) { last = this; }
    void PopulateParameters(TVX_Thingy* item, int count) override
    {
        calls.push_back("parameters");
        this->item = item;
        this->count = count;
    }
    void PopulateManagerMenu() override { calls.push_back("manager"); }
    void PopulateActionMenu() override { calls.push_back("action"); }
    std::vector<std::string> calls;
    TVX_Thingy* item = nullptr;
    int count = -1;
    static RecordingPanel* last;
};
RecordingPanel* RecordingPanel::last = nullptr;

// The manager's selection picks the item panel: by the first resolved
// item's type, or by the tree a folder belongs to; nothing without a selection.
TEST_F(MenuFrameTest, TheSelectedManagerItemChoosesItsPanel)
{
    TVX_WorkerManager* hub = App->GetWorkerManager();
    TVX_UtilityManager* selection = hub->UtilityManager();
    TVX_Layer* group = hub->LayerManager()->GetDisplayGroup(1);
    TVX_TreeGroup* folder = hub->ObjectManager()->AddNewObjectFolder(hub->ObjectManager()->GetObjectTree());
    ASSERT_NE(group, nullptr);
    ASSERT_NE(folder, nullptr);

    selection->ClearSelectedManagerItems();
    frame->SetActionPanelMode(TVX::GUI::eActionPanel_SelectedManagerItem);
    EXPECT_EQ(RegionPanel(2), nullptr);
    selection->AddSelectedManagerItem(group);
    frame->UpdateActionPanel();
    EXPECT_NE(dynamic_cast<TVX::GUI::DisplayGroupPanel*>(RegionPanel(2)), nullptr);
    selection->ClearSelectedManagerItems();
    selection->AddSelectedManagerItem(folder);
    frame->UpdateActionPanel();
    EXPECT_NE(dynamic_cast<TVX::GUI::ObjectPanel*>(RegionPanel(2)), nullptr);

    // The panel gets the first selected item and the count of all, then fills
    // its three parts in order; an id that no longer resolves is skipped.
    TVX::GUI::SetActionPanelMaker(TVX::GUI::eActionPanel_SelectedManagerItem,
                                  [](wxWindow* parent) -> TVX::GUI::BaseWindowUtilitiesPanel* {
                                      return new RecordingPanel(parent);
                                  });
    selection->ClearSelectedManagerItems();
    selection->AddSelectedManagerItem(group);
    selection->AddSelectedManagerItem(folder);
    frame->UpdateActionPanel();
    ASSERT_EQ(RegionPanel(2), RecordingPanel::last);
    EXPECT_EQ(RecordingPanel::last->calls, (Strings{"parameters", "manager", "action"}));
    EXPECT_EQ(RecordingPanel::last->item, static_cast<TVX_Thingy*>(group));
    EXPECT_EQ(RecordingPanel::last->count, 2);
    EXPECT_EQ(RecordingPanel::last->referenceItemID, group->GetID());
    int items = 0, folders = 0, total = 0;
    EXPECT_EQ(TVX::GUI::MenuFrame::GetFirstThingySelectedInManager(items, folders, total),
              static_cast<TVX_Thingy*>(group));
    EXPECT_EQ(items, 1);
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(total, 2);
    selection->ClearSelectedManagerItems();
}

// Hidden by the toolkit (not moved off screen), shown again where it was;
// the close box only hides.
TEST_F(MenuFrameTest, HideAndShowKeepThePosition)
{
    frame->Show(true);
    frame->Move(200, 150);
    Run(0.1);
    frame->Show(false);
    EXPECT_FALSE(frame->IsShown());
    EXPECT_FALSE(frame->wxFrame::IsShown());
    EXPECT_GE(frame->GetPosition().x, 0);
    frame->Show(false);  // hiding twice keeps the first position
    frame->Show(true);
    Run(0.1);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->GetPosition(), wxPoint(200, 150));

    wxCloseEvent close(wxEVT_CLOSE_WINDOW, frame->GetId());
    close.SetEventObject(frame);
    close.SetCanVeto(true);
    frame->ProcessWindowEvent(close);
    EXPECT_TRUE(close.GetVeto());
    EXPECT_FALSE(frame->IsShown());
    frame->Show(true);
    EXPECT_EQ(frame->GetPosition(), wxPoint(200, 150));

    // Centring on request: over the main window.
    frame->ResetCentering();
    frame->Show(false);
    frame->Show(true);
    wxWindow* main = frame->GetParent();
    const wxPoint expected(main->GetPosition().x + main->GetClientAreaOrigin().x + (main->GetSize().x - 770) / 2,
                           main->GetPosition().y + main->GetClientAreaOrigin().y + (main->GetSize().y - 468) / 2);
    EXPECT_EQ(frame->GetPosition(), expected);
}

// Through the program's own dispatcher and named commands: a tool entry
// makes its tool current and the rebuilt menu highlights it; a main-column
// entry opens its menu and shows the frame.
TEST_F(MenuFrameTest, TheNamedCommandsAnswerTheEntries)
{
    TVX::GUI::InstallEventDispatch();
    TVX::GUI::InstallPanelHooks();
    frame->Show(false);
    TVX_ToolManager* tools = Tools();
    TVX_Tool* wanted = tools->deformationTools->GetToolByIndex(1);
    ASSERT_NE(wanted, tools->currentTool);
    frame->SetSecondaryMenu(TVX::GUI::eMenuID_Deformers);
    Click(Rows(RegionPanel(1)), std::string("   ") + wanted->GetName());
    EXPECT_EQ(tools->currentTool, wanted);
    EXPECT_EQ(TVX::GUI::MenuFrame::actionPanelMode, TVX::GUI::eActionPanel_CurrentTool);
    EXPECT_EQ(TVX::GUI::MenuFrame::secondaryPanelMode, TVX::GUI::eMenuID_Deformers);
    for (const MenuRow& row : Rows(RegionPanel(1)))
        EXPECT_EQ(row.highlighted, row.text == std::string("   ") + wanted->GetName()) << row.text;

    Click(Rows(frame->Region(0)), "   Help");
    EXPECT_EQ(TVX::GUI::MenuFrame::secondaryPanelMode, TVX::GUI::eMenuID_Help);
    EXPECT_NE(dynamic_cast<TVX::GUI::HelpMenuPanel*>(RegionPanel(1)), nullptr);
    EXPECT_TRUE(frame->IsShown());
}

// A real click on a menu entry reaches its command (static texts take the mouse).
TEST_F(MenuFrameTest, ARealClickOnAnEntryRunsItsCommand)
{
    TVX::GUI::InstallEventDispatch();
    TVX::GUI::InstallPanelHooks();
    frame->SetSecondaryMenu(TVX::GUI::eMenuID_File);
    frame->Show(true);
    frame->Raise();
    Run(0.3);
    wxWindow* entry = nullptr;
    for (const MenuRow& row : Rows(frame->Region(0)))
        if (row.text == "   Help") entry = row.window;
    ASSERT_NE(entry, nullptr);
    wxUIActionSimulator mouse;
    mouse.MouseMove(entry->ClientToScreen(wxPoint(30, 10)));
    Run(0.1);
    mouse.MouseClick();
    Run(0.3);
    EXPECT_EQ(TVX::GUI::MenuFrame::secondaryPanelMode, TVX::GUI::eMenuID_Help);
    EXPECT_NE(dynamic_cast<TVX::GUI::HelpMenuPanel*>(RegionPanel(1)), nullptr);
}

// The command handlers hide the frame and ask whether it is shown through their hooks.
TEST_F(MenuFrameTest, TheHandlersSeeAndHideTheFrame)
{
    TVX_CommandHooks& hooks = TVX_FrontEnd();
    frame->Show(true);
    EXPECT_TRUE(hooks.MenuFrameShown());
    hooks.HideMenuFrame();
    EXPECT_FALSE(hooks.MenuFrameShown());
    EXPECT_FALSE(frame->wxFrame::IsShown());
}

}  // namespace

// A rebuild freezes the menu frame with the main window's strips. A frame
// re-created while the interface is frozen is not thawed by mistake, and the
// old one, destroyed meanwhile, is not touched.
TEST_F(MenuFrameTest, FreezingTheInterfaceFreezesTheMenuFrame)
{
    app->FreezeInterfaceDrawing();
    EXPECT_TRUE(frame->IsFrozen());
    EXPECT_TRUE(app->mainWindow->topPanel->IsFrozen());
    TVX::GUI::MenuFrame* old = frame;
    app->CreateMenuOverlays();
    frame = TVX::GUI::GetMenuFrame();
    ASSERT_NE(frame, old);
    EXPECT_FALSE(frame->IsFrozen());
    app->DeleteWindowsStagedForDeletion();
    Run(0.1);
    app->ThawInterfaceDrawing();
    EXPECT_FALSE(app->mainWindow->topPanel->IsFrozen());

    app->FreezeInterfaceDrawing();
    EXPECT_TRUE(frame->IsFrozen());
    app->ThawInterfaceDrawing();
    EXPECT_FALSE(frame->IsFrozen());
}
