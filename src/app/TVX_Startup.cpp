#include "app/TVX_Startup.h"

#include "core/TOS.h"
#include "core/TThreadCruncher.h"

const char* const TVX_NoAnchorMessage =
    "Please execute this application from within it's proper folder.\n\n( hint, there should be several "
    "sub-folders, including one called 'Data'. Also if you copied this executable manually, be sure that you did "
    "not create a shortcut by accident )";

bool TVX_StartCore()
{
    OS.OnApplicationStartup();
    if (!OS.WasAnchorFound()) {
        OS.ErrorMessage("%s", TVX_NoAnchorMessage);
        return false;
    }
    ThreadCruncher_Initialize();
    return true;
}
