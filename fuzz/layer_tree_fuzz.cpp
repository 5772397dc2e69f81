// The paint-layer tree: nested "group" blocks and "mapLayer" blocks read into
// the map manager's layer tree, while its map tree holds a map that the first
// layer takes its picture from. The tree is then walked, written and its
// layers composited into the map.
#include "FuzzSupport.h"
#include "core/TVX_Text_IO.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "scene/TVX_MapLayer.h"

namespace tarvix_fuzz::layer_tree {

int Run(const uint8_t* data, size_t size)
{
    Quiet();
    CompositingTables();

    TVX_MapLayerGroup layers;
    TVX_TopTreeGroup maps;
    auto* map = new TKZMMaterialMapSource;
    map->SetLayerTopGroup(&layers);
    const float grey[3] = {0.5f, 0.5f, 0.5f};
    TARVIX_FUZZ_CHECK(map->Initialize(8, 8, grey));
    maps.AddItem(map);
    TVX_SetMapManagerTrees(&maps, &layers);
    {
        InputFile file(data, size);
        TVX_TextLineReader header;
        header.Read(file.get());
        layers.LoadFromStream_Text(file.get());
    }
    int groups = 0;
    TVX_TreeGroup::Traverse(&layers, 0, [&](TVX_TreeGroup*, int depth, void*) {
        TARVIX_FUZZ_CHECK(depth < TVX_TextBlock_MaxNesting);
        ++groups;
        return true;
    }, nullptr, false);
    TARVIX_FUZZ_CHECK(groups >= 1);
    (void)Captured([&](FILE* file) {
        TextFileIndent = 0;
        layers.SaveToStream_Text(file, true);
    });
    layers.InvalidateAllLayers();
    map->ResolveLayers(false);
    TVX_SetMapManagerTrees(nullptr, nullptr);
    return 0;
}

}  // namespace tarvix_fuzz::layer_tree

#ifndef TARVIX_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return tarvix_fuzz::layer_tree::Run(data, size);
}
#endif
