// A "map" block: size, pixels (zlib, or a picture file in Base64), mask and
// one nested "layer" block per layer image, read into a fresh map while the
// map manager's trees hold two layers. A map read without failure is then
// composited, so whatever the file set up is used as the program would. The
// block is read twice, with every new block of the memory module holding
// other bytes each time (OldMemory): the pixels and composites are the same.
#include <string>

#include "FuzzSupport.h"
#include "core/memory/KZMMemory.h"
#include "mesh/KZMImageLoader.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "scene/TVX_MapLayer.h"

namespace tarvix_fuzz::map_block {

namespace {

// The input read into a fresh map with every new block holding `oldByte`:
// whether the map was read, its size, its pixels and mask as read, and its
// export composite and mask.
std::string ReadAndComposite(const uint8_t* data, size_t size, unsigned char oldByte)
{
    TVX_MapLayerGroup layers;
    TVX_TopTreeGroup maps;
    TVX_SetMapManagerTrees(&maps, &layers);
    for (const char* name : {"Paint", "Base"}) {
        TVX_LayerDefinition* layer = layers.CreateNewLayer();
        layer->SetName("%s", name);
    }
    const int layerCount = layers.Items().Count();
    std::string result = "refused";
    {
        InputFile file(data, size);
        TKZMMaterialMapSource map;
        map.SetLayerTopGroup(&layers);
        bool read;
        {
            OldMemory old(oldByte);
            read = map.LoadFromStream_Text(file.get());
        }
        // A broken array block leaves the map without those bytes; the map
        // is still whole and is used like any other.
        if (read) {
            TARVIX_FUZZ_CHECK(map.GetWidth() >= 0 && map.GetWidth() <= TVX_MAX_TEXTURE_SIZE);
            TARVIX_FUZZ_CHECK(map.GetHeight() >= 0 && map.GetHeight() <= TVX_MAX_TEXTURE_SIZE);
            const size_t pixels = static_cast<size_t>(map.GetWidth()) * static_cast<size_t>(map.GetHeight());
            const auto append = [&result, pixels](const char* what, const unsigned char* bytes, size_t depth) {
                result += what;
                if (bytes) result.append(reinterpret_cast<const char*>(bytes), pixels * depth);
            };
            result = std::to_string(map.GetWidth()) + "x" + std::to_string(map.GetHeight());
            // The pixels as read (what a save writes of a map without
            // layer images), then the composite.
            append(" pixels:", map.GetPixels(), 3);
            append(" mask:", map.IsAlphaMaskValid() ? map.GetAlphaMaskPixels() : nullptr, 1);
            map.ResolveLayers(true);
            append(" composite:", map.GetResolvedPixels(), 3);
            append(" mask:", map.IsAlphaMaskValid() ? map.GetAlphaMaskPixels() : nullptr, 1);
        }
        TARVIX_FUZZ_CHECK(layers.Items().Count() == layerCount);
    }
    TVX_SetMapManagerTrees(nullptr, nullptr);
    return result;
}

}  // namespace

int Run(const uint8_t* data, size_t size)
{
    Quiet();
    CompositingTables();
    // Small maps keep each run fast; the size checks are the same at any limit.
    TVX_MAX_TEXTURE_SIZE = 256;
    // No pixel of the map is memory that neither the file nor the reader wrote.
    const std::string first = ReadAndComposite(data, size, 0x5a);
    TARVIX_FUZZ_CHECK(ReadAndComposite(data, size, 0xa5) == first);
    return 0;
}

}  // namespace tarvix_fuzz::map_block

#ifndef TARVIX_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return tarvix_fuzz::map_block::Run(data, size);
}
#endif
