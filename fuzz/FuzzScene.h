#pragma once
// A headless program for the harnesses whose readers work on the scene (set
// files, the settings and hotkeys files, whole character imports): the
// application object with its real managers, the tool manager and the
// import/export manager, on a private installation and settings folder of
// the process (under ScratchFolder()), started once per process.
//
// Every call re-installs the application's hooks (the replay test resets
// them between tests); NewScene starts a project without objects. Boxes
// answer their default button.

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "app/TVX_Application.h"
#include "app/TVX_InstallHooks.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMEvent.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/threads/TThreadCruncher.h"
#include "io/TVX_IOManager.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/TVX_InstallToolHooks.h"

namespace tarvix_fuzz {

// The quiet back end with a settings folder of this process.
class SceneBackend final : public QuietBackend {
public:
    std::string GetUserConfigFolder() override { return ScratchFolder() + "config/"; }
    std::string GetDocumentsFolder() override { return ScratchFolder() + "documents/"; }
};

// The hooks the scene's readers reach, installed again on every call.
inline void InstallSceneHooks()
{
    static SceneBackend backend;
    TOS_SetBackend(&backend);
    OS.AssignOnWarningMessage(nullptr);
    OS.AssignOnPrintMessage(nullptr);
    TVX_InstallApplicationHooks();
    TVX_InstallToolHooks();
    TVX_InstallIOManager();
    // Commands the readers queue are dropped: nothing processes them here.
    KZMEvents_AssignOnPushEvent([](KZMEvent*) { return false; });
}

// The application, started on first use.
inline TVX_Application& Program()
{
    InstallSceneHooks();
    static const bool started = [] {
        CompositingTables();
        const std::string install = ScratchFolder() + "install/";
        const char anchor[] = "anchor";
        TARVIX_FUZZ_CHECK(system(("mkdir -p '" + install + "Data'").c_str()) == 0);
        FILE* file = fopen((install + "Data/anchor.dat").c_str(), "wb");
        TARVIX_FUZZ_CHECK(file && fwrite(anchor, 1, sizeof anchor - 1, file) == sizeof anchor - 1 && fclose(file) == 0);
        OS.SetMainPath(install);
        ThreadCruncher_Initialize();
        KZMVirtualMemory_InitializeWithoutWriter();
        new TVX_Application("TarvixFuzz");
        App->Initialize();
        return true;
    }();
    (void)started;
    return *App;
}

// The application with a new, empty project.
inline TVX_Application& NewScene()
{
    TVX_Application& app = Program();
    app.CreateNewProject();
    return app;
}

inline TVX_IOManager& IO() { return *Program().GetWorkerManager()->IOManager(); }

}  // namespace tarvix_fuzz
