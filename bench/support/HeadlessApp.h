#pragma once
// A headless application as the program starts one, for benchmarks that time
// the program's own paths (File > Import and the like): an installation
// folder in the private temporary folder (with its anchor file, and HOME
// pointed there so settings never touch the user's), the worker pool, the
// pager with its writer thread, the floors' hooks and managers that need no
// window, and the application itself. Messages and warnings go nowhere;
// message boxes take their default answers (no display).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/TVX_Application.h"
#include "app/TVX_InstallHooks.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/TVX_WorkerManager.h"
#include "blend/TVX_BlendMembers.h"
#include "core/memory/KZMTempFiles.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "io/TVX_IOManager.h"
#include "paint/TVX_InstallStrokeHooks.h"
#include "render/TVX_InstallRenderHooks.h"
#include "sculpt/TVX_SculptingServices.h"
#include "tools/TVX_InstallToolHooks.h"

// Starts the application once (later calls return at once); `name` names its
// installation folder.
inline void StartHeadlessApplication(const std::string& name)
{
    if (App) return;
    const std::string folder = KZMPrivateTempFolder() + name + "/";
    std::filesystem::create_directories(folder + "Data");
    if (FILE* anchor = std::fopen((folder + "Data/anchor.dat").c_str(), "w")) std::fclose(anchor);
    setenv("HOME", folder.c_str(), 1);
    OS.SetMainPath(folder);
    OS.AssignOnPrintMessage(nullptr);
    OS.AssignOnWarningMessage(nullptr);
    ThreadCruncher_Initialize();
    KZMVirtualMemory_Initialize();
    TVX_InstallApplicationHooks();
    TVX_InstallRenderHooks();
    TVX_InstallToolHooks();
    TVX_InstallIOManager();
    TVX_InstallSculptingServices();
    TVX_InstallStrokeHooks();
    TVX_InstallBlendMembers();
    new TVX_Application("Tarvix");
    App->Initialize();
}

inline TVX_IOManager* HeadlessIO() { return App ? App->GetWorkerManager()->IOManager() : nullptr; }
inline TVX_ObjectManager* HeadlessObjects() { return App ? App->GetWorkerManager()->ObjectManager() : nullptr; }

// Deletes the application and stops the pager (before the temporary folder
// that holds the page files goes).
inline void StopHeadlessApplication()
{
    delete App;
    KZMVirtualMemory_Cleanup();
}
