#pragma once
// OK of an import panel in the headless application (HeadlessApp.h), as far
// as it runs without widgets: the import call, then what the panel's OK runs
// after it (the commands it queues and FinishImport), then the queue drained
// through the command handlers as the main loop does before the next frame:
//   7022  every shown viewport framed on the scene (the viewport manager's
//         ResetAllViewports, installed as the program's composition root
//         installs it);
//   12016 the whole interface refreshed: with no window, the scene's half of
//         the manager tree's refresh (TVX_PrepareManagerTreeRefresh: the
//         special sub-folders, unions for selections and morphs without one,
//         the trees sorted by name).
// Left out: the widgets (the manager tree's rows, the menu frame, the
// interface freeze) and the drawing of the next frame.

#include <functional>

#include "app/TVX_Hub.h"
#include "app/TVX_ManagerTreeRefresh.h"
#include "app/managers/TVX_ObjectManager.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_Events.h"
#include "core/KZMEvent.h"
#include "core/TOS.h"
#include "mesh/TVX_TreeGroup.h"
#include "render/TVX_ViewportManager.h"

// The command handlers and the front end's hooks the click reaches; once,
// after StartHeadlessApplication.
inline void InstallHeadlessImportFinish()
{
    TVX_InitializeEvents();
    TVX_CommandHooks& frontEnd = TVX_FrontEnd();
    frontEnd.ResetAllViewports.Install([] {
        if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) viewports->ResetAllViewports();
    });
    frontEnd.UpdateWholeInterface.Install([] { TVX_PrepareManagerTreeRefresh(); });
}

// OK of the OBJ (or CR2) import panel once its options are stored: `file`
// must exist (the panel says so before it asks the reader), `import` runs,
// then the panel queues 7022 and 12016, opens the object tree (FinishImport)
// and the main loop drains the queue. False when the import failed.
inline bool ClickImportOK(const char* file, const std::function<bool()>& import)
{
    if (!OS.FileExists(file) || !import()) return false;
    KZMEvents_PushEvent(7022);
    KZMEvents_PushEvent(12016);
    TVX_WorkerManager* hub = TVX_Hub();
    if (TVX_ObjectManager* objects = hub ? hub->ObjectManager() : nullptr) objects->GetObjectTree()->SetCollapsed(false);
    KZMProcessEvents();
    return true;
}
