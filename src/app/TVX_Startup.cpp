#include "app/TVX_Startup.h"

#include "core/KZMEvent.h"
#include "core/KZMMath.h"
#include "core/KZMErrors.h"
#include "core/KZMMemory.h"
#include "core/KZMTempFiles.h"
#include "core/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "core/TThreadCruncher.h"
#include "core/KZMCoreHooks.h"

const char* const TVX_NoAnchorMessage =
    "Please execute this application from within it's proper folder.\n\n( hint, there should be several "
    "sub-folders, including one called 'Data'. Also if you copied this executable manually, be sure that you did "
    "not create a shortcut by accident )";

const char* const TVX_ErrorQuestion =
    "An error has occured. In most cases, you can skip past the error by clicking OK.\nTo exit the program "
    "immediately, please press cancel";

void TVX_OnThrowException(const char* text)
{
    if (!TOS::IsMainThread()) return;
    OS.ErrorMessage("%s", text ? text : "");
    // Ending here is the user's choice after an error, so the status says so.
    if (!OS.MessageOkCancel("%s", TVX_ErrorQuestion)) OS.Exit(1);
}

bool TVX_StartCore()
{
    AssignOnThrowException(TVX_OnThrowException);
    OS.OnApplicationStartup();
    if (!OS.WasAnchorFound()) {
        OS.ErrorMessage("%s", TVX_NoAnchorMessage);
        return false;
    }
    CreateDivideBy255Table();
    Create_Adjust_Saturation_Before_Lightness_To_Target_Table();
    KZMMath_InitializeLookupTables();
    ThreadCruncher_Initialize();
    KZMVirtualMemory_Initialize();
    KZMVirtualMemory_PauseThread(false);
    // Until the map manager exists, a memory shortage can only release what
    // the pager already holds in its queue.
    KZMAssignOnMemoryShortage([] { KZMVirtualMemory_Flush(); });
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
