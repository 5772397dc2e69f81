/*
 * Start-up runs in order: the window is placed, its handle goes to the main window object, and
 * that object's callbacks are set before the start command is queued and drained.
 * TVX_WindowStarted uses no GUI object; it reaches the application and the window through global
 * accessors.
 */
#include "window/TVX_WindowGui.h"

#include <algorithm>

#include "app/TVX_Application.h"
#include "commands/TVX_Events.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WindowServices.h"
#include "window/TVX_WindowWrapper.h"

TVX_WindowGui::TVX_WindowGui() = default;

TVX_WindowGui::~TVX_WindowGui() = default;

void TVX_WindowGui::InitializeRenderingWindow(const char* title)
{
    // Clamped at 0 so that the top-left corner stays on the screen: a screen 200 pixels narrower
    // than the default width would give -100.
    const int x = std::max(0, (TVX_WindowWrapper_GetScreenWidth() - TVX_MainWindow_DefaultWidth) / 2);
    const int y = std::max(0, (TVX_WindowWrapper_GetScreenHeight() - TVX_MainWindow_DefaultHeight) / 2);
    TVX_WindowWrapper_CreateWindow(title, x, y, TVX_MainWindow_DefaultWidth, TVX_MainWindow_DefaultHeight,
                                   &renderingWindow);
}

void TVX_WindowGui::CreateGuiWindows()
{
    mainWindow = std::make_unique<TVX_MainWindow>(renderingWindow);
    mainWindow->SetupSplashScreen();
    TVX_InstallMainWindowHooks();
}

void TVX_WindowGui::Launch()
{
    if (mainWindow) mainWindow->SetMasterCallbacks();
    TVX_WindowWrapper_PostRedisplay_Internal();
    KZMEvents_PushEvent(TVX_Command_StartApplication);
    TVX_ProcessEvents();
}

void TVX_WindowStarted()
{
    TVX::GUI::TVX_WX_App* app = TVX::GUI::GetTVXApp();
    if (app) app->OnReadyToStartApplication();
    TVX_App().SetStarted(true);
    if (app) app->CreateMenuOverlays();
    if (TVX::GUI::MainWindow* window = TVX_WindowWrapper_GetMainWindow()) window->UpdateViewportControls();
    // Empty texts print nothing, and passing through "%s" keeps a percent sign in a text from
    // being read as a format.
    for (int text : {1695, 565})
        if (*Lang.GetText(text)) OS.PrintMessage("%s", Lang.GetText(text));
    TVX_WindowWrapper_ShowWindow();
    TVX_WindowWrapper_PostRedisplay_Internal();
}
