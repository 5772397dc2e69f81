#include "IOTestSupport.h"

#include "core/TOS.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMObjReader.h"
#include "mesh/TKZMPolyMesh.h"

void LoadObjText(TKZMPolyMesh& mesh, const std::string& objText)
{
    TKZMInstallMaterialObjBridge();
    TempFolder folder;
    const std::string path = folder.Write("mesh.obj", objText);
    LoadObjData(path.c_str(), &mesh, false, false, false, false);
    // As the scene mesh's build does.
    mesh.ResolveGroupVertexMaps();
}

RecordedMessages::RecordedMessages()
{
    OS.AssignOnPrintMessage([this](const char* text) { messages.push_back(text); });
    OS.AssignOnWarningMessage([this](const char* text) { warnings.push_back(text); });
}

RecordedMessages::~RecordedMessages()
{
    OS.AssignOnPrintMessage(nullptr);
    OS.AssignOnWarningMessage(nullptr);
}

InstallationWithIcon::InstallationWithIcon() : previous(OS.GetMainPath())
{
    folder.Write("Data/Tarvix-Icon-91-91.PNG", IconBytes());
    OS.SetMainPath(folder.Root());
}

InstallationWithIcon::~InstallationWithIcon() { OS.SetMainPath(previous); }
