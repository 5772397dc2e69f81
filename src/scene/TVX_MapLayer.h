#pragma once
// Paint layers. A map layer (TVX_MapLayer) is a layer definition with one of
// the 30 blend types, a strength, lock, hide and base flags; it holds one
// layer image in every paintable map (TKZMMaterialMapSource), bound by id.
// The paint layers live in one layer tree (TVX_MapLayerGroup) that the map
// manager owns, named "Image Map Layers"; its other tree, "Image Maps", holds
// the map sources. Each map source composites its layer images in the order
// of the layer tree's item list, with each layer's mix function.
//
// Text: a layer is the block "mapLayer" (value: its name) with the basic keys
// and "BlendType", "IsBase", "Locked", "Hidden" and "Strength". Its keys are
// read case-sensitively; the group accepts the block name in any case.
//
// Threads: the GUI thread; no locks.

#include <cstdio>
#include <string>

#include "mesh/TVX_LayerBinding.h"
#include "scene/TVX_LayerBlendModes.h"

class TVX_MapLayer : public TVX_LayerDefinition {
public:
    // Blend type 0 (Normal), strength 1 in 0..1, unlocked, visible, not base.
    TVX_MapLayer();
    ~TVX_MapLayer() override = default;

    // 30; the names of the blend types ("undef" outside 0..29).
    int GetBlendTypeCount() const override { return kTVX_BlendTypeCount; }
    std::string GetBlendTypeName(int type) const override { return TVX_BlendTypeName(type); }
    std::string GetBlendTypeNameShort(int type) const override { return TVX_BlendTypeNameShort(type); }
    // The same copied into `out` (kTVX_BlendTypeNameSize characters).
    void GetBlendTypeName(int type, char* out) const { TVX_GetBlendTypeName(type, out); }
    void GetBlendTypeNameShort(int type, char* out) const { TVX_GetBlendTypeNameShort(type, out); }
    // The mix function of the current blend type (Normal outside 0..29). It
    // is called with this layer's strength.
    TVX_MixMapLayersFunction GetMixFunction() const override { return TVX_GetMixFunction(GetCurrentBlendType()); }

    // Every map source holding an image of this layer composites again
    // (stale ids are skipped).
    void InvalidateResolvedMaps();
    void ResolveInvalidData() override { InvalidateResolvedMaps(); }

    bool IsBase() const { return isBase; }
    void SetBase(bool value) { isBase = value; }

    // The "mapLayer" block. False, after closing the block, when the basic
    // keys could not be written.
    bool SaveToStream_Text(FILE* file, bool flag) override;
    // "BlendType" (no range check), "IsBase", "Locked", "Hidden" (stored as
    // they stand, so a file may set both), "Strength" (clamped to the range).
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override;

protected:
    bool isBase = false;  // set only by the loader; the map manager's base layer
};

class TVX_MapLayerGroup : public TVX_LayerGroup {
public:
    TVX_MapLayerGroup() = default;
    ~TVX_MapLayerGroup() override = default;

    // A new TVX_MapLayer (never null).
    TVX_LayerDefinition* CreateNewLayerRaw() override;
    // The base's new layer; when it is the only item of this group's list (the
    // first paint layer), every map source of the image-map tree takes its
    // current pixels and mask as that layer's image and composites again.
    TVX_LayerDefinition* CreateNewLayer() override;
    // InvalidateResolvedMaps on every map layer of this group's list.
    void InvalidateAllLayers() override;
    void ValidateAllLayers() override {}

    // The tree-group keys, then "mapLayer" (any case): a new layer reads its block.
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override;
    // A new TVX_MapLayerGroup named `value`, the last child, reads its block.
    bool LoadSubGroup(FILE* file, const char* key, const char* value) override;
};
