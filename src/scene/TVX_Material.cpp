/*
 * Converts materials, their channels and polygon groups to and from named text blocks of key
 * lines. Saving a material copies each channel into a temporary that knows the block format and
 * lets it write itself. Loading runs the other way: a temporary channel reads its whole block,
 * then its values are copied onto the material's channel of that name, and flags that depend on
 * the name are set last. Channel names from a file pass through one translation, so the lookup by
 * name sees only the current spelling.
 */
#include "scene/TVX_Material.h"

#include <cstring>

#include "core/KZMString.h"
#include "core/TVX_Text_IO.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_TreeGroup.h"
#include "scene/TVX_SceneHooks.h"

const char* TVX_ChannelNameFromFile(const char* name)
{
    // Callers hand the result to a "%s" format, so null becomes an empty string. Otherwise the
    // result is a literal or the caller's own pointer, valid only as long as the argument is.
    if (!name) return "";
    return KZMstrcmpi(name, "Diffuse") == 0 ? "Color" : name;
}

namespace material_detail {

bool NameIs(const char* name, const char* wanted) { return KZMstrcmpi(name, wanted) == 0; }

// The display flags a channel gets from its name when a material block is read.
void ApplyChannelRules(TKZMMaterialChannel* channel)
{
    const char* name = channel->GetName();
    if (NameIs(name, "Bump") || NameIs(name, "Displacement")) channel->floats[0] = -1.0f;
    if (NameIs(name, "Bump") || NameIs(name, "Transparency") || NameIs(name, "Displacement"))
        channel->usesColor = false;
    const bool known = NameIs(name, "Color") || NameIs(name, "Bump") || NameIs(name, "Transparency") ||
                       NameIs(name, "Displacement") || NameIs(name, "Ambient") || NameIs(name, "Specular");
    // "Color" gets both display flags and keeps its furtherFlag. "Glossy" is not in the list, so
    // it loses both flags and furtherFlag becomes false; another unlisted name, such as
    // "Reflection", loses both but has furtherFlag set.
    channel->displayFlags[0] = channel->displayFlags[1] = known;
    if (!known) channel->furtherFlag = !NameIs(name, "Glossy");
}

}  // namespace material_detail

// ---- Channel ----

int TVX_MaterialChannel::GetTextureIndexForSaving() const
{
    TKZMMaterialMap* map = GetThingyFromID<TKZMMaterialMap>(GetMapID());
    TKZMMaterialMapSource* source = map ? map->GetMapSource() : nullptr;
    TVX_TreeGroup* tree = TVX_GetMapSourceTree();
    if (!source || !tree) return -1;
    // Maps in folders count too: the project numbers every map in tree order.
    int index = 0;
    // The queue and the index advance together, so a source that is third in tree order gives 2.
    for (TVX_Queue<TKZMMaterialMapSource*> queue = tree->GetItemQueue<TKZMMaterialMapSource*>(0); !queue.IsEmpty();
         queue++, ++index)
        if (queue.Front() == source) return index;
    return -1;
}

bool TVX_MaterialChannel::SaveToStream_Text(FILE* file, bool)
{
    TStartTextFileBlock block("channel", GetName(), file, true);
    if (!TVX_Thingy::SaveToStream_Text(file, false)) return false;
    TVX_WriteKeyText(file, "MapFileName", GetMapFileName());
    TVX_WriteKeyFloat(file, "Strength", strength);
    TVX_WriteKeyFloat(file, "Offset", offset);
    TVX_WriteKeyFloats(file, "Color", color, 3);
    // Computed from the bound map at this moment; the textureIndex member, which may date from an
    // earlier load, is not written.
    TVX_WriteKeyInt(file, "TextureIndex", GetTextureIndexForSaving());
    TVX_WriteKeyInt(file, "UseStrength", useStrength ? 1 : 0);
    TVX_WriteKeyInt(file, "UseOffset", useOffset ? 1 : 0);
    return true;
}

bool TVX_MaterialChannel::LoadFromStream_Text_ConsiderCommand(FILE*, const char* key, const char* value)
{
    if (!key) return true;
    if (!value) value = "";
    if (KZMstrcmpi(key, "Name") == 0) {
        // The name goes through "%s" so that a percent sign in the file's text is not taken as a
        // format.
        SetName("%s", TVX_ChannelNameFromFile(value));
        // A default for blocks without an "Offset" line; an "Offset" that follows the name
        // replaces it.
        if (material_detail::NameIs(value, "Bump") || material_detail::NameIs(value, "Displacement")) offset = 0.5f;
    } else if (strcmp(key, "MapFileName") == 0) {
        SetMapFileName(value);
    } else if (strcmp(key, "Strength") == 0) {
        strength = static_cast<float>(TVX_TextToDouble(value));
    } else if (strcmp(key, "Offset") == 0) {
        offset = static_cast<float>(TVX_TextToDouble(value));
    } else if (strcmp(key, "Color") == 0) {
        TVX_TextToFloats(value, color, 3);
    } else if (strcmp(key, "TextureIndex") == 0) {
        textureIndex = TVX_TextToInt(value);
    } else if (strcmp(key, "UseStrength") == 0) {
        useStrength = TVX_TextToInt(value) != 0;
    } else if (strcmp(key, "UseOffset") == 0) {
        useOffset = TVX_TextToInt(value) != 0;
    }
    return true;
}

bool SaveMaterialChannelToStream_Text(FILE* file, TKZMMaterialChannel* channel, const char* name)
{
    if (!file || !channel) return false;
    TStartTextFileBlock block("channel", name ? name : "", file, true);
    TVX_WriteKeyText(file, "MapFileName", channel->GetMapFileName());
    TVX_WriteKeyFloat(file, "Strength", channel->strength);
    TVX_WriteKeyFloats(file, "Color", channel->color, 3);
    TVX_WriteKeyInt(file, "TextureIndex", channel->textureIndex);
    // The stream's error state is sticky, so a failure in any of the writes above shows here, as
    // does one left from before the call.
    return !ferror(file);
}

// ---- Material ----

bool TVX_Material::SaveToStream_Text(FILE* file, bool flag)
{
    TStartTextFileBlock block("material", "", file, flag);
    if (!TVX_Thingy::SaveToStream_Text(file, false)) return false;
    for (TKZMMaterialChannel* channel : Channels().items) {
        if (!channel) continue;
        TVX_MaterialChannel copy;
        copy.Copy(channel);
        copy.SaveToStream_Text(file, true);
    }
    return true;
}

bool TVX_Material::LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value)
{
    if (!key) return true;
    if (!value) value = "";
    if (KZMstrcmpi(key, "Name") == 0) {
        SetName("%s", value);
    } else if (KZMstrcmpi(key, "channel") == 0) {
        // A block without a "Name" line still names its channel by its
        // header; with one, the "Name" decides. The channel is looked up by
        // that final name, so a block never makes a second channel of a name
        // the material already has.
        TVX_MaterialChannel read;
        read.SetName("%s", TVX_ChannelNameFromFile(value));
        read.LoadFromStream_Text(file);
        TKZMMaterialChannel* channel = GetChannelFromName(read.GetName());
        if (!channel) {
            channel = new TKZMMaterialChannel();
            // Added while still blank; the Copy below fills new and existing channels alike.
            AddChannel(channel);
        }
        channel->Copy(&read);
        // Must follow Copy: the rules go by the name just copied, and their flags must not be
        // overwritten by those of the temporary.
        material_detail::ApplyChannelRules(channel);
        // Pointers cached before this block could miss a channel that was just added.
        ResetCachedPointers();
    }
    return true;
}

// ---- Group ----

bool TVX_Group::SaveToStream_Text(FILE* file, bool flag)
{
    TStartTextFileBlock block("polygroup", "", file, flag);
    return SaveBasicStuff_Text(file);
}

bool TVX_Group::LoadFromStream_Text_ConsiderCommand(FILE*, const char* key, const char* value)
{
    // A missing value gives an empty name, and other keys are passed over without failing the
    // read.
    if (key && KZMstrcmpi(key, "Name") == 0) SetName("%s", value ? value : "");
    return true;
}
