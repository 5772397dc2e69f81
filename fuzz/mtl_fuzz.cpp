// MTL text read into the materials of a mesh. Transparency strengths stay
// within 0..1 and map file names keep no backslash folder, whatever the file says.
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMObjReader.h"

namespace tarvix_fuzz::mtl {

// Reads the input into a fresh list of three named materials, then checks what must hold for any
// text.
int Run(const uint8_t* data, size_t size)
{
    Quiet();
    TKZMMaterialList materials;
    for (const char* name : {"Skin", "a_b", "default"}) {
        auto material = std::make_unique<TKZMMaterial>();
        material->SetName("%s", name);
        // Taken before the add, so the index equals the list position: 0, 1, 2.
        material->materialIndex = materials.Count();
        materials.AddItem(material.release());
    }
    // The input need not end in a zero byte, so its length goes along.
    TKZMReadMtlText(reinterpret_cast<const char*>(data), size, materials);
    // A material name in the text that matches none of the three must not add a fourth.
    TARVIX_FUZZ_CHECK(materials.Count() == 3);
    for (int i = 0; i < materials.Count(); ++i) {
        const TKZMMaterial* material = materials.Get(i);
        TARVIX_FUZZ_CHECK(material && material->GetChannelCount() == 7);
        const TKZMMaterialChannel* transparency = material->GetChannelFromName("Transparency");
        // A NaN strength fails too, since both comparisons are false for it.
        TARVIX_FUZZ_CHECK(transparency && transparency->strength >= 0.0f && transparency->strength <= 1.0f);
        for (int c = 0; c < material->GetChannelCount(); ++c)
            TARVIX_FUZZ_CHECK(!std::strchr(material->GetChannel(c)->GetMapFileName(), '\\'));
    }
    return 0;
}

}  // namespace tarvix_fuzz::mtl

#ifndef TARVIX_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return tarvix_fuzz::mtl::Run(data, size); }
#endif
