// The brush image and brush shape loaders and the outline mask of a shape.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "app/managers/TVX_MapManager.h"
#include "io/ProjectTestScene.h"
#include "mesh/KZMImageLoader.h"
#include "mesh/TKZMImageMap.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "support/TempFolder.h"

namespace {

using PictureBytes = std::vector<unsigned char>;

PictureBytes Outline(const PictureBytes& shape, int width, int height)
{
    PictureBytes mask(shape.size(), 7);
    TVX_MakeBrushOutlineMask(shape.data(), width, height, mask.data());
    return mask;
}

PictureBytes Draw(int width, int height, const std::function<bool(int x, int y)>& on)
{
    PictureBytes shape(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (on(x, y)) shape[static_cast<size_t>(y) * width + x] = 200;
    return shape;
}

// The mask's pixels as distances from the centre: every pixel nearer than
// `in` is set, every pixel farther than `out` is not.
void ExpectDisc(const PictureBytes& mask, int width, int height, double in, double out)
{
    const int cx = width / 2, cy = height / 2;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const double d = std::hypot(x - cx, y - cy);
            const unsigned char value = mask[static_cast<size_t>(y) * width + x];
            EXPECT_TRUE(value == 0 || value == 255);
            if (d < in) {
                EXPECT_EQ(value, 255);
            }
            if (d > out) {
                EXPECT_EQ(value, 0);
            }
        }
}

// A tip with nothing in it, and a single pixel at the centre, both give the
// disc of radius 2 (rays end at radius 1, widened by one).
TEST(BrushOutline, EmptyAndSinglePixelTipsGiveASmallDisc)
{
    ExpectDisc(Outline(Draw(17, 15, [](int, int) { return false; }), 17, 15), 17, 15, 1.5, 2.01);
    ExpectDisc(Outline(Draw(17, 15, [](int x, int y) { return x == 8 && y == 7; }), 17, 15), 17, 15, 1.5, 2.01);
}

// A ring is filled; a tip filling the picture gives 255 everywhere; a
// crescent's hollow between its horns is covered (the dent is lifted).
TEST(BrushOutline, RingsFillCrescentsCloseAndFullTipsStayFull)
{
    const int n = 32;
    const PictureBytes ring = Draw(n, n, [](int x, int y) {
        const double d = std::hypot(x - 16, y - 16);
        return d >= 9 && d <= 11;
    });
    const PictureBytes ringMask = Outline(ring, n, n);
    ExpectDisc(ringMask, n, n, 10.5, 13.01);

    EXPECT_EQ(Outline(Draw(n, n, [](int, int) { return true; }), n, n), PictureBytes(n * n, 255));

    // A disc of radius 10 with a disc of radius 7 bitten out of its right side.
    const PictureBytes crescent = Draw(n, n, [](int x, int y) {
        return std::hypot(x - 16, y - 16) <= 10 && std::hypot(x - 22, y - 16) > 7;
    });
    const PictureBytes crescentMask = Outline(crescent, n, n);
    EXPECT_EQ(crescent[16 * n + 20], 0);  // the hollow, outside the tip
    EXPECT_EQ(crescentMask[16 * n + 20], 255);
    EXPECT_EQ(crescentMask[16 * n + 24], 255);
    EXPECT_EQ(crescentMask[16 * n + 29], 0);  // beyond the horns' chord and the widening
    for (size_t p = 0; p < crescent.size(); ++p)
        if (crescent[p]) {
            EXPECT_EQ(crescentMask[p], 255) << p;
        }
}

TEST(BrushOutline, TinyShapesAreHandled)
{
    EXPECT_EQ(Outline(PictureBytes{0, 0, 0, 0}, 2, 2), PictureBytes(4, 255));  // the centre (1, 1): all within radius 2
    EXPECT_EQ(Outline(PictureBytes{9}, 1, 1), PictureBytes{255});
}

class BrushFiles : public ::testing::Test {
protected:
    // A w x h RGBA file of the given pixels (bottom-up rows).
    std::string WriteRGBA(const char* name, const PictureBytes& rgba, int width, int height)
    {
        const std::string path = files.Root() + name;
        EXPECT_TRUE(KZMSaveImageFile(path.c_str(), rgba.data(), width, height, 4));
        return path;
    }
    ProjectFixture app;
    TempFolder files;
};

// Transparent texels of a brush image file turn black; the file's aspect and
// path are kept; a missing file clears the brush image silently and an
// unreadable one warns only through LoadBrushTexture.
TEST_F(BrushFiles, BrushImageFromFiles)
{
    const PictureBytes rgba = {10, 20, 30, 0, 40, 50, 60, 255, 70, 80, 90, 128, 1, 2, 3, 0,
                               5, 6, 7, 255, 8, 9, 10, 255, 11, 12, 13, 255, 14, 15, 16, 255};
    const std::string path = WriteRGBA("tip.png", rgba, 4, 2);
    TVX_IOManager* io = app.IO();
    ASSERT_TRUE(io->LoadBrushFromFile(path.c_str()));
    EXPECT_TRUE(io->HasBrushImage);
    EXPECT_FLOAT_EQ(io->BrushImageAspect, 2.0f);
    EXPECT_EQ(io->CurrentBrushTextureName, path);
    PictureBytes expected = rgba;
    for (size_t p = 0; p < 8; ++p)
        if (expected[p * 4 + 3] == 0) expected[p * 4] = expected[p * 4 + 1] = expected[p * 4 + 2] = 0;
    ASSERT_EQ(io->BrushImage()->GetWidth(), 4);
    EXPECT_EQ(PictureBytes(io->BrushImage()->GetPixels(), io->BrushImage()->GetPixels() + 32), expected);

    const size_t lines = app.messages.size();
    EXPECT_FALSE(io->LoadBrushTexture((files.Root() + "missing.png").c_str()));
    EXPECT_TRUE(io->HasBrushImage);  // a missing file changes nothing
    EXPECT_EQ(app.messages.size(), lines);
    const std::string broken = files.Write("broken.png", "no picture");
    EXPECT_FALSE(io->LoadBrushTexture(broken.c_str()));
    EXPECT_EQ(app.messages.back(), "! Cannot open the file " + broken);
    EXPECT_FALSE(io->HasBrushImage);
    EXPECT_EQ(io->CurrentBrushTextureName, "");
    EXPECT_FALSE(io->LoadBrushFromFile(""));  // how the brush image is cleared
    EXPECT_FLOAT_EQ(io->BrushImageAspect, 1.0f);
}

// From a map: its mask becomes the alpha (transparent texels keep their
// colour), its name the texture name, and the aspect stays as it was.
TEST_F(BrushFiles, BrushImageFromAMap)
{
    const std::string path = WriteRGBA("wide.png", PictureBytes(6 * 2 * 4, 255), 6, 2);
    TVX_IOManager* io = app.IO();
    ASSERT_TRUE(io->LoadBrushFromFile(path.c_str()));
    TKZMMaterialMapSource* map = app.Hub()->MapManager()->CreateMapSource();
    map->SetName("%s", "Stone.png");
    map->SetDimensions(2, 1, 3);
    const unsigned char colour[6] = {100, 110, 120, 200, 210, 220};
    std::copy(colour, colour + 6, map->GetPixels());
    map->GetAlphaMask().SetDimensions(2, 1, 1);
    map->GetAlphaMask().GetPixels()[0] = 0;
    map->GetAlphaMask().GetPixels()[1] = 99;
    io->LoadBrushImageFromMaterialMap(map);
    EXPECT_EQ(io->CurrentBrushTextureName, "Stone.png");
    EXPECT_FLOAT_EQ(io->BrushImageAspect, 3.0f);
    ASSERT_EQ(io->BrushImage()->GetBytesPerPixel(), 4);
    EXPECT_EQ(PictureBytes(io->BrushImage()->GetPixels(), io->BrushImage()->GetPixels() + 8),
              (PictureBytes{100, 110, 120, 0, 200, 210, 220, 99}));
}

// A shape file is read as (r + g + b) / 3 whatever its alpha; an unreadable
// one warns and keeps the old shape. A map's shape is its grey times its mask.
TEST_F(BrushFiles, BrushShapesFromFilesAndMaps)
{
    TVX_IOManager* io = app.IO();
    const PictureBytes rgba = {30, 60, 91, 0, 255, 255, 255, 255, 0, 0, 1, 255, 3, 3, 3, 17};
    ASSERT_TRUE(io->LoadBrushShapeFromFile(WriteRGBA("shape.png", rgba, 2, 2).c_str()));
    ASSERT_EQ(io->BrushShape()->GetBytesPerPixel(), 1);
    EXPECT_EQ(PictureBytes(io->BrushShape()->GetPixels(), io->BrushShape()->GetPixels() + 4),
              (PictureBytes{60, 255, 0, 3}));
    ASSERT_EQ(io->OutlineMask()->GetWidth(), 2);
    EXPECT_EQ(PictureBytes(io->OutlineMask()->GetPixels(), io->OutlineMask()->GetPixels() + 4), PictureBytes(4, 255));

    const std::string broken = files.Write("broken.png", "no picture");
    EXPECT_FALSE(io->LoadBrushShapeFromFile(broken.c_str()));
    EXPECT_EQ(app.messages.back(), "! Error loading the image " + broken);
    EXPECT_EQ(io->BrushShape()->GetPixels()[0], 60);

    TKZMMaterialMapSource* map = app.Hub()->MapManager()->CreateMapSource();
    map->SetDimensions(2, 1, 3);
    const unsigned char colour[6] = {90, 90, 90, 30, 60, 90};
    std::copy(colour, colour + 6, map->GetPixels());
    map->GetAlphaMask().SetDimensions(2, 1, 1);
    map->GetAlphaMask().GetPixels()[0] = 128;
    map->GetAlphaMask().GetPixels()[1] = 255;
    io->LoadBrushShapeFromMaterialMap(map);
    ASSERT_EQ(io->BrushShape()->GetWidth(), 2);
    EXPECT_EQ(PictureBytes(io->BrushShape()->GetPixels(), io->BrushShape()->GetPixels() + 2),
              (PictureBytes{90 * 128 / 255, 60}));
}

}  // namespace

namespace {

// The library the build draws into the installation folder: the tools'
// default tip and the other round tips grow harder in order, and every
// texture image loads as a brush image.
TEST_F(BrushFiles, TheShippedLibraryLoads)
{
    TVX_IOManager* io = app.IO();
    const std::string shapes = std::string(TARVIX_SOURCE_DIR) + "/BrushShapes/01-Simple/";
    int previous = -1;
    for (const char* name : {"Simple-0001", "Simple-0002", "Simple-0003", "Simple-0004", "Simple-0005"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(io->LoadBrushShapeFromFile((shapes + name + ".png").c_str()));
        TKZMImageMap* shape = io->BrushShape();
        ASSERT_EQ(shape->GetWidth(), 128);
        ASSERT_EQ(shape->GetHeight(), 128);
        const unsigned char* grey = shape->GetPixels();
        EXPECT_GE(grey[64 * 128 + 64], 250);  // full strength at the centre
        EXPECT_EQ(grey[0], 0);                 // nothing in the corners
        EXPECT_EQ(grey[127 * 128 + 127], 0);
        const int halfway = grey[64 * 128 + 64 + 56];  // 7/8 of the radius out
        EXPECT_GT(halfway, previous);
        previous = halfway;
    }
    for (const char* name : {"Clouds", "Skin", "Canvas", "Dots", "Stripes"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(io->LoadBrushTexture((std::string(TARVIX_SOURCE_DIR) + "/Images/01-Textures/" + name + ".png").c_str()));
        EXPECT_FLOAT_EQ(io->BrushImageAspect, 1.0f);
    }
}

}  // namespace
