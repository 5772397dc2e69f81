#include "IOTestSupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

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

RealFigureCharacter MakeRealFigureCharacter()
{
    const std::string data = std::string(TARVIX_SHARED_DATA) + "/makehuman/";
    // The parts and their vertices, from the OBJ text itself.
    std::map<std::string, std::set<int>> parts;
    std::vector<std::string> order;
    {
        std::ifstream obj(data + "base.obj");
        std::string line, current = "default";
        while (std::getline(obj, line)) {
            if (line.rfind("g ", 0) == 0) {
                current = line.substr(2);
                if (!parts.count(current)) order.push_back(current);
                parts[current];
            } else if (line.rfind("f ", 0) == 0) {
                std::istringstream corners(line.substr(2));
                for (std::string corner; corners >> corner;) parts[current].insert(std::stoi(corner) - 1);
            }
        }
    }
    // The targets: vertex -> delta, in file order.
    std::map<std::string, std::map<int, std::vector<float>>> targets;
    for (const auto& entry : std::filesystem::directory_iterator(data + "targets")) {
        std::ifstream file(entry.path());
        auto& deltas = targets[entry.path().stem().string()];
        for (std::string line; std::getline(file, line);) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            int v = 0;
            std::vector<float> d(3);
            fields >> v >> d[0] >> d[1] >> d[2];
            deltas[v] = d;
        }
    }
    std::ostringstream cr2;
    // BODY first in both sections, as the host writes it (the figure also
    // has a part named "body").
    cr2 << "{\nversion\n{\nnumber 4.01\n}\nfigureResFile " << data << "base.obj\nactor BODY:1\n{\n}\n";
    for (const std::string& part : order) cr2 << "actor " << part << ":1\n{\n}\n";
    cr2 << "figureResFile " << data << "base.obj\nactor BODY:1\n{\nchannels\n{\n}\n}\n";
    for (const std::string& part : order) {
        const std::vector<int> local(parts[part].begin(), parts[part].end());
        cr2 << "actor " << part << ":1\n{\nchannels\n{\n";
        for (const auto& [name, deltas] : targets) {
            std::ostringstream lines;
            int moved = 0;
            for (size_t i = 0; i < local.size(); ++i)
                if (auto found = deltas.find(local[i]); found != deltas.end()) {
                    char text[128];
                    std::snprintf(text, sizeof text, "d %zu %.8f %.8f %.8f\n", i, found->second[0], found->second[1],
                                  found->second[2]);
                    lines << text;
                    ++moved;
                }
            if (moved == 0) continue;
            cr2 << "targetGeom " << name << "\n{\nvalueOpDeltaAdd\nFigure 1\nBODY:1\n" << name
                << "\ndeltaAddDelta 1.0\nindexes " << moved << "\nnumbDeltas " << local.size() << "\ndeltas\n{\n"
                << lines.str() << "}\n}\n";
        }
        cr2 << "}\n}\n";
    }
    cr2 << "figure\n{\nname Figure 1\nroot BODY:1\n}\n}\n";
    RealFigureCharacter human;
    human.text = cr2.str();
    for (const auto& [name, deltas] : targets)
        for (const auto& [v, d] : deltas)
            if (d[0] != 0 || d[1] != 0 || d[2] != 0) human.targets[name][v] = d;
    std::ifstream obj(data + "base.obj");
    for (std::string line; std::getline(obj, line);) human.vertexCount += line.rfind("v ", 0) == 0;
    return human;
}
