#pragma once
// The table of named commands: one registration function per group of
// commands (each group's bodies live in its own TVX_Named_*.cpp), the call
// that registers them all, and the steps the groups share (menu frame,
// hotkey arming, help search, the updater).
//
// Threads: GUI thread only.

#include <string>

class TVX_NamedCommandRegistry;
class TVX_ToolList;
struct TVX_NamedCommandEvent;

// --- Groups ---
// DummyEvent, GeneralOptions, Import, CheckForUpdates and the control
// context menu's two commands.
void TVX_RegisterNamedGeneralCommands(TVX_NamedCommandRegistry& registry);
// Secondary menus, action panels, the menu frame, the message list, the
// splash screen, exit, the preferences, hotkeys and the web links.
void TVX_RegisterNamedFrameCommands(TVX_NamedCommandRegistry& registry);
// Tools, tool-panel controls, brush colours, tip and image, the
// brush-adjustment mode and presets.
void TVX_RegisterNamedToolCommands(TVX_NamedCommandRegistry& registry);

// Every group, into `registry` (the dispatcher calls it once, with the
// process-wide registry, before any panel is built).
void TVX_RegisterAllNamedCommands(TVX_NamedCommandRegistry& registry);

// --- Menu frame ---
// Menus of the menu frame: 1000 none, 1001 File, 1002 Edit, 1003 Viewport,
// 1004 Help, 1005..1010 the tool lists, 1011 Manager, 1012 Brush control,
// 1013 Additional tool options, 1014 Preferences.
inline constexpr int TVX_Menu_None = 1000;
// Freezes drawing, shows `menu` as the secondary menu and shows the frame
// when it is hidden.
void TVX_SetSecondaryMenuFromEvent(int menu);
// Freezes drawing, sets the action panel's mode and, with `show`, shows a
// hidden frame.
void TVX_SetActionPanelModeFromEvent(int mode, bool show);
// The menu that shows a tool list of the tool manager (1005..1010); 1000 for
// any other list or none.
int TVX_MenuIDOfToolList(const TVX_ToolList* list);
// The menu of the tool list holding the current tool, or 1000 when there is
// no current tool or its list has no menu.
int TVX_MenuIDFromCurrentTool();

// --- Hotkeys ---
// Cancels any pending assignment; with a command name, tells the user (a
// box with OK and Cancel when the prompt preference is on, else a warning
// line) and arms the hotkey manager with the name and id; Cancel arms
// nothing. `label` is the control's label ("" for one without: the texts
// say "This item"); `refresh` rebuilds the whole interface afterwards.
void TVX_ArmHotkey(const std::string& label, const std::string& commandName, int id, bool refresh);

// --- Help search ---
// The address of the site's search for a tool's name, or else for a
// control's label and command name (separated by a space); the help page
// when all three are empty. Every byte outside the unreserved characters is
// percent-encoded and a space becomes "+" ("?s=Tool+Name"), so no label can
// change the address's shape. No length limit.
std::string TVX_HelpSearchAddress(const std::string& toolName, const std::string& label,
                                  const std::string& commandName);
// Opens the search for a control in the default browser: the tool whose id
// the control carries (`toolId` 0 or below: none), else its label and
// command name. The browser's answer is ignored.
void TVX_SearchForHelp(int toolId, const std::string& label, const std::string& commandName);

// --- Updater ---
// The companion updater exists only where the program ships with it; this
// system has none: says so on a warning line and launches nothing. False.
bool TVX_LaunchUpdater();
