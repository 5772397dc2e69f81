#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/KZMErrors.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/SceneFixtures.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SceneHooks.h"

namespace {

using MeshGeometry = SceneTest;

// A subdivision level standing in for the renderer's: counts the calls the
// mesh passes on and tells when it is deleted.
struct RecordingLevel : TVX_MeshRoot {
    // The log is borrowed, not owned, and is written to even from the destructor, so it has to
    // outlive the level.
    explicit RecordingLevel(std::vector<std::string>* log) : log(log) {}
    ~RecordingLevel() override { log->push_back("deleted"); }
    void InvalidateCubeInOSpace(const float* min, const float* max) override
    {
        // Only the x extent is kept, and the casts drop fractions, so tests should pass whole
        // numbers: -2 and 5 give "cube -2 5".
        log->push_back("cube " + std::to_string(int(min[0])) + " " + std::to_string(int(max[0])));
    }
    void InvalidateAllInOSpace() override { log->push_back("all"); }
    void ValidateAllInOSpace(bool) override { log->push_back("validate"); }
    void InvalidateAllOctreeNodeDisplayLists() override { log->push_back("lists"); }
    std::vector<std::string>* log;
};

struct SubD : MeshGeometry {
    void SetUp() override
    {
        MeshGeometry::SetUp();
        BuildMesh(mesh, GridSpec(2, 2));
        for (int level = 0; level < 3; ++level) mesh.SetSubD(level, new RecordingLevel(&log));
        // Levels 0 to 2 are installed, so the highest valid level is 2.
        mesh.maxSubDLevel = 2;
        mesh.subDsExist = true;
    }
    // Declared before the mesh so that it is destroyed after it: a level deleted along with the
    // mesh could still write here.
    std::vector<std::string> log;
    TVX_Mesh mesh{nullptr};
};

TEST_F(SubD, LevelsAreFoundClampedAndDestroyed)
{
    // Looking up a level outside 0 to 2 gives null; it is not clamped as setting the current level
    // is.
    EXPECT_EQ(mesh.GetSubD(3), nullptr);
    EXPECT_EQ(mesh.GetSubD(-1), nullptr);
    EXPECT_NE(mesh.GetSubD_For_Editing(), nullptr);
    // False means the request was out of range, not that nothing happened: 5 still selects level
    // 2, and -1 selects level 0.
    EXPECT_FALSE(mesh.SetCurrentSubDLevel(5));
    EXPECT_EQ(mesh.GetCurrentSubDLevel(), 2);
    EXPECT_FALSE(mesh.SetCurrentSubDLevel(-1));
    EXPECT_EQ(mesh.GetCurrentSubDLevel(), 0);
    EXPECT_TRUE(mesh.SetCurrentSubDLevel(1));
    EXPECT_EQ(mesh.GetSubDsQueue().Count(), 3);
    mesh.DestroyAllSubDs();
    // The mesh owns its levels, so destroying them runs each destructor once.
    EXPECT_EQ(std::count(log.begin(), log.end(), "deleted"), 3);
    for (int level = 0; level < 3; ++level) EXPECT_EQ(mesh.GetSubD(level), nullptr);
    EXPECT_EQ(mesh.GetAcutalMaxSubDLevel(), 0);
    EXPECT_TRUE(mesh.GetSubDsQueue().IsEmpty());
}

TEST_F(SubD, OctreeCallsReachEveryLevel)
{
    log.clear();
    const float min[3] = {-2, 0, 0}, max[3] = {5, 1, 1};
    mesh.InvalidateCubeInOSpace(min, max);
    EXPECT_EQ(log, (std::vector<std::string>{"cube -2 5", "cube -2 5", "cube -2 5"}));
    log.clear();
    mesh.subDsExist = false;  // display lists reach the levels anyway
    mesh.InvalidateAllOctreeNodeDisplayLists();
    mesh.InvalidateAllInOSpace();
    // No "all" entry appears: with subDsExist off, InvalidateAllInOSpace does not reach the
    // levels, while the display list call does.
    EXPECT_EQ(log, (std::vector<std::string>{"lists", "lists", "lists"}));
}

TEST_F(SubD, ValidatingBakesOnlyAnInvalidRegion)
{
    int bakes = 0;
    TVX_AssignBakeCurrentSubD([&](TVX_Mesh*, bool, bool) { ++bakes; });
    mesh.subDEnabled = true;
    // A box whose minimum equals its maximum on all three axes counts as nothing to validate, so
    // no bake is expected.
    for (int axis = 0; axis < 3; ++axis) mesh.invalidRegionMin[axis] = mesh.invalidRegionMax[axis] = 0.5f;
    mesh.ValidateAllInOSpace(true);
    EXPECT_EQ(bakes, 0);
    // The box is set again so that the second check does not depend on what the first call left in
    // it.
    for (int axis = 0; axis < 3; ++axis) mesh.invalidRegionMin[axis] = mesh.invalidRegionMax[axis] = 0.5f;
    // Extent on a single axis is enough: y now runs from 0.5 to 0.75 while x and z stay flat.
    mesh.invalidRegionMax[1] = 0.75f;
    mesh.ValidateAllInOSpace(true);
    EXPECT_EQ(bakes, 1);
}

TEST_F(SubD, InvalidatingBaseVerticesDropsTheLevelsWithAMessage)
{
    TVX_Object object;
    object.SetName("Head");
    mesh.SetOwnerObject(&object);
    mesh.InvalidateSubDBaseVertices();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "Please re-initialize the object 'Head' for the Quick Renderer in the Objects section of the Manager");
    EXPECT_EQ(mesh.GetSubD(0), nullptr);
    mesh.InvalidateSubDBaseVertices();  // no levels: nothing printed
    EXPECT_EQ(messages.size(), 1u);
    // The object is local to this test but the mesh belongs to the fixture and is destroyed later,
    // so the pointer must not be left behind.
    mesh.SetOwnerObject(nullptr);
}

TEST_F(MeshGeometry, TargetLevelCountsQuadruplings)
{
    TVX_Mesh mesh(nullptr);
    EXPECT_EQ(mesh.GetTargetMaxSubDLevel(), 0);
    MeshSpec spec;
    spec.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    spec.polygons.assign(5000, {0, 1, 2});
    BuildMesh(mesh, spec);
    // Multiplying by four per level, 5000 polygons become 20000, 80000 and then 320000 at level 3.
    EXPECT_EQ(mesh.GetTargetMaxSubDLevel(), 3);
    mesh.subDPolygonLimit = 1;
    // A limit below the base polygon count gives -1, which differs from the 0 of an empty mesh.
    EXPECT_EQ(mesh.GetTargetMaxSubDLevel(), -1);
}

TEST_F(MeshGeometry, DeleteUnusedTextureVerticesRenumbers)
{
    TVX_Mesh mesh(nullptr);
    MeshSpec spec;
    spec.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    spec.polygons = {{0, 1, 2}, {0, 1, 2}};
    // Texture vertices 1 and 3 are used by no corner, so 0, 2 and 4 become 0, 1 and 2, and the
    // corners must be renumbered to match.
    spec.textureCorners = {{0, 2, 4}, {4, 2, 0}};
    spec.textureVertices = {0.0f, 0.0f, 0.1f, 0.1f, 0.2f, 0.2f, 0.3f, 0.3f, 0.4f, 0.4f};
    BuildMesh(mesh, spec);
    mesh.DeleteUnusedTVertices();
    ASSERT_EQ(mesh.GetTVertexCount(), 3);
    EXPECT_EQ(mesh.GetPolygon(0).points[1].vt, 1);
    EXPECT_EQ(mesh.GetPolygon(0).points[2].vt, 2);
    // Index 4 is the first coordinate of new vertex 2, which was vertex 4 before.
    EXPECT_EQ(mesh.textureVertices.data[4], 0.4f);
    mesh.DeleteUnusedTVertices();  // everything used: nothing changes
    EXPECT_EQ(mesh.GetTVertexCount(), 3);
}

TEST_F(MeshGeometry, MakeTextureVerticesFreeGivesEveryCornerItsOwn)
{
    TVX_Mesh mesh(nullptr);
    MeshSpec spec;
    spec.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    spec.polygons = {{0, 1, 2}, {1, 3, 2}};
    // Texture vertex 1 is shared by both triangles and must be copied; the -1 corner has none and
    // receives a new one at (0, 0).
    spec.textureCorners = {{0, 1, 2}, {1, 3, -1}};
    spec.textureVertices = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    BuildMesh(mesh, spec);
    mesh.MakeTextureVerticesFree();
    ASSERT_EQ(mesh.GetTVertexCount(), 6);
    const float expected[12] = {0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0};
    EXPECT_EQ(std::vector<float>(mesh.textureVertices.data, mesh.textureVertices.data + 12),
              std::vector<float>(expected, expected + 12));
    // Corners are numbered through the polygons in order: three from the first, then corner 2 of
    // the second, gives 5.
    EXPECT_EQ(mesh.GetPolygon(1).points[2].vt, 5);

    // An index past the six existing vertices throws, and the count stays as it was.
    mesh.GetPolygon(0).points[0].vt = 99;
    EXPECT_THROW(mesh.MakeTextureVerticesFree(), KZMException);
    EXPECT_EQ(mesh.GetTVertexCount(), 6);
}

TEST_F(MeshGeometry, MaxEdgeLengthCountsDiagonals)
{
    TVX_Mesh mesh(nullptr);
    BuildMesh(mesh, GridSpec(1, 1));
    TVX_AssignSelectionTypeSource([] { return 0; });
    mesh.resolvedVertexSelection.data[0] = 1.0f;
    // The weight was written straight into the array, so the mesh has to be told before it
    // measures.
    mesh.OnSelectionChanged();
    mesh.CalculateMaxEdgeLength();
    // The sides of the unit quad are 1 long, so only its diagonal can give the square root of 2.
    EXPECT_NEAR(mesh.maxEdgeLength, std::sqrt(2.0f), 1e-6);
}

TEST_F(MeshGeometry, HiddenGroupsMoveToTheEndInTheirOrder)
{
    TVX_TopTreeGroup root;
    TVX_TreeGroup* groups[4];
    const char* names[4] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) {
        groups[i] = new TVX_TreeGroup();
        groups[i]->SetName("%s", names[i]);
        root.LinkChild(groups[i]);
    }
    groups[0]->SetHidden(true);
    groups[2]->SetHidden(true);
    TVX_Mesh::PopHiddenGroupsToTheEnd(&root);
    std::string order;
    for (TVX_TreeGroup* g = root.GetChild(); g; g = g->GetNext()) order += g->GetName();
    EXPECT_EQ(order, "BDAC");

    TVX_TopTreeGroup two;
    auto* a = new TVX_TreeGroup();
    auto* b = new TVX_TreeGroup();
    a->SetName("A");
    b->SetName("B");
    two.LinkChild(a);
    two.LinkChild(b);
    // The hidden group is already last, so the order must not change.
    b->SetHidden(true);
    TVX_Mesh::PopHiddenGroupsToTheEnd(&two);
    EXPECT_EQ(two.GetChild(), a);

    auto* item = new TVX_Thingy();
    groups[3]->AddItem(item);
    EXPECT_EQ(TVX_Mesh::GetGroupFromThingy(&root, item), groups[3]);
    TVX_Thingy stranger;
    EXPECT_EQ(TVX_Mesh::GetGroupFromThingy(&root, &stranger), nullptr);
}

TEST_F(MeshGeometry, SmallPolygonHelpers)
{
    // Corners 0 and 3 of a quad are neighbours because the outline closes on itself.
    EXPECT_TRUE(TVX_Mesh::ArePointsNeighbors(0, 3, 4));
    EXPECT_TRUE(TVX_Mesh::ArePointsNeighbors(2, 3, 4));
    EXPECT_FALSE(TVX_Mesh::ArePointsNeighbors(0, 2, 4));

    struct Case {
        std::vector<int> in;
        std::vector<int> out;
    };
    const Case cases[] = {
        {{1, 2, 1, 3}, {}},          // a quad repeating a vertex at opposite corners
        {{1, 1, 2, 3}, {1, 2, 3}},   // neighbouring repeat: shrunk
        {{4, 5, 4}, {}},             // fewer than 3 left
        {{7, 8, 9, 7, 10}, {7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        TKZMPolygon polygon;
        polygon.SetCount(static_cast<int>(c.in.size()));
        for (size_t i = 0; i < c.in.size(); ++i) polygon.points[i].v = c.in[i];
        TVX_Mesh::DeleteDuplicatePointsInPolygon(&polygon);
        std::vector<int> out;
        for (int i = 0; i < polygon.count; ++i) out.push_back(polygon.points[i].v);
        EXPECT_EQ(out, c.out);
        polygon.DestroyPoints();
    }
}

TEST_F(MeshGeometry, WeldedVertexMapsAndErrorReport)
{
    TVX_Mesh mesh(nullptr);
    MeshSpec spec;
    spec.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0};
    spec.polygons = {{0, 1, 2}, {3, 2, 0}};
    BuildMesh(mesh, spec);
    // Vertex 3 lies on vertex 1 and is welded to it, so a map value set at 1 must show up at 3.
    mesh.WeldCoincidentVertices(1e-6f);
    TVX_VertexMap3D map;
    map.SetSize(4, false, true);
    map.Element(1)[2] = 9.0f;
    mesh.UpdateWeldedVertexMap(map);
    EXPECT_EQ(map.Element(3)[2], 9.0f);

    std::vector<std::string> debug;
    OS.AssignOnDebugMessage([&](const char* text) { debug.push_back(text); });
    // The result is 2 although nothing is reported, so a nonzero result alone does not signal an
    // error.
    EXPECT_EQ(TVX_Mesh::TestMeshForErrors(&mesh), 2);
    EXPECT_TRUE(debug.empty());
    // This mesh has no texture vertices, so index 5 is out of range; the message counts polygons
    // and corners from 0.
    mesh.GetPolygon(1).points[1].vt = 5;
    TVX_Mesh::TestMeshForErrors(&mesh);
    ASSERT_EQ(debug.size(), 1u);
    EXPECT_EQ(debug[0], "ivt is out of range, poly = 1 of 2, j = 1 of 3, ivt = 5 of 0");
}

// A node on one side of an active symmetry plane is tested together with its
// mirror image: a screen rectangle on the other side still sees it.
TEST_F(MeshGeometry, CullingTestsANodeWithItsMirrorImage)
{
    TVX_Mesh mesh(nullptr);
    BuildMesh(mesh, GridSpec(1, 1));
    TVX_Viewport viewport;
    // With the identity matrix, the node's coordinates can be compared directly with the
    // rectangles below.
    KZMMatrix_Identity4x4(viewport.CombinedMatrix);
    TKZMOctreeNode<int> node(nullptr);
    const float low[3] = {-2, 0, 0}, high[3] = {-1, 1, 0};
    std::copy(low, low + 3, node.vertexBoundsMin);
    std::copy(high, high + 3, node.vertexBoundsMax);
    const TVX_Vector2 rectMin{1.5f, 0.0f}, rectMax{1.8f, 1.0f};
    EXPECT_TRUE(mesh.CullOctreeNode(&viewport, &node, false, false, true, &rectMin, &rectMax, true));
    // Mirrored across x = 0, the box from -2 to -1 becomes 1 to 2, which overlaps the rectangle
    // from 1.5 to 1.8.
    mesh.activeSymmetry = 1;
    mesh.SymmetryAxis = 0;
    mesh.SymmetryOffset = 0.0f;
    EXPECT_FALSE(mesh.CullOctreeNode(&viewport, &node, false, false, true, &rectMin, &rectMax, true));
    // Missing the rectangle by less than 0.01 is not culling.
    mesh.activeSymmetry = 0;
    // The node ends at x = -1 and the rectangle starts at -0.995, a gap of 0.005.
    const TVX_Vector2 nearMin{-0.995f, 0.0f}, nearMax{-0.9f, 1.0f};
    EXPECT_FALSE(mesh.CullOctreeNode(&viewport, &node, false, false, true, &nearMin, &nearMax, true));
    // Facing: a box of normals all pointing away from the view direction.
    node.normalBoundsMin[2] = node.normalBoundsMax[2] = -1.0f;
    viewport.ViewDirection = TVX_Vector3{0.0f, 0.0f, 1.0f};
    EXPECT_TRUE(mesh.CullOctreeNode(&viewport, &node, false, true, false, nullptr, nullptr, false));
    // The normals' z now ranges from -1 to 0.5, so some may point along the view direction and the
    // node must be kept.
    node.normalBoundsMax[2] = 0.5f;
    EXPECT_FALSE(mesh.CullOctreeNode(&viewport, &node, false, true, false, nullptr, nullptr, false));
}

}  // namespace
