/*
 * Clears process-wide callbacks so that none outlives the test that set it.
 */
#include "support/TestGlobals.h"

#include "core/KZMCoreHooks.h"
#include "core/KZMHook.h"
#include "core/TOS.h"

void ResetTestGlobals()
{
    KZMHookBase::ResetAll();
    // A ScriptedOS still alive here stops receiving calls; its destructor later sets null again,
    // which would also remove a back end installed since.
    TOS_SetBackend(nullptr);
    OS.AssignOnDoProgress(nullptr);
    OS.AssignOnPrintMessage(nullptr);
    OS.AssignOnWarningMessage(nullptr);
    OS.AssignOnWarningMessageNoRepeatFailed(nullptr);
    OS.AssignOnPrintMessageNoRepeatFailed(nullptr);
    OS.AssignOnPrintHint(nullptr);
    OS.AssignOnPrintMessageWithEvent(nullptr);
    OS.AssignOnDebugMessage(nullptr);
    OS.AssignOnClearMessages(nullptr);
    OS.OnDialogOpen = nullptr;
    OS.OnDialogClose = nullptr;
}
