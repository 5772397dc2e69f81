/*
 * Feeds short MTL texts to the reader and checks which channel of which material each statement
 * ends in. A case makes its two materials first and the text then fills them, so a newmtl line
 * naming neither must change nothing. Expectations read a channel back by name and look at its
 * colour, strength or map file name. The last test covers the step before: turning the path of an
 * OBJ file and the library name it gives into the path to open.
 */
#include <gtest/gtest.h>

#include <string>

#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMtlReader.h"

namespace {

// Materials as a mesh's reader makes them, for the MTL statements to fill.
struct MtlCase {
    TKZMMaterialList materials;
    TKZMMaterial* skin;
    TKZMMaterial* eyes;

    MtlCase()
    {
        skin = Add("Skin");
        // This is the form in which a mesh stores the name a:b. A newmtl a:b line must still find
        // it, as newmtl skin must find Skin despite the case.
        eyes = Add("a_b");
    }
    TKZMMaterial* Add(const char* name)
    {
        auto* material = new TKZMMaterial;
        material->SetName("%s", name);
        // Taken before AddItem, so the index equals the position in the list: 0 for Skin, 1 for
        // a_b.
        material->materialIndex = materials.Count();
        materials.AddItem(material);
        return material;
    }
    void Read(const std::string& text) { TKZMReadMtlText(text.data(), text.size(), materials); }
};

// The channel named `name` of a material (every material has the seven).
const TKZMMaterialChannel& Channel(const TKZMMaterial* material, const char* name)
{
    return *material->GetChannelFromName(name);
}

TEST(MtlReader, ValuesGoToTheirChannels)
{
    MtlCase c;
    c.Read("newmtl skin\nNs 50\nd 0.25\nKa 0.1 0.2 0.3\nKd 1 0.5 0.25\nKs 0.5 0.5 0.5\nillum 2\nTr 0.9\n"
           "newmtl a:b\nd 1.5\nKd 0.5 0.5\n"
           "newmtl Other\nKd 0 0 0\n");
    // Ns 50 is stored as 0.5. The statement d 0.25 is an opacity, stored as 1 - 0.25 = 0.75, and
    // the Tr 0.9 after it must not replace that.
    EXPECT_FLOAT_EQ(Channel(c.skin, "Glossy").strength, 0.5f);
    EXPECT_FLOAT_EQ(Channel(c.skin, "Transparency").strength, 0.75f);
    EXPECT_EQ(Channel(c.skin, "Ambient").color[2], 0.3f);
    EXPECT_EQ(Channel(c.skin, "Color").color[1], 0.5f);
    EXPECT_EQ(Channel(c.skin, "Color").color[2], 0.25f);
    EXPECT_EQ(Channel(c.skin, "Specular").color[0], 0.5f);
    EXPECT_EQ(Channel(c.eyes, "Transparency").strength, 0.0f) << "1 - 1.5 is limited to 0";
    EXPECT_EQ(Channel(c.eyes, "Color").color[0], 1.0f) << "two numbers are not a colour";
}

// A transparency is limited to 0..1, but a NaN passes any clamp unchanged:
// "d nan" does not read and leaves the strength as it was.
TEST(MtlReader, NotANumberLeavesTheTransparency)
{
    for (const char* value : {"nan", "+nan", "-NAN", "nan(123)"}) {
        SCOPED_TRACE(value);
        MtlCase c;
        // The first d sets 0.75, so a NaN read as 0 or as 1 would show as a changed strength.
        c.Read(std::string("newmtl Skin\nd 0.25\nd ") + value + "\n");
        EXPECT_EQ(Channel(c.skin, "Transparency").strength, 0.75f);
    }
}

TEST(MtlReader, MapOptionsAreSkippedWithTheirValues)
{
    const struct {
        const char* line;
        const char* channel;
        const char* name;
    } cases[] = {
        {"map_Kd skin.jpg", "Color", "skin.jpg"},
        {"map_kd -s 1 1 1 skin.jpg", "Color", "skin.jpg"},
        {"MAP_KD -o 0.5 skin.jpg", "Color", "skin.jpg"},
        {"map_Bump -bm 1 bump map.png", "Bump", "bump map.png"},
        {"map_Ks -clamp on -blendu off spec.tif", "Specular", "spec.tif"},
        {"map_Ka -mm 0 1 -t 0.1 0.2 amb.png", "Ambient", "amb.png"},
        {"disp -imfchan l disp.png", "Displacement", "disp.png"},
        {"map_d -unknown 3 4 alpha.png", "Transparency", "alpha.png"},
        {"map_Kd C:\\Maps\\skin.jpg", "Color", "skin.jpg"},
        {"map_Kd textures/skin.jpg", "Color", "textures/skin.jpg"},
        {"map_Kd -clamp on", "Color", ""},
    };
    // A new case for each row keeps a map name set by one row from satisfying the next. The last
    // row has options but no file, so its name stays empty.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.line);
        MtlCase c;
        c.Read(std::string("newmtl Skin\n") + test.line + "\n");
        EXPECT_STREQ(Channel(c.skin, test.channel).GetMapFileName(), test.name);
    }
    MtlCase c;
    c.Read("newmtl Skin\nd -halo 0.25\n");
    EXPECT_FLOAT_EQ(Channel(c.skin, "Transparency").strength, 0.75f);
}

TEST(MtlReader, LongLinesAndUnknownMaterialsAreSafe)
{
    MtlCase c;
    const std::string longName(5000, 'n');
    // The statements under the unknown material belong to nobody until the next newmtl, so the
    // black Kd must not reach a material of the list.
    c.Read("newmtl missing\nKd 0 0 0\nmap_Kd " + longName + ".png\nnewmtl Skin\nmap_Kd " + longName + ".png\n");
    EXPECT_EQ(Channel(c.skin, "Color").mapFileName, longName + ".png");
    EXPECT_EQ(Channel(c.eyes, "Color").color[0], 1.0f);
}

TEST(MtlReader, TheLibraryIsLookedForBesideTheObjFile)
{
    EXPECT_EQ(TKZMMtlPath("/data/figures/model.objz", "model.mtl"), "/data/figures/model.mtl");
    // Only the last part of the name is kept, after either kind of slash, so a library cannot be
    // taken from outside the OBJ file's folder. When nothing usable is left, as with "folder/" or
    // "..", the path is empty.
    EXPECT_EQ(TKZMMtlPath("/data/figures/model.obj", "../../etc/secret.mtl"), "/data/figures/secret.mtl");
    EXPECT_EQ(TKZMMtlPath("/data/figures/model.obj", "C:\\Poser\\skin.mtl"), "/data/figures/skin.mtl");
    EXPECT_EQ(TKZMMtlPath("model.obj", "a b.mtl"), "a b.mtl");
    EXPECT_EQ(TKZMMtlPath("/data/model.obj", ""), "");
    EXPECT_EQ(TKZMMtlPath("/data/model.obj", "folder/"), "");
    EXPECT_EQ(TKZMMtlPath("/data/model.obj", ".."), "");
}

}  // namespace
