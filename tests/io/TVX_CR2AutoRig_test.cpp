#include "io/TVX_CR2AutoRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "IOTestSupport.h"
#include "io/TKZMCR2TreeNode.h"
#include "io/TVX_CR2Text.h"
#include "io/TVX_CR2WriteBack.h"
#include "mesh/TKZMPolyMesh.h"

namespace {

void Replace(std::string& text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// Every current position moved from its base one by p -> 2 p + (1, 0, 0).
void DoubleAndShift(TKZMPolyMesh& mesh)
{
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        const float* base = mesh.baseVertices.Element(v);
        float* now = mesh.resolvedVertices.Element(v);
        now[0] = base[0] * 2 + 1;
        now[1] = base[1] * 2;
        now[2] = base[2] * 2;
    }
}

}  // namespace

// An unchanged figure leaves every joint value as the file has it; actors
// without a group are reported, except the BODY.
TEST(CR2AutoRig, AnUnchangedFigureChangesNothing)
{
    TKZMPolyMesh mesh;
    LoadFixtureFigure(mesh);
    auto root = ImportCR2Tree(FixtureCharacter().c_str(), true);
    ASSERT_TRUE(root);
    RecordedMessages recorded;
    AutoRigCR2File(mesh, *root);
    EXPECT_EQ(PrintCR2Tree(*root), ReadWholeFile(FixtureCharacter()));
    EXPECT_EQ(recorded.warnings,
              std::vector<std::string>{"Cannot find a group to match the actor \"rHand:1\" in this CR2 file"});
}

// The figure doubled in size and moved: each actor's joint points, offsets,
// twist range, centres and sphere matrices follow its own box (hip: O = (0,
// 0.5, 0.5), N = (1, 1, 1), S = 2; chest: flat in z, so S = (2, 2, 1)); an
// offset channel of no axis (wOffset) is left alone, centre included.
TEST(CR2AutoRig, JointsFollowEachActorsBox)
{
    TKZMPolyMesh mesh;
    LoadFixtureFigure(mesh);
    DoubleAndShift(mesh);
    auto root = ImportCR2Tree(FixtureCharacter().c_str(), true);
    ASSERT_TRUE(root);
    AutoRigCR2File(mesh, *root);

    std::string expected = ReadWholeFile(FixtureCharacter());
    Replace(expected, "\t\t\tstartPt 0.25\n\t\t\tendPt 0.75\n", "\t\t\tstartPt 0.50000000\n\t\t\tendPt 1.50000000\n");
    Replace(expected, "\t\t\tname xOffset\n\t\t\tinitValue 0.5\n", "\t\t\tname xOffset\n\t\t\tinitValue 2.00000000\n");
    Replace(expected, "\t\t\tcenter 0 0.5 0.5\n", "\t\t\tcenter 1.000000 1.000000 1.000000\n");
    Replace(expected,
            "\t\t\t\t1 0 0 0\n\t\t\t\t0 1 0 0\n\t\t\t\t0 0 1 0\n\t\t\t\t0 0.5 0 1\n"
            "\t\t\t\t0.5 0 0 0\n\t\t\t\t0 0.5 0 0\n\t\t\t\t0 0 0.5 0\n\t\t\t\t0 0.25 0.25 1\n",
            "\t\t\t\t2.00000000 0.00000000 0.00000000 0.00000000\n"
            "\t\t\t\t0.00000000 2.00000000 0.00000000 0.00000000\n"
            "\t\t\t\t0.00000000 0.00000000 2.00000000 0.00000000\n"
            "\t\t\t\t1.00000000 1.00000000 0.00000000 1.00000000\n"
            "\t\t\t\t1.00000000 0.00000000 0.00000000 0.00000000\n"
            "\t\t\t\t0.00000000 1.00000000 0.00000000 0.00000000\n"
            "\t\t\t\t0.00000000 0.00000000 1.00000000 0.00000000\n"
            "\t\t\t\t1.00000000 0.50000000 0.50000000 1.00000000\n");
    Replace(expected, "\tendPoint 0 1 0\n\torigin 0 0 0\n",
            "\tendPoint 1.000000 2.000000 0.000000\n\torigin 1.000000 0.000000 0.000000\n");
    Replace(expected, "\tendPoint 0 2 0\n\torigin 0 1 0\n",
            "\tendPoint 1.000000 4.000000 0.000000\n\torigin 1.000000 2.000000 0.000000\n");
    Replace(expected, "\tendPoint 0 3.8 0\n\torigin 0 2 0\n",
            "\tendPoint 1.000000 7.600000 0.000000\n\torigin 1.000000 4.000000 0.000000\n");
    EXPECT_EQ(PrintCR2Tree(*root), expected);
}

// A twist range is mapped in the actor's own frame: an actor turned a
// quarter about z, stretched along the world's x (its own y), keeps its x
// twist range where an unturned one would see it stretched.
TEST(CR2AutoRig, TwistRangesFollowTheActorsOrientation)
{
    TKZMPolyMesh mesh;
    LoadObjText(mesh, "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\ng arm\nf 1 2 3 4\n");
    for (int v = 0; v < 4; ++v) mesh.resolvedVertices.Element(v)[0] = (mesh.baseVertices.Element(v)[0] - 1) * 2 + 1;
    for (const char* orientation : {"0 0 1.5707964", "0 0 0"}) {
        SCOPED_TRACE(orientation);
        TempFolder folder;
        const std::string text = std::string("{\nactor arm:1\n{\n}\nactor arm:1\n{\norigin 1 0 0\norientation ") +
                                 orientation + "\nchannels\n{\ntwistX twist\n{\nstartPt 2\nendPt 0\n}\n}\n}\n}\n";
        auto root = ImportCR2Tree(folder.Write("arm.cr2", text).c_str(), true);
        ASSERT_TRUE(root);
        AutoRigCR2File(mesh, *root);
        const TKZMCR2TreeNode* twist = TKZMCR2TreeNode::RecursivelyFind(root->GetChild(), "twistX", nullptr, false);
        ASSERT_TRUE(twist);
        float start = 0, end = 0;
        ASSERT_EQ(TVX_ScanFloats(twist->Find("startPt", nullptr, false)->GetParameter(), &start, 1), 1);
        ASSERT_EQ(TVX_ScanFloats(twist->Find("endPt", nullptr, false)->GetParameter(), &end, 1), 1);
        // Turned: (2 - O) lies along the actor's y, which the stretch leaves
        // alone. Unturned: (x - 1) x 2 + 1. cos(pi / 2) in floats is -4e-8.
        const bool turned = orientation[4] != '0';
        EXPECT_NEAR(start, turned ? 2.0f : 3.0f, 1e-6f);
        EXPECT_NEAR(end, turned ? 0.0f : -1.0f, 1e-6f);
        float origin[3];
        ASSERT_EQ(TVX_ScanFloats(root->GetChild()->GetNext()->Find("origin", nullptr, false)->GetParameter(), origin,
                                 3),
                  3);
        EXPECT_EQ(origin[0], 1.0f);
    }
}

// Each elementary rotation as its table gives it, and the inverse undoes the
// product of all three.
TEST(CR2AutoRig, RotationMatricesAndTheirInverses)
{
    float m[16];
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    const float rx[16] = {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1};
    GetRotationMatrix(m, 0.3f, 0, 0, false);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], rx[i]) << i;
    GetRotationMatrix(m, 0, 0.3f, 0, false);
    const float ry[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], ry[i]) << i;
    GetRotationMatrix(m, 0, 0, 0.3f, false);
    const float rz[16] = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], rz[i]) << i;

    const float angles[][3] = {{0.1f, -0.7f, 2.5f}, {3.0f, 1.2f, -0.4f}, {-1.5f, 0.0f, 0.9f}};
    for (const auto& a : angles) {
        float w[16];
        GetRotationMatrix(m, a[0], a[1], a[2], false);
        GetRotationMatrix(w, a[0], a[1], a[2], true);
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col) {
                float sum = 0;
                for (int k = 0; k < 4; ++k) sum += m[r * 4 + k] * w[k * 4 + col];
                EXPECT_NEAR(sum, r == col ? 1.0f : 0.0f, 1e-6f);
            }
    }
}
