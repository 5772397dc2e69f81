/*
 * Checks the work lists that collect affected vertices and polygons with a weight each. Prepare
 * sizes the arrays from a mesh's counts and empties the lists, the Add calls append until the
 * capacity is reached, and Clean frees everything. All of this is static state shared by the whole
 * process, so the order of these calls decides what each check sees.
 */
#include "mesh/AffectedList.h"

#include <gtest/gtest.h>

#include "mesh/TVX_MeshRoot.h"

namespace {

// Cleans on both sides of a test, because capacities left by an earlier one would hide how much
// Prepare allocates.
struct Affected : testing::Test {
    void SetUp() override { AffectedList::Clean(); }
    void TearDown() override { AffectedList::Clean(); }
};

// Sets the counts alone, which is what the capacities are taken from; no geometry is needed.
TVX_MeshRoot& Mesh(TVX_MeshRoot& mesh, int vertices, int polygons)
{
    mesh.SetVertexCount(vertices);
    mesh.SetPolygonCount(polygons);
    return mesh;
}

TEST_F(Affected, PrepareGrowsOnlyAndEmpties)
{
    TVX_MeshRoot large, small;
    Mesh(large, 1000, 700);
    Mesh(small, 10, 12);
    AffectedList::Prepare(&large);
    EXPECT_EQ(AffectedList::affectedVertexCapacity, 1000);
    EXPECT_EQ(AffectedList::affectedPolygonCapacity, 700);
    for (int v = 0; v < 1000; ++v) ASSERT_TRUE(AffectedList::AddVertex(v, 0.5f));
    EXPECT_FALSE(AffectedList::AddVertex(1000, 1.0f));  // full: nothing stored
    EXPECT_EQ(AffectedList::affectedVertexCount, 1000);
    EXPECT_EQ(AffectedList::affectedVertices[999].index, 999);
    EXPECT_EQ(AffectedList::affectedVertices[999].weight, 0.5f);
    // Added without a weight, a polygon gets the full weight 1.
    EXPECT_TRUE(AffectedList::AddPolygon(3));
    EXPECT_EQ(AffectedList::affectedPolygons[0].weight, 1.0f);

    // A smaller mesh keeps the larger arrays and empties both lists.
    const TVX_AffectedEntry* before = AffectedList::affectedVertices.get();
    AffectedList::Prepare(&small);
    EXPECT_EQ(AffectedList::affectedVertexCapacity, 1000);
    EXPECT_EQ(AffectedList::affectedPolygonCapacity, 700);
    EXPECT_EQ(AffectedList::affectedVertexCount, 0);
    EXPECT_EQ(AffectedList::affectedPolygonCount, 0);
    EXPECT_EQ(AffectedList::affectedVertices.get(), before);
}

TEST_F(Affected, PrepareForSeveralMeshesTakesTheLargestOfEachCount)
{
    TVX_MeshRoot base, level1, level2;
    Mesh(base, 100, 50);
    Mesh(level1, 80, 200);
    Mesh(level2, 300, 800);
    // The null entry must be skipped. The maxima are taken per count: 300 of 100, 80 and 300
    // vertices, 800 of 50, 200 and 800 polygons.
    const TVX_MeshRoot* meshes[] = {&base, nullptr, &level1, &level2};
    AffectedList::Prepare(meshes);
    EXPECT_EQ(AffectedList::affectedVertexCapacity, 300);
    EXPECT_EQ(AffectedList::affectedPolygonCapacity, 800);
    // Without the levels only the base mesh counts; the arrays stay larger.
    AffectedList::Clean();
    // Exactly 50 is allocated only because Clean came first; otherwise the capacity of 800 would
    // have stayed.
    AffectedList::Prepare(&base);
    EXPECT_EQ(AffectedList::affectedPolygonCapacity, 50);
}

TEST_F(Affected, CleanFreesAndAnEmptyMeshStillGetsAnArray)
{
    TVX_MeshRoot mesh;
    Mesh(mesh, 20, 20);
    AffectedList::Prepare(&mesh);
    AffectedList::AddVertex(1, 1.0f);
    AffectedList::Clean();
    EXPECT_EQ(AffectedList::affectedVertices, nullptr);
    EXPECT_EQ(AffectedList::affectedVertexCapacity, 0);
    EXPECT_EQ(AffectedList::affectedVertexCount, 0);
    EXPECT_EQ(AffectedList::affectedPolygons, nullptr);

    TVX_MeshRoot empty;
    AffectedList::Prepare(&empty);
    EXPECT_EQ(AffectedList::affectedVertexCapacity, 0);
    // Zero capacity still gives a non-null array, so a null pointer is left to mean that nothing
    // is prepared.
    EXPECT_NE(AffectedList::affectedVertices, nullptr);
    EXPECT_NE(AffectedList::affectedPolygons, nullptr);
    EXPECT_FALSE(AffectedList::AddPolygon(0));
    // A null mesh is accepted and leaves the polygon list empty.
    AffectedList::Prepare(static_cast<const TVX_MeshRoot*>(nullptr));
    EXPECT_EQ(AffectedList::affectedPolygonCount, 0);
}

}  // namespace
