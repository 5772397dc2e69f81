#pragma once
// Materials of a mesh: a material (TKZMMaterial) is a named set of seven
// channels (TKZMMaterialChannel: Color, Transparency, Bump, Displacement,
// Specular, Ambient, Glossy). A channel holds a colour, a strength, an offset
// and, optionally, a paintable image reached in two steps by id: the channel
// names a material map (TKZMMaterialMap, a small per-mesh binding), and the
// material map names a map source (TKZMMaterialMapSource), the layered image
// that is painted. Several channels, materials and meshes may share one map
// source; deleting either end only leaves stale ids, which read as null.
//
// Ownership: a material owns its channels; a material map owns its polygon
// list. Neither owns what its ids name.
//
// Threads: the GUI thread. Nothing here shows a message or fails.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/KZMList.h"
#include "core/TVX_Thingy.h"

class TKZMMaterialMap;
class TKZMMaterialMapSource;

// Everything up to and including the last backslash removed, in place (a
// Windows folder in a file name); forward slashes do not count. Null is allowed.
void CleanFileNameFromDifferent_OS(char* name);
// The same on a string.
void CleanFileNameFromDifferent_OS(std::string& name);

// The interface texts of the channel names (language texts); names without
// one come back unchanged.
std::string TKZMChannelDisplayName(const char* name);
std::string TKZMChannelTruncatedDisplayName(const char* name);

class TKZMMaterialChannel : public virtual TVX_Thingy {
public:
    // Empty name, the defaults below, and the custom property "NO_RENAME".
    TKZMMaterialChannel();
    ~TKZMMaterialChannel() override = default;

    const char* GetMapFileName() const { return mapFileName.c_str(); }
    // Copies the name into `out` (which must hold it and its terminator).
    void GetMapFileName(char* out) const;
    // Stored without a folder written with backslashes. Null empties it.
    void SetMapFileName(const char* name);
    bool MapInUse() const { return !mapFileName.empty(); }

    void SetMapID(uint32_t id) { mapID = id; }
    uint32_t GetMapID() const { return mapID; }
    // The bound material map; null when the id is 0 or stale.
    TKZMMaterialMap* GetMapBinding() const;
    // The bound material map's map source; null when either id is 0 or stale.
    TKZMMaterialMapSource* GetMapSource() const;

    std::string GetDisplayName() const { return TKZMChannelDisplayName(GetName()); }
    std::string GetTruncatedDisplayName() const { return TKZMChannelTruncatedDisplayName(GetName()); }

    // Takes `other`'s flag byte, name, map file name, integers, both floats,
    // strength, offset, uses-colour, use-offset, texture index, map id, the
    // display and further flags, the colour and the three further colours;
    // keeps its own neutral colour and use-strength flag.
    void Copy(const TKZMMaterialChannel* other);
    // Map file names equal ignoring case, the integers equal, the strengths
    // and every component of the colour and the further colours within 0.001.
    bool IsEqual(const TKZMMaterialChannel* other) const;
    void VerifyIntegrity() {}

    std::string mapFileName;               // the map's file name, no backslash folder
    uint32_t mapID = 0;                    // the bound TKZMMaterialMap; 0 = none
    bool flagByte = true;                  // kept for other parts of the program
    int32_t integers[2] = {0, 0};          // compared by IsEqual
    float floats[2] = {0.0f, 1.0f};        // the first is -1 for Bump and Displacement
    float strength = 1.0f;                 // "Strength"
    float offset = 0.0f;                   // "Offset"
    float color[3] = {1.0f, 1.0f, 1.0f};   // "Color", red, green, blue in 0..1
    float neutralColor[3] = {1.0f, 1.0f, 1.0f};  // the colour that changes nothing
    float furtherColors[3][3] = {{1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}};
    bool usesColor = true;
    bool useStrength = true;               // "UseStrength"
    bool useOffset = false;                // "UseOffset"
    bool displayFlags[2] = {false, false}; // set on every channel but Glossy by the material
    bool furtherFlag = false;
    int32_t textureIndex = -1;
};

class TKZMMaterial : public virtual TVX_Thingy {
public:
    // Order of the cached channel pointers.
    enum CachedChannel { Color = 0, Bump, Transparency, Displacement, Specular, Glossy, Ambient, CachedCount };

    // Empty name, the custom property "EXPANDABLE_ITEM", and the seven
    // channels Color, Transparency, Bump, Displacement, Specular, Ambient and
    // Glossy with their own defaults.
    TKZMMaterial();
    // Deletes every channel.
    ~TKZMMaterial() override;

    // The first channel whose name equals `name` ignoring case; null when none.
    TKZMMaterialChannel* GetChannelFromName(const char* name) const;
    // The channels in list order (owned by the material).
    const KZMList<TKZMMaterialChannel*>& Channels() const { return channels; }
    int GetChannelCount() const { return channels.Count(); }
    TKZMMaterialChannel* GetChannel(int index) const
    {
        return index >= 0 && index < channels.Count() ? channels[index] : nullptr;
    }
    // Appends a channel; the material owns it from then on.
    void AddChannel(TKZMMaterialChannel* channel) { channels.Append(channel); }

    // Fills the cached pointers by name (a missing channel gives null). They
    // are valid until the channel list changes.
    void CacheChannels();
    void ResetCachedPointers();
    TKZMMaterialChannel* GetCachedChannel(CachedChannel which) const { return cached[which]; }

    // Takes `other`'s name, integers, flag bytes and second name, and copies
    // of its channels in place of its own. The cached pointers are reset.
    void Copy(const TKZMMaterial* other);
    // Names equal ignoring case, the compared flag equal, as many channels,
    // and each channel has an IsEqual channel of the same name in `other`.
    bool IsEqual(const TKZMMaterial* other) const;
    // A channel bound to this map (false for null).
    bool IsMapInMaterial(const TKZMMaterialMap* map) const;
    // A channel whose map file name equals `fileName` ignoring case.
    bool IsMapInMaterial(const char* fileName) const;

    const char* GetSecondName() const { return secondName.c_str(); }
    // Cut at 255 characters; null empties it.
    void SetSecondName(const char* name);

    int32_t materialIndex = -1;            // position in the mesh's material list; -1 until set
    bool flagByte = false;
    bool comparedFlag = false;             // compared by IsEqual
    int32_t integers[3] = {0, 0, 0};       // copied by Copy
    bool flags[3] = {true, true, true};    // copied by Copy
    int32_t extraInteger = -1;

private:
    void DeleteChannels();

    TKZMMaterialChannel* cached[CachedCount] = {};  // not owned; null until CacheChannels
    KZMList<TKZMMaterialChannel*> channels;         // owned, in list order
    std::string secondName;                          // compared by the mesh's material lookup
};

class TKZMMaterialMap : public virtual TVX_Thingy {
public:
    TKZMMaterialMap() = default;
    ~TKZMMaterialMap() override = default;

    uint32_t GetMapSourceID() const { return mapSourceID; }
    void SetMapSource(uint32_t id) { mapSourceID = id; }
    // The map source of that id; null when 0 or stale.
    TKZMMaterialMapSource* GetMapSource() const;
    // The id the map had when its "ID" line was written (0 until one is read).
    uint32_t GetSavedID() const { return savedID; }

    // One key line at the current depth: "ID", a tab and this map's own id.
    // The caller frames it. False when the write failed.
    bool SaveToStream_Text(FILE* file, bool flag) override;
    // "ID" (exact case) stores the value as the saved id; every key is taken.
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override;

    // The polygons whose material has a channel bound to this map (the mesh
    // rebuilds it); `tag` is stored with it.
    void SetPolygonList(std::vector<int32_t> list, int32_t tag);
    const std::vector<int32_t>& GetPolygonList() const { return polygons; }
    int32_t GetPolygonCount() const { return static_cast<int32_t>(polygons.size()); }

    bool relevantToPainting = false;       // set by the map manager for the current viewport
    bool affectedByStroke = false;         // set and cleared by the paint engine
    float paintedRectMin[2] = {2.0f, 2.0f};   // texture box a stroke painted (u, v); empty while min > max
    float paintedRectMax[2] = {-2.0f, -2.0f};
    bool flags[3] = {false, false, false};
    bool flagTrue = true;
    bool flagPair[2] = {true, false};

private:
    uint32_t mapSourceID = 0;              // 0 = none
    uint32_t savedID = 0;                  // read from "ID"
    int32_t listTag = -1;                  // given with each rebuild of the polygon list
    std::vector<int32_t> polygons;         // polygon indices
};
