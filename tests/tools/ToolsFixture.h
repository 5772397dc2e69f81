#pragma once
// A headless application in a test installation, with the real tool manager
// in its hub slot (through the composition root's own TVX_InstallToolHooks), a
// viewport manager, and records of the queued commands and the message lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/AppTestScene.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMCoreHooks.h"
#include "core/KZMEvent.h"
#include "render/TVX_ViewportManager.h"
#include "tools/TVX_InstallToolHooks.h"
#include "tools/TVX_ToolManager.h"

class ToolsTest : public testing::Test, protected TestInstallation {
protected:
    void SetUp() override
    {
        TVX_InstallToolHooks();
        viewports = std::make_unique<TVX_ViewportManager>();
        StartApplication();
        // Start-up's own lines (the test installation has no brush shapes).
        messages.clear();
        KZMEvents_Clean();
        KZMEvents_AssignOnPushEvent([this](KZMEvent* event) {
            commands.push_back(event->GetCommand());
            return true;
        });
    }
    void TearDown() override
    {
        StopApplication();
        viewports.reset();
        KZMEvents_Clean();
    }
    TVX_ToolManager* Tools() const { return App->GetWorkerManager()->ToolManager(); }
    // For fixtures whose tests use tools of their own (locals of the test
    // body): by TearDown such a tool is gone, so the manager forgets it
    // instead of deactivating it, and the picker becomes current.
    void ForgetTheTestsToolAndUseThePicker()
    {
        Tools()->currentTool = nullptr;
        Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
    }
    int Count(int command) const { return static_cast<int>(std::count(commands.begin(), commands.end(), command)); }

    std::unique_ptr<TVX_ViewportManager> viewports;
    std::vector<int> commands;  // every queued command id, in order
};
