// The picture object: a textured quad made from an image file and placed
// where the viewport looks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/managers/TVX_MapManager.h"
#include "io/ProjectTestScene.h"
#include "mesh/KZMImageLoader.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "support/TempFolder.h"

namespace {

class Picture : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid = app.AddObject("Grid");
        BuildGridMesh(*grid->GetMesh(), 2, 2);
        app.Objects()->SetCurrentObject(grid);
        viewport = app.Viewports()->GetViewport(0);
    }
    // A w x h picture file.
    std::string Image(const char* name, int width, int height)
    {
        const std::string path = files.Root() + name;
        std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3, 120);
        EXPECT_TRUE(KZMSaveImageFile(path.c_str(), rgb.data(), width, height, 3));
        return path;
    }
    std::vector<float> Ys(TVX_Object* object)
    {
        std::vector<float> ys;
        for (int v = 0; v < 4; ++v) ys.push_back(object->GetMesh()->baseVertices.Element(v)[1]);
        return ys;
    }
    ProjectFixture app;
    TempFolder files;
    TVX_Object* grid = nullptr;
    TVX_Viewport* viewport = nullptr;
};

// A wide image gives a rectangle 1 wide and half as high, bound to the
// colour channel, seen double-sided, scaled by the viewport's zoom; the
// object current before stays current, the picture is the root's last item.
TEST_F(Picture, AWideImageGivesAFlatTexturedRectangle)
{
    TVX_Object* picture = app.Objects()->CreatePictureObject(viewport, Image("wall.png", 200, 100).c_str(), 320, 240);
    ASSERT_NE(picture, nullptr);
    EXPECT_STREQ(picture->GetName(), "wall");
    EXPECT_TRUE(picture->RenderDoubleSided);
    EXPECT_FALSE(picture->SymmetryEnabled);
    TVX_Mesh* mesh = picture->GetMesh();
    ASSERT_EQ(mesh->GetVertexCount(), 4);
    ASSERT_EQ(mesh->GetPolygonCount(), 1);
    EXPECT_TRUE(mesh->ForceColorTextureDisplay);
    EXPECT_EQ(Ys(picture), (std::vector<float>{-0.25f, -0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(mesh->baseVertices.Element(1)[0], 0.5f);
    auto* material = dynamic_cast<TKZMMaterial*>(mesh->materials->Items()[0]);
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "Material");
    TKZMMaterialMapSource* map = material->GetChannelFromName("Color")->GetMapSource();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetWidth(), 200);
    EXPECT_FLOAT_EQ(mesh->scale[0], viewport->GetZoomFactor());
    EXPECT_EQ(app.Objects()->GetCurrentObject(), grid);
    const auto& root = app.Objects()->GetObjectTree()->Items();
    EXPECT_EQ(root[root.Count() - 1], picture);
}

// A second picture of the same file offers the existing map: Yes shares it,
// No imports a copy under a unique name.
TEST_F(Picture, TheSameFileAgainOffersTheExistingMap)
{
    const std::string path = Image("tall.png", 50, 100);
    TVX_Object* first = app.Objects()->CreatePictureObject(viewport, path.c_str(), 10, 10);
    EXPECT_EQ(Ys(first), (std::vector<float>{-1.0f, -1.0f, 1.0f, 1.0f}));  // aspect 0.5
    auto mapOf = [](TVX_Object* object) {
        return dynamic_cast<TKZMMaterial*>(object->GetMesh()->materials->Items()[0])->GetChannelFromName("Color")->GetMapSource();
    };
    const size_t boxes = app.scripted.boxes.size();
    app.scripted.QueueAnswer(TOSAnswer::Yes);
    TVX_Object* shared = app.Objects()->CreatePictureObject(viewport, path.c_str(), 10, 10);
    ASSERT_GT(app.scripted.boxes.size(), boxes);
    EXPECT_EQ(app.scripted.boxes[boxes].text,
              "Would you like to use the existing map \"tall\" as the color texture? Click \"No\" to import a new copy.");
    EXPECT_EQ(mapOf(shared), mapOf(first));
    app.scripted.QueueAnswer(TOSAnswer::No);
    TVX_Object* copy = app.Objects()->CreatePictureObject(viewport, path.c_str(), 10, 10);
    ASSERT_NE(mapOf(copy), nullptr);
    EXPECT_NE(mapOf(copy), mapOf(first));
    EXPECT_STRNE(mapOf(copy)->GetName(), mapOf(first)->GetName());
}

// A pixel far outside the viewport counts as its edge, and the position stays
// within eight world sizes of the world centre; an unreadable file still
// gives the square, without a map.
TEST_F(Picture, FarPixelsAndUnreadableFiles)
{
    TVX_ObjectManager* objects = app.Objects();
    float centre[3];
    std::copy(objects->WorldCentre, objects->WorldCentre + 3, centre);
    const float size = objects->WorldSize;
    TVX_Object* far = objects->CreatePictureObject(viewport, Image("far.png", 8, 8).c_str(), 1000000, -1000000);
    // The viewport's top right corner (1, 1) in the scene, held to the box.
    const float* m = viewport->InverseCombinedMatrix;
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        const float corner = m[c] + m[4 + c] + m[12 + c];
        EXPECT_FLOAT_EQ(far->GetMesh()->translation[c], std::clamp(corner, centre[c] - 8 * size, centre[c] + 8 * size));
    }
    const std::string broken = files.Write("broken.png", "no picture");
    TVX_Object* square = objects->CreatePictureObject(viewport, broken.c_str(), 0, 0);
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(Ys(square), (std::vector<float>{-0.5f, -0.5f, 0.5f, 0.5f}));
    auto* material = dynamic_cast<TKZMMaterial*>(square->GetMesh()->materials->Items()[0]);
    EXPECT_EQ(material->GetChannelFromName("Color")->GetMapSource(), nullptr);
}

}  // namespace
