/*
 * Provides the default material bridge, the plain material it works on, and the switch to another
 * bridge. Callers reach the current bridge through an atomic pointer, while a separate owner keeps
 * an installed one alive. The plain bridge looks channels up with Find, so an item of another type
 * or a channel out of range gives false or an empty string. Installing a bridge destroys the one
 * installed before, so a reference fetched earlier must not be used afterwards.
 */
#include "mesh/TKZMObjMaterials.h"

#include <atomic>
#include <cstring>

namespace {

// Indexed by the enum's value, so the order has to follow TKZMObjChannel.
const char* const kChannelNames[TKZMObjChannelCount] = {"Color",    "Transparency", "Bump",        "Ambient",
                                                        "Specular", "Glossy",       "Displacement"};

class PlainBridge final : public TKZMObjMaterialBridge {
public:
    std::unique_ptr<TVX_Thingy> CreateMaterial(const char* name, int index) const override
    {
        auto material = std::make_unique<TKZMObjPlainMaterial>();
        // The name goes in as an argument, so a '%' in it is not taken for a format.
        material->SetName("%s", name ? name : "");
        material->materialIndex = index;
        return material;
    }
    bool GetColor(const TVX_Thingy& material, TKZMObjChannel channel, float rgb[3]) const override
    {
        const TKZMObjPlainMaterial::Channel* found = Find(material, channel);
        if (!found) return false;
        // The size comes from the member array; rgb is only a pointer here, and sizeof would give
        // the pointer's size.
        std::memcpy(rgb, found->color, sizeof found->color);
        return true;
    }
    bool SetColor(TVX_Thingy& material, TKZMObjChannel channel, const float rgb[3]) const override
    {
        TKZMObjPlainMaterial::Channel* found = Find(material, channel);
        if (!found) return false;
        std::memcpy(found->color, rgb, sizeof found->color);
        return true;
    }
    bool GetStrength(const TVX_Thingy& material, TKZMObjChannel channel, float& strength) const override
    {
        const TKZMObjPlainMaterial::Channel* found = Find(material, channel);
        if (!found) return false;
        strength = found->strength;
        return true;
    }
    bool SetStrength(TVX_Thingy& material, TKZMObjChannel channel, float strength) const override
    {
        TKZMObjPlainMaterial::Channel* found = Find(material, channel);
        if (!found) return false;
        found->strength = strength;
        return true;
    }
    bool SetMapFileName(TVX_Thingy& material, TKZMObjChannel channel, const char* name) const override
    {
        TKZMObjPlainMaterial::Channel* found = Find(material, channel);
        if (!found) return false;
        found->mapFileName = TKZMObjCleanMapFileName(name);
        return true;
    }
    std::string GetMapFileName(const TVX_Thingy& material, TKZMObjChannel channel) const override
    {
        const TKZMObjPlainMaterial::Channel* found = Find(material, channel);
        return found ? found->mapFileName : std::string();
    }
    std::string GetBoundMapName(const TVX_Thingy& material, TKZMObjChannel channel) const override
    {
        const TKZMObjPlainMaterial::Channel* found = Find(material, channel);
        return found ? found->boundMapName : std::string();
    }

    // Both names are emptied, or GetBoundMapName would go on reporting a map.
    bool ClearMap(TVX_Thingy& material, TKZMObjChannel channel) const override
    {
        TKZMObjPlainMaterial::Channel* found = Find(material, channel);
        if (!found) return false;
        found->mapFileName.clear();
        found->boundMapName.clear();
        return true;
    }

private:
    static TKZMObjPlainMaterial::Channel* Find(TVX_Thingy& material, TKZMObjChannel channel)
    {
        // TVX_Thingy is a virtual base, from which static_cast cannot go down; the dynamic cast
        // also yields null for other items.
        auto* plain = dynamic_cast<TKZMObjPlainMaterial*>(&material);
        const int index = static_cast<int>(channel);
        return plain && index >= 0 && index < TKZMObjChannelCount ? &plain->channels[index] : nullptr;
    }
    static const TKZMObjPlainMaterial::Channel* Find(const TVX_Thingy& material, TKZMObjChannel channel)
    {
        return Find(const_cast<TVX_Thingy&>(material), channel);
    }
};

const PlainBridge plainBridge;
std::unique_ptr<TKZMObjMaterialBridge> installedBridge;
std::atomic<const TKZMObjMaterialBridge*> currentBridge{&plainBridge};

}  // namespace

const char* TKZMObjChannelName(TKZMObjChannel channel)
{
    // An enum class can hold values outside its list, so the index is checked before the table is
    // read.
    const int index = static_cast<int>(channel);
    return index >= 0 && index < TKZMObjChannelCount ? kChannelNames[index] : "";
}

const TKZMObjMaterialBridge& TKZMObjMaterials() { return *currentBridge.load(); }

void TKZMSetObjMaterialBridge(std::unique_ptr<TKZMObjMaterialBridge> bridge)
{
    // The pointer moves first: the next line destroys the old bridge, which nothing may reach by
    // then, and empties `bridge`.
    currentBridge = bridge ? bridge.get() : &plainBridge;
    installedBridge = std::move(bridge);
}

std::string TKZMObjCleanMapFileName(const char* name)
{
    if (!name) return std::string();
    // Only backslashes count: "a\b.png" gives "b.png", while "a/b.png" stays whole.
    const char* slash = std::strrchr(name, '\\');
    return slash ? std::string(slash + 1) : std::string(name);
}

TKZMObjPlainMaterial::TKZMObjPlainMaterial()
{
    // In enum order: the 0 is Transparency, the two 0.1 are Glossy and Displacement.
    const float strengths[TKZMObjChannelCount] = {1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.1f, 0.1f};
    for (int i = 0; i < TKZMObjChannelCount; ++i) channels[i].strength = strengths[i];
    for (TKZMObjChannel black : {TKZMObjChannel::Specular, TKZMObjChannel::Ambient})
        for (float& component : Get(black).color) component = 0.0f;
}
