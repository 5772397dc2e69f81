#include "mesh/TKZMPolyMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/KZMMath.h"
#include "mesh/TKZMPolygonPointAllocator.h"
#include "support/ScopedPool.h"
#include "support/ScriptedOS.h"
#include "PolyMeshFixtures.h"

namespace {

TKZMGroup2* AddMeshGroup(TKZMPolyMesh& mesh, const char* name)
{
    auto* group = new TKZMGroup2;
    group->SetName("%s", name);
    group->groupIndex = mesh.groups->Count();
    mesh.groups->AddItem(group);
    return group;
}

std::vector<int> VertexMap(const TKZMGroup2& group) { return group.vertexMap; }

// ---- Counts and creation -------------------------------------------------------------------

// The smoothing angle, the transform and welding of a new mesh are tested
// where they act (the cube's split normals, the total matrix, welding).
TEST(PolyMesh, ANewMeshIsEmpty)
{
    TKZMPolyMesh mesh;
    EXPECT_EQ(mesh.GetVertexCount(), 0);
    EXPECT_EQ(mesh.GetPolygonCount(), 0);
    EXPECT_EQ(mesh.groups->Count(), 0);
    EXPECT_EQ(mesh.materials->Count(), 0);
    EXPECT_EQ(mesh.fileGroups->Count(), 0);
    // Read by the symmetry finder and written with the mesh's settings, both
    // still to come: nothing acts on it yet.
    EXPECT_EQ(mesh.SymmetryPrecision, 6.0f);
    mesh.Create(0, 0, 0, 0);
    mesh.CalculateBounds();
    EXPECT_EQ(mesh.boundsDiagonal, 0.0f);
    EXPECT_EQ(mesh.worldBoundsMax[2], 0.0f);
}

TEST(PolyMesh, CreateSizesVerticesTextureVerticesAndEmptyPolygons)
{
    ScriptedOS os;
    TKZMPolyMesh mesh;
    mesh.Create(8, 4, 8, 6);
    ASSERT_EQ(mesh.GetVertexCount(), 8);
    ASSERT_EQ(mesh.GetTVertexCount(), 4);
    ASSERT_EQ(mesh.GetPolygonCount(), 6);
    for (int v = 0; v < 8; ++v) {
        EXPECT_EQ(mesh.WeldTarget(v), v);
        EXPECT_EQ(mesh.VertexFlags(v), 0u);
        EXPECT_EQ(mesh.baseVertices.Element(v)[1], 0.0f);
    }
    EXPECT_EQ(mesh.textureVertices.Element(3)[0], 0.0f);
    for (int p = 0; p < 6; ++p) {
        EXPECT_EQ(mesh.vGetPolyM(p), -1);
        EXPECT_EQ(mesh.GetPolygon(p).group, -1);
        EXPECT_EQ(mesh.vGetPolyN(p), 0);
        EXPECT_EQ(mesh.PolygonFlags(p), 0u);
    }
    EXPECT_TRUE(os.boxes.empty());

    TKZMPolyMesh other;
    other.Create(8, 4, 5, 6);
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_EQ(os.boxes[0].text, "GetVNCount() != GetVCount() in TKZMPolyMesh::Create()");
    EXPECT_EQ(other.GetVertexCount(), 8);
    EXPECT_EQ(other.separateNormals.size(), 15u);
}

TEST(PolyMesh, GrowingKeepsVerticesAndShrinkingReturnsPoints)
{
    TKZMPolyMesh mesh;
    mesh.Create(8, 0, 8, 3);
    mesh.baseVertices.Element(7)[0] = 7.5f;
    mesh.vertexInfo[7].flags = TKZMVertex_Locked;
    mesh.SetVertexCount(10);
    EXPECT_EQ(mesh.baseVertices.Element(7)[0], 7.5f);
    EXPECT_EQ(mesh.VertexFlags(7), TKZMVertex_Locked);
    EXPECT_EQ(mesh.WeldTarget(9), 9);
    EXPECT_EQ(mesh.baseVertices.Element(9)[0], 0.0f);

    TKZMQuickMemoryManager& quads = *PolyPointAllocator.GetPool(4);
    const int64_t before = quads.GetUsedCount();
    for (int p = 0; p < 3; ++p) mesh.GetPolygon(p).SetCount(4);
    mesh.SetPolygonCount(1);
    EXPECT_EQ(quads.GetUsedCount(), before + 1);
    EXPECT_EQ(mesh.GetPolygon(0).count, 4);
    mesh.SetPolygonCount(2);
    EXPECT_EQ(mesh.GetPolygon(1).count, 0) << "a new polygon is empty";

    // Weld targets that leave the mesh are reset rather than left pointing outside.
    mesh.vertexInfo[2].weldTarget = 9;
    mesh.SetVertexCount(5);
    EXPECT_EQ(mesh.WeldTarget(2), 2);
}

// A figure's counts (fresh room far larger than the pool takes over at) on
// 1 and 8 slots: a mesh grown from a few records keeps them, and every new
// vertex and polygon record is the empty one.
TEST(PolyMesh, GrowingToAFigureMakesEveryNewRecordEmpty)
{
    for (int slots : {1, 8}) {
        SCOPED_TRACE(testing::Message() << slots << " slots");
        ScopedPool pool(slots);
        TKZMPolyMesh mesh;
        mesh.Create(3, 0, 3, 2);
        mesh.GetPolygon(0).material = 6;
        mesh.GetPolygon(1).SetCount(4);
        mesh.GetPolygon(1).material = 5;
        mesh.polygonFlags[1] = TKZMPolygon_Hidden;
        mesh.vertexInfo[2].flags = TKZMVertex_Locked;
        constexpr int kVertices = 300001, kPolygons = 250003;
        mesh.Create(kVertices, 0, kVertices, kPolygons);
        EXPECT_EQ(mesh.GetPolygon(1).count, 4);
        EXPECT_EQ(mesh.vGetPolyM(0), 6);
        EXPECT_EQ(mesh.vGetPolyM(1), 5);
        EXPECT_EQ(mesh.PolygonFlags(1), TKZMPolygon_Hidden);
        EXPECT_EQ(mesh.VertexFlags(2), TKZMVertex_Locked);
        for (int v = 3; v < kVertices; ++v) {
            ASSERT_EQ(mesh.VertexFlags(v), 0u) << v;
            ASSERT_EQ(mesh.WeldTarget(v), v) << v;
        }
        for (int p = 2; p < kPolygons; ++p) {
            const TKZMPolygon& polygon = mesh.GetPolygon(p);
            ASSERT_TRUE(polygon.material == -1 && polygon.group == -1 && polygon.count == 0 && polygon.blockCount == 0 &&
                        polygon.points == nullptr && polygon.resolvedSelection == 0.0f && polygon.displayGroupFlags == 0)
                << p;
            ASSERT_EQ(mesh.PolygonFlags(p), 0u) << p;
        }
        mesh.GetPolygon(1).DestroyPoints();
    }
}

TEST(PolyMesh, WholeArrayCopiesRefuseAnotherCount)
{
    TKZMPolyMesh mesh;
    mesh.Create(3, 2, 3, 0);
    const std::vector<float> positions = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_FALSE(mesh.SetBaseVertexArray(positions.data(), 2));
    EXPECT_EQ(mesh.baseVertices.Element(0)[0], 0.0f);
    EXPECT_TRUE(mesh.SetBaseVertexArray(positions.data(), 3));
    mesh.CopyBaseVerticesToResolvedVertices();
    std::vector<float> out(9, 0.0f);
    EXPECT_TRUE(mesh.GetResolvedVertexArray(out.data(), 3));
    EXPECT_EQ(out, positions);
    const std::vector<float> uvs = {0.5f, 0.25f, 1, 1};
    EXPECT_FALSE(mesh.SetTVertexArray(uvs.data(), 3));
    EXPECT_TRUE(mesh.SetTVertexArray(uvs.data(), 2));
    EXPECT_EQ(mesh.textureVertices.Element(0)[1], 0.25f);
}

TEST(PolyMesh, TotalMatrixScalesAboutTheOriginAndMoves)
{
    TKZMPolyMesh mesh;
    BuildFixtureMesh(mesh, {-1, -1, -1, 1, 1, 1}, {}, {}, false);
    mesh.CalculateBounds();
    // A new mesh is neither scaled nor moved: its world is its own space.
    EXPECT_TRUE(mesh.totalMatrixIsIdentity);
    EXPECT_EQ(mesh.worldBoundsMax[0], 1.0f);
    mesh.scale[0] = mesh.scale[1] = mesh.scale[2] = 2.0f;
    mesh.translation[0] = 1.0f;
    mesh.CalculateBounds();
    EXPECT_FALSE(mesh.totalMatrixIsIdentity);
    float point[3] = {1, 0, 0};
    auto map = [](const float* m, const float* p, float* out) {
        for (int i = 0; i < 3; ++i) out[i] = p[0] * m[i] + p[1] * m[4 + i] + p[2] * m[8 + i] + m[12 + i];
    };
    float moved[3], back[3];
    map(mesh.totalMatrix, point, moved);
    EXPECT_FLOAT_EQ(moved[0], 3.0f);
    EXPECT_FLOAT_EQ(moved[1], 0.0f);
    map(mesh.inverseTotalMatrix, moved, back);
    EXPECT_FLOAT_EQ(back[0], 1.0f);
    EXPECT_FLOAT_EQ(mesh.worldBoundsMax[0], 3.0f);

    mesh.scale[1] = 0.0f;
    mesh.GenerateTotalMatrix();
    for (float value : mesh.inverseTotalMatrix) EXPECT_TRUE(std::isfinite(value));
    EXPECT_EQ(mesh.inverseRotationScaleMatrix[5], 0.0f) << "a zero scale gives 0, not infinity";
}

// ---- Welding ----------------------------------------------------------------------------------

TEST(PolyMesh, WeldedCornersReadTheirTargetsUntilWeldingIsMadePermanent)
{
    TKZMPolyMesh mesh;
    std::vector<float> positions;
    for (int i = 0; i < 6; ++i) positions.insert(positions.end(), {float(i), float(i * i), 0});
    BuildFixtureMesh(mesh, positions, {{{0, 1, 2}}, {{3, 4, 5}}});
    mesh.vertexInfo[5].weldTarget = 2;
    mesh.vertexInfo[2].flags = TKZMVertex_Locked;
    EXPECT_EQ(mesh.vGetPolyV(1, 2), 5) << "a new mesh is not welded: targets are not in force";
    mesh.welded = true;
    EXPECT_EQ(mesh.vGetPolyV(1, 2), 2);
    EXPECT_EQ(mesh.vGetPolyVN(1, 2), 5);
    mesh.weldingSuspended = true;
    EXPECT_EQ(mesh.vGetPolyV(1, 2), 5);
    mesh.weldingSuspended = false;

    mesh.UpdateWeldedVertices();
    EXPECT_EQ(mesh.baseVertices.Element(5)[1], 4.0f);
    EXPECT_EQ(mesh.VertexFlags(5), TKZMVertex_Locked);

    mesh.MakeWeldingpermanent();
    EXPECT_FALSE(mesh.welded);
    EXPECT_EQ(mesh.GetPolygon(1).points[2].v, 2);
    EXPECT_EQ(mesh.GetVertexCount(), 6) << "unused vertices stay";
}

TEST(PolyMesh, UnweldMakesEveryVertexItsOwnTargetAndRebuildsTheTables)
{
    TKZMPolyMesh mesh;
    BuildFixtureMesh(mesh, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {{{0, 1, 2}}, {{1, 3, 2}}});
    mesh.vertexInfo[3].weldTarget = 0;
    mesh.Unweld();  // not welded: targets are reset anyway
    EXPECT_EQ(mesh.WeldTarget(3), 3);
    EXPECT_FALSE(mesh.welded);
    EXPECT_EQ(mesh.GetVertexPolygonCount(3), 1);
    EXPECT_GT(mesh.GetEdgeCount(), 0);
}

// ---- Groups -----------------------------------------------------------------------------------

// Three triangles: hip (0,1,2), lThigh (2,3,4), compound (4,5,6).
TKZMPolyMesh& GroupMesh(TKZMPolyMesh& mesh, const char* compound)
{
    std::vector<float> positions(7 * 3, 0.0f);
    for (int i = 0; i < 7; ++i) positions[static_cast<size_t>(i) * 3] = static_cast<float>(i);
    AddMeshGroup(mesh, "hip");
    AddMeshGroup(mesh, "lThigh");
    AddMeshGroup(mesh, compound);
    BuildFixtureMesh(mesh, positions, {{{0, 1, 2}, {}, -1, 0}, {{2, 3, 4}, {}, -1, 1}, {{4, 5, 6}, {}, -1, 2}});
    return mesh;
}

TEST(PolyMesh, CompoundGroupsLendTheirPolygonsToTheGroupsTheyName)
{
    TKZMPolyMesh mesh;
    GroupMesh(mesh, "hip lThigh");
    mesh.groups->GetGroup(2)->CreateVertexMap(1);
    mesh.groups->GetGroup(2)->SetVertexMap(0, 6);
    mesh.ResolveGroupVertexMaps();
    EXPECT_EQ(VertexMap(*mesh.groups->GetGroup(0)), (std::vector<int>{0, 1, 2, 4, 5, 6}));
    EXPECT_EQ(VertexMap(*mesh.groups->GetGroup(1)), (std::vector<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(VertexMap(*mesh.groups->GetGroup(2)), (std::vector<int>{6})) << "a compound group keeps its map";
    // Vertex 2 and the compound's vertices belong to hip; lThigh ignores them.
    const bool ignored[] = {true, false, true, true, true};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(mesh.groups->GetGroup(1)->GetIgnoreVertexMap(i), ignored[i]) << i;
    EXPECT_FALSE(mesh.groups->GetGroup(0)->GetIgnoreVertexMap(2));
    EXPECT_TRUE(mesh.groups->GetGroup(2)->GetIgnoreVertexMap(0));
}

TEST(PolyMesh, OnlyWholeWordsOfACompoundNameCountIgnoringCase)
{
    const struct {
        const char* compound;
        bool hipBorrows;
    } cases[] = {{"hipster shin", false}, {"shin hip", true}, {"Hip\tlThigh", true}, {"hipster hip", true}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.compound);
        TKZMPolyMesh mesh;
        GroupMesh(mesh, test.compound);
        mesh.ResolveGroupVertexMaps();
        EXPECT_EQ(mesh.groups->GetGroup(0)->GetVertexMapSize(), test.hipBorrows ? 6 : 3);
    }
}

TEST(PolyMesh, ManyGroupsResolveWithoutASquareTable)
{
    // 40,000 groups would need a table of 1.6 billion entries the naive way.
    TKZMPolyMesh mesh;
    const int groupCount = 40000;
    std::vector<float> positions(static_cast<size_t>(groupCount + 2) * 3, 0.0f);
    std::vector<FixtureFace> faces;
    for (int g = 0; g < groupCount; ++g) {
        AddMeshGroup(mesh, ("g" + std::to_string(g)).c_str());
        faces.push_back({{g, g + 1, g + 2}, {}, -1, g});
    }
    BuildFixtureMesh(mesh, positions, faces, {}, false);
    mesh.ResolveGroupVertexMaps();
    EXPECT_EQ(VertexMap(*mesh.groups->GetGroup(39999)), (std::vector<int>{39999, 40000, 40001}));
    EXPECT_TRUE(mesh.groups->GetGroup(39999)->GetIgnoreVertexMap(0));
    EXPECT_FALSE(mesh.groups->GetGroup(39999)->GetIgnoreVertexMap(2));
    EXPECT_EQ(mesh.GetPolygon(39999).group, 39999);
}

// Large groups are mapped over the whole pool and the polygons sorted by
// group in blocks: the maps, ignore bits and vertex marks must be those of
// one pass in order, on any pool size. The reference below is the rule
// itself: each simple group's vertices (its own and its lenders'
// polygons') ascending once, a vertex owned by the first group listing it.
TEST(PolyMesh, LargeGroupsResolveAsOnePassInOrderOnAnyPool)
{
    constexpr int kPolygons = 150000, kVertices = kPolygons + 2;
    const char* names[] = {"left", "right", "left right", "solo", "spare"};
    std::vector<FixtureFace> faces;
    for (int p = 0; p < kPolygons; ++p) {
        // Scattered corners, so maps span the mesh; group by a pattern that
        // interleaves them, with some polygons in no group and one group empty.
        const int a = static_cast<int>((int64_t{p} * 7919) % kVertices);
        const int group = p % 11 == 0 ? -1 : p < 90000 ? p % 3 : p % 7 == 0 ? 3 : 1;
        faces.push_back({{a, (a + 1) % kVertices, (a + 5) % kVertices}, {}, -1, group});
    }
    std::vector<float> positions(static_cast<size_t>(kVertices) * 3, 0.0f);
    // The reference: groups 0 and 1 borrow the compound group 2's polygons.
    std::vector<std::vector<int>> expected(5);
    {
        std::vector<std::vector<char>> holds(5, std::vector<char>(kVertices, 0));
        for (const FixtureFace& face : faces) {
            if (face.group < 0) continue;
            std::vector<int> takers = {face.group};
            if (face.group == 2) takers = {0, 1};
            for (int g : takers)
                for (int v : face.v) holds[static_cast<size_t>(g)][static_cast<size_t>(v)] = 1;
        }
        for (int g : {0, 1, 3})
            for (int v = 0; v < kVertices; ++v)
                if (holds[static_cast<size_t>(g)][static_cast<size_t>(v)]) expected[static_cast<size_t>(g)].push_back(v);
    }
    for (int slots : {1, 2, 8}) {
        SCOPED_TRACE(testing::Message() << slots << " slots");
        TKZMPolyMesh mesh;
        for (const char* name : names) AddMeshGroup(mesh, name);
        BuildFixtureMesh(mesh, positions, faces, {}, false);
        mesh.vertexInfo[7].flags |= TKZMVertex_Mark;  // left over from an earlier pass: cleared
        {
            ScopedPool pool(slots);
            mesh.ResolveGroupVertexMaps();
        }
        std::vector<char> owned(kVertices, 0);
        for (int g = 0; g < 5; ++g) {
            SCOPED_TRACE(names[g]);
            const TKZMGroup2& group = *mesh.groups->GetGroup(g);
            if (g == 2) continue;  // compound: keeps whatever map it had
            ASSERT_EQ(VertexMap(group), expected[static_cast<size_t>(g)]);
            for (int i = 0; i < group.GetVertexMapSize(); ++i) {
                const int v = group.GetVertexMap(i);
                ASSERT_EQ(group.GetIgnoreVertexMap(i), owned[static_cast<size_t>(v)] != 0) << i;
                owned[static_cast<size_t>(v)] = 1;
            }
        }
        for (int v = 0; v < kVertices; ++v)
            ASSERT_EQ((mesh.vertexInfo[static_cast<size_t>(v)].flags & TKZMVertex_Mark) != 0,
                      owned[static_cast<size_t>(v)] != 0)
                << v;
    }
}

TEST(PolyMesh, FileGroupsOfTheSameNameAreNumberedFromTheLast)
{
    TKZMPolyMesh mesh;
    for (const char* name : {"Body", "body", "BODY", "Head"}) {
        auto* group = new TKZMGroup;
        group->SetName("%s", name);
        mesh.fileGroups->Append(group);
    }
    mesh.MakeGroupNamesUnique();
    const char* expected[] = {"Body", "body (2)", "BODY (1)", "Head"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ((*mesh.fileGroups)[i]->GetName(), expected[i]);
}

// ---- Geometry maintenance ------------------------------------------------------------------------

TEST(PolyMesh, SmoothingAngleIsLimited)
{
    TKZMPolyMesh mesh;
    BuildFixtureMesh(mesh, CubePositions(), CubeFaces());
    mesh.SetMaxSmoothingAngle(200.0f);
    EXPECT_EQ(mesh.GetMaxSmoothingAngle(), 180.0f);
    mesh.RecalculateNormals(false);
    EXPECT_TRUE(mesh.splitNormals.external) << "the split normals share the vertex normals";
    EXPECT_EQ(mesh.splitNormals.data, mesh.vertexNormals.data);
    EXPECT_EQ(mesh.vGetDiscontinuousPolyVN(3, 2), mesh.vGetPolyV(3, 2));
    mesh.SetMaxSmoothingAngle(-5.0f);
    EXPECT_EQ(mesh.GetMaxSmoothingAngle(), 0.0f);
}

TEST(PolyMesh, ACubeAt89DegreesHasThreeSplitNormalsPerVertex)
{
    TKZMPolyMesh mesh;
    BuildFixtureMesh(mesh, CubePositions(), CubeFaces());
    ASSERT_EQ(mesh.GetMaxSmoothingAngle(), 89.0f);
    ASSERT_NE(mesh.splitNormals.data, mesh.vertexNormals.data) << "the split normals have entries of their own";
    EXPECT_EQ(mesh.splitNormals.count, 24) << "8 own entries and 16 appended";
    std::vector<int> uses(24, 0);
    for (int p = 0; p < 6; ++p) {
        const float* face = mesh.polygonNormals.Element(p);
        for (int c = 0; c < 4; ++c) {
            const int entry = mesh.vGetDiscontinuousPolyVN(p, c);
            ASSERT_GE(entry, 0);
            ASSERT_LT(entry, 24);
            ++uses[static_cast<size_t>(entry)];
            const float* normal = mesh.splitNormals.Element(entry);
            for (int axis = 0; axis < 3; ++axis) EXPECT_FLOAT_EQ(normal[axis], face[axis]) << p << " " << c;
        }
    }
    for (int entry = 0; entry < 24; ++entry) EXPECT_EQ(uses[static_cast<size_t>(entry)], 1) << entry;
    // Vertex 0's first polygon (polygon 0) keeps entry 0.
    EXPECT_EQ(mesh.vGetDiscontinuousPolyVN(0, 0), 0);
}

TEST(PolyMesh, ASmoothSurfaceAppendsNoSplitNormals)
{
    // A shallow dome of quads: neighbouring faces differ by far less than 89 degrees.
    TKZMPolyMesh mesh;
    const int n = 8;
    std::vector<float> positions;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float x = i - n / 2.0f, y = j - n / 2.0f;
            positions.insert(positions.end(), {x, y, -(x * x + y * y) * 0.05f});
        }
    std::vector<FixtureFace> faces;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            faces.push_back({{a, a + 1, a + n + 2, a + n + 1}});
        }
    BuildFixtureMesh(mesh, positions, faces);
    EXPECT_EQ(mesh.splitNormals.count, mesh.GetVertexCount());
    for (int p = 0; p < mesh.GetPolygonCount(); ++p)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(mesh.vGetDiscontinuousPolyVN(p, c), mesh.vGetPolyV(p, c));
}

TEST(PolyMesh, GrowingTheSplitNormalMapAlwaysGrows)
{
    // One vertex with three faces at right angles needs two appended entries;
    // a map of one entry grown by half its size would stay at one.
    TKZMPolyMesh mesh;
    BuildFixtureMesh(mesh, CubePositions(), CubeFaces());
    mesh.splitNormals.SetSize(1, false, true);
    const float threshold = std::cos(89.0f * static_cast<float>(M_PI) / 180.0f);
    const int next = mesh.RecalculateDiscontinuousVertexNormal(0, threshold, 1);
    EXPECT_EQ(next, 3);
    EXPECT_GE(mesh.splitNormals.count, 3);
}

// The split normals share the vertex normals above the smoothing limit and
// have entries of their own below it: each change of side gives the same
// entries as before, and entries of their own never write into the vertex
// normals, also when they are first made out of shared ones.
TEST(PolyMesh, SplitNormalsStopAndStartSharingTheVertexNormals)
{
    TKZMPolyMesh mesh;
    BuildFixtureMesh(mesh, CubePositions(), CubeFaces());
    const std::vector<float> own(mesh.splitNormals.data, mesh.splitNormals.data + 24 * 3);
    const std::vector<float> vertexNormals(mesh.vertexNormals.data, mesh.vertexNormals.data + 8 * 3);
    mesh.SetMaxSmoothingAngle(180.0f);
    mesh.RecalculateNormals(false);
    ASSERT_EQ(mesh.splitNormals.data, mesh.vertexNormals.data);
    mesh.SetMaxSmoothingAngle(89.0f);
    mesh.RecalculateNormals(false);
    ASSERT_NE(mesh.splitNormals.data, mesh.vertexNormals.data);
    ASSERT_EQ(mesh.splitNormals.count, 24);
    EXPECT_EQ(std::vector<float>(mesh.splitNormals.data, mesh.splitNormals.data + 24 * 3), own);

    mesh.SetMaxSmoothingAngle(180.0f);
    mesh.RecalculateNormals(false);
    const float threshold = std::cos(89.0f * static_cast<float>(M_PI) / 180.0f);
    EXPECT_EQ(mesh.RecalculateDiscontinuousVertexNormal(0, threshold, 8), 10);
    ASSERT_NE(mesh.splitNormals.data, mesh.vertexNormals.data);
    ASSERT_GE(mesh.splitNormals.count, 10);
    EXPECT_EQ(std::vector<float>(mesh.vertexNormals.data, mesh.vertexNormals.data + 8 * 3), vertexNormals);
    // Vertex 0's three faces: entry 0 and the two appended ones; the other
    // vertices keep their copies of the vertex normals.
    for (int e : {0, 8, 9})
        EXPECT_EQ(std::vector<float>(mesh.splitNormals.Element(e), mesh.splitNormals.Element(e) + 3),
                  std::vector<float>(own.begin() + e * 3, own.begin() + e * 3 + 3)) << e;
    for (int e = 1; e < 8; ++e)
        EXPECT_EQ(std::vector<float>(mesh.splitNormals.Element(e), mesh.splitNormals.Element(e) + 3),
                  std::vector<float>(vertexNormals.begin() + e * 3, vertexNormals.begin() + e * 3 + 3)) << e;
    mesh.SetVertexCount(9);  // entries of their own stay until recomputed
    EXPECT_NE(mesh.splitNormals.data, mesh.vertexNormals.data);
}

TEST(PolyMesh, FixUVMappingRepairsNumbersAndIndices)
{
    const struct {
        const char* name;
        int textureCount;
        int badTexture;
        int expectedTexture;
    } cases[] = {{"with texture vertices", 4, 7, 0}, {"without texture vertices", 0, 7, -1},
                 {"a missing texture vertex stays missing", 4, -1, -1}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TKZMPolyMesh mesh;
        std::vector<float> positions(50 * 3, 1.0f);
        positions[4] = std::nanf("");
        positions[5] = INFINITY;
        std::vector<float> uvs(static_cast<size_t>(test.textureCount) * 2, 0.5f);
        if (!uvs.empty()) uvs[1] = -INFINITY;
        const std::vector<int> vt = test.textureCount ? std::vector<int>{0, 1, test.badTexture, 3} : std::vector<int>{};
        BuildFixtureMesh(mesh, positions, {{{0, 1, 100, 2}, test.textureCount ? vt : std::vector<int>{}}}, uvs,
                         false);
        if (!test.textureCount) mesh.GetPolygon(0).points[3].vt = test.badTexture;
        mesh.FixUVMapping();
        EXPECT_EQ(mesh.baseVertices.Element(1)[1], 0.0f);
        EXPECT_EQ(mesh.baseVertices.Element(1)[2], 0.0f);
        if (test.textureCount) {
            EXPECT_EQ(mesh.textureVertices.Element(0)[1], 0.0f);
        }
        ASSERT_EQ(mesh.vGetPolyN(0), 3) << "the corner naming vertex 100 goes";
        EXPECT_EQ(mesh.GetPolygon(0).points[2].v, 2);
        EXPECT_EQ(mesh.vGetPolyVT(0, 2), test.textureCount ? 3 : test.expectedTexture);
        if (test.textureCount) {
            EXPECT_EQ(mesh.vGetPolyVT(0, 1), 1);
        }
    }
    TKZMPolyMesh mesh;
    BuildFixtureMesh(mesh, std::vector<float>(12, 0.0f), {{{0, 1, 2, 3}, {0, 1, 7, 2}}},
                     {0, 0, 1, 0, 1, 1, 0, 1}, false);
    mesh.FixUVMapping();
    EXPECT_EQ(mesh.vGetPolyVT(0, 2), 0) << "an index past the texture vertices becomes 0";
}

TEST(PolyMesh, VisibleListsFollowHiddenPolygonsAndMaterials)
{
    TKZMPolyMesh mesh;
    for (const char* name : {"a", "b"}) AddMaterial(mesh, name);
    std::vector<float> positions(9 * 3, 0.0f);
    BuildFixtureMesh(mesh, positions,
                     {{{0, 1, 2}, {}, 1}, {{2, 3, 4}, {}, -1}, {{4, 5, 6}, {}, 0}, {{6, 7, 0}, {}, 1}, {{1, 8, 3}, {}, 0}});
    mesh.polygonFlags[4] |= TKZMPolygon_Hidden;
    mesh.GetPolygon(0).displayGroupFlags = 0x1;
    mesh.GetPolygon(4).displayGroupFlags = 0x4;
    mesh.BuildVisiblePolygons(false);
    EXPECT_EQ(mesh.visiblePolygons, (TKZMLargeVector<int32_t>{1, 2, 0, 3}));
    EXPECT_TRUE(mesh.VertexFlags(8) & TKZMVertex_Hidden) << "its only polygon is hidden";
    EXPECT_FALSE(mesh.VertexFlags(1) & TKZMVertex_Hidden) << "one hidden and one visible polygon";
    EXPECT_EQ(mesh.visibleVertices.size(), 8u);
    EXPECT_EQ(mesh.visibleDisplayGroups, 0x1u);
    EXPECT_EQ(mesh.allDisplayGroups, 0x5u);

    mesh.GetPolygon(2).material = 5;  // names no material: the order stays
    mesh.BuildVisiblePolygons(false);
    EXPECT_EQ(mesh.visiblePolygons, (TKZMLargeVector<int32_t>{0, 1, 2, 3}));

    mesh.BuildVisiblePolygons(true);
    EXPECT_EQ(mesh.visiblePolygons.size(), 5u);
    EXPECT_FALSE(mesh.VertexFlags(8) & TKZMVertex_Hidden);
    EXPECT_EQ(mesh.visibleDisplayGroups, 0x5u);
}

// The lists of a large mesh are counted and placed in blocks on the pool:
// they must be those of one pass in order (material by material, each in
// index order; or index order when a material is outside the list), with
// the display groups of all and of the visible polygons, on any pool size.
TEST(PolyMesh, LargeVisibleListsAreThoseOfOnePassInOrderOnAnyPool)
{
    constexpr int kPolygons = 120000, kVertices = kPolygons + 2;
    std::vector<FixtureFace> faces;
    for (int p = 0; p < kPolygons; ++p) {
        const int a = static_cast<int>((int64_t{p} * 7919) % kVertices);
        faces.push_back({{a, (a + 1) % kVertices, (a + 2) % kVertices}, {}, p % 7 == 3 ? -1 : p % 3});
    }
    std::vector<float> positions(static_cast<size_t>(kVertices) * 3, 0.0f);
    for (const bool outsideList : {false, true}) {
        for (int slots : {1, 2, 8}) {
            SCOPED_TRACE(testing::Message() << slots << " slots" << (outsideList ? ", a material outside the list" : ""));
            TKZMPolyMesh mesh;
            for (const char* name : {"a", "b", "c"}) AddMaterial(mesh, name);
            BuildFixtureMesh(mesh, positions, faces, {}, false);
            // Hidden: every fifth polygon and a long run (its vertices hidden too).
            for (int p = 0; p < kPolygons; ++p) {
                if (p % 5 == 1 || (p >= 40000 && p < 70000)) mesh.polygonFlags[static_cast<size_t>(p)] |= TKZMPolygon_Hidden;
                mesh.GetPolygon(p).displayGroupFlags = p == 50000 ? 0x8u : p % 1000 == 0 ? 0x2u : 0x0u;
            }
            if (outsideList) mesh.GetPolygon(99999).material = 7;
            std::vector<int32_t> polygonsExpected, verticesExpected;
            uint32_t all = 0, visible = 0;
            for (int m = -1; m < 3; ++m)
                for (int p = 0; p < kPolygons; ++p)
                    if (!(mesh.polygonFlags[static_cast<size_t>(p)] & TKZMPolygon_Hidden) &&
                        (outsideList ? m == -1 : mesh.GetPolygon(p).material == m))
                        polygonsExpected.push_back(p);
            for (int p = 0; p < kPolygons; ++p) {
                all |= mesh.GetPolygon(p).displayGroupFlags;
                if (!(mesh.polygonFlags[static_cast<size_t>(p)] & TKZMPolygon_Hidden)) visible |= mesh.GetPolygon(p).displayGroupFlags;
            }
            {
                ScopedPool pool(slots);
                mesh.BuildVisiblePolygons(false);
            }
            for (int v = 0; v < kVertices; ++v)
                if (!(mesh.VertexFlags(v) & TKZMVertex_Hidden)) verticesExpected.push_back(v);
            ASSERT_GT(verticesExpected.size(), 0u);
            ASSERT_LT(verticesExpected.size(), static_cast<size_t>(kVertices)) << "some vertices are hidden";
            EXPECT_TRUE(std::equal(mesh.visiblePolygons.begin(), mesh.visiblePolygons.end(), polygonsExpected.begin(),
                                   polygonsExpected.end()));
            EXPECT_TRUE(std::equal(mesh.visibleVertices.begin(), mesh.visibleVertices.end(), verticesExpected.begin(),
                                   verticesExpected.end()));
            EXPECT_EQ(mesh.allDisplayGroups, all);
            EXPECT_EQ(mesh.visibleDisplayGroups, visible);
            EXPECT_EQ(all, 0xAu);
            EXPECT_EQ(visible, 0x2u) << "polygon 50000 is hidden";
        }
    }
}

TEST(PolyMesh, CullingByViewAndFlags)
{
    TKZMPolyMesh mesh;
    BuildFixtureMesh(mesh, {1.2f, 0, 0, 1.5f, 0, 0, 1.3f, 0.5f, 0, 0.9f, 0, 0, 1.2f, 0.1f, 0},
                     {{{0, 1, 2}}, {{3, 1, 4}}});
    float identity[16];
    KZMMatrix_Identity4x4(identity);
    g_currentViewportMatrix = identity;
    EXPECT_TRUE(mesh.DoCullPolygonInOctreeParsing(0, 0, true, false, false, nullptr, nullptr, false));
    EXPECT_FALSE(mesh.DoCullPolygonInOctreeParsing(1, 0, true, false, false, nullptr, nullptr, false))
        << "it straddles x' = 1.01";
    EXPECT_FALSE(mesh.DoCullPolygonInOctreeParsing(0, 0, true, false, false, nullptr, nullptr, true));
    EXPECT_TRUE(mesh.DoCullUVInOctreeParsing(0, 0, true, false, false, nullptr, nullptr, false));
    EXPECT_FALSE(mesh.DoCullUVInOctreeParsing(3, 0, true, false, false, nullptr, nullptr, false));
    mesh.polygonFlags[1] |= TKZMPolygon_Locked;
    EXPECT_TRUE(mesh.DoCullPolygonInOctreeParsing(1, TKZMPolygon_Locked, false, true, false, nullptr, nullptr, false));
    EXPECT_FALSE(mesh.DoCullPolygonInOctreeParsing(1, TKZMPolygon_Hidden, false, true, false, nullptr, nullptr, false));
    g_currentViewportMatrix = nullptr;
    EXPECT_FALSE(mesh.DoCullPolygonInOctreeParsing(0, 0, true, false, false, nullptr, nullptr, false));
}

TEST(PolyMesh, SymmetricPositionsMirrorOnTheActiveSide)
{
    TKZMPolyMesh mesh;
    BuildFixtureMesh(mesh, {-2, 1, 0, 3, 1, 0, 3, 3, 0}, {{{0, 1, 2}}});
    TVX_Vector3 point;
    mesh.activeSymmetry = 1;
    mesh.GetSymmetricBaseVertex_NewStyle(0, point);
    EXPECT_EQ(point.x, 2.0f);
    EXPECT_EQ(point.y, 1.0f);
    mesh.GetSymmetricBaseVertex_NewStyle(1, point);
    EXPECT_EQ(point.x, 3.0f);
    mesh.activeSymmetry = 2;
    mesh.GetSymmetricBaseVertex_NewStyle(1, point);
    EXPECT_EQ(point.x, -3.0f);
    mesh.GetSymmetricResolvedPolyCentre_NewStyle(0, point);
    EXPECT_FLOAT_EQ(point.x, -4.0f / 3.0f);
    EXPECT_FLOAT_EQ(point.y, 5.0f / 3.0f);
    mesh.activeSymmetry = 0;
    mesh.GetSymmetricBaseVertex_NewStyle(0, point);
    EXPECT_EQ(point.x, -2.0f);
}

// ---- Topology ------------------------------------------------------------------------------------

TEST(PolyMeshTopology, ASingleQuadIsOpenAllRound)
{
    TKZMPolyMesh mesh;
    BuildFixtureMesh(mesh, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {{{0, 1, 2, 3}}});
    ASSERT_EQ(mesh.GetEdgeCount(), 4);
    for (int e = 0; e < 4; ++e) {
        EXPECT_EQ(mesh.GetEdges()[e].polygons[0], 0);
        EXPECT_EQ(mesh.GetEdges()[e].polygons[1], -1);
        EXPECT_EQ(mesh.GetEdgePolygons().GetRowCount(e), 1);
    }
    for (int v = 0; v < 4; ++v) {
        EXPECT_TRUE(mesh.VertexFlags(v) & TKZMVertex_OpenEdge) << v;
        EXPECT_FALSE(mesh.VertexFlags(v) & TKZMVertex_Seam) << v;
    }
}

// Two triangles on the side 1-2; the second uses texture vertices 4 and 5
// there (a seam) or the same ones as the first.
TKZMPolyMesh& TwoTriangles(TKZMPolyMesh& mesh, bool seam)
{
    const std::vector<float> uvs = {0, 0, 1, 0, 0, 1, 1, 1, 2, 0, 2, 1};
    BuildFixtureMesh(mesh, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0},
                     {{{0, 1, 2}, {0, 1, 2}}, {{2, 1, 3}, seam ? std::vector<int>{5, 4, 3} : std::vector<int>{2, 1, 3}}},
                     uvs);
    return mesh;
}

TEST(PolyMeshTopology, TwoTrianglesSharingASideWithTheSameTextureVertices)
{
    TKZMPolyMesh mesh;
    TwoTriangles(mesh, false);
    ASSERT_EQ(mesh.GetEdgeCount(), 6) << "with texture vertices the shared side has two entries";
    const TKZMPolygonEdge* shared = mesh.GetEdgeLookup().Find(1, 2);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->polygons[0], 0);
    EXPECT_EQ(shared->polygons[1], 1);
    EXPECT_EQ(shared->secondLowerVT, shared->firstLowerVT);
    EXPECT_EQ(shared->secondHigherVT, shared->firstHigherVT);
    int sharedEntries = 0;
    for (int e = 0; e < mesh.GetEdgeCount(); ++e) {
        const TKZMPolygonEdge& edge = mesh.GetEdges()[e];
        if (edge.lower == 1 && edge.higher == 2) {
            EXPECT_EQ(edge.polygons[0], sharedEntries == 0 ? 0 : -1);
            EXPECT_EQ(mesh.GetEdgePolygons().GetRowCount(e), 2);
            ++sharedEntries;
        }
    }
    EXPECT_EQ(sharedEntries, 2);
    for (int v = 0; v < 4; ++v) {
        EXPECT_TRUE(mesh.VertexFlags(v) & TKZMVertex_OpenEdge) << v;
        EXPECT_FALSE(mesh.VertexFlags(v) & TKZMVertex_Seam) << v;
    }
}

// Lookups only ever see a pair's first entry: the lookup keeps that one
// alone, while the edge list still has an entry per side (with texture
// vertices) in the order the sides are met.
TEST(PolyMeshTopology, TheLookupKeepsEachPairOnceAndTheListEverySide)
{
    for (bool seam : {false, true}) {
        SCOPED_TRACE(seam);
        TKZMPolyMesh mesh;
        TwoTriangles(mesh, seam);
        EXPECT_EQ(mesh.GetEdgeLookup().GetTotalCount(), 5);
        ASSERT_EQ(mesh.GetEdgeCount(), 6);
        // Row 1 (lower vertex 1): 1-2 of the first triangle, 1-2 again of the
        // second, then 1-3 of the second.
        const TKZMPolygonEdge* edges = mesh.GetEdges();
        int e = 0;
        while (edges[e].lower != 1) ++e;
        EXPECT_EQ(edges[e].higher, 2);
        EXPECT_EQ(edges[e].polygons[1], 1);
        EXPECT_EQ(edges[e + 1].higher, 2);
        EXPECT_EQ(edges[e + 1].firstLowerVT, seam ? 4 : 1);
        EXPECT_EQ(edges[e + 1].firstHigherVT, seam ? 5 : 2);
        EXPECT_EQ(edges[e + 1].secondLowerVT, edges[e + 1].firstLowerVT);
        EXPECT_EQ(edges[e + 1].polygons[0], -1);
        EXPECT_EQ(edges[e + 2].higher, 3);
    }
}

TEST(PolyMeshTopology, AUVSeamKeepsBothSidesAndMarksItsVertices)
{
    TKZMPolyMesh mesh;
    TwoTriangles(mesh, true);
    const TKZMPolygonEdge* shared = mesh.GetEdgeLookup().Find(1, 2);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->firstLowerVT, 1);
    EXPECT_EQ(shared->firstHigherVT, 2);
    EXPECT_EQ(shared->secondLowerVT, 4);
    EXPECT_EQ(shared->secondHigherVT, 5);
    int a = 0, b = 0;
    shared->GetOppositeVTs(a, b, 1, 2, 1, 2);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 5);
    shared->GetOppositeVTs(a, b, 2, 1, 5, 4);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    EXPECT_TRUE(mesh.VertexFlags(1) & TKZMVertex_Seam);
    EXPECT_TRUE(mesh.VertexFlags(2) & TKZMVertex_Seam);
    EXPECT_FALSE(mesh.VertexFlags(0) & TKZMVertex_Seam);
    EXPECT_FALSE(mesh.VertexFlags(3) & TKZMVertex_Seam);
}

TEST(PolyMeshTopology, AClosedCubeHasNoOpenVertexAndEachSideOnce)
{
    TKZMPolyMesh mesh;
    BuildFixtureMesh(mesh, CubePositions(), CubeFaces());
    for (int v = 0; v < 8; ++v) EXPECT_FALSE(mesh.VertexFlags(v) & TKZMVertex_OpenEdge) << v;
    EXPECT_EQ(mesh.GetEdgeCount(), 12) << "without texture vertices every side is entered once";
    for (int e = 0; e < 12; ++e) {
        EXPECT_EQ(mesh.GetEdgePolygons().GetRowCount(e), 2) << e;
        EXPECT_NE(mesh.GetEdges()[e].polygons[1], -1) << e;
    }
    for (int v = 0; v < 8; ++v) EXPECT_FALSE(mesh.VertexFlags(v) & TKZMVertex_Seam);

    mesh.BuildPolygonNeighbors();
    EXPECT_EQ(mesh.polygonNeighbors.GetRowCount(0), 4) << "every face but the opposite one";
    mesh.BuildTVertexPolygons();
    EXPECT_EQ(mesh.textureVertexPolygons.rowCount, 0) << "no texture vertices, no table";

    // A side used by three polygons (a face doubled) still counts as closed.
    TKZMPolyMesh doubled;
    std::vector<FixtureFace> faces = CubeFaces();
    faces.push_back(faces[0]);
    BuildFixtureMesh(doubled, CubePositions(), faces);
    for (int v = 0; v < 8; ++v) EXPECT_FALSE(doubled.VertexFlags(v) & TKZMVertex_OpenEdge) << v;
}

TEST(PolyMeshTopology, FivePolygonsOnOneSideRecordTheFirstFour)
{
    TKZMPolyMesh mesh;
    std::vector<float> positions = {0, 0, 0, 1, 0, 0};
    std::vector<FixtureFace> faces;
    for (int i = 0; i < 5; ++i) {
        positions.insert(positions.end(), {0.5f, std::cos(i * 1.2f), std::sin(i * 1.2f)});
        faces.push_back({{0, 1, 2 + i}});
    }
    BuildFixtureMesh(mesh, positions, faces);
    const TKZMPolygonEdge* side = mesh.GetEdgeLookup().Find(0, 1);
    ASSERT_NE(side, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(side->polygons[i], i);
    int e = 0;
    while (mesh.GetEdges()[e].lower != 0 || mesh.GetEdges()[e].higher != 1) ++e;
    EXPECT_EQ(mesh.GetEdgePolygons().GetRowCount(e), 5) << "the edge's own table lists every polygon";
}

TEST(PolyMeshTopology, AFanCentreWithManySidesFindsEachSideFirstEntry)
{
    // Vertex 0 has more sides than a row is searched in line for.
    TKZMPolyMesh mesh;
    const int triangles = 50;
    std::vector<float> positions = {0, 0, 0};
    std::vector<float> uvs = {0.5f, 0.5f};
    std::vector<FixtureFace> faces;
    for (int k = 0; k <= triangles; ++k) {
        positions.insert(positions.end(), {std::cos(k * 0.1f), std::sin(k * 0.1f), 0});
        uvs.insert(uvs.end(), {std::cos(k * 0.1f), std::sin(k * 0.1f)});
    }
    for (int k = 1; k <= triangles; ++k) faces.push_back({{0, k, k + 1}, {0, k, k + 1}});
    BuildFixtureMesh(mesh, positions, faces, uvs);
    for (int k = 1; k <= triangles + 1; ++k) {
        SCOPED_TRACE(k);
        const TKZMPolygonEdge* spoke = mesh.GetEdgeLookup().Find(0, k);
        ASSERT_NE(spoke, nullptr);
        EXPECT_EQ(spoke->polygons[0], k == 1 ? 0 : k - 2);
        EXPECT_EQ(spoke->polygons[1], k == 1 || k == triangles + 1 ? -1 : k - 1);
    }
    EXPECT_EQ(mesh.GetEdgeCount(), 3 * triangles) << "one entry per polygon side with texture vertices";
    EXPECT_TRUE(mesh.VertexFlags(0) & TKZMVertex_OpenEdge);
    EXPECT_FALSE(mesh.VertexFlags(0) & TKZMVertex_Seam);
}

TEST(PolyMeshTopology, ADegenerateSideMakesNoEntry)
{
    TKZMPolyMesh mesh;
    BuildFixtureMesh(mesh, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {{{0, 1, 1, 2}}});
    EXPECT_EQ(mesh.GetEdgeCount(), 3);
    EXPECT_EQ(mesh.GetEdgeLookup().Find(1, 1), nullptr);
}

TEST(PolyMeshTopology, WeldingCoincidentVerticesClosesASeam)
{
    // Two body parts that meet along x = 1 with vertices of their own.
    TKZMPolyMesh mesh;
    BuildFixtureMesh(mesh,
                     {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 2, 0, 0, 2, 1, 0, 1.0000001f, 1, 0, 5, 5, 5},
                     {{{0, 1, 2, 3}}, {{4, 5, 6, 7}}});
    EXPECT_TRUE(mesh.VertexFlags(1) & TKZMVertex_OpenEdge);
    EXPECT_EQ(mesh.WeldCoincidentVertices(1e-4f), 2);
    EXPECT_TRUE(mesh.welded);
    EXPECT_EQ(mesh.WeldTarget(4), 1);
    EXPECT_EQ(mesh.WeldTarget(7), 2);
    EXPECT_EQ(mesh.WeldTarget(8), 8);
    EXPECT_EQ(mesh.vGetPolyV(1, 0), 1);
    EXPECT_EQ(mesh.vGetPolyVN(1, 0), 4);
    const TKZMPolygonEdge* seam = mesh.GetEdgeLookup().Find(1, 2);
    ASSERT_NE(seam, nullptr);
    EXPECT_EQ(seam->polygons[1], 1) << "both parts now share the seam";
    EXPECT_EQ(mesh.GetVertexPolygonCount(1), 2);
    mesh.Unweld();
    EXPECT_EQ(mesh.vGetPolyV(1, 0), 4);
    EXPECT_EQ(mesh.GetEdgeLookup().Find(1, 2)->polygons[1], -1);
}

TEST(PolyMeshTopology, WeldedVerticesJoinTheirTargetsSides)
{
    // Two quads whose touching sides use different vertices; welded, the
    // seam closes and its side is shared.
    TKZMPolyMesh mesh;
    BuildFixtureMesh(mesh, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0},
                     {{{0, 1, 2, 3}}, {{4, 5, 6, 7}}});
    EXPECT_EQ(mesh.GetEdgeCount(), 8);
    mesh.vertexInfo[4].weldTarget = 1;
    mesh.vertexInfo[7].weldTarget = 2;
    mesh.welded = true;
    mesh.BuildVertexPolygons();
    mesh.BuildPolygonEdges();
    mesh.CalculateOpenEdges();
    EXPECT_EQ(mesh.GetEdgeCount(), 7);
    const TKZMPolygonEdge* joined = mesh.GetEdgeLookup().Find(1, 2);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->polygons[1], 1);
    EXPECT_EQ(mesh.GetVertexPolygonCount(4), 0) << "a welded vertex has no polygons of its own";
    EXPECT_TRUE(mesh.VertexFlags(1) & TKZMVertex_OpenEdge) << "still on the outline";
    mesh.BuildPolygonNeighbors();
    EXPECT_EQ(mesh.polygonNeighbors.GetRowCount(0), 1);
}

}  // namespace

namespace {

TEST(PolyMesh, MaterialLookupsAndMapClearing)
{
    TKZMPolyMesh mesh;
    for (const char* name : {"Skin", "skin", "Eyes"}) AddMaterial(mesh, name);
    EXPECT_EQ(mesh.FindMaterial("skin"), mesh.materials->Item(1)) << "exact case";
    EXPECT_EQ(mesh.FindMaterial("SKIN"), nullptr);
    EXPECT_EQ(mesh.FindMaterialIndex("SKIN"), 0) << "first match ignoring case";
    EXPECT_EQ(mesh.FindMaterialIndex("Hair"), -1);
    TKZMMaterial& eyes = *mesh.materials->Get(2);
    BoundMaps maps;
    eyes.GetChannelFromName("Color")->SetMapFileName("eyes.png");
    maps.Bind(eyes, "Bump", "bump");
    maps.Bind(eyes, "Glossy", "gloss");
    mesh.ClearAllMaps();
    for (int c = 0; c < eyes.GetChannelCount(); ++c) {
        SCOPED_TRACE(eyes.GetChannel(c)->GetName());
        EXPECT_STREQ(eyes.GetChannel(c)->GetMapFileName(), "");
        EXPECT_EQ(eyes.GetChannel(c)->GetMapID(), 0u);
    }
}

TEST(PolyMesh, PolygonStatisticsAndTextureVertexTable)
{
    TKZMPolyMesh mesh;
    TwoTriangles(mesh, true);
    EXPECT_EQ(mesh.GetLargestPointsPerPolygon(), 3);
    // Set bits of the vertex indices 0, 1, 2 and 2, 1, 3.
    EXPECT_EQ(mesh.GetPolygonChecksum(), 0 + 1 + 1 + 1 + 1 + 2);
    mesh.BuildTVertexPolygons();
    ASSERT_EQ(mesh.textureVertexPolygons.rowCount, 6);
    EXPECT_EQ(mesh.textureVertexPolygons.GetRowCount(1), 1);
    EXPECT_EQ(mesh.textureVertexPolygons.GetRowCount(4), 1);
    EXPECT_EQ(mesh.textureVertexPolygons.rows[4][1], 1);
    mesh.BuildPolygonNeighbors();
    EXPECT_EQ(mesh.polygonNeighbors.GetRowCount(0), 1);
    mesh.CleanAllSupplementaryStructures();
    EXPECT_EQ(mesh.textureVertexPolygons.rowCount, 0);
    EXPECT_EQ(mesh.polygonNeighbors.rowCount, 0);
    TKZMPolyMesh empty;
    EXPECT_EQ(empty.GetLargestPointsPerPolygon(), 0);
}

TEST(PolyMesh, OneGroupAndHidingPolygonsOutsideTheGroups)
{
    TKZMPolyMesh mesh;
    GroupMesh(mesh, "hip lThigh");
    mesh.MakeOneGroup();
    ASSERT_EQ(mesh.groups->Count(), 1);
    EXPECT_STREQ(mesh.groups->Item(0)->GetName(), "");
    for (int p = 0; p < 3; ++p) EXPECT_EQ(mesh.GetPolygon(p).group, 0);

    TKZMPolyMesh other;
    GroupMesh(other, "hip lThigh");
    other.groups->GetGroup(0)->CreateVertexMap(1);
    other.groups->GetGroup(0)->SetVertexMap(0, 0);  // only polygon 0 touches vertex 0
    other.groups->GetGroup(1)->CreateVertexMap(0);
    other.groups->GetGroup(2)->CreateVertexMap(0);
    other.HideAllPolygonsWithoutWeightMaps(false);
    EXPECT_FALSE(other.IsPolyHidden(0));
    EXPECT_TRUE(other.IsPolyHidden(1));
    EXPECT_TRUE(other.IsPolyHidden(2));
    EXPECT_EQ(other.visiblePolygons, TKZMLargeVector<int32_t>{0});
    other.HideAllPolygonsWithoutWeightMaps(true);
    EXPECT_TRUE(other.IsPolyHidden(0)) << "the first group's map is skipped";
}

TEST(PolyMesh, TheOctreeIsBuiltOrItsBoundsRecomputed)
{
    TKZMPolyMesh mesh;
    BuildFixtureMesh(mesh, CubePositions(), CubeFaces());
    EXPECT_FALSE(mesh.IsOctreeValid());
    mesh.OctreeBoundsChanged();
    ASSERT_TRUE(mesh.IsOctreeValid());
    // Sized, a polygon mesh subdivides to the ideal depth (a new root, 2).
    EXPECT_EQ(mesh.GetMaxOctreeDepth(), TVX_MeshRoot::GetIdealOctreeDepth());
    EXPECT_EQ(mesh.GetMaxOctreeDepth(), 4);
    EXPECT_FLOAT_EQ(mesh.GetOctree()->vertexBoundsMax[0], 1.0f + 0.0001f * mesh.boundsDiagonal);
    mesh.resolvedVertices.Element(7)[0] = 3.0f;
    mesh.OctreeBoundsChanged();
    EXPECT_GT(mesh.GetOctree()->vertexBoundsMax[0], 3.0f);
}

}  // namespace

namespace {

// A bumpy grid with texture seams: large enough for the passes to be split
// over the worker pool, creased enough for many split normals. With
// `triangles` its first quad is cut into two triangles, the second one last.
void BumpyGrid(TKZMPolyMesh& mesh, int n, bool triangles = false)
{
    std::vector<float> positions, uvs;
    std::vector<FixtureFace> faces;
    uint32_t state = 7;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            positions.insert(positions.end(), {float(i), float(j), next() * 4.0f});
            uvs.insert(uvs.end(), {float(i) / n, float(j) / n});
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            // Every seventh quad uses its own copy of a texture vertex: seams.
            const int t = (i * j) % 7 == 3 ? (a + 1) % ((n + 1) * (n + 1)) : a;
            faces.push_back({{a, a + 1, a + n + 2, a + n + 1}, {t, a + 1, a + n + 2, a + n + 1}, -1, -1});
        }
    if (triangles) {
        faces.push_back({{0, n + 2, n + 1}, {0, n + 2, n + 1}, -1, -1});
        faces[0] = {{0, 1, n + 2}, {0, 1, n + 2}, -1, -1};
    }
    BuildFixtureMesh(mesh, positions, faces, uvs);
}

// The split normals as one pass over the vertices in order would make them.
TEST(PolyMesh, SplitNormalsMatchTheOnePassDefinition)
{
    TKZMPolyMesh mesh;
    BumpyGrid(mesh, 60);
    const int vertexCount = mesh.GetVertexCount();
    const float threshold = static_cast<float>(std::cos(89.0 * M_PI / 180.0));
    std::vector<float> map(mesh.vertexNormals.data, mesh.vertexNormals.data + vertexCount * 3);
    std::vector<std::vector<int>> corner(static_cast<size_t>(mesh.GetPolygonCount()), std::vector<int>(4));
    for (int p = 0; p < mesh.GetPolygonCount(); ++p)
        for (int c = 0; c < 4; ++c) corner[static_cast<size_t>(p)][static_cast<size_t>(c)] = mesh.vGetPolyV(p, c);
    int nextFree = vertexCount;
    for (int v = 0; v < vertexCount; ++v) {
        const int n = mesh.GetVertexPolygonCount(v);
        const int32_t* around = mesh.GetVertexPolygons(v);
        std::vector<bool> done(static_cast<size_t>(n), false);
        for (int i = 0; i < n; ++i) {
            if (done[static_cast<size_t>(i)]) continue;
            const float* seed = mesh.polygonNormals.Element(around[i]);
            float sum[3] = {seed[0], seed[1], seed[2]};
            std::vector<int> group = {i};
            for (int j = i + 1; j < n; ++j) {
                const float* other = mesh.polygonNormals.Element(around[j]);
                if (done[static_cast<size_t>(j)] || other[0] * seed[0] + other[1] * seed[1] + other[2] * seed[2] <= threshold)
                    continue;
                group.push_back(j);
                for (int axis = 0; axis < 3; ++axis) sum[axis] += other[axis];
            }
            if (group.size() > 1) {
                const float scale = 1.0f / std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
                for (float& component : sum) component *= scale;
            }
            const int entry = i == 0 ? v : nextFree++;
            if (entry >= static_cast<int>(map.size() / 3)) map.resize(static_cast<size_t>(entry + 1) * 3);
            std::copy(sum, sum + 3, map.begin() + entry * 3);
            for (int k : group) {
                done[static_cast<size_t>(k)] = true;
                const int p = around[k];
                for (int c = 0; c < 4; ++c)
                    if (mesh.vGetPolyV(p, c) == v) corner[static_cast<size_t>(p)][static_cast<size_t>(c)] = entry;
            }
        }
    }
    ASSERT_GT(nextFree, vertexCount + 100) << "the grid must crease";
    ASSERT_EQ(mesh.splitNormals.count, nextFree);
    for (int e = 0; e < nextFree * 3; ++e) ASSERT_EQ(mesh.splitNormals.data[e], map[static_cast<size_t>(e)]) << e;
    for (int p = 0; p < mesh.GetPolygonCount(); ++p)
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(mesh.vGetDiscontinuousPolyVN(p, c), corner[static_cast<size_t>(p)][static_cast<size_t>(c)]);
}

// ---- The after-build passes against plain definitions ------------------------------------

// Scaled by 1 / sqrt of the squared length, in floats; a zero sum stays zero.
void ReferenceNormalise(float* v)
{
    const float lengthSquared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (!(lengthSquared > 0.0f)) return;
    const float reciprocal = 1.0f / std::sqrt(lengthSquared);
    for (int axis = 0; axis < 3; ++axis) v[axis] *= reciprocal;
}

// What the table, the normals, the split normals and the edge bits must be,
// from the corners, positions and hidden bits alone, one element after the
// other. Polygons outside `visible` keep `oldPolygonNormals`, vertices of no
// visible polygon `oldVertexNormals` (also as their split entries).
struct AfterBuildReference {
    std::vector<std::vector<std::pair<int, int>>> around;  // per vertex: (polygon, corner) in polygon order
    std::vector<float> polygonNormals, vertexNormals, splitNormals;
    std::vector<std::vector<int>> splitEntry;  // per polygon and corner
    std::vector<uint32_t> edgeBits;            // per vertex: open-edge and seam bits

    // `order`: the vertices in the order whose split normals are appended
    // (the visible list); null for index order.
    AfterBuildReference(const TKZMPolyMesh& mesh, const std::vector<float>& oldPolygonNormals,
                        const std::vector<float>& oldVertexNormals, float angle,
                        const std::vector<int32_t>* order = nullptr)
    {
        const int vertexCount = mesh.GetVertexCount(), polygonCount = mesh.GetPolygonCount();
        around.resize(static_cast<size_t>(vertexCount));
        splitEntry.resize(static_cast<size_t>(polygonCount));
        std::vector<bool> shown(static_cast<size_t>(vertexCount), false);
        std::map<std::pair<int, int>, int> sides;  // sides per vertex pair
        for (int p = 0; p < polygonCount; ++p) {
            const TKZMPolygon& polygon = mesh.GetPolygon(p);
            for (int c = 0; c < polygon.count; ++c) {
                const int v = polygon.points[c].v, next = polygon.points[(c + 1) % polygon.count].v;
                around[static_cast<size_t>(v)].emplace_back(p, c);
                splitEntry[static_cast<size_t>(p)].push_back(v);
                if (!mesh.IsPolyHidden(p)) shown[static_cast<size_t>(v)] = true;
                ++sides[{std::min(v, next), std::max(v, next)}];
            }
        }
        polygonNormals = oldPolygonNormals;
        const float* positions = mesh.resolvedVertices.data;
        for (int p = 0; p < polygonCount; ++p) {
            if (mesh.IsPolyHidden(p)) continue;
            const TKZMPolygon& polygon = mesh.GetPolygon(p);
            const float* a = positions + polygon.points[0].v * 3;
            float sum[3] = {0.0f, 0.0f, 0.0f};
            for (int i = 0; i + 2 < polygon.count; ++i) {
                const float* b = positions + polygon.points[i + 1].v * 3;
                const float* c = positions + polygon.points[i + 2].v * 3;
                const float e[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
                const float f[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
                sum[0] += e[1] * f[2] - e[2] * f[1];
                sum[1] += e[2] * f[0] - e[0] * f[2];
                sum[2] += e[0] * f[1] - e[1] * f[0];
            }
            ReferenceNormalise(sum);
            std::copy(sum, sum + 3, polygonNormals.begin() + p * 3);
        }
        vertexNormals = oldVertexNormals;
        edgeBits.assign(static_cast<size_t>(vertexCount), 0);
        for (int v = 0; v < vertexCount; ++v) {
            std::vector<int> textures;
            for (auto [p, c] : around[static_cast<size_t>(v)]) {
                const TKZMPolygon& polygon = mesh.GetPolygon(p);
                const int before = polygon.points[(c + polygon.count - 1) % polygon.count].v;
                const int after = polygon.points[(c + 1) % polygon.count].v;
                if (sides[{std::min(v, before), std::max(v, before)}] < 2 || sides[{std::min(v, after), std::max(v, after)}] < 2)
                    edgeBits[static_cast<size_t>(v)] |= TKZMVertex_OpenEdge;
                textures.push_back(polygon.points[c].vt);
            }
            if (std::count(textures.begin(), textures.end(), textures.empty() ? 0 : textures[0]) != std::ssize(textures))
                edgeBits[static_cast<size_t>(v)] |= TKZMVertex_Seam;
            if (!shown[static_cast<size_t>(v)]) continue;
            float sum[3] = {0.0f, 0.0f, 0.0f};
            for (auto [p, c] : around[static_cast<size_t>(v)])
                for (int axis = 0; axis < 3; ++axis) sum[axis] += polygonNormals[static_cast<size_t>(p) * 3 + axis];
            ReferenceNormalise(sum);
            std::copy(sum, sum + 3, vertexNormals.begin() + v * 3);
        }
        // Split normals: in vertex order, each polygon not yet grouped seeds
        // a group of the later ones within the angle of it.
        const float threshold = static_cast<float>(std::cos(angle * M_PI / 180.0));
        splitNormals = vertexNormals;
        for (int i = 0; i < vertexCount; ++i) {
            const int v = order ? (*order)[static_cast<size_t>(i)] : i;
            if (!shown[static_cast<size_t>(v)]) continue;
            const auto& list = around[static_cast<size_t>(v)];
            std::vector<int> groupOf(list.size(), -1);
            for (size_t i = 0, groups = 0; i < list.size(); ++i) {
                if (groupOf[i] >= 0) continue;
                const float* seed = &polygonNormals[static_cast<size_t>(list[i].first) * 3];
                float sum[3] = {seed[0], seed[1], seed[2]};
                int members = 1;
                for (size_t j = i + 1; j < list.size(); ++j) {
                    const float* other = &polygonNormals[static_cast<size_t>(list[j].first) * 3];
                    if (groupOf[j] >= 0 || other[0] * seed[0] + other[1] * seed[1] + other[2] * seed[2] <= threshold)
                        continue;
                    groupOf[j] = static_cast<int>(groups);
                    for (int axis = 0; axis < 3; ++axis) sum[axis] += other[axis];
                    ++members;
                }
                if (members > 1) ReferenceNormalise(sum);
                const int entry = groups++ == 0 ? v : static_cast<int>(splitNormals.size() / 3);
                if (entry != v) splitNormals.resize(splitNormals.size() + 3);
                std::copy(sum, sum + 3, splitNormals.begin() + entry * 3);
                groupOf[i] = static_cast<int>(groups - 1);
                for (size_t k = 0; k < list.size(); ++k)
                    if (groupOf[k] == static_cast<int>(groups - 1))
                        for (int c = 0; c < mesh.GetPolygon(list[k].first).count; ++c)
                            if (mesh.GetPolygon(list[k].first).points[c].v == v)
                                splitEntry[static_cast<size_t>(list[k].first)][static_cast<size_t>(c)] = entry;
            }
        }
    }

    // Compares bit for bit (memcmp: the sign of a zero counts too).
    void Expect(TKZMPolyMesh& mesh) const
    {
        auto same = [](const float* data, int count, const std::vector<float>& expected) {
            return static_cast<size_t>(count) * 3 == expected.size() &&
                   std::memcmp(data, expected.data(), expected.size() * sizeof(float)) == 0;
        };
        EXPECT_TRUE(same(mesh.polygonNormals.data, mesh.polygonNormals.count, polygonNormals));
        EXPECT_TRUE(same(mesh.vertexNormals.data, mesh.vertexNormals.count, vertexNormals));
        EXPECT_TRUE(same(mesh.splitNormals.data, mesh.splitNormals.count, splitNormals));
        for (int v = 0; v < mesh.GetVertexCount(); ++v) {
            const auto& list = around[static_cast<size_t>(v)];
            ASSERT_EQ(mesh.GetVertexPolygonCount(v), std::ssize(list)) << v;
            for (size_t k = 0; k < list.size(); ++k) {
                ASSERT_EQ(mesh.GetVertexPolygons(v)[k], list[k].first) << v;
                ASSERT_EQ(mesh.GetVertexPolygonCorners(v)[k], list[k].second) << v;
            }
            ASSERT_EQ(mesh.VertexFlags(v) & (TKZMVertex_OpenEdge | TKZMVertex_Seam), edgeBits[static_cast<size_t>(v)]) << v;
        }
        for (int p = 0; p < mesh.GetPolygonCount(); ++p)
            for (int c = 0; c < mesh.GetPolygon(p).count; ++c)
                ASSERT_EQ(mesh.vGetDiscontinuousPolyVN(p, c), splitEntry[static_cast<size_t>(p)][static_cast<size_t>(c)])
                    << p << " " << c;
    }
};

std::vector<float> Floats(const TVX_VertexMap3D& map) { return {map.data, map.data + map.count * 3}; }

// The after-build sequence and a later visible-only pass, on 1, 2 and 8
// slots, each against the plain definitions: the vertex-to-polygons table,
// the open-edge and seam bits, polygon, vertex and split normals and every
// corner's split entry. The later pass hides polygons (a block of them
// hides whole vertices), moves the points and narrows the smoothing angle.
TEST(PolyMesh, AfterBuildAndVisiblePassesMatchPlainDefinitions)
{
    for (int slots : {1, 2, 8}) {
        SCOPED_TRACE(slots);
        ScopedPool pool(slots);
        TKZMPolyMesh mesh;
        BumpyGrid(mesh, 60, true);
        // Zeroed maps before the build: the first pass keeps nothing old.
        const std::vector<float> zeroPolygons(static_cast<size_t>(mesh.GetPolygonCount()) * 3, 0.0f);
        const std::vector<float> zeroVertices(static_cast<size_t>(mesh.GetVertexCount()) * 3, 0.0f);
        {
            SCOPED_TRACE("after build");
            AfterBuildReference(mesh, zeroPolygons, zeroVertices, mesh.GetMaxSmoothingAngle()).Expect(mesh);
        }
        for (int p = 0; p < mesh.GetPolygonCount(); ++p)
            if (p % 5 == 2 || (p >= 1200 && p < 1400)) mesh.polygonFlags[static_cast<size_t>(p)] |= TKZMPolygon_Hidden;
        for (int e = 0; e < mesh.resolvedVertices.count * 3; e += 3) mesh.resolvedVertices.data[e + 2] *= -1.5f;
        const std::vector<float> oldPolygons = Floats(mesh.polygonNormals), oldVertices = Floats(mesh.vertexNormals);
        mesh.SetMaxSmoothingAngle(60.0f);
        mesh.InvalidateVisibleLookups();
        mesh.RecalculateNormals(true);
        SCOPED_TRACE("visible only");
        AfterBuildReference(mesh, oldPolygons, oldVertices, 60.0f).Expect(mesh);
    }
}

// A visible-only pass after the octree has reordered the visible lists
// (nothing hidden: the lists hold every polygon and vertex, shuffled), on 1,
// 2 and 8 slots: the same normals as the plain definitions, the appended
// split normals numbered in the order of the visible vertex list.
TEST(PolyMesh, AVisiblePassOverListsTheOctreeReorderedMatchesPlainDefinitions)
{
    for (int slots : {1, 2, 8}) {
        SCOPED_TRACE(slots);
        ScopedPool pool(slots);
        TKZMPolyMesh mesh;
        BumpyGrid(mesh, 60, true);
        mesh.BuildOctree();
        const std::vector<int32_t> order(mesh.visibleVertices.begin(), mesh.visibleVertices.end());
        ASSERT_EQ(std::ssize(order), mesh.GetVertexCount());
        ASSERT_EQ(std::ssize(mesh.visiblePolygons), mesh.GetPolygonCount());
        ASSERT_FALSE(std::is_sorted(order.begin(), order.end()));
        ASSERT_FALSE(std::is_sorted(mesh.visiblePolygons.begin(), mesh.visiblePolygons.end()));
        for (int e = 0; e < mesh.resolvedVertices.count * 3; e += 3) mesh.resolvedVertices.data[e + 2] *= -1.5f;
        const std::vector<float> oldPolygons = Floats(mesh.polygonNormals), oldVertices = Floats(mesh.vertexNormals);
        mesh.SetMaxSmoothingAngle(60.0f);
        mesh.RecalculateNormals(true);
        EXPECT_TRUE(std::equal(order.begin(), order.end(), mesh.visibleVertices.begin()));
        AfterBuildReference(mesh, oldPolygons, oldVertices, 60.0f, &order).Expect(mesh);
        ASSERT_GT(mesh.splitNormals.count, mesh.GetVertexCount() + 100) << "the grid must crease";
    }
}

// Making the split normals the vertex normals again (every chisel stroke
// does it) touches only the corners the last split pass pointed away from
// their vertices while nothing else changed the corners; a change of
// corners, of weld targets or one vertex's own split must still reach every
// corner. A flat 3 x 3 grid (one smoothing group everywhere) beside a cube
// (three at every corner): after each step every corner's entry is the plain
// definition, its vertex under the weld rule (or after a split, the entries
// of the one-pass definition), on 1 and 8 slots.
TEST(PolyMesh, SharedSplitNormalsGiveEveryCornerItsVertexAfterEachChange)
{
    std::vector<float> positions;
    std::vector<FixtureFace> faces;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) positions.insert(positions.end(), {float(i), float(j), 0.0f});
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) faces.push_back({{j * 4 + i, j * 4 + i + 1, j * 4 + i + 5, j * 4 + i + 4}});
    const std::vector<float> cube = CubePositions();
    for (size_t k = 0; k < cube.size(); ++k) positions.push_back(cube[k] + (k % 3 == 0 ? 10.0f : 0.0f));
    for (FixtureFace face : CubeFaces()) {
        for (int& v : face.v) v += 16;
        faces.push_back(face);
    }
    const auto expectVertices = [](const TKZMPolyMesh& mesh, const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(mesh.splitNormals.data, mesh.vertexNormals.data);
        for (int p = 0; p < mesh.GetPolygonCount(); ++p)
            for (int c = 0; c < mesh.vGetPolyN(p); ++c)
                ASSERT_EQ(mesh.vGetDiscontinuousPolyVN(p, c), mesh.vGetPolyV(p, c)) << p << " " << c;
    };
    const auto split = [](TKZMPolyMesh& mesh, const char* step) {
        SCOPED_TRACE(step);
        mesh.RecalculateNormals(false);
        AfterBuildReference(mesh, Floats(mesh.polygonNormals), Floats(mesh.vertexNormals), 89.0f).Expect(mesh);
        ASSERT_EQ(mesh.splitNormals.count, 40) << "the cube's corners have entries of their own";
    };
    for (int slots : {1, 8}) {
        SCOPED_TRACE(slots);
        ScopedPool pool(slots);
        TKZMPolyMesh mesh;
        BuildFixtureMesh(mesh, positions, faces);
        mesh.MakeDiscontinuousNormalsSameAsVNormals();
        expectVertices(mesh, "after the build's split");
        split(mesh, "split again");
        mesh.MakeDiscontinuousNormalsSameAsVNormals();
        expectVertices(mesh, "shared again");

        // A grid corner moves to another vertex, the table rebuilt as an edit does.
        split(mesh, "before the corner moves");
        mesh.GetPolygon(4).points[0].v = 0;
        mesh.BuildVertexPolygons();
        mesh.MakeDiscontinuousNormalsSameAsVNormals();
        expectVertices(mesh, "a corner moved");
        mesh.GetPolygon(4).points[0].v = 5;
        mesh.BuildVertexPolygons();

        // A grid vertex welded to another.
        split(mesh, "before the weld");
        std::vector<int32_t> targets(static_cast<size_t>(mesh.GetVertexCount()));
        for (int v = 0; v < mesh.GetVertexCount(); ++v) targets[static_cast<size_t>(v)] = v == 6 ? 5 : v;
        mesh.WeldToTargets(targets);
        mesh.MakeDiscontinuousNormalsSameAsVNormals();
        expectVertices(mesh, "welded");
        mesh.Unweld();
        mesh.CalculateOpenEdges();  // the weld's seam bit goes (the reference checks the bits too)

        // One cube vertex split on its own while the others share.
        split(mesh, "unwelded");
        mesh.SetMaxSmoothingAngle(180.0f);
        mesh.RecalculateNormals(false);
        expectVertices(mesh, "above the smoothing limit");
        const float threshold = std::cos(89.0f * static_cast<float>(M_PI) / 180.0f);
        ASSERT_EQ(mesh.RecalculateDiscontinuousVertexNormal(16, threshold, mesh.GetVertexCount()), mesh.GetVertexCount() + 2);
        ASSERT_GE(mesh.vGetDiscontinuousPolyVN(mesh.GetVertexPolygons(16)[1], mesh.GetVertexPolygonCorners(16)[1]), 24);
        mesh.MakeDiscontinuousNormalsSameAsVNormals();
        expectVertices(mesh, "one vertex split");
    }
}

// A polygon of more corners than the passes' corner buffers (a cap of 100
// corners on a bumpy disc, beside a fan of triangles on its rim) takes the
// same table and normals.
// The visible lists and display-group unions of a figure-sized mesh (several
// slices of the pool's passes) on 1, 2 and 8 slots, against one pass in
// index order: visible polygons material by material (-1 first), each
// material's in index order, or all in index order when a visible polygon
// names no material of the list; visible vertices (those of a visible
// polygon) ascending.
TEST(PolyMesh, VisibleListsOfAFigureMatchOnePassInIndexOrder)
{
    for (const bool strayMaterial : {false, true})
        for (int slots : {1, 2, 8}) {
            SCOPED_TRACE(testing::Message() << (strayMaterial ? "a stray material" : "listed materials") << ", "
                                            << slots << " slots");
            ScopedPool pool(slots);
            TKZMPolyMesh mesh;
            for (const char* name : {"a", "b", "c", "d", "e"}) AddMaterial(mesh, name);
            BumpyGrid(mesh, 200);
            const int polygonCount = mesh.GetPolygonCount();
            const int vertexCount = mesh.GetVertexCount();
            for (int p = 0; p < polygonCount; ++p) {
                TKZMPolygon& polygon = mesh.GetPolygon(p);
                polygon.material = static_cast<int>((static_cast<uint32_t>(p) * 2654435761u >> 9) % 6) - 1;
                polygon.displayGroupFlags = p % 11 == 0 ? 1u << (p % 13) : 0u;
                // Scattered polygons and a block that hides whole vertices.
                if (p % 5 == 2 || (p >= 20000 && p < 20600)) mesh.polygonFlags[static_cast<size_t>(p)] |= TKZMPolygon_Hidden;
            }
            mesh.GetPolygon(20300).displayGroupFlags = 1u << 30;  // hidden only: in the union of all alone
            if (strayMaterial) mesh.GetPolygon(39000).material = 5;

            std::vector<std::vector<int32_t>> byMaterial(7);
            std::vector<int32_t> inOrder;
            std::vector<bool> shown(static_cast<size_t>(vertexCount), false);
            uint32_t all = 0, visible = 0;
            bool stray = false;
            for (int p = 0; p < polygonCount; ++p) {
                const TKZMPolygon& polygon = mesh.GetPolygon(p);
                all |= polygon.displayGroupFlags;
                if (mesh.IsPolyHidden(p)) continue;
                visible |= polygon.displayGroupFlags;
                inOrder.push_back(p);
                if (polygon.material < -1 || polygon.material >= 5)
                    stray = true;
                else
                    byMaterial[static_cast<size_t>(polygon.material + 1)].push_back(p);
                for (int c = 0; c < polygon.count; ++c) shown[static_cast<size_t>(polygon.points[c].v)] = true;
            }
            ASSERT_EQ(stray, strayMaterial);
            std::vector<int32_t> expected;
            if (stray)
                expected = inOrder;
            else
                for (const auto& row : byMaterial) expected.insert(expected.end(), row.begin(), row.end());
            std::vector<int32_t> expectedVertices;
            for (int v = 0; v < vertexCount; ++v)
                if (shown[static_cast<size_t>(v)]) expectedVertices.push_back(v);
            ASSERT_LT(expectedVertices.size(), static_cast<size_t>(vertexCount)) << "the block must hide vertices";

            mesh.InvalidateVisibleLookups();
            mesh.BuildVisiblePolygons(false);
            EXPECT_TRUE(std::equal(mesh.visiblePolygons.begin(), mesh.visiblePolygons.end(), expected.begin(),
                                   expected.end()));
            EXPECT_TRUE(std::equal(mesh.visibleVertices.begin(), mesh.visibleVertices.end(), expectedVertices.begin(),
                                   expectedVertices.end()));
            for (int v = 0; v < vertexCount; ++v)
                ASSERT_EQ((mesh.VertexFlags(v) & TKZMVertex_Hidden) != 0, !shown[static_cast<size_t>(v)]) << v;
            EXPECT_EQ(mesh.allDisplayGroups, all);
            EXPECT_EQ(mesh.visibleDisplayGroups, visible);
            EXPECT_NE(all, visible);
        }
}

// The group vertex maps of a figure-sized mesh (several slices of the pool's
// passes, polygons of a group in scattered runs, some in no group or a group
// outside the list) on 1, 2 and 8 slots, against the plain definition: each
// group's vertices ascending and once; an entry is ignored when an earlier
// group (list order) or an earlier entry of its own map holds its vertex, and
// the vertices of any map are marked. A compound group keeps the map it had
// (unordered, with repeats and a vertex outside the mesh); it lends its
// polygons to the two groups it names.
TEST(PolyMesh, GroupVertexMapsOfAFigureMatchThePlainDefinition)
{
    for (int slots : {1, 2, 8}) {
        SCOPED_TRACE(testing::Message() << slots << " slots");
        ScopedPool pool(slots);
        TKZMPolyMesh mesh;
        constexpr int kGroups = 12;
        for (int g = 0; g < kGroups; ++g) AddMeshGroup(mesh, ("part" + std::to_string(g)).c_str());
        TKZMGroup2* compound = AddMeshGroup(mesh, "part3 part7");
        BumpyGrid(mesh, 200);
        const int polygonCount = mesh.GetPolygonCount();
        const int vertexCount = mesh.GetVertexCount();
        // Vertex 11708 (row 58) lies only on polygons of no group: the kept
        // map's repeat of it is ignored for the repeat alone.
        const std::vector<int> kept = {11708, 12, 11708, vertexCount + 4, 12, 7, 30499};
        compound->CreateVertexMap(static_cast<int>(kept.size()));
        for (size_t i = 0; i < kept.size(); ++i) compound->SetVertexMap(static_cast<int>(i), kept[i]);
        for (int p = 0; p < polygonCount; ++p) {
            const int run = p / 700;
            mesh.GetPolygon(p).group = run % 17 == 16   ? -1
                                       : run % 19 == 18 ? kGroups + 3
                                       : run % 23 == 22 ? kGroups
                                                        : (run * 5) % kGroups;
        }
        std::vector<std::vector<int>> expected(kGroups + 1);
        for (int p = 0; p < polygonCount; ++p) {
            const TKZMPolygon& polygon = mesh.GetPolygon(p);
            if (polygon.group < 0 || polygon.group > kGroups) continue;
            for (int c = 0; c < polygon.count; ++c)
                for (int g : polygon.group == kGroups ? std::vector<int>{3, 7} : std::vector<int>{polygon.group})
                    expected[static_cast<size_t>(g)].push_back(polygon.points[c].v);
        }
        for (int g = 0; g < kGroups; ++g) {
            std::vector<int>& map = expected[static_cast<size_t>(g)];
            std::sort(map.begin(), map.end());
            map.erase(std::unique(map.begin(), map.end()), map.end());
            ASSERT_FALSE(map.empty()) << g;
        }
        expected[kGroups] = kept;

        mesh.ResolveGroupVertexMaps();
        std::vector<bool> held(static_cast<size_t>(vertexCount), false);
        int ignored = 0;
        for (int g = 0; g <= kGroups; ++g) {
            SCOPED_TRACE(g);
            const TKZMGroup2& group = *mesh.groups->GetGroup(g);
            const std::vector<int>& map = expected[static_cast<size_t>(g)];
            ASSERT_EQ(VertexMap(group), map);
            for (size_t i = 0; i < map.size(); ++i) {
                const int v = map[i];
                if (v < 0 || v >= vertexCount) {
                    EXPECT_FALSE(group.GetIgnoreVertexMap(static_cast<int>(i))) << i;
                    continue;
                }
                ASSERT_EQ(group.GetIgnoreVertexMap(static_cast<int>(i)), held[static_cast<size_t>(v)]) << i;
                ignored += held[static_cast<size_t>(v)] ? 1 : 0;
                held[static_cast<size_t>(v)] = true;
            }
        }
        EXPECT_GT(ignored, 0) << "neighbouring groups must share vertices";
        for (int v = 0; v < vertexCount; ++v)
            ASSERT_EQ((mesh.VertexFlags(v) & TKZMVertex_Mark) != 0, held[static_cast<size_t>(v)]) << v;
        EXPECT_FALSE(compound->GetIgnoreVertexMap(0)) << "a vertex no earlier group holds";
        EXPECT_TRUE(compound->GetIgnoreVertexMap(2)) << "a repeat within the kept map";
    }
}

// A compound group's kept map is not rebuilt: of a vertex it repeats, the
// later entries are ignored, however far apart they lie.
TEST(PolyMesh, AKeptMapsFarRepeatsIgnoreTheirLaterEntries)
{
    for (int slots : {1, 2, 8}) {
        SCOPED_TRACE(testing::Message() << slots << " slots");
        ScopedPool pool(slots);
        TKZMPolyMesh mesh;
        TKZMGroup2* compound = AddMeshGroup(mesh, "left right");
        BumpyGrid(mesh, 200);
        const int vertexCount = mesh.GetVertexCount();
        for (int p = 0; p < mesh.GetPolygonCount(); ++p) mesh.GetPolygon(p).group = -1;
        // Runs of the same vertices, up and down in turn: a run's first
        // entries repeat the last of the run before, which a pass side by
        // side would meet first.
        constexpr int kRun = 16384, kRuns = 8;
        ASSERT_GE(vertexCount, kRun);
        compound->CreateVertexMap(kRun * kRuns);
        for (int i = 0; i < kRun * kRuns; ++i)
            compound->SetVertexMap(i, (i / kRun) % 2 == 0 ? i % kRun : kRun - 1 - i % kRun);

        mesh.ResolveGroupVertexMaps();
        int wrong = 0;
        for (int i = 0; i < kRun * kRuns; ++i) wrong += compound->GetIgnoreVertexMap(i) != (i >= kRun) ? 1 : 0;
        EXPECT_EQ(wrong, 0);
    }
}

TEST(PolyMesh, APolygonOfManyCornersMatchesThePlainDefinitions)
{
    constexpr int kRim = 100;
    std::vector<float> positions;
    for (int i = 0; i < kRim; ++i) {
        const double angle = 2 * M_PI * i / kRim;
        positions.insert(positions.end(), {float(std::cos(angle)), float(std::sin(angle)), float((i % 3) * 0.01)});
    }
    positions.insert(positions.end(), {0.0f, 0.0f, -1.0f});
    FixtureFace cap{{}, {}, -1, -1};
    std::vector<FixtureFace> faces;
    for (int i = 0; i < kRim; ++i) {
        cap.v.push_back(i);
        if (i % 2 == 0) faces.push_back({{(i + 1) % kRim, i, kRim}});
    }
    faces.insert(faces.begin() + 7, cap);
    TKZMPolyMesh mesh;
    BuildFixtureMesh(mesh, positions, faces);
    const std::vector<float> zeroPolygons(faces.size() * 3, 0.0f), zeroVertices(positions.size(), 0.0f);
    AfterBuildReference(mesh, zeroPolygons, zeroVertices, mesh.GetMaxSmoothingAngle()).Expect(mesh);
    EXPECT_GT(mesh.polygonNormals.Element(7)[2], 0.99f);
}

// The edge list as one pass over the polygons with the growing lookup makes it.
TEST(PolyMeshTopology, EdgesMatchTheOnePassDefinition)
{
    TKZMPolyMesh mesh;
    BumpyGrid(mesh, 60);
    TKZMIntegerPairLookup<TKZMPolygonEdge> lookup;
    lookup.Setup(mesh.GetVertexCount());
    auto differs = [&](int a, int b) {
        if (a < 0 || b < 0) return true;
        const float* p = mesh.textureVertices.Element(a);
        const float* q = mesh.textureVertices.Element(b);
        return std::fabs(p[0] - q[0]) >= 1e-8f || std::fabs(p[1] - q[1]) >= 1e-8f;
    };
    for (int pass = 0; pass < 2; ++pass)
        for (int p = 0; p < mesh.GetPolygonCount(); ++p)
            for (int o = 0; o < 4; ++o) {
                const int a = mesh.vGetPolyV(p, o), b = mesh.vGetPolyV(p, (o + 1) % 4);
                TKZMPolygonEdge candidate;
                candidate.Init();
                candidate.AssignVertices(a, b, mesh.vGetPolyVT(p, o), mesh.vGetPolyVT(p, (o + 1) % 4));
                TKZMPolygonEdge* found = lookup.Find(candidate.lower, candidate.higher);
                if (pass == 1) {
                    found->AddPolygon(p);
                    continue;
                }
                if (found && (differs(candidate.firstLowerVT, found->firstLowerVT) ||
                              differs(candidate.firstHigherVT, found->firstHigherVT))) {
                    found->secondLowerVT = candidate.firstLowerVT;
                    found->secondHigherVT = candidate.firstHigherVT;
                }
                lookup.AddItem(candidate, candidate.lower, candidate.higher, false);
            }
    lookup.Compact();
    ASSERT_EQ(mesh.GetEdgeCount(), lookup.GetTotalCount());
    for (int e = 0; e < mesh.GetEdgeCount(); ++e) {
        const TKZMPolygonEdge& x = mesh.GetEdges()[e];
        const TKZMPolygonEdge& y = lookup.Records()[e];
        ASSERT_EQ(x.lower, y.lower) << e;
        ASSERT_EQ(x.higher, y.higher) << e;
        ASSERT_EQ(x.secondLowerVT, y.secondLowerVT) << e;
        ASSERT_EQ(x.secondHigherVT, y.secondHigherVT) << e;
        for (int k = 0; k < 4; ++k) ASSERT_EQ(x.polygons[k], y.polygons[k]) << e;
    }
}

}  // namespace
