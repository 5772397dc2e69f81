// Displacement and bump maps on a mesh's subdivision level: exact
// displacement of a flat grid by a map of known values, the neutral grey,
// bump that bends the normals but never moves the flat surface, and the
// scene mesh's validation reaching the bake through its hook.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "render/TVX_SubDDisplacement.h"
#include "render/subd/TVX_SubDMesh.h"
#include "scene/SceneFixtures.h"
#include "scene/TVX_SceneHooks.h"

namespace {

struct SubDDisplacementTest : SceneTest {
    // A grid of 3 x 4 unit quads (its box's diagonal 5), each vertex's
    // texture coordinates at the centre of texel (i, j) of a 4 x 5 map, as a
    // single level (the polygon limit is its 12 quads).
    TVX_Mesh* Grid(bool smoothed)
    {
        MeshSpec spec = GridSpec(3, 4, true);
        for (size_t t = 0; t < spec.textureVertices.size(); t += 2) {
            spec.textureVertices[t] = (spec.positions[t / 2 * 3] + 0.5f) / 4.0f;
            spec.textureVertices[t + 1] = (spec.positions[t / 2 * 3 + 1] + 0.5f) / 5.0f;
        }
        mesh = std::make_unique<TVX_Mesh>(nullptr);
        BuildMesh(*mesh, spec);
        mesh->RecalculateNormals(false);
        mesh->subDEnabled = true;
        mesh->dynamicUVSubDivision = false;
        mesh->smoothSubDLevels = smoothed;
        mesh->subDPolygonLimit = 12;
        return mesh.get();
    }
    // A 4 x 5 map whose texel (i, j) has the grey value(i, j), on `channel`.
    void Bind(const char* channel, float strength, float offset, const std::function<int(int, int)>& value)
    {
        std::vector<unsigned char> pixels;
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 4; ++i) pixels.insert(pixels.end(), 3, static_cast<unsigned char>(value(i, j)));
        sources.push_back(std::make_unique<TKZMMaterialMapSource>());
        ASSERT_TRUE(sources.back()->CreateWithPixelData(pixels.data(), 4, 5, 3, false));
        auto* map = new TKZMMaterialMap();
        map->SetMapSource(sources.back()->GetID());
        mesh->AddMaterialMap(map);
        TKZMMaterialChannel* bound = mesh->materials->Get(0)->GetChannelFromName(channel);
        bound->SetMapID(map->GetID());
        bound->strength = strength;
        bound->offset = offset;
    }
    TVX_SubDMesh* Level() { return dynamic_cast<TVX_SubDMesh*>(mesh->GetSubD_For_Editing()); }
    static int Checker(int i, int j) { return (i + j) % 2 ? 255 : 0; }

    std::unique_ptr<TVX_Mesh> mesh;
    std::vector<std::unique_ptr<TKZMMaterialMapSource>> sources;
};

// Every vertex moves along its normal (+z) by (value - offset) x strength x
// the mesh's size, exactly: 1.875 where the map is white, -0.625 where it is
// black (offset 0.25, strength 0.5, size 5); nothing else moves. The level
// was built on the way, and said so.
TEST_F(SubDDisplacementTest, AFlatGridMovesByTheMapValueTimesTheScale)
{
    for (bool smoothed : {false, true}) {
        SCOPED_TRACE(smoothed ? "smoothed" : "flat");
        Grid(smoothed);
        ASSERT_EQ(mesh->boundsDiagonal, 5.0f);
        Bind("Displacement", 0.5f, 0.25f, Checker);
        messages.clear();
        BakeCurrentSubDWithBumpAndDisplacementMaps(mesh.get(), false, false);
        TVX_SubDMesh* level = Level();
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(messages, (std::vector<std::string>{"Creating SubDs, MaxSubD level = 0", "12 polygons"}));
        for (int v = 0; v < level->GetVertexCount(); ++v) {
            SCOPED_TRACE(v);
            const float* p = level->resolvedVertices.Element(v);
            const int i = v % 4, j = v / 4;
            EXPECT_EQ(p[0], float(i));
            EXPECT_EQ(p[1], float(j));
            EXPECT_EQ(p[2], Checker(i, j) ? 1.875f : -0.625f);
        }
        sources.clear();
    }
}

// Uniform grey 127 with offset 0.5 is the neutral grey: nothing moves.
TEST_F(SubDDisplacementTest, NeutralGreyLeavesTheSurfaceInPlace)
{
    Grid(false);
    Bind("Displacement", 1.0f, 0.5f, [](int, int) { return 127; });
    BakeCurrentSubDWithBumpAndDisplacementMaps(mesh.get(), false, false);
    TVX_SubDMesh* level = Level();
    ASSERT_NE(level, nullptr);
    for (int v = 0; v < level->GetVertexCount(); ++v) EXPECT_EQ(level->resolvedVertices.Element(v)[2], 0.0f) << v;
}

// A bump map moves normals only: neither finish leaves it in the positions,
// and the normals tilt where the bump changes.
TEST_F(SubDDisplacementTest, BumpBendsTheNormalsButNeverMovesTheSurface)
{
    for (bool smoothed : {false, true}) {
        SCOPED_TRACE(smoothed ? "smoothed" : "flat");
        Grid(smoothed);
        Bind("Bump", 1.0f, 0.0f, [](int i, int) { return i >= 2 ? 255 : 0; });
        BakeCurrentSubDWithBumpAndDisplacementMaps(mesh.get(), false, false);
        TVX_SubDMesh* level = Level();
        ASSERT_NE(level, nullptr);
        int tilted = 0;
        for (int v = 0; v < level->GetVertexCount(); ++v) {
            EXPECT_EQ(level->resolvedVertices.Element(v)[2], 0.0f) << v;
            tilted += level->vertexNormals.Element(v)[0] != 0.0f;
        }
        // Columns 1 and 2 border the step of the bump.
        EXPECT_EQ(tilted, 10);
        sources.clear();
    }
}

// The mesh's validation of a changed region bakes through the scene's hook
// (installed by the render hooks in the program); without a changed region
// it does not.
TEST_F(SubDDisplacementTest, ValidatingTheMeshBakesItsLevel)
{
    TVX_AssignBakeCurrentSubD(BakeCurrentSubDWithBumpAndDisplacementMaps);
    Grid(false);
    Bind("Displacement", 0.5f, 0.25f, Checker);
    mesh->InvalidateAllInOSpace();
    mesh->ValidateAllInOSpace(false);
    TVX_SubDMesh* level = Level();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->resolvedVertices.Element(1)[2], 1.875f);
    // Painted black: the next validation of the whole mesh follows it.
    TKZMMaterialMapSource* source = sources.back().get();
    std::fill(source->GetPixels(), source->GetPixels() + 4 * 5 * 3, 0);
    mesh->InvalidateAllInOSpace();
    mesh->ValidateAllInOSpace(false);
    EXPECT_EQ(level->resolvedVertices.Element(1)[2], -0.625f);
}

}  // namespace
