#pragma once
// The text blocks of a mesh's materials, material channels and polygon
// groups. The mesh keeps plain TKZMMaterial, TKZMMaterialChannel and
// TKZMGroup2 objects; these classes are the temporary copies through which
// a block is written or read.
//
// "material" block: the basic keys, then one "channel" block per channel.
// Reading a "channel" block updates the material's channel of the name the
// block gives (its "Name" line, else its header; "Diffuse" standing for
// "Color"), appending one when there is none, and sets the channel's display
// flags by its name.
//
// "channel" block (value: the name): the basic keys, "MapFileName",
// "Strength", "Offset", "Color", "TextureIndex" (the position of the bound
// map source among every map of the map manager's "Image Maps" tree, folders
// included, in tree order; -1 for none),
// "UseStrength", "UseOffset".
//
// "polygroup" block: the basic keys.
//
// Threads: GUI thread.

#include <cstdio>

#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"

class TVX_MaterialChannel : public TKZMMaterialChannel {
public:
    bool SaveToStream_Text(FILE* file, bool flag) override;
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override;
    // The position of the channel's map source among the maps of the "Image
    // Maps" tree in tree order (TVX_TreeGroup::GetItemQueue); -1
    // without a map, source or tree, or when the source is not in the tree.
    int GetTextureIndexForSaving() const;
};

class TVX_Material : public TKZMMaterial {
public:
    bool SaveToStream_Text(FILE* file, bool flag) override;
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override;
};

class TVX_Group : public TKZMGroup2 {
public:
    bool SaveToStream_Text(FILE* file, bool flag) override;
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override;
};

// The older channel writer: a "channel" block named `name` with only
// "MapFileName", "Strength", "Color" and the channel's stored
// "TextureIndex" (no basic keys). False for a null file or channel.
bool SaveMaterialChannelToStream_Text(FILE* file, TKZMMaterialChannel* channel, const char* name);

// "Diffuse" (ignoring case) becomes "Color"; other names stay.
const char* TVX_ChannelNameFromFile(const char* name);
