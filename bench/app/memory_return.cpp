// Memory given back: the generated figure of 1,000,000 quads imported into a
// headless application and closed again, as a user does with File > Import
// and then New Project (answered Yes) or Delete on the highlighted figure,
// with the program's idle passes between the steps. After every step the
// process's resident size is printed, with what malloc holds and what the
// program's own pools and caches report, so that memory kept after the
// scene is empty shows where it sits. The last line sets the resident size
// after the last cycle against that after the first (aim: within 10 MiB):
// what a closed figure leaves behind must not pile up cycle after cycle.
//
//   bench_memory_return [close|delete] [cycles]
//
// "close" (the default) ends each cycle with New Project, "delete" with the
// figure deleted; 5 cycles unless given. Not a Google Benchmark program: it
// measures resident memory, not time (scripts/memory runs it both ways).
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/TVX_Application.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMCoreHooks.h"
#include "core/memory/KZMMemory.h"
#include "core/memory/KZMTempFiles.h"
#include "core/TOS.h"
#include "core/TOSBackend.h"
#include "io/TVX_IOManager.h"
#include "scene/TVX_Object.h"
#include "../support/ColdRun.h"
#include "../support/HeadlessApp.h"
#include "../support/QuadFigure.h"

namespace {

// Answers Yes to New Project's and Delete's questions, as the user does.
class YesBackend final : public TOSBackend {
public:
    TOSAnswer ShowMessageBox(const TOSMessageBox& box) override
    {
        return box.buttons == TOSButtons::YesNo || box.buttons == TOSButtons::YesNoCancel ? TOSAnswer::Yes
                                                                                          : box.defaultButton;
    }
    std::string ShowFileDialog(const TOSFileDialogRequest&) override { return {}; }
    bool ShowColourDialog(const unsigned char*, unsigned char*) override { return false; }
    bool SetClipboardText(const std::string&) override { return false; }
    bool GetClipboardText(std::string&) override { return false; }
    bool IsKeyDown(TOSKey) override { return false; }
    bool LaunchURL(const std::string&) override { return false; }
    bool LaunchApp(const std::string&) override { return false; }
    void Beep() override {}
    std::string GetUserConfigFolder() override { return KZMPrivateTempFolder() + "config"; }
    std::string GetDocumentsFolder() override { return KZMPrivateTempFolder() + "documents"; }
};

using cold_run::StatusKilobytes;

void Report(const char* what, int cycle)
{
    const struct mallinfo2 info = mallinfo2();
    const double mib = 1024.0 * 1024.0;
    std::printf("%-16s %2d  resident %7.1f MiB  malloc in use %7.1f MiB, free in its arenas %7.1f MiB, mapped "
                "%7.1f MiB\n",
                what, cycle, StatusKilobytes("VmRSS:") / 1024.0, info.uordblks / mib, info.fordblks / mib,
                info.hblkhd / mib);
    std::fflush(stdout);
}

// What the program does when the user stops working for a moment.
void Idle()
{
    App->OnIdle();
    App->OnIdleOrPassive();
}

}  // namespace

int main(int argc, char** argv)
{
    const bool deleting = argc > 1 && std::string(argv[1]) == "delete";
    const int cycles = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    StartHeadlessApplication("memory_return");
    static YesBackend yes;
    TOS_SetBackend(&yes);
    const std::string figure = WriteQuadFigure(KZMPrivateTempFolder());
    if (figure.empty()) {
        std::fprintf(stderr, "the figure could not be written into %s\n", KZMPrivateTempFolder().c_str());
        return 1;
    }
    TVX_IOManager* io = HeadlessIO();
    TVX_ObjectManager* objects = HeadlessObjects();
    Idle();
    Report("started", 0);
    const long started = StatusKilobytes("VmRSS:");
    long afterFirst = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        if (!io->ImportObject(figure.c_str())) {
            std::fprintf(stderr, "the figure was not imported\n");
            return 1;
        }
        Idle();
        Report("imported", cycle);
        if (deleting) {
            App->GetWorkerManager()->ClearHighlightedItems(nullptr);
            objects->GetCurrentObject()->SetMultiSelected(true);
            objects->DeleteHighlightedObjectsWithPrompts();
        } else {
            io->NewProject();
        }
        Idle();
        Report(deleting ? "deleted" : "new project", cycle);
        if (cycle == 1) afterFirst = StatusKilobytes("VmRSS:");
    }
    const long ended = StatusKilobytes("VmRSS:");
    std::printf("after %d cycles the process holds %.1f MiB more than at the start\n", cycles, (ended - started) / 1024.0);
    std::printf("after cycle %d against after cycle 1: %+.1f MiB (aim: within 10 MiB)\n", cycles,
                (ended - afterFirst) / 1024.0);
    std::remove(figure.c_str());
    std::remove((KZMPrivateTempFolder() + "figure.mtl").c_str());
    TOS_SetBackend(nullptr);
    StopHeadlessApplication();
    return 0;
}
