#include "mesh/TKZMMeshNormalize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "mesh/TKZMPolyMesh.h"

namespace {

std::vector<float> Positions(const TKZMPolyMesh& mesh)
{
    const float* first = mesh.baseVertices.Element(0);
    return std::vector<float>(first, first + 3 * mesh.GetVertexCount());
}

void SetPositions(TKZMPolyMesh& mesh, const std::vector<float>& positions)
{
    mesh.Create(static_cast<int>(positions.size() / 3), 0, static_cast<int>(positions.size() / 3), 0);
    std::copy(positions.begin(), positions.end(), mesh.baseVertices.Element(0));
}

// The box (-4, 1, 10)..(2, 2, 11) has its centre at (-1, 1.5, 10.5) and its
// largest side, 6, along x: the mesh ends centred with that side 1.
TEST(MeshNormalize, CentredWithTheLargestSideOne)
{
    TKZMPolyMesh mesh;
    SetPositions(mesh, {-4, 1, 10, 2, 2, 11, 0.5f, 1.5f, 10.25f});
    ASSERT_TRUE(TKZMNormalizeMeshToUnitBox(mesh));
    const std::vector<float> expected = {-3.0f / 6, -0.5f / 6, -0.5f / 6, 3.0f / 6, 0.5f / 6, 0.5f / 6,
                                         1.5f / 6, 0.0f, -0.25f / 6};
    const std::vector<float> got = Positions(mesh);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], expected[i]) << i;
    // The mesh's box follows the edit.
    EXPECT_FLOAT_EQ(mesh.boundsMin[0], -0.5f);
    EXPECT_FLOAT_EQ(mesh.boundsMax[0], 0.5f);
}

// Without a size to scale to the mesh stays as it is: no vertices, every
// vertex at one point, or a box that is not finite.
TEST(MeshNormalize, NothingToScaleLeavesTheMesh)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::vector<float>> cases = {{}, {3, 3, 3, 3, 3, 3}, {0, 0, 0, inf, 1, 1}};
    for (const std::vector<float>& positions : cases) {
        SCOPED_TRACE(positions.size());
        TKZMPolyMesh mesh;
        SetPositions(mesh, positions);
        EXPECT_FALSE(TKZMNormalizeMeshToUnitBox(mesh));
        EXPECT_EQ(Positions(mesh), positions);
    }
}

}  // namespace
