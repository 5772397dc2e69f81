/*
 * Puts a headless application around each command test and lets the test add grid objects and run
 * commands. SetUp routes redraw requests into `redraws` and pushed event ids into `queued`. Run
 * hands its event straight to the dispatcher, so `queued` shows what a handler pushed and not the
 * command under test itself.
 */
#include "commands/CommandTestScene.h"

#include "app/TVX_ManagerSlots.h"
#include "app/managers/TVX_ObjectManager.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SceneHooks.h"

void CommandTest::SetUp()
{
    TVX_InstallToolHooks();
    TVX_InstallIOManager();
    // Must precede StartApplication, so that the viewport slot holds the type that Viewports()
    // casts to; with another type there the cast gives null.
    TVX_RegisterManagerFactory(TVX_ManagerSlot::Viewport, TVX_MakeManager<TestViewportManager>);
    renderViewports = std::make_unique<TVX_ViewportManager>();
    StartApplication();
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
    StopApplication();
    renderViewports.reset();
    KZMEvents_Clean();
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
