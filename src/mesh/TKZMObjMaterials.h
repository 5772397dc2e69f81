#pragma once
// What the OBJ/MTL reader and writer need of a mesh's materials, behind one
// small interface, so that they do not depend on the material classes.
//
// A mesh's material list holds its materials as items (TVX_Thingy). The
// reader creates them and fills in what an MTL file says (colours,
// strengths, map file names per channel); the writer reads the same values
// back and the name of the map bound to each channel. Until the materials
// module installs its own bridge (TKZMSetObjMaterialBridge at start-up), the
// plain bridge below makes TKZMObjPlainMaterial items, which hold exactly
// these values.
//
// Threads: install the bridge before any mesh is read; afterwards it is only
// read. Materials belong to the GUI thread.

#include <memory>
#include <string>

#include "core/TVX_Thingy.h"

// The channels an MTL statement can address, by the channel names of a material.
enum class TKZMObjChannel : int { Color = 0, Transparency, Bump, Ambient, Specular, Glossy, Displacement };
inline constexpr int TKZMObjChannelCount = 7;
// "Color", "Transparency", "Bump", "Ambient", "Specular", "Glossy", "Displacement".
const char* TKZMObjChannelName(TKZMObjChannel channel);

class TKZMObjMaterialBridge {
public:
    virtual ~TKZMObjMaterialBridge() = default;

    // A new material named `name` (given through SetName("%s", name)) with
    // its default channels, and `index` as its material index (its position
    // in the mesh's material list; -1 when it is not meant to have one).
    virtual std::unique_ptr<TVX_Thingy> CreateMaterial(const char* name, int index) const = 0;
    // The getters and setters return false, and change nothing, when the
    // item is not a material or has no such channel.
    virtual bool GetColor(const TVX_Thingy& material, TKZMObjChannel channel, float rgb[3]) const = 0;
    virtual bool SetColor(TVX_Thingy& material, TKZMObjChannel channel, const float rgb[3]) const = 0;
    virtual bool GetStrength(const TVX_Thingy& material, TKZMObjChannel channel, float& strength) const = 0;
    virtual bool SetStrength(TVX_Thingy& material, TKZMObjChannel channel, float strength) const = 0;
    // The channel's map file name, stored without any folder written with
    // backslashes (everything up to the last '\' is removed).
    virtual bool SetMapFileName(TVX_Thingy& material, TKZMObjChannel channel, const char* name) const = 0;
    virtual std::string GetMapFileName(const TVX_Thingy& material, TKZMObjChannel channel) const = 0;
    // The name of the map source the channel is bound to; empty when the
    // channel is bound to nothing or the binding is stale.
    virtual std::string GetBoundMapName(const TVX_Thingy& material, TKZMObjChannel channel) const = 0;
    // Empties the channel's map file name and unbinds its map.
    virtual bool ClearMap(TVX_Thingy& material, TKZMObjChannel channel) const = 0;
};

// The bridge in use.
const TKZMObjMaterialBridge& TKZMObjMaterials();
// Installs a bridge; null restores the plain one.
void TKZMSetObjMaterialBridge(std::unique_ptr<TKZMObjMaterialBridge> bridge);

// Everything up to and including the last backslash of `name` removed.
std::string TKZMObjCleanMapFileName(const char* name);

// The material the plain bridge makes: the values an MTL file holds.
class TKZMObjPlainMaterial : public virtual TVX_Thingy {
public:
    struct Channel {
        float color[3] = {1.0f, 1.0f, 1.0f};
        float strength = 1.0f;
        std::string mapFileName;  // as read from an MTL file
        std::string boundMapName; // name of the bound map source; empty when none
    };

    // The channels with a new material's defaults: strengths Color 1,
    // Transparency 0, Bump 1, Ambient 1, Specular 1, Glossy 0.1, Displacement
    // 0.1; colours white but Specular and Ambient black.
    TKZMObjPlainMaterial();

    Channel& Get(TKZMObjChannel channel) { return channels[static_cast<int>(channel)]; }
    const Channel& Get(TKZMObjChannel channel) const { return channels[static_cast<int>(channel)]; }

    Channel channels[TKZMObjChannelCount];
    int materialIndex = -1;  // position in the mesh's material list
};
