#pragma once
// The command handlers' scene: a headless application with the real tool,
// brush and import/export managers in their hub slots (through the
// composition root's own installers), the counting stand-in viewports of the
// core's tests, the command register bound, and records of what the handlers
// queue, print and redraw. Objects are real grid objects.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/AppTestScene.h"
#include "app/TVX_AppHooks.h"
#include "app/TVX_WorkerManager.h"
#include "commands/TVX_Events.h"
#include "core/KZMCoreHooks.h"
#include "core/KZMEvent.h"
#include "io/TVX_IOManager.h"
#include "render/TVX_ViewportManager.h"
#include "tools/TVX_InstallToolHooks.h"
#include "tools/TVX_ToolManager.h"

class CommandTest : public testing::Test, protected TestInstallation {
protected:
    void SetUp() override;
    void TearDown() override;

    TVX_WorkerManager* Hub() const { return App->GetWorkerManager(); }
    TVX_ToolManager* Tools() const { return Hub()->ToolManager(); }
    TestViewportManager* Viewports() const;
    // A grid object of columns x rows quads, added to the object tree and made current.
    TVX_Object* AddGridObject(const char* name, int columns = 2, int rows = 2);
    // Runs one command at once through the register (as the drain would,
    // refresh flag included) and answers the handler's result.
    bool Run(int command);
    bool Run(KZMEvent& event);
    // How often the command was queued since the last Clear.
    int Queued(int command) const { return static_cast<int>(std::count(queued.begin(), queued.end(), command)); }
    void Clear()
    {
        queued.clear();
        messages.clear();
        scripted.boxes.clear();
    }

    std::unique_ptr<TVX_ViewportManager> renderViewports;  // the renderer's, which the tools draw through
    std::vector<int> queued;                               // every queued command id, in order
    int redraws = 0;                                       // redraw requests of the canvas
};
