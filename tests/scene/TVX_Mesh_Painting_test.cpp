#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/TVX_GL_Texture.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/SceneFixtures.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_SceneHooks.h"

namespace {

// A mesh of four quads with two materials, the map manager's part played by
// the test: it owns the map sources and binds maps through the hooks.
struct MeshPainting : SceneTest {
    void SetUp() override
    {
        SceneTest::SetUp();
        BuildMesh(mesh, GridSpec(2, 2, true));
        auto* second = new TKZMMaterial();
        second->SetName("Second");
        mesh.materials->AddItem(second);
        mesh.GetPolygon(1).material = 1;
        mesh.GetPolygon(3).material = 1;
        mesh.GetPolygon(2).material = -1;
        TVX_AssignCreateNewMap([this](TVX_Mesh* target, TKZMMaterialMapSource* source) {
            if (!source) {
                sources.push_back(std::make_unique<TKZMMaterialMapSource>());
                source = sources.back().get();
            }
            auto* map = new TKZMMaterialMap();
            map->SetMapSource(source->GetID());
            target->AddMaterialMap(map);
            return map;
        });
    }
    TKZMMaterialMapSource* NewSource(int width, int height)
    {
        sources.push_back(std::make_unique<TKZMMaterialMapSource>());
        const float grey[3] = {0.5f, 0.5f, 0.5f};
        sources.back()->Initialize(width, height, grey);
        return sources.back().get();
    }
    TKZMMaterialChannel* Color(int material) { return mesh.materials->Get(material)->GetChannelFromName("Color"); }

    std::vector<std::unique_ptr<TKZMMaterialMapSource>> sources;  // outlive the mesh
    TVX_Mesh mesh{nullptr};
};

TEST_F(MeshPainting, MapPolygonListsFollowTheMaterials)
{
    TKZMMaterialMap* shared = TVX_CreateNewMap(&mesh, NewSource(8, 8));
    Color(0)->SetMapID(shared->GetID());
    mesh.materials->Get(1)->GetChannelFromName("Bump")->SetMapID(shared->GetID());
    TKZMMaterialMap* unused = TVX_CreateNewMap(&mesh, NewSource(8, 8));
    const uint32_t unusedID = unused->GetID();
    mesh.OnMapTopologyChanged();
    ASSERT_EQ(mesh.GetMaterialMapCount(), 1);  // the map no channel names is gone
    EXPECT_EQ(GetThingyFromID<TKZMMaterialMap>(unusedID), nullptr);
    EXPECT_EQ(mesh.GetMaterialMap(0)->GetPolygonList(), (std::vector<int32_t>{0, 1, 3}));

    // A channel whose map was deleted reads map id 0 after the next clean-up.
    Color(1)->SetMapID(unusedID);
    mesh.CleanMapBindings();
    EXPECT_EQ(Color(1)->GetMapID(), 0u);

    EXPECT_TRUE(mesh.UsesSourceMap(shared->GetMapSource()));
    EXPECT_FALSE(mesh.UsesSourceMap(nullptr));
}

TEST_F(MeshPainting, LookupsFromAPolygonToItsMap)
{
    TKZMMaterialMapSource* source = NewSource(8, 8);
    TKZMMaterialMap* map = TVX_CreateNewMap(&mesh, source);
    Color(0)->SetMapID(map->GetID());
    EXPECT_EQ(mesh.GetColorMapFromPolygon(nullptr, 0), nullptr);  // channels not cached yet
    mesh.materials->Get(0)->CacheChannels();
    EXPECT_EQ(mesh.GetColorMapFromPolygon(nullptr, 0), source);
    EXPECT_EQ(mesh.GetColorMapFromPolygon(nullptr, 2), nullptr);  // material -1
    EXPECT_EQ(mesh.GetMapFromPolygon("color", 0), source);
    EXPECT_EQ(mesh.GetMapFromPolygon("Bump", 0), nullptr);
    TVX_Viewport viewport;
    viewport.MaterialChannelName = "Color";
    EXPECT_EQ(mesh.GetCurrentChannelMapFromPolygon(&viewport, 0), source);
    viewport.MaterialChannelName = "Specular";
    EXPECT_EQ(mesh.GetCurrentChannelMapFromPolygon(&viewport, 0), nullptr);
}

TEST_F(MeshPainting, InitializePaintingMakesWhiteMapsUnlessTheProjectGaveThem)
{
    TKZMMaterialMapSource* source = NewSource(4, 4);
    TKZMMaterialMap* map = TVX_CreateNewMap(&mesh, source);
    Color(0)->SetMapID(map->GetID());
    mesh.InitializePainting(false);
    EXPECT_TRUE(mesh.paintingInitialised);
    EXPECT_EQ(source->GetWidth(), KZMDefaultTextureSize);
    EXPECT_EQ(source->GetPixels()[0], 255);

    TKZMMaterialMapSource* kept = NewSource(4, 4);
    TVX_Mesh fromProject(nullptr);
    BuildMesh(fromProject, GridSpec(1, 1, true));
    TKZMMaterialMap* projectMap = TVX_CreateNewMap(&fromProject, kept);
    fromProject.materials->Get(0)->GetChannelFromName("Color")->SetMapID(projectMap->GetID());
    fromProject.mapsLoadedFromProject = true;
    fromProject.InitializePainting(false);
    EXPECT_EQ(kept->GetWidth(), 4);
}

TEST_F(MeshPainting, MissingMapFilesAreAskedForOncePerName)
{
    for (int m = 0; m < 2; ++m) Color(m)->SetMapFileName("missing/skin.png");
    mesh.materials->Get(1)->GetChannelFromName("Bump")->SetMapFileName("skin.png");
    std::vector<std::pair<std::string, bool>> asked;
    TVX_AssignLocateFile([&](std::string& name, bool ask, bool*) {
        asked.emplace_back(name, ask);
        return false;
    });
    mesh.ImportMapsAfterImportObject();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_TRUE(asked[0].second);
    EXPECT_FALSE(asked[1].second);  // the same file name again
    EXPECT_TRUE(asked[2].second);   // another name
    EXPECT_EQ(Color(0)->GetMapID(), 0u);

    // With a map of that name in the project the channel is bound to it.
    TVX_TopTreeGroup images;
    auto* source = new TKZMMaterialMapSource();
    source->SetName("SKIN.png");
    images.AddItem(source);
    TVX_AssignMapSourceTree([&] { return &images; });
    mesh.ImportMapsAfterImportObject();
    EXPECT_NE(Color(0)->GetMapID(), 0u);
    ASSERT_EQ(mesh.GetMaterialMapCount(), 1);
    EXPECT_EQ(mesh.GetMaterialMap(0)->GetMapSource(), source);
}

// UV triangles rasterized at half the map's resolution: overlapping areas and
// coordinates off the map mark their polygons.
TEST_F(MeshPainting, OverlapTestMarksOverlappingAndOutsidePolygons)
{
    TVX_Mesh quads(nullptr);
    MeshSpec spec;
    spec.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    spec.polygons = {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}};
    // Texture quads on a 64 x 64 map (a 32 x 32 plane): A and B overlap by one
    // texel columns, C stands alone, D reaches below 0.
    spec.textureVertices = {0.0f,  0.0f,  0.25f, 0.0f, 0.25f, 0.25f, 0.0f,  0.25f,   // A
                            0.2f,  0.0f,  0.5f,  0.0f, 0.5f,  0.25f, 0.2f,  0.25f,   // B
                            0.6f,  0.6f,  0.9f,  0.6f, 0.9f,  0.9f,  0.6f,  0.9f,    // C
                            0.3f,  -0.01f, 0.5f, 0.5f, 0.5f,  0.7f,  0.3f,  0.7f};   // D
    spec.textureCorners = {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}};
    BuildMesh(quads, spec);
    TKZMMaterialMap* map = TVX_CreateNewMap(&quads, NewSource(64, 64));
    quads.materials->Get(0)->GetChannelFromName("Color")->SetMapID(map->GetID());
    quads.OnMapTopologyChanged();
    quads.polygonFlags[2] |= TVX_Polygon_OverlapsInMap;  // cleared by the test

    map->relevantToPainting = false;  // not tested at all
    quads.TestForPaintingOverlap();
    EXPECT_EQ(quads.PolygonFlags(0) & TVX_Polygon_OverlapsInMap, 0u);
    EXPECT_EQ(quads.PolygonFlags(3) & TVX_Polygon_OutsideMap, 0u);

    map->relevantToPainting = true;
    quads.TestForPaintingOverlap();
    EXPECT_NE(quads.PolygonFlags(0) & TVX_Polygon_OverlapsInMap, 0u);
    EXPECT_NE(quads.PolygonFlags(1) & TVX_Polygon_OverlapsInMap, 0u);
    EXPECT_EQ(quads.PolygonFlags(2) & (TVX_Polygon_OverlapsInMap | TVX_Polygon_OutsideMap), 0u);
    EXPECT_NE(quads.PolygonFlags(3) & TVX_Polygon_OutsideMap, 0u);
    EXPECT_EQ(quads.PolygonFlags(0) & TVX_Polygon_OutsideMap, 0u);

    // Hidden or locked polygons are neither counted nor flagged.
    quads.polygonFlags[1] |= TKZMPolygon_Hidden;
    quads.TestForPaintingOverlap();
    EXPECT_EQ(quads.PolygonFlags(0) & TVX_Polygon_OverlapsInMap, 0u);
    EXPECT_EQ(quads.PolygonFlags(1) & TVX_Polygon_OverlapsInMap, 0u);

    // Without texture vertices only the overlap marks are cleared.
    TVX_Mesh bare(nullptr);
    BuildMesh(bare, GridSpec(1, 1));
    bare.polygonFlags[0] |= TVX_Polygon_OverlapsInMap | TVX_Polygon_OutsideMap;
    bare.TestForPaintingOverlap();
    EXPECT_EQ(bare.PolygonFlags(0) & (TVX_Polygon_OverlapsInMap | TVX_Polygon_OutsideMap), TVX_Polygon_OutsideMap);
}

TEST_F(MeshPainting, TransparencyFlagsByMaterial)
{
    mesh.materials->Get(1)->GetChannelFromName("Transparency")->strength = 0.5f;
    mesh.UpdateTransparencyFlags();
    EXPECT_EQ(mesh.PolygonFlags(1) & TVX_Polygon_Transparent, TVX_Polygon_Transparent);
    EXPECT_EQ(mesh.PolygonFlags(0) & TVX_Polygon_Transparent, 0u);
    EXPECT_EQ(mesh.PolygonFlags(2) & TVX_Polygon_Transparent, 0u);
}

}  // namespace
