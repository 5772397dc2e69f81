#include "mesh/TVX_OctreeParserInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "core/TKZM3DViewport.h"
#include "mesh/TestMesh.h"

namespace {

std::vector<int> Walk(TVX_OctreeParserInfo& walker)
{
    std::vector<int> vertices;
    int v = -1;
    for (bool more = walker.GetFirstVertex(v); more; more = walker.GetNextVertex(v)) vertices.push_back(v);
    return vertices;
}

// A camera whose combined matrix maps the 20 x 20 grid (0..20 on x and y)
// onto -1..1: x' = x / 10 - 1, y' = y / 10 - 1.
TKZM3DViewport GridCamera()
{
    TKZM3DViewport camera;
    KZMMatrix_Identity4x4(camera.CombinedMatrix);
    camera.CombinedMatrix[0] = 0.1f;
    camera.CombinedMatrix[5] = 0.1f;
    camera.CombinedMatrix[12] = -1.0f;
    camera.CombinedMatrix[13] = -1.0f;
    return camera;
}

struct GridWalk : testing::Test {
    TestMesh mesh;
    void SetUp() override
    {
        BuildGrid(mesh, 20, 20);
        mesh.SetMaxOctreeDepth(2);
    }
    // Vertices whose grid position lies in x0..x1 x y0..y1.
    std::set<int> Within(float x0, float y0, float x1, float y1) const
    {
        std::set<int> inside;
        for (int v = 0; v < mesh.GetVertexCount(); ++v) {
            const float* p = mesh.baseVertices.Element(v);
            if (p[0] >= x0 && p[0] <= x1 && p[1] >= y0 && p[1] <= y1) inside.insert(v);
        }
        return inside;
    }
};

bool Contains(const std::vector<int>& walked, const std::set<int>& wanted)
{
    const std::set<int> seen(walked.begin(), walked.end());
    return std::includes(seen.begin(), seen.end(), wanted.begin(), wanted.end());
}

}  // namespace

// Without a rectangle: the octree is built on demand, every leaf with a
// vertex or a polygon is listed in depth-first order, and every visible
// vertex comes out once, leaf by leaf.
TEST_F(GridWalk, WithoutARectangleEveryLeafIsVisitedDepthFirst)
{
    ASSERT_FALSE(mesh.IsOctreeValid());
    TVX_OctreeParserInfo walker;
    walker.Init(&mesh, nullptr);
    const std::vector<int> walked = Walk(walker);
    ASSERT_TRUE(mesh.IsOctreeValid());

    std::vector<TVX_MeshRoot::OctreeNode*> leaves;
    std::vector<int> expected;
    for (TVX_MeshRoot::OctreeNode* leaf : mesh.GetBottomLevelOctreeNodeList()) {
        if (leaf->VertexRangeCount() == 0 && leaf->PolygonRangeCount() == 0) continue;
        leaves.push_back(leaf);
        for (int i = leaf->firstVertex; i < leaf->endVertex; ++i) expected.push_back(mesh.visibleVertices[i]);
    }
    EXPECT_EQ(walker.nodes, leaves);
    EXPECT_GT(leaves.size(), 4u);
    EXPECT_EQ(walked, expected);
    std::vector<int> sorted = walked;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> all(mesh.visibleVertices.begin(), mesh.visibleVertices.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(sorted, all);
    EXPECT_EQ(sorted.size(), 21u * 21u);

    std::vector<TVX_MeshRoot::OctreeNode*> listed;
    for (auto* node = walker.GetFirstNode(); node; node = walker.GetNextNode()) listed.push_back(node);
    EXPECT_EQ(listed, leaves);
}

// A rectangle in the camera's space: every vertex inside it is visited, and
// no vertex farther out than the leaves that touch it (leaves are 5 units
// wide, their boxes reach one quad beyond).
TEST_F(GridWalk, ARectangleKeepsTheLeavesItTouches)
{
    const TKZM3DViewport camera = GridCamera();
    TVX_OctreeParserInfo walker;
    walker.Init(&mesh, &camera);
    EXPECT_EQ(walker.viewport, &camera);
    EXPECT_EQ(std::vector<float>(walker.matrix, walker.matrix + 16),
              std::vector<float>(camera.CombinedMatrix, camera.CombinedMatrix + 16));
    walker.SetupUVRangeTest(true, false, {-1.0f, -1.0f, -1.0f}, {-0.6f, -0.6f, 1.0f});
    const std::vector<int> walked = Walk(walker);
    EXPECT_TRUE(Contains(walked, Within(0, 0, 4, 4)));
    for (int v : walked) {
        const float* p = mesh.baseVertices.Element(v);
        EXPECT_LE(p[0], 11.0f) << v;
        EXPECT_LE(p[1], 11.0f) << v;
    }
    EXPECT_LT(walked.size(), 21u * 21u / 2);
}

// Two rectangles: the walk covers the box around both, so a leaf lying only
// in the gap between them is visited as well.
TEST_F(GridWalk, TwoRectanglesVisitTheirUnionBox)
{
    const TKZM3DViewport camera = GridCamera();
    const int gapVertex = 2 * 21 + 7;  // (7, 2): its leaf touches neither rectangle
    {
        TVX_OctreeParserInfo walker;
        walker.Init(&mesh, &camera);
        walker.SetupUVRangeTest(true, false, {-1.0f, -1.0f, 0.0f}, {-0.9f, -0.9f, 0.0f});
        const std::vector<int> walked = Walk(walker);
        EXPECT_EQ(std::count(walked.begin(), walked.end(), gapVertex), 0);
    }
    {
        TVX_OctreeParserInfo walker;
        walker.Init(&mesh, &camera);
        walker.SetupUVRangeTest(true, false, {-0.1f, -0.1f, 0.0f}, {0.0f, 0.0f, 0.0f});
        const std::vector<int> walked = Walk(walker);
        EXPECT_EQ(std::count(walked.begin(), walked.end(), gapVertex), 0);
    }
    TVX_OctreeParserInfo walker;
    walker.Init(&mesh, &camera);
    walker.SetupUVRangeTest(true, false, {-1.0f, -1.0f, 0.0f}, {-0.9f, -0.9f, 0.0f});
    walker.SetupUVRangeTest(false, true, {-0.1f, -0.1f, 0.0f}, {0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(walker.boxSet);
    EXPECT_TRUE(walker.boxTest);      // a false flag leaves it
    EXPECT_TRUE(walker.secondOption);
    EXPECT_EQ(std::vector<float>(walker.boxMin, walker.boxMin + 2), (std::vector<float>{-1.0f, -1.0f}));
    EXPECT_EQ(std::vector<float>(walker.boxMax, walker.boxMax + 2), (std::vector<float>{0.0f, 0.0f}));
    const std::vector<int> walked = Walk(walker);
    EXPECT_EQ(std::count(walked.begin(), walked.end(), gapVertex), 1);
    EXPECT_TRUE(Contains(walked, Within(0, 0, 9, 9)));
}

// A leaf whose vertex range is empty but which has polygons is listed and
// never yields a vertex; the leaf rules of modes 1 and 2 and the threshold
// (settings nothing in the program uses) are followed.
TEST_F(GridWalk, NodeRulesAndEmptyLeaves)
{
    mesh.BuildOctree();
    const std::vector<TVX_MeshRoot::OctreeNode*> leaves = mesh.GetBottomLevelOctreeNodeList();
    ASSERT_GT(leaves.size(), 2u);
    TVX_MeshRoot::OctreeNode* emptied = leaves[1];
    ASSERT_GT(emptied->PolygonRangeCount(), 0);
    const std::set<int> lost(mesh.visibleVertices.begin() + emptied->firstVertex,
                             mesh.visibleVertices.begin() + emptied->endVertex);
    emptied->endVertex = emptied->firstVertex;

    TVX_OctreeParserInfo walker;
    walker.Init(&mesh, nullptr);
    const std::vector<int> walked = Walk(walker);
    EXPECT_EQ(std::count(walker.nodes.begin(), walker.nodes.end(), emptied), 1);
    EXPECT_EQ(walked.size(), 21u * 21u - lost.size());
    for (int v : walked) EXPECT_EQ(lost.count(v), 0u) << v;

    struct Row {
        int mode;
        int threshold;
        bool listsEmptied;
        size_t nodes;  // 0: do not check the count
    };
    for (const Row row : {Row{1, 0, false, 0}, Row{2, 0, true, 0}, Row{0, 1000000, false, 1}, Row{3, 0, false, 0},
                          Row{3, 5, false, 0}}) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << " threshold " << row.threshold);
        TVX_OctreeParserInfo other;
        other.Init(&mesh, nullptr);
        other.mode = row.mode;
        other.threshold = row.threshold;
        const std::vector<int> vertices = Walk(other);
        EXPECT_EQ(std::count(other.nodes.begin(), other.nodes.end(), emptied) == 1, row.listsEmptied);
        if (row.mode == 3) {
            EXPECT_TRUE(other.nodes.empty());
        }
        if (row.nodes) {
            EXPECT_EQ(other.nodes.size(), row.nodes);
            EXPECT_EQ(other.nodes[0], mesh.GetOctree());  // the root whole
            EXPECT_EQ(vertices.size(), mesh.visibleVertices.size());
        }
    }
}

TEST(OctreeParserInfo, WithoutAMeshThereIsNothing)
{
    TVX_OctreeParserInfo walker;
    int v = 7;
    EXPECT_FALSE(walker.GetFirstVertex(v));
    EXPECT_FALSE(walker.GetNextVertex(v));
    EXPECT_EQ(v, 7);
    EXPECT_EQ(walker.GetFirstNode(), nullptr);
    EXPECT_EQ(walker.boxMin[0], 1e30f);
    EXPECT_FALSE(walker.boxSet);
}
