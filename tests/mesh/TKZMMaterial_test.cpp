/*
 * Tests materials, their seven channels, and the links from a channel to a map and on to a map
 * source. The first tests work on objects in memory: defaults, lookup, copying, comparison and id
 * links. Later ones go through text, reading a map's id line, an OBJ file with its MTL, and the
 * MTL that the writer produces. Channels refer to maps by id and not by pointer, so several tests
 * depend on which objects are still alive when a lookup is made.
 */
#include "mesh/TKZMMaterial.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/TVX_Text_IO.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMObjReader.h"
#include "mesh/TKZMObjWriter.h"
#include "mesh/TKZMPolyMesh.h"
#include "support/MemoryFile.h"
#include "support/TempFolder.h"

namespace {

// Built with appends: GCC 12 warns falsely about a chain of + on a temporary
// string once this is inlined.
std::string Fixture(const char* name)
{
    // The slash is added here, so Fixture("statements.obj") gives the macro's folder followed by
    // /mesh/statements.obj.
    std::string path = TARVIX_TEST_DATA;
    path += "/mesh/";
    path += name;
    return path;
}

}  // namespace

// A new material's channels and the values that differ from a channel's
// defaults; a wrong entry would give every imported material wrong colours.
TEST(Material, NewMaterialHasItsSevenChannelsWithTheirDefaults)
{
    TKZMMaterial material;
    EXPECT_STREQ(material.GetName(), "");
    EXPECT_TRUE(material.PropertyBool("EXPANDABLE_ITEM"));
    EXPECT_EQ(material.materialIndex, -1);
    // This has to stop the test on failure, since the loop below dereferences channels 0 to 6.
    ASSERT_EQ(material.GetChannelCount(), 7);
    // One expected channel; color and neutral each stand for all three components, and display for
    // both display flags.
    struct Row {
        const char* name;
        float strength, offset, color, neutral;
        bool usesColor, useStrength, useOffset;
        float firstFloat;
        bool display;
    };
    // The order matters: row i is compared with channel i, and other tests rely on the same
    // positions, such as Bump at 2.
    const Row rows[] = {
        {"Color", 1.0f, 0.0f, 1.0f, 1.0f, true, false, false, 0.0f, true},
        {"Transparency", 0.0f, 0.0f, 1.0f, 1.0f, false, true, false, 0.0f, true},
        {"Bump", 1.0f, 0.5f, 1.0f, 0.5f, false, true, true, -1.0f, true},
        {"Displacement", 0.1f, 0.5f, 1.0f, 0.0f, false, true, true, -1.0f, true},
        {"Specular", 1.0f, 0.0f, 0.0f, 1.0f, true, false, false, 0.0f, true},
        {"Ambient", 1.0f, 0.0f, 0.0f, 1.0f, true, false, false, 0.0f, true},
        {"Glossy", 0.1f, 0.0f, 1.0f, 1.0f, false, true, false, 0.0f, false},
    };
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(rows[i].name);
        const TKZMMaterialChannel* channel = material.GetChannel(i);
        EXPECT_STREQ(channel->GetName(), rows[i].name);
        EXPECT_EQ(channel->strength, rows[i].strength);
        EXPECT_EQ(channel->offset, rows[i].offset);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(channel->color[c], rows[i].color);
            EXPECT_EQ(channel->neutralColor[c], rows[i].neutral);
        }
        EXPECT_EQ(channel->usesColor, rows[i].usesColor);
        EXPECT_EQ(channel->useStrength, rows[i].useStrength);
        EXPECT_EQ(channel->useOffset, rows[i].useOffset);
        EXPECT_EQ(channel->floats[0], rows[i].firstFloat);
        EXPECT_EQ(channel->floats[1], 1.0f);
        EXPECT_EQ(channel->displayFlags[0], rows[i].display);
        EXPECT_EQ(channel->displayFlags[1], rows[i].display);
        EXPECT_EQ(channel->textureIndex, -1);
        // Id 0 means that no map is bound; ClearAllMaps brings a channel back to this value.
        EXPECT_EQ(channel->GetMapID(), 0u);
        EXPECT_TRUE(channel->PropertyBool("NO_RENAME"));
        // Only Specular, at index 4, has a hint, taken from the language table; the others return
        // an empty string.
        EXPECT_STREQ(channel->GetHint(), i == 4 ? Lang.GetText(596) : "");
    }
}

TEST(Material, ChannelLookupIsCaseInsensitiveAndTheCacheFollowsIt)
{
    TKZMMaterial material;
    EXPECT_EQ(material.GetChannelFromName("color"), material.GetChannel(0));
    EXPECT_EQ(material.GetChannelFromName("Diffuse"), nullptr);
    // The cache is not filled on construction or by a lookup by name; it stays null until
    // CacheChannels is called.
    EXPECT_EQ(material.GetCachedChannel(TKZMMaterial::Color), nullptr);
    material.CacheChannels();
    EXPECT_EQ(material.GetCachedChannel(TKZMMaterial::Color), material.GetChannel(0));
    EXPECT_EQ(material.GetCachedChannel(TKZMMaterial::Bump), material.GetChannel(2));
    EXPECT_EQ(material.GetCachedChannel(TKZMMaterial::Transparency), material.GetChannel(1));
    EXPECT_EQ(material.GetCachedChannel(TKZMMaterial::Glossy), material.GetChannel(6));
    EXPECT_EQ(material.GetCachedChannel(TKZMMaterial::Ambient), material.GetChannel(5));
    material.ResetCachedPointers();
    EXPECT_EQ(material.GetCachedChannel(TKZMMaterial::Specular), nullptr);
}

TEST(Material, MapFileNamesLoseOnlyABackslashFolder)
{
    // Everything up to the backslash goes, while a forward-slash folder stays. A name that is only
    // a folder, such as "dir\", ends up empty, and the channel then reports no map in use.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"C:\\Maps\\skin.jpg", "skin.jpg"}, {"textures/skin.jpg", "textures/skin.jpg"},
                 {"skin.jpg", "skin.jpg"},           {"dir\\", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        TKZMMaterialChannel channel;
        channel.SetMapFileName(c.in);
        EXPECT_STREQ(channel.GetMapFileName(), c.out);
        EXPECT_EQ(channel.MapInUse(), *c.out != '\0');
        // The function edits the text in place, so it needs a writable copy; 64 bytes hold the
        // longest case with room to spare.
        char buffer[64];
        std::strcpy(buffer, c.in);
        CleanFileNameFromDifferent_OS(buffer);
        EXPECT_STREQ(buffer, c.out);
    }
}

TEST(Material, CopyingAChannelKeepsTheTargetsNeutralColourAndUseStrength)
{
    TKZMMaterial source, target;
    TKZMMaterialChannel* bump = source.GetChannelFromName("Bump");
    bump->strength = 0.3f;
    bump->color[1] = 0.25f;
    bump->SetMapFileName("bump.png");
    bump->SetMapID(1234);
    TKZMMaterialChannel* color = target.GetChannelFromName("Color");
    // The argument is the source and the object is overwritten, name included, so the target's
    // Color channel is called Bump afterwards and a lookup by its old name would no longer match
    // it.
    color->Copy(bump);
    EXPECT_STREQ(color->GetName(), "Bump");
    EXPECT_EQ(color->strength, 0.3f);
    EXPECT_EQ(color->offset, 0.5f);
    EXPECT_EQ(color->color[1], 0.25f);
    EXPECT_EQ(color->floats[0], -1.0f);
    EXPECT_STREQ(color->GetMapFileName(), "bump.png");
    EXPECT_EQ(color->GetMapID(), 1234u);
    EXPECT_TRUE(color->useOffset);
    // Bump's own neutral colour is 0.5 and its use-strength is true, so the values 1.0 and false
    // can only be the target's.
    EXPECT_EQ(color->neutralColor[0], 1.0f) << "neutral colour kept";
    EXPECT_FALSE(color->useStrength) << "use-strength kept";
}

TEST(Material, EqualityToleratesAThousandth)
{
    TKZMMaterialChannel a, b;
    a.strength = 0.5f;
    // A difference of 0.0005 passes, while the 0.002 tried next does not.
    b.strength = 0.5005f;
    EXPECT_TRUE(a.IsEqual(&b));
    b.strength = 0.502f;
    EXPECT_FALSE(a.IsEqual(&b));
    // The strength is made equal again so that the further colour alone decides the next result.
    b.strength = 0.5f;
    b.furtherColors[2][1] = 0.99f;
    EXPECT_FALSE(a.IsEqual(&b));
    b.furtherColors[2][1] = 1.0f;
    // Map names that differ only in case count as equal, and so do the material names below.
    b.SetMapFileName("SKIN.JPG");
    a.SetMapFileName("skin.jpg");
    b.offset = 0.9f;  // not compared
    EXPECT_TRUE(a.IsEqual(&b));

    TKZMMaterial m1, m2;
    m1.SetName("Skin");
    m2.SetName("SKIN");
    EXPECT_TRUE(m1.IsEqual(&m2));
    // A new Glossy channel has strength 0.1, so one differing channel is enough to make the
    // materials unequal.
    m2.GetChannelFromName("Glossy")->strength = 0.5f;
    EXPECT_FALSE(m1.IsEqual(&m2));
}

TEST(Material, CopyReplacesTheChannelsAndIsMapInMaterialFindsBindings)
{
    TKZMMaterial source;
    source.SetName("Skin");
    source.SetSecondName("second");
    source.integers[0] = 7;
    source.flags[1] = false;
    source.GetChannelFromName("Specular")->SetMapFileName("spec.png");
    TKZMMaterialMap map;
    source.GetChannelFromName("Bump")->SetMapID(map.GetID());

    TKZMMaterial copy;
    // The cache is filled first so that pointers to the replaced channels would show up if Copy
    // left them in place.
    copy.CacheChannels();
    copy.Copy(&source);
    EXPECT_EQ(copy.GetCachedChannel(TKZMMaterial::Color), nullptr) << "old channels are gone";
    EXPECT_STREQ(copy.GetName(), "Skin");
    EXPECT_STREQ(copy.GetSecondName(), "second");
    EXPECT_EQ(copy.integers[0], 7);
    EXPECT_FALSE(copy.flags[1]);
    ASSERT_EQ(copy.GetChannelCount(), 7);
    // The copy has channel objects of its own, so changing one material's channel leaves the
    // other's alone.
    EXPECT_NE(copy.GetChannel(0), source.GetChannel(0));
    // The map is found through the id copied with the Bump channel, and the file name below
    // through Specular, ignoring case.
    EXPECT_TRUE(copy.IsMapInMaterial(&map));
    EXPECT_TRUE(copy.IsMapInMaterial("SPEC.PNG"));
    // The cast picks the overload; a bare nullptr would fit the file name version equally well.
    EXPECT_FALSE(copy.IsMapInMaterial(static_cast<const TKZMMaterialMap*>(nullptr)));
    EXPECT_FALSE(copy.IsMapInMaterial("other.png"));
}

TEST(Material, ChannelsReachTheirMapSourceThroughTwoIdsThatMayGoStale)
{
    TKZMMaterialChannel channel;
    EXPECT_EQ(channel.GetMapBinding(), nullptr);
    auto source = std::make_unique<TKZMMaterialMapSource>();
    auto map = std::make_unique<TKZMMaterialMap>();
    map->SetMapSource(source->GetID());
    channel.SetMapID(map->GetID());
    EXPECT_EQ(channel.GetMapBinding(), map.get());
    EXPECT_EQ(channel.GetMapSource(), source.get());
    // The source goes first, while the map is still alive: the channel's binding would still
    // resolve, but the second step from map to source now yields null.
    source.reset();
    EXPECT_EQ(channel.GetMapSource(), nullptr);
    EXPECT_EQ(map->GetMapSource(), nullptr);
    map.reset();
    EXPECT_EQ(channel.GetMapBinding(), nullptr);
    // The id belongs to a live item, so finding something under an id is not enough; it must also
    // be a map.
    channel.SetMapID(channel.GetID());  // an id of another kind of item
    EXPECT_EQ(channel.GetMapBinding(), nullptr);
}

TEST(Material, MaterialMapWritesItsIdLineAndReadsItBackAsTheSavedId)
{
    TKZMMaterialMap map;
    // The indent is a global that sets the number of leading tabs, two here. It goes back to 0
    // after the capture so that later writes are not indented.
    TextFileIndent = 2;
    const std::string text = CaptureFile([&](FILE* file) { EXPECT_TRUE(map.SaveToStream_Text(file, true)); });
    TextFileIndent = 0;
    EXPECT_EQ(text, "\t\tID\t" + std::to_string(map.GetID()) + "\n");

    TKZMMaterialMap loaded;
    const uint32_t own = loaded.GetID();
    // The value arrives as an argument, so the ID key needs no file and null will do. The number
    // goes into the saved id, while the object keeps the id it was created with.
    EXPECT_TRUE(loaded.LoadFromStream_Text_ConsiderCommand(nullptr, "ID", "70012"));
    EXPECT_EQ(loaded.GetSavedID(), 70012u);
    EXPECT_EQ(loaded.GetID(), own);
    EXPECT_TRUE(loaded.LoadFromStream_Text_ConsiderCommand(nullptr, "id", "5")) << "every key is taken";
    EXPECT_EQ(loaded.GetSavedID(), 70012u) << "the key is compared exactly";
}

TEST(Material, ChannelDisplayNamesComeFromTheLanguageTable)
{
    EXPECT_EQ(TKZMChannelDisplayName("Color"), Lang.GetText(587));
    EXPECT_EQ(TKZMChannelDisplayName("Displacement"), Lang.GetText(603));
    // Glossy has no entry of its own in the table, so the name comes back unchanged, as does any
    // spelling that fails the exact match.
    EXPECT_EQ(TKZMChannelDisplayName("Glossy"), "Glossy");
    EXPECT_EQ(TKZMChannelDisplayName("color"), "color") << "compared case-sensitively";
    EXPECT_EQ(TKZMChannelTruncatedDisplayName("Transparency"), Lang.GetText(1127));
    TKZMMaterial material;
    EXPECT_EQ(material.GetChannelFromName("Bump")->GetTruncatedDisplayName(), Lang.GetText(1130));
}

// Reading an OBJ file with its MTL file gives real materials whose channels
// hold the MTL values and map names.
TEST(Material, ObjAndMtlFilesReadIntoMaterialsWithChannels)
{
    TKZMPolyMesh mesh;
    ASSERT_TRUE(LoadObjData(Fixture("statements.obj").c_str(), &mesh, false, false, false, false));
    // The list hands out a more general type; the cast gives null if the reader stored something
    // other than a real material.
    auto* skin = dynamic_cast<TKZMMaterial*>(mesh.materials->Item(0));
    auto* eyes = dynamic_cast<TKZMMaterial*>(mesh.materials->Item(1));
    ASSERT_NE(skin, nullptr);
    ASSERT_NE(eyes, nullptr);
    // A new material starts at -1; the reader sets the index to the material's position in the
    // mesh's list.
    EXPECT_EQ(skin->materialIndex, 0);
    EXPECT_EQ(eyes->materialIndex, 1);
    EXPECT_EQ(skin->GetChannelCount(), 7);
    EXPECT_EQ(skin->GetChannelFromName("Color")->color[0], 0.9f);
    EXPECT_EQ(skin->GetChannelFromName("Ambient")->color[2], 0.3f);
    // The strengths are compared with a tolerance of a few rounding steps, unlike the colours,
    // which must match exactly.
    EXPECT_FLOAT_EQ(skin->GetChannelFromName("Glossy")->strength, 0.5f);
    EXPECT_FLOAT_EQ(skin->GetChannelFromName("Transparency")->strength, 0.75f);
    EXPECT_STREQ(skin->GetChannelFromName("Color")->GetMapFileName(), "skin.jpg");
    EXPECT_STREQ(skin->GetChannelFromName("Bump")->GetMapFileName(), "skin_bump.png");
    EXPECT_STREQ(eyes->GetChannelFromName("Displacement")->GetMapFileName(), "eyes_disp.png");
    EXPECT_STREQ(eyes->GetChannelFromName("Transparency")->GetMapFileName(), "eyes_alpha.png");
    // Untouched channels keep a new material's values.
    EXPECT_EQ(eyes->GetChannelFromName("Specular")->color[0], 0.0f);
    EXPECT_EQ(eyes->GetChannelFromName("Bump")->neutralColor[0], 0.5f);
}

// The MTL writer names the map source a channel is bound to, and clearing a
// mesh's maps unbinds the channels.
TEST(Material, WriterNamesBoundMapSourcesAndClearingUnbinds)
{
    TKZMPolyMesh mesh;
    auto* skin = new TKZMMaterial;
    skin->SetName("%s", "Skin");
    skin->materialIndex = 0;
    mesh.materials->AddItem(skin);
    // The channel and the map hold only ids, so both objects must stay alive until the file has
    // been written.
    TKZMMaterialMapSource source;
    source.SetName("%s", "skin_paint.png");
    TKZMMaterialMap map;
    map.SetMapSource(source.GetID());
    TKZMMaterialChannel* color = skin->GetChannelFromName("Color");
    color->SetMapID(map.GetID());
    // The channel now has both a file name and a bound map; the output must name the source,
    // skin_paint.png, and not skin.jpg.
    color->SetMapFileName("skin.jpg");
    const float rgb[3] = {0.1f, 0.2f, 0.3f};
    std::copy(rgb, rgb + 3, skin->GetChannelFromName("Specular")->color);
    // The MTL writer names the bound map and the channel values.
    TempFolder folder;
    const std::string path = folder.Path("skin.mtl");
    ASSERT_TRUE(SaveMTLFile(&mesh, path.c_str()));
    const std::string mtl = ReadWholeFile(path);
    EXPECT_NE(mtl.find("newmtl Skin\n"), std::string::npos) << mtl;
    EXPECT_NE(mtl.find("Ks 0.100000 0.200000 0.300000\n"), std::string::npos) << mtl;
    // Transparency was left at its default strength of 0, which is written as full opacity.
    EXPECT_NE(mtl.find("d 1.0000\n"), std::string::npos) << mtl;
    EXPECT_NE(mtl.find("map_kd skin_paint.png\n"), std::string::npos) << mtl;

    mesh.ClearAllMaps();
    // Both routes to a map are cleared, the file name and the id, while the channel itself
    // remains, so the pointer can still be used.
    EXPECT_STREQ(color->GetMapFileName(), "");
    EXPECT_EQ(color->GetMapID(), 0u);
}
