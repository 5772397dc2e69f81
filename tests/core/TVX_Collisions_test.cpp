/*
 * Checks the box, segment, plane and triangle helpers, the vector normalisers and
 * TKZMProximityTester against answers worked out by hand or found by brute force. Table-driven
 * tests loop over named rows and compare results with the row's expected value, often through
 * several overloads or with the arguments swapped. Randomised tests use fixed seeds and compare
 * with dense sampling or an exhaustive pair search. The point-to-segment helper also leaves its
 * line parameter in a per-thread variable, which is read after the call. The proximity tests
 * construct a tester, fill its numbered slots, call ProcessPoints and then query by sorted
 * position, not by point index.
 */
#include "core/TVX_Collisions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

TVX_Vector3 V(float x, float y, float z) { return {x, y, z}; }

// Uses EXPECT rather than ASSERT, so a wrong vector reports every component that is off. The
// tolerance is absolute and applies per component, not to the length of the difference.
void ExpectVector(const TVX_Vector3& actual, const TVX_Vector3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A segment a-b and whether it meets the shape under test.
struct SegmentCase {
    // Put into the failure trace, since the checks inside the loops would otherwise not tell which
    // row failed.
    const char* name;
    TVX_Vector3 a, b;
    bool expected;
};

// Written out here so that closest points and sampled minima are measured without relying on the
// functions under test.
float Distance(const TVX_Vector3& a, const TVX_Vector3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// ---------------------------------------------------------------- boxes

// Touching counts as overlapping; the octree and the paint pass miss
// polygons that lie exactly on a node's boundary otherwise.
TEST(TVXCollisions, BoxOverlaps3D)
{
    const float unitMin[3] = {0, 0, 0}, unitMax[3] = {1, 1, 1};
    struct Case {
        const char* name;
        float min[3], max[3];
        bool overlap;
    } cases[] = {
        {"overlapping", {0.5f, 0.5f, 0.5f}, {2, 2, 2}, true},
        {"contained", {0.25f, 0.25f, 0.25f}, {0.75f, 0.75f, 0.75f}, true},
        {"containing", {-1, -1, -1}, {2, 2, 2}, true},
        {"shared face", {1, 0, 0}, {2, 1, 1}, true},
        {"shared edge", {1, 1, 0}, {2, 2, 1}, true},
        {"shared corner", {1, 1, 1}, {2, 2, 2}, true},
        {"shared corner below", {-1, -1, -1}, {0, 0, 0}, true},
        {"gap in x", {1.001f, 0, 0}, {2, 1, 1}, false},
        {"gap in y", {0, -2, 0}, {1, -0.001f, 1}, false},
        {"gap in z", {0, 0, 1.001f}, {1, 1, 2}, false},
        {"overlap in two axes only", {0.5f, 0.5f, 3}, {2, 2, 4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tarvix_BoxCollision3(unitMin, unitMax, c.min, c.max), c.overlap);
        // Overlap is symmetric, so swapping the two boxes must not change the answer. This also
        // runs each gap from the other side: a box below the unit box becomes a box above it.
        EXPECT_EQ(Tarvix_BoxCollision3(c.min, c.max, unitMin, unitMax), c.overlap);
    }
}

TEST(TVXCollisions, BoxOverlaps2DWithTolerance)
{
    const TVX_Vector2 aMin{0, 0}, aMax{1, 1};
    struct Case {
        const char* name;
        TVX_Vector2 min, max;
        // Largest gap per axis that still counts as overlap, limit included: with 0.5 in x, a box
        // starting at 1.5 still meets one ending at 1. The gaps and tolerances of 0.5 and 0.25 are
        // exact in binary, so the limit rows do not hinge on rounding.
        float toleranceX, toleranceY;
        bool overlap;
    } cases[] = {
        {"overlapping", {0.5f, 0.5f}, {2, 2}, 0, 0, true},
        {"shared edge", {1, 0.2f}, {2, 0.8f}, 0, 0, true},
        {"shared corner", {1, 1}, {2, 2}, 0, 0, true},
        {"gap 0.5 in x", {1.5f, 0}, {2, 1}, 0, 0, false},
        {"gap 0.5 in x, tolerance 0.5", {1.5f, 0}, {2, 1}, 0.5f, 0, true},
        {"gap 0.5 in x, tolerance 0.25", {1.5f, 0}, {2, 1}, 0.25f, 0, false},
        {"gap 0.5 in x, tolerance in y only", {1.5f, 0}, {2, 1}, 0, 5, false},
        {"gap 0.5 below, tolerance 0.5 in y", {0, -1}, {1, -0.5f}, 0, 0.5f, true},
        {"gap 0.5 left, tolerance 0.5", {-1, 0}, {-0.5f, 1}, 0.5f, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tarvix_BoxCollision(aMin, aMax, c.min, c.max, c.toleranceX, c.toleranceY), c.overlap);
        // The same corners as plain arrays, to hold the pointer overload to the same answers as
        // the vector overload.
        const float fa[2] = {aMin.x, aMin.y}, fA[2] = {aMax.x, aMax.y}, fb[2] = {c.min.x, c.min.y},
                    fB[2] = {c.max.x, c.max.y};
        EXPECT_EQ(Tarvix_BoxCollision(fa, fA, fb, fB, c.toleranceX, c.toleranceY), c.overlap);
        // The short forms take no tolerance and must behave as if it were zero, so they can be
        // compared just on rows where both tolerances are zero.
        if (c.toleranceX == 0 && c.toleranceY == 0) {
            EXPECT_EQ(Tarvix_BoxCollision(aMin, aMax, c.min, c.max), c.overlap);
            EXPECT_EQ(Tarvix_BoxCollision(fa, fA, fb, fB), c.overlap);
        }
    }
}

TEST(TVXCollisions, PointInBox)
{
    const TVX_Vector3 min{0, 0, 0}, max{1, 2, 3};
    struct Case {
        const char* name;
        TVX_Vector3 point;
        bool inside;
        bool insideIn2D;  // the 2D form looks at x and y only
    } cases[] = {
        {"centre", {0.5f, 1, 1.5f}, true, true},
        {"on the min face", {0, 1, 1}, true, true},
        {"on the max face", {0.5f, 2, 1}, true, true},
        {"on a corner", {1, 2, 3}, true, true},
        {"0.001 beyond x", {1.001f, 1, 1}, false, false},
        {"0.001 below y", {0.5f, -0.001f, 1}, false, false},
        {"0.001 beyond z", {0.5f, 1, 3.001f}, false, true},
    };
    const float fmin[3] = {0, 0, 0}, fmax[3] = {1, 2, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tarvix_BoxPointCollision3(c.point, min, max), c.inside);
        EXPECT_EQ(Tarvix_BoxPointCollision3(c.point, fmin, fmax), c.inside);
        EXPECT_EQ(Tarvix_BoxPointCollision3(c.point.Data(), fmin, fmax), c.inside);
        // The last row separates the two forms: z = 3.001 lies beyond the box's 3, so the 3D test
        // rejects the point while the 2D test accepts it.
        EXPECT_EQ(Tarvix_PointBoxCollision(c.point.Data(), fmin, fmax), c.insideIn2D);
    }
    // Comparisons with a non-number are false, so a test that rejects on "below min or above max"
    // would let this point in. The point has to pass each bound to count as inside.
    const float nan[3] = {NAN, 0, 0};
    EXPECT_FALSE(Tarvix_BoxPointCollision3(nan, fmin, fmax));
}

// ---------------------------------------------------------------- segments

TEST(TVXCollisions, PointToSegmentDistance)
{
    struct Case {
        const char* name;
        TVX_Vector3 point, a, b;
        float distance;
        // Position of the perpendicular's foot along a-b, with 0 at a and 1 at b. It is not
        // clamped: for the point at x = 13 and a segment from 0 to 10 it is 1.3, although the
        // closest point is b. A segment without length gives 0.
        float lastT;
        // False where the point coincides with an end or the segment has no length; the output
        // argument then keeps whatever the caller had in it, so callers cannot rely on it in those
        // cases.
        bool writesClosest;
        TVX_Vector3 closest;
    } cases[] = {
        {"beside the middle", {5, 2, 0}, {0, 0, 0}, {10, 0, 0}, 2, 0.5f, true, {5, 0, 0}},
        {"beside a quarter, in z", {1, 7, 3}, {1, 7, -1}, {1, 7, 15}, 0, 0.25f, true, {1, 7, 3}},
        {"beyond b", {13, 4, 0}, {0, 0, 0}, {10, 0, 0}, 5, 1.3f, true, {10, 0, 0}},
        {"before a", {-3, 0, -4}, {0, 0, 0}, {10, 0, 0}, 5, -0.3f, true, {0, 0, 0}},
        {"on a", {0, 0, 0}, {0, 0, 0}, {10, 0, 0}, 0, 0, false, {}},
        {"on b", {10, 0, 0}, {0, 0, 0}, {10, 0, 0}, 0, 1, false, {}},
        {"zero-length segment", {3, 4, 0}, {0, 0, 0}, {0, 0, 0}, 5, 0, false, {}},
        // The foot of the perpendicular lies beyond b although the point is
        // above the middle on the long axis: the answer is the distance to b.
        {"slanted, foot beyond b", {5, 100, 0}, {0, 0, 0}, {10, 1, 0}, std::sqrt(25.0f + 99 * 99), 150.0f / 101, true,
         {10, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A value that no row expects as a closest point, so both a missing write and an unwanted
        // one show up.
        const TVX_Vector3 untouched{-99, -99, -99};
        TVX_Vector3 closest = untouched;
        // Matches no row's expected parameter, so a path that returns early without setting the
        // variable fails instead of passing on the previous row's value.
        TVX_PointLineSegmentDistance_Last_t = 42;
        EXPECT_NEAR(TVX_PointLineSegmentDistance(c.point, c.a, c.b, closest), c.distance, 1e-4);
        EXPECT_NEAR(TVX_PointLineSegmentDistance_Last_t, c.lastT, 1e-6);
        ExpectVector(closest, c.writesClosest ? c.closest : untouched);
    }
}

TEST(TVXCollisions, LastSegmentParameterIsPerThread)
{
    TVX_Vector3 closest;
    TVX_PointLineSegmentDistance(V(5, 2, 0), V(0, 0, 0), V(10, 0, 0), closest);
    float other = -1;
    // The worker's point sits on b, so its parameter is 1, while this thread's earlier call left
    // 0.5. With one shared variable the last check would read 1. Joining at once makes the
    // worker's write to the captured variable visible before it is read.
    std::thread([&] {
        TVX_Vector3 c;
        TVX_PointLineSegmentDistance(V(10, 0, 0), V(0, 0, 0), V(10, 0, 0), c);
        other = TVX_PointLineSegmentDistance_Last_t;
    }).join();
    EXPECT_EQ(other, 1.0f);
    EXPECT_EQ(TVX_PointLineSegmentDistance_Last_t, 0.5f);
}

// The rows cover the interior solution, clamping at one or both ends, and segments shrunk to
// points, where a division by the squared length would fail. In "end to middle" the infinite lines
// meet at (0, 3, 0), but the first segment stops at y = 1, so the distance is 2.
TEST(TVXCollisions, SegmentToSegmentDistance)
{
    struct Case {
        const char* name;
        TVX_Vector3 a0, a1, b0, b1;
        float distance;
        TVX_Vector3 closestA, closestB;
    } cases[] = {
        {"crossing", {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, 0, {0, 0, 0}, {0, 0, 0}},
        {"skew, one above", {-1, 0, 0}, {1, 0, 0}, {0, -1, 1}, {0, 1, 1}, 1, {0, 0, 0}, {0, 0, 1}},
        {"end to end", {0, 0, 0}, {1, 0, 0}, {4, 4, 0}, {2, 0, 0}, 1, {1, 0, 0}, {2, 0, 0}},
        {"end to middle", {0, 0, 0}, {0, 1, 0}, {-1, 3, 0}, {1, 3, 0}, 2, {0, 1, 0}, {0, 3, 0}},
        {"two points", {1, 1, 1}, {1, 1, 1}, {1, 1, 4}, {1, 1, 4}, 3, {1, 1, 1}, {1, 1, 4}},
        {"point and segment", {5, 2, 0}, {5, 2, 0}, {0, 0, 0}, {10, 0, 0}, 2, {5, 2, 0}, {5, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVX_Vector3 closestA, closestB;
        EXPECT_NEAR(Tarvix_LineSegmentDistance(c.a0, c.a1, c.b0, c.b1, closestA, closestB), c.distance, 1e-5);
        ExpectVector(closestA, c.closestA);
        ExpectVector(closestB, c.closestB);
    }
    // Parallel overlapping segments: any pair of closest points will do, at distance 1.
    TVX_Vector3 closestA, closestB;
    EXPECT_NEAR(Tarvix_LineSegmentDistance(V(0, 0, 0), V(4, 0, 0), V(1, 1, 0), V(3, 1, 0), closestA, closestB), 1, 1e-5);
    // The function may choose its pair freely along the shared stretch from x = 1 to 3, so the
    // points are checked against each other instead of against fixed coordinates.
    EXPECT_NEAR(Distance(closestA, closestB), 1, 1e-5);
}

// Against dense sampling of both segments: the answer is never larger than
// the sampled minimum and its points lie on the segments at that distance.
TEST(TVXCollisions, SegmentToSegmentDistanceAgainstSampling)
{
    // A fixed seed makes a failing round repeatable with the same compiler and library. The order
    // in which the three coordinates of a vector are drawn is unspecified in C++, so other builds
    // may see other segments; the checks hold for whatever segments come out.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    for (int round = 0; round < 40; ++round) {
        const TVX_Vector3 a0 = V(value(random), value(random), value(random)), a1 = V(value(random), value(random), value(random));
        const TVX_Vector3 b0 = V(value(random), value(random), value(random)), b1 = V(value(random), value(random), value(random));
        TVX_Vector3 closestA, closestB;
        const float distance = Tarvix_LineSegmentDistance(a0, a1, b0, b1, closestA, closestB);
        float sampled = 1e30f;
        const int steps = 200;
        // Both ends are included, because the minimum often lies at an end point. Each round
        // measures 201 x 201 pairs.
        for (int i = 0; i <= steps; ++i)
            for (int j = 0; j <= steps; ++j) {
                const float s = float(i) / steps, t = float(j) / steps;
                sampled = std::min(sampled, Distance(a0 + (a1 - a0) * s, b0 + (b1 - b0) * t));
            }
        // Every sampled pair lies on the segments, so the true minimum cannot exceed the sampled
        // one; the small margin is for rounding.
        ASSERT_LE(distance, sampled + 1e-5f) << round;
        // The longest possible segment is about 6.93, giving steps of about 0.035. The nearest
        // sample is at most half a step away on each segment, so sampling overshoots by at most
        // about 0.035, within the 0.05 allowed.
        ASSERT_GE(distance, sampled - 0.05f) << round;  // sampling step is 1/200 of at most ~7 units
        EXPECT_NEAR(Distance(closestA, closestB), distance, 1e-5);
        // Required as an output argument; its value is not looked at. A distance near zero to its
        // own segment shows that the reported point lies on it.
        TVX_Vector3 foot;
        EXPECT_LT(TVX_PointLineSegmentDistance(closestA, a0, a1, foot), 1e-5f);
        EXPECT_LT(TVX_PointLineSegmentDistance(closestB, b0, b1, foot), 1e-5f);
    }
}

// ---------------------------------------------------------------- segments against boxes

TEST(TVXCollisions, SegmentAgainstBox)
{
    // Touching counts as meeting here, as in the box tests. In the "beside a corner" row the
    // segment's own bounding box overlaps the unit box, yet its points all satisfy x + y = -0.5
    // and so miss it; comparing extents per axis would wrongly report a hit.
    const TVX_Vector3 min{0, 0, 0}, max{1, 1, 1};
    const SegmentCase cases[] = {
        {"through the middle", {-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true},
        {"starting inside", {0.5f, 0.5f, 0.5f}, {5, 5, 5}, true},
        {"ending inside", {-3, 0.2f, 0.2f}, {0.5f, 0.5f, 0.5f}, true},
        {"wholly inside", {0.2f, 0.2f, 0.2f}, {0.8f, 0.8f, 0.8f}, true},
        {"ending on a face", {-1, 0.5f, 0.5f}, {0, 0.5f, 0.5f}, true},
        {"along a face plane, across the face", {-1, 0.5f, 0}, {2, 0.5f, 0}, true},
        {"touching an edge", {-1, 0, 0.5f}, {1, 2, 0.5f}, true},
        {"diagonal through corners", {-1, -1, -1}, {2, 2, 2}, true},
        {"passing beside", {-1, 1.5f, 0.5f}, {2, 1.5f, 0.5f}, false},
        {"stopping short", {-3, 0.5f, 0.5f}, {-0.001f, 0.5f, 0.5f}, false},
        {"beside a corner", {-1, 0.5f, 0.5f}, {0.5f, -1, 0.5f}, false},
        {"past the edge diagonally", {-1, 1.2f, 0.5f}, {0.2f, 2.4f, 0.5f}, false},
    };
    for (const SegmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tarvix_LineBoxIntersectionTest(c.a, c.b, min, max), c.expected);
        // Reversing the segment must not matter, so each entry case is also run as an exit case.
        EXPECT_EQ(Tarvix_LineBoxIntersectionTest(c.b, c.a, min, max), c.expected);
    }
}

// Random segments against sampling: a sampled point inside the box forces a
// hit, and every reported hit is a point of the segment inside the box.
TEST(TVXCollisions, SegmentAgainstBoxAgainstSampling)
{
    const TVX_Vector3 min{-1, -0.5f, 0}, max{1, 0.5f, 2};
    std::mt19937 random(9);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    int hits = 0;
    for (int round = 0; round < 2000; ++round) {
        const TVX_Vector3 a = V(value(random), value(random), value(random)), b = V(value(random), value(random), value(random));
        // Starts far outside the range of the random segments, so reporting a hit without writing
        // the point fails the checks below.
        TVX_Vector3 hit{99, 99, 99};
        const bool meets = CheckLineBox(min, max, a, b, hit);
        bool sampledInside = false;
        for (int i = 0; i <= 400 && !sampledInside; ++i)
            sampledInside = Tarvix_BoxPointCollision3(a + (b - a) * (float(i) / 400), min, max);
        // Compared in one direction only: a segment can clip a corner between two samples, so a
        // reported hit without a sampled one is no failure. Such hits are checked through the
        // returned point instead.
        if (sampledInside) {
            ASSERT_TRUE(meets) << round;
        }
        if (meets) {
            ++hits;
            TVX_Vector3 foot;
            ASSERT_LT(TVX_PointLineSegmentDistance(hit, a, b, foot), 1e-4f) << round;
            // The hit is computed in floats and can land slightly outside the face it was found
            // on, so the box is widened by 1e-5 on each side.
            const TVX_Vector3 grownMin = min - V(1e-5f, 1e-5f, 1e-5f), grownMax = max + V(1e-5f, 1e-5f, 1e-5f);
            ASSERT_TRUE(Tarvix_BoxPointCollision3(hit, grownMin, grownMax)) << round;
        }
    }
    EXPECT_GT(hits, 200);  // the sample is not all misses
}

TEST(TVXCollisions, FacePlaneCrossingsAndFaceRectangles)
{
    TVX_Vector3 hit;
    // The first two arguments act as signed distances of the end points from a plane. With -1 and
    // 3 the crossing is 1 / (1 + 3) = 0.25 of the way along, which on (4, 8, 0) gives (1, 2, 0).
    EXPECT_TRUE(GetIntersection(-1, 3, V(0, 0, 0), V(4, 8, 0), hit));
    ExpectVector(hit, V(1, 2, 0));
    EXPECT_TRUE(GetIntersection(0, 3, V(7, 0, 0), V(4, 8, 0), hit));  // touching at p1
    ExpectVector(hit, V(7, 0, 0));
    EXPECT_FALSE(GetIntersection(1, 3, V(0, 0, 0), V(4, 8, 0), hit));
    // Both ends in the plane give no single crossing point, so the answer is no, although one end
    // alone on the plane counts.
    EXPECT_FALSE(GetIntersection(0, 0, V(0, 0, 0), V(4, 8, 0), hit));

    const TVX_Vector3 min{0, 0, 0}, max{1, 1, 1};
    // The last argument names the axis to skip: a point computed on a face plane needs checking
    // just in the other two, where rounding on the crossed axis cannot reject it.
    EXPECT_TRUE(InBox(V(57, 1, 0), min, max, 0));  // x is the crossed axis, ignored
    EXPECT_FALSE(InBox(V(0.5f, 1.01f, 0.5f), min, max, 0));
    EXPECT_TRUE(InBox(V(0.5f, 57, 0.5f), min, max, 1));
    EXPECT_TRUE(InBox(V(0.5f, 0.5f, -8), min, max, 2));
}

// The expected answers differ from the exact test in both directions. The test looks at the box
// centre: it must project onto the segment, ends included, and lie nearer than the full diagonal
// of about 1.73. The row at y = 2 misses the box but passes with 1.5, while the segment ending on
// the face at x = 0 touches the box but fails, since the centre projects beyond its end.
TEST(TVXCollisions, RoughSegmentBoxTest)
{
    const TVX_Vector3 min{0, 0, 0}, max{1, 1, 1};  // centre (0.5, 0.5, 0.5), diagonal sqrt(3)
    const SegmentCase cases[] = {
        {"through the centre", {-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true},
        {"near the centre", {-1, 2, 0.5f}, {2, 2, 0.5f}, true},       // 1.5 away
        {"too far from the centre", {-1, 2.5f, 0.5f}, {2, 2.5f, 0.5f}, false},  // 2 away
        {"centre projects beyond b", {-3, 0.5f, 0.5f}, {0, 0.5f, 0.5f}, false},
        {"centre projects before a", {1, 0.5f, 0.5f}, {3, 0.5f, 0.5f}, false},
        {"centre projects onto b", {-3, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, true},
    };
    for (const SegmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The box comes first here and the segment second, the reverse of the exact test. Since
        // the four arguments have the same type, mixing up the order still compiles.
        EXPECT_EQ(Tarvix_LineBoxIntersectionTest2(min, max, c.a, c.b), c.expected);
    }
}

TEST(TVXCollisions, SegmentAgainstPlane)
{
    // The normal is deliberately not of unit length, as the sides depend just on signs. For z = 0
    // and z = 2 the offsets along it are -2 and 2, a crossing; for z = 0 and z = 1 they are -2 and
    // 0, which does not count.
    const TVX_Vector3 origin{0, 0, 1}, normal{0, 0, 2};
    const SegmentCase cases[] = {
        {"crossing", {0, 0, 0}, {5, 5, 2}, true},
        {"crossing downward", {0, 0, 3}, {5, 5, -2}, true},
        {"both above", {0, 0, 1.5f}, {5, 5, 2}, false},
        {"ending on the plane", {0, 0, 0}, {5, 5, 1}, false},  // strictly opposite sides only
        {"lying in the plane", {0, 0, 1}, {5, 5, 1}, false},
    };
    for (const SegmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tarvix_LineAndPlaneIntersectionTest(c.a, c.b, origin, normal), c.expected);
    }
}

// ---------------------------------------------------------------- triangles

TEST(TVXCollisions, PointInTriangle)
{
    const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, c[3] = {0, 10, 0};
    struct Case {
        const char* name;
        double p[3];
        bool inside;         // exact test
        // The allowance reaches around a corner, not along the sides: (5.01, 5.01) is about 0.014
        // outside the hypotenuse and still fails, being far from each corner.
        bool insideLenient;  // float form, with the 5 % corner allowance
    } cases[] = {
        {"inside", {2, 2, 0}, true, true},
        {"on an edge", {5, 0, 0}, true, true},
        {"on the hypotenuse", {5, 5, 0}, true, true},
        {"on a corner", {10, 0, 0}, true, true},
        {"just outside the hypotenuse", {5.01, 5.01, 0}, false, false},
        {"outside, past corner b by 0.5", {10.5, 0, 0}, false, true},  // 0.5 < 5 % of 14.14
        {"outside, past corner b by 1", {11, 0, 0}, false, false},
        {"on the extension of an edge", {-3, 0, 0}, false, false},
        {"far away", {20, 20, 0}, false, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // The element type picks the behaviour: double pointers get the exact test, float pointers
        // the lenient one. Changing a caller's type therefore changes answers near the corners.
        EXPECT_EQ(Tarvix_PointInTriangleTest(t.p, a, b, c), t.inside);
        const float p[3] = {float(t.p[0]), float(t.p[1]), float(t.p[2])};
        const float fa[3] = {0, 0, 0}, fb[3] = {10, 0, 0}, fc[3] = {0, 10, 0};
        EXPECT_EQ(Tarvix_PointInTriangleTest(p, fa, fb, fc), t.insideLenient);
    }
    // A triangle without area contains nothing, not everything.
    const double line[3] = {5, 0, 0}, inside[3] = {2, 2, 0}, onLine[3] = {3, 0, 0};
    // With the corners in one line the side products are zero, so a same-side test that accepts
    // zero would accept every point. The second call shrinks the triangle to a single point.
    EXPECT_FALSE(Tarvix_PointInTriangleTest(inside, a, b, line));
    EXPECT_FALSE(Tarvix_PointInTriangleTest(onLine, a, a, a));

    const float p1[3] = {1, 1, 0}, p2[3] = {2, 5, 0}, p3[3] = {1, -1, 0}, e0[3] = {0, 0, 0}, e1[3] = {5, 0, 0};
    // The edge runs along x, so the sign of y decides the side. The cross products with the edge
    // are 5 for p1, 25 for p2 and -5 for p3: p1 and p2 agree, p1 and p3 do not.
    EXPECT_TRUE(Tarvix_SameSide(p1, p2, e0, e1));
    EXPECT_FALSE(Tarvix_SameSide(p1, p3, e0, e1));
    const double d1[3] = {1, 1, 0}, d3[3] = {1, -1, 0}, de0[3] = {0, 0, 0}, de1[3] = {5, 0, 0};
    EXPECT_FALSE(Tarvix_SameSide(d1, d3, de0, de1));

    const float onEdge[3] = {2.5f, 0.05f, 0}, offEdge[3] = {2.5f, 0.2f, 0}, pastEnd[3] = {5.05f, 0, 0};
    EXPECT_TRUE(Tarvix_PointInTriangleTest_TestEdge(onEdge, e0, e1, 0.1f));
    EXPECT_FALSE(Tarvix_PointInTriangleTest_TestEdge(offEdge, e0, e1, 0.1f));
    // The tolerance also reaches past the ends: this point is 0.05 beyond e1, within the 0.1
    // allowed.
    EXPECT_TRUE(Tarvix_PointInTriangleTest_TestEdge(pastEnd, e0, e1, 0.1f));
}

TEST(TVXCollisions, SegmentAgainstTriangle)
{
    // The inside is x + y <= 10 with x and y not negative, so the vertical segment at (8, 8)
    // crosses the plane but misses the triangle. In the slanted row z runs from -2 to 2 and is
    // zero halfway, at (2, 2, 0). For a segment lying in the plane with one end inside, that end
    // is the reported hit.
    const TVX_Vector3 t0{0, 0, 0}, t1{10, 0, 0}, t2{0, 10, 0};
    struct Case {
        const char* name;
        TVX_Vector3 a, b;
        bool meets;
        TVX_Vector3 hit;
    } cases[] = {
        {"through the inside", {2, 3, -1}, {2, 3, 1}, true, {2, 3, 0}},
        {"slanted through", {0, 0, -2}, {4, 4, 2}, true, {2, 2, 0}},
        {"through an edge", {5, 0, 1}, {5, 0, -1}, true, {5, 0, 0}},
        {"ending on the triangle", {1, 1, 5}, {1, 1, 0}, true, {1, 1, 0}},
        {"through the plane outside", {8, 8, -1}, {8, 8, 1}, false, {}},
        {"stopping short", {2, 3, -1}, {2, 3, -0.01f}, false, {}},
        {"parallel above", {1, 1, 1}, {5, 1, 1}, false, {}},
        {"in the plane, one end inside", {1, 1, 0}, {20, 1, 0}, true, {1, 1, 0}},
        {"in the plane, both ends outside", {20, 1, 0}, {30, 1, 0}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVX_Vector3 hit{-7, -7, -7};
        EXPECT_EQ(Tarvix_LineTriangleIntersectionTest(c.a, c.b, t0, t1, t2, &hit), c.meets);
        // On a miss nothing is asked of the hit point, so callers should read it just after a true
        // result.
        if (c.meets) ExpectVector(hit, c.hit);
        // The hit pointer may be left out, and doing so must not change the answer.
        EXPECT_EQ(Tarvix_LineTriangleIntersectionTest(c.a, c.b, t0, t1, t2), c.meets);
    }
    // The segment passes straight through the corner t0, but a triangle with two equal corners has
    // no area and is not hit.
    EXPECT_FALSE(Tarvix_LineTriangleIntersectionTest(V(0, 0, -1), V(0, 0, 1), t0, t0, t1));
}

// ---------------------------------------------------------------- normalisation

TEST(TVXCollisions, Normalisation)
{
    float v[3] = {3, 0, -4};
    fVec_Normalize3(v);
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    EXPECT_FLOAT_EQ(v[2], -0.8f);
    // Dividing by a zero length would give non-numbers; the vector has to stay as it was.
    float zero[3] = {0, 0, 0};
    fVec_Normalize3(zero);
    EXPECT_EQ(zero[0], 0.0f);  // never non-numbers
    EXPECT_EQ(zero[2], 0.0f);

    double d[3] = {0, 0, 5};
    tVec_Normalize3(d);
    EXPECT_EQ(d[2], 1.0);
    // A length this small is treated like zero and the vector is left unchanged, so the result of
    // normalising is not guaranteed to have length 1.
    double tiny[3] = {1e-31, 0, 0};
    tVec_Normalize3(tiny);
    EXPECT_EQ(tiny[0], 1e-31);
    float f[3] = {0, 2, 0};
    tVec_Normalize3(f);
    EXPECT_EQ(f[1], 1.0f);
}

// ---------------------------------------------------------------- proximity tester

TEST(TVXProximityTester, SortsByDistanceToReference)
{
    const float reference[3] = {0, 0, 0};
    const float points[3][3] = {{5, 0, 0}, {0, 1, 0}, {0, 0, -3}};
    // The arguments are the number of points, the reference point, the tolerance for calling radii
    // or points identical, and the number of dimensions as a float.
    TKZMProximityTester tester(3, reference, 0.01f, 3.0f);
    for (int i = 0; i < 3; ++i) tester.SetPoint(i, points[i]);
    tester.ProcessPoints();
    EXPECT_EQ(tester.GetPointIndex(0), 1);  // distance 1
    EXPECT_EQ(tester.GetPointIndex(1), 2);  // 3
    EXPECT_EQ(tester.GetPointIndex(2), 0);  // 5
    // Positions outside 0 to count - 1 give -1 rather than an error.
    EXPECT_EQ(tester.GetPointIndex(3), -1);
    EXPECT_EQ(tester.GetPointIndex(-1), -1);
    EXPECT_EQ(tester.ComparePoints(2, 0), 1);
    EXPECT_EQ(tester.ComparePoints(0, 2), -1);
    EXPECT_FALSE(tester.AreRadiiIdentical(0, 1));
    EXPECT_FALSE(tester.AreRadiiIdentical(0, 7));
    // Exchanges two sorted records, after which the order by distance no longer holds until
    // ProcessPoints runs again.
    tester.SwapPoints(0, 2);
    EXPECT_EQ(tester.GetPointIndex(0), 0);
    EXPECT_EQ(tester.GetPointIndex(2), 1);

    // Points outside the range are ignored.
    tester.SetPoint(3, points[0]);
    tester.SetPoint(-1, points[0]);
    EXPECT_EQ(tester.GetPointCount(), 3);
}

TEST(TVXProximityTester, EmptyOneAndUnsetPoints)
{
    const float reference[3] = {0, 0, 0};
    TKZMProximityTester none(0, reference, 0.1f, 3.0f);
    none.ProcessPoints();
    EXPECT_EQ(none.GetPointIndex(0), -1);
    // A negative count is taken as zero points.
    TKZMProximityTester negative(-5, reference, 0.1f, 3.0f);
    EXPECT_EQ(negative.GetPointCount(), 0);

    const float point[3] = {1, 2, 3};
    TKZMProximityTester one(1, reference, 0.1f, 3.0f);
    one.SetPoint(0, point);
    one.ProcessPoints();
    EXPECT_EQ(one.GetPointIndex(0), 0);
    EXPECT_TRUE(one.ArePointsIdentical(0, 0));

    TKZMProximityTester unset(2, reference, 0.1f, 3.0f);
    unset.SetPoint(1, point);
    // Slot 0 was never filled. Sorting must cope with it, and it must not pass for a point at some
    // default position.
    unset.ProcessPoints();
    EXPECT_FALSE(unset.ArePointsIdentical(0, 1));  // record without a point
}

// Equal keys keep point order, and a non-number never upsets the sort.
TEST(TVXProximityTester, TiesAndNonNumbers)
{
    const float reference[3] = {0, 0, 0};
    const float points[5][3] = {{0, 2, 0}, {NAN, 0, 0}, {2, 0, 0}, {0, 0, 1}, {0, 0, -2}};
    TKZMProximityTester tester(5, reference, 0.001f, 3.0f);
    for (int i = 0; i < 5; ++i) tester.SetPoint(i, points[i]);
    tester.ProcessPoints();
    // The keys of points 0 to 4 are 2, non-number, 2, 1 and 2. Point 3 comes first, then 0, 2 and
    // 4 tie and go by index, and the non-number goes last.
    const int expected[5] = {3, 0, 2, 4, 1};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(tester.GetPointIndex(k), expected[k]) << k;
    // Positions 1 and 3 hold points 0 and 4, both at distance 2 but in different places. Equal
    // radii make a pair a candidate; they do not prove that the points coincide.
    EXPECT_TRUE(tester.AreRadiiIdentical(1, 3));
    EXPECT_FALSE(tester.ArePointsIdentical(1, 3));
}

// Keys below zero, minus zero as zero (ties go by index) and infinity.
TEST(TVXProximityTester, NegativeKeysAndSignedZeros)
{
    const float reference[3] = {0, 0, 0};
    const float points[6][3] = {{0.0f, 0, 0}, {-2, 0, 0}, {-0.0f, 0, 0}, {5, 0, 0}, {-2, 1, 0}, {-INFINITY, 0, 0}};
    TKZMProximityTester tester(6, reference, 0.001f, 3.0f);
    // With a key axis set, records are sorted by that signed coordinate instead of the distance,
    // which is how keys below zero arise.
    tester.SetKeyAxis(0);
    for (int i = 0; i < 6; ++i) tester.SetPoint(i, points[i]);
    tester.ProcessPoints();
    // Points 1 and 4 tie at -2, and points 0 and 2 tie at zero. Putting minus zero before zero
    // would place point 2 ahead of point 0.
    const int expected[6] = {5, 1, 4, 0, 2, 3};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(tester.GetPointIndex(k), expected[k]) << k;
    // Records out of index order sort the same.
    tester.SwapPoints(1, 2);
    tester.SwapPoints(3, 4);
    // Both swaps exchanged records with equal keys, points 1 and 4 and points 0 and 2. Keeping the
    // current order among ties would preserve the swap, so ties must be settled by point index.
    tester.ProcessPoints();
    for (int k = 0; k < 6; ++k) EXPECT_EQ(tester.GetPointIndex(k), expected[k]) << k;
}

TEST(TVXProximityTester, KeyAxisAndDimension)
{
    const float reference[3] = {100, 100, 100};
    const float points[3][3] = {{3, -50, 0}, {1, 50, 0}, {2, 0, 0}};
    TKZMProximityTester byX(3, reference, 0.01f, 3.0f);
    byX.SetKeyAxis(0);
    for (int i = 0; i < 3; ++i) byX.SetPoint(i, points[i]);
    byX.ProcessPoints();
    // The x values are 3, 1 and 2, so the order is points 1, 2, 0.
    EXPECT_EQ(byX.GetPointIndex(0), 1);
    EXPECT_EQ(byX.GetPointIndex(1), 2);
    EXPECT_EQ(byX.GetPointIndex(2), 0);

    // Dimension 1.9 is 1: only x counts, so points differing in y coincide.
    const float flat[2][3] = {{1, 0, 0}, {1, 9, 9}};
    const float origin[3] = {0, 0, 0};
    TKZMProximityTester line(2, origin, 0.01f, 1.9f);
    line.SetPoint(0, flat[0]);
    line.SetPoint(1, flat[1]);
    line.ProcessPoints();
    EXPECT_TRUE(line.ArePointsIdentical(0, 1));
    TKZMProximityTester space(2, origin, 0.01f, 3.0f);
    space.SetPoint(0, flat[0]);
    space.SetPoint(1, flat[1]);
    space.ProcessPoints();
    EXPECT_FALSE(space.ArePointsIdentical(0, 1));
}

// The weld walk (compare each sorted record with the following ones while the
// radii match) must find exactly the coincident pairs that brute force finds.
TEST(TVXProximityTester, WeldWalkMatchesBruteForce)
{
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    // At most 0.003 per axis, so a duplicate lies within about 0.0052 of its original, under the
    // tolerance of 0.01 in every dimension tested.
    std::uniform_real_distribution<float> jitter(-0.003f, 0.003f);
    const float tolerance = 0.01f;
    for (int dimension = 1; dimension <= 3; ++dimension) {
        SCOPED_TRACE(dimension);
        std::vector<float> points;
        const int count = 1500;
        for (int i = 0; i < count; ++i) {
            // Skipping i = 0 keeps the modulo below from dividing by zero and ensures there is an
            // earlier point to copy. The source may itself be a duplicate, so chains and clusters
            // occur.
            if (i > 0 && i % 5 == 0) {
                // A near duplicate of an earlier point.
                const int original = int(random() % unsigned(i));
                // The sum is a temporary float, so the vector may reallocate during push_back
                // without leaving a reference to an old element.
                for (int axis = 0; axis < 3; ++axis) points.push_back(points[size_t(3 * original + axis)] + jitter(random));
            } else {
                for (int axis = 0; axis < 3; ++axis) points.push_back(coordinate(random));
            }
        }
        const float reference[3] = {-1, -1, -1};
        TKZMProximityTester tester(count, reference, tolerance, float(dimension));
        for (int i = 0; i < count; ++i) tester.SetPoint(i, &points[size_t(3 * i)]);
        tester.ProcessPoints();

        std::set<std::pair<int, int>> walked;
        // Stopping at the first differing radius loses nothing: by the triangle inequality, points
        // closer than the tolerance have radii closer than the tolerance, and in sorted order the
        // records between them match as well.
        for (int j = 0; j < count; ++j)
            for (int k = j + 1; k < count && tester.AreRadiiIdentical(j, k); ++k)
                if (tester.ArePointsIdentical(j, k)) {
                    const int a = tester.GetPointIndex(j), b = tester.GetPointIndex(k);
                    // Sorted positions do not follow point indices, so the smaller index goes
                    // first to match the form of the brute-force pairs.
                    walked.insert({std::min(a, b), std::max(a, b)});
                }

        std::set<std::pair<int, int>> brute;
        for (int a = 0; a < count; ++a)
            for (int b = a + 1; b < count; ++b) {
                // Summed in double to keep rounding out of the reference answer, and over the
                // tested axes alone, as the tester ignores the others.
                double sum = 0;
                for (int axis = 0; axis < dimension; ++axis) {
                    const double delta = double(points[size_t(3 * a + axis)]) - points[size_t(3 * b + axis)];
                    sum += delta * delta;
                }
                if (std::sqrt(sum) < tolerance) brute.insert({a, b});
            }
        // Indices 5, 10 up to 1495 give 299 near duplicates, each forming a pair with its source,
        // so this guards against comparing two nearly empty sets.
        EXPECT_GT(brute.size(), 250u);
        EXPECT_EQ(walked, brute);

        // The sorted positions must yield each point once; a lost or doubled record would show as
        // a repeated or negative index.
        std::vector<bool> seen(size_t(count), false);
        for (int k = 0; k < count; ++k) {
            const int index = tester.GetPointIndex(k);
            // Must stop the test before the next line, where -1 converted to size_t would index
            // far past the vector.
            ASSERT_GE(index, 0);
            ASSERT_FALSE(seen[size_t(index)]);
            seen[size_t(index)] = true;
        }
    }
}

}  // namespace
