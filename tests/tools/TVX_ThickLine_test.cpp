/*
 * Checks how a polyline is turned into quadrilaterals of a given thickness: how many come out,
 * where their corners lie and how the joints between segments behave at straight and sharp bends.
 * Each geometry test builds a Band, which runs the conversion in its constructor, and then reads
 * the resulting quads.
 */
#include "tools/TVX_ThickLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "tools/TVX_Brush.h"

namespace {

struct Band {
    explicit Band(std::vector<std::pair<float, float>> at, bool closed, float thickness = 0.1f, float aspect = 1.0f)
    {
        for (auto [x, y] : at) points.Append(new TVX_Brush_Point(x, y));
        CreateConnectedLineWithThickness(&points, &quads, closed, thickness, aspect);
    }
    // Both lists hold plain pointers, so the points made in the constructor and the quads the
    // conversion appended are deleted one by one here.
    ~Band()
    {
        for (auto* p : points.items) delete p;
        for (auto* q : quads.items) delete q;
    }
    int Joints() const
    {
        int joints = 0;
        for (auto* q : quads.items) joints += q->joint;
        return joints;
    }
    KZMList<TVX_Brush_Point*> points;
    KZMList<TVX_LineSegmentQuad*> quads;
};

// Closed: 2n quadrilaterals; open: n - 1 segments and n - 2 joints.
TEST(ThickLine, QuadCounts)
{
    struct Case {
        int n;
        bool closed;
        int quads, joints;
    };
    // The closed count of 2n starts at three points: two closed points give the same single
    // segment as two open ones, with no joint.
    const Case cases[] = {{0, false, 0, 0}, {1, true, 0, 0}, {2, false, 1, 0}, {2, true, 1, 0},
                          {3, true, 6, 3},  {3, false, 3, 1}, {5, true, 10, 5}, {5, false, 7, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << (c.closed ? " closed" : " open"));
        std::vector<std::pair<float, float>> at;
        // Steps of 1.3 radians on the unit circle keep neighbouring points apart and make the line
        // bend at each of them.
        for (int i = 0; i < c.n; ++i) at.emplace_back(std::cos(i * 1.3f), std::sin(i * 1.3f));
        Band band(at, c.closed);
        EXPECT_EQ(band.quads.Count(), c.quads);
        EXPECT_EQ(band.Joints(), c.joints);
    }
}

TEST(ThickLine, SegmentCorners)
{
    Band band({{0, 0}, {1, 0}}, false, 0.1f);
    ASSERT_EQ(band.quads.Count(), 1);
    const TVX_LineSegmentQuad& q = *band.quads[0];
    // d = (1, 0): offset (0, -1) x 0.1.
    EXPECT_FLOAT_EQ(q.q0[1], 0.1f);
    EXPECT_FLOAT_EQ(q.q1[1], -0.1f);
    EXPECT_FLOAT_EQ(q.q2[0], 1.0f);
    EXPECT_FLOAT_EQ(q.q2[1], -0.1f);
    EXPECT_FLOAT_EQ(q.q3[1], 0.1f);
    EXPECT_FALSE(q.joint);
    // Coincident points have no direction to offset along, so the corners stay on the point
    // itself.
    Band same({{0.5f, 0.5f}, {0.5f, 0.5f}}, false);
    EXPECT_EQ(same.quads[0]->q0[0], 0.5f);
    EXPECT_EQ(same.quads[0]->q2[1], 0.5f);
}

// Collinear points: parallel outer edges give t = 0 and g = 0, so the joint
// point is the start of the first segment's q1->q2 edge.
TEST(ThickLine, CollinearJoint)
{
    Band band({{0, 0}, {1, 0}, {2, 0}}, false, 0.1f);
    ASSERT_EQ(band.quads.Count(), 3);
    const TVX_LineSegmentQuad& joint = *band.quads[2];
    EXPECT_TRUE(joint.joint);
    EXPECT_FLOAT_EQ(joint.q1[0], 0.0f);
    EXPECT_FLOAT_EQ(joint.q1[1], -0.1f);
}

TEST(ThickLine, FoldBackCutsToTheMidpoint)
{
    // The second segment runs almost straight back, so the outer edges are nearly parallel and
    // would meet far away.
    Band band({{0, 0}, {1, 0}, {0, 0.0001f}}, false, 0.1f);
    const TVX_LineSegmentQuad& joint = *band.quads[2];
    ASSERT_TRUE(joint.joint);
    // Nowhere near a far mitre point: within the band's reach of the bend at (1, 0).
    EXPECT_NEAR(joint.q1[0], 1.0f, 0.11f);
    EXPECT_NEAR(joint.q1[1], 0.0f, 0.11f);
}

TEST(ThickLine, Normalize)
{
    float v[2] = {3, 4};
    fVec_Normalize2(v);
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    EXPECT_FLOAT_EQ(v[1], 0.8f);
}

}  // namespace
