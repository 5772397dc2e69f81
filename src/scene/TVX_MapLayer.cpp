/*
 * Saves and loads the settings of paint layers as text keys, and keeps the material maps' resolved
 * images in step with the layers. A layer reaches its maps through the IDs of its data sets, and a
 * group passes invalidation on to its layers. Loading a group creates each layer through
 * CreateNewLayer, so the first layer read from a file takes over the maps' current pictures just
 * as one added later would.
 */
#include "scene/TVX_MapLayer.h"

#include <cstring>

#include "core/KZMString.h"
#include "core/TVX_Text_IO.h"
#include "mesh/TKZMMaterialMapSource.h"

// --- TVX_MapLayer ---

TVX_MapLayer::TVX_MapLayer() { SetCurrentBlendType(0); }

void TVX_MapLayer::InvalidateResolvedMaps()
{
    IDMap::const_iterator begin, end;
    GetLayerDataSetIterators(begin, end);
    // An ID that yields no map source is skipped.
    for (auto entry = begin; entry != end; ++entry)
        if (auto* source = GetThingyFromID<TKZMMaterialMapSource>(entry->first)) source->InvalidateResolvedMap();
}

bool TVX_MapLayer::SaveToStream_Text(FILE* file, bool flag)
{
    if (!file) return false;
    TStartTextFileBlock block("mapLayer", GetName(), file, flag);
    if (!SaveBasicStuff_Text(file)) return false;
    TVX_WriteKeyInt(file, "BlendType", GetCurrentBlendType());
    TVX_WriteKeyInt(file, "IsBase", isBase ? 1 : 0);
    TVX_WriteKeyInt(file, "Locked", locked ? 1 : 0);
    TVX_WriteKeyInt(file, "Hidden", hidden ? 1 : 0);
    TVX_WriteKeyFloat(file, "Strength", GetStrength());
    // The results of the single key writes are not checked; the stream's error flag reports a
    // failed one here.
    return !ferror(file);
}

// The keys must match those written by SaveToStream_Text. An unknown key changes nothing and still
// returns true.
bool TVX_MapLayer::LoadFromStream_Text_ConsiderCommand(FILE*, const char* key, const char* value)
{
    if (!key) return true;
    if (!value) value = "";
    if (std::strcmp(key, "BlendType") == 0)
        SetCurrentBlendType(TVX_TextToInt(value));
    else if (std::strcmp(key, "IsBase") == 0)
        isBase = TVX_TextToInt(value) != 0;
    else if (std::strcmp(key, "Locked") == 0)
        locked = TVX_TextToInt(value) != 0;
    else if (std::strcmp(key, "Hidden") == 0)
        hidden = TVX_TextToInt(value) != 0;
    else if (std::strcmp(key, "Strength") == 0)
        SetStrength(static_cast<float>(TVX_TextToDouble(value)));
    return true;
}

// --- TVX_MapLayerGroup ---

TVX_LayerDefinition* TVX_MapLayerGroup::CreateNewLayerRaw() { return new TVX_MapLayer; }

TVX_LayerDefinition* TVX_MapLayerGroup::CreateNewLayer()
{
    TVX_LayerDefinition* layer = TVX_LayerGroup::CreateNewLayer();
    TVX_TreeGroup* imageMapTree = TVX_GetImageMapTree();
    // The count is taken after the base class has made the layer, so 1 means the group was empty
    // before.
    if (!layer || Items().Count() != 1 || !imageMapTree) return layer;
    // The first paint layer: every map's current picture becomes its image.
    for (TKZMMaterialMapSource* source : imageMapTree->GetItemQueue<TKZMMaterialMapSource*>(0).elements) {
        TKZMMaterialMapSource* image = source->GetMapLayer(layer, true);
        if (!image) continue;
        image->Copy(source);
        if (source->GetAlphaMaskPixels()) image->GetAlphaMask().Copy(&source->GetAlphaMask());
        // Comes after the copies, so that the next resolve starts from the filled layer.
        source->InvalidateResolvedMap();
    }
    return layer;
}

void TVX_MapLayerGroup::InvalidateAllLayers()
{
    for (TVX_MapLayer* layer : Items().GetParsingQueue<TVX_MapLayer*>().elements) layer->InvalidateResolvedMaps();
}

bool TVX_MapLayerGroup::LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value)
{
    if (!TVX_TreeGroup::LoadFromStream_Text_ConsiderCommand(file, key, value)) return false;
    // The depth is checked before the layer is made: a new first layer hands
    // every map its pixels at once.
    if (key && KZMstrcmpi(key, "mapLayer") == 0 && MayReadNestedBlock(file))
        if (TVX_LayerDefinition* layer = CreateNewLayer()) layer->LoadFromStream_Text(file);
    return true;
}

bool TVX_MapLayerGroup::LoadSubGroup(FILE* file, const char*, const char* value)
{
    if (!MayReadNestedBlock(file)) return true;
    auto* group = new TVX_MapLayerGroup;
    // The name goes in as an argument, so a percent sign in the file's text is not read as a
    // format.
    group->SetName("%s", value ? value : "");
    LinkChild(group);
    ReadSubGroup(file, group);
    return true;
}
