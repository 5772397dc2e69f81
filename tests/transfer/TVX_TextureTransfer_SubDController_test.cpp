// Closest-point matching of a texture transfer target on a source, and the
// target subdivision that refines only along the source's polygon seams.
#include "transfer/TVX_TextureTransfer_SubDController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "render/subd/TVX_SubDMesh.h"
#include "support/TempFolder.h"
#include "transfer/TransferFixtures.h"

namespace {

struct MatchingTest : TransferTest {
    TVX_Mesh* Mesh(const std::string& objText)
    {
        meshes.push_back(std::make_unique<TVX_Mesh>(nullptr));
        LoadObjText(*meshes.back(), objText);
        return meshes.back().get();
    }
    std::vector<std::unique_ptr<TVX_Mesh>> meshes;
};

// Two triangles (one quad split 0-1-2, 0-2-3) lying in the plane y = 0, so
// their normals lie along the y axis; u = x, v = z.
constexpr const char* kFloor = "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                               "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
// The same square standing in the plane z = 0 (normals along z); u = x, v = y.
constexpr const char* kWall = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                              "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";

TEST_F(MatchingTest, PointsMatchTheirFootOnTheNearestTriangle)
{
    struct Case {
        const char* name;
        const char* source;
        TVX_Vector3 point;
        int polygon;
        float u, v;
        TVX_Vector3 at;
    } cases[] = {
        // A triangle whose normal lies along the helper axis still has its own in-plane frame.
        {"above the floor's first triangle", kFloor, {0.7f, 0.5f, 0.2f}, 0, 0.7f, 0.2f, {0.7f, 0.0f, 0.2f}},
        {"below the floor's second triangle", kFloor, {0.2f, -0.3f, 0.6f}, 1, 0.2f, 0.6f, {0.2f, 0.0f, 0.6f}},
        {"in front of the wall", kWall, {0.25f, 0.75f, 0.4f}, 1, 0.25f, 0.75f, {0.25f, 0.75f, 0.0f}},
        // Outside the source's box: the vertex search starts from the point
        // clamped to the box, the triangles measure the true point.
        {"far beside the wall", kWall, {0.6f, 0.3f, 5.0f}, 0, 0.6f, 0.3f, {0.6f, 0.3f, 0.0f}},
        // On the shared diagonal at equal distance: the first triangle keeps it.
        {"on the shared edge", kWall, {0.5f, 0.5f, 0.1f}, 0, 0.5f, 0.5f, {0.5f, 0.5f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVX_TextureTransfer_SubDController controller;
        controller.sourceMesh = Mesh(c.source);
        TVX_MatchingSourcePoint record;
        ASSERT_TRUE(controller.GetClosestPointOnSource(record, c.point, 0));
        EXPECT_EQ(record.polygon, c.polygon);
        EXPECT_NEAR(record.u, c.u, 1e-5f);
        EXPECT_NEAR(record.v, c.v, 1e-5f);
        EXPECT_NEAR(record.x, c.at.x, 1e-5f);
        EXPECT_NEAR(record.y, c.at.y, 1e-5f);
        EXPECT_NEAR(record.z, c.at.z, 1e-5f);
    }
}

TEST_F(MatchingTest, NoSourceOrAMalformedOctreeGivesNoMatch)
{
    TVX_TextureTransfer_SubDController controller;
    TVX_MatchingSourcePoint record;
    EXPECT_FALSE(controller.GetClosestPointOnSource(record, {0, 0, 0}, 0));  // no source mesh
    meshes.push_back(std::make_unique<TVX_Mesh>(nullptr));
    controller.sourceMesh = meshes.back().get();
    EXPECT_FALSE(controller.GetClosestPointOnSource(record, {0, 0, 0}, 0));  // no vertices
    EXPECT_EQ(record.polygon, -1);
    // A node that claims children but holds none is not a leaf the descent can end in.
    controller.sourceMesh = Mesh(kWall);
    TVX_MeshRoot::OctreeNode divided(nullptr);
    divided.flags |= TVX_MeshRoot::OctreeNode::kHasChildren;
    float best = 1e30f;
    int index = -1;
    EXPECT_FALSE(controller.FindClosestSourceVertex(best, index, &divided, {0, 0, 0}));
    EXPECT_EQ(index, -1);
}

// A source polygon without texture vertices has no texture coordinate to
// give: it is not measured, and a point whose nearest source vertex lies on
// such polygons alone stays unmatched.
TEST_F(MatchingTest, SourcePolygonsWithoutTextureVerticesAreNotMeasured)
{
    struct Case {
        const char* name;
        const char* source;
        TVX_Vector3 point;
        int polygon;  // -1: unmatched
        float u, v;
    } cases[] = {
        // The wall's second triangle has no texture vertices.
        {"nearest vertex on both triangles", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
                                             "f 1/1 2/2 3/3\nf 1 3 4\n",
         {0.3f, 0.1f, 0.4f}, 0, 0.3f, 0.1f},
        {"nearest vertex on the unmapped triangle alone", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\n"
                                                          "vt 1 1\nf 1/1 2/2 3/3\nf 1 3 4\n",
         {0.25f, 0.75f, 0.4f}, -1, 0.0f, 0.0f},
        {"a source without any", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n", {0.7f, 0.2f, 0.4f}, -1,
         0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVX_TextureTransfer_SubDController controller;
        controller.sourceMesh = Mesh(c.source);
        TVX_MatchingSourcePoint record;
        EXPECT_TRUE(controller.GetClosestPointOnSource(record, c.point, 0));
        EXPECT_EQ(record.polygon, c.polygon);
        EXPECT_NEAR(record.u, c.u, 1e-5f);
        EXPECT_NEAR(record.v, c.v, 1e-5f);
    }
}

// A target strip of four quads over the wall: its middle vertices sit on the
// wall's diagonal seam region, so only edges near the seam are split.
TEST_F(MatchingTest, TargetLevelsRefineOnlyWhereMatchesChangePolygon)
{
    // Source: the wall as two separate quads (polygon 0 left half, 1 right half).
    TVX_Mesh* source = Mesh("v 0 0 0\nv 0.5 0 0\nv 1 0 0\nv 0 1 0\nv 0.5 1 0\nv 1 1 0\n"
                            "vt 0 0\nvt 0.5 0\nvt 1 0\nvt 0 1\nvt 0.5 1\nvt 1 1\n"
                            "f 1/1 2/2 5/5 4/4\nf 2/2 3/3 6/6 5/5\n");
    // Target: four columns of quads across the same square, slightly in front.
    std::string target;
    for (int y = 0; y <= 1; ++y)
        for (int x = 0; x <= 4; ++x) target += "v " + std::to_string(x / 4.0) + " " + std::to_string(y) + " 0.01\n";
    for (int y = 0; y <= 1; ++y)
        for (int x = 0; x <= 4; ++x) target += "vt " + std::to_string(x / 4.0) + " " + std::to_string(y) + "\n";
    for (int x = 0; x < 4; ++x) {
        const int a = x + 1, b = x + 2, c = x + 7, d = x + 6;
        target += "f " + std::to_string(a) + "/" + std::to_string(a) + " " + std::to_string(b) + "/" + std::to_string(b) +
                  " " + std::to_string(c) + "/" + std::to_string(c) + " " + std::to_string(d) + "/" + std::to_string(d) +
                  "\n";
    }
    TVX_Mesh* dest = Mesh(target);
    TVX_TextureTransfer_SubDController controller;
    controller.sourceMesh = source;
    controller.targetMesh = dest;
    auto* base = new TVX_SubDMesh;
    ASSERT_TRUE(base->CreateFromMesh(dest));
    dest->SetSubD(0, base);
    controller.OnBaseLevelFinished(base);
    ASSERT_EQ(controller.matches.size(), 10u);
    // Columns x = 0, 0.25 match the left quad, 0.75 and 1 the right one; 0.5 is on the seam.
    for (int v : {0, 1, 5, 6}) EXPECT_EQ(controller.matches[static_cast<size_t>(v)].polygon, 0) << v;
    for (int v : {3, 4, 8, 9}) EXPECT_EQ(controller.matches[static_cast<size_t>(v)].polygon, 1) << v;
    controller.OnBeginIteration(base);
    ASSERT_EQ(controller.crossings.size(), 10u);
    // Vertices whose polygons reach a vertex of the other source polygon cross.
    EXPECT_EQ(controller.crossings[0], 0);
    EXPECT_EQ(controller.crossings[4], 0);
    EXPECT_EQ(controller.crossings[2], 1);
    EXPECT_EQ(controller.crossings[1], controller.matches[2].polygon != 0 ? 1 : 0);
    // The outer quads' far edges are not split, the middle ones are.
    EXPECT_FALSE(controller.DoSubDEdge(base, 0, 3, 0));
    EXPECT_TRUE(controller.DoSubDEdge(base, 1, 1, 2));
    controller.OnFinishIteration(base);

    auto* next = new TVX_SubDMesh;
    ASSERT_TRUE(next->Subdivide(base, 100000000, controller));
    dest->SetSubD(1, next);
    dest->maxSubDLevel = 1;
    EXPECT_LT(next->GetPolygonCount(), 16);  // not every quad was split
    EXPECT_GT(next->GetPolygonCount(), 4);
    ASSERT_EQ(controller.matches.size(), static_cast<size_t>(next->GetVertexCount()));
    for (int v = 0; v < next->GetVertexCount(); ++v) {
        SCOPED_TRACE(v);
        const TVX_MatchingSourcePoint& m = controller.matches[static_cast<size_t>(v)];
        const float* p = next->baseVertices.Element(v);
        ASSERT_GE(m.polygon, 0);
        EXPECT_NEAR(m.x, p[0], 1e-5f);
        EXPECT_NEAR(m.y, p[1], 1e-5f);
        EXPECT_NEAR(m.u, p[0], 1e-5f);  // the source's u is its x
    }
    controller.matches.resize(3);
    controller.PostProcess();
    EXPECT_EQ(controller.matches.size(), static_cast<size_t>(next->GetVertexCount()));
    EXPECT_EQ(controller.matches.back().polygon, -1);
}

// Every vertex of the human figure matched on the figure itself lands on
// its own position (the helper groups' triangles included).
TEST_F(MatchingTest, TheFigureMatchesItself)
{
    TVX_Mesh* figure = Mesh(ReadWholeFile(std::string(TARVIX_SHARED_DATA) + "/makehuman/base.obj"));
    ASSERT_GT(figure->GetVertexCount(), 19000);
    figure->SetMaxOctreeDepth(6);
    TVX_TextureTransfer_SubDController controller;
    controller.sourceMesh = figure;
    int unmatched = 0, far = 0;
    for (int v = 0; v < figure->GetVertexCount(); ++v) {
        const float* p = figure->resolvedVertices.Element(v);
        TVX_MatchingSourcePoint record;
        if (!controller.GetClosestPointOnSource(record, {p[0], p[1], p[2]}, v) || record.polygon < 0) {
            ++unmatched;
            continue;
        }
        const float dx = record.x - p[0], dy = record.y - p[1], dz = record.z - p[2];
        if (dx * dx + dy * dy + dz * dz > 1e-8f) ++far;
    }
    EXPECT_EQ(unmatched, 0);
    EXPECT_EQ(far, 0);
}

}  // namespace
