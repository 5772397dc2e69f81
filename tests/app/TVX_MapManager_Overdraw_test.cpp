#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AppTestScene.h"
#include "app/managers/TVX_MapManager.h"
#include "core/threads/TThreadCruncher.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "support/ScopedPool.h"

namespace {

constexpr int kWidth = 12;
constexpr int kHeight = 10;

struct Corner {
    float u, v;  // in texels; divided by the map size for the mesh
};

// The polygons of the fixture, corners in texels of a 12 x 10 map.
const std::vector<std::vector<Corner>> kPolygons = {
    {{1, 1}, {5, 1}, {5, 4}, {1, 4}},                   // a quad: (p0, p1, p2) and (p0, p2, p3)
    {{6, 1}, {9.5f, 6}, {6, 6}},                        // a slanted edge through no texel centre
    {{1, 6}, {3, 5.5f}, {4.5f, 7}, {3, 9}, {1, 8.5f}},  // a pentagon: a fan of three
    {{10, 1}, {12, 1}, {11, 3}},                        // a corner at u = 1 exactly: not drawn
    {{10, 5}, {13, 6}, {10, 8}},                        // leaves the square: not drawn
    {{7, 8}, {9, 8}, {11, 8}},                          // no area: covers nothing
};

// The expected buffer, written from the rules alone: every fan triangle with
// all corners inside the map covers the texels of its rows (the truncated
// lowest to the truncated highest corner) whose barycentric coordinates at
// the texel's integer position all lie within -0.0001 .. 1.0001.
std::vector<unsigned char> ExpectedOverdraw()
{
    std::vector<unsigned char> expected(kWidth * kHeight, 0);
    for (const auto& polygon : kPolygons) {
        for (size_t k = 0; k + 2 < polygon.size(); ++k) {
            const Corner c[3] = {polygon[0], polygon[k + 1], polygon[k + 2]};
            bool inside = true;
            for (const Corner& p : c) inside = inside && p.u >= 0 && p.u < kWidth && p.v >= 0 && p.v < kHeight;
            if (!inside) continue;
            const double det = (double(c[1].v) - c[2].v) * (double(c[0].u) - c[2].u) +
                               (double(c[2].u) - c[1].u) * (double(c[0].v) - c[2].v);
            if (det == 0) continue;
            const int first = int(std::min({c[0].v, c[1].v, c[2].v}));
            const int last = int(std::max({c[0].v, c[1].v, c[2].v}));
            for (int y = first; y <= last; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const double l0 = ((double(c[1].v) - c[2].v) * (x - c[2].u) + (double(c[2].u) - c[1].u) * (y - c[2].v)) / det;
                    const double l1 = ((double(c[2].v) - c[0].v) * (x - c[2].u) + (double(c[0].u) - c[2].u) * (y - c[2].v)) / det;
                    const double l2 = 1 - l0 - l1;
                    if (l0 >= -0.0001 && l0 <= 1.0001 && l1 >= -0.0001 && l1 <= 1.0001 && l2 >= -0.0001 && l2 <= 1.0001)
                        expected[size_t(y) * kWidth + x] = 255;
                }
        }
    }
    return expected;
}

// The bleed written from its rules: each uncovered texel takes the colour of
// the nearest covered texel (squared whole-texel distance, first in row then
// column order) in the square of half-size round(outer), when farther than
// the inner radius.
void ExpectedBleed(const std::vector<unsigned char>& overdraw, std::vector<unsigned char>& rgb,
                   std::vector<unsigned char>& alpha, float inner, float outer, int width = kWidth,
                   int height = kHeight)
{
    const int r = int(std::lround(outer));
    const std::vector<unsigned char> sourceRgb = rgb, sourceAlpha = alpha;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (overdraw[size_t(y) * width + x] == 255) continue;
            int best = -1, bx = 0, by = 0;
            for (int row = std::max(0, y - r); row <= std::min(y + r, height - 1); ++row)
                for (int column = std::max(0, x - r); column <= std::min(x + r, width - 1); ++column) {
                    if (overdraw[size_t(row) * width + column] != 255) continue;
                    const int d = (x - column) * (x - column) + (y - row) * (y - row);
                    if (best < 0 || d < best) best = d, bx = column, by = row;
                }
            if (best < 0 || !(float(best) > inner * inner)) continue;
            for (int c = 0; c < 3; ++c) rgb[(size_t(y) * width + x) * 3 + c] = sourceRgb[(size_t(by) * width + bx) * 3 + c];
            alpha[size_t(y) * width + x] = sourceAlpha[size_t(by) * width + bx];
        }
}

std::string Picture(const std::vector<unsigned char>& buffer)
{
    std::string text;
    for (int y = kHeight - 1; y >= 0; --y) {
        for (int x = 0; x < kWidth; ++x) text += buffer[size_t(y) * kWidth + x] == 255 ? '#' : (buffer[size_t(y) * kWidth + x] ? '?' : '.');
        text += '\n';
    }
    return text;
}

// The fixture's polygons as the mesh of `object`, one material of that name.
TKZMMaterial* BuildSheet(TVX_Object* object, const char* name)
{
    TKZMPolyMesh& mesh = *object->GetMesh();
    int corners = 0;
    for (const auto& polygon : kPolygons) corners += int(polygon.size());
    mesh.Create(corners, corners, corners, int(kPolygons.size()));
    int next = 0;
    for (size_t p = 0; p < kPolygons.size(); ++p) {
        TKZMPolygon& polygon = mesh.GetPolygon(int(p));
        polygon.SetCount(int(kPolygons[p].size()));
        for (size_t k = 0; k < kPolygons[p].size(); ++k, ++next) {
            mesh.textureVertices.data[next * 2] = kPolygons[p][k].u / kWidth;
            mesh.textureVertices.data[next * 2 + 1] = kPolygons[p][k].v / kHeight;
            mesh.baseVertices.data[next * 3] = kPolygons[p][k].u;
            mesh.baseVertices.data[next * 3 + 1] = kPolygons[p][k].v;
            polygon.points[k].v = polygon.points[k].vt = next;
        }
        polygon.material = 0;
    }
    mesh.AfterRawBuild();
    mesh.materials = std::make_unique<TKZMMaterialList>();
    auto* material = new TKZMMaterial;
    material->SetName("%s", name);
    mesh.materials->AddItem(material);
    return material;
}

struct Overdraw : testing::Test {
    Overdraw()
    {
        object = app.AddObject("Sheet");
        TKZMPolyMesh& mesh = *object->GetMesh();
        material = BuildSheet(object, "Sheet");
        maps = app.Hub()->MapManager();
        map = maps->CreateMapSource();
        map->SetDimensions(kWidth, kHeight, 3);
        glossyOnly = maps->CreateMapSource();
        glossyOnly->SetDimensions(kWidth, kHeight, 3);
        maps->AssignMapToMaterialChannel(&mesh, map, material, "Color");
        maps->AssignMapToMaterialChannel(&mesh, glossyOnly, material, "Glossy");
    }
    std::vector<unsigned char> Buffer(TKZMMaterialMapSource* source)
    {
        const unsigned char* pixels = source->overdrawBuffer.GetPixels();
        return std::vector<unsigned char>(pixels, pixels + kWidth * kHeight);
    }

    AppFixture app;
    TVX_Object* object = nullptr;
    TKZMMaterial* material = nullptr;
    TVX_MapManager* maps = nullptr;
    TKZMMaterialMapSource* map = nullptr;
    TKZMMaterialMapSource* glossyOnly = nullptr;
};

// The viewport shows "Color": the colour map's buffer is drawn from the
// polygons' UV fans; the map bound only to "Glossy" is not painted and
// counts as covered everywhere.
TEST_F(Overdraw, MatchesTheExpectedImage)
{
    for (int slots : {1, 2, 8}) {
        SCOPED_TRACE(slots);
        TThreadCruncher pool(slots);
        TThreadCruncher* saved = ThreadCruncher;
        ThreadCruncher = &pool;
        maps->OnMapTopologyChanged();
        ThreadCruncher = saved;
        EXPECT_EQ(Picture(Buffer(map)), Picture(ExpectedOverdraw()));
        EXPECT_EQ(Buffer(map), ExpectedOverdraw());
        EXPECT_TRUE(map->PropertyBool(TVX_OverdrawMapRenderedProperty));
        EXPECT_FALSE(glossyOnly->PropertyBool(TVX_OverdrawMapRenderedProperty));
        EXPECT_EQ(Buffer(glossyOnly), std::vector<unsigned char>(kWidth * kHeight, 255));
    }
}

TEST_F(Overdraw, SwitchedOffEveryBufferIsEmpty)
{
    SetDoCreateOverdrawBuffers(false);
    maps->OnMapTopologyChanged();
    SetDoCreateOverdrawBuffers(true);
    EXPECT_EQ(Buffer(map), std::vector<unsigned char>(kWidth * kHeight, 0));
    EXPECT_EQ(Buffer(glossyOnly), std::vector<unsigned char>(kWidth * kHeight, 0));
}

// The rebuild after one mesh's bindings changed (a new map bound in place
// of another, whose binding is gone) gives every buffer the full rebuild's bytes: the maps that
// mesh shows or showed are drawn again, a map only another mesh shows
// keeps its buffer untouched (paged out, it stays out); with no drawing
// rebuild before it, or with the drawing switched off, it is the full
// rebuild. On 1 and 8 slots.
TEST_F(Overdraw, OneMeshsRebuildGivesTheFullRebuildsBytes)
{
    TVX_Object* other = app.AddObject("Other");
    TKZMMaterial* otherMaterial = BuildSheet(other, "Other");
    TKZMMaterialMapSource* otherMap = maps->CreateMapSource();
    otherMap->SetDimensions(kWidth, kHeight, 3);
    maps->AssignMapToMaterialChannel(other->GetMesh(), otherMap, otherMaterial, "Color");
    TKZMMaterialMapSource* fresh = maps->CreateMapSource();
    fresh->SetDimensions(kWidth, kHeight, 3);
    const std::vector<unsigned char> drawn = ExpectedOverdraw(), covered(kWidth * kHeight, 255),
                                     empty(kWidth * kHeight, 0);
    struct Case {
        const char* name;
        bool fullRebuildFirst, drawing;
        std::vector<unsigned char> unbound, otherMap;  // the replaced map's and the other mesh's map's bytes
        bool otherMapKept;
    };
    const Case cases[] = {
        {"no full rebuild before", false, true, covered, drawn, false},  // first: the map manager never drew
        {"after a full rebuild", true, true, covered, drawn, true},
        {"drawing switched off", true, false, empty, empty, false},
    };
    for (const Case& c : cases) {
        for (int slots : {1, 8}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << slots << " slots");
            ScopedPool pool(slots);
            // The scene as the fixture made it, every buffer gone.
            maps->AssignMapToMaterialChannel(object->GetMesh(), map, material, "Color");
            for (TKZMMaterialMapSource* each : {map, glossyOnly, otherMap, fresh})
                each->overdrawBuffer.SetDimensions(0, 0, 1);
            if (c.fullRebuildFirst) maps->OnMapTopologyChanged();
            if (c.fullRebuildFirst && c.drawing) {
                // A map manager that had never drawn would find no buffer here.
                otherMap->overdrawBuffer.PushPixelsToVirtualMemory();
                ASSERT_TRUE(otherMap->overdrawBuffer.ArePixelsInVirtualMemory());
            }
            SetDoCreateOverdrawBuffers(c.drawing);
            if (!c.drawing) maps->OnMapTopologyChanged();
            const std::vector<const TKZMMaterialMapSource*> before = {map, glossyOnly};
            maps->AssignMapToMaterialChannel(object->GetMesh(), fresh, material, "Color");
            // The replaced map's binding dropped already: only `before` names it.
            object->GetMesh()->CleanMapBindings();
            maps->OnMeshMapTopologyChanged(object->GetMesh(), before);
            EXPECT_EQ(otherMap->overdrawBuffer.ArePixelsInVirtualMemory(), c.otherMapKept);
            const std::vector<std::vector<unsigned char>> got = {Buffer(fresh), Buffer(map), Buffer(glossyOnly),
                                                                 Buffer(otherMap)};
            EXPECT_EQ(got[0], c.drawing ? drawn : empty);
            EXPECT_EQ(got[1], c.unbound);
            EXPECT_EQ(got[2], c.drawing ? covered : empty);
            EXPECT_EQ(got[3], c.otherMap);
            maps->OnMapTopologyChanged();
            EXPECT_EQ(got, (std::vector<std::vector<unsigned char>>{Buffer(fresh), Buffer(map), Buffer(glossyOnly),
                                                                    Buffer(otherMap)}));
            SetDoCreateOverdrawBuffers(true);
        }
    }
}

// The drawing left for later holds 0 until it is done; its jobs taken by
// the pool's threads at once and then finished, or finished alone, give the
// bytes of the drawing done at once, on 1 and 8 slots.
TEST_F(Overdraw, DeferredDrawingGivesTheSameBytes)
{
    maps->OnMapTopologyChanged();
    const std::vector<unsigned char> drawn = Buffer(map), covered = Buffer(glossyOnly);
    ASSERT_EQ(drawn, ExpectedOverdraw());
    for (const bool jobsOnThePool : {true, false})
        for (int slots : {1, 8}) {
            SCOPED_TRACE(testing::Message() << (jobsOnThePool ? "jobs on the pool, " : "finished alone, ") << slots
                                            << " slots");
            ScopedPool pool(slots);
            std::unique_ptr<TVX_PendingOverdraw> pending;
            maps->OnMeshMapTopologyChanged(object->GetMesh(), {}, &pending);
            ASSERT_NE(pending, nullptr);
            EXPECT_EQ(Buffer(map), std::vector<unsigned char>(kWidth * kHeight, 0));
            EXPECT_EQ(Buffer(glossyOnly), covered);  // drawn by nothing: 255 at once
            if (jobsOnThePool)
                ThreadCruncher->ProcessArray(slots, [&](const TThreadCruncher_ArrayInfo&) {
                    while (pending->RunNextJob()) {
                    }
                });
            pending->Finish();
            EXPECT_FALSE(pending->RunNextJob());
            EXPECT_EQ(Buffer(map), drawn);
            EXPECT_EQ(Buffer(glossyOnly), covered);
        }
}

// Bleeding spreads the covered texels' colours outward, on 1, 2 and 8
// worker slots, with inner radii 0 and 1 and outer radii that round either way.
TEST_F(Overdraw, BleedMatchesTheExpectedImage)
{
    maps->OnMapTopologyChanged();
    const std::vector<unsigned char> overdraw = Buffer(map);
    std::vector<unsigned char> rgb(kWidth * kHeight * 3), alpha(kWidth * kHeight);
    for (size_t i = 0; i < alpha.size(); ++i) {
        rgb[i * 3] = static_cast<unsigned char>(i * 7);
        rgb[i * 3 + 1] = static_cast<unsigned char>(i * 13 + 1);
        rgb[i * 3 + 2] = static_cast<unsigned char>(255 - i);
        alpha[i] = static_cast<unsigned char>(i * 3 + 5);
    }
    struct Case {
        float inner, outer;
    };
    for (const Case& c : {Case{1, 2.5f}, Case{0, 2.4f}, Case{1, 1}, Case{0, 16}, Case{2, 3}}) {
        for (int slots : {1, 2, 8}) {
            SCOPED_TRACE("inner " + std::to_string(c.inner) + " outer " + std::to_string(c.outer) + " slots " +
                         std::to_string(slots));
            std::vector<unsigned char> expectedRgb = rgb, expectedAlpha = alpha;
            ExpectedBleed(overdraw, expectedRgb, expectedAlpha, c.inner, c.outer);
            std::vector<unsigned char> gotRgb = rgb, gotAlpha = alpha;
            TThreadCruncher pool(slots);
            TThreadCruncher* saved = ThreadCruncher;
            ThreadCruncher = &pool;
            EXPECT_TRUE(BleedRGBMapBasedOnOverdrawBuffer(overdraw.data(), gotRgb.data(), gotAlpha.data(), kWidth,
                                                         kHeight, c.inner, c.outer, false));
            ThreadCruncher = saved;
            EXPECT_EQ(gotRgb, expectedRgb);
            EXPECT_EQ(gotAlpha, expectedAlpha);
        }
    }
    // Texels right beside an island keep their colour with inner radius 1;
    // with an empty buffer nothing changes.
    std::vector<unsigned char> gotRgb = rgb, gotAlpha = alpha;
    BleedRGBMapBasedOnOverdrawBuffer(overdraw.data(), gotRgb.data(), gotAlpha.data(), kWidth, kHeight, 1, 3, false);
    EXPECT_EQ(gotRgb[(1 * kWidth + 0) * 3], rgb[(1 * kWidth + 0) * 3]);  // (0, 1) touches (1, 1)
    const std::vector<unsigned char> empty(kWidth * kHeight, 0);
    gotRgb = rgb;
    BleedRGBMapBasedOnOverdrawBuffer(empty.data(), gotRgb.data(), nullptr, kWidth, kHeight, 0, 5, false);
    EXPECT_EQ(gotRgb, rgb);
}

// Random UV triangles of every kind on maps of several sizes: many far
// below a texel (a dense mesh on a small map), slivers, triangles of many
// texels, corners on whole texels (edges through texel centres), on two
// objects, each with a map of its own and one map both show (two bindings
// drawn into one buffer), and a bump map beside the first object's own map
// (the same polygons: its buffer copied). The banded walk, on 1, 2 and 8
// slots, gives the bytes of the basic walk that draws every triangle whole
// in turn.
TEST(OverdrawWalks, TheBandedWalkGivesTheBasicWalksBytes)
{
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{12, 10}, Size{64, 64}, Size{37, 200}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        AppFixture app;
        TVX_MapManager* maps = app.Hub()->MapManager();
        TKZMMaterialMapSource* shared = maps->CreateMapSource();
        shared->SetDimensions(size.width, size.height, 3);
        std::vector<TKZMMaterialMapSource*> tested = {shared};
        for (int o = 0; o < 2; ++o) {
            TVX_Object* object = app.AddObject(o ? "Second" : "First");
            TKZMPolyMesh& mesh = *object->GetMesh();
            std::mt19937 random(size.width * 1000 + size.height + o);
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
            std::vector<float> uv;  // three corners of each triangle, in texels
            for (int t = 0; t < 3000; ++t) {
                float c[3][2];
                switch (t % 5) {
                case 0:
                case 1: {  // far below a texel
                    const float x = unit(random) * w, y = unit(random) * h;
                    for (auto& corner : c) corner[0] = x + unit(random) * 0.3f, corner[1] = y + unit(random) * 0.3f;
                    break;
                }
                case 2: {  // a sliver beside the line of its first two corners
                    for (int k = 0; k < 2; ++k) c[k][0] = unit(random) * w, c[k][1] = unit(random) * h;
                    const float along = unit(random), off = std::pow(10.0f, -2.0f - 4.0f * unit(random));
                    c[2][0] = c[0][0] + along * (c[1][0] - c[0][0]) + off;
                    c[2][1] = c[0][1] + along * (c[1][1] - c[0][1]) - off;
                    break;
                }
                case 3:  // anywhere
                    for (auto& corner : c) corner[0] = unit(random) * w, corner[1] = unit(random) * h;
                    break;
                default:  // on whole texels, a few texels large
                    c[0][0] = std::floor(unit(random) * (w - 4)), c[0][1] = std::floor(unit(random) * (h - 4));
                    for (int k = 1; k < 3; ++k) {
                        c[k][0] = c[0][0] + std::floor(unit(random) * 4);
                        c[k][1] = c[0][1] + std::floor(unit(random) * 4);
                    }
                    break;
                }
                for (auto& corner : c) uv.insert(uv.end(), {corner[0] / w, corner[1] / h});
            }
            const int corners = static_cast<int>(uv.size() / 2);
            mesh.Create(corners, corners, corners, corners / 3);
            for (int p = 0; p < corners / 3; ++p) {
                TKZMPolygon& polygon = mesh.GetPolygon(p);
                polygon.SetCount(3);
                for (int k = 0; k < 3; ++k) {
                    const int v = p * 3 + k;
                    mesh.textureVertices.data[v * 2] = uv[static_cast<size_t>(v) * 2];
                    mesh.textureVertices.data[v * 2 + 1] = uv[static_cast<size_t>(v) * 2 + 1];
                    mesh.baseVertices.data[v * 3] = uv[static_cast<size_t>(v) * 2];
                    mesh.baseVertices.data[v * 3 + 1] = uv[static_cast<size_t>(v) * 2 + 1];
                    polygon.points[k].v = polygon.points[k].vt = v;
                }
                polygon.material = 0;
            }
            mesh.AfterRawBuild();
            mesh.materials = std::make_unique<TKZMMaterialList>();
            for (int m = 0; m < 2; ++m) {
                auto* material = new TKZMMaterial;
                material->SetName("Sheet %d", m);
                mesh.materials->AddItem(material);
            }
            // Every third triangle shows the object's own map, the others the shared one.
            for (int p = 0; p < mesh.GetPolygonCount(); ++p) mesh.GetPolygon(p).material = p % 3 == 0 ? 1 : 0;
            TKZMMaterialMapSource* own = maps->CreateMapSource();
            own->SetDimensions(size.width, size.height, 3);
            maps->AssignMapToMaterialChannel(&mesh, shared, mesh.materials->Get(0), "Color");
            maps->AssignMapToMaterialChannel(&mesh, own, mesh.materials->Get(1), "Color");
            tested.push_back(own);
            // The first object's own map has a bump map beside it: the same
            // polygons on a map of the same size.
            if (o == 0) {
                TKZMMaterialMapSource* bump = maps->CreateMapSource();
                bump->SetDimensions(size.width, size.height, 3);
                maps->AssignMapToMaterialChannel(&mesh, bump, mesh.materials->Get(1), "Bump");
                tested.push_back(bump);
            }
        }
        app.Tools()->switches[static_cast<int>(TVX_PaintChannel::Bump)] = true;  // the bump maps are painted too
        auto buffers = [&] {
            std::vector<std::vector<unsigned char>> all;
            for (TKZMMaterialMapSource* map : tested) {
                const unsigned char* pixels = map->overdrawBuffer.GetPixels();
                all.emplace_back(pixels, pixels + size.width * size.height);
            }
            return all;
        };

        SetOverdrawBasicWalk(true);
        maps->OnMapTopologyChanged();
        SetOverdrawBasicWalk(false);
        const std::vector<std::vector<unsigned char>> basic = buffers();
        for (const std::vector<unsigned char>& buffer : basic) {
            ASSERT_GT(std::count(buffer.begin(), buffer.end(), 255), 0);
            ASSERT_GT(std::count(buffer.begin(), buffer.end(), 0), 0);
        }
        ASSERT_NE(basic[0], basic[1]);
        ASSERT_EQ(basic[1], basic[2]);  // the bump map beside its texture
        for (int slots : {1, 2, 8}) {
            SCOPED_TRACE(slots);
            ScopedPool pool(slots);
            maps->OnMapTopologyChanged();
            EXPECT_EQ(buffers(), basic);
        }
    }
}

// Painting relevance: Current paints the shown channel (exact name); a named
// switch paints its channel anywhere unless the brush depends on the
// viewport, which then warns for it.
TEST_F(Overdraw, RelevanceToPainting)
{
    TKZMMaterialMap* colour = maps->GetMapFromSource(object->GetMesh(), map, false);
    TKZMMaterialMap* glossy = maps->GetMapFromSource(object->GetMesh(), glossyOnly, false);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(maps->GetMapFromSource(object->GetMesh(), maps->CreateMapSource(), false), nullptr);
    TVX_Viewport* viewport = app.Viewports()->CurrentViewport();
    TestToolManager* tools = app.Tools();
    viewport->MaterialChannelName = "Glossy";
    EXPECT_FALSE(maps->IsMapBindingRelevantToPainting(colour, object->GetMesh(), viewport));
    EXPECT_TRUE(maps->IsMapBindingRelevantToPainting(glossy, object->GetMesh(), viewport));
    viewport->MaterialChannelName = "color";  // the test is exact
    EXPECT_FALSE(maps->IsMapBindingRelevantToPainting(colour, object->GetMesh(), viewport));
    EXPECT_EQ(maps->GetActiveChannelFromMaterial(viewport, material), material->GetChannelFromName("Color"));

    material->GetChannelFromName("Bump")->SetMapID(colour->GetID());
    tools->switches[static_cast<int>(TVX_PaintChannel::Current)] = false;
    tools->switches[static_cast<int>(TVX_PaintChannel::Bump)] = true;
    viewport->MaterialChannelName = "Color";
    EXPECT_TRUE(maps->IsMapBindingRelevantToPainting(colour, object->GetMesh(), viewport));
    tools->dependsOnViewport = true;
    EXPECT_FALSE(maps->IsMapBindingRelevantToPainting(colour, object->GetMesh(), viewport));
    EXPECT_EQ(app.messages, (std::vector<std::string>{
                                "! Cannot paint on the \"Bump\" channel since the touch-up \"Type\" of this brush "
                                "depends on the contents of the current viewport."}));
    viewport->MaterialChannelName = "Bump";
    EXPECT_TRUE(maps->IsMapBindingRelevantToPainting(colour, object->GetMesh(), viewport));
}

// A map-sized buffer of islands and specks (many texels equally near two
// or more covered ones, partial overdraw bytes among the uncovered, empty
// stretches wider than the window): every texel as the plain scan of its
// square gives it, whatever the pool's size and however the rows are banded.
TEST_F(Overdraw, BleedOfALargeBufferMatchesTheSquareScan)
{
    constexpr int width = 301, height = 263;
    std::vector<unsigned char> overdraw(size_t(width) * height, 0);
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int island = 0; island < 12; ++island) {
        const int cx = int(next() % width), cy = int(next() % height), radius = 2 + int(next() % 14);
        for (int y = std::max(0, cy - radius); y <= std::min(height - 1, cy + radius); ++y)
            for (int x = std::max(0, cx - radius); x <= std::min(width - 1, cx + radius); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) overdraw[size_t(y) * width + x] = 255;
    }
    for (int speck = 0; speck < 150; ++speck) overdraw[next() % overdraw.size()] = next() % 3 ? 255 : 128;
    // A wide band at the bottom without any covered texel.
    std::fill(overdraw.begin(), overdraw.begin() + size_t(width) * 40, 0);
    std::vector<unsigned char> rgb(overdraw.size() * 3), alpha(overdraw.size());
    for (unsigned char& byte : rgb) byte = static_cast<unsigned char>(next() >> 24);
    for (unsigned char& byte : alpha) byte = static_cast<unsigned char>(next() >> 24);
    struct Case {
        float inner, outer;
    };
    for (const Case& c : {Case{1, 16}, Case{0, 3}, Case{2.5f, 7.5f}, Case{0, 60}}) {
        SCOPED_TRACE("inner " + std::to_string(c.inner) + " outer " + std::to_string(c.outer));
        std::vector<unsigned char> expectedRgb = rgb, expectedAlpha = alpha;
        ExpectedBleed(overdraw, expectedRgb, expectedAlpha, c.inner, c.outer, width, height);
        ASSERT_NE(expectedRgb, rgb);
        for (int slots : {1, 2, 8}) {
            SCOPED_TRACE(testing::Message() << slots << " slots");
            ScopedPool pool(slots);
            std::vector<unsigned char> got[2] = {rgb, alpha};
            EXPECT_TRUE(BleedRGBMapBasedOnOverdrawBuffer(overdraw.data(), got[0].data(), got[1].data(), width, height,
                                                         c.inner, c.outer, false));
            EXPECT_EQ(got[0], expectedRgb);
            EXPECT_EQ(got[1], expectedAlpha);
            // Bled together with a second image (colour only, other texels)
            // and a third (mask only): each as if bled alone.
            std::vector<unsigned char> together[2] = {rgb, alpha}, second = rgb, third = alpha;
            std::reverse(second.begin(), second.end());
            std::reverse(third.begin(), third.end());
            std::vector<unsigned char> expectedSecond = second, expectedThird = third, unused;
            ExpectedBleed(overdraw, expectedSecond, unused = alpha, c.inner, c.outer, width, height);
            ExpectedBleed(overdraw, unused = rgb, expectedThird, c.inner, c.outer, width, height);
            EXPECT_TRUE(BleedRGBMapsBasedOnOverdrawBuffer(
                overdraw.data(),
                {{together[0].data(), together[1].data()}, {second.data(), nullptr}, {nullptr, third.data()}}, width,
                height, c.inner, c.outer));
            EXPECT_EQ(together[0], expectedRgb);
            EXPECT_EQ(together[1], expectedAlpha);
            EXPECT_EQ(second, expectedSecond);
            EXPECT_EQ(third, expectedThird);
        }
    }
}

}  // namespace
