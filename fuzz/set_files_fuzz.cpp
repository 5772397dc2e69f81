// Selection, morph and display-group set files read into the current object
// of a small figure (a grid of 3 x 2 quads). Whatever a reader takes in is
// kept: writing the set out, reading that into a fresh figure and writing it
// again gives the same bytes.
#include "FuzzScene.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "mesh/TKZMPolygon.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_SelectionUnion.h"

namespace tarvix_fuzz::set_files {

namespace {

// The figure as a fresh import left it: made once, then emptied of what
// a reader may have added (selections, morphs, display groups and the
// polygons' memberships) before every read.
void NewFigure()
{
    static std::vector<uint32_t> memberships;
    static const bool made = [] {
        static const char kObj[] =
            "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 3 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\nv 3 1 0\nv 0 2 0\nv 1 2 0\nv 2 2 0\n"
            "v 3 2 0\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 5 6 10 9\nf 6 7 11 10\nf 7 8 12 11\n";
        const std::string path = WriteScratchFile("grid.obj", reinterpret_cast<const uint8_t*>(kObj), sizeof kObj - 1);
        NewScene();
        TARVIX_FUZZ_CHECK(IO().ImportObject(path.c_str()));
        TVX_Mesh* fresh = App->GetWorkerManager()->ObjectManager()->GetCurrentMesh();
        for (int p = 0; p < fresh->GetPolygonCount(); ++p) memberships.push_back(fresh->GetPolygon(p).displayGroupFlags);
        return true;
    }();
    (void)made;
    TVX_WorkerManager* hub = Program().GetWorkerManager();
    TVX_Mesh* mesh = hub->ObjectManager()->GetCurrentMesh();
    TARVIX_FUZZ_CHECK(mesh);
    mesh->GetSelectionTree()->Empty();
    mesh->SetCurrentMorph(nullptr);
    mesh->GetMorphTree()->Empty();
    for (int p = 0; p < mesh->GetPolygonCount(); ++p)
        mesh->GetPolygon(p).displayGroupFlags = memberships[static_cast<size_t>(p)];
    hub->LayerManager()->InitializeLayers();
}

struct Kind {
    const char* file;
    void (*import)(TVX_IOManager&, const char*);
    void (*write)(TVX_IOManager&, const char*);
};

const Kind kKinds[] = {
    {"in.SelSet", [](TVX_IOManager& io, const char* path) { io.ImportSelectionSet(path, false); },
     [](TVX_IOManager& io, const char* path) { io.ExportSelectionSet(path); }},
    {"in.MorSet", [](TVX_IOManager& io, const char* path) { io.ImportMorphSet(path, false); },
     [](TVX_IOManager& io, const char* path) { io.ExportMorphSet(path); }},
    {"in.DisplayGroupSet", [](TVX_IOManager& io, const char* path) { io.ImportLayerSet(path); },
     [](TVX_IOManager& io, const char* path) { io.ExportLayerSet(path); }},
};

// What the figure writes after reading `path`.
std::string ReadAndWrite(const Kind& kind, const std::string& path)
{
    NewFigure();
    kind.import(IO(), path.c_str());
    const std::string out = ScratchFolder() + "out";
    kind.write(IO(), out.c_str());
    return ReadScratchFile(out);
}

}  // namespace

int Run(const uint8_t* data, size_t size)
{
    for (const Kind& kind : kKinds) {
        const std::string once = ReadAndWrite(kind, WriteScratchFile(kind.file, data, size));
        TARVIX_FUZZ_CHECK(!once.empty());
        const std::string copy =
            WriteScratchFile("copy", reinterpret_cast<const uint8_t*>(once.data()), once.size());
        TARVIX_FUZZ_CHECK(ReadAndWrite(kind, copy) == once);
    }
    return 0;
}

}  // namespace tarvix_fuzz::set_files

#ifndef TARVIX_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return tarvix_fuzz::set_files::Run(data, size);
}
#endif
