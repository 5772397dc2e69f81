// A whole character import into the scene, as the import command runs it
// (morphs and maps on): the character file is the input, lying in a Runtime
// library beside a small figure (three parts sharing seams, two materials)
// that ":Runtime:Geometries:Fuzz:figure.obj" names. An import adds exactly
// one object or, failing, none; every morph it makes moves vertices of its
// mesh only.
#include "FuzzScene.h"
#include "app/managers/TVX_ObjectManager.h"
#include "scene/TVX_Morph.h"

namespace tarvix_fuzz::character {

namespace {

const std::string& Library()
{
    static const std::string root = [] {
        const std::string folder = ScratchFolder() + "Runtime/";
        TARVIX_FUZZ_CHECK(system(("mkdir -p '" + folder + "Geometries/Fuzz' '" + folder + "Libraries/Character/Fuzz'").c_str()) == 0);
        static const char kObj[] =
            "v -1 0 0\nv 1 0 0\nv -1 1 0\nv 1 1 0\nv -1 2 0\nv 1 2 0\nv -1 3 0\nv 1 3 0\nv 0 3.8 0\n"
            "v 0 0 1\nv 1 3.4 0\nv -1 3.4 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl skin\ng hip\nf 1/1 2/2 4/3 3/1\n"
            "f 1/1 10/2 2/3\ng chest\nf 3/1 4/2 6/3 5/1\ng chest head\nf 5/1 6/2 8/3 7/1\nusemtl Eyes\ng head\n"
            "f 7/1 8/2 11/3 9/1 12/2\n";
        WriteScratchFile("Runtime/Geometries/Fuzz/figure.obj", reinterpret_cast<const uint8_t*>(kObj), sizeof kObj - 1);
        return folder;
    }();
    return root;
}

}  // namespace

int Run(const uint8_t* data, size_t size)
{
    NewScene();
    TVX_IOManager& io = IO();
    Library();
    io.ImportMorphs = true;
    io.ImportMaps = true;
    const std::string path = WriteScratchFile("Runtime/Libraries/Character/Fuzz/Fuzz.cr2", data, size);
    TVX_ObjectManager* objects = App->GetWorkerManager()->ObjectManager();
    const int before = objects->GetObjectCount();
    const bool imported = io.ImportCR2File(path.c_str());
    TARVIX_FUZZ_CHECK(objects->GetObjectCount() == before + (imported ? 1 : 0));
    if (!imported) return 0;
    TVX_Mesh* mesh = objects->GetCurrentMesh();
    TARVIX_FUZZ_CHECK(mesh);
    const int vertexCount = mesh->GetVertexCount();
    for (TVX_Morph* morph : mesh->GetMorphQueue().elements) {
        mesh->BeginUsingMorph(morph);
        int v = 0;
        float* delta = nullptr;
        for (bool more = morph->GetFirstDelta(&v, &delta); more; more = morph->GetNextDelta(&v, &delta))
            TARVIX_FUZZ_CHECK(v >= 0 && v < vertexCount);
        mesh->EndUsingMorph(morph);
    }
    return 0;
}

}  // namespace tarvix_fuzz::character

#ifndef TARVIX_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return tarvix_fuzz::character::Run(data, size); }
#endif
