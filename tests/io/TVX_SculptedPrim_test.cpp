#include "io/TVX_SculptedPrim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "IOTestSupport.h"
#include "app/AppTestScene.h"
#include "core/KZMEvent.h"
#include "core/TOS.h"
#include "core/TOSBackend.h"
#include "mesh/KZMImageLoader.h"
#include "mesh/TKZMImageMap.h"
#include "mesh/TKZMPolyMesh.h"
#include "support/ScriptedOS.h"

namespace {

constexpr int kSide = TVX_SculptedPrimSide;

// A sphere as the world's primitive is made: 33 x 33 grid points with
// spherical texture coordinates (u around, v from pole to pole), 32 x 32 quads.
std::string SphereObj(float stretchY)
{
    std::string obj;
    for (int j = 0; j <= 32; ++j)
        for (int i = 0; i <= 32; ++i) {
            const double theta = 2 * M_PI * i / 32, phi = M_PI * j / 32;
            char line[160];
            std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\nvt %.6f %.6f\n", std::sin(phi) * std::cos(theta),
                          -std::cos(phi) * stretchY, std::sin(phi) * std::sin(theta), i / 32.0, j / 32.0);
            obj += line;
        }
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 32; ++i) {
            const int a = j * 33 + i + 1, b = a + 1, c = a + 34, d = a + 33;
            obj += "f " + std::to_string(a) + "/" + std::to_string(a) + " " + std::to_string(b) + "/" +
                   std::to_string(b) + " " + std::to_string(c) + "/" + std::to_string(c) + " " + std::to_string(d) +
                   "/" + std::to_string(d) + "\n";
        }
    return obj;
}

struct Image {
    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
};

Image LoadImage(const std::string& path)
{
    TKZMImageMap map;
    Image image;
    if (!map.ImportFile(path.c_str(), false) || map.GetBytesPerPixel() != 3) return image;
    image.width = map.GetWidth();
    image.height = map.GetHeight();
    const unsigned char* pixels = map.GetPixels();
    image.pixels.assign(pixels, pixels + image.width * image.height * 3);
    map.NoLongerInUse();
    return image;
}

const unsigned char* Texel(const std::vector<unsigned char>& pixels, int width, int x, int y)
{
    return &pixels[static_cast<size_t>(y * width + x) * 3];
}

}  // namespace

// The depth test, the cut toward zero of positions and colours, and the edges.
TEST(SculptedPrim, RenderSinglePointKeepsTheFarthestPoint)
{
    std::vector<unsigned char> pixels(4 * 4 * 3, 0);
    std::vector<float> depth(16, 0.0f);
    const float white[4] = {1, 1, 1, 1}, grey[4] = {0.999f, 0.5f, 0.25f, 1}, dark[4] = {0.1f, 0.1f, 0.1f, 1};
    struct Case {
        float x, y, depth;
        const float* colour;
        int texel;                  // the texel written, -1 for none
        unsigned char expected[3];  // its bytes afterwards
    };
    const Case cases[] = {
        {1.9f, 2.2f, 0.5f, grey, 9, {254, 127, 63}},     // cut toward zero: texel (1, 2)
        {1.0f, 2.0f, 0.4f, white, -1, {254, 127, 63}},   // nearer: kept out
        {1.5f, 2.5f, 0.5f, dark, 9, {25, 25, 25}},       // equal depth: the later point
        {-0.9f, 0.0f, 0.1f, white, 0, {255, 255, 255}},  // -0.9 is cut to 0, still inside
        {4.0f, 0.0f, 1.0f, white, -1, {0, 0, 0}},        // past the right edge
        {0.0f, -1.0f, 1.0f, white, -1, {0, 0, 0}},       // below the bottom row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        const std::vector<unsigned char> before = pixels;
        const float texel[3] = {c.x, c.y, c.depth};
        RenderSinglePoint(texel, pixels.data(), c.colour, 4, 4, depth.data());
        if (c.texel < 0) {
            EXPECT_EQ(pixels, before);
            continue;
        }
        EXPECT_EQ(depth[static_cast<size_t>(c.texel)], c.depth);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(pixels[static_cast<size_t>(c.texel * 3 + k)], c.expected[k]);
    }
}

// Empty texels take the whole-number average of their filled neighbours as
// the pass began; a single filled texel ends as a uniform map; an empty map
// stays black.
TEST(SculptedPrim, BlurFillsRingByRing)
{
    const int w = 5, h = 4;
    std::vector<unsigned char> pixels(w * h * 3, 0);
    std::vector<float> depth(w * h, 0.0f);
    auto fill = [&](int x, int y, unsigned char r, unsigned char g, unsigned char b) {
        unsigned char* p = &pixels[static_cast<size_t>(y * w + x) * 3];
        p[0] = r;
        p[1] = g;
        p[2] = b;
        depth[static_cast<size_t>(y * w + x)] = 0.5f;
    };
    fill(0, 0, 10, 20, 31);
    fill(2, 0, 101, 0, 255);
    BlurEmptyRegionsInSculpty(pixels.data(), w, h, depth.data());
    // (1, 0) averaged both in the first pass: (10 + 101) / 2 = 55 etc.
    const unsigned char* between = Texel(pixels, w, 1, 0);
    EXPECT_EQ(between[0], 55);
    EXPECT_EQ(between[1], 10);
    EXPECT_EQ(between[2], 143);
    // (0, 1) saw only (0, 0) in the first pass.
    EXPECT_EQ(Texel(pixels, w, 0, 1)[2], 31);
    for (float d : depth) EXPECT_EQ(d, 1.0f);

    std::vector<unsigned char> single(w * h * 3, 0);
    std::vector<float> singleDepth(w * h, 0.0f);
    single[(2 * w + 3) * 3] = 200;
    single[(2 * w + 3) * 3 + 1] = 7;
    singleDepth[2 * w + 3] = 1e-20f;
    BlurEmptyRegionsInSculpty(single.data(), w, h, singleDepth.data());
    for (int i = 0; i < w * h; ++i) {
        EXPECT_EQ(single[static_cast<size_t>(i) * 3], 200);
        EXPECT_EQ(single[static_cast<size_t>(i) * 3 + 1], 7);
    }

    std::vector<unsigned char> none(w * h * 3, 9);
    std::vector<float> noneDepth(w * h, 1e-31f);
    BlurEmptyRegionsInSculpty(none.data(), w, h, noneDepth.data());
    EXPECT_EQ(none, std::vector<unsigned char>(w * h * 3, 0));
}

// A 32 x 32 grid whose points sit on the texel centres: every texel holds its
// own point's position scaled by the longest side (31), as bytes cut toward
// zero; the point at the box minimum (texel 0, 0) has depth 0, counts as
// empty and takes its neighbours' average instead.
TEST(SculptedPrim, EveryTexelHoldsItsPointsPosition)
{
    std::string obj;
    auto height = [](int i, int j) { return static_cast<float>((i * 7 + j * 3) % 11); };
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
            obj += "v " + std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(height(i, j)) + "\n";
            obj += "vt " + std::to_string(i / 31.0) + " " + std::to_string(j / 31.0) + "\n";
        }
    for (int j = 0; j + 1 < kSide; ++j)
        for (int i = 0; i + 1 < kSide; ++i) {
            const int a = j * kSide + i + 1;
            const std::string corners[4] = {std::to_string(a), std::to_string(a + 1), std::to_string(a + kSide + 1),
                                            std::to_string(a + kSide)};
            obj += "f";
            for (const std::string& c : corners) obj += " " + c + "/" + c;
            obj += "\n";
        }
    TKZMPolyMesh mesh;
    LoadObjText(mesh, obj);
    ASSERT_EQ(mesh.GetVertexCount(), kSide * kSide);

    std::vector<unsigned char> pixels(kSide * kSide * 3);
    std::vector<float> depth(kSide * kSide);
    ASSERT_EQ(TVX_DrawSculptedPrim(mesh, pixels.data(), depth.data()), TVX_SculptedPrimDraw::Drawn);
    const float extent = 31.0f;  // x and y run 0..31, z 0..11
    auto expected = [&](int i, int j, int axis) {
        const float p[3] = {static_cast<float>(i), static_cast<float>(j), height(i, j)};
        return static_cast<unsigned char>(p[axis] / extent * 255.0f);
    };
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
            if (i == 0 && j == 0) continue;
            SCOPED_TRACE(testing::Message() << i << ", " << j);
            for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(Texel(pixels, kSide, i, j)[axis], expected(i, j, axis));
        }
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(Texel(pixels, kSide, 0, 0)[axis],
                  (expected(1, 0, axis) + expected(0, 1, axis) + expected(1, 1, axis)) / 3);
}

// The sphere primitive's map, doubled: each texel a 2 x 2 block, and the
// whole image as the golden file holds it.
TEST(SculptedPrim, SphereMatchesTheGoldenImage)
{
    TKZMPolyMesh mesh;
    LoadObjText(mesh, SphereObj(1.5f));
    ASSERT_EQ(mesh.GetPolygonCount(), 1024);
    TempFolder folder;
    RecordedMessages recorded;
    const std::string path = folder.Path("sphere-Sculpt.png");
    ASSERT_TRUE(TVX_ExportSculptedPrimMap(mesh, "sphere.obj", path, true));
    EXPECT_TRUE(recorded.warnings.empty());
    const Image image = LoadImage(path);
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(Texel(image.pixels, 64, x, y)[k], Texel(image.pixels, 64, x & ~1, y & ~1)[k]);
    const Image golden = LoadImage(std::string(TARVIX_TEST_DATA) + "/io/sculpted-prim-sphere.png");
    ASSERT_EQ(golden.width, 64);
    EXPECT_TRUE(golden.pixels == image.pixels);

    ASSERT_TRUE(TVX_ExportSculptedPrimMap(mesh, "sphere.obj", folder.Path("small.png"), false));
    EXPECT_EQ(LoadImage(folder.Path("small.png")).width, 32);
}

// Objects that cannot give a map, or may give a poor one, say so by name.
TEST(SculptedPrim, ObjectsWithoutUVsOrShapeAreRefused)
{
    TempFolder folder;
    struct Case {
        std::string obj;
        bool written;
        std::string warning;
    };
    const Case cases[] = {
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", false,
         "The object 'thing' has no UV's, so we can't export a sculpted prim for it"},
        {"v 1 1 1\nv 1 1 1\nv 1 1 1\nvt 0 0\nf 1/1 2/1 3/1\n", false,
         "The object 'thing' appears not to be a 32x32 primitive, so the exported map may not be as expected. "
         "Use at your own risk.|"
         "The object 'thing' has invalid geometry (all points are the same). Cannot export"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n", true,
         "The object 'thing' appears not to be a 32x32 primitive, so the exported map may not be as expected. "
         "Use at your own risk."},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        TKZMPolyMesh mesh;
        LoadObjText(mesh, c.obj);
        RecordedMessages recorded;
        const std::string path = folder.Path("map" + std::to_string(n++) + ".png");
        EXPECT_EQ(TVX_ExportSculptedPrimMap(mesh, "thing", path, true), c.written);
        std::string warnings;
        for (const std::string& w : recorded.warnings) warnings += (warnings.empty() ? "" : "|") + w;
        EXPECT_EQ(warnings, c.warning);
        EXPECT_EQ(TOS::FileExists(path.c_str()), c.written);
    }
}

namespace {

// Two spheres offered to the export command.
class SculptedPrimCommand : public testing::Test {
protected:
    void SetUp() override
    {
        LoadObjText(ball, SphereObj(1.0f));
        LoadObjText(egg, SphereObj(2.0f));
    }
    TKZMPolyMesh ball, egg;
    const std::vector<TVX_SculptedPrimItem> objects = {{"Ball.obj", &ball}, {"Egg", &egg}};
    TempFolder folder;
    std::string exportFolder = folder.Root();
};

}  // namespace

// The command: a No ends it before any dialog; each object gets a dialog
// proposing the extension chosen last; a cancel ends it, keeping what was written.
TEST_F(SculptedPrimCommand, AsksThenSavesEachObject)
{
    {
        ScriptedOS os;
        os.QueueAnswer(TOSAnswer::No);
        EXPECT_FALSE(TVX_ExportSculptedPrims(objects, true, "PNG files|*.png", exportFolder));
        EXPECT_EQ(os.boxes.size(), 1u);
        EXPECT_TRUE(os.fileDialogs.empty());
    }
    ScriptedOS os;
    os.QueueAnswer(TOSAnswer::Yes);
    os.QueueFileChoice(folder.Path("ball.tga"));
    EXPECT_FALSE(TVX_ExportSculptedPrims(objects, true, "Images|*.png;*.tga", exportFolder));
    ASSERT_EQ(os.fileDialogs.size(), 2u);
    EXPECT_EQ(os.fileDialogs[0].defaultName, "Ball-Sculpt.PNG");
    EXPECT_EQ(os.fileDialogs[1].defaultName, "Egg-Sculpt.tga");
    EXPECT_TRUE(TOS::FileExists(folder.Path("ball.tga").c_str()));
}

// A map that cannot be written is said, naming the file, and the export is
// not reported done; the next object is still offered and written. (The
// result of each write was dropped: the export said it was done.)
TEST_F(SculptedPrimCommand, AMapThatIsNotWrittenIsSaidAndFailsTheExport)
{
    const std::string unwritable = folder.Path("no/such/folder/ball.png");
    ScriptedOS os;
    RecordedMessages recorded;
    os.QueueAnswer(TOSAnswer::Yes);
    os.QueueFileChoice(unwritable);
    os.QueueFileChoice(folder.Path("egg.png"));
    EXPECT_FALSE(TVX_ExportSculptedPrims(objects, false, "Images|*.png", exportFolder));
    EXPECT_EQ(recorded.warnings,
              (std::vector<std::string>{"The image file " + unwritable + " cannot be written",
                                        "The sculpted prim file " + unwritable + " was not exported"}));
    EXPECT_EQ(recorded.messages, std::vector<std::string>{"Exported the sculpted prim file " + folder.Path("egg.png")});
    EXPECT_EQ(LoadImage(folder.Path("egg.png")).width, kSide);
    EXPECT_FALSE(TOS::FileExists(unwritable.c_str()));
}

namespace {

// The commands waiting in the event queue, emptying it.
std::vector<int> TakeQueuedCommands()
{
    std::vector<int> commands;
    while (std::unique_ptr<KZMEvent> event = KZMEvents_PopEvent()) commands.push_back(event->GetCommand());
    return commands;
}

}  // namespace

// The export as the manager runs it, on the scene's objects: several objects
// and none highlighted give the warning, open the object tree and flash the
// manager (nothing written); the highlighted ones are exported in tree order
// at the size the event carries, in the application's export folder; with a
// single object the current one is; another command does nothing.
TEST(SculptedPrim, TheEventExportsTheChosenObjects)
{
    AppFixture app;
    TVX_Object* ball = app.AddObject("Ball.obj");
    TVX_Object* cube = app.AddObject("Cube");
    TVX_Object* egg = app.AddObject("Egg");
    LoadObjText(*ball->GetMesh(), SphereObj(1.0f));
    LoadObjText(*cube->GetMesh(), SphereObj(1.0f));
    LoadObjText(*egg->GetMesh(), SphereObj(2.0f));
    TempFolder folder;
    App->ExportPath = folder.Root();
    TakeQueuedCommands();

    app.Objects()->GetObjectTree()->SetCollapsed(true);
    app.scripted.QueueAnswer(TOSAnswer::Yes);
    app.messages.clear();
    EXPECT_FALSE(TVX_ExportSculptedPrim(true, "Images|*.png"));
    EXPECT_EQ(app.messages, std::vector<std::string>{"! Please highlight at least one object in the manager."});
    EXPECT_FALSE(app.Objects()->GetObjectTree()->Collapsed());
    EXPECT_EQ(TakeQueuedCommands(), (std::vector<int>{1007, 12022}));
    EXPECT_TRUE(app.scripted.fileDialogs.empty());

    egg->SetMultiSelected(true);
    ball->SetMultiSelected(true);
    app.scripted.QueueAnswer(TOSAnswer::Yes);
    app.scripted.QueueFileChoice(folder.Path("ball.png"));
    app.scripted.QueueFileChoice(folder.Path("egg.png"));
    EXPECT_TRUE(TVX_ExportSculptedPrim(false, "Images|*.png"));
    ASSERT_EQ(app.scripted.fileDialogs.size(), 2u);
    EXPECT_EQ(app.scripted.fileDialogs[0].defaultName, "Ball-Sculpt.PNG");
    EXPECT_EQ(app.scripted.fileDialogs[1].defaultName, "Egg-Sculpt.png");
    EXPECT_EQ(app.scripted.fileDialogs[0].folder, folder.Root());
    EXPECT_EQ(LoadImage(folder.Path("ball.png")).width, kSide);
    EXPECT_EQ(LoadImage(folder.Path("egg.png")).height, kSide);
    EXPECT_TRUE(TakeQueuedCommands().empty());

    KZMEvent other(TVX_SecondLifeEvents, 0, 1);
    EXPECT_FALSE(KZMProcessEventNow(&other));

    ball->SetMultiSelected(false);
    cube->SetMultiSelected(true);
    app.Objects()->DeleteHighlightedObjects();
    app.Objects()->SetCurrentObject(ball);
    app.scripted.fileDialogs.clear();
    app.scripted.QueueAnswer(TOSAnswer::Yes);
    app.scripted.QueueFileChoice(folder.Path("only.png"));
    EXPECT_TRUE(TVX_ExportSculptedPrim(true, "Images|*.png"));
    ASSERT_EQ(app.scripted.fileDialogs.size(), 1u);
    EXPECT_EQ(LoadImage(folder.Path("only.png")).width, 2 * kSide);
}
