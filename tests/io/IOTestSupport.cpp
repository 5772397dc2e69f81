#include "IOTestSupport.h"

#include <filesystem>

#include "core/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "io/TVX_CR2Export.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMObjReader.h"
#include "mesh/TKZMPolyMesh.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"

namespace {

void LoadObjFile(TKZMPolyMesh& mesh, const std::string& path)
{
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

std::string CopyFixtureLibrary(const TempFolder& folder)
{
    std::filesystem::copy(FixtureRuntime(), folder.Path("Runtime"), std::filesystem::copy_options::recursive);
    return folder.Path("Runtime/Libraries/Character/Fixture/Fixture.cr2");
}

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

ScopedPager::ScopedPager() { KZMVirtualMemory_InitializeWithoutWriter(); }

ScopedPager::~ScopedPager() { KZMVirtualMemory_Cleanup(); }

TVX_Morph* FindMorph(TVX_Mesh& mesh, const std::string& name)
{
    for (TVX_Morph* morph : mesh.GetMorphQueue().elements)
        if (name == morph->GetName()) return morph;
    return nullptr;
}

std::map<int, std::vector<float>> Moved(TVX_Mesh& mesh, TVX_Morph& morph)
{
    std::map<int, std::vector<float>> moved;
    const std::vector<float> deltas = TVX_MorphDeltas(mesh, morph);
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        const float* d = &deltas[static_cast<size_t>(v) * 3];
        if (d[0] != 0 || d[1] != 0 || d[2] != 0) moved[v] = {d[0], d[1], d[2]};
    }
    return moved;
}
