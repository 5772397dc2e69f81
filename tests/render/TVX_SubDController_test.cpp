// The texel-size controller: which edges of a level it splits, by the map
// that governs each material (displacement, else bump, else colour) and the
// threshold; the plain controller splits everything.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "render/subd/TVX_SubDController.h"
#include "render/subd/TVX_SubDMesh.h"
#include "scene/SceneFixtures.h"

namespace {

struct SubDControllerTest : SceneTest {
    // One quad whose texture corners span `span` in u and nothing in v, with
    // maps of the given sides (0: none) on its material's channels.
    TVX_Mesh* Quad(float span, int displacement, int bump, int colour)
    {
        MeshSpec spec;
        spec.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        spec.textureVertices = {0.0f, 0.5f, span, 0.5f, span, 0.5f, 0.0f, 0.5f};
        spec.polygons = {{0, 1, 2, 3}};
        spec.textureCorners = {{0, 1, 2, 3}};
        meshes.push_back(std::make_unique<TVX_Mesh>(nullptr));
        TVX_Mesh* mesh = meshes.back().get();
        BuildMesh(*mesh, spec);
        TKZMMaterial* material = mesh->materials->Get(0);
        const std::pair<const char*, int> maps[] = {{"Displacement", displacement}, {"Bump", bump}, {"Color", colour}};
        for (const auto& [channel, side] : maps) {
            if (side == 0) continue;
            sources.push_back(std::make_unique<TKZMMaterialMapSource>());
            EXPECT_TRUE(sources.back()->SetDimensions(side, side / 2 + 1, 3));
            auto* map = new TKZMMaterialMap();
            map->SetMapSource(sources.back()->GetID());
            mesh->AddMaterialMap(map);
            material->GetChannelFromName(channel)->SetMapID(map->GetID());
        }
        return mesh;
    }
    std::vector<std::unique_ptr<TVX_Mesh>> meshes;
    std::vector<std::unique_ptr<TKZMMaterialMapSource>> sources;
};

// An edge is split when an end's texel extent (the truncated texel span of
// the edges that start at it, in the governing map's larger side) exceeds
// the threshold; a negative threshold counts as 0.
TEST_F(SubDControllerTest, TheTexelControllerSplitsEdgesSpanningMoreTexelsThanItsThreshold)
{
    struct Case {
        const char* what;
        float span;  // in u
        int displacement, bump, colour;
        int threshold;
        int extent;  // of the quad's first corner
        bool split;
    };
    const Case cases[] = {
        {"1.5 texels of the displacement map", 1.5f / 64, 64, 128, 256, 1, 1, false},
        {"2 texels of the displacement map", 2.0f / 64, 64, 128, 256, 1, 2, true},
        {"the bump map without displacement", 1.5f / 64, 0, 128, 256, 1, 3, true},
        {"the colour map alone", 0.6f / 64, 0, 0, 256, 1, 2, true},
        {"the colour map alone, threshold 2", 0.6f / 64, 0, 0, 256, 2, 2, false},
        {"no map", 1.0f, 0, 0, 0, 1, 0, false},
        {"no map, threshold -5", 1.0f, 0, 0, 0, -5, 0, false},
        {"one texel, threshold -5", 1.0f / 64, 64, 0, 0, -5, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TVX_Mesh* mesh = Quad(c.span, c.displacement, c.bump, c.colour);
        TVX_SubDMesh base;
        ASSERT_TRUE(base.CreateFromMesh(mesh));
        TVX_DynamicVT_SubDController controller;
        controller.SetPixelThreshold(c.threshold);
        EXPECT_EQ(controller.GetPixelThreshold(), std::max(c.threshold, 0));
        controller.OnBeginIteration(&base);
        ASSERT_EQ(controller.GetTexelExtents().size(), 4u);
        // Only an edge's first corner is measured: corners 0 and 2 start the
        // u edges, 1 and 3 the v edges (no span).
        EXPECT_EQ(controller.GetTexelExtents(), (std::vector<int32_t>{c.extent, 0, c.extent, 0}));
        for (int corner = 0; corner < 4; ++corner)
            EXPECT_EQ(controller.DoSubDEdge(&base, 0, corner, (corner + 1) % 4), c.split) << "edge " << corner;
        controller.OnFinishIteration(&base);
        EXPECT_TRUE(controller.GetTexelExtents().empty());
        // A level where nothing is split is not built.
        TVX_SubDMesh next;
        EXPECT_EQ(next.Subdivide(&base, 1000, controller), c.split);
    }
}

// Two materials: the vertex shared by a polygon with a map and one without
// gets the larger extent, so both polygons split the edges at it.
TEST_F(SubDControllerTest, AVertexSharedWithAMappedMaterialIsMeasuredByIt)
{
    MeshSpec spec = GridSpec(2, 1, true);
    meshes.push_back(std::make_unique<TVX_Mesh>(nullptr));
    TVX_Mesh* mesh = meshes.back().get();
    BuildMesh(*mesh, spec);
    mesh->materials->AddItem(new TKZMMaterial());
    mesh->GetPolygon(1).material = 1;
    sources.push_back(std::make_unique<TKZMMaterialMapSource>());
    ASSERT_TRUE(sources.back()->SetDimensions(16, 16, 3));
    auto* map = new TKZMMaterialMap();
    map->SetMapSource(sources.back()->GetID());
    mesh->AddMaterialMap(map);
    mesh->materials->Get(0)->GetChannelFromName("Color")->SetMapID(map->GetID());
    TVX_SubDMesh base;
    ASSERT_TRUE(base.CreateFromMesh(mesh));
    TVX_DynamicVT_SubDController controller;
    controller.OnBeginIteration(&base);
    // Quad 0 (0, 1, 4, 3) spans half the map in u (8 texels) and all of v
    // (16): its corners 0 (u edge), 1 (v edge), 4 (u edge), 3 (v edge).
    EXPECT_EQ(controller.GetTexelExtents(), (std::vector<int32_t>{8, 16, 0, 16, 8, 0}));
    // Quad 1 (1, 2, 5, 4): its edge 1-2 is split through vertex 1, 2-5 not.
    EXPECT_TRUE(controller.DoSubDEdge(&base, 1, 0, 1));
    EXPECT_FALSE(controller.DoSubDEdge(&base, 1, 1, 2));
    controller.Clean();
}

}  // namespace
