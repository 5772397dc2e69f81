#include "commands/TVX_EventHandlers.h"

#include <memory>
#include <string>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/TVX_ObjectManager.h"
#include "commands/TVX_CommandHooks.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/TKZMObjReader.h"
#include "scene/TVX_Mesh.h"

namespace general {

// The reference mesh drawn around the scene, when the installation has it.
void LoadEnvironment()
{
    const std::string data = std::string(OS.GetMainPath()) + "Data/";
    const std::string objPath = data + "Environment.OBJ";
    const std::string mapPath = data + "EnvironmentMap_Grey.BMP";
    if (!OS.FileExists(objPath.c_str()) || !OS.FileExists(mapPath.c_str())) return;
    auto mesh = std::make_unique<TVX_Mesh>(nullptr);
    mesh->ForceColorTextureDisplay = true;
    TVX_Mesh* environment = mesh.get();
    App->EnvironmentMesh = std::move(mesh);
    if (LoadObjData(objPath.c_str(), environment, false, false, false, false)) {
        environment->AfterRawBuild();
        environment->ClearResolvedVertices();
        environment->ImportMapsAfterImportObject();
        environment->InitializePainting(true);
        environment->SendColorMapsToOpenGL();
    }
    KZMEvents_PushEvent(12016);
}

bool StartApplication()
{
    TVX_CommandHooks& frontEnd = TVX_FrontEnd();
    frontEnd.ReadyToStartApplication();
    frontEnd.ShowSplashScreen();
    if (App) {
        LoadEnvironment();
        App->ApplicationStarted = true;
    }
    frontEnd.AfterApplicationStarted();
    OS.PrintMessage("%s", Lang.GetText(1695));
    OS.PrintMessage("Welcome to %s.", App ? App->ApplicationName.c_str() : "Tarvix");
    frontEnd.ShowMainWindow();
    // The start-up project (the default one, or the one given on the
    // command line) is loaded by 11004 a few drains later, once the window
    // has been laid out and drawn.
    KZMEvents_PushEvent(11004);
    return true;
}

}  // namespace general

bool TVX_Events_UnorganizedCB(KZMEvent* event)
{
    switch (event->GetCommand()) {
    case 1004:
        if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnShapeChanged(true, true, true);
        return true;
    case 1011: return general::StartApplication();
    default: return true;
    }
}
