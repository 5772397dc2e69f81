// The texture transfer brush: the colour of a stroke's triangle comes from
// the other object's map at that object's texture coordinates of the same
// polygon, read three bytes a texel.
#include "transfer/TVX_TextureTransferBrush.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/AppTestScene.h"
#include "app/managers/TVX_MapManager.h"
#include "blend/BlendCanvas.h"
#include "core/KZMMath.h"
#include "mesh/TKZMObjReader.h"
#include "app/managers/TVX_SubDManager.h"
#include "app/undo/TVX_Undo.h"
#include "app/undo/TVX_UndoManager.h"
#include "blend/PaintSheetTest.h"
#include "tools/TVX_ToolInput.h"
#include "io/TVX_IOManager.h"
#include "core/KZMEvent.h"
#include "scene/TVX_Morph.h"
#include "tools/TVX_Parameter.h"
#include "transfer/FigureLayouts.h"
#include "transfer/RegisterIO.h"
#include "transfer/TVX_MorphDeltaFile.h"
#include "transfer/TVX_SkinshiftConfiguration.h"
#include "transfer/TVX_TextureTransfer_SubDController.h"
#include "transfer/TVX_TransferTools.h"

namespace {

// Two quads, each split into two fan triangles.
constexpr const char* kPainted = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n"
                                 "vt 0 0\nvt 0.5 0\nvt 0.5 1\nvt 0 1\nvt 1 0\nvt 1 1\n"
                                 "usemtl skin\nf 1/1 2/2 3/3 4/4\nf 2/2 5/5 6/6 3/3\n";
// The same polygons and vertices with other texture coordinates.
constexpr const char* kOther = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n"
                               "vt 0.1 0.2\nvt 0.3 0.2\nvt 0.3 0.4\nvt 0.1 0.4\nvt 0.9 0.6\nvt 0.9 0.8\n"
                               "usemtl skin\nf 1/1 2/2 3/3 4/4\nf 2/2 5/5 6/6 3/3\n";

struct BrushTest : testing::Test, AppFixture {
    // The byte tables the paint rasterizers use, as start-up makes them.
    void SetUp() override
    {
        CreateDivideBy255Table();
        KZMMath_InitializeLookupTables();
    }
    TVX_Mesh* Add(const char* name, const std::string& text)
    {
        TVX_Object* object = AddObject(name);
        TempFolder folder;
        EXPECT_TRUE(LoadObjData(folder.Write("m.obj", text).c_str(), object->GetMesh(), false, false, false, false));
        return object->GetMesh();
    }
    // A map of one colour bound to the mesh's Color channel.
    TKZMMaterialMapSource* Bind(TVX_Mesh* mesh, const char* name, int bytesPerPixel)
    {
        TVX_MapManager* maps = Hub()->MapManager();
        TKZMMaterialMapSource* map = maps->CreateNewImageMap(name, 8, 8);
        if (bytesPerPixel != 3) map->SetDimensions(8, 8, static_cast<char>(bytesPerPixel));
        unsigned char* pixels = map->GetPixels();
        for (int i = 0; i < 64; ++i) {
            const unsigned char texel[4] = {200, 30, 60, 255};
            std::memcpy(pixels + i * bytesPerPixel, texel, static_cast<size_t>(bytesPerPixel));
        }
        TKZMMaterialMap* binding = maps->GetMapFromSource(mesh, map, true);
        mesh->materials->Get(0)->GetChannelFromName("Color")->SetMapID(binding->GetID());
        return map;
    }
    TVX_RasterizeOptions Options(TVX_Mesh* painted, int polygon, int triangle)
    {
        TVX_RasterizeOptions options;
        options.mesh = painted;
        options.viewport = Viewports()->GetViewport(0);
        options.polygonIndex = polygon;
        options.triangleIndex = triangle;
        return options;
    }
    std::unique_ptr<TVX_TextureTransferBrush> brush{new TVX_TextureTransferBrush};
};

TEST_F(BrushTest, MadeByTheFloorsToolFactory)
{
    std::unique_ptr<TVX_Tool> tool(TVX_CreateTransferTool("TVX_TextureTransferBrush"));
    auto* made = dynamic_cast<TVX_TextureTransferBrush*>(tool.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::string(made->GetName()), "Texture Transfer Brush");
    EXPECT_TRUE(made->CanUseNoCulling());
    EXPECT_TRUE(made->CanUseBackfaceCulling());
    EXPECT_TRUE(made->DoDrawGenericOverlayToolSpecific());
}

TEST_F(BrushTest, CustomizeUVsTakesTheOtherObjectsCoordinatesAndMap)
{
    TVX_Mesh* painted = Add("painted", kPainted);
    TVX_Mesh* other = Add("other", kOther);
    TKZMMaterialMapSource* map = Bind(other, "other.png", 3);
    TVX_RasterizeOptions options = Options(painted, 1, 1);
    ASSERT_TRUE(brush->CustomizeUVs(options));
    // Polygon 1's fan triangle 1: points 0, 2, 3 of the other object's polygon 1.
    const float expected[3][2] = {{0.3f, 0.2f}, {0.9f, 0.8f}, {0.3f, 0.4f}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(options.textureCoordinate[k][0], expected[k][0]) << k;
        EXPECT_FLOAT_EQ(options.textureCoordinate[k][1], expected[k][1]) << k;
    }
    EXPECT_EQ(options.colorMapPixels, map->GetPixels());
    EXPECT_EQ(options.colorMapWidth, 8);
    EXPECT_EQ(options.colorMapHeight, 8);
}

TEST_F(BrushTest, CustomizeUVsRefusesWhatItCannotSample)
{
    struct Case {
        const char* name;
        std::function<TVX_Mesh*(BrushTest&)> setUp;  // gives the painted mesh
        int polygon, triangle;
    } cases[] = {
        {"no other object", [](BrushTest& t) { return t.Add("painted", kPainted); }, 0, 0},
        {"another polygon count",
         [](BrushTest& t) {
             t.Bind(t.Add("other", "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nusemtl skin\nf 1/1 2/2 3/3\n"),
                    "o.png", 3);
             return t.Add("painted", kPainted);
         },
         0, 0},
        {"a triangle the polygon does not have",
         [](BrushTest& t) {
             t.Bind(t.Add("other", kOther), "o.png", 3);
             return t.Add("painted", kPainted);
         },
         0, 2},
        {"a polygon beyond the mesh",
         [](BrushTest& t) {
             t.Bind(t.Add("other", kOther), "o.png", 3);
             return t.Add("painted", kPainted);
         },
         2, 0},
        {"a negative texture vertex",
         [](BrushTest& t) {
             TVX_Mesh* other = t.Add("other", kOther);
             t.Bind(other, "o.png", 3);
             other->GetPolygon(0).points[2].vt = -1;
             return t.Add("painted", kPainted);
         },
         0, 1},
        {"no map in the channel", [](BrushTest& t) { t.Add("other", kOther); return t.Add("painted", kPainted); }, 0, 0},
        {"a map of four bytes a texel",
         [](BrushTest& t) {
             t.Bind(t.Add("other", kOther), "o.png", 4);
             return t.Add("painted", kPainted);
         },
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Objects()->DeleteAllObjects();
        Hub()->MapManager()->DeleteAllMaps();
        TVX_Mesh* painted = c.setUp(*this);
        TVX_RasterizeOptions options = Options(painted, c.polygon, c.triangle);
        EXPECT_FALSE(brush->CustomizeUVs(options));
        EXPECT_EQ(options.colorMapPixels, nullptr);
    }
}

// A stroke's triangle over a canvas takes the other map's colour, read as
// three bytes a texel (a four-byte read would mix neighbouring channels).
TEST_F(BrushTest, StrokeTrianglesCopyTheOtherMapsColour)
{
    TVX_Mesh* painted = Add("painted", kPainted);
    Bind(Add("other", kOther), "other.png", 3);
    Canvas canvas(16, 16, 0);
    canvas.Prepare();
    TVX_RasterizeOptions options = canvas.Covering();
    options.mesh = painted;
    options.viewport = Viewports()->GetViewport(0);
    options.polygonIndex = 0;
    options.triangleIndex = 0;
    ASSERT_TRUE(brush->CustomizeUVs(options));
    TVX_BlendContext context;
    EXPECT_TRUE(brush->RasterizeTriangle(options, context));
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const unsigned char* t = canvas.Texel(x, y);
            if (t[0] != 200 || t[1] != 30 || t[2] != 60) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

// Strokes over the whole body of the human figure in its a7 layout, with the
// base layout's object beside it carrying a map baked from the surface, give
// the same colours as the function baked directly in the a7 layout.
TEST_F(BrushTest, StrokesCopyTheFigureFromOneLayoutToTheOther)
{
    constexpr int kSize = 1024;
    const FigureLayouts& layouts = BodyLayouts();
    const PlainLayout a7 = ParsePlainLayout(layouts.a7Obj);
    TVX_Mesh* painted = Add("a7", layouts.a7Obj);
    TVX_Mesh* other = Add("base", layouts.baseObj);
    const Baked baked = BakeLayout(ParsePlainLayout(layouts.baseObj), kSize, 4);
    TKZMMaterialMapSource* map = Hub()->MapManager()->CreateNewImageMap("base_color.png", kSize, kSize);
    std::memcpy(map->GetPixels(), baked.rgb.data(), baked.rgb.size());
    other->materials->Get(0)->GetChannelFromName("Color")->SetMapID(
        Hub()->MapManager()->GetMapFromSource(other, map, true)->GetID());

    Canvas canvas(kSize, kSize, 0);
    canvas.Prepare();
    TVX_BlendContext context;
    int refused = 0;
    for (int p = 0; p < painted->GetPolygonCount(); ++p)
        for (int t = 0; t + 2 < painted->vGetPolyN(p); ++t) {
            float corner[3][2];
            const int corners[3] = {0, t + 1, t + 2};
            for (int k = 0; k < 3; ++k) {
                const auto& uv = a7.uvs[static_cast<size_t>(a7.faces[static_cast<size_t>(p)][static_cast<size_t>(corners[k])][1])];
                corner[k][0] = uv[0] * kSize;
                corner[k][1] = uv[1] * kSize;
            }
            TVX_RasterizeOptions options =
                canvas.Triangle(corner[0][0], corner[0][1], corner[1][0], corner[1][1], corner[2][0], corner[2][1]);
            for (auto& a : options.alphaCoordinate) a[0] = a[1] = 8.5f;  // inside the full overlay
            options.mesh = painted;
            options.viewport = Viewports()->GetViewport(0);
            options.polygonIndex = p;
            options.triangleIndex = t;
            if (!brush->CustomizeUVs(options)) {
                ++refused;
                continue;
            }
            brush->RasterizeTriangle(options, context);
        }
    EXPECT_EQ(refused, 0);
    const ErrorFigures figures = CompareWithBake(canvas.layer.data(), BakeLayout(a7, kSize, 0));
    std::printf("brush strokes, base -> a7 at %d: %zu texels, mean error %.3f, 99.9th percentile %.0f\n", kSize,
                figures.texels, figures.mean, figures.p999);
    EXPECT_GT(figures.texels, static_cast<size_t>(kSize) * kSize / 4);
    EXPECT_LE(figures.mean, 1.5);
    EXPECT_LE(figures.p999, 3.0);
}

// Strokes of the brush as the artist makes them (press, drag, release
// through the tool input) over the paint tests' sheet, painted by the real
// paint application.
struct TransferStroke : PaintSheetTest {
    void SetUp() override
    {
        PaintSheetTest::SetUp();
        brush = &Make<TVX_TextureTransferBrush>();
        messages.clear();
    }
    static void Fill(TKZMMaterialMapSource* map, const std::array<unsigned char, 3>& rgb)
    {
        unsigned char* p = map->GetPixels();
        for (int i = 0; i < map->GetWidth() * map->GetHeight(); ++i) std::memcpy(p + i * 3, rgb.data(), 3);
    }
    // A drag across the sheet point (u, v) (its positions are its texture coordinates).
    void StrokeAt(float u, float v)
    {
        const float* m = sheet.viewport->CombinedMatrix;
        const float x = u * m[0] + v * m[4] + m[12], y = u * m[1] + v * m[5] + m[13];
        ASSERT_TRUE(Tools()->Input().Press(brush, sheet.mesh, sheet.viewport, 0, x, y, false, false));
        Tools()->Input().Motion(sheet.viewport, x + 0.05f, y);
        Tools()->Input().Release(x + 0.05f, y);
    }
    static constexpr std::array<unsigned char, 3> kSheetColour{10, 20, 30};
    static constexpr std::array<unsigned char, 3> kTwinColour{200, 30, 60};
    TVX_TextureTransferBrush* brush = nullptr;
};

// With nothing to copy from, a stroke painted nothing, said nothing, and left
// an undo entry "Texture Transfer Brush" that gave back nothing. It now says
// what the artist has to set up first and leaves no entry; with the second
// object of the same polygons and vertices and its map, the stroke copies
// that map's colour and keeps its entry; a stroke that misses the sheet is
// silent.
TEST_F(TransferStroke, SaysWhatIsMissingAndLeavesNoUndoEntryWhenNothingWasPainted)
{
    struct Case {
        const char* name;
        const char* second;  // the object added after the sheet, or null
        bool sameShape;      // a second sheet, not a single quad
        bool withMap;        // the second object's Color map kept
        float u, v;          // the sheet point stroked
        const char* warning; // null: none
    } cases[] = {
        {"no second object", nullptr, false, false, 0.35f, 0.5f,
         "! The Texture Transfer Brush painted nothing: it copies the texture of a second object with the same "
         "polygons and vertices as \"Sheet\", and there is none. Import the figure again in its other UV layout, with "
         "its map, first."},
        {"a second object of another shape", "Prop", false, false, 0.35f, 0.5f,
         "! The Texture Transfer Brush painted nothing: it copies the texture of the last other object, \"Prop\", "
         "which does not have the same polygons and vertices as \"Sheet\". Import the figure again in its other UV "
         "layout, with its map, as the last object."},
        {"the second sheet without its map", "Twin", true, false, 0.35f, 0.5f,
         "! The Texture Transfer Brush painted nothing: the object \"Twin\" it copies the texture of has no RGB map in "
         "its Color channel. Assign one to it first."},
        {"the second sheet with its map, the stroke off the sheet", "Twin", true, true, -0.6f, -0.6f, nullptr},
        {"the second sheet with its map", "Twin", true, true, 0.35f, 0.5f, nullptr},
    };
    TVX_UndoManager* undo = App->GetWorkerManager()->UndoManager();
    ASSERT_NE(undo, nullptr);
    TVX_WorkerManager* hub = App->GetWorkerManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub->ObjectManager()->DeleteAllObjects();
        hub->MapManager()->DeleteAllMaps();
        sheet = PaintSheet{};
        sheet.Build(*viewports, 100, 100);
        Fill(sheet.colour, kSheetColour);
        PaintSheet second;
        if (c.second) {
            second.Build(*viewports, 100, 100);
            second.object->SetName("%s", c.second);
            if (!c.sameShape) BuildGridMesh(*second.mesh, 1, 1);
            Fill(second.colour, kTwinColour);
            if (!c.withMap) second.mesh->materials->Get(0)->GetChannelFromName("Color")->SetMapID(0);
        }
        const std::vector<unsigned char> before = Colour();
        undo->EmptyUndoStack();
        messages.clear();
        StrokeAt(c.u, c.v);
        const bool painted = c.second && c.withMap && c.u > 0.0f;
        std::vector<std::string> warnings;
        for (const std::string& line : messages)
            if (line.rfind("! ", 0) == 0) warnings.push_back(line);
        EXPECT_EQ(warnings, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
        if (painted) {
            // The texel under the stroke takes the second map's colour.
            const unsigned char* texel = sheet.colour->GetPixels() + (8 * 16 + 5) * 3;
            EXPECT_EQ(std::vector<unsigned char>(texel, texel + 3),
                      std::vector<unsigned char>(kTwinColour.begin(), kTwinColour.end()));
            ASSERT_NE(undo->PeekLastUndoNode(), nullptr);
            EXPECT_STREQ(undo->PeekLastUndoNode()->message, "Texture Transfer Brush");
            undo->Undo();
            EXPECT_EQ(Colour(), before);
        } else {
            EXPECT_EQ(Colour(), before);
            EXPECT_EQ(undo->PeekLastUndoNode(), nullptr);
        }
    }
}

// The source of the subdivision tests: the unit square at z = 0, its texture
// coordinates its x and y, with a 2 x 2 colour map whose red grows with the
// column and green with the row, so a sample at (u, v) of the square gives
// red 40 + 160 u and green 60 + 120 v exactly.
constexpr const char* kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                "usemtl skin\nf 1/1 2/2 3/3 4/4\n";
// The target: the same square a little in front of it, as 2 x 2 quads.
constexpr const char* kSquareInFront = "v 0 0 0.01\nv 0.5 0 0.01\nv 1 0 0.01\nv 0 0.5 0.01\nv 0.5 0.5 0.01\n"
                                       "v 1 0.5 0.01\nv 0 1 0.01\nv 0.5 1 0.01\nv 1 1 0.01\n"
                                       "vt 0 0\nvt 0.5 0\nvt 1 0\nvt 0 0.5\nvt 0.5 0.5\nvt 1 0.5\nvt 0 1\n"
                                       "vt 0.5 1\nvt 1 1\nusemtl skin\nf 1/1 2/2 5/5 4/4\nf 2/2 3/3 6/6 5/5\n"
                                       "f 4/4 5/5 8/8 7/7\nf 5/5 6/6 9/9 8/8\n";

struct SubdivideTest : RegisterIO, BrushTest {
    // A size x size map of one grey bound to the mesh's Color channel.
    TKZMMaterialMapSource* Grey(TVX_Mesh* mesh, const char* name, int size)
    {
        TVX_MapManager* maps = Hub()->MapManager();
        TKZMMaterialMapSource* map = maps->CreateNewImageMap(name, size, size);
        std::memset(map->GetPixels(), 77, static_cast<size_t>(size) * size * 3);
        mesh->materials->Get(0)->GetChannelFromName("Color")->SetMapID(maps->GetMapFromSource(mesh, map, true)->GetID());
        return map;
    }
    TVX_Mesh* Source()
    {
        TVX_Mesh* source = Add("source", kSquare);
        TKZMMaterialMapSource* map = Grey(source, "source.png", 2);
        unsigned char* pixels = map->GetPixels();
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                unsigned char* texel = pixels + (y * 2 + x) * 3;
                texel[0] = static_cast<unsigned char>(40 + 160 * x);
                texel[1] = static_cast<unsigned char>(60 + 120 * y);
                texel[2] = 10;
            }
        return source;
    }
    TVX_Mesh* MeshNamed(const std::string& name)
    {
        TVX_Mesh* found = nullptr;
        for (TVX_Queue<TVX_Object*> queue = Objects()->GetObjectQueue(0); !queue.IsEmpty(); queue++)
            if (name == queue.Front()->GetName()) found = queue.Front()->GetMesh();
        return found;
    }
    // The scene of the transfer commands: "source" with a 128 x 128 map of
    // one grey, "target" (its every vertex selected) with a 4 x 4 map.
    void TransferScene()
    {
        TVX_Mesh* source = Add("source", kSquare);
        TKZMMaterialMapSource* fine = Grey(source, "fine.png", 128);
        std::memset(fine->GetPixels(), 90, 128 * 128 * 3);
        TVX_Mesh* target = Add("target", kSquare);
        Grey(target, "target.png", 4);
        for (int v = 0; v < target->GetVertexCount(); ++v) target->SetVSelect(v, 1.0f);
        target->OnSelectionChanged();
    }
    static std::string Texel(const TKZMMaterialMapSource* map, int x, int y)
    {
        const unsigned char* t = const_cast<TKZMMaterialMapSource*>(map)->GetPixels() + (y * map->GetWidth() + x) * 3;
        return std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]);
    }
};

// The target's level 0 matched on the source and baked: the target object is replaced by the baked one, and every texel of
// its map takes the blend of its corners' source colours - up to the last
// column and row, whose triangles have corners on u = 1 and v = 1.
TEST_F(SubdivideTest, BakesTheSourceColoursOntoTheTargetsMapUpToItsBorder)
{
    TVX_Mesh* source = Source();
    source->SetMaxOctreeDepth(9);
    TVX_Mesh* target = Add("target", kSquareInFront);
    TKZMMaterialMapSource* map = Grey(target, "target.png", 4);
    // The whole target selected: level 0 holds every polygon.
    for (int p = 0; p < target->GetPolygonCount(); ++p) target->SetPSelect(p, 1.0f);
    for (int v = 0; v < target->GetVertexCount(); ++v) target->SetVSelect(v, 1.0f);
    target->OnSelectionChanged();
    TVX_Object* targetObject = target->GetOwnerObject();

    brush->SubdivideTarget();

    TVX_Object* baked = Objects()->GetCurrentObject();
    ASSERT_NE(baked, nullptr);
    EXPECT_NE(baked, targetObject);
    EXPECT_EQ(std::string(baked->GetName()), "target");
    EXPECT_EQ(baked->GetMesh()->GetPolygonCount(), 4);
    EXPECT_EQ(baked->GetMesh()->GetVertexCount(), 9);
    int objects = 0;
    for (TVX_Queue<TVX_Object*> queue = Objects()->GetObjectQueue(0); !queue.IsEmpty(); queue++) ++objects;
    EXPECT_EQ(objects, 2);
    // The source is left as it was found.
    EXPECT_EQ(source->GetSubD(0), nullptr);
    EXPECT_EQ(source->GetMaxOctreeDepth(), 9);
    // Red 40 + 160 u and green 60 + 120 v at the texel centres u, v = (i + 0.5) / 4.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            EXPECT_EQ(Texel(map, x, y), std::to_string(60 + 40 * x) + " " + std::to_string(75 + 30 * y) + " 10");
        }
}

TEST_F(SubdivideTest, DoesNothingWithoutATargetOrForATargetWithoutTextureCoordinates)
{
    Source();
    TVX_Mesh* target = Add("target", kSquareInFront);
    TKZMMaterialMapSource* map = Grey(target, "target.png", 4);
    // No vertex selected: no target.
    brush->SubdivideTarget();
    EXPECT_EQ(MeshNamed("target"), target);
    EXPECT_EQ(Texel(map, 3, 3), "77 77 77");

    TVX_Mesh* bare = Add("bare", "v 0 0 0.01\nv 1 0 0.01\nv 1 1 0.01\nusemtl skin\nf 1 2 3\n");
    bare->SetVSelect(0, 1.0f);
    bare->OnSelectionChanged();
    messages.clear();
    brush->SubdivideTarget();
    EXPECT_EQ(MeshNamed("bare"), bare);
    EXPECT_EQ(bare->GetSubD(0), nullptr);
    EXPECT_NE(std::find(messages.begin(), messages.end(), "! UV mapping is necessary for this feature to function."),
              messages.end());
}

// A source without texture coordinates has nothing to sample: Subdivide
// Target refuses it by name and leaves the target as it was.
TEST_F(SubdivideTest, RefusesASourceWithoutTextureCoordinates)
{
    Add("source", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nusemtl skin\nf 1 2 3 4\n");
    TVX_Mesh* target = Add("target", kSquareInFront);
    TKZMMaterialMapSource* map = Grey(target, "target.png", 4);
    for (int v = 0; v < target->GetVertexCount(); ++v) target->SetVSelect(v, 1.0f);
    target->OnSelectionChanged();
    scripted.boxes.clear();
    brush->SubdivideTarget();
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text,
              "The object source has no texture coordinates: UV mapping is necessary for the texture transfer.");
    EXPECT_EQ(MeshNamed("target"), target);
    EXPECT_EQ(target->GetSubD(0), nullptr);
    EXPECT_EQ(Texel(map, 3, 3), "77 77 77");
}

// The bake of one triangle whose corners lie on the map's corners (0, 0),
// (1, 0) and (0, 1): unmatched corners are blue, matched ones without a
// source map to sample cyan, and the texels along u = 1 and v = 1 are painted.
TEST_F(SubdivideTest, UnmatchedCornersArePaintedBlueAndBorderTrianglesClamped)
{
    TVX_Mesh* source = Add("source", kSquare);  // no colour map
    TVX_Mesh* baked = Add("baked", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl skin\nf 1/1 2/2 3/3\n");
    TKZMMaterialMapSource* map = Grey(baked, "baked.png", 4);
    Hub()->MapManager()->OnMapTopologyChanged();
    std::vector<TVX_MatchingSourcePoint> matches(3);
    matches[1].polygon = 0;
    matches[2].polygon = 0;
    TVX_PaintMatchedColours(baked, source, matches);
    // Corner 0 blue (0, 0, 255), corners 1 and 2 cyan (0, 255, 255): green is
    // 255 times the weight of corners 1 and 2, (x + y + 1) / 4 at texel (x, y).
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            const std::string expected =
                x + y <= 3 ? "0 " + std::to_string(static_cast<int>(255.0 * (x + y + 1) / 4 + 0.5)) + " 255" : "77 77 77";
            EXPECT_EQ(Texel(map, x, y), expected);
        }
}

// Create mode from the brush: without an export folder the user chooses where
// the converted maps go, and they go there, never into the installation.
TEST_F(SubdivideTest, TransferTexturesWritesWhereTheUserChooses)
{
    TransferScene();
    const std::string configuration = TVX_UserSkinshiftDataFolder() + "source_to_target/";
    std::filesystem::create_directories(configuration);
    std::ofstream(configuration + "DestMapGroups.txt") << "group Body 4 4\nmat skin\n";
    App->ExportPath.clear();
    const std::string chosen = config.Path("chosen/");
    std::filesystem::create_directories(chosen);
    scripted.QueueFileChoice(chosen + "convertedMAT.pz2");
    brush->TransferTextures();
    EXPECT_TRUE(std::filesystem::exists(chosen + "convertedBody_Color.PNG"));
    EXPECT_TRUE(std::filesystem::exists(chosen + "convertedMAT.pz2"));
    EXPECT_TRUE(std::filesystem::exists(configuration + "S2D_Body"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(install.Root()))
        EXPECT_EQ(entry.path().string().find("converted"), std::string::npos) << entry.path();
    // Cancelled, nothing runs.
    std::filesystem::remove(chosen + "convertedBody_Color.PNG");
    brush->TransferTextures();
    EXPECT_FALSE(std::filesystem::exists(chosen + "convertedBody_Color.PNG"));
}

// Create mode from the brush without a configuration that pairs the two
// objects and without a folder of their names: the run writes no map (only
// the MAT file), and the user is told so instead of hearing nothing. With
// the configuration, a MAT file that cannot be written (a folder stands at
// its path) is a failure too, although the map was written.
TEST_F(SubdivideTest, TransferTexturesSaysWhenNoMapOrNoMATFileWasWritten)
{
    TransferScene();
    const std::string output = config.Path("out/");
    std::filesystem::create_directories(output);
    App->ExportPath = output;
    const std::string configuration = TVX_UserSkinshiftDataFolder() + "source_to_target/";
    const auto files = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(output)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };

    brush->TransferTextures();
    EXPECT_EQ(files(), std::vector<std::string>{"convertedMAT.pz2"});
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "No texture was transferred from \"source\" to \"target\": no map was written "
                                      "into " + output + ". The transfer took its settings from the folder " +
                                      configuration + ".");
    EXPECT_EQ(scripted.boxes[0].buttons, TOSButtons::Ok);

    std::filesystem::remove(output + "convertedMAT.pz2");
    std::filesystem::create_directories(output + "convertedMAT.pz2");
    std::filesystem::create_directories(configuration);
    std::ofstream(configuration + "DestMapGroups.txt") << "group Body 4 4\nmat skin\n";
    scripted.boxes.clear();
    scripted.QueueAnswer(TOSAnswer::Yes);  // overwrite what stands at the MAT file's path
    brush->TransferTextures();
    EXPECT_EQ(files(), (std::vector<std::string>{"convertedBody_Color.PNG", "convertedMAT.pz2"}));
    ASSERT_EQ(scripted.boxes.size(), 2u);
    EXPECT_EQ(scripted.boxes[0].text, "The following file already exists...\n\n" + output +
                                          "convertedMAT.pz2\n\nWould you like to overwrite it, and ALL other files?");
    EXPECT_EQ(scripted.boxes[1].text, "The converted maps were written into " + output +
                                          ", but the MAT file convertedMAT.pz2 that applies them could not be written.");
    EXPECT_TRUE(std::filesystem::is_directory(output + "convertedMAT.pz2"));
}

// The button callback reaches Subdivide Target only through a parameter of a
// texture transfer brush.
TEST_F(SubdivideTest, TheButtonCallbackRunsTheCommandOnItsBrush)
{
    TVX_Mesh* source = Source();
    TVX_Mesh* target = Add("target", kSquareInFront);
    TKZMMaterialMapSource* map = Grey(target, "target.png", 4);
    for (int p = 0; p < target->GetPolygonCount(); ++p) target->SetPSelect(p, 1.0f);
    for (int v = 0; v < target->GetVertexCount(); ++v) target->SetVSelect(v, 1.0f);
    target->OnSelectionChanged();
    EXPECT_FALSE(TVX_TextureTransferBrush::SubdivideTargetCB(nullptr));
    TVX_ColorBrush other;
    TVX_Parameter foreign(&other, "Button", 0, nullptr, 0);
    KZMEvent notOurs(foreign.GetID(), 0);
    EXPECT_FALSE(TVX_TextureTransferBrush::SubdivideTargetCB(&notOurs));
    EXPECT_EQ(Texel(map, 0, 0), "77 77 77");
    TVX_Parameter button(brush.get(), "Button", 0, nullptr, 0);
    KZMEvent ours(button.GetID(), 0);
    EXPECT_TRUE(TVX_TextureTransferBrush::SubdivideTargetCB(&ours));
    EXPECT_EQ(Texel(map, 0, 0), "60 75 10");
    EXPECT_EQ(source->GetSubD(0), nullptr);
}

TEST_F(BrushTest, MorphCommandsWriteAndReadTheCurrentMorph)
{
    TVX_Mesh* mesh = Add("painted", kPainted);
    Objects()->SetCurrentObject(nullptr);
    scripted.boxes.clear();
    brush->ExportMorphDeltas();
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "Please select a current object");
    Objects()->SetCurrentObject(mesh->GetOwnerObject());

    TVX_Morph* morph = mesh->CreateMorph(nullptr);
    mesh->SetCurrentMorph(morph);
    morph->Expand();
    for (int v = 0; v < 6; ++v) morph->GetPointerToExpandedArray()[v * 3 + 1] = 0.5f * v;
    const std::string path = install.Path("m.DAT");
    scripted.QueueFileChoice(path);
    brush->ExportMorphDeltas();
    EXPECT_EQ(ReadWholeFile(path).size(), 4u + 12u * 6u);
    morph->Clear();
    scripted.QueueFileChoice(path);
    brush->ImportMorphDeltas();
    EXPECT_FLOAT_EQ(morph->GetPointerToExpandedArray()[5 * 3 + 1], 2.5f);
    // A file of another vertex count leaves the morph as it was.
    const float three[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(TVX_WriteMorphDeltaFile(install.Path("three.DAT").c_str(), three, 3));
    scripted.boxes.clear();
    scripted.QueueFileChoice(install.Path("three.DAT"));
    brush->ImportMorphDeltas();
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "Vertex count does not match: the morph-delta file " + install.Path("three.DAT") +
                                          " is for 3 vertices, not 6.");
    EXPECT_FLOAT_EQ(morph->GetPointerToExpandedArray()[5 * 3 + 1], 2.5f);
}

}  // namespace
