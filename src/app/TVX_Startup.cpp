#include "app/TVX_Startup.h"

#include <GL/gl.h>

#include <algorithm>
#include <string>

#include "app/TVX_AppHooks.h"
#include "app/TVX_AppTexts.h"
#include "core/KZMErrors.h"
#include "core/KZMEvent.h"
#include "core/KZMMath.h"
#include "core/memory/KZMMemory.h"
#include "core/gl/KZMglut.h"
#include "core/memory/KZMTempFiles.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "core/gl/TVX_GL_TextureList.h"

const char* const TVX_NoAnchorMessage =
    "Please execute this application from within it's proper folder.\n\n( hint, there should be several "
    "sub-folders, including one called 'Data'. Also if you copied this executable manually, be sure that you did "
    "not create a shortcut by accident )";

const char* const TVX_ErrorQuestion =
    "An error has occured. In most cases, you can skip past the error by clicking OK.\nTo exit the program "
    "immediately, please press cancel";

std::function<void()> Tarvix_OldIdle;

namespace {

constexpr int kTextScreenTooSmall = 476;
constexpr int kMinimumScreenWidth = 800;
constexpr int kMinimumScreenHeight = 600;

}  // namespace

void TVX_OnThrowException(const char* text)
{
    if (!TOS::IsMainThread()) return;
    OS.ErrorMessage("%s", text ? text : "");
    // Ending here is the user's choice after an error, so the status says so.
    if (!OS.MessageOkCancel("%s", TVX_ErrorQuestion)) OS.Exit(1);
}

bool TVX_InitializeCoreModules()
{
    OS.OnApplicationStartup();
    if (!OS.WasAnchorFound()) {
        // Where it looked, so a user (or a build outside its usual folder)
        // can tell which installation was expected.
        OS.ErrorMessage("%s\n\n%s", TVX_NoAnchorMessage, TOS::GetMainPathSearch().c_str());
        return false;
    }
    // The built-in language table is used: nothing to load.
    std::string message;
    if (!TVX_CallTechnicalTests(message)) {
        OS.ErrorMessage("%s", message.c_str());
        return false;
    }
    return true;
}

void TVX_SetupOldSchoolDebug()
{
    // The standard error stream stays as it is: the toolkit and the C
    // library report there, and nothing is ever logged to a file.
    std::string documents;
    OS.GetDocumentsPath(documents);
    KZMDebug_CreateDebugFile((documents + "TVX-Debug.txt").c_str());
}

void TVX_InitializeWorkHorses()
{
    ThreadCruncher_Initialize();
    TVX_CallCreateOverlayWorkhorse();
}

void TVX_CreateAllLookupTables()
{
    CreateDivideBy255Table();
    Create_Adjust_Saturation_Before_Lightness_To_Target_Table();
    KZMMath_InitializeLookupTables();
}

bool TVX_PreWindowCreationSetup()
{
    int width = 0, height = 0;
    TVX_CallScreenSize(width, height);
    if (width < kMinimumScreenWidth || height < kMinimumScreenHeight) {
        OS.ErrorMessage(TVX_FormatText(kTextScreenTooSmall), kMinimumScreenWidth, kMinimumScreenHeight);
        return false;
    }
    TVX_MainWindow_DefaultWidth = (8 * width) / 10;
    TVX_MainWindow_DefaultHeight = std::min((8 * height) / 10, TVX_MainWindow_DefaultWidth);
    return true;
}

bool TestOpenGL()
{
    if (!KZMGL_HasCurrentContext()) return false;
    bool answered = true;
    for (GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_EXTENSIONS})
        if (!glGetString(name)) answered = false;
    return answered;
}

void Tarvix_OnDialogOpen()
{
    Tarvix_OldIdle = TVX_CallGetIdleFunction();
    TVX_CallSetIdleFunction({});
    TVX_CallShowCursor();
}

void Tarvix_OnDialogClose()
{
    if (!Tarvix_OldIdle) return;
    TVX_CallSetIdleFunction(Tarvix_OldIdle);
    Tarvix_OldIdle = {};
    TVX_CallPostRedisplay();
}

bool TVX_InitializeModules(const char* applicationName)
{
    TVX_CallInitializeEvents();
    TVX_SetupOldSchoolDebug();
    TVX_InitializeWorkHorses();
    TVX_CreateAllLookupTables();
    if (!TVX_PreWindowCreationSetup()) return false;
    TVX_GL_InitTextures();
    // The archive is looked up in "Data", the folder that holds "anchor.dat".
    if (!Tarvix_LoadTextures()) OS.Exit(0);
    KZMVirtualMemory_Initialize();
    KZMVirtualMemory_PauseThread(false);
    auto* application = new TVX_Application(applicationName);  // App owns itself: the exit sequence deletes it
    application->Initialize();
    return true;
}

void TVX_StopCore()
{
    KZMVirtualMemory_Cleanup();
    CleanMathLookupTables();
    KZMEvents_Clean();
    KZMRemovePrivateTempFolder();
    OS.OnApplicationShutdown();
}
