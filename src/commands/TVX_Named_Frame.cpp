// The named commands of the menu frame (secondary menus and action panels),
// the main window's message list, the splash screen, exit, the preferences
// of the menu frame and of hotkey assignment, the hotkey list and the two
// web links.
#include "app/TVX_Application.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_NamedCommandTable.h"
#include "commands/TVX_NamedCommands.h"
#include "commands/TVX_SitePages.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "tools/TVX_ToolManager.h"

// Drawing is frozen before the menu changes, and a hidden frame is shown last, when the new menu
// is already set. A frame that is already up is left alone.
void TVX_SetSecondaryMenuFromEvent(int menu)
{
    TVX_CommandHooks& frontEnd = TVX_FrontEnd();
    frontEnd.FreezeInterfaceDrawing();
    frontEnd.SetSecondaryMenu(menu);
    if (!frontEnd.MenuFrameShown()) frontEnd.ShowMenuFrame();
}

// Same order as for the secondary menu: freeze, set the mode, then show. With `show` false the
// mode still changes, but a hidden frame stays hidden.
void TVX_SetActionPanelModeFromEvent(int mode, bool show)
{
    TVX_CommandHooks& frontEnd = TVX_FrontEnd();
    frontEnd.FreezeInterfaceDrawing();
    frontEnd.SetActionPanelMode(mode);
    if (show && !frontEnd.MenuFrameShown()) frontEnd.ShowMenuFrame();
}

// Finds the list by pointer identity, so it must be one of the tool manager's own six lists. A
// null list, a missing tool manager or a list from elsewhere gives TVX_Menu_None.
int TVX_MenuIDOfToolList(const TVX_ToolList* list)
{
    TVX_ToolManager* tools = TVX_GetToolManager();
    if (!tools || !list) return TVX_Menu_None;
    // The order is part of the result, since the position becomes the menu ID. It has to match the
    // IDs 1005 to 1010 registered at the end of this file, and the loop bound has to match the
    // number of entries.
    const TVX_ToolList* const menus[] = {tools->navigationTools, tools->transformTools, tools->paintTools,
                                         tools->deformationTools, tools->selectionTools, tools->utilityTools};
    for (int i = 0; i < 6; ++i)
        if (list == menus[i]) return 1005 + i;
    return TVX_Menu_None;
}

int TVX_MenuIDFromCurrentTool()
{
    TVX_ToolManager* tools = TVX_GetToolManager();
    // No tool manager and no current tool both give TVX_Menu_None. A tool without a list gets the
    // same answer from the null test in TVX_MenuIDOfToolList.
    return tools && tools->currentTool ? TVX_MenuIDOfToolList(tools->currentTool->toolList) : TVX_Menu_None;
}

namespace named_frame {

constexpr int kShowSplash = 12023;
constexpr int kHomePage = 3004;

// Calls the front end directly, whereas the check-box rule asks for its refresh by queuing an
// event.
void WholeRefresh() { TVX_FrontEnd().UpdateWholeInterface(); }

// --- Secondary menus ---
template <int menu>
void SecondaryMenu(TVX_NamedCommandEvent&)
{
    // The menu is a template argument because the registry stores plain function pointers, which
    // cannot carry a value of their own. Each ID used in the table below gets its own function.
    TVX_SetSecondaryMenuFromEvent(menu);
}

// No menu leaves a hidden frame hidden.
void OnSelectSecondaryMenu_None(TVX_NamedCommandEvent&)
{
    // Does not go through TVX_SetSecondaryMenuFromEvent, because that would bring up a hidden
    // frame.
    TVX_FrontEnd().FreezeInterfaceDrawing();
    TVX_FrontEnd().SetSecondaryMenu(TVX_Menu_None);
}

// --- Action panels ---
// A row of the action-panel table: gated or not, the secondary menu shown
// first (0: none), the mode, and whether the whole interface follows.
template <bool gated, int menu, int mode, bool refresh>
void ActionPanel(TVX_NamedCommandEvent&)
{
    // The gate comes before any change, so a gated command that is refused leaves menu, panel and
    // frame as they were.
    if (gated && !TVX_NamedCommandsEnabled()) return;
    // The menu goes first and the panel mode second, so the mode set here is the one that remains,
    // whatever selecting the menu does to the panel.
    if (menu != 0) TVX_SetSecondaryMenuFromEvent(menu);
    TVX_SetActionPanelModeFromEvent(mode, true);
    if (refresh) WholeRefresh();
}

// The current tool's panel, with its list's menu first when it has one.
void CurrentToolPanel(bool show)
{
    // Tested here once for both commands below, before the current tool is looked up.
    if (!TVX_NamedCommandsEnabled()) return;
    const int menu = TVX_MenuIDFromCurrentTool();
    // This step shows a hidden frame by itself. `show` therefore decides about the frame just when
    // the tool's list has no menu; otherwise the frame is already being brought up here, even for
    // SetActionPanelMode_CurrentTool.
    if (menu != TVX_Menu_None) TVX_SetSecondaryMenuFromEvent(menu);
    TVX_SetActionPanelModeFromEvent(1, show);
}
void SetActionPanelMode_CurrentTool(TVX_NamedCommandEvent&) { CurrentToolPanel(false); }
void SetActionPanelMode_CurrentToolShowPanel(TVX_NamedCommandEvent&) { CurrentToolPanel(true); }

// --- Menu frame and window ---
void HideMenuFrame(TVX_NamedCommandEvent&) { TVX_FrontEnd().HideMenuFrame(); }
void ToggleMenuFrame(TVX_NamedCommandEvent&) { TVX_FrontEnd().ToggleMenuFrame(); }
void ToggleMessagesExpanded(TVX_NamedCommandEvent&) { TVX_FrontEnd().ToggleMessagesExpanded(); }
void ShowSplashScreen(TVX_NamedCommandEvent&)
{
    KZMEvents_PushEvent(kShowSplash);
    TVX_FrontEnd().HideMenuFrame();
}
void ClickApplicationName(TVX_NamedCommandEvent&) { KZMEvents_PushEvent(kHomePage); }
void ExitRequested(TVX_NamedCommandEvent&)
{
    // Without an application object the request is dropped.
    if (App) App->ExitRequested();
}

// --- Preferences ---
// A new look of the menu frame: re-created, centred when next shown, the
// main window re-laid out and the settings saved.
void MenuFrameLookChanged()
{
    TVX_CommandHooks& frontEnd = TVX_FrontEnd();
    frontEnd.ResetMenuFrameCentering();
    frontEnd.CreateMenuOverlays();
    frontEnd.TriggerTimedRefresh();
    if (App) App->SaveSettings();
}
void SetRescaleMenuFrame(TVX_NamedCommandEvent& event)
{
    // App is tested along with the gate because the flag is a member of it and is written by
    // reference on the next line.
    if (!TVX_NamedCommandsEnabled() || !App) return;
    TVX_CheckboxApply(event, App->rescaleMenuFrame);
    MenuFrameLookChanged();
}
void SetSemiTransparentMenu(TVX_NamedCommandEvent& event)
{
    if (!TVX_NamedCommandsEnabled()) return;
    // This flag lives behind the front end's getter and setter, so there is no bool to hand to
    // TVX_CheckboxApply. The current value is read, put through the check-box rule and written
    // back. App is not needed for that, and MenuFrameLookChanged tests it before saving.
    TVX_FrontEnd().SetSemiTransparentMenu(TVX_CheckboxValue(event, TVX_FrontEnd().SemiTransparentMenu()));
    MenuFrameLookChanged();
}
void SetDoPromptforHotkeyAssignment(TVX_NamedCommandEvent& event)
{
    if (!TVX_NamedCommandsEnabled() || !App) return;
    TVX_CheckboxApply(event, App->doPromptforHotkeyAssignment);
    // This preference does not alter the look of the frame, so the settings are saved without
    // rebuilding the overlays.
    App->SaveSettings();
}

// --- Hotkeys: the interface is rebuilt only when the hotkey manager acted ---
void DeleteHotkeys(TVX_NamedCommandEvent&)
{
    // The front end's return value says whether anything was done; on false the interface is not
    // rebuilt.
    if (TVX_FrontEnd().DeleteHighlightedHotkeys()) WholeRefresh();
}
void ResetAllHotkeys(TVX_NamedCommandEvent&)
{
    if (TVX_FrontEnd().ResetAllHotkeys()) WholeRefresh();
}

// --- Web links ---
void OpenPage(int messageText, const char* path)
{
    // Held in a local so that the pointer from c_str() stays valid for both calls below.
    const std::string address = TVX_SitePage(path);
    OS.PrintMessage(Lang.GetText(messageText), address.c_str());
    OS.LaunchURL(address.c_str());
}
void HelpLink(TVX_NamedCommandEvent&) { OpenPage(169, "/help.htm"); }
void TutorialsLink(TVX_NamedCommandEvent&) { OpenPage(1110, "/tutorials.htm"); }

}  // namespace named_frame

void TVX_RegisterNamedFrameCommands(TVX_NamedCommandRegistry& registry)
{
    using namespace named_frame;
    // The names are the keys that buttons, menus and hotkeys use, so renaming one cuts off its
    // callers. The order of the lines does not matter as long as no name occurs twice; a repeated
    // name would keep its last function.
    registry.Register("OnSelectSecondaryMenu_None", OnSelectSecondaryMenu_None);
    registry.Register("OnSelectSecondaryMenu_File", SecondaryMenu<1001>);
    registry.Register("OnSelectSecondaryMenu_Edit", SecondaryMenu<1002>);
    registry.Register("OnSelectSecondaryMenu_Viewport", SecondaryMenu<1003>);
    registry.Register("OnSelectSecondaryMenu_Help", SecondaryMenu<1004>);
    registry.Register("OnSelectSecondaryMenu_Navigation", SecondaryMenu<1005>);
    registry.Register("OnSelectSecondaryMenu_Transforms", SecondaryMenu<1006>);
    registry.Register("OnSelectSecondaryMenu_PaintBrushes", SecondaryMenu<1007>);
    registry.Register("OnSelectSecondaryMenu_Deformers", SecondaryMenu<1008>);
    registry.Register("OnSelectSecondaryMenu_Selection", SecondaryMenu<1009>);
    registry.Register("OnSelectSecondaryMenu_MoreTools", SecondaryMenu<1010>);
    registry.Register("OnSelectSecondaryMenu_Manager", SecondaryMenu<1011>);
    registry.Register("OnSelectSecondaryMenu_BrushControl", SecondaryMenu<1012>);
    registry.Register("OnSelectSecondaryMenu_AdditionalToolOptions", SecondaryMenu<1013>);
    registry.Register("OnSelectSecondaryMenu_Preferences", SecondaryMenu<1014>);

    // Read the arguments as gated, menu, mode, refresh. This row checks the gate, leaves the
    // secondary menu alone, sets mode 0 and asks for no whole refresh.
    registry.Register("SetActionPanelMode_Blank", ActionPanel<true, 0, 0, false>);
    registry.Register("SetActionPanelMode_CurrentTool", SetActionPanelMode_CurrentTool);
    registry.Register("SetActionPanelMode_CurrentToolShowPanel", SetActionPanelMode_CurrentToolShowPanel);
    registry.Register("SetActionPanelMode_SelectedManagerItem", ActionPanel<true, 0, 2, false>);
    registry.Register("SetActionPanelMode_NewImageMapDialog", ActionPanel<true, 0, 3, false>);
    registry.Register("SetActionPanelMode_ResizeImageMapDialog", ActionPanel<true, 0, 4, false>);
    registry.Register("SetActionPanelMode_ViewportConfiguration", ActionPanel<true, 1003, 5, false>);
    registry.Register("SetActionPanelMode_ViewportDisplayMode", ActionPanel<true, 1003, 6, false>);
    registry.Register("SetActionPanelMode_ViewportShadingOptions", ActionPanel<true, 1003, 7, false>);
    registry.Register("SetActionPanelMode_ViewportFramingOptions", ActionPanel<true, 1003, 8, false>);
    registry.Register("SetActionPanelMode_ViewportGeneralOptions", ActionPanel<true, 1003, 9, false>);
    registry.Register("SetActionPanelMode_ViewportRenderOptions", ActionPanel<true, 1003, 10, false>);
    registry.Register("SetActionPanelMode_ImportOptions", ActionPanel<true, 0, 11, false>);
    registry.Register("SetActionPanelMode_ExportOptions", ActionPanel<true, 0, 12, false>);
    // With <true, 1013, 13, true> the gate is checked, menu 1013 is selected, panel mode 13 is set
    // and the whole interface is refreshed, in that order.
    registry.Register("SetActionPanelMode_Control", ActionPanel<true, 1013, 13, true>);
    registry.Register("SetActionPanelMode_Symmetry", ActionPanel<true, 1013, 14, true>);
    registry.Register("SetActionPanelMode_Tablet", ActionPanel<true, 1013, 15, true>);
    registry.Register("SetActionPanelMode_MouseWheel", ActionPanel<true, 1013, 16, true>);
    registry.Register("SetActionPanelMode_PaintChannels", ActionPanel<true, 1013, 17, true>);
    // The EditSubmenu rows pass false for the gate, so they run even while named commands are
    // disabled. EditSubmenuSelect is the one among them that also selects a menu, 1002, first.
    registry.Register("EditSubmenuObjects", ActionPanel<false, 0, 18, true>);
    registry.Register("EditSubmenuSelect", ActionPanel<false, 1002, 19, true>);
    registry.Register("EditSubmenuMorphs", ActionPanel<false, 0, 20, true>);
    registry.Register("EditSubmenuMaps", ActionPanel<false, 0, 21, true>);
    registry.Register("EditSubmenuMapLayers", ActionPanel<false, 0, 22, true>);
    registry.Register("EditSubmenuDisplayGroups", ActionPanel<false, 0, 23, true>);
    registry.Register("EditSubmenuMaterials", ActionPanel<false, 0, 24, true>);
    registry.Register("EditSubmenuGroups", ActionPanel<false, 0, 25, true>);

    registry.Register("HideMenuFrame", HideMenuFrame);
    registry.Register("ToggleMenuFrame", ToggleMenuFrame);
    registry.Register("ToggleMessagesExpanded", ToggleMessagesExpanded);
    registry.Register("ShowSplashScreen", ShowSplashScreen);
    registry.Register("ClickApplicationName", ClickApplicationName);
    registry.Register("ExitRequested", ExitRequested);
    registry.Register("SetRescaleMenuFrame", SetRescaleMenuFrame);
    registry.Register("SetSemiTransparentMenu", SetSemiTransparentMenu);
    registry.Register("SetDoPromptforHotkeyAssignment", SetDoPromptforHotkeyAssignment);
    registry.Register("DeleteHotkeys", DeleteHotkeys);
    registry.Register("ResetAllHotkeys", ResetAllHotkeys);
    registry.Register("HelpLink", HelpLink);
    registry.Register("TutorialsLink", TutorialsLink);
}
