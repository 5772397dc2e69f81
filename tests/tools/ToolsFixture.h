#pragma once
// A headless application with the real tool manager in its hub slot (through
// the composition root's own TVX_InstallToolHooks), a viewport manager, and
// records of the queued commands and the message lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMCoreHooks.h"
#include "core/KZMEvent.h"
#include "core/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "core/TThreadCruncher.h"
#include "render/TVX_ViewportManager.h"
#include "support/ScriptedOS.h"
#include "support/TempFolder.h"
#include "tools/TVX_InstallToolHooks.h"
#include "tools/TVX_ToolManager.h"

class ToolsTest : public testing::Test {
protected:
    void SetUp() override
    {
        savedMainPath = OS.GetMainPath();
        scripted.configFolder = config.Root();
        install.Write("Data/anchor.dat", "anchor");
        OS.SetMainPath(install.Root());
        OS.AssignOnPrintMessage([this](const char* text) { messages.push_back(std::string("> ") + text); });
        OS.AssignOnWarningMessage([this](const char* text) { messages.push_back(std::string("! ") + text); });
        ThreadCruncher_Initialize();
        KZMVirtualMemory_InitializeWithoutWriter();
        TVX_InstallToolHooks();
        viewports = std::make_unique<TVX_ViewportManager>();
        new TVX_Application("Tarvix");
        App->Initialize();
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
        delete App;
        viewports.reset();
        KZMEvents_Clean();
        KZMVirtualMemory_Cleanup();
        OS.SetMainPath(savedMainPath);
    }
    TVX_ToolManager* Tools() const { return App->GetWorkerManager()->ToolManager(); }
    int Count(int command) const { return static_cast<int>(std::count(commands.begin(), commands.end(), command)); }

    ScriptedOS scripted;
    TempFolder install;
    TempFolder config;
    std::unique_ptr<TVX_ViewportManager> viewports;
    std::vector<std::string> messages;  // message lines "> ", warnings "! "
    std::vector<int> commands;          // every queued command id, in order

private:
    std::string savedMainPath;
};
