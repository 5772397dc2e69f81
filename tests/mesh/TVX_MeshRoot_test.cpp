#include "mesh/TVX_MeshRoot.h"

#include <gtest/gtest.h>

#include <vector>

#include "mesh/TKZMMeshHooks.h"
#include "mesh/TestMesh.h"
#include "support/ScopedPool.h"

namespace {

std::vector<int32_t> Plain(const TKZMLargeVector<int32_t>& map) { return {map.begin(), map.end()}; }

// Counts the cancellations the root asks for while it lives.
struct CancelCounter {
    int calls = 0;
    CancelCounter()
    {
        TVX_SetCancelAllViewportDependentWorkers([this] { ++calls; });
    }
    ~CancelCounter() { TVX_SetCancelAllViewportDependentWorkers({}); }
};

// A triangle and a quad sharing the edge 1-2; vertex 3 is used twice by the
// quad, vertex 5 by nothing.
void BuildSmall(TestMesh& mesh)
{
    mesh.Build({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0, 9, 9, 9},
               {TestPolygon({0, 1, 2}), TestPolygon({1, 4, 2, 3, 3})});
}

// The octree depth of a new root and the flag stamps are tested where they
// act (the octree depth change, the flag channels).
TEST(MeshRoot, StartsEmpty)
{
    TVX_MeshRoot root;
    EXPECT_EQ(root.GetVertexCount(), 0);
    EXPECT_EQ(root.GetPolygonCount(), 0);
    EXPECT_EQ(root.GetTVertexCount(), 0);
    EXPECT_FALSE(root.AreVisibleLookupsValid());
    EXPECT_FALSE(root.IsOctreeValid());
    EXPECT_EQ(root.symmetryMaps, nullptr);
    EXPECT_EQ(root.GetPositiveVertexMap(), nullptr);
    // Read by the symmetry finder and written with the mesh's settings, both
    // still to come: nothing acts on it yet.
    EXPECT_TRUE(root.SymmetryPreSmooth);
    // The base answers "nothing".
    EXPECT_EQ(root.vGetPolyV(0, 0), -1);
    EXPECT_EQ(root.vGetPolyN(0), -1);
    EXPECT_FALSE(root.IsPolyHidden(0));
    EXPECT_EQ(root.GetOwnerIP(17), 17);
    EXPECT_FLOAT_EQ(root.GetResolvedVSelect(3), 1.0f);
    EXPECT_FLOAT_EQ(root.GetResolvedPSelect(3), 0.0f);
    EXPECT_EQ(root.GetOwnerMesh(), nullptr);
    EXPECT_FALSE(root.DoRenderDoubleSided());
    EXPECT_TRUE(root.KeepVertexPolygonsInMemory());
}

TEST(MeshRoot, SetVertexCountKeepsZeroesAndEmpties)
{
    TVX_MeshRoot root;
    root.SetVertexCount(2);
    root.baseVertices.Element(1)[2] = 7.0f;
    root.resolvedVertexSelection.Element(0)[0] = 0.5f;
    root.displacementDeltas.SetSize(2, false, true);
    root.originalVertexNormals.SetSize(2, false, true);
    root.SetActiveSymmetryMap(true, false);
    ASSERT_NE(root.activeVertexMap, nullptr);

    root.SetVertexCount(4);
    EXPECT_EQ(root.GetVertexCount(), 4);
    EXPECT_EQ(root.resolvedVertices.count, 4);
    EXPECT_EQ(root.vertexNormals.count, 4);
    EXPECT_EQ(root.resolvedVertexSelection.count, 4);
    EXPECT_EQ(root.baseVertices.Element(1)[2], 7.0f);
    EXPECT_EQ(root.resolvedVertexSelection.Element(0)[0], 0.5f);
    for (int v = 2; v < 4; ++v)
        for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(root.baseVertices.Element(v)[axis], 0.0f);
    EXPECT_EQ(root.displacementDeltas.count, 0);
    EXPECT_EQ(root.originalVertexNormals.count, 0);
    EXPECT_EQ(root.activeVertexMap, nullptr);
    EXPECT_EQ(root.activeInverseVertexMap, nullptr);
    // The symmetry maps follow the size; new entries name their own vertex.
    ASSERT_NE(root.symmetryMaps, nullptr);
    EXPECT_EQ(Plain(root.symmetryMaps->positiveVertices), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(Plain(root.symmetryMaps->negativeVertices), (std::vector<int32_t>{0, 1, 2, 3}));

    root.SetPolygonCount(3);
    EXPECT_EQ(root.GetPolygonCount(), 3);
    EXPECT_EQ(root.polygonNormals.count, 3);
    EXPECT_EQ(Plain(root.symmetryMaps->positivePolygons), (std::vector<int32_t>{0, 1, 2}));
    root.SetTVertexCount(5);
    EXPECT_EQ(root.GetTVertexCount(), 5);
    EXPECT_EQ(root.textureVertices.Element(4)[1], 0.0f);
}

TEST(MeshRoot, LeanAndMeanKeepsNoSymmetryMaps)
{
    TVX_MeshRoot root;
    root.SetVertexCount(3);
    root.SetPolygonCount(2);
    root.SetActiveSymmetryMap(false, false);
    root.SetLeanAndMean(true);
    EXPECT_TRUE(root.IsLeanAndMean());
    EXPECT_FALSE(root.KeepVertexPolygonsInMemory());
    EXPECT_EQ(root.symmetryMaps, nullptr);
    EXPECT_EQ(root.activeSymmetry, 0);
    EXPECT_EQ(root.activeVertexMap, nullptr);
    EXPECT_EQ(root.activePolygonMap, nullptr);
    root.SetVertexCount(6);
    root.SetPolygonCount(4);
    EXPECT_EQ(root.symmetryMaps, nullptr);
    EXPECT_EQ(root.GetNegativePolygonMap(), nullptr);
    // Leaving the mode gives maps of the current size again.
    root.SetLeanAndMean(false);
    ASSERT_NE(root.symmetryMaps, nullptr);
    EXPECT_EQ(root.symmetryMaps->negativeVertices.size(), 6u);
    EXPECT_EQ(root.symmetryMaps->positivePolygons.size(), 4u);
}

TEST(MeshRoot, ActiveSymmetryMapFollowsTheDirection)
{
    TVX_MeshRoot root;
    root.SetVertexCount(2);
    root.SetPolygonCount(2);
    root.SetActiveSymmetryMap(true, false);
    EXPECT_EQ(root.activeSymmetry, 1);
    EXPECT_EQ(root.activeVertexMap, root.GetNegativeVertexMap());
    EXPECT_EQ(root.activeInverseVertexMap, root.GetPositiveVertexMap());
    EXPECT_EQ(root.activePolygonMap, root.GetNegativePolygonMap());
    EXPECT_EQ(root.activeInversePolygonMap, root.GetPositivePolygonMap());
    root.SetActiveSymmetryMap(false, false);
    EXPECT_EQ(root.activeSymmetry, 2);
    EXPECT_EQ(root.activeVertexMap, root.GetPositiveVertexMap());
    EXPECT_EQ(root.activeInverseVertexMap, root.GetNegativeVertexMap());
    EXPECT_EQ(root.activePolygonMap, root.GetPositivePolygonMap());
    EXPECT_EQ(root.activeInversePolygonMap, root.GetNegativePolygonMap());
    // `none` clears everything whatever the direction says.
    for (bool direction : {true, false}) {
        root.SetActiveSymmetryMap(true, false);
        root.SetActiveSymmetryMap(direction, true);
        EXPECT_EQ(root.activeSymmetry, 0);
        EXPECT_EQ(root.activeVertexMap, nullptr);
        EXPECT_EQ(root.activeInverseVertexMap, nullptr);
        EXPECT_EQ(root.activePolygonMap, nullptr);
        EXPECT_EQ(root.activeInversePolygonMap, nullptr);
    }
}

TEST(MeshRoot, BorrowedSymmetryMapsAreSharedAndNeverResizedThroughTheBorrower)
{
    auto lender = std::make_unique<TVX_MeshRoot>();
    lender->SetVertexCount(3);
    lender->symmetryMaps->positiveVertices[0] = 2;
    TVX_MeshRoot level;
    level.BorrowSymmetryMaps(*lender);
    EXPECT_TRUE(level.borrowedSymmetryMaps);
    EXPECT_EQ(level.GetPositiveVertexMap(), lender->GetPositiveVertexMap());
    // The lender may go away first; the borrower's maps stay readable.
    lender.reset();
    EXPECT_EQ(level.GetPositiveVertexMap()[0], 2);
    // A resize of the borrower gives it maps of its own.
    level.SetVertexCount(5);
    EXPECT_FALSE(level.borrowedSymmetryMaps);
    EXPECT_EQ(Plain(level.symmetryMaps->positiveVertices), (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST(MeshRoot, FlagChannelStartsAllocateZeroedMarksAtStampOne)
{
    TVX_MeshRoot root;
    root.SetVertexCount(4);
    root.SetPolygonCount(3);
    for (int channel = 0; channel < TVX_CFlag_ChannelCount; ++channel) {
        SCOPED_TRACE(channel);
        EXPECT_FALSE(root.CFlag_TestVertex(channel, 0));  // not started: nothing is marked
        root.StartUsingCFlags(channel);
        EXPECT_EQ(root.flagStamps[channel], 1);
        ASSERT_EQ(root.vertexFlagMarks[channel].size(), 4u);
        ASSERT_EQ(root.polygonFlagMarks[channel].size(), 3u);
        for (int v = 0; v < 4; ++v) EXPECT_FALSE(root.CFlag_TestVertex(channel, v));
        root.CFlag_FlagVertex(channel, 2);
        root.CFlag_FlagPolygon(channel, 1);
        EXPECT_TRUE(root.CFlag_TestVertex(channel, 2));
        EXPECT_TRUE(root.CFlag_TestPolygon(channel, 1));
        EXPECT_FALSE(root.CFlag_TestPolygon(channel, 0));
        // Channels are independent: the next one has not been started yet.
        if (channel + 1 < TVX_CFlag_ChannelCount) {
            EXPECT_FALSE(root.CFlag_TestVertex(channel + 1, 2));
        }
    }
    // The next pass sees nothing marked.
    root.StartUsingCFlags(0);
    EXPECT_FALSE(root.CFlag_TestVertex(0, 2));
    EXPECT_FALSE(root.CFlag_TestPolygon(0, 1));
    // Out-of-range elements and channels are ignored.
    root.CFlag_FlagVertex(0, 4);
    root.CFlag_FlagVertex(4, 0);
    EXPECT_FALSE(root.CFlag_TestVertex(0, -1));
    EXPECT_FALSE(root.CFlag_TestPolygon(7, 0));
}

TEST(MeshRoot, The256thStartClearsTheMarks)
{
    TVX_MeshRoot root;
    root.SetVertexCount(3);
    root.SetPolygonCount(1);
    root.StartUsingCFlags(2);
    root.CFlag_FlagVertex(2, 1);
    root.CFlag_FlagPolygon(2, 0);
    // Passes 2 to 255 step the stamp; the mark of pass 1 stays in the array.
    for (int pass = 2; pass <= 255; ++pass) root.StartUsingCFlags(2);
    EXPECT_EQ(root.flagStamps[2], 255);
    EXPECT_EQ(root.vertexFlagMarks[2][1], 1);
    root.StartUsingCFlags(2);  // the 256th
    EXPECT_EQ(root.flagStamps[2], 1);
    EXPECT_EQ(root.vertexFlagMarks[2][1], 0);
    EXPECT_FALSE(root.CFlag_TestVertex(2, 1));
    EXPECT_FALSE(root.CFlag_TestPolygon(2, 0));
}

TEST(MeshRoot, ResizingFreesEveryChannel)
{
    TVX_MeshRoot root;
    root.SetVertexCount(3);
    root.SetPolygonCount(2);
    for (int channel = 0; channel < TVX_CFlag_ChannelCount; ++channel) root.StartUsingCFlags(channel);
    root.CFlag_FlagVertex(1, 0);
    root.SetVertexCount(3);  // even the same size
    for (int channel = 0; channel < TVX_CFlag_ChannelCount; ++channel) {
        EXPECT_EQ(root.flagStamps[channel], 0);
        EXPECT_TRUE(root.vertexFlagMarks[channel].empty());
        EXPECT_TRUE(root.polygonFlagMarks[channel].empty());
    }
    EXPECT_FALSE(root.CFlag_TestVertex(1, 0));
    root.StartUsingCFlags(1);
    EXPECT_EQ(root.flagStamps[1], 1);
    EXPECT_FALSE(root.CFlag_TestVertex(1, 0));
    root.SetPolygonCount(5);
    EXPECT_TRUE(root.vertexFlagMarks[1].empty());
    root.StartUsingCFlags(1);
    EXPECT_EQ(root.polygonFlagMarks[1].size(), 5u);
}

TEST(MeshRoot, VertexPolygonsListEveryCornerInPolygonOrder)
{
    TestMesh mesh;
    BuildSmall(mesh);
    mesh.BuildVertexPolygons();
    const std::vector<std::vector<int>> expected = {{0}, {0, 1}, {0, 1}, {1, 1}, {1}, {}};
    // The corner of each entry: the quad meets vertex 3 at corners 3 and 4.
    const std::vector<std::vector<int>> corners = {{0}, {1, 0}, {2, 2}, {3, 4}, {1}, {}};
    for (int v = 0; v < 6; ++v) {
        SCOPED_TRACE(v);
        ASSERT_EQ(mesh.GetVertexPolygonCount(v), static_cast<int>(expected[v].size()));
        const int32_t* row = mesh.GetVertexPolygons(v);
        const int16_t* at = mesh.GetVertexPolygonCorners(v);
        for (size_t k = 0; k < expected[v].size(); ++k) {
            EXPECT_EQ(row[k], expected[v][k]);
            EXPECT_EQ(at[k], corners[v][k]);
        }
    }
    EXPECT_EQ(mesh.GetVertexPolygonCount(6), 0);
    EXPECT_EQ(mesh.GetVertexPolygons(-1), nullptr);
    EXPECT_EQ(mesh.GetVertexPolygonCorners(6), nullptr);
    EXPECT_TRUE(mesh.AreVertexPolygonsCurrent());
    // A resize makes the table stale; corners outside the mesh are left out.
    mesh.polygons.push_back(TestPolygon({0, 17, -1}));
    mesh.SetPolygonCount(3);
    EXPECT_FALSE(mesh.AreVertexPolygonsCurrent());
    mesh.EnsureVertexPolygons();
    EXPECT_EQ(mesh.GetVertexPolygonCount(0), 2);
    EXPECT_EQ(mesh.GetVertexPolygons(0)[1], 2);
}

// A figure's table is built in slices on the pool and each row put back in
// order: on any pool size every row lists the polygons in polygon order and
// a polygon that meets the vertex at several corners once per corner, in
// corner order (random polygons repeat vertices and hit some vertices very
// often: rows long enough to need sorting).
TEST(MeshRoot, VertexPolygonsAreInPolygonAndCornerOrderOnAnyPool)
{
    TestMesh mesh;
    BuildRandom(mesh, 7, 3000, 60000);
    for (TestPolygon& polygon : mesh.polygons)
        if (polygon.v.size() > 4) polygon.v[1] = 11;  // one vertex in some 30000 polygons
    std::vector<std::vector<std::pair<int, int>>> expected(3000);
    for (size_t p = 0; p < mesh.polygons.size(); ++p)
        for (size_t c = 0; c < mesh.polygons[p].v.size(); ++c)
            expected[static_cast<size_t>(mesh.polygons[p].v[c])].push_back({static_cast<int>(p), static_cast<int>(c)});
    for (int slots : {1, 8}) {
        SCOPED_TRACE(slots);
        ScopedPool pool(slots);
        mesh.BuildVertexPolygons();
        int wrong = 0;
        for (int v = 0; v < 3000; ++v) {
            const std::vector<std::pair<int, int>>& row = expected[static_cast<size_t>(v)];
            wrong += mesh.GetVertexPolygonCount(v) != static_cast<int>(row.size());
            for (int k = 0; k < mesh.GetVertexPolygonCount(v) && k < static_cast<int>(row.size()); ++k) {
                wrong += mesh.GetVertexPolygons(v)[k] != row[static_cast<size_t>(k)].first;
                wrong += mesh.GetVertexPolygonCorners(v)[k] != row[static_cast<size_t>(k)].second;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(mesh.GetVertexPolygonCount(11), 20000);
    }
}

// A figure read from a file uses vertices close together in each run of
// polygons: its table is built by slices of polygons, each counting and
// placing its corners in a window of the vertices. The rows come out as the
// plain definition gives them (every polygon in order, each corner at the
// vertex in corner order) on any pool: rows fed by several slices, a slice
// of polygons with no corner in the mesh, corners naming no vertex, a
// polygon of more corners than the corner buffer holds, repeated corners.
// Polygons using vertices all over the mesh are built the other way.
TEST(MeshRoot, VertexPolygonsBySlicesMatchThePlainTable)
{
    enum Twist { kGrid, kBrokenCorners, kSharedCentre, kScattered };
    const struct {
        const char* name;
        Twist twist;
        bool windowed;
    } kCases[] = {{"grid", kGrid, true},
                  {"broken corners and an empty slice", kBrokenCorners, true},
                  {"a centre shared over several slices", kSharedCentre, true},
                  {"vertices all over the mesh", kScattered, false}};
    for (const auto& testCase : kCases) {
        SCOPED_TRACE(testCase.name);
        TestMesh mesh;
        BuildGrid(mesh, 300, 300);  // 90000 quads, 90601 vertices
        const int vertexCount = mesh.GetVertexCount();
        std::vector<TestPolygon> polygons = mesh.polygons;
        if (testCase.twist == kBrokenCorners) {
            // A first slice naming no vertex of the mesh at all.
            polygons.insert(polygons.begin(), 16384, TestPolygon({-1, vertexCount, vertexCount + 7}));
            for (size_t p = 16384; p < polygons.size(); p += 97) {
                std::vector<int>& v = polygons[p].v;
                v.insert(v.begin() + 1, p % 2 ? -3 : vertexCount);
                v.push_back(v[0]);  // the first vertex again, as the last corner
            }
            // A fan of 80 corners around vertex 40000 (row 132, column 148).
            std::vector<int> fan;
            for (int i = 0; i < 40; ++i) fan.insert(fan.end(), {40000 + i, 40000});
            polygons.insert(polygons.begin() + 50000, TestPolygon(fan));
        } else if (testCase.twist == kSharedCentre) {
            // Polygons of four slices also meet vertex 45150 (about the middle).
            for (size_t p = 30000; p < 70000; p += 11) polygons[p].v.push_back(45150);
        } else if (testCase.twist == kScattered) {
            // Every 50th polygon also meets a vertex far away.
            for (size_t p = 0; p < polygons.size(); p += 50)
                polygons[p].v.push_back(static_cast<int>((p * 7919) % static_cast<size_t>(vertexCount)));
        }
        mesh.polygons = polygons;
        mesh.SetPolygonCount(static_cast<int>(polygons.size()));
        std::vector<std::vector<std::pair<int32_t, int16_t>>> expected(static_cast<size_t>(vertexCount));
        for (size_t p = 0; p < polygons.size(); ++p)
            for (size_t c = 0; c < polygons[p].v.size(); ++c) {
                const int v = polygons[p].v[c];
                if (v >= 0 && v < vertexCount)
                    expected[static_cast<size_t>(v)].push_back({static_cast<int32_t>(p), static_cast<int16_t>(c)});
            }
        for (int slots : {1, 2, 8}) {
            SCOPED_TRACE(slots);
            ScopedPool pool(slots);
            const int windowedBefore = mesh.GetBuildCounts().windowedVertexPolygons;
            mesh.BuildVertexPolygons();
            EXPECT_EQ(mesh.GetBuildCounts().windowedVertexPolygons - windowedBefore, testCase.windowed ? 1 : 0);
            int wrong = 0;
            int64_t entries = 0;
            for (int v = 0; v < vertexCount; ++v) {
                const auto& row = expected[static_cast<size_t>(v)];
                const int n = mesh.GetVertexPolygonCount(v);
                wrong += n != static_cast<int>(row.size());
                for (int k = 0; k < n && k < static_cast<int>(row.size()); ++k) {
                    wrong += mesh.GetVertexPolygons(v)[k] != row[static_cast<size_t>(k)].first;
                    wrong += mesh.GetVertexPolygonCorners(v)[k] != row[static_cast<size_t>(k)].second;
                }
                // Rows follow one another in vertex order.
                wrong += mesh.GetVertexPolygons(v) - mesh.GetVertexPolygons(0) != entries;
                entries += n;
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(MeshRoot, VisibleLookupsAreRebuiltWhenOutOfDate)
{
    TestMesh mesh;
    BuildSmall(mesh);
    EXPECT_FALSE(mesh.AreVisibleLookupsValid());
    EXPECT_EQ(mesh.GetVisiblePolygonCount(), 2);
    EXPECT_EQ(mesh.visibleBuilds, 1);
    EXPECT_EQ(mesh.GetVisibleVertexCount(), 5);  // vertex 5 has no polygon
    EXPECT_EQ(mesh.visibleBuilds, 1);
    EXPECT_EQ(std::vector<int32_t>(mesh.GetVisibleVerticesArray(), mesh.GetVisibleVerticesArray() + 5),
              (std::vector<int32_t>{0, 1, 2, 3, 4}));

    // A stored count beyond the mesh counts as out of date even while valid.
    mesh.visibleVertices.assign(7, 0);
    EXPECT_EQ(mesh.GetVisibleVertexCount(), 5);
    EXPECT_EQ(mesh.visibleBuilds, 2);
    mesh.visiblePolygons.assign(3, 0);
    EXPECT_EQ(mesh.GetVisiblePolygonCount(), 2);
    EXPECT_EQ(mesh.visibleBuilds, 3);

    // Shrinking the mesh below the visible count rebuilds the lookups.
    mesh.polygons = {TestPolygon({0, 1, 2})};
    mesh.SetPolygonCount(1);
    mesh.SetVertexCount(3);
    EXPECT_EQ(mesh.GetVisibleVertexCount(), 3);
    EXPECT_EQ(mesh.GetVisiblePolygonCount(), 1);

    mesh.InvalidateVisibleLookups();
    EXPECT_FALSE(mesh.AreVisibleLookupsValid());
    const int before = mesh.visibleBuilds;
    mesh.GetVisiblePolygonsArray();
    EXPECT_EQ(mesh.visibleBuilds, before + 1);
}

TEST(MeshRoot, OctreeDepthChangeDiscardsTheOctreeAndCancelsWorkers)
{
    TestMesh mesh;
    BuildGrid(mesh, 4, 4);
    CancelCounter cancels;
    mesh.BuildOctree();
    ASSERT_TRUE(mesh.IsOctreeValid());
    EXPECT_EQ(mesh.GetMaxOctreeDepth(), 2) << "a new root's";
    const int afterBuild = cancels.calls;
    EXPECT_GE(afterBuild, 1);
    mesh.SetMaxOctreeDepth(mesh.GetMaxOctreeDepth());
    EXPECT_TRUE(mesh.IsOctreeValid());
    EXPECT_EQ(cancels.calls, afterBuild);
    mesh.SetMaxOctreeDepth(3);
    EXPECT_FALSE(mesh.IsOctreeValid());
    EXPECT_EQ(mesh.GetMaxOctreeDepth(), 3);
    EXPECT_TRUE(mesh.leafNodes.empty());
    EXPECT_TRUE(mesh.polygonLeaf.empty());
    EXPECT_EQ(cancels.calls, afterBuild + 1);
}

TEST(MeshRoot, AfterRawBuildCopiesBaseIntoResolvedAndDropsDerivedData)
{
    TestMesh mesh;
    BuildSmall(mesh);
    mesh.GetVisibleVertexCount();
    mesh.BuildOctree();
    mesh.baseVertices.Element(4)[0] = 3.5f;
    mesh.AfterRawBuild();
    EXPECT_FALSE(mesh.IsOctreeValid());
    EXPECT_FALSE(mesh.AreVisibleLookupsValid());
    EXPECT_FALSE(mesh.AreVertexPolygonsCurrent());
    EXPECT_EQ(mesh.resolvedVertices.Element(4)[0], 3.5f);
    EXPECT_EQ(mesh.resolvedVertices.Element(5)[2], 9.0f);
}

// A root whose owner answers for materials: the base checks the index range
// before it asks the owner.
struct MaterialOwner : TestMesh {
    int GetMaterialCount() const override { return 2; }
    TKZMMaterial* GetMaterial(int) const override { return sentinel; }
    TKZMMaterial* sentinel = reinterpret_cast<TKZMMaterial*>(&storage);
    alignas(16) char storage[16] = {};
};

TEST(MeshRoot, MaterialsComeFromTheOwnerWithinRange)
{
    MaterialOwner owner;
    TVX_MeshRoot level;
    EXPECT_EQ(level.GetMaterialCount(), 0);
    EXPECT_EQ(level.GetMaterial(0), nullptr);
    level.SetOwnerMesh(nullptr, &owner);
    EXPECT_EQ(level.GetMaterialCount(), 2);
    EXPECT_EQ(level.GetMaterial(-1), nullptr);
    EXPECT_EQ(level.GetMaterial(2), nullptr);
    EXPECT_EQ(level.GetMaterial(0), owner.sentinel);
    EXPECT_EQ(level.GetMaterial(1), owner.sentinel);
    // A mesh that is its own owner does not ask itself.
    TVX_MeshRoot self;
    self.SetOwnerMesh(nullptr, &self);
    EXPECT_EQ(self.GetMaterialCount(), 0);
}

TEST(MeshRoot, SmoothingAndThinnessFacilities)
{
    TestMesh mesh;
    // A right triangle and a degenerate one (vertex 3 on vertex 0).
    mesh.Build({0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0}, {TestPolygon({0, 1, 2}), TestPolygon({0, 1, 3})});
    EXPECT_FLOAT_EQ(TVX_MeshRoot::GetMaxThinnessForPolygon(&mesh, 0), 0.0f);  // 90 degrees at corner 0
    EXPECT_FLOAT_EQ(TVX_MeshRoot::GetMaxThinnessForPolygon(&mesh, 1), 1.0f);  // an edge of length 0

    TVX_VertexMap3D sums;
    TVX_VertexMap1D counts;
    TVX_MeshRoot::TestSmoothing(&mesh, sums, counts);
    // Vertices 0 and 1 are in both triangles: two sums of three corners.
    EXPECT_FLOAT_EQ(counts.Element(0)[0], 2.0f);
    EXPECT_FLOAT_EQ(sums.Element(0)[0], (2.0f + 2.0f) / 2.0f);
    EXPECT_FLOAT_EQ(sums.Element(0)[1], (2.0f + 0.0f) / 2.0f);
    // Vertex 2 is in one triangle only: it keeps its own position.
    EXPECT_FLOAT_EQ(counts.Element(2)[0], 1.0f);
    EXPECT_FLOAT_EQ(sums.Element(2)[1], 2.0f);
    EXPECT_FLOAT_EQ(sums.Element(2)[0], 0.0f);
}

}  // namespace
