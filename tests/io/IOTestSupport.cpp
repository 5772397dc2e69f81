#include "IOTestSupport.h"

#include "core/TOS.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMObjReader.h"
#include "mesh/TKZMPolyMesh.h"

namespace {

void LoadObjFile(TKZMPolyMesh& mesh, const std::string& path)
{
    TKZMInstallMaterialObjBridge();
    LoadObjData(path.c_str(), &mesh, false, false, false, false);
    // As the scene mesh's build does.
    mesh.ResolveGroupVertexMaps();
}

}  // namespace

void LoadObjText(TKZMPolyMesh& mesh, const std::string& objText)
{
    TempFolder folder;
    LoadObjFile(mesh, folder.Write("mesh.obj", objText));
}

std::string FixtureRuntime() { return std::string(TARVIX_TEST_DATA) + "/io/Runtime/"; }

std::string FixtureCharacter(const char* extension)
{
    return FixtureRuntime() + "Libraries/Character/Fixture/Fixture." + extension;
}

std::string FixtureGeometry() { return FixtureRuntime() + "Geometries/Fixture/fixture.obj"; }

void LoadFixtureFigure(TKZMPolyMesh& mesh) { LoadObjFile(mesh, FixtureGeometry()); }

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
