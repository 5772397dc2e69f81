/*
 * Builds materials as lists of owned channels, copies and compares them, and finds the image a
 * channel shows. The constructor fills the list from a table of defaults; after that, channels are
 * found by name ignoring case, either by a search or through pointers that CacheChannels stores.
 * These pointers refer to channels in the list, so whatever deletes channels must clear them
 * first. Images are reached by id in two steps, channel to material map to map source, and each
 * step is looked up anew at every call, so no pointer to them is held here.
 */
#include "mesh/TKZMMaterial.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TVX_Text_IO.h"
#include "mesh/TKZMMaterialMapSource.h"

namespace {

// Longest second name kept (characters).
constexpr size_t kSecondNameLimit = 255;

// What a new material's channels differ in from a channel's defaults.
struct ChannelDefaults {
    const char* name;
    float strength;
    float offset;
    float color;         // red = green = blue
    float neutral;       // red = green = blue
    bool usesColor;
    bool useStrength;
    bool useOffset;
    float firstFloat;
    bool display;
    int hintText;        // language text of the hint; 0 = none
};

// The row order becomes the channel order of a new material. It differs from the order of the
// CachedChannel enum, so an enum value must not be used as a list index: Bump is 1 in the enum but
// 2 here.
constexpr ChannelDefaults kChannels[] = {
    {"Color", 1.0f, 0.0f, 1.0f, 1.0f, true, false, false, 0.0f, true, 0},
    {"Transparency", 0.0f, 0.0f, 1.0f, 1.0f, false, true, false, 0.0f, true, 0},
    {"Bump", 1.0f, 0.5f, 1.0f, 0.5f, false, true, true, -1.0f, true, 0},
    {"Displacement", 0.1f, 0.5f, 1.0f, 0.0f, false, true, true, -1.0f, true, 0},
    {"Specular", 1.0f, 0.0f, 0.0f, 1.0f, true, false, false, 0.0f, true, 596},
    {"Ambient", 1.0f, 0.0f, 0.0f, 1.0f, true, false, false, 0.0f, true, 0},
    {"Glossy", 0.1f, 0.0f, 1.0f, 1.0f, false, true, false, 0.0f, false, 0},
};

// Indexed by CachedChannel, so the names must stay in the order of that enum; a swapped pair would
// make GetCachedChannel return the wrong channel.
constexpr const char* kCachedNames[TKZMMaterial::CachedCount] = {"Color",    "Bump",   "Transparency", "Displacement",
                                                                 "Specular", "Glossy", "Ambient"};

// The tolerance is absolute and the limit itself is excluded; a NaN on either side compares as
// different.
bool Near(float a, float b) { return std::fabs(a - b) < 0.001f; }

struct ChannelText {
    const char* name;
    int text;
};

// The match is case-sensitive, unlike GetChannelFromName. A name outside the table comes back as
// it is, as "Glossy" does with both tables below; null gives an empty string.
std::string LookUpChannelText(const char* name, const ChannelText* table, size_t count)
{
    if (!name) return std::string();
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(table[i].name, name) == 0) return Lang.GetText(table[i].text);
    return name;
}

}  // namespace

void CleanFileNameFromDifferent_OS(char* name)
{
    if (!name) return;
    const char* slash = std::strrchr(name, '\\');
    // Source and target overlap, hence memmove. The added 1 carries the terminator along: for
    // tex\a.png, 6 bytes move to the front.
    if (slash) std::memmove(name, slash + 1, std::strlen(slash + 1) + 1);
}

void CleanFileNameFromDifferent_OS(std::string& name)
{
    const size_t slash = name.rfind('\\');
    // For tex\a.png the backslash is at 3, so 4 characters go. A name that ends in a backslash
    // becomes empty.
    if (slash != std::string::npos) name.erase(0, slash + 1);
}

std::string TKZMChannelDisplayName(const char* name)
{
    static constexpr ChannelText kTexts[] = {{"Color", 587},    {"Bump", 589},    {"Transparency", 593},
                                             {"Specular", 595}, {"Ambient", 601}, {"Displacement", 603}};
    return LookUpChannelText(name, kTexts, std::size(kTexts));
}

std::string TKZMChannelTruncatedDisplayName(const char* name)
{
    static constexpr ChannelText kTexts[] = {{"Color", 1129},    {"Bump", 1130},    {"Transparency", 1127},
                                             {"Displacement", 1128}, {"Specular", 1131}, {"Ambient", 1132}};
    return LookUpChannelText(name, kTexts, std::size(kTexts));
}

// --- TKZMMaterialChannel ---

TKZMMaterialChannel::TKZMMaterialChannel() { SetPropertyBool("NO_RENAME", true); }

void TKZMMaterialChannel::GetMapFileName(char* out) const
{
    if (out) std::memcpy(out, mapFileName.c_str(), mapFileName.size() + 1);
}

void TKZMMaterialChannel::SetMapFileName(const char* name)
{
    mapFileName = name ? name : "";
    CleanFileNameFromDifferent_OS(mapFileName);
}

TKZMMaterialMap* TKZMMaterialChannel::GetMapBinding() const { return GetThingyFromID<TKZMMaterialMap>(mapID); }

TKZMMaterialMapSource* TKZMMaterialChannel::GetMapSource() const
{
    TKZMMaterialMap* map = GetMapBinding();
    // The material map may be gone while the channel still holds its id, so the first step is
    // checked before the second.
    return map ? map->GetMapSource() : nullptr;
}

void TKZMMaterialChannel::Copy(const TKZMMaterialChannel* other)
{
    if (!other || other == this) return;
    flagByte = other->flagByte;
    // The name goes through "%s" so that a percent sign in it is not read as a format.
    SetName("%s", other->GetName());
    SetMapFileName(other->GetMapFileName());
    std::memcpy(integers, other->integers, sizeof integers);
    std::memcpy(floats, other->floats, sizeof floats);
    strength = other->strength;
    offset = other->offset;
    usesColor = other->usesColor;
    useOffset = other->useOffset;
    textureIndex = other->textureIndex;
    mapID = other->mapID;
    std::memcpy(displayFlags, other->displayFlags, sizeof displayFlags);
    furtherFlag = other->furtherFlag;
    std::memcpy(color, other->color, sizeof color);
    std::memcpy(furtherColors, other->furtherColors, sizeof furtherColors);
}

// Offset, map id, texture index and the flags are not compared, so channels that differ in these
// alone count as equal.
bool TKZMMaterialChannel::IsEqual(const TKZMMaterialChannel* other) const
{
    if (!other) return false;
    if (KZMstrcmpi(mapFileName.c_str(), other->mapFileName.c_str()) != 0) return false;
    if (integers[0] != other->integers[0] || integers[1] != other->integers[1]) return false;
    if (!Near(strength, other->strength)) return false;
    for (int c = 0; c < 3; ++c) {
        if (!Near(color[c], other->color[c])) return false;
        // k picks the further colour, c its component.
        for (int k = 0; k < 3; ++k)
            if (!Near(furtherColors[k][c], other->furtherColors[k][c])) return false;
    }
    return true;
}

// --- TKZMMaterial ---

TKZMMaterial::TKZMMaterial()
{
    SetPropertyBool("EXPANDABLE_ITEM", true);
    for (const ChannelDefaults& defaults : kChannels) {
        // The unique_ptr frees the channel if setting it up throws; release then hands it to the
        // list, which holds plain pointers that DeleteChannels must delete.
        auto channel = std::make_unique<TKZMMaterialChannel>();
        channel->SetName("%s", defaults.name);
        channel->strength = defaults.strength;
        channel->offset = defaults.offset;
        for (int c = 0; c < 3; ++c) {
            channel->color[c] = defaults.color;
            channel->neutralColor[c] = defaults.neutral;
        }
        channel->usesColor = defaults.usesColor;
        channel->useStrength = defaults.useStrength;
        channel->useOffset = defaults.useOffset;
        channel->floats[0] = defaults.firstFloat;
        channel->displayFlags[0] = channel->displayFlags[1] = defaults.display;
        if (defaults.hintText) channel->SetHint("%s", Lang.GetText(defaults.hintText));
        channels.Append(channel.release());
    }
}

TKZMMaterial::~TKZMMaterial() { DeleteChannels(); }

void TKZMMaterial::DeleteChannels()
{
    // Cleared first, because the cached pointers refer to the channels deleted next.
    ResetCachedPointers();
    for (int i = 0; i < channels.Count(); ++i) delete channels[i];
    channels.Clear();
}

TKZMMaterialChannel* TKZMMaterial::GetChannelFromName(const char* name) const
{
    if (!name) return nullptr;
    for (int i = 0; i < channels.Count(); ++i)
        if (channels[i] && KZMstrcmpi(channels[i]->GetName(), name) == 0) return channels[i];
    return nullptr;
}

// Every slot is written again, so nothing from an earlier call remains. AddChannel does not update
// the cache; a channel added later appears in it only after another call.
void TKZMMaterial::CacheChannels()
{
    for (int i = 0; i < CachedCount; ++i) cached[i] = GetChannelFromName(kCachedNames[i]);
}

void TKZMMaterial::ResetCachedPointers()
{
    for (TKZMMaterialChannel*& channel : cached) channel = nullptr;
}

void TKZMMaterial::Copy(const TKZMMaterial* other)
{
    // Copying a material onto itself must stop here: DeleteChannels below would destroy the source
    // channels before they are read.
    if (!other || other == this) return;
    SetName("%s", other->GetName());
    std::memcpy(integers, other->integers, sizeof integers);
    std::memcpy(flags, other->flags, sizeof flags);
    secondName = other->secondName;
    DeleteChannels();
    for (int i = 0; i < other->channels.Count(); ++i) {
        // Empty entries are dropped, so the copy can have fewer list entries than the source.
        if (!other->channels[i]) continue;
        auto channel = std::make_unique<TKZMMaterialChannel>();
        channel->Copy(other->channels[i]);
        channels.Append(channel.release());
    }
}

// The order of the channels does not matter, since each one is looked up by name in the other
// material. Integers, flag bytes and second name are left out of the comparison.
bool TKZMMaterial::IsEqual(const TKZMMaterial* other) const
{
    if (!other) return false;
    if (KZMstrcmpi(GetName(), other->GetName()) != 0 || comparedFlag != other->comparedFlag) return false;
    if (channels.Count() != other->channels.Count()) return false;
    for (int i = 0; i < channels.Count(); ++i) {
        if (!channels[i]) continue;
        const TKZMMaterialChannel* twin = other->GetChannelFromName(channels[i]->GetName());
        if (!twin || !channels[i]->IsEqual(twin)) return false;
    }
    return true;
}

// Compares ids alone, without looking up the maps the channels are bound to.
bool TKZMMaterial::IsMapInMaterial(const TKZMMaterialMap* map) const
{
    if (!map) return false;
    for (int i = 0; i < channels.Count(); ++i)
        if (channels[i] && channels[i]->GetMapID() == map->GetID()) return true;
    return false;
}

// SetMapFileName stores names without their backslash folder, so a name passed here with such a
// folder does not match them. An empty name matches a channel that has no map file.
bool TKZMMaterial::IsMapInMaterial(const char* fileName) const
{
    if (!fileName) return false;
    for (int i = 0; i < channels.Count(); ++i)
        if (channels[i] && KZMstrcmpi(channels[i]->GetMapFileName(), fileName) == 0) return true;
    return false;
}

void TKZMMaterial::SetSecondName(const char* name)
{
    secondName = name ? name : "";
    // A name of 300 characters keeps its first 255; one of exactly 255 is left whole.
    if (secondName.size() > kSecondNameLimit) secondName.resize(kSecondNameLimit);
}

// --- TKZMMaterialMap ---

TKZMMaterialMapSource* TKZMMaterialMap::GetMapSource() const
{
    return GetThingyFromID<TKZMMaterialMapSource>(mapSourceID);
}

// The map source id and the polygon list are not written.
bool TKZMMaterialMap::SaveToStream_Text(FILE* file, bool)
{
    if (!file) return false;
    TVX_WriteKeyInt(file, "ID", GetID());
    // The stream's error flag stays set once raised, so this also reports a write that failed
    // earlier on the same file.
    return !ferror(file);
}

bool TKZMMaterialMap::LoadFromStream_Text_ConsiderCommand(FILE*, const char* key, const char* value)
{
    // The value goes to savedID and leaves the map's own id alone. A missing value is read as
    // empty text.
    if (key && std::strcmp(key, "ID") == 0) savedID = static_cast<uint32_t>(TVX_TextToInt(value ? value : ""));
    return true;
}

void TKZMMaterialMap::SetPolygonList(std::vector<int32_t> list, int32_t tag)
{
    // The list is taken by value and moved, so a caller that moves its vector in causes no copy;
    // the former list is replaced whole.
    polygons = std::move(list);
    listTag = tag;
}
