/*
 * Resets, copies and streams a layer's display options as text. Saving and loading walk the same
 * key table, so a flag added there is handled by both without a change here.
 */
#include "render/raster/TVX_Layer.h"

#include <cstring>

#include "core/TVX_Text_IO.h"

void TVX_Layer::Init()
{
    // These values repeat the member initialisers in the header; change both together.
    flags = TVX_Layer_DefaultFlags;
    Locked = 0;
    Color[0] = 0.7f;
    Color[1] = 0.7f;
    Color[2] = 0.8f;
    IsMainViewportLayer = 0;
    IsSystemGroup = 0;
    DisplayGroupNumber = 0;
}

void TVX_Layer::Copy(const TVX_Layer* source)
{
    if (!source || source == this) return;
    flags = source->flags;
    Locked = source->Locked;
    for (int i = 0; i < 3; ++i) Color[i] = source->Color[i];
    SetName("%s", source->GetName());
    SetEnabled(source->IsEnabled());
}

bool TVX_Layer::SaveToStream_Text(FILE* file, bool asBlock)
{
    if (!file) return false;
    {
        // The inner scope destroys the block before ferror is read, so a failure while closing it
        // still counts.
        TStartTextFileBlock block("layer", GetName(), file, asBlock);
        TVX_Thingy::SaveToStream_Text(file, asBlock);
        TVX_WriteKeyFloats(file, "Color", Color, 3);
        for (const TVX_LayerFlagKey& flag : TVX_Layer_FlagKeys) TVX_WriteKeyInt(file, flag.key, HasFlag(flag.bit) ? 1 : 0);
        TVX_WriteKeyInt(file, "Locked", Locked ? 1 : 0);
    }
    return !ferror(file);
}

bool TVX_Layer::LoadFromStream_Text_ConsiderCommand(FILE*, const char* key, const char* value)
{
    if (!key) return false;
    if (!value) value = "";
    if (strcmp(key, "Color") == 0) {
        TVX_TextToFloats(value, Color, 3);
        return true;
    }
    for (const TVX_LayerFlagKey& flag : TVX_Layer_FlagKeys) {
        if (strcmp(key, flag.key) == 0) {
            // Other bits stay: from the default 1091, "Textured" with 0 leaves 1089.
            SetFlag(flag.bit, TVX_TextToInt(value) != 0);
            return true;
        }
    }
    if (strcmp(key, "Locked") == 0) {
        Locked = TVX_TextToInt(value) != 0 ? 1 : 0;
        return true;
    }
    return false;
}
