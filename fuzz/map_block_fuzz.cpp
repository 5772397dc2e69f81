// A "map" block: size, pixels (zlib, or a picture file in Base64), mask and
// one nested "layer" block per layer image, read into a fresh map while the
// map manager's trees hold two layers. A map read without failure is then
// composited, so whatever the file set up is used as the program would.
#include "core/KZMErrors.h"
#include "FuzzSupport.h"
#include "core/memory/KZMMemory.h"
#include "mesh/KZMImageLoader.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "scene/TVX_MapLayer.h"

namespace tarvix_fuzz::map_block {

int Run(const uint8_t* data, size_t size)
{
    Quiet();
    CompositingTables();
    // Small maps keep each run fast; the size checks are the same at any limit.
    TVX_MAX_TEXTURE_SIZE = 256;

    TVX_MapLayerGroup layers;
    TVX_TopTreeGroup maps;
    TVX_SetMapManagerTrees(&maps, &layers);
    for (const char* name : {"Paint", "Base"}) {
        TVX_LayerDefinition* layer = layers.CreateNewLayer();
        layer->SetName("%s", name);
    }
    const int layerCount = layers.Items().Count();
    {
        InputFile file(data, size);
        TKZMMaterialMapSource map;
        map.SetLayerTopGroup(&layers);
        try {
            if (map.LoadFromStream_Text(file.get())) {
                TARVIX_FUZZ_CHECK(map.GetWidth() >= 0 && map.GetWidth() <= TVX_MAX_TEXTURE_SIZE);
                TARVIX_FUZZ_CHECK(map.GetHeight() >= 0 && map.GetHeight() <= TVX_MAX_TEXTURE_SIZE);
                map.ResolveLayers(true);
                (void)map.GetResolvedPixels();
            }
        } catch (const KZMException&) {
            // A broken Base64 block: reported, and the map is dropped.
        }
        TARVIX_FUZZ_CHECK(layers.Items().Count() == layerCount);
    }
    TVX_SetMapManagerTrees(nullptr, nullptr);
    return 0;
}

}  // namespace tarvix_fuzz::map_block

#ifndef TARVIX_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return tarvix_fuzz::map_block::Run(data, size);
}
#endif
