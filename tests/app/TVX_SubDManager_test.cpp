#include "app/managers/TVX_SubDManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "AppTestScene.h"
#include "core/KZMCoreHooks.h"
#include "core/KZMEvent.h"
#include "mesh/TKZMMaterial.h"
#include "render/subd/TVX_SubDController.h"
#include "render/subd/TVX_SubDMesh.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace {

struct SubDManagerTest : testing::Test {
    SubDManagerTest()
    {
        KZMEvents_AssignOnPushEvent([this](KZMEvent* event) {
            commands.push_back(event->GetCommand());
            return true;
        });
    }
    TVX_SubDManager* Manager() { return app.Hub()->SubDManager(); }
    // An object with a grid of columns x rows quads over the unit square.
    TVX_Object* Grid(const char* name, int columns, int rows, int limit)
    {
        TVX_Object* object = app.AddObject(name);
        BuildGridMesh(*object->GetMesh(), columns, rows);
        object->GetMesh()->subDEnabled = true;
        object->GetMesh()->subDPolygonLimit = limit;
        return object;
    }
    TVX_SubDMesh* Level(TVX_Mesh* mesh, int level) { return dynamic_cast<TVX_SubDMesh*>(mesh->GetSubD(level)); }
    int Warnings(const std::string& text)
    {
        int n = 0;
        for (const std::string& line : app.messages) n += line == "! " + text;
        return n;
    }

    AppFixture app;
    TVX_SubDController uniform;
    std::vector<int> commands;
};

// Levels up to the first with the polygon limit or more: 16, 64, 256, 1024
// quads for a limit of 1024 (a level over it is not built); the highest is current and keeps the arrays,
// which the lower levels borrow with the highest level's count (33 x 33
// vertices), level 0 too: positions, and normals from its normals.
TEST_F(SubDManagerTest, LevelsUpToThePolygonLimitBorrowTheHighestLevelsArrays)
{
    TVX_Mesh* mesh = Grid("Grid", 4, 4, 1024)->GetMesh();
    Manager()->CreateSubDsForMesh(mesh, uniform);
    ASSERT_EQ(mesh->GetAcutalMaxSubDLevel(), 3);
    EXPECT_EQ(mesh->GetCurrentSubDLevel(), 3);
    EXPECT_TRUE(mesh->subDsExist);
    const int polygons[] = {16, 64, 256, 1024};
    TVX_SubDMesh* top = Level(mesh, 3);
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->GetVertexCount(), 33 * 33);
    for (int l = 0; l < 4; ++l) {
        SCOPED_TRACE(l);
        TVX_SubDMesh* level = Level(mesh, l);
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->GetPolygonCount(), polygons[l]);
        EXPECT_TRUE(level->IsLeanAndMean());
        if (l == 3) continue;
        EXPECT_TRUE(level->AreArraysBorrowed());
        EXPECT_EQ(level->baseVertices.data, top->baseVertices.data);
        EXPECT_EQ(level->resolvedVertices.data, top->resolvedVertices.data);
        EXPECT_EQ(level->vertexNormals.data, top->vertexNormals.data);
        EXPECT_EQ(level->originalVertexNormals.data, top->originalVertexNormals.data);
        EXPECT_EQ(level->GetInterpolatedPositions(), top->GetInterpolatedPositions());
        EXPECT_EQ(level->GetVertexCount(), 33 * 33);
        EXPECT_EQ(level->resolvedVertices.count, 33 * 33);
        EXPECT_EQ(level->vertexNormals.count, 33 * 33);
        EXPECT_EQ(level->originalVertexNormals.count, 33 * 33);
        // The grid faces +z: a normal, not a position.
        for (int v = 0; v < level->GetVertexCount(); ++v) ASSERT_EQ(level->vertexNormals.Element(v)[2], 1.0f) << v;
        // Level 0's vertices are the mesh's, first in every level.
        for (int v = 0; v < 25; ++v)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(level->resolvedVertices.Element(v)[k], mesh->resolvedVertices.Element(v)[k]) << v;
    }
    // The interpolated positions: the mesh's positions carried up, here the
    // level's own (a flat grid, no smoothing).
    for (int v = 0; v < top->GetVertexCount(); ++v)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(top->GetInterpolatedPositions()[3 * v + k], top->baseVertices.Element(v)[k]) << v;
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 12022), 1);
    // A mesh that has level 0 is left as it is.
    Manager()->CreateSubDsForMesh(mesh, uniform);
    EXPECT_EQ(Level(mesh, 3), top);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 12022), 1);
}

// Levels made to be baked (the Subdivide Object tool's) are the displayed
// levels without what drawing reads: the same quads, texture corners,
// positions and texture vertices level by level, but no octree, no normal
// pass, no reference normals and no carried positions; the lower levels
// still borrow the highest one's arrays. Baking them gives the same mesh.
TEST_F(SubDManagerTest, LevelsMadeForBakingAreTheDisplayedLevelsWithoutTheirDrawingTables)
{
    TVX_Object* shown = Grid("Shown", 5, 3, 1000);
    TVX_Object* baked = Grid("Baked", 5, 3, 1000);
    for (TVX_Object* object : {shown, baked}) {
        float* p = object->GetMesh()->baseVertices.Element(7);
        p[2] = 0.25f;  // a bump, so normals differ from vertex to vertex
        object->GetMesh()->AfterRawBuild();
    }
    Manager()->CreateSubDsForMesh(shown->GetMesh(), uniform);
    Manager()->CreateSubDsForMesh(baked->GetMesh(), uniform, TVX_SubDManager::LevelUse::Bake);
    ASSERT_EQ(baked->GetMesh()->GetAcutalMaxSubDLevel(), 3);
    ASSERT_EQ(shown->GetMesh()->GetAcutalMaxSubDLevel(), 3);
    EXPECT_TRUE(baked->GetMesh()->subDsExist);
    TVX_SubDMesh* top = Level(baked->GetMesh(), 3);
    for (int l = 0; l <= 3; ++l) {
        SCOPED_TRACE(l);
        const TVX_SubDMesh* want = Level(shown->GetMesh(), l);
        TVX_SubDMesh* got = Level(baked->GetMesh(), l);
        ASSERT_EQ(got->GetPolygonCount(), want->GetPolygonCount());
        ASSERT_EQ(got->GetTVertexCount(), want->GetTVertexCount());
        const size_t quads = size_t(want->GetPolygonCount());
        EXPECT_EQ(std::memcmp(got->GetQuads(), want->GetQuads(), quads * sizeof(SubDQuad)), 0);
        EXPECT_EQ(std::memcmp(got->GetQuadUVs(), want->GetQuadUVs(), quads * sizeof(SubDQuadUVs)), 0);
        EXPECT_EQ(std::memcmp(got->textureVertices.data, want->textureVertices.data,
                              want->textureVertices.GetByteSize()),
                  0);
        EXPECT_TRUE(got->IsBakeOnly());
        EXPECT_FALSE(got->IsOctreeValid());
        EXPECT_TRUE(want->IsOctreeValid());
        EXPECT_TRUE(std::all_of(got->vertexNormals.data, got->vertexNormals.data + 3 * size_t(got->vertexNormals.count),
                                [](float x) { return x == 0.0f; }));
        EXPECT_EQ(got->GetInterpolatedPositions(), nullptr);
        EXPECT_EQ(got->originalVertexNormals.count, 0);
        if (l < 3) {
            EXPECT_EQ(got->baseVertices.data, top->baseVertices.data);
        }
    }
    EXPECT_EQ(std::memcmp(top->baseVertices.data, Level(shown->GetMesh(), 3)->baseVertices.data,
                          top->baseVertices.GetByteSize()),
              0);

    Manager()->BakeHighestSubD(shown, false);
    TVX_Mesh* fromShown = app.Objects()->GetCurrentObject()->GetMesh();
    // The bake's shape change deleted every mesh's levels: the baked ones again.
    ASSERT_EQ(Level(baked->GetMesh(), 0), nullptr);
    Manager()->CreateSubDsForMesh(baked->GetMesh(), uniform, TVX_SubDManager::LevelUse::Bake);
    Manager()->BakeHighestSubD(baked, false);
    TVX_Mesh* fromBaked = app.Objects()->GetCurrentObject()->GetMesh();
    ASSERT_NE(fromShown, fromBaked);
    ASSERT_EQ(fromBaked->GetPolygonCount(), 15 * 64);
    ASSERT_EQ(fromBaked->GetVertexCount(), fromShown->GetVertexCount());
    for (const auto& [got, want] : {std::pair{&fromBaked->baseVertices, &fromShown->baseVertices},
                                    std::pair{&fromBaked->vertexNormals, &fromShown->vertexNormals},
                                    std::pair{&fromBaked->polygonNormals, &fromShown->polygonNormals}})
        EXPECT_EQ(std::memcmp(got->data, want->data, want->GetByteSize()), 0);
    for (int p = 0; p < fromBaked->GetPolygonCount(); ++p)
        for (int c = 0; c < 4; ++c) {
            ASSERT_EQ(fromBaked->GetPolygon(p).points[c].v, fromShown->GetPolygon(p).points[c].v) << p;
            ASSERT_EQ(fromBaked->GetPolygon(p).points[c].vt, fromShown->GetPolygon(p).points[c].vt) << p;
        }
}

// Below level 0's polygon count the limit leaves level 0 alone as the top.
TEST_F(SubDManagerTest, ALimitBelowLevelZeroKeepsLevelZeroOnly)
{
    TVX_Mesh* mesh = Grid("Grid", 4, 4, 10)->GetMesh();
    Manager()->CreateSubDsForMesh(mesh, uniform);
    EXPECT_EQ(mesh->GetAcutalMaxSubDLevel(), 0);
    ASSERT_NE(Level(mesh, 0), nullptr);
    EXPECT_EQ(Level(mesh, 1), nullptr);
    EXPECT_NE(Level(mesh, 0)->GetInterpolatedPositions(), nullptr);
}

// Without texture vertices: the warning, no level; again on the next call.
TEST_F(SubDManagerTest, AMeshWithoutTextureVerticesGetsNoLevel)
{
    TVX_Object* object = app.AddObject("Bare");
    TVX_Mesh* mesh = object->GetMesh();
    mesh->Create(4, 0, 4, 1);
    TKZMPolygon& polygon = mesh->GetPolygon(0);
    polygon.SetCount(4);
    for (int c = 0; c < 4; ++c) polygon.points[c].v = c;
    mesh->AfterRawBuild();
    mesh->subDEnabled = true;
    Manager()->CreateSubDsForMesh(mesh, uniform);
    Manager()->CreateSubDsForMesh(mesh, uniform);
    EXPECT_EQ(Warnings("UV mapping is necessary for this feature to function."), 2);
    EXPECT_EQ(mesh->GetSubD(0), nullptr);
    // Nor does a mesh whose subdivide flag is off get any.
    TVX_Mesh* off = Grid("Off", 2, 2, 1000)->GetMesh();
    off->subDEnabled = false;
    Manager()->CreateSubDsForMesh(off, uniform);
    EXPECT_EQ(off->GetSubD(0), nullptr);
}

// Baking without replacing: a new current object "subD" (then "subD (1)")
// holding the highest level's polygons, positions and texture vertices, the
// mesh's groups and materials; the given object stays and is returned.
TEST_F(SubDManagerTest, BakingMakesANewObjectFromTheHighestLevel)
{
    TVX_Object* object = Grid("Grid", 2, 2, 64);
    TVX_Mesh* mesh = object->GetMesh();
    Manager()->CreateSubDsForMesh(mesh, uniform);
    TVX_SubDMesh* top = Level(mesh, 2);
    ASSERT_NE(top, nullptr);
    // The level as it was (the bake's shape change may rebuild the levels).
    std::vector<int> corners, textureCorners;
    for (int p = 0; p < top->GetPolygonCount(); ++p)
        for (int c = 0; c < 4; ++c) {
            corners.push_back(top->vGetPolyV(p, c));
            textureCorners.push_back(top->vGetPolyVT(p, c));
        }
    const std::vector<float> positions(top->baseVertices.data, top->baseVertices.data + 3 * top->GetVertexCount());
    const int textureVertices = top->GetTVertexCount();
    EXPECT_EQ(Manager()->BakeHighestSubD(object, false), object);
    TVX_Object* made = app.Objects()->GetCurrentObject();
    ASSERT_NE(made, object);
    EXPECT_STREQ(made->GetName(), "subD");
    TVX_Mesh* baked = made->GetMesh();
    ASSERT_EQ(baked->GetPolygonCount() * 4, int(corners.size()));
    ASSERT_EQ(baked->GetVertexCount() * 3, int(positions.size()));
    ASSERT_EQ(baked->GetTVertexCount(), textureVertices);
    for (int p = 0; p < baked->GetPolygonCount(); ++p)
        for (int c = 0; c < 4; ++c) {
            ASSERT_EQ(baked->GetPolygon(p).points[c].v, corners[size_t(4 * p + c)]);
            ASSERT_EQ(baked->GetPolygon(p).points[c].vt, textureCorners[size_t(4 * p + c)]);
        }
    EXPECT_TRUE(std::equal(positions.begin(), positions.end(), baked->baseVertices.data));
    EXPECT_EQ(baked->materials->Count(), mesh->materials->Count());
    EXPECT_EQ(baked->GetSubD(0), nullptr);
    Manager()->CreateSubDsForMesh(mesh, uniform);
    EXPECT_EQ(Manager()->BakeHighestSubD(object, false), object);
    EXPECT_STREQ(app.Objects()->GetCurrentObject()->GetName(), "subD (1)");
    // An object without levels is returned unchanged.
    TVX_Object* plain = Grid("Plain", 1, 1, 100);
    EXPECT_EQ(Manager()->BakeHighestSubD(plain, false), plain);
}

// A degenerate quad of the highest level (two equal last corners) is a
// triangle in the baked mesh; with replacing, the new object takes the
// name and settings of the old one, which is deleted.
TEST_F(SubDManagerTest, BakingReplacesTheObjectAndTurnsDegenerateQuadsIntoTriangles)
{
    TVX_Object* object = app.AddObject("Tri");
    TVX_Mesh* mesh = object->GetMesh();
    mesh->Create(3, 3, 3, 1);
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float uvs[] = {0, 0, 1, 0, 0, 1};
    mesh->SetBaseVertexArray(positions, 3);
    mesh->SetTVertexArray(uvs, 3);
    TKZMPolygon& polygon = mesh->GetPolygon(0);
    polygon.SetCount(3);
    for (int c = 0; c < 3; ++c) polygon.points[c] = {c, c, -1};
    mesh->AfterRawBuild();
    mesh->subDEnabled = true;
    mesh->subDPolygonLimit = 1;
    object->RenderDoubleSided = true;
    mesh->SymmetryAxis = 2;
    Manager()->CreateSubDsForMesh(mesh, uniform);
    ASSERT_EQ(mesh->GetAcutalMaxSubDLevel(), 0);
    TVX_Object* made = Manager()->BakeHighestSubD(object, true);
    ASSERT_NE(made, object);
    EXPECT_STREQ(made->GetName(), "Tri");
    EXPECT_TRUE(made->RenderDoubleSided);
    EXPECT_EQ(made->GetMesh()->SymmetryAxis, 2);
    EXPECT_EQ(made->GetMesh()->GetPolygon(0).count, 3);
    EXPECT_EQ(app.Objects()->GetObjectQueue(0).Count(), 1);
    EXPECT_EQ(app.Objects()->GetCurrentObject(), made);
}

}  // namespace
