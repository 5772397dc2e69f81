/*
 * Checks the MAT text written for a mesh with two materials, one with three maps and one with
 * none, and then the saving of that text to disk. The fixture builds the mesh, and small helpers
 * assemble the expected text piece by piece, so a test can compare whole files exactly. Node
 * places are random but follow from the seed passed to the writer, so the tests give the same seed
 * wherever two results must agree.
 */
#include "io/TVX_MATFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IOTestSupport.h"
#include "core/KZMRandom.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMPolyMesh.h"

namespace {

const char* const kHeader = "{\nversion\n\t{\n\tnumber 4.01\n\t}\nfigure\n\t{\n";
const char* const kFooter = "\t}\n}\n";

// The three image-map node places a fixed seed gives, drawn as the host's
// node editor expects them: y first (0..99), then x (200..299).
std::vector<std::string> Places(int seed)
{
    // Restarts the sequence, so the same seed gives the same three places on each call.
    KZMSetRandomSeed(seed);
    std::vector<std::string> places;
    for (int i = 0; i < 3; ++i) {
        // The two draws stand in separate statements because C++ does not fix the order of calls
        // within one concatenation. Draws of 12 and then 34 give y = 12 and x = 234, written as
        // "234 12".
        const int y = KZMrandom(100);
        const int x = KZMrandom(100) + 200;
        places.push_back(std::to_string(x) + " " + std::to_string(y));
    }
    return places;
}

// The node argument goes in as it is, so the caller supplies the quotes around a node's name, or
// passes a bare NO_NODE.
std::string NodeInput(const char* name, const char* value, const char* node)
{
    return std::string("\t\tnodeInput \"") + name + "\"\n\t\t\t{\n\t\t\tname \"" + name + "\"\n\t\t\tvalue " + value +
           "\n\t\t\tparmR NO_PARM\n\t\t\tparmG NO_PARM\n\t\t\tparmB NO_PARM\n\t\t\tnode " + node +
           "\n\t\t\tfile NO_MAP\n\t\t\t}\n";
}

// Unlike NodeInput's node argument, the file is quoted here, so callers pass the bare path.
std::string ImageNode(const char* name, const std::string& place, const char* file)
{
    return std::string("\t\tnode \"image_map\" \"") + name + "\"\n\t\t\t{\n\t\t\tname \"" + name +
           "\"\n\t\t\tpos " + place +
           "\n\t\t\tinputsCollapsed 0\n\t\t\tnodeInput \"Image_Source\"\n\t\t\t\t{\n\t\t\t\tname \"Image_Source\"\n"
           "\t\t\t\tvalue 23 23 23\n\t\t\t\tparmR NO_PARM\n\t\t\t\tparmG NO_PARM\n\t\t\t\tparmB NO_PARM\n"
           "\t\t\t\tnode NO_NODE\n\t\t\t\tfile \"" +
           file + "\"\n\t\t\t\t}\n\t\t\t}\n";
}

// GoogleTest builds a new fixture for each test, so the map the first test adds to the second
// material does not reach the other test.
class MATFile : public testing::Test {
protected:
    void SetUp() override
    {
        // One face per usemtl gives two materials in this order. The first name holds a space and
        // a two-byte UTF-8 letter, and both must come out unchanged.
        LoadObjText(mesh, "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl Haut \xc3\xa4\nf 1 2 3\nusemtl Plain\nf 3 2 1\n");
        // A fatal failure here ends SetUp and skips the test body, so Get(1) is not reached with
        // too few materials.
        ASSERT_EQ(mesh.materials->Count(), 2);
        TKZMMaterial* skin = mesh.materials->Get(0);
        TKZMMaterialChannel* color = skin->GetChannelFromName("Color");
        // The amounts set here are exact binary fractions, so their printed decimals involve no
        // rounding.
        color->color[0] = 0.5f;
        color->color[1] = 0.25f;
        color->color[2] = 1.0f;
        color->SetMapFileName("/Poser/Runtime/Textures/Skin/skin.jpg");
        TKZMMaterialChannel* bump = skin->GetChannelFromName("Bump");
        bump->strength = 0.125f;
        bump->SetMapFileName("/Poser/Runtime/Textures/Skin/bump.jpg");
        TKZMMaterialChannel* transparency = skin->GetChannelFromName("Transparency");
        transparency->strength = 0.75f;
        transparency->SetMapFileName("/home/user/maps/alpha.png");
        TKZMMaterial* plain = mesh.materials->Get(1);
        // Plain's colour is left alone, so the expected 1.0000 values also check the channel's
        // default.
        plain->GetChannelFromName("Transparency")->strength = 0.0f;
        plain->GetChannelFromName("Bump")->strength = 1.0f;
    }

    TKZMPolyMesh mesh;
};

}  // namespace

// Every line as the host's pose files have it: colours and amounts with four
// decimals (and a trailing blank), maps in colon form from their Runtime
// folder (a map outside one by its plain path), NO_MAP and NO_NODE without a
// map, the surface node's six inputs, and an image node for each map at the
// places the seed gives, the same for every material.
TEST_F(MATFile, WritesEveryMaterialAsTheHostReadsIt)
{
    const std::vector<std::string> places = Places(1234);
    // The single transparency strength of 0.75 appears four times: as tMin and tMax, and as both
    // Transparency inputs. Places go to the maps in the order colour, bump, transparency, although
    // the Bump input is listed before Diffuse_Color.
    const std::string skin =
        "\tmaterial Haut \xc3\xa4\n"
        "\t\t{\n"
        "\t\tKdColor 0.5000 0.2500 1.0000 1\n"
        "\t\ttMin 0.7500 \n"
        "\t\ttMax 0.7500 \n"
        "\t\tbumpStrength 0.1250 \n"
        "\t\ttextureMap \":Runtime:Textures:Skin:skin.jpg\"\n"
        " \t\t\t\t0 0 \n"
        "\t\tbumpMap \":Runtime:Textures:Skin:bump.jpg\"\n"
        " \t\t\t\t0 0 \n"
        "\t\ttransparencyMap \"/home/user/maps/alpha.png\"\n"
        " \t\t\t\t0 0 \n"
        "\tshaderTree\n"
        "\t{\n"
        "\tnode \"poser\" \"PoserSurface\"\n"
        "\t\t{\n" +
        NodeInput("Gradient_Bump", "0.15000000 -1.00000000 1.00000000", "NO_NODE") +
        NodeInput("Bump", "0.12500000 -10.00000000 10.00000000", "\"vl_Bump_Image_Map\"") +
        NodeInput("Diffuse_Color", "0.50000000 0.25000000 1.00000000", "\"vl_Color_Image_Map\"") +
        NodeInput("Transparency_Max", "0.75000000 0.00000000 1.00000000", "\"vl_Trans_Image_Map\"") +
        NodeInput("Transparency_Min", "0.75000000 0.00000000 1.00000000", "\"vl_Trans_Image_Map\"") +
        NodeInput("Highlight_Color", "0.00000000 0.00000000 0.00000000", "NO_NODE") + "\t\t}\n" +
        ImageNode("vl_Color_Image_Map", places[0], ":Runtime:Textures:Skin:skin.jpg") +
        ImageNode("vl_Bump_Image_Map", places[1], ":Runtime:Textures:Skin:bump.jpg") +
        ImageNode("vl_Trans_Image_Map", places[2], "/home/user/maps/alpha.png") + "\t}\n\t\t}\n";
    // Without maps there are no image nodes, so the shader tree closes right after the surface
    // node.
    const std::string plain =
        "\tmaterial Plain\n"
        "\t\t{\n"
        "\t\tKdColor 1.0000 1.0000 1.0000 1\n"
        "\t\ttMin 0.0000 \n"
        "\t\ttMax 0.0000 \n"
        "\t\tbumpStrength 1.0000 \n"
        "\t\ttextureMap NO_MAP\n"
        " \t\t\t\t0 0 \n"
        "\t\tbumpMap NO_MAP\n"
        " \t\t\t\t0 0 \n"
        "\t\ttransparencyMap NO_MAP\n"
        " \t\t\t\t0 0 \n"
        "\tshaderTree\n"
        "\t{\n"
        "\tnode \"poser\" \"PoserSurface\"\n"
        "\t\t{\n" +
        NodeInput("Gradient_Bump", "0.15000000 -1.00000000 1.00000000", "NO_NODE") +
        NodeInput("Bump", "1.00000000 -10.00000000 10.00000000", "NO_NODE") +
        NodeInput("Diffuse_Color", "1.00000000 1.00000000 1.00000000", "NO_NODE") +
        NodeInput("Transparency_Max", "0.00000000 0.00000000 1.00000000", "NO_NODE") +
        NodeInput("Transparency_Min", "0.00000000 0.00000000 1.00000000", "NO_NODE") +
        NodeInput("Highlight_Color", "0.00000000 0.00000000 0.00000000", "NO_NODE") + "\t\t}\n\t}\n\t\t}\n";
    EXPECT_EQ(TVX_MATFileText(mesh, 1234), kHeader + skin + plain + kFooter);

    // Every material's places come from the same seed.
    mesh.materials->Get(1)->GetChannelFromName("Color")->SetMapFileName("/Poser/Runtime/Textures/Skin/skin.jpg");
    const std::string text = TVX_MATFileText(mesh, 1234);
    const std::string first = "pos " + places[0] + "\n";
    // The newline keeps a place ending in 1 from matching one ending in 12. Colour is Plain's only
    // map, so its node takes the first place of the seed, and the second match is that node.
    // Seeding once per file would give it the fourth place instead.
    const size_t at = text.find(first);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(text.find(first, at + 1), std::string::npos);

    // A mesh without materials still gives a complete file, the header followed directly by the
    // footer.
    TKZMPolyMesh empty;
    EXPECT_EQ(TVX_MATFileText(empty, 1), std::string(kHeader) + kFooter);
}

TEST_F(MATFile, SavesAtomicallyWithItsMessagesAndTheIcon)
{
    InstallationWithIcon installation;
    TempFolder folder;
    RecordedMessages recorded;
    const std::string path = folder.Path("skin.pz2");
    ASSERT_TRUE(TVX_WriteMATFile(path, mesh, 7));
    // The text is generated a second time here, and it equals the saved file because both use seed
    // 7.
    EXPECT_EQ(ReadWholeFile(path), TVX_MATFileText(mesh, 7));
    EXPECT_EQ(ReadWholeFile(folder.Path("skin.png")), InstallationWithIcon::IconBytes());
    // Comparing the whole list also fixes the order, the MAT file before its icon.
    EXPECT_EQ(recorded.messages, (std::vector<std::string>{"Exported the MAT file " + path,
                                                           "Exported the icon file " + folder.Path("skin.png")}));

    // The folder "missing" is never created, so the file cannot be opened. The warnings are
    // compared as a whole list, which also shows that the successful save above gave none.
    const std::string unwritable = folder.Path("missing/skin.pz2");
    EXPECT_FALSE(TVX_WriteMATFile(unwritable, mesh, 7));
    EXPECT_EQ(recorded.warnings, std::vector<std::string>{"Cannot create the file " + unwritable});
}
