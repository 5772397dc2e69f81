#include "io/TVX_MORFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IOTestSupport.h"
#include "mesh/TKZMPolyMesh.h"

namespace {

// Two body parts sharing the seam vertices 2 and 5; a third group holds the
// single triangle of vertex 7, which nothing moves.
const char* const kTwoParts =
    "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\nv 5 5 5\n"
    "g hip\nf 1 2 5 4\ng chest\nf 2 3 6 5\ng head\nf 7 1 4\n";

const char* const kMorHeader =
    "{\n"
    "\tversion\n"
    "\t{\n"
    "\t\tnumber 4.01\n"
    "\t}\n"
    "\tactor BODY:1\n"
    "\t{\n"
    "\t\tchannels\n"
    "\t\t{\n"
    "\t\t\tvalueParm Dial\n"
    "\t\t\t{\n"
    "\t\t\tname Smile\n"
    "\t\t\thidden 0\n"
    "\t\t\tkeys\n"
    "\t\t\t{\n"
    "\t\t\t\tstatic 0\n"
    "\t\t\t\tk 0  1\n"
    "\t\t\t}\n"
    "\t\t\t}\n"
    "\t\t}\n"
    "\t}\n";

std::string Actor(const char* name, int moved, int count, const std::string& deltaLines)
{
    return std::string("\t\tactor ") + name +
           ":1\n"
           "\t\t{\n"
           "\t\t\tchannels\n"
           "\t\t\t{\n"
           "\t\ttargetGeom Dial\n"
           "\t\t\t{\n"
           "\t\t\tname Smile\n"
           "\t\t\thidden 0\n"
           "\t\t\tinterpStyleLocked 0\n"
           "\t\t\tvalueOpDeltaAdd\n"
           "\t\t\t\t\t\t\tFigure\n"
           "\t\t\t\t\t\t\tBODY:1\n"
           "\t\t\t\t\t\t\tSmile\n"
           "\t\t\tindexes " +
           std::to_string(moved) +
           "\n"
           "\t\t\tdeltaAddDelta 1.000000\n"
           "\t\t\tnumbDeltas " +
           std::to_string(count) +
           "\n"
           "\t\t\tdeltas\n"
           "\t\t\t\t{\n" +
           deltaLines +
           "\t\t\t\t}\n"
           "\t\t\t}\n"
           "\t\t\t}\n"
           "\t\t}\n";
}

class MORFile : public testing::Test {
protected:
    void SetUp() override
    {
        LoadObjText(mesh, kTwoParts);
        ASSERT_EQ(mesh.GetVertexCount(), 7);
        deltas.assign(7 * 3, 0.0f);
    }
    void Move(int vertex, float x, float y, float z)
    {
        deltas[vertex * 3] = x;
        deltas[vertex * 3 + 1] = y;
        deltas[vertex * 3 + 2] = z;
    }

    TKZMPolyMesh mesh;
    std::vector<float> deltas;
};

}  // namespace

// Each moved part gets an actor block with its deltas in local numbering (the
// group's vertices ascending); the seam vertex 1 moves in both parts; a
// delta of 1e-31 is no movement; parts without movement are left out.
TEST_F(MORFile, WritesTheMovedPartsWithLocalNumbers)
{
    Move(1, 0.5f, 0, 0);
    Move(5, 0, 0.25f, -0.125f);
    Move(3, 1e-31f, 0, 0);
    const std::string expected = std::string(kMorHeader) +
                                 Actor("hip", 1, 4, "\t\t\t\td 1 0.50000000 0.00000000 0.00000000\n") +
                                 Actor("chest", 2, 4,
                                       "\t\t\t\td 0 0.50000000 0.00000000 0.00000000\n"
                                       "\t\t\t\td 3 0.00000000 0.25000000 -0.12500000\n") +
                                 "}\n";
    EXPECT_EQ(TVX_MORFileText(mesh, deltas.data(), "Dial", "Smile", false), expected);

    // Hidden: the dial and the channels are hidden, and the deltas are still
    // there (a hidden export that moved nothing would be a silent failure).
    std::string hidden = expected;
    for (size_t at = 0; (at = hidden.find("hidden 0", at)) != std::string::npos;) hidden.replace(at, 8, "hidden 1");
    EXPECT_EQ(TVX_MORFileText(mesh, deltas.data(), "Dial", "Smile", true), hidden);

    std::fill(deltas.begin(), deltas.end(), 0.0f);
    EXPECT_EQ(TVX_MORFileText(mesh, deltas.data(), "Dial", "Smile", false), std::string(kMorHeader) + "}\n");
}

// The file is saved whole or not at all; the icon goes beside it only where
// no file of that name exists.
TEST_F(MORFile, SavesAtomicallyAndNeverReplacesAPicture)
{
    InstallationWithIcon installation;
    TempFolder folder;
    Move(0, 1, 2, 3);
    const std::string path = folder.Path("Smile.pz2");
    RecordedMessages recorded;
    ASSERT_TRUE(TVX_WriteMORFile(path, mesh, deltas.data(), "Dial", "Smile", false));
    EXPECT_EQ(ReadWholeFile(path), TVX_MORFileText(mesh, deltas.data(), "Dial", "Smile", false));
    EXPECT_EQ(ReadWholeFile(folder.Path("Smile.png")), InstallationWithIcon::IconBytes());

    const std::string picture = folder.Write("Frown.png", "the user's own thumbnail");
    ASSERT_TRUE(TVX_WriteMORFile(folder.Path("Frown.pz2"), mesh, deltas.data(), "Dial", "Frown", false));
    EXPECT_EQ(ReadWholeFile(picture), "the user's own thumbnail");
    EXPECT_TRUE(recorded.warnings.empty());

    // The icon is named where it was copied, and only there.
    EXPECT_EQ(recorded.messages, (std::vector<std::string>{"Exported the MOR file " + path,
                                                           "Exported the icon file " + folder.Path("Smile.png"),
                                                           "Exported the MOR file " + folder.Path("Frown.pz2")}));

    const std::string unwritable = folder.Path("missing/Smile.pz2");
    recorded.messages.clear();
    EXPECT_FALSE(TVX_WriteMORFile(unwritable, mesh, deltas.data(), "Dial", "Smile", false));
    EXPECT_EQ(recorded.warnings, std::vector<std::string>{"Cannot open the file " + unwritable});
    EXPECT_TRUE(recorded.messages.empty());
}
