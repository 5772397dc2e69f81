/*
 * Checks OBJ reading at three levels: text parsed into plain arrays, files read in a counting pass
 * and a reading pass, and files loaded into a mesh. Each level serves as the reference for the
 * next: file reads must equal the parse of the same text, and a loaded mesh must equal the plain
 * arrays. Larger inputs are repeated with several pool sizes, because splitting the work must not
 * change indices, names or dropped faces. Small texts written in the tests pin down the index
 * rules and the reasons for dropping a face. Tests that expect a warning create a log before the
 * load, since the log only catches lines while it lives.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/KZMErrors.h"
#include "core/threads/TThreadCruncher.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMObjReader.h"
#include "core/memory/KZMTempFiles.h"
#include "core/TOS.h"
#include "mesh/TKZMPolyMesh.h"
#include "mesh/TestMesh.h"
#include "support/CommaLocale.h"
#include "support/ScopedPool.h"
#include "support/ScriptedOS.h"
#include "support/TempFolder.h"

namespace {

// Parses a text that is expected to be accepted. It uses EXPECT_TRUE because the ASSERT macros
// work only in functions returning void, so after a failure the caller goes on with whatever the
// data holds.
TKZMObjData Parse(const std::string& text, TKZMObjReadOptions options = {})
{
    TKZMObjData data;
    std::string error;
    EXPECT_TRUE(TKZMParseObjText(text.data(), text.size(), options, data, error)) << error;
    return data;
}

// Corners of face f as "v/vt" pairs, zero-based, for compact expectations.
std::string Corners(const TKZMObjData& data, int f)
{
    // A corner without a texture vertex is held as vt -1 and prints as such: "f 1 2 3" becomes
    // "0/-1 1/-1 2/-1".
    std::string text;
    const TKZMPolygon& face = data.faces[static_cast<size_t>(f)];
    for (int c = 0; c < face.count; ++c) {
        if (c) text += ' ';
        text += std::to_string(face.points[c].v) + "/" + std::to_string(face.points[c].vt);
    }
    return text;
}

// The bit pattern of a float, for comparisons stricter than ==, which takes -0 and 0 as equal.
// Copying the bytes avoids reading a float through a pointer of another type.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Numbers must come out as strtof makes them, bit for bit, including the
// cases a hand-made parser gets wrong: halfway points, denormals, overflow to
// infinity, underflow to zero, a plus sign and hexadecimal floats.
TEST(ObjParser, CoordinatesAreReadExactlyAsStrtofReadsThem)
{
    // 16777217 is 2^24 + 1, halfway between two floats, and goes to the even one, 16777216. The
    // value 1.00000017881393432617187499 lies just below a halfway point: read directly it gives 1
    // + 2^-23, but rounded to double first it lands on the halfway point and then goes up to 1 +
    // 2^-22. A parser that takes the detour through double fails here.
    const char* fields[] = {"0", "-0", "1", "1.5", ".5", "5.", "+2.25", "1e5", "1E-3", "-7.0e+1",
                            "0.1", "0.3", "16777217", "3.4028234e38", "1e39", "-1e39", "1e-45", "1e-46",
                            "1.17549435e-38", "0x1.8p1", "-0X10", "8.589973e9", "1.00000005960464477539062",
                            "1.000000059604644775390625", "1.00000017881393432617187499", "inf", "-Infinity", "nan"};
    for (const char* field : fields) {
        SCOPED_TRACE(field);
        const std::string text = std::string("v ") + field + " 0 0\n";
        const TKZMObjData data = Parse(text);
        const float expected = std::strtof(field, nullptr);
        // Unreadable and refused are separate counts. 1e39 is a well-formed number that overflows
        // to infinity, so its vertex is refused while the line still counts as readable.
        EXPECT_EQ(data.report.unreadableNumberLines, 0);
        // Read as strtof reads it, and then refused when it is not finite.
        if (!std::isfinite(expected)) {
            EXPECT_EQ(data.VertexCount(), 0);
            EXPECT_EQ(data.report.refusedVertices, 1);
            continue;
        }
        // An ASSERT, since the next line indexes the positions.
        ASSERT_EQ(data.VertexCount(), 1);
        EXPECT_EQ(Bits(data.positions[0]), Bits(expected));
    }
    EXPECT_EQ(Parse("v 0 0 0\n").report.unreadableNumberLines, 0);
}

TEST(ObjParser, EveryFloatSurvivesAShortestRoundTrip)
{
    // The fixed seed makes a failure repeatable. Random 32-bit patterns spread over all exponents,
    // so very large, very small and denormal values all turn up, which evenly spread decimal
    // values would hardly reach.
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> bits;
    std::string text;
    std::vector<float> values;
    while (values.size() < 30000) {
        const uint32_t b = bits(random);
        float value;
        std::memcpy(&value, &b, sizeof value);
        // Patterns for infinity and NaN are left out: the parser refuses such vertices, the later
        // ones would move down, and values[i] would no longer belong to vertex i.
        if (!std::isfinite(value)) continue;
        values.push_back(value);
        char buffer[64];
        // Nine significant digits are enough to tell any two floats apart, so a correct reader
        // must return the very same bits.
        std::snprintf(buffer, sizeof buffer, "v %.9g 0 0\n", static_cast<double>(value));
        text += buffer;
    }
    const TKZMObjData data = Parse(text);
    ASSERT_EQ(data.VertexCount(), static_cast<int>(values.size()));
    // Three floats for each vertex, and the tested value is x, hence i * 3.
    for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(Bits(data.positions[i * 3]), Bits(values[i])) << i;
}

// Exporters write fixed decimals; every such number, short or long, must
// come out as strtof makes it.
TEST(ObjParser, FixedDecimalsAreReadExactlyAsStrtofReadsThem)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> magnitude(-6.0, 6.0);
    std::string text;
    std::vector<std::string> fields;
    for (int i = 0; i < 60000; ++i) {
        // Magnitudes run from 10^-6 to 10^6 with every second value negative, and the number of
        // decimals cycles through 0 to 11. A small negative value printed with one decimal becomes
        // "-0.0", whose sign must survive; the comparison of bits below sees it.
        const double value = std::pow(10.0, magnitude(random)) * (i % 2 ? -1.0 : 1.0);
        char field[64];
        std::snprintf(field, sizeof field, "%.*f", i % 12, value);
        fields.push_back(field);
        text += std::string("v ") + field + " 0 0\n";
    }
    const TKZMObjData data = Parse(text);
    ASSERT_EQ(data.VertexCount(), static_cast<int>(fields.size()));
    for (size_t i = 0; i < fields.size(); ++i)
        ASSERT_EQ(Bits(data.positions[i * 3]), Bits(std::strtof(fields[i].c_str(), nullptr))) << fields[i];
}

TEST(ObjParser, ADecimalCommaLocaleStillReadsPoints)
{
    // Must be alive during the parse. With a decimal comma in force strtof stops at the point and
    // reads 1.5 as 1, so the parser's numbers may not depend on the global locale.
    CommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma could be made";
    const TKZMObjData data = Parse("v 1.5 -2.25 1e-3\nvt 0.75 0.125\n");
    ASSERT_EQ(data.VertexCount(), 1);
    EXPECT_EQ(data.positions[0], 1.5f);
    EXPECT_EQ(data.positions[1], -2.25f);
    EXPECT_EQ(data.positions[2], 0.001f);
    EXPECT_EQ(data.textureVertices[0], 0.75f);
    EXPECT_EQ(data.textureVertices[1], 0.125f);
}

TEST(ObjParser, MissingNumbersStayZeroAndUnreadableOnesAreCounted)
{
    // The third line gives 1 0 0: its first number ends at a comma, which is no blank, and the
    // other coordinates stay 0. A line with too few numbers, such as "v 1 2", is filled with 0 but
    // not counted as unreadable. Numbers past the third, or past the second for vt, are ignored.
    const TKZMObjData data = Parse("v 1 2\nv 3 4 5 6 7\nv 1,5 2,5 3,5\nvt 0.5\nvt 0.25 0.75 1\nv 8 9 10 # note\n");
    ASSERT_EQ(data.VertexCount(), 4);
    const float expected[] = {1, 2, 0, 3, 4, 5, 1, 0, 0, 8, 9, 10};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(data.positions[static_cast<size_t>(i)], expected[i]) << i;
    // Counted by line, not by number: three commas on one line still make 1.
    EXPECT_EQ(data.report.unreadableNumberLines, 1) << "the line written with decimal commas";
    ASSERT_EQ(data.TextureVertexCount(), 2);
    EXPECT_EQ(data.textureVertices[1], 0.0f);
    EXPECT_EQ(data.textureVertices[3], 0.75f);
}

// A vertex at nan or infinity would poison the bounds, the octree and every
// normal beside it: it is refused as a face with a bad index is, the later
// vertices move down, and the faces naming it go with it. A texture vertex
// only reads as 0 there.
TEST(ObjParser, VerticesThatAreNotFiniteAreRefused)
{
    struct Case {
        const char* name;
        const char* second;  // the second of four vertices
    };
    const Case cases[] = {{"nan", "v 1 nan 0\n"},      {"minus nan", "v -nan 0 0\n"},
                          {"infinity", "v 1 0 inf\n"}, {"minus infinity", "v -Infinity 0 0\n"},
                          {"beyond float", "v 1e39 0 0\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("v 0 0 0\n") + c.second + "v 0 1 0\nv 2 2 2\nvt 0 0\nvt nan 1\n" +
                                 "f 1 2 3\nf 1 3 4\nf -4 -3 -1\nf 4/1 3/2 1/1\n";
        const TKZMObjData data = Parse(text);
        ASSERT_EQ(data.VertexCount(), 3);
        EXPECT_EQ(std::vector<float>(data.positions.begin(), data.positions.end()),
                  (std::vector<float>{0, 0, 0, 0, 1, 0, 2, 2, 2}));
        ASSERT_EQ(data.FaceCount(), 2);
        EXPECT_EQ(Corners(data, 0), "0/-1 1/-1 2/-1");
        EXPECT_EQ(Corners(data, 1), "2/0 1/1 0/0");
        EXPECT_EQ(data.textureVertices[2], 0.0f);
        EXPECT_EQ(data.textureVertices[3], 1.0f);
        EXPECT_EQ(data.report.Describe("m.obj"),
                  "Refused 1 of 4 vertices of m.obj: their coordinates are not finite numbers. Dropped 2 of 4 "
                  "faces of m.obj: 2 naming a refused vertex. 1 texture vertex lines hold numbers that are not "
                  "finite (read as 0).");
    }
}

// One row of the table below. A row gives either the corners of an accepted face or the single
// reason for which it is dropped.
struct FaceCase {
    const char* name;
    const char* text;     // appended to four vertices and four texture vertices
    const char* corners;  // the first face's corners, "" when it is dropped
    int reason;           // the drop reason, -1 when accepted
};

// Each corner form, the index rules and every drop reason, one face each.
TEST(ObjParser, FaceCornersAndDropReasons)
{
    // The index rows guard against wrapping. 2147483648 is one past the largest int and would turn
    // negative, which could pass as a count back from the end. 4294967296 is 2^32 and would be cut
    // to 0, which means no texture vertex, so the face would be kept. In the last row both a range
    // error and a syntax error are present, and the syntax error gives the reason.
    const FaceCase cases[] = {
        {"vertex only", "f 1 2 3\n", "0/-1 1/-1 2/-1", -1},
        {"vertex and texture", "f 1/4 2/3 3/2\n", "0/3 1/2 2/1", -1},
        {"vertex and normal", "f 1//9 2//9 3//9\n", "0/-1 1/-1 2/-1", -1},
        {"all three", "f 4/1/1 3/2/2 2/3/3 1/4/4\n", "3/0 2/1 1/2 0/3", -1},
        {"negative indices", "f -4/-4 -3/-3 -2/-2 -1/-1\n", "0/0 1/1 2/2 3/3", -1},
        {"older fo form", "fo 1 2 3\n", "0/-1 1/-1 2/-1", -1},
        {"tabs and runs of blanks", "f\t1  \t2 3   \n", "0/-1 1/-1 2/-1", -1},
        {"texture index 0 is none", "f 1/0 2/1 3/2\n", "0/-1 1/0 2/1", -1},
        {"a missing texture index keeps -1", "f 1/1 2 3/3\n", "0/0 1/-1 2/2", -1},
        {"a trailing comment", "f 1 2 3 # the first face\n", "0/-1 1/-1 2/-1", -1},
        {"a comment without a blank", "f 1 2 3#note\n", "0/-1 1/-1 2/-1", -1},
        {"a zero vertex ends the corners", "f 1 2 3 0 4\n", "0/-1 1/-1 2/-1", -1},
        {"plus signs", "f +1 +2/+2 +3\n", "0/-1 1/1 2/-1", -1},
        {"a word is no corner", "f 1 2 three\n", "", TKZMObjDrop_NotACorner},
        {"a trailing slash is no corner", "f 1/ 2 3\n", "", TKZMObjDrop_NotACorner},
        {"garbage after a corner", "f 1 2 3x\n", "", TKZMObjDrop_NotACorner},
        {"two corners", "f 1 2\n", "", TKZMObjDrop_TooFewCorners},
        {"cut below three corners", "f 1 2 0 3\n", "", TKZMObjDrop_TooFewCorners},
        {"no corners", "f\n", "", TKZMObjDrop_TooFewCorners},
        {"vertex past the end", "f 1 2 5\n", "", TKZMObjDrop_VertexOutOfRange},
        {"negative before the first", "f -5 1 2\n", "", TKZMObjDrop_VertexOutOfRange},
        {"an index beyond 32 bits", "f 1 2 99999999999\n", "", TKZMObjDrop_VertexOutOfRange},
        {"a 32-bit overflow by one", "f 1 2 2147483648\n", "", TKZMObjDrop_VertexOutOfRange},
        {"the largest index is only out of range", "f 1 2 2147483647\n", "", TKZMObjDrop_VertexOutOfRange},
        {"texture past the end", "f 1/1 2/2 3/5\n", "", TKZMObjDrop_TextureOutOfRange},
        {"texture beyond 32 bits", "f 1/1 2/2 3/4294967296\n", "", TKZMObjDrop_TextureOutOfRange},
        {"a syntax error after a range error", "f 9 2 x\n", "", TKZMObjDrop_NotACorner},
    };
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text =
            std::string("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n") + c.text;
        const TKZMObjData data = Parse(text);
        // Face statements are counted whether the face is kept or not.
        EXPECT_EQ(data.report.faceStatements, 1);
        if (c.reason < 0) {
            ASSERT_EQ(data.FaceCount(), 1);
            EXPECT_EQ(Corners(data, 0), c.corners);
            EXPECT_EQ(data.report.DroppedCount(), 0);
        } else {
            EXPECT_EQ(data.FaceCount(), 0);
            // Checked together with the total, so a face is counted under one reason only, even
            // when several would fit.
            EXPECT_EQ(data.report.dropped[c.reason], 1);
            EXPECT_EQ(data.report.DroppedCount(), 1);
        }
    }
}

TEST(ObjParser, IndicesMayReferToLinesThatComeLater)
{
    // Faces first, then the texture vertices and vertices they name.
    const TKZMObjData data = Parse("f 1/1 2/2 3/3\nvt 0 0\nvt 1 0\nvt 0 1\nv 0 0 0\nv 1 0 0\nv 0 1 0\n");
    // Positive indices can be checked only against the counts of the whole text. Checked on the
    // spot, this face would be out of range, with no vertex read yet.
    ASSERT_EQ(data.FaceCount(), 1);
    EXPECT_EQ(Corners(data, 0), "0/0 1/1 2/2");
}

TEST(ObjParser, NegativeIndicesCountBackFromTheLinesReadSoFar)
{
    // At the first face three lines of each kind have been read, so -3 is index 0. At the second
    // there are four: its vertices -4 -2 -1 become 0 2 3 and its texture vertices -1 -3 -2 become
    // 3 1 2. Resolving negative indices against the final counts would shift the first face by
    // one.
    const TKZMObjData data = Parse(
        "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nf -3/-3 -2/-2 -1/-1\n"
        "v 0 1 0\nvt 0 1\nf -4/-1 -2/-3 -1/-2\n");
    ASSERT_EQ(data.FaceCount(), 2);
    EXPECT_EQ(Corners(data, 0), "0/0 1/1 2/2");
    EXPECT_EQ(Corners(data, 1), "0/3 2/1 3/2");
}

TEST(ObjParser, WithoutTextureVerticesTextureIndicesAreNone)
{
    // With no vt line in the text at all, 7, 8 and 9 are ignored rather than out of range. As soon
    // as there is one texture vertex, an index past the end drops the face.
    const TKZMObjData data = Parse("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/7 2/8 3/9\n");
    ASSERT_EQ(data.FaceCount(), 1);
    EXPECT_EQ(Corners(data, 0), "0/-1 1/-1 2/-1");
}

TEST(ObjParser, FacesOf999CornersAreKeptAndLongerOnesDropped)
{
    std::string vertices;
    for (int i = 0; i < 1001; ++i) vertices += "v " + std::to_string(i) + " 0 0\n";
    // Builds a face line naming vertices 1 to corners in the v/vt/vn form, with extra placed after
    // the last corner.
    auto face = [](int corners, const char* extra) {
        std::string line = "f";
        for (int i = 1; i <= corners; ++i)
            line += " " + std::to_string(i) + "/" + std::to_string(i) + "/" + std::to_string(i);
        return line + extra + "\n";
    };
    std::string texture;
    for (int i = 0; i < 1001; ++i) texture += "vt 0 0\n";
    // The 999-corner line is far longer than any fixed line buffer would take.
    const std::string text = vertices + texture + face(999, "") + face(1000, "") + face(3, " 0 5") +
                             face(1001, "");
    // The line has 11666 characters: 9 corners of 6, 90 of 9 and 900 of 12, counting the blank and
    // both slashes of each, plus the f and the line end.
    ASSERT_GT(face(999, "").size(), 9999u);
    const TKZMObjData data = Parse(text);
    ASSERT_EQ(data.FaceCount(), 2);
    EXPECT_EQ(data.faces[0].count, 999);
    EXPECT_EQ(data.faces[0].points[998].v, 998);
    EXPECT_EQ(data.faces[0].points[998].vt, 998);
    // The line ended by " 0 5" keeps the three corners before the zero, so it is an accepted face
    // that is also counted as cut. The lines of 1000 and 1001 corners are dropped whole, not
    // shortened to 999.
    EXPECT_EQ(data.faces[1].count, 3);
    EXPECT_EQ(data.report.dropped[TKZMObjDrop_TooManyCorners], 2);
    EXPECT_EQ(data.report.facesCutAtZero, 1);
}

TEST(ObjParser, GroupsAndMaterialsAreNumberedByFirstAppearance)
{
    // The rest of a g line is one name, so "hip lThigh" is a group of its own, and blanks around a
    // name are removed, so "g  hip " finds group 0 again. Names differ by case: Skin and skin are
    // two materials. An empty g or usemtl means "default". a:b is stored as a_b, so the later "g
    // a_b" adds no group.
    const TKZMObjData data = Parse(
        "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
        "f 1 2 3\n"
        "g hip\nusemtl Skin\nf 1 2 3\n"
        "g hip lThigh\nf 1 2 3\n"
        "g  hip \nusemtl skin\nf 1 2 3\n"
        "g a:b\nusemtl\nf 1 2 3\n"
        "g a_b\ng\nf 1 2 3\n"
        "mtllib first.mtl\nmtllib my materials.mtl\n");
    ASSERT_EQ(data.FaceCount(), 6);
    const std::vector<std::string> groups = {"hip", "hip lThigh", "a_b", "default"};
    const std::vector<std::string> materials = {"Skin", "skin", "default"};
    EXPECT_EQ(data.groupNames, groups);
    EXPECT_EQ(data.materialNames, materials);
    // A face before the first g line has group -1, and the same holds for usemtl and materials.
    // After that a name stays in force until the next statement of its kind, so the third face
    // still has material 0.
    const int expectedGroups[] = {-1, 0, 1, 0, 2, 3};
    const int expectedMaterials[] = {-1, 0, 0, 1, 2, 2};
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(data.faces[static_cast<size_t>(f)].group, expectedGroups[f]);
        EXPECT_EQ(data.faces[static_cast<size_t>(f)].material, expectedMaterials[f]);
    }
    EXPECT_TRUE(data.usedMaterials);
    // The last mtllib line wins, and its name may hold blanks.
    EXPECT_EQ(data.materialLibrary, "my materials.mtl");
    EXPECT_FALSE(Parse("v 0 0 0\n").usedMaterials);
}

TEST(ObjParser, InternalNamesReplaceGroupLinesAfterTheFirstOne)
{
    // With the option on, body is used until the first internal name, and from then on g lines are
    // ignored: the face after "g chest" stays in hip. The keyword is found in any case and with or
    // without blanks after the #.
    const std::string text =
        "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
        "g body\nf 1 2 3\n"
        "#  InternalName: hip\nf 1 2 3\n"
        "g chest\nf 1 2 3\n"
        "# internalname: a:b\nf 1 2 3\n"
        "#internalName: a:b\nf 1 2 3\n";
    TKZMObjReadOptions options;
    options.useInternalNames = true;
    const TKZMObjData named = Parse(text, options);
    const std::vector<std::string> groups = {"body", "hip", "a_b"};
    EXPECT_EQ(named.groupNames, groups) << "a name with ':' finds its own group again";
    const int expected[] = {0, 1, 1, 2, 2};
    for (int f = 0; f < 5; ++f) EXPECT_EQ(named.faces[static_cast<size_t>(f)].group, expected[f]) << f;

    // Without the option the same lines are plain comments, and the g lines decide.
    const TKZMObjData plain = Parse(text);
    const std::vector<std::string> plainGroups = {"body", "chest"};
    EXPECT_EQ(plain.groupNames, plainGroups);

    TKZMObjReadOptions one;
    one.oneGroup = true;
    const TKZMObjData single = Parse(text, one);
    EXPECT_EQ(single.groupNames, std::vector<std::string>{"default"});
    // One group means that even a face before any g line would need a real group, so the number
    // expected is 0 and not the -1 used for no group.
    for (const TKZMPolygon& face : single.faces) EXPECT_EQ(face.group, 0);
}

TEST(ObjParser, OnlyLowerCaseCommandsAndWholeWordsCount)
{
    // Only the second and fourth lines are vertices of their kinds. "v1" and "foo" start like
    // commands but are other words, and vn and vp must not be taken for v. The two l lines are
    // counted as line elements and add no faces.
    const TKZMObjData data = Parse(
        "V 1 2 3\nv 0 0 0\nVT 1 1\nvt 0 0\nv1 2 3\nvn 0 0 1\nvp 0.5\nF 1 1 1\nfoo 1 2 3\n"
        "o object\ns 1\nl 1 2\nl 2 1\nUSEMTL x\nusemtlx y\n");
    EXPECT_EQ(data.VertexCount(), 1);
    EXPECT_EQ(data.TextureVertexCount(), 1);
    EXPECT_EQ(data.report.faceStatements, 0);
    EXPECT_EQ(data.report.lineElements, 2);
    EXPECT_TRUE(data.materialNames.empty());
}

TEST(ObjParser, LineEndsOfEveryKindAndNulBytes)
{
    const std::string lf = "v 1 2 3\nvt 0.5 0.5\nf 1/1 1/1 1/1\n";
    const std::string crlf = "v 1 2 3\r\nvt 0.5 0.5\r\nf 1/1 1/1 1/1\r\n";
    const std::string cr = "v 1 2 3\rvt 0.5 0.5\rf 1/1 1/1 1/1";
    // Here each line end is followed by a carriage return, which makes an empty line in between
    // that must be skipped.
    const std::string lfcr = "v 1 2 3\n\rvt 0.5 0.5\n\rf 1/1 1/1 1/1\n\r";
    // The escape \0 takes only octal digits after it, so "\0f" is a NUL byte and the letter f.
    // Dropping the NUL bytes joins what stands around them: "2", NUL, " 3" reads as "2 3".
    const char withNul[] = "v 1 2\0 3\nvt 0.5 0.5\n\0f 1/1 1/1 1/1\n";
    // The length is given because a string made from the bare pointer would end at the first NUL;
    // the 1 taken off is the terminator of the literal.
    const std::string nul(withNul, sizeof withNul - 1);
    for (const std::string& text : {lf, crlf, cr, lfcr, nul}) {
        const TKZMObjData data = Parse(text);
        ASSERT_EQ(data.VertexCount(), 1);
        EXPECT_EQ(data.positions[2], 3.0f);
        EXPECT_EQ(data.TextureVertexCount(), 1);
        EXPECT_EQ(data.FaceCount(), 1);
    }
}

TEST(ObjParser, StoredNamesReplaceUnsafeCharactersAndAreCut)
{
    // The replacement happens before names are compared, which is why a:b and a_b are one group
    // elsewhere. Each unsafe character becomes one underscore, so the length changes only by the
    // cut at 999.
    EXPECT_EQ(TKZMObjStoredName("a%b/c:d\\e"), "a_b_c_d_e");
    EXPECT_EQ(TKZMObjStoredName(""), "default");
    EXPECT_EQ(TKZMObjStoredName(std::string(1500, 'x')).size(), 999u);
}

TEST(ObjParser, TheReportNamesEveryReason)
{
    // Of the five faces, "f 1 2" is too short, "f 1 2 x" has a word and "f 1 2 9" is past the four
    // vertices, so 3 are dropped. "f 1 2 3 0" is kept and reported as ending early. A text with
    // nothing to report must give an empty string, checked last.
    const TKZMObjData data =
        Parse("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1,5 0 0\nf 1 2\nf 1 2 x\nf 1 2 9\nf 1 2 3 0\nf 1 2 3\n");
    EXPECT_EQ(data.report.Describe("m.obj"),
              "Dropped 3 of 5 faces of m.obj: 1 with a corner that is not an index, 1 with fewer than 3 corners, "
              "1 with a vertex index out of range. 1 faces end early at a vertex index 0. 1 vertex lines hold "
              "numbers that could not be read (read as 0).");
    EXPECT_EQ(Parse("v 0 0 0\n").report.Describe("m.obj"), "");
}

// A text big enough to be split over the pool, with negative indices and
// naming statements on both sides of every split.
std::string LargeText()
{
    std::string text = "mtllib a.mtl\n";
    // The grid has n squares a side and so n + 1 vertices a side: 161 lines of 161 vertices, each
    // with its own texture vertex.
    const int n = 160;
    for (int row = 0; row <= n; ++row)
        for (int column = 0; column <= n; ++column)
            text += "v " + std::to_string(column * 0.25) + " " + std::to_string(row * 0.5) + " 0.125\nvt " +
                    std::to_string(column) + " " + std::to_string(row) + "\n";
    for (int row = 0; row < n; ++row) {
        // Names repeat every 17 rows and every 5 rows, so pieces read apart meet the same names in
        // different orders and have to agree on one numbering by first appearance.
        text += "g row" + std::to_string(row % 17) + "\nusemtl m" + std::to_string(row % 5) + "\n";
        for (int column = 0; column < n; ++column) {
            // One-based index of the square's first vertex; the vertex in the next row is n + 1
            // further on.
            const int a = row * (n + 1) + column + 1;
            // Columns 0, 3, 6 and so on, 54 in each row, write a quad with absolute indices, two
            // of its corners without texture. The other 106 write a face dropped for its "x" and a
            // triangle of the last three vertices. Each row therefore keeps 160 faces and drops
            // 106.
            if (column % 3 == 0)
                text += "f " + std::to_string(a) + "/" + std::to_string(a) + " " + std::to_string(a + 1) + "/" +
                        std::to_string(a + 1) + " " + std::to_string(a + n + 2) + " " + std::to_string(a + n + 1) +
                        "\n";
            else
                text += "f -1 -2 -3 x\nf -3/-3 -2/-2 -1/-1\n";
        }
    }
    return text;
}

// Compares two reads by content. Corners are followed through the points pointers, because each
// read has its own storage and the pointers themselves differ. Of the report only the total of
// dropped faces is compared. The face counts are checked first, so the loop may index both sides.
bool SameData(const TKZMObjData& a, const TKZMObjData& b)
{
    if (a.positions != b.positions || a.textureVertices != b.textureVertices || a.groupNames != b.groupNames ||
        a.materialNames != b.materialNames || a.FaceCount() != b.FaceCount() ||
        a.report.DroppedCount() != b.report.DroppedCount())
        return false;
    for (int f = 0; f < a.FaceCount(); ++f) {
        const TKZMPolygon& x = a.faces[static_cast<size_t>(f)];
        const TKZMPolygon& y = b.faces[static_cast<size_t>(f)];
        if (x.count != y.count || x.group != y.group || x.material != y.material) return false;
        for (int c = 0; c < x.count; ++c)
            if (x.points[c].v != y.points[c].v || x.points[c].vt != y.points[c].vt) return false;
    }
    return true;
}

TEST(ObjParser, ThePoolSizeDoesNotChangeTheResult)
{
    const std::string text = LargeText();
    // Below the size at which the parser splits a text, the pool would do nothing and the
    // comparison would prove nothing.
    ASSERT_GT(text.size(), size_t{1} << 20) << "the text must be large enough to be split";
    std::vector<TKZMObjData> results;
    for (int threads : {1, 2, 8}) {
        TThreadCruncher pool(threads);
        TKZMObjData data;
        std::string error;
        ASSERT_TRUE(TKZMParseObjText(text.data(), text.size(), {}, data, error, &pool));
        // Moved rather than copied, because each face points at its corners in an array that
        // belongs to the same data.
        results.push_back(std::move(data));
    }
    EXPECT_EQ(results[0].VertexCount(), 161 * 161);
    EXPECT_EQ(results[0].FaceCount(), 160 * 160);
    // The triangle and the dropped face are written in pairs, so 106 drops in each of the 160 rows
    // must leave the 160 by 160 kept faces untouched.
    EXPECT_EQ(results[0].report.dropped[TKZMObjDrop_NotACorner], 160 * 106);
    EXPECT_EQ(results[0].groupNames.size(), 17u);
    EXPECT_TRUE(SameData(results[0], results[1]));
    EXPECT_TRUE(SameData(results[0], results[2]));
}

// A large file is read in pieces on the pool: the same bytes as the text.
TEST(ObjParser, ALargeFileReadsAsItsText)
{
    std::string text;
    while (text.size() < (size_t{17} << 20)) text += LargeText();
    TempFolder folder;
    const std::string path = folder.Write("large.obj", text);
    TKZMObjData expected;
    std::string error;
    // The reference is parsed from memory without passing a pool. In later copies of the text
    // absolute indices still name the first copy's vertices, while negative ones name the latest,
    // so a piece that starts counting at the wrong place shows up as a difference.
    ASSERT_TRUE(TKZMParseObjText(text.data(), text.size(), {}, expected, error));
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        // The file read is given no pool argument, so its pool size is set through this object,
        // which has to stay alive until the read returns.
        ScopedPool pool(threads);
        TKZMObjData data;
        ASSERT_TRUE(TKZMReadObjFile(path.c_str(), {}, data, error)) << error;
        EXPECT_TRUE(SameData(data, expected));
    }
}

// A file is read in windows of whole lines: NUL bytes anywhere (at a
// window's or a piece's edge too) are dropped as in the text, and a line
// longer than a window (a long comment, a long face) grows it. Windowed,
// whole and text reads agree on any pool.
TEST(ObjParser, AFileReadInWindowsReadsAsItsText)
{
    std::string text = "# " + std::string(700000, 'x') + "\n";
    std::string face = "f";
    // 999 corners, the most a face may have. The indices cycle through 1 to 300, which exist from
    // the first copy of the text on, so the long face is kept and not dropped.
    for (int c = 1; c <= 999; ++c) face += " " + std::to_string(c % 300 + 1) + "/" + std::to_string(c % 300 + 1);
    while (text.size() < (size_t{5} << 20)) text += LargeText() + face + "\n";
    TKZMObjData expected;
    std::string error;
    ASSERT_TRUE(TKZMParseObjText(text.data(), text.size(), {}, expected, error));
    // Keeps the comparisons below from passing on two empty results.
    ASSERT_GT(expected.FaceCount(), 0);
    std::string withNuls = text;
    // Two NUL bytes go in at each place. The pair for 2^18 + 1 lands between the two put in at
    // 2^18, which makes a run of four there. The others stand at the very start, about a third of
    // the way in and near the end.
    for (size_t at : {size_t{0}, size_t{1} << 18, (size_t{1} << 18) + 1, text.size() / 3, text.size() - 1})
        withNuls.insert(at, 2, '\0');
    TempFolder folder;
    for (const std::string* content : {&text, &withNuls}) {
        const std::string path = folder.Write("windows.obj", *content);
        for (int threads : {1, 8}) {
            for (bool whole : {false, true}) {
                SCOPED_TRACE(std::to_string(threads) + (whole ? " whole" : " windows") +
                             (content == &text ? "" : " with NUL bytes"));
                ScopedPool pool(threads);
                TKZMObjParser parser;
                // The order of calls is LoadFile, Count, then Read. Count gives the sizes, the
                // caller makes the arrays, and Read fills them.
                ASSERT_TRUE(parser.LoadFile(path.c_str(), error, whole)) << error;
                TKZMObjData data;
                ASSERT_TRUE(parser.Count({}, error)) << error;
                data.positions.resize(static_cast<size_t>(parser.VertexCount()) * 3);
                data.textureVertices.resize(static_cast<size_t>(parser.TextureVertexCount()) * 2);
                // There is a slot for each counted face, including those that will turn out to be
                // dropped, so the array may be larger than the final number of faces.
                data.faces.resize(static_cast<size_t>(parser.FaceSlotCount()));
                size_t corners = 0;
                for (int f = 0; f < parser.FaceSlotCount(); ++f) corners += static_cast<size_t>(parser.SlotCapacity(f));
                // All corners go in one array that is sized before pointers into it are handed
                // out; growing it afterwards would move the storage and leave the faces pointing
                // at freed memory.
                data.corners.resize(corners);
                // Used again, now as the offset at which the next slot's corners begin.
                corners = 0;
                for (int f = 0; f < parser.FaceSlotCount(); ++f) {
                    data.faces[static_cast<size_t>(f)].Init();
                    // Each slot gets a stretch of its own, as long as its capacity. Slots written
                    // at the same time by different pieces therefore never touch each other's
                    // corners.
                    data.faces[static_cast<size_t>(f)].points = data.corners.data() + corners;
                    corners += static_cast<size_t>(parser.SlotCapacity(f));
                }
                ASSERT_TRUE(parser.Read(data.positions.data(), data.textureVertices.data(), data.faces.data()));
                EXPECT_FALSE(parser.FileChanged());
                // Closes the gaps left by dropped slots, in file order. The number kept never
                // exceeds f, so a slot is not overwritten before it has been looked at.
                size_t kept = 0;
                for (int f = 0; f < parser.FaceSlotCount(); ++f)
                    if (!parser.DroppedSlot(f)) data.faces[kept++] = data.faces[static_cast<size_t>(f)];
                data.faces.resize(kept);
                data.groupNames = parser.GroupNames();
                data.materialNames = parser.MaterialNames();
                data.report = parser.Report();
                EXPECT_TRUE(SameData(data, expected));
                TKZMObjData read;
                // The one-call reader does all the steps above itself, so it has to give the same
                // data from the same file.
                ASSERT_TRUE(TKZMReadObjFile(path.c_str(), {}, read, error)) << error;
                EXPECT_TRUE(SameData(read, expected));
            }
        }
    }
}

// A file that changes between the counting and the reading pass: the read
// says so and writes nothing past the arrays sized from the counts; read
// again (whole, as the readers do then) it gives the new file.
TEST(ObjParser, AFileChangedBetweenThePassesIsNotTakenForTheCountedOne)
{
    std::string first;
    while (first.size() < (size_t{3} << 20)) first += LargeText();
    // The same size, more vertex lines in every piece: what was counted no
    // longer holds, and only the modification time tells the files apart.
    std::string changed = first;
    // Four characters are replaced by four, so the size and the position of every later line stay
    // the same while texture vertices turn into vertices. The search goes on from at + 1, past the
    // line end just handled.
    for (size_t at = changed.find("\nvt "); at != std::string::npos; at = changed.find("\nvt ", at + 1))
        changed.replace(at, 4, "\nv  ");
    ASSERT_EQ(changed.size(), first.size());
    TempFolder folder;
    const std::string path = folder.Write("changing.obj", first);
    TKZMObjParser parser;
    std::string error;
    ASSERT_TRUE(parser.LoadFile(path.c_str(), error)) << error;
    ASSERT_TRUE(parser.Count({}, error)) << error;
    // A value the texts do not contain, so a float written past the counted size is noticed.
    constexpr float kGuard = 12345.0f;
    const size_t positions = static_cast<size_t>(parser.VertexCount()) * 3;
    const size_t textures = static_cast<size_t>(parser.TextureVertexCount()) * 2;
    // 64 spare floats behind each counted size take the guard value. Far more vertices are now in
    // the file than were counted, and a reading pass that trusted the file over its counts would
    // run into them.
    std::vector<float> position(positions + 64, kGuard), texture(textures + 64, kGuard);
    // Four spare slots serve the same purpose for faces: their count must still be 0 afterwards.
    std::vector<TKZMPolygon> slots(static_cast<size_t>(parser.FaceSlotCount()) + 4);
    std::vector<TKZMPolygonPoint> corners;
    size_t total = 0;
    for (int f = 0; f < parser.FaceSlotCount(); ++f) total += static_cast<size_t>(parser.SlotCapacity(f));
    corners.resize(total);
    total = 0;
    for (int f = 0; f < parser.FaceSlotCount(); ++f) {
        // Only the counted slots get storage for corners; the spare ones are there to be left
        // alone.
        slots[static_cast<size_t>(f)].points = corners.data() + total;
        total += static_cast<size_t>(parser.SlotCapacity(f));
    }
    {
        // Written anew: another size and modification time.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        // The block ends here so that the stream is closed and the whole new text is in the file
        // before the reading pass begins.
        file << changed;
    }
    // The failure itself is the expected result. What lies within the counted sizes is not
    // checked, since a failed read promises nothing about it; only the space behind them is.
    EXPECT_FALSE(parser.Read(position.data(), texture.data(), slots.data()));
    EXPECT_TRUE(parser.FileChanged());
    EXPECT_TRUE(std::all_of(position.begin() + static_cast<std::ptrdiff_t>(positions), position.end(),
                            [](float x) { return x == kGuard; }));
    EXPECT_TRUE(std::all_of(texture.begin() + static_cast<std::ptrdiff_t>(textures), texture.end(),
                            [](float x) { return x == kGuard; }));
    for (size_t f = static_cast<size_t>(parser.FaceSlotCount()); f < slots.size(); ++f)
        EXPECT_EQ(slots[f].count, 0) << "slot " << f;

    TKZMObjData expected, read;
    ASSERT_TRUE(TKZMParseObjText(changed.data(), changed.size(), {}, expected, error));
    // A new read counts the new file first, so it must succeed and match the new text, not the
    // old.
    ASSERT_TRUE(TKZMReadObjFile(path.c_str(), {}, read, error)) << error;
    EXPECT_TRUE(SameData(read, expected));
}

// NUL bytes met by any of the pieces read at once are dropped as in a small
// text: the read equals that of the text without them.
TEST(ObjParser, NulBytesInALargeTextAreDropped)
{
    std::string text;
    while (text.size() < (size_t{3} << 20)) text += LargeText();
    TKZMObjData expected;
    std::string error;
    ASSERT_TRUE(TKZMParseObjText(text.data(), text.size(), {}, expected, error));
    std::string withNuls = text;
    // The first NUL falls inside the word mtllib on the first line. The others are in the middle
    // and just before the end, so with 8 threads it is not only the first piece that has to drop
    // one.
    for (size_t at : {size_t{5}, text.size() / 3, text.size() - 2}) withNuls.insert(at, 1, '\0');
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        ScopedPool pool(threads);
        TKZMObjData data;
        ASSERT_TRUE(TKZMParseObjText(withNuls.data(), withNuls.size(), {}, data, error));
        EXPECT_TRUE(SameData(data, expected));
    }
}

}  // namespace

// ---- Reading files into a mesh ------------------------------------------------------------

namespace {

// The folder is a macro joined to the next literal by the compiler, so it has to be defined as a
// string literal.
std::string ObjFixture(const char* name) { return std::string(TARVIX_TEST_DATA "/mesh/") + name; }

// The channel named `name` of a material (every material has the seven).
const TKZMMaterialChannel& MaterialChannel(const TKZMMaterial* material, const char* name)
{
    return *material->GetChannelFromName(name);
}

// Records the warning lines while it lives.
struct WarningLog {
    WarningLog()
    {
        // The handler holds the address of this object, so a log must stay where it was made and
        // must not be copied or moved.
        OS.AssignOnWarningMessage([this](const char* text) { lines.push_back(text); });
    }
    // Sets no handler rather than the one from before, so logs are used one at a time. Without
    // this the handler would go on writing to a log that no longer exists.
    ~WarningLog() { OS.AssignOnWarningMessage(nullptr); }
    // Looks for the part within single lines; a text spread over two warnings is not found.
    bool Contains(const std::string& part) const
    {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

// The names in list order, so that comparing two results checks the numbering as well as the
// names. It works for groups and materials alike, as both lists offer Count and Item.
template <class List>
std::vector<std::string> Names(const List& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(list.Item(i)->GetName());
    return names;
}

struct FileCase {
    const char* file;
    bool read;
    int vertices;
    int textureVertices;
    int polygons;
    std::vector<std::string> groups;
    std::vector<std::string> materials;
    const char* fileGroup;  // name of the file group
    const char* warning;    // part of a warning line; "" for none
};

// Every fixture read through the loader: what ends up in the mesh, and the
// message of every file that cannot be read or has faces dropped.
TEST(ObjFiles, FixturesReadIntoAMesh)
{
    // A file without g lines adds no group to the mesh, while a file without usemtl gets one
    // material named after the file. The rows that cannot be read expect a count of 0 everywhere,
    // because the mesh starts empty and must stay so.
    const FileCase cases[] = {
        {"cube.obj", true, 8, 0, 6, {}, {"cube"}, "cube", ""},
        {"cube_gzip.objz", true, 8, 0, 6, {}, {"cube_gzip"}, "cube_gzip", ""},
        {"cube_zlib.objz", true, 8, 0, 6, {}, {"cube_zlib"}, "cube_zlib", ""},
        {"negative_indices.obj", true, 6, 6, 2, {}, {"negative_indices"}, "negative_indices", ""},
        {"statements.obj", true, 4, 3, 3, {"body"}, {"Skin", "Eyes"}, "statements", ""},
        {"ngon.obj", true, 1001, 1, 2, {}, {"ngon"}, "ngon", "1 with more than 999 corners"},
        {"groups.obj", true, 9, 0, 5, {"hip", "lThigh", "hip lThigh"}, {"Skin", "skin"}, "groups",
         "Cannot open the material file"},
        {"faults.obj", true, 5, 4, 2, {}, {"faults"}, "faults",
         "Dropped 5 of 7 faces of " TARVIX_TEST_DATA "/mesh/faults.obj: 1 with a corner that is not an index, 1 "
         "with fewer than 3 corners, 2 with a vertex index out of range, 1 with a texture index out of range. 1 "
         "vertex lines hold numbers that could not be read (read as 0)."},
        {"no_vertices.obj", false, 0, 0, 0, {}, {}, "", "This OBJ file has no vertices!"},
        {"garbage.obj", false, 0, 0, 0, {}, {}, "", "This OBJ file has no vertices!"},
        {"cube_truncated.objz", false, 0, 0, 0, {}, {}, "", "Cannot decompress the file"},
        {"cube_corrupt.objz", false, 0, 0, 0, {}, {}, "", "Cannot decompress the file"},
        {"absent.obj", false, 0, 0, 0, {}, {}, "", "Cannot open the file"},
        {"absent.objz", false, 0, 0, 0, {}, {}, "", "Cannot decompress the file"},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.file);
        WarningLog log;
        TKZMPolyMesh mesh;
        // An ASSERT, as the counts below mean nothing when the outcome itself is wrong.
        ASSERT_EQ(LoadObjData(ObjFixture(c.file).c_str(), &mesh, false, false, false, false), c.read);
        EXPECT_EQ(mesh.GetVertexCount(), c.vertices);
        EXPECT_EQ(mesh.GetTVertexCount(), c.textureVertices);
        EXPECT_EQ(mesh.GetPolygonCount(), c.polygons);
        EXPECT_EQ(Names(*mesh.groups), c.groups);
        EXPECT_EQ(Names(*mesh.materials), c.materials);
        if (c.read) {
            ASSERT_EQ(mesh.fileGroups->Count(), 1);
            EXPECT_STREQ((*mesh.fileGroups)[0]->GetName(), c.fileGroup);
            // The range of a file group includes its last polygon, so six polygons end at 5.
            EXPECT_EQ((*mesh.fileGroups)[0]->lastPolygon, c.polygons - 1);
        } else {
            EXPECT_EQ(mesh.fileGroups->Count(), 0) << "a file that is not read leaves the mesh as it was";
        }
        // An empty text in the table means that no warning at all may appear. The streamed message
        // is evaluated only when the check fails, so lines[0] is not touched while the list is
        // empty.
        if (*c.warning)
            EXPECT_TRUE(log.Contains(c.warning)) << (log.lines.empty() ? "no warning" : log.lines[0]);
        else
            EXPECT_TRUE(log.lines.empty()) << log.lines[0];
        // Only the upper limit is checked. A corner without texture has vt -1, which is below the
        // count even when the mesh has no texture vertices.
        for (int p = 0; p < mesh.GetPolygonCount(); ++p)
            for (int k = 0; k < mesh.vGetPolyN(p); ++k) {
                ASSERT_LT(mesh.vGetPolyV(p, k), mesh.GetVertexCount());
                ASSERT_LT(mesh.vGetPolyVT(p, k), mesh.GetTVertexCount());
            }
    }
}

TEST(ObjFiles, StatementsFillPositionsCornersGroupsAndMaterials)
{
    WarningLog log;
    TKZMPolyMesh mesh;
    ASSERT_TRUE(LoadObjData(ObjFixture("statements.obj").c_str(), &mesh, false, false, false, false));
    EXPECT_EQ(mesh.baseVertices.Element(0)[0], -1.5f);
    EXPECT_EQ(mesh.baseVertices.Element(2)[1], 2.25f);
    EXPECT_EQ(mesh.baseVertices.Element(3)[2], -0.3f);
    EXPECT_EQ(mesh.mtlLibraryName, "statements.mtl");
    // An index and not a count: the two lines are 0 and 1.
    EXPECT_EQ((*mesh.fileGroups)[0]->lastLine, 1) << "two line elements";
    const int groups[] = {0, 0, 0};
    const int materials[] = {0, 0, 1};
    // The second polygon has no texture indices and keeps -1 beside two polygons that have them.
    const char* corners[] = {"0/0 1/1 2/2", "0/-1 2/-1 3/-1", "1/1 3/0 2/2"};
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(mesh.GetPolygon(p).group, groups[p]);
        EXPECT_EQ(mesh.vGetPolyM(p), materials[p]);
        std::string text;
        for (int k = 0; k < mesh.vGetPolyN(p); ++k)
            text += (k ? " " : "") + std::to_string(mesh.vGetPolyV(p, k)) + "/" + std::to_string(mesh.vGetPolyVT(p, k));
        EXPECT_EQ(text, corners[p]);
    }
    const TKZMMaterial* skin = mesh.materials->Get(0);
    const TKZMMaterial* eyes = mesh.materials->Get(1);
    // Both pointers are followed below, so the test must stop here when one is missing.
    ASSERT_TRUE(skin && eyes);
    // These values come from the library named by mtllib, which is looked for beside the OBJ file,
    // so the check covers the path from the one reader to the other.
    EXPECT_EQ(MaterialChannel(skin, "Color").color[0], 0.9f);
    EXPECT_EQ(MaterialChannel(skin, "Ambient").color[2], 0.3f);
    EXPECT_FLOAT_EQ(MaterialChannel(skin, "Glossy").strength, 0.5f);
    EXPECT_FLOAT_EQ(MaterialChannel(skin, "Transparency").strength, 0.75f);
    EXPECT_EQ(MaterialChannel(skin, "Color").mapFileName, "skin.jpg");
    EXPECT_EQ(MaterialChannel(skin, "Bump").mapFileName, "skin_bump.png");
    EXPECT_EQ(MaterialChannel(eyes, "Color").mapFileName, "eyes.png") << "newmtl eyes names the material Eyes";
    EXPECT_EQ(MaterialChannel(eyes, "Displacement").mapFileName, "eyes_disp.png");
    EXPECT_EQ(MaterialChannel(eyes, "Transparency").mapFileName, "eyes_alpha.png");
    EXPECT_TRUE(log.lines.empty());
}

TEST(ObjFiles, NegativeIndicesAndNgonsKeepTheirCorners)
{
    TKZMPolyMesh mesh;
    ASSERT_TRUE(LoadObjData(ObjFixture("negative_indices.obj").c_str(), &mesh, false, false, false, false));
    // The second quad as zero-based indices. Its texture indices differ from its vertex indices,
    // so mixing up the two counts when resolving negative numbers would be seen.
    const int vertices[] = {1, 4, 5, 2};
    const int textures[] = {0, 4, 5, 1};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(mesh.vGetPolyV(0, k), k);
        EXPECT_EQ(mesh.vGetPolyV(1, k), vertices[k]);
        EXPECT_EQ(mesh.vGetPolyVT(1, k), textures[k]);
    }
    // Longer than any line buffer of 10,000 bytes: it must not be split into two lines.
    const std::string text = ReadWholeFile(ObjFixture("ngon.obj"));
    // Measures the longest line without the reader's help, to make sure the fixture really has the
    // property the test depends on.
    size_t longest = 0;
    for (size_t start = 0, stop; start < text.size(); start = stop + 1) {
        stop = text.find('\n', start);
        if (stop == std::string::npos) stop = text.size();
        longest = std::max(longest, stop - start);
    }
    ASSERT_GT(longest, 10000u);
    WarningLog log;
    TKZMPolyMesh ngon;
    ASSERT_TRUE(LoadObjData(ObjFixture("ngon.obj").c_str(), &ngon, false, false, false, false));
    // The face of 999 corners is kept whole, to its last vertex 998, and the next kept face has 12
    // corners. A line broken in two would change both.
    EXPECT_EQ(ngon.vGetPolyN(0), 999);
    EXPECT_EQ(ngon.vGetPolyV(0, 998), 998);
    EXPECT_EQ(ngon.vGetPolyN(1), 12);
}

TEST(ObjFiles, TheFaultsFileKeepsWhatItCan)
{
    WarningLog log;
    TKZMPolyMesh mesh;
    ASSERT_TRUE(LoadObjData(ObjFixture("faults.obj").c_str(), &mesh, false, false, false, false));
    ASSERT_EQ(mesh.GetPolygonCount(), 2);
    // The texture vertices come after the faces; the comment ends the first face.
    EXPECT_EQ(mesh.vGetPolyVT(0, 2), 2);
    // A corner without a texture index keeps -1 in a file that has them.
    EXPECT_EQ(mesh.vGetPolyVT(1, 0), 0);
    EXPECT_EQ(mesh.vGetPolyVT(1, 1), -1);
    EXPECT_EQ(mesh.vGetPolyVT(1, 2), 3);
    EXPECT_EQ(mesh.baseVertices.Element(4)[0], 1.0f) << "the upper-case V line is neither read nor counted";
}

TEST(ObjFiles, MoreGroupsAndMaterialsThanA16BitIndexHolds)
{
    TempFolder folder;
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    // More than the 32767 a signed 16-bit number can hold. The first index past that limit, 32768,
    // would come back as -32768, so it is checked on its own along with the last.
    const int count = 40000;
    for (int i = 0; i < count; ++i)
        text += "g part" + std::to_string(i) + "\nusemtl m" + std::to_string(i) + "\nf 1 2 3\n";
    const std::string path = folder.Write("many.obj", text);
    TKZMPolyMesh mesh;
    ASSERT_TRUE(LoadObjData(path.c_str(), &mesh, false, false, false, false));
    ASSERT_EQ(mesh.groups->Count(), count);
    ASSERT_EQ(mesh.materials->Count(), count);
    EXPECT_EQ(mesh.GetPolygon(count - 1).group, count - 1);
    EXPECT_EQ(mesh.vGetPolyM(count - 1), count - 1);
    EXPECT_EQ(mesh.GetPolygon(32768).group, 32768);
    EXPECT_STREQ(mesh.groups->Item(39999)->GetName(), "part39999");
}

// A mesh answers the material questions of the displacement preview from its
// own list: an OBJ file with two materials gives two, and the preview moves
// the vertices of the material whose Displacement channel is bound to a map
// by that map's grey, and leaves the others where they are.
TEST(ObjFiles, TwoMaterialsAreTheMeshsOwnAndThePreviewReadsTheBoundDisplacementMap)
{
    TempFolder folder;
    // The library has to lie in the same folder as the OBJ file and be there before the load,
    // which opens it.
    folder.Write("two.mtl", "newmtl Skin\nKd 0.9 0.8 0.7\nnewmtl Rock\ndisp rock_disp.png\n");
    const std::string path = folder.Write("two.obj",
                                          "mtllib two.mtl\n"
                                          "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n"
                                          "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                          "usemtl Skin\nf 1/1 2/2 3/3 4/4\n"
                                          "usemtl Rock\nf 2/1 5/2 6/3 3/4\n");
    TKZMPolyMesh mesh;
    ASSERT_TRUE(LoadObjData(path.c_str(), &mesh, false, false, false, false));
    ASSERT_EQ(mesh.GetMaterialCount(), 2);
    ASSERT_NE(mesh.GetMaterial(0), nullptr);
    ASSERT_NE(mesh.GetMaterial(1), nullptr);
    EXPECT_STREQ(mesh.GetMaterial(0)->GetName(), "Skin");
    EXPECT_STREQ(mesh.GetMaterial(1)->GetName(), "Rock");
    // An index outside the list, on either side, gives null rather than some neighbouring
    // material.
    EXPECT_EQ(mesh.GetMaterial(2), nullptr);
    EXPECT_EQ(mesh.GetMaterial(-1), nullptr);
    TKZMMaterialChannel* displacement = mesh.GetMaterial(1)->GetChannelFromName("Displacement");
    EXPECT_STREQ(displacement->GetMapFileName(), "rock_disp.png");

    // Nothing bound yet: the material is there, its map is not.
    TVX_DisplacementSource source;
    // The result tells whether the material exists, and pixels tells whether it has a map. A
    // caller has to check both before reading the map.
    EXPECT_TRUE(mesh.GetDisplacementSource(1, source));
    EXPECT_EQ(source.pixels, nullptr);
    EXPECT_FALSE(mesh.GetDisplacementSource(2, source));

    // The map the file names, bound as the map manager binds it: grey 204
    // (0.8) everywhere, strength 0.25, the channel's offset 0.5.
    TKZMMaterialMapSource map;
    ASSERT_TRUE(map.Initialize(4, 4, nullptr));
    // Three bytes for each of the 4 by 4 pixels. A uniform grey makes the result independent of
    // texture coordinates and filtering.
    std::memset(map.GetPixels(), 204, 4 * 4 * 3);
    TKZMMaterialMap binding;
    binding.SetMapSource(map.GetID());
    // Two steps of indirection: the channel holds the number of the map, and the map holds the
    // number of its source. Map and source are locals and must live until the mesh has been
    // validated.
    displacement->SetMapID(binding.GetID());
    displacement->strength = 0.25f;
    ASSERT_TRUE(mesh.GetDisplacementSource(1, source));
    EXPECT_EQ(source.pixels, map.GetPixels());
    EXPECT_EQ(source.width, 4);
    EXPECT_EQ(source.height, 4);
    EXPECT_EQ(source.bytesPerPixel, 3);
    EXPECT_EQ(source.strength, 0.25f);
    EXPECT_EQ(source.offset, 0.5f);

    mesh.UpdateDisplacementMapHelpers();
    // The strength is a share of the size of the mesh's box, so 0.25 allows a quarter of its
    // diagonal.
    EXPECT_FLOAT_EQ(mesh.maxDisplacement, mesh.boundsDiagonal * 0.25f);
    mesh.ValidateAllInOSpace(false);
    // Vertices 5 and 6 of the file lie on the Rock quad alone, 1 and 4 on the
    // Skin quad alone (2 and 3 take the map of whichever quad reaches them first).
    const float along = (204.0f / 255.0f - 0.5f) * (mesh.boundsDiagonal * 0.25f);
    for (int v : {4, 5}) {
        SCOPED_TRACE(v);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(mesh.displacementDeltas.Element(v)[axis], along * mesh.vertexNormals.Element(v)[axis], 1e-6f);
        // Both quads lie in the plane z = 0, so the whole movement is along z, with a sign that
        // depends on the winding. Without this check a normal of zero length would satisfy the
        // loop above with no movement at all.
        EXPECT_NEAR(std::fabs(mesh.displacementDeltas.Element(v)[2]), std::fabs(along), 1e-6f);
    }
    for (int v : {0, 3})
        for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(mesh.displacementDeltas.Element(v)[axis], 0.0f) << v;
}

TEST(ObjFiles, OptionsSkipOneGroupAndInternalNames)
{
    TempFolder folder;
    const std::string path = folder.Write(
        "named.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\ng a\nf 1 2 3\n#  InternalName: hip\nf 1 2 3\ng b\nf 1 2 3\n");
    TKZMPolyMesh skipped;
    // The second flag skips the file: the call returns false and the mesh stays empty.
    EXPECT_FALSE(LoadObjData(path.c_str(), &skipped, false, true, false, false));
    EXPECT_EQ(skipped.GetVertexCount(), 0);
    TKZMPolyMesh one;
    // The third flag puts all faces in one group, whatever the g lines and internal names say.
    ASSERT_TRUE(LoadObjData(path.c_str(), &one, false, false, true, false));
    EXPECT_EQ(Names(*one.groups), std::vector<std::string>{"default"});
    TKZMPolyMesh named;
    // The fourth flag turns internal names on. The "g b" line comes after the first of them and is
    // ignored, so the last face stays in hip, group 1.
    ASSERT_TRUE(LoadObjData(path.c_str(), &named, false, false, false, true));
    EXPECT_EQ(Names(*named.groups), (std::vector<std::string>{"a", "hip"}));
    EXPECT_EQ(named.GetPolygon(2).group, 1);
    EXPECT_FALSE(LoadObjData("", &named, false, false, false, false));
}

TEST(ObjFiles, ASecondFileAppendsGroupsAndMaterials)
{
    TKZMPolyMesh mesh;
    ASSERT_TRUE(LoadObjData(ObjFixture("groups.obj").c_str(), &mesh, false, false, false, false));
    ASSERT_TRUE(LoadObjData(ObjFixture("statements.obj").c_str(), &mesh, false, false, false, false));
    // Three groups from the first file and one from the second. The materials are 2 + 2 although
    // both files have a Skin, so equal names from different files are not merged.
    EXPECT_EQ(mesh.groups->Count(), 4);
    EXPECT_EQ(mesh.materials->Count(), 4);
    // Polygon 0 now belongs to the second file. Its group 0 is moved up by the three groups there
    // before, and material 1 of polygon 2 by the two materials, giving 3 each time.
    EXPECT_EQ(mesh.GetPolygon(0).group, 3) << "the new file's groups follow the old ones";
    EXPECT_EQ(mesh.vGetPolyM(2), 3);
    EXPECT_EQ(mesh.fileGroups->Count(), 2);
}

// The same refusal reading into a mesh: its arrays take the vertices kept.
TEST(ObjFiles, AMeshLeavesRefusedVerticesOut)
{
    TempFolder folder;
    const std::string path =
        folder.Write("bad.obj", "v nan 0 0\nv 0 0 0\nv 1 0 0\nv 0 inf 0\nv 0 1 0\nf 2 3 5\nf 1 2 3\nf 2 4 5\n");
    WarningLog log;
    TKZMPolyMesh mesh;
    ASSERT_TRUE(LoadObjData(path.c_str(), &mesh, false, false, false, false));
    ASSERT_EQ(mesh.GetVertexCount(), 3);
    // Not only the reported count but the arrays themselves must have shrunk, the normals along
    // with the positions, since they are indexed by the same vertex numbers.
    EXPECT_EQ(mesh.baseVertices.count, 3);
    EXPECT_EQ(mesh.vertexNormals.count, 3);
    EXPECT_EQ(std::vector<float>(mesh.baseVertices.data, mesh.baseVertices.data + 9),
              (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    ASSERT_EQ(mesh.GetPolygonCount(), 1);
    EXPECT_EQ(mesh.vGetPolyV(0, 0), 0);
    EXPECT_EQ(mesh.vGetPolyV(0, 1), 1);
    EXPECT_EQ(mesh.vGetPolyV(0, 2), 2);
    // The box comes from the kept vertices alone. One infinity or NaN let in would spoil it for
    // the whole mesh.
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(mesh.boundsMin[a], 0.0f);
        EXPECT_EQ(mesh.boundsMax[a], a == 2 ? 0.0f : 1.0f);
    }
    EXPECT_TRUE(log.Contains("Refused 2 of 5 vertices of " + path +
                             ": their coordinates are not finite numbers. Dropped 2 of 3 faces of " + path +
                             ": 2 naming a refused vertex."));
}

// Every prefix of a small file either reads consistently or fails cleanly
// with the mesh untouched.
TEST(ObjFiles, TruncationSweepOfASmallFile)
{
    const std::string whole = ReadWholeFile(ObjFixture("statements.obj"));
    ASSERT_FALSE(whole.empty());
    TempFolder folder;
    // Runs from the empty file up to and including the complete one.
    for (size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        const std::string prefix = whole.substr(0, length);
        const std::string path = folder.Write("prefix.obj", prefix);
        // Vertex lines counted independently: the first word of a line is "v".
        int vertexLines = 0;
        // Splits at either line end character. When no further one is found, stop is the end of
        // the text and start moves one past it, which ends the loop.
        size_t start = 0;
        while (start <= prefix.size()) {
            size_t stop = prefix.find_first_of("\r\n", start);
            if (stop == std::string::npos) stop = prefix.size();
            const std::string line = prefix.substr(start, stop - start);
            const size_t first = line.find_first_not_of(" \t");
            // A lone v at the end counts as well. A prefix cut after the first letter of a vt line
            // looks like that, and the reader takes it for a vertex line whose missing numbers are
            // 0.
            if (first != std::string::npos && line[first] == 'v' &&
                (first + 1 == line.size() || line[first + 1] == ' ' || line[first + 1] == '\t'))
                ++vertexLines;
            start = stop + 1;
        }
        WarningLog log;
        TKZMPolyMesh mesh;
        const bool read = LoadObjData(path.c_str(), &mesh, false, false, false, false);
        // One vertex line is enough for a successful read, even when no face is complete yet.
        ASSERT_EQ(read, vertexLines > 0);
        ASSERT_EQ(mesh.GetVertexCount(), vertexLines);
        if (!read) {
            EXPECT_EQ(mesh.GetPolygonCount(), 0);
            EXPECT_EQ(mesh.groups->Count(), 0);
            // The message is checked for failed reads only. A prefix that does read may have
            // reasons of its own to warn, such as a face cut short.
            EXPECT_TRUE(log.Contains("This OBJ file has no vertices!"));
            continue;
        }
        for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
            ASSERT_GE(mesh.vGetPolyN(p), 3);
            for (int k = 0; k < mesh.vGetPolyN(p); ++k) {
                ASSERT_GE(mesh.vGetPolyV(p, k), 0);
                ASSERT_LT(mesh.vGetPolyV(p, k), mesh.GetVertexCount());
                ASSERT_LT(mesh.vGetPolyVT(p, k), mesh.GetTVertexCount());
            }
        }
    }
}

TEST(ObjFiles, TheDecompressedCopyIsPrivateAndRemoved)
{
    const std::string folder = KZMPrivateTempFolder();
    ASSERT_FALSE(folder.empty());
    // Lists the folder anew at each call, so the same function gives the state before and after a
    // load.
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().string());
        return names;
    };
    const std::vector<std::string> before = entries();
    // The truncated file is included because the copy must be removed when decompression fails
    // too, not just after a successful read.
    for (const char* name : {"cube_gzip.objz", "cube_zlib.objz", "cube_truncated.objz"}) {
        SCOPED_TRACE(name);
        WarningLog log;
        TKZMPolyMesh mesh;
        LoadObjData(ObjFixture(name).c_str(), &mesh, false, false, false, false);
        EXPECT_EQ(entries(), before) << "no decompressed copy is left behind";
    }
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // The mask removes the file type bits that st_mode also holds. What is left must be read,
    // write and enter for the owner and nothing for anybody else.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "only this user can reach the copies";
}

TEST(ObjFiles, EveryCutOfACompressedFileFails)
{
    const std::string whole = ReadWholeFile(ObjFixture("cube_gzip.objz"));
    ASSERT_FALSE(whole.empty());
    TempFolder folder;
    // Cuts near the end matter most: a gzip file closes with a checksum and a length, so a file
    // missing only some of those bytes may already have given all its data and must still be
    // refused. Only the last round, with the full length, may succeed.
    for (size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        const std::string path = folder.Write("cut.objz", whole.substr(0, length));
        WarningLog log;
        TKZMPolyMesh mesh;
        const bool read = LoadObjData(path.c_str(), &mesh, false, false, false, false);
        EXPECT_EQ(read, length == whole.size());
        EXPECT_EQ(mesh.GetVertexCount(), read ? 8 : 0);
    }
}

// The figure in ../shared/data: counts from its README, group names in the
// order of their first "g" line, every face kept.
TEST(ObjFiles, TheBaseFigureReadsWithItsCountsAndGroups)
{
    const std::string path = std::string(TARVIX_SHARED_DATA) + "/makehuman/base.obj";
    const std::string text = ReadWholeFile(path);
    ASSERT_FALSE(text.empty()) << path;
    std::vector<std::string> expectedGroups;
    int groupLines = 0;
    for (size_t start = 0; start < text.size();) {
        size_t stop = text.find('\n', start);
        if (stop == std::string::npos) stop = text.size();
        std::string line = text.substr(start, stop - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // rfind with position 0 can match only at the start of the line, so this asks whether the
        // line begins with "g ".
        if (line.rfind("g ", 0) == 0) {
            ++groupLines;
            const std::string name = line.substr(2);
            // Kept as a list in order of first appearance, not sorted, since that order is the
            // numbering the mesh must show.
            if (std::find(expectedGroups.begin(), expectedGroups.end(), name) == expectedGroups.end())
                expectedGroups.push_back(name);
        }
        start = stop + 1;
    }
    // More g lines than names: the file comes back to groups it has left, and those must be found
    // again and not added twice. The two checks also tell a changed data file from a fault in the
    // reader.
    ASSERT_EQ(groupLines, 172);
    ASSERT_EQ(expectedGroups.size(), 139u);

    WarningLog log;
    TKZMPolyMesh mesh;
    ASSERT_TRUE(LoadObjData(path.c_str(), &mesh, false, false, false, false));
    EXPECT_EQ(mesh.GetVertexCount(), 19158);
    EXPECT_EQ(mesh.GetTVertexCount(), 21334);
    EXPECT_EQ(mesh.GetPolygonCount(), 18486);
    EXPECT_EQ(Names(*mesh.groups), expectedGroups);
    EXPECT_TRUE(log.lines.empty()) << log.lines[0];
    int body = -1;
    for (int g = 0; g < mesh.groups->Count(); ++g)
        if (std::string(mesh.groups->Item(g)->GetName()) == "body") body = g;
    ASSERT_GE(body, 0);
    int bodyFaces = 0;
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        // The comparison adds 1 for each polygon of the group. The faces of body may stand in
        // several places in the file, so they are counted over all polygons.
        bodyFaces += mesh.GetPolygon(p).group == body;
        ASSERT_EQ(mesh.vGetPolyN(p), 4);
    }
    EXPECT_EQ(bodyFaces, 13378);
    EXPECT_EQ(Names(*mesh.materials), std::vector<std::string>{"base"});
}

// The real files of ../shared/data read into a mesh on 1 and 8 slots hold
// the bytes the plain-array reader gives (its corners live in one array, the
// mesh's in the point pools): positions, texture vertices, every polygon's
// corners, group and material; and no two polygons share point storage.
TEST(ObjFiles, RealFilesReadIntoAMeshAsIntoPlainArraysOnAnyPool)
{
    const char* files[] = {"makehuman/base.obj", "makehuman/proxies/female1605.obj", "makehuman/proxies/proxy741.obj",
                           "makehuman/eyes/low-poly.obj"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const std::string path = std::string(TARVIX_SHARED_DATA) + "/" + file;
        TKZMObjData data;
        std::string error;
        ASSERT_TRUE(TKZMReadObjFile(path.c_str(), {}, data, error)) << error;
        ASSERT_GT(data.FaceCount(), 0);
        for (int slots : {1, 8}) {
            SCOPED_TRACE(slots);
            ScopedPool pool(slots);
            WarningLog log;
            TKZMPolyMesh mesh;
            ASSERT_TRUE(LoadObjData(path.c_str(), &mesh, false, false, false, false));
            ASSERT_EQ(mesh.GetVertexCount(), data.VertexCount());
            ASSERT_EQ(mesh.GetTVertexCount(), data.TextureVertexCount());
            ASSERT_EQ(mesh.GetPolygonCount(), data.FaceCount());
            // Compared byte for byte, so even the sign of a zero has to agree. The checks just
            // above guarantee that both sides have the length read here.
            EXPECT_EQ(std::memcmp(mesh.baseVertices.data, data.positions.data(), data.positions.size() * sizeof(float)), 0);
            EXPECT_EQ(std::memcmp(mesh.textureVertices.data, data.textureVertices.data(),
                                  data.textureVertices.size() * sizeof(float)),
                      0);
            // Differences are summed and checked once, which gives one failure instead of
            // thousands when a read goes wrong.
            int wrong = 0;
            std::vector<std::pair<const TKZMPolygonPoint*, int>> storage;
            for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
                const TKZMPolygon& got = mesh.GetPolygon(p);
                const TKZMPolygon& want = data.faces[static_cast<size_t>(p)];
                // A polygon's block may be larger than its corners need, but never smaller.
                wrong += got.count != want.count || got.blockCount < got.count || got.group != want.group;
                // Without usemtl the plain arrays hold -1, while the mesh points to the material
                // it makes for the file, so the two can be compared only when the file names
                // materials.
                if (data.usedMaterials) wrong += got.material != want.material;
                for (int k = 0; k < std::min(got.count, want.count); ++k)
                    wrong += got.points[k].v != want.points[k].v || got.points[k].vt != want.points[k].vt;
                storage.emplace_back(got.points, got.blockCount);
            }
            EXPECT_EQ(wrong, 0);
            // Once sorted by address, any overlap shows up between neighbours: if a block reaches
            // into a later one, it also reaches into the one right after it. One pass is then
            // enough.
            std::sort(storage.begin(), storage.end());
            int shared = 0;
            for (size_t i = 1; i < storage.size(); ++i)
                shared += storage[i - 1].first + storage[i - 1].second > storage[i].first;
            EXPECT_EQ(shared, 0);
        }
    }
}

}  // namespace

namespace {

TEST(ObjFaceHelpers, OneFaceAndOnePointAtATime)
{
    TKZMPolygon polygon;
    // With 5 vertices and 6 texture vertices, -1/-1 is the last of each: 4 and 5. The material and
    // group numbers are passed through as given.
    EXPECT_TRUE(LoadObjPolygon(" 1/1 2/2 -1/-1", 3, 4, polygon, 5, 6, 5, 6));
    ASSERT_EQ(polygon.count, 3);
    EXPECT_EQ(polygon.material, 3);
    EXPECT_EQ(polygon.group, 4);
    EXPECT_EQ(polygon.points[2].v, 4);
    EXPECT_EQ(polygon.points[2].vt, 5);
    // 9 is past the 5 vertices. A refused face leaves the polygon empty, without the corners of
    // the earlier call.
    EXPECT_FALSE(LoadObjPolygon("1 2 9", 0, 0, polygon, 5, 0, 5, 0));
    EXPECT_EQ(polygon.count, 0);
    EXPECT_EQ(polygon.points, nullptr);

    int v = 0, vt = 0, vn = 0;
    // Gives zero-based indices, so 3/4/5 becomes 2, 3 and 4. Unlike the face parser, which accepts
    // a corner such as 1//9, this function returns false when the texture index is left out.
    EXPECT_TRUE(LoadFacePoint("  3/4/5", v, vt, vn));
    EXPECT_EQ(v, 2);
    EXPECT_EQ(vt, 3);
    EXPECT_EQ(vn, 4);
    EXPECT_FALSE(LoadFacePoint("3//5", v, vt, vn));

    const char* text = "  12/3 \t 4";
    // These two return a position within the text passed in and copy nothing. After the last point
    // the result is the empty end of the text and not null, so a loop can test for the terminator.
    EXPECT_STREQ(AdvanceToFirstPoint(text), "12/3 \t 4");
    EXPECT_STREQ(AdvanceToNextPoint(AdvanceToFirstPoint(text)), "4");
    EXPECT_STREQ(AdvanceToNextPoint("4"), "");
    // The search functions return an offset from the start of the text, here 2 for the two leading
    // blanks, or -1 when there is no such character.
    EXPECT_EQ(GetNextNonWhiteSpace(text), 2);
    EXPECT_EQ(GetNextWhiteSpace("ab c"), 2);
    EXPECT_EQ(GetNextWhiteSpace("abc"), -1);
    EXPECT_EQ(GetNextNonWhiteSpace(" \t"), -1);
}

// The reader's exception: the formatted text is shown in an error box on the
// GUI thread and carried by the exception; a text past 999 characters is cut
// there.
TEST(ObjHelpers, LoadObjExceptionShowsAndThrowsTheFormattedText)
{
    // Has to exist before the exception is raised, so that the error box is recorded here.
    ScriptedOS scripted;
    try {
        LoadObjException("Bad face on line %d of %s", 12, "head.obj");
        // Reached only when nothing was thrown; without it the test would pass in that case.
        ADD_FAILURE() << "no exception";
    } catch (const KZMException& error) {
        EXPECT_STREQ(error.what(), "Bad face on line 12 of head.obj");
    }
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].caption, "Error...");
    EXPECT_EQ(scripted.boxes[0].text, "Bad face on line 12 of head.obj");

    const std::string longName(1500, 'x');
    try {
        LoadObjException("%s", longName.c_str());
        ADD_FAILURE() << "no exception";
    } catch (const KZMException& error) {
        // The text is passed as an argument to "%s", so it is the formatted result that is cut, to
        // the first 999 of 1500 characters.
        EXPECT_EQ(std::string(error.what()), longName.substr(0, 999));
    }
}

}  // namespace
