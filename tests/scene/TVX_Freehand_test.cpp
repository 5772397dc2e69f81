/*
 * Checks polygon hit testing and signed angles on hand-worked numbers, then writes values into two
 * small scene classes and reads them back.
 */
#include "scene/TVX_Freehand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "scene/SceneFixtures.h"
#include "scene/TVX_FloatArrayContainer.h"
#include "scene/TVX_ModelerParameterDescription.h"

namespace {

TEST(Freehand, WindingTestOnTheUnitSquare)
{
    const TVX_FreehandPoint square[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    struct Case {
        TVX_Vector2 p;
        bool inside;
        float distance2;
    };
    const Case cases[] = {
        {{0.5f, 0.5f}, true, 0.25f},
        {{2.0f, 0.5f}, false, 1.0f},
        {{0.0f, 0.0f}, true, 0.0f},  // on a corner: at distance 0
        {{0.9f, 0.2f}, true, 0.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p.x);
        // Starts at the largest float so that a real squared distance is smaller; (0.9, 0.2) lies
        // 0.1 from the edge x = 1, hence 0.01.
        float d2 = std::numeric_limits<float>::max();
        const bool inside = TVX_Freehand_PointInsidePolygon(square, 4, c.p, d2);
        // On the corner only the distance is checked; the inside answer is left open there.
        if (c.p.x != 0.0f) {
            EXPECT_EQ(inside, c.inside);
        }
        EXPECT_NEAR(d2, c.distance2, 1e-6);
    }
    float d2 = 1e9f;
    // Two points enclose no area, so even a point on their segment counts as outside.
    EXPECT_FALSE(TVX_Freehand_PointInsidePolygon(square, 2, TVX_Vector2{0.5f, 0.0f}, d2));
    // The angle is signed, from the first vector to the second: just past a half turn it comes out
    // near -pi, not +pi.
    EXPECT_NEAR(Angle2D(1, 0, -1, -0.0001), -std::numbers::pi + 0.0001, 1e-9);
    EXPECT_NEAR(Angle2D(0, 1, 1, 0), -std::numbers::pi / 2, 1e-12);
}

using SmallClasses = SceneTest;

TEST_F(SmallClasses, FloatArrayContainerPagesItsArray)
{
    TVX_FloatArrayContainer container;
    const float values[3] = {1.5f, -2.0f, 8.0f};
    container.SetData(42, values, 3, true);
    EXPECT_NE(container.pagerID, 0u);
    float out[3] = {};
    // Asking for more values than are stored must fail and leave the output as it was.
    EXPECT_FALSE(container.GetData(out, 4));
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_TRUE(container.GetData(out, 3));
    EXPECT_EQ(std::vector<float>(out, out + 3), std::vector<float>(values, values + 3));
    EXPECT_EQ(container.key, 42u);
    // The values must still be readable after they were pushed out.
    container.PushDataToVirtualMemory();
    EXPECT_EQ(container.GetDataArray()[2], 8.0f);
}

TEST_F(SmallClasses, ModelerParameterDescription)
{
    TVX_ModelerParameterDescription description;
    EXPECT_STREQ(description.GetName(), "Modeler Parameter Description");
    EXPECT_EQ(description.index, -1);
    EXPECT_EQ(description.callback, nullptr);
    TVX_Mesh mesh(nullptr);
    mesh.SymmetryAxis = 2;
    description.Init(&mesh, nullptr, 7);
    EXPECT_EQ(description.meshID, mesh.GetID());
    EXPECT_EQ(description.symmetryAxis, 2);
    EXPECT_EQ(description.index, 7);
}

}  // namespace
