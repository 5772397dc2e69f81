#pragma once
// Start-up: two calls the front end makes while the toolkit initialises.
// TVX_InitializeCoreModules, before any window exists, finds the installation
// folder and runs the start-up self-tests. TVX_InitializeModules, after the
// main window and the menu frame exist, brings up every module in a fixed
// order (command ids, workers, lookup tables, screen check and window size,
// interface textures, pager) and creates the
// application object, whose Initialize creates the managers and the
// interface. Either returns false, after its error box, when the program must
// not start. What needs the window (the screen's size, the GUI object) comes
// through the front end's hooks (TVX_AppHooks.h); without a front end the
// screen is unknown and start-up stops at the screen check.
//
// The standard error stream stays open: nothing here closes or redirects it.
//
// The dialog hooks of OS and the throw hook are not installed here: the
// composition root installs them with every other service of this floor
// before start-up runs (TVX_InstallApplicationHooks).
//
// Threads: the GUI thread.

#include <functional>

// The window size the screen check sets (700 x 512 until then).
#include "app/TVX_Application.h"

// Finds the installation folder (TOS::GetMainPathOnStartup: climbing from the
// program's folder and the working folder to the one whose Data folder holds
// "anchor.dat", then the folder fixed when the build was configured) and runs
// the self-tests hook. False after TVX_NoAnchorMessage followed by an empty
// line and the folders searched (TOS::GetMainPathSearch), or after the
// failed test's message.
bool TVX_InitializeCoreModules();
// The module start-up and the application object named `applicationName`.
// False after the screen check's message. A graphics archive that cannot be
// opened or lacks "BrushTileTool" ends the process (status 0) after its message.
bool TVX_InitializeModules(const char* applicationName);
// Refuses a screen under 800 x 600 (text 476); else the main window takes
// 80% of the width and the smaller of 80% of the height and that width.
bool TVX_PreWindowCreationSetup();
void TVX_InitializeWorkHorses();
void TVX_CreateAllLookupTables();
// Hands the debug module the path "<documents>TVX-Debug.txt", which creates nothing.
void TVX_SetupOldSchoolDebug();

// Reads the OpenGL vendor, renderer, version and extension strings of the
// current context and lets them go: the first call into a new context, made
// when the window's canvas first has one current, so a driver that cannot
// answer fails there and not in the middle of drawing. True when a context is
// current and it gave all four; without a context nothing is called and the
// result is false.
bool TestOpenGL();

// The dialog hooks of OS: the window's idle function is set aside while a
// modal dialog is open and put back (with a redraw) when it closes.
void Tarvix_OnDialogOpen();
void Tarvix_OnDialogClose();
// The idle function set aside by Tarvix_OnDialogOpen (empty for none).
extern std::function<void()> Tarvix_OldIdle;

// The application's throw hook (see KZMThrowException; TVX_InstallApplicationHooks).
// On the GUI thread it shows the error in an error box and asks
// TVX_ErrorQuestion: OK returns (the caller then throws and the entry point
// reports), Cancel ends the program with status 1. On any other thread it does
// nothing: the error travels to the thread that started the work.
void TVX_OnThrowException(const char* text);

// Stops the pager (deleting its page files), frees the byte tables, empties
// the command queue and removes the private temporary folder. For runs that
// end without the exit sequence (a refused start, tests).
void TVX_StopCore();

// The text shown when start-up cannot find its installation folder.
extern const char* const TVX_NoAnchorMessage;
// The question asked after an error.
extern const char* const TVX_ErrorQuestion;
