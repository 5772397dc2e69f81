// MTL text read into the materials of a mesh. Transparency strengths stay
// within 0..1 whatever the file says.
#include <memory>

#include "FuzzSupport.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMObjMaterials.h"
#include "mesh/TKZMObjReader.h"

namespace tarvix_fuzz::mtl {

int Run(const uint8_t* data, size_t size)
{
    Quiet();
    TKZMMaterialList materials;
    for (const char* name : {"Skin", "a_b", "default"}) {
        std::unique_ptr<TVX_Thingy> material = TKZMObjMaterials().CreateMaterial(name, materials.Count());
        materials.AddItem(material.release());
    }
    TKZMReadMtlText(reinterpret_cast<const char*>(data), size, materials);
    TARVIX_FUZZ_CHECK(materials.Count() == 3);
    for (int i = 0; i < materials.Count(); ++i) {
        float strength = -1.0f;
        TARVIX_FUZZ_CHECK(TKZMObjMaterials().GetStrength(*materials.Item(i), TKZMObjChannel::Transparency, strength));
        TARVIX_FUZZ_CHECK(strength >= 0.0f && strength <= 1.0f);
        for (int c = 0; c < TKZMObjChannelCount; ++c)
            (void)TKZMObjMaterials().GetMapFileName(*materials.Item(i), static_cast<TKZMObjChannel>(c));
    }
    return 0;
}

}  // namespace tarvix_fuzz::mtl

#ifndef TARVIX_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return tarvix_fuzz::mtl::Run(data, size); }
#endif
