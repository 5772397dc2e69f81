// Picking and measurement on a grid of two quads seen through a viewport
// whose combined matrix is the identity (screen x, y = scene x, y).
#include <gtest/gtest.h>

#include "app/AppTestScene.h"
#include "app/managers/TVX_UtilityManager.h"

namespace {

class Measure : public ::testing::Test {
protected:
    void SetUp() override
    {
        object = app.AddObject("Grid");
        BuildGridMesh(*Mesh(), 2, 1);  // vertices 0 1 2 along y = 0, 3 4 5 along y = 1; polygon 0 = 0 1 4 3
        app.Objects()->SetCurrentObject(object);
    }
    TVX_Mesh* Mesh() const { return object->GetMesh(); }
    TVX_UtilityManager* Utility() const { return app.Hub()->UtilityManager(); }
    void Select(std::initializer_list<std::pair<int, float>> weights)
    {
        for (int v = 0; v < Mesh()->GetVertexCount(); ++v) Mesh()->resolvedVertexSelection.Element(v)[0] = 0.0f;
        for (auto [v, w] : weights) Mesh()->resolvedVertexSelection.Element(v)[0] = w;
        Mesh()->OnSelectionChanged();
    }
    struct Pick {
        int first, second;
        float threshold;
    };
    Pick Closest(float x, float y, bool preferVertex, bool edgeOnly)
    {
        Pick pick{};
        float end1[3], end2[3];
        pick.threshold = GetClosestEdgeOrVertexFromViewport(Mesh(), &viewport, 0, x, y, pick.first, pick.second, end1,
                                                            end2, preferVertex, edgeOnly);
        return pick;
    }
    AppFixture app;
    TVX_Object* object = nullptr;
    TVX_Viewport viewport;  // identity matrices, 640 pixels wide
};

// Each case: pointer, the two flags, and the answer (vertex: second = -1).
TEST_F(Measure, NearestVertexOrEdge)
{
    struct Case {
        const char* name;
        float x, y;
        bool preferVertex, edgeOnly;
        int first, second;
    } cases[] = {
        {"between two equally near vertices: the first in point order", 0.25f, 0.0f, true, false, 0, -1},
        {"near a vertex, within a quarter of the edge", 0.51f, 0.02f, false, false, 1, -1},
        {"in the middle of an edge", 0.25f, 0.01f, false, false, 0, 1},
        {"edge only, on a vertex", 0.5f, 1.0f, false, true, 1, 4},
        {"prefer vertex, far from it", 0.2f, 0.6f, true, false, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pick pick = Closest(c.x, c.y, c.preferVertex, c.edgeOnly);
        EXPECT_EQ(pick.first, c.first);
        EXPECT_EQ(pick.second, c.second);
    }
    // The winning edge of 1 unit: a quarter of it.
    EXPECT_FLOAT_EQ(Closest(0.5f, 0.5f, false, false).threshold, 0.25f);
}

// On a tiny polygon the two-pixel floor (4 / 640) still snaps to the corner.
TEST_F(Measure, TinyPolygonsSnapWithinTwoPixels)
{
    for (int v = 0; v < Mesh()->GetVertexCount(); ++v)
        for (int c = 0; c < 3; ++c) Mesh()->resolvedVertices.Element(v)[c] *= 0.001f;
    const Pick pick = Closest(0.0005f + 0.004f, 0.0f, false, false);
    EXPECT_FLOAT_EQ(pick.threshold, 4.0f / 640.0f);
    EXPECT_EQ(pick.first, 1);
    EXPECT_EQ(pick.second, -1);
}

TEST_F(Measure, HiddenCornersAreLeftOut)
{
    for (int v : {0, 1, 3, 4}) Mesh()->vertexInfo[static_cast<size_t>(v)].flags |= v % 2 ? 4u : 1u;  // locked, hidden
    const Pick pick = Closest(0.0f, 0.0f, true, false);
    EXPECT_EQ(pick.first, -1);
    EXPECT_EQ(pick.second, -1);
}

// Nothing selected: false and the world box inverted; weights of 0.0499 and
// below do not count; the matrix applies to each counted vertex.
TEST_F(Measure, SelectionBox)
{
    float min[3], max[3];
    Select({});
    EXPECT_FALSE(Utility()->CalculateSelectedMinMax(min, max, false, nullptr));
    TVX_ObjectManager* objects = app.Objects();
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(min[c], objects->WorldMax[c]);
        EXPECT_EQ(max[c], objects->WorldMin[c]);
    }
    Select({{1, 1.0f}, {4, 0.05f}, {5, 0.0499f}});
    ASSERT_TRUE(Utility()->CalculateSelectedMinMax(min, max, false, nullptr));
    EXPECT_EQ((std::vector<float>{min[0], min[1], max[0], max[1]}), (std::vector<float>{0.5f, 0.0f, 0.5f, 1.0f}));
    const float doubled[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 0, 0, 1};
    ASSERT_TRUE(Utility()->CalculateSelectedMinMax(min, max, false, doubled));
    EXPECT_EQ((std::vector<float>{min[0], min[1], max[0], max[1]}), (std::vector<float>{2.0f, 0.0f, 2.0f, 2.0f}));
}

// The centre weighs the vertices; the normal is the weighted mean of the
// vertex normals, or of the polygon normals under polygon selection.
TEST_F(Measure, SelectionCentreAndNormal)
{
    float normal[3], position[3];
    Select({});
    EXPECT_FALSE(Utility()->CalculateSelectedNormalAndPosition(normal, position, false));
    EXPECT_EQ((std::vector<float>{normal[0], normal[1], normal[2]}), (std::vector<float>{0, 0, 1}));

    Select({{0, 1.0f}, {2, 3.0f}});
    for (int v : {0, 2}) {
        float* n = Mesh()->vertexNormals.Element(v);
        n[0] = v == 0 ? 1.0f : 0.0f, n[1] = v == 0 ? 0.0f : 1.0f, n[2] = 0.0f;
    }
    ASSERT_TRUE(Utility()->CalculateSelectedNormalAndPosition(normal, position, false));
    EXPECT_FLOAT_EQ(position[0], 0.75f);  // (1 x 0 + 3 x 1) / 4
    EXPECT_FLOAT_EQ(position[1], 0.0f);
    EXPECT_FLOAT_EQ(normal[0], 1.0f / std::sqrt(10.0f));
    EXPECT_FLOAT_EQ(normal[1], 3.0f / std::sqrt(10.0f));

    App->SetSelectionType(eSelectionType_Polygons);
    Mesh()->GetPolygon(0).resolvedSelection = 1.0f;
    Mesh()->GetPolygon(1).resolvedSelection = 0.0f;
    float* n = Mesh()->polygonNormals.Element(0);
    n[0] = 0.0f, n[1] = 0.0f, n[2] = -2.0f;
    ASSERT_TRUE(Utility()->CalculateSelectedNormalAndPosition(normal, position, false));
    EXPECT_FLOAT_EQ(position[0], 0.75f);
    EXPECT_EQ((std::vector<float>{normal[0], normal[1], normal[2]}), (std::vector<float>{0, 0, -1}));
}

// The point under the pointer on the hit polygon's plane, or its nearest
// corner when snapping; nothing hit, nothing found.
TEST_F(Measure, ClickedOnPoint)
{
    TestViewportManager* viewports = app.Viewports();
    TVX_Viewport* view = viewports->GetViewport(0);
    float point[3] = {9, 9, 9};
    EXPECT_FALSE(GetClickedOnPoint(point, view, 0.3f, 0.4f, false, false));
    viewports->hitMesh = Mesh();
    viewports->hitPolygon = 0;
    float* n = Mesh()->polygonNormals.Element(0);
    n[0] = 0.0f, n[1] = 0.0f, n[2] = 1.0f;
    ASSERT_TRUE(GetClickedOnPoint(point, view, 0.3f, 0.4f, false, false));
    EXPECT_NEAR(point[0], 0.3f, 1e-6f);
    EXPECT_NEAR(point[1], 0.4f, 1e-6f);
    EXPECT_NEAR(point[2], 0.0f, 1e-6f);
    ASSERT_TRUE(GetClickedOnPoint(point, view, 0.3f, 0.4f, true, false));
    EXPECT_EQ((std::vector<float>{point[0], point[1], point[2]}), (std::vector<float>{0.5f, 0.0f, 0.0f}));
}

}  // namespace
