#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/gl/TVX_GL_Texture.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/SceneFixtures.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_SceneHooks.h"
#include "support/ScopedPool.h"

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

// Every map's list in one walk: a polygon of two maps' material is in both
// lists, in polygon order; a material index outside the list (or none) is in
// no list; a material that holds a map twice lists its polygons once.
TEST_F(MeshPainting, EveryMapsPolygonListInPolygonOrder)
{
    TKZMMaterialMap* first = TVX_CreateNewMap(&mesh, NewSource(8, 8));
    TKZMMaterialMap* second = TVX_CreateNewMap(&mesh, NewSource(8, 8));
    Color(0)->SetMapID(first->GetID());
    mesh.materials->Get(0)->GetChannelFromName("Bump")->SetMapID(first->GetID());
    Color(1)->SetMapID(first->GetID());
    mesh.materials->Get(1)->GetChannelFromName("Bump")->SetMapID(second->GetID());
    mesh.GetPolygon(0).material = 7;
    mesh.OnMapTopologyChanged();
    ASSERT_EQ(mesh.GetMaterialMapCount(), 2);
    EXPECT_EQ(mesh.GetMaterialMap(0)->GetPolygonList(), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(mesh.GetMaterialMap(1)->GetPolygonList(), (std::vector<int32_t>{1, 3}));
    mesh.GetPolygon(0).material = 0;
    mesh.GetPolygon(2).material = 0;
    mesh.OnMapTopologyChanged();
    EXPECT_EQ(mesh.GetMaterialMap(0)->GetPolygonList(), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(mesh.GetMaterialMap(1)->GetPolygonList(), (std::vector<int32_t>{1, 3}));
    // As UpdateMapQuadTree lists them one map at a time.
    for (int i = 0; i < 2; ++i) {
        const std::vector<int32_t> listed = mesh.GetMaterialMap(i)->GetPolygonList();
        mesh.UpdateMapQuadTree(mesh.GetMaterialMap(i), i);
        EXPECT_EQ(mesh.GetMaterialMap(i)->GetPolygonList(), listed) << i;
    }
}

// A mesh of many slices of polygons, on 1 and 8 slots: the lists are those
// a walk in polygon order makes, whichever thread counts and writes a slice.
TEST_F(MeshPainting, ManySlicesListInPolygonOrderOnAnyPool)
{
    TVX_Mesh large(nullptr);
    BuildMesh(large, GridSpec(230, 230, true));
    auto* second = new TKZMMaterial();
    second->SetName("Second");
    large.materials->AddItem(second);
    TKZMMaterialMap* first = TVX_CreateNewMap(&large, NewSource(8, 8));
    TKZMMaterialMap* other = TVX_CreateNewMap(&large, NewSource(8, 8));
    large.materials->Get(0)->GetChannelFromName("Color")->SetMapID(first->GetID());
    large.materials->Get(1)->GetChannelFromName("Color")->SetMapID(first->GetID());
    large.materials->Get(1)->GetChannelFromName("Bump")->SetMapID(other->GetID());
    std::vector<int32_t> all, ofSecond;
    for (int p = 0; p < large.GetPolygonCount(); ++p) {
        const int material = p % 7 == 0 ? 1 : p % 11 == 0 ? -1 : p % 13 == 0 ? 5 : 0;
        large.GetPolygon(p).material = material;
        if (material == 0 || material == 1) all.push_back(p);
        if (material == 1) ofSecond.push_back(p);
    }
    ASSERT_GT(large.GetPolygonCount(), 3 * 16384);
    for (int slots : {1, 8}) {
        SCOPED_TRACE(slots);
        ScopedPool pool(slots);
        large.OnMapTopologyChanged();
        ASSERT_EQ(large.GetMaterialMapCount(), 2);
        EXPECT_EQ(large.GetMaterialMap(0)->GetPolygonList(), all);
        EXPECT_EQ(large.GetMaterialMap(1)->GetPolygonList(), ofSecond);
    }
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

// The overlap test written from its rules, for triangles with corners on
// whole 1/256ths of a plane texel and with area: each pass hands every
// triangle the texels (x, y) whose edge values dx (256 y - fy) - dy (256 x -
// fx) all reach their edge's threshold (0 for an edge going down, or level
// and going right; 1 otherwise, corners counter-clockwise), adding one to a
// byte counter (which wraps); the second pass marks a polygon overlapping
// when one of its triangles finds a counter above 2 after adding its one. A
// corner outside 0 .. size + 1 marks the polygon outside instead.
// Maps are tested one after the other, each with a fresh plane; the marks
// of a polygon are those its last map set (outside) or any map set (overlap).
std::vector<uint32_t> ModelOverlapFlags(TVX_Mesh& mesh, const std::vector<const TKZMMaterialMap*>& maps,
                                        int planeWidth, int planeHeight)
{
    std::vector<uint32_t> flags(static_cast<size_t>(mesh.GetPolygonCount()), 0);
    for (const TKZMMaterialMap* tested : maps) {
        const TKZMMaterialMap& map = *tested;
        std::vector<unsigned char> counts(static_cast<size_t>(planeWidth) * planeHeight, 0);
        for (int pass = 0; pass < 2; ++pass)
            for (int p : map.GetPolygonList()) {
                if (mesh.PolygonFlags(p) & TVX_HiddenOrLocked) continue;
                const TKZMPolygon& polygon = mesh.GetPolygon(p);
                uint32_t& flag = flags[static_cast<size_t>(p)];
                flag &= ~TVX_Polygon_OutsideMap;
                bool overlaps = false;
                for (int k = 1; k + 1 < polygon.count; ++k) {
                    long long fx[3], fy[3];
                    bool inside = true;
                    const int corners[3] = {0, k, k + 1};
                    for (int i = 0; i < 3; ++i) {
                        const float* uv = mesh.textureVertices.Element(polygon.points[corners[i]].vt);
                        const double x = static_cast<double>(uv[0]) * planeWidth;
                        const double y = static_cast<double>(uv[1]) * planeHeight;
                        inside = inside && x >= 0 && x < planeWidth + 1 && y >= 0 && y < planeHeight + 1;
                        fx[i] = std::llround(x * 256);
                        fy[i] = std::llround(y * 256);
                    }
                    if (!inside) {
                        flag |= TVX_Polygon_OutsideMap;
                        continue;
                    }
                    if ((fx[1] - fx[0]) * (fy[2] - fy[0]) - (fx[2] - fx[0]) * (fy[1] - fy[0]) < 0) {
                        std::swap(fx[1], fx[2]);
                        std::swap(fy[1], fy[2]);
                    }
                    for (int y = 0; y < planeHeight; ++y)
                        for (int x = 0; x < planeWidth; ++x) {
                            bool in = true;
                            for (int e = 0; e < 3; ++e) {
                                const int n = (e + 1) % 3;
                                const long long dx = fx[n] - fx[e], dy = fy[n] - fy[e];
                                const long long threshold = (dy < 0 || (dy == 0 && dx > 0)) ? 0 : 1;
                                in = in && dx * (256LL * y - fy[e]) - dy * (256LL * x - fx[e]) >= threshold;
                            }
                            if (!in) continue;
                            unsigned char& count = counts[static_cast<size_t>(y) * planeWidth + x];
                            ++count;
                            if (count > 2) overlaps = true;
                        }
                }
                if (pass == 1 && overlaps) flag |= TVX_Polygon_OverlapsInMap;
            }
    }
    return flags;
}

// A dense mesh on a small map: hundreds of triangles far below a texel (most
// between texel centres, some on one), larger ones overlapping, a stack of
// 256 equal triangles on one texel (its counter wraps to 0 in the first
// pass, so the first two of the stack find 1 and 2 in the second and are
// not marked), one reaching off the map and a hidden one, shown through a
// map and a bump map beside it: the test marks every polygon as its rules
// say.
TEST_F(MeshPainting, OverlapTestFollowsItsRulesOnADenseMesh)
{
    constexpr int kPlane = 8;  // a 16 x 16 map
    MeshSpec spec;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> sixteenth(0, kPlane * 16);
    std::uniform_int_distribution<int> nudge(1, 5);
    auto addTriangle = [&](const int (&corner)[3][2]) {  // in 1/16 texel
        std::vector<int> indices;
        for (const auto& c : corner) {
            indices.push_back(static_cast<int>(spec.textureVertices.size() / 2));
            spec.textureVertices.insert(spec.textureVertices.end(), {c[0] / (16.0f * kPlane), c[1] / (16.0f * kPlane)});
            spec.positions.insert(spec.positions.end(), {c[0] / 16.0f, c[1] / 16.0f, 0.0f});
        }
        spec.polygons.push_back(indices);
        spec.textureCorners.push_back(indices);
    };
    auto area = [](const int (&c)[3][2]) {
        return (c[1][0] - c[0][0]) * (c[2][1] - c[0][1]) - (c[2][0] - c[0][0]) * (c[1][1] - c[0][1]);
    };
    for (int t = 0; t < 600; ++t) {
        int c[3][2];
        const int x = sixteenth(random), y = sixteenth(random);
        const bool large = t % 10 == 0;
        for (int k = 0; k < 3; ++k) {
            c[k][0] = std::clamp(x + nudge(random) * (large ? 6 : 1) * (k == 2 ? -1 : 1), 0, kPlane * 16);
            c[k][1] = std::clamp(y + nudge(random) * (large ? 6 : 1) * (k == 1 ? -1 : 1), 0, kPlane * 16);
        }
        // The stack's texels are its own.
        bool nearStack = false;
        for (const auto& corner : c)
            nearStack = nearStack || (corner[0] >= 24 && corner[0] <= 88 && corner[1] >= 24 && corner[1] <= 88);
        if (area(c) != 0 && !nearStack) addTriangle(c);
    }
    const int stack[3][2] = {{40, 40}, {72, 40}, {40, 72}};  // holds texel (3, 3)
    for (int i = 0; i < 256; ++i) addTriangle(stack);
    const int off[3][2] = {{100, 100}, {140, 110}, {110, 150}};
    addTriangle(off);
    const int hidden[3][2] = {{8, 8}, {40, 8}, {8, 40}};
    addTriangle(hidden);

    TVX_Mesh dense(nullptr);
    BuildMesh(dense, spec);
    dense.polygonFlags.back() |= TKZMPolygon_Hidden;
    TKZMMaterialMap* map = TVX_CreateNewMap(&dense, NewSource(2 * kPlane, 2 * kPlane));
    dense.materials->Get(0)->GetChannelFromName("Color")->SetMapID(map->GetID());
    // A bump map beside it: the same polygons on a map of the same size.
    TKZMMaterialMap* bump = TVX_CreateNewMap(&dense, NewSource(2 * kPlane, 2 * kPlane));
    dense.materials->Get(0)->GetChannelFromName("Bump")->SetMapID(bump->GetID());
    dense.OnMapTopologyChanged();
    map->relevantToPainting = bump->relevantToPainting = true;
    ASSERT_EQ(bump->GetPolygonList(), map->GetPolygonList());
    const std::vector<uint32_t> expected = ModelOverlapFlags(dense, {map, bump}, kPlane, kPlane);
    constexpr uint32_t kMarks = TVX_Polygon_OverlapsInMap | TVX_Polygon_OutsideMap;
    for (int slots : {1, 2, 8}) {
        SCOPED_TRACE(slots);
        ScopedPool pool(slots);
        dense.TestForPaintingOverlap();
        for (int p = 0; p < dense.GetPolygonCount(); ++p) {
            SCOPED_TRACE(p);
            ASSERT_EQ(dense.PolygonFlags(p) & kMarks, expected[static_cast<size_t>(p)]);
        }
    }
    int overlapping = 0, outside = 0;
    for (uint32_t flags : expected) {
        overlapping += (flags & TVX_Polygon_OverlapsInMap) != 0;
        outside += (flags & TVX_Polygon_OutsideMap) != 0;
    }
    // The case is what it says: overlaps and misses, the stack's first two spared.
    const int firstOfStack = dense.GetPolygonCount() - 258;
    EXPECT_EQ(expected[static_cast<size_t>(firstOfStack)] & TVX_Polygon_OverlapsInMap, 0u);
    EXPECT_EQ(expected[static_cast<size_t>(firstOfStack + 1)] & TVX_Polygon_OverlapsInMap, 0u);
    EXPECT_NE(expected[static_cast<size_t>(firstOfStack + 2)] & TVX_Polygon_OverlapsInMap, 0u);
    EXPECT_GT(overlapping, 254);
    EXPECT_LT(overlapping, dense.GetPolygonCount() - 300);
    EXPECT_EQ(outside, 1);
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
