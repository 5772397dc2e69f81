#include "commands/CommandTestScene.h"

#include "app/TVX_ManagerSlots.h"
#include "app/TVX_ObjectManager.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SceneHooks.h"

void CommandTest::SetUp()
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
    TVX_InstallIOManager();
    TVX_RegisterManagerFactory(TVX_ManagerSlot::Viewport, TVX_MakeManager<TestViewportManager>);
    renderViewports = std::make_unique<TVX_ViewportManager>();
    new TVX_Application("Tarvix");
    App->Initialize();
    TVX_InitializeEvents();
    TVX_AssignPostRedisplay([this] { ++redraws; });
    messages.clear();
    KZMEvents_Clean();
    KZMEvents_AssignOnPushEvent([this](KZMEvent* event) {
        queued.push_back(event->GetCommand());
        return true;
    });
}

void CommandTest::TearDown()
{
    delete App;
    renderViewports.reset();
    KZMEvents_Clean();
    KZMVirtualMemory_Cleanup();
    OS.SetMainPath(savedMainPath);
}

TestViewportManager* CommandTest::Viewports() const
{
    return dynamic_cast<TestViewportManager*>(Hub()->Manager(TVX_ManagerSlot::Viewport));
}

TVX_Object* CommandTest::AddGridObject(const char* name, int columns, int rows)
{
    TVX_ObjectManager* objects = Hub()->ObjectManager();
    TVX_Object* object = objects->CreateNewObject();
    object->SetName("%s", name);
    object->SetMesh(TVX_CreateNewMesh(object));
    BuildGridMesh(*object->GetMesh(), columns, rows);
    objects->SetCurrentObject(object);
    return object;
}

bool CommandTest::Run(int command)
{
    KZMEvent event(command);
    return Run(event);
}

bool CommandTest::Run(KZMEvent& event) { return TarvixEvents_ProcessEvent(&event); }
