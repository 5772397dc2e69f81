// The texture transfer brush: the colour of a stroke's triangle comes from
// the other object's map at that object's texture coordinates of the same
// polygon, read three bytes a texel.
#include "transfer/TVX_TextureTransferBrush.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "app/AppTestScene.h"
#include "app/TVX_MapManager.h"
#include "blend/BlendCanvas.h"
#include "core/KZMMath.h"
#include "mesh/TKZMObjReader.h"
#include "scene/TVX_Morph.h"
#include "transfer/FigureLayouts.h"
#include "transfer/TVX_MorphDeltaFile.h"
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
    EXPECT_EQ(scripted.boxes[0].text, "Vertex count does not match");
    EXPECT_FLOAT_EQ(morph->GetPointerToExpandedArray()[5 * 3 + 1], 2.5f);
}

}  // namespace
