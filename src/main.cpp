// Toolkit entry point.
#include <cstdio>

#include "app/TVX_Startup.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/TThreadCruncher.h"
#include "core/TVX_Version.h"
#include "sculpt/TVX_SculptingServices.h"

int main()
{
    if (!TVX_StartCore()) return 1;
    TVX_InstallSculptingServices();
    std::printf("Tarvix %s: installation folder %s, %d interface texts, %d worker slots; the main window is not built yet.\n",
                kTVX_VersionShort, OS.GetMainPath().c_str(), TVX_LANGUAGE_ENTRY_COUNT, ThreadCruncher->GetSlotCount());
    TVX_StopCore();
    OS.Exit(0);
}
