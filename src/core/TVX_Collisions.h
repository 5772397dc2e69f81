#pragma once
// Overlap and distance tests on axis-aligned boxes, points, segments and
// triangles, two vector normalisations, and TKZMProximityTester, which sorts
// points so that coincident ones can be found quickly (vertex welding).
//
// Boxes are given by their minimum and maximum corners, and every overlap
// test counts touching as overlapping (a shared face, edge or corner), except
// where a function says "strictly". All functions are pure and safe on any
// thread; TVX_PointLineSegmentDistance_Last_t is per thread.

#include <cmath>
#include <vector>

#include "core/KZMMath.h"

// ---- Boxes and points ----

// 3D: false as soon as, on some axis, minA > maxB or minB > maxA.
bool Tarvix_BoxCollision3(const float* minA, const float* maxA, const float* minB, const float* maxB);
// 2D forms of the same test.
bool Tarvix_BoxCollision(const TVX_Vector2& minA, const TVX_Vector2& maxA, const TVX_Vector2& minB,
                         const TVX_Vector2& maxB);
bool Tarvix_BoxCollision(const float* minA, const float* maxA, const float* minB, const float* maxB);
// 2D, with box A widened by toleranceX on both sides in x and by toleranceY in y.
bool Tarvix_BoxCollision(const TVX_Vector2& minA, const TVX_Vector2& maxA, const TVX_Vector2& minB,
                         const TVX_Vector2& maxB, float toleranceX, float toleranceY);
bool Tarvix_BoxCollision(const float* minA, const float* maxA, const float* minB, const float* maxB, float toleranceX,
                         float toleranceY);
// 2D: min <= point <= max on both axes.
bool Tarvix_PointBoxCollision(const float* point, const float* min, const float* max);
// 3D: min - 1e-30 <= point <= max + 1e-30 on every axis.
bool Tarvix_BoxPointCollision3(const TVX_Vector3& point, const TVX_Vector3& min, const TVX_Vector3& max);
bool Tarvix_BoxPointCollision3(const TVX_Vector3& point, const float* min, const float* max);
bool Tarvix_BoxPointCollision3(const float* point, const float* min, const float* max);

// ---- Segments ----

// Segment parameter of the calling thread's last TVX_PointLineSegmentDistance.
inline thread_local float TVX_PointLineSegmentDistance_Last_t = 0.0f;

// Distance from `point` to the segment a-b. With d = b - a:
//  - |d| < 1e-30: last t = 0, returns |point - a|, closest untouched;
//  - point within 1e-30 of a (of b): last t = 0 (1), returns 0, closest untouched;
//  - otherwise t = ((point - a) . d) / |d|^2 (last t = t); for 0 < t < 1
//    closest = a + t d and the result is the distance to the line; else
//    closest is the nearer end (b on a tie) and the result its distance.
float TVX_PointLineSegmentDistance(const TVX_Vector3& point, const TVX_Vector3& a, const TVX_Vector3& b,
                                   TVX_Vector3& closest);

// Closest points of the segments a0-a1 and b0-b1; returns their distance.
float Tarvix_LineSegmentDistance(const TVX_Vector3& a0, const TVX_Vector3& a1, const TVX_Vector3& b0,
                                 const TVX_Vector3& b1, TVX_Vector3& closestA, TVX_Vector3& closestB);

// ---- Segments against boxes, planes and triangles ----

// When the signed plane distances of p1 and p2 differ in sign (or one is 0),
// hit = the crossing point of p1-p2 with the plane; false when both lie on one
// side or both on the plane.
bool GetIntersection(float distance1, float distance2, const TVX_Vector3& p1, const TVX_Vector3& p2, TVX_Vector3& hit);
// Whether `hit` lies within the box's face rectangle across `axis` (0 x,
// 1 y, 2 z): inside [min, max] on the two other axes.
bool InBox(const TVX_Vector3& hit, const TVX_Vector3& min, const TVX_Vector3& max, int axis);
// Whether the segment a-b meets the box: hit = a when a is inside, else the
// first crossing of a face plane that lies on the face.
bool CheckLineBox(const TVX_Vector3& min, const TVX_Vector3& max, const TVX_Vector3& a, const TVX_Vector3& b,
                  TVX_Vector3& hit);
// Whether the segment a-b meets the box [min, max].
bool Tarvix_LineBoxIntersectionTest(const TVX_Vector3& a, const TVX_Vector3& b, const TVX_Vector3& min,
                                    const TVX_Vector3& max);
// A rough test: true when the box centre projects onto the segment a-b with a
// parameter from -1e-30 to 1 and lies nearer to the segment than the length of
// the box diagonal.
bool Tarvix_LineBoxIntersectionTest2(const TVX_Vector3& min, const TVX_Vector3& max, const TVX_Vector3& a,
                                     const TVX_Vector3& b);
// True when a and b lie strictly on opposite sides of the plane.
bool Tarvix_LineAndPlaneIntersectionTest(const TVX_Vector3& a, const TVX_Vector3& b, const TVX_Vector3& pointOnPlane,
                                         const TVX_Vector3& normal);

// Whether p1 and p2 lie on the same side of the line through a and b (or on it).
bool Tarvix_SameSide(const double* p1, const double* p2, const double* a, const double* b);
bool Tarvix_SameSide(const float* p1, const float* p2, const float* a, const float* b);
// Whether p, taken to lie in the triangle's plane, is inside the triangle a, b,
// c or on its edges. A triangle without area contains nothing.
bool Tarvix_PointInTriangleTest(const double* p, const double* a, const double* b, const double* c);
// The same, and also true for a point nearer to a corner than 5 % of the
// triangle's longest edge.
bool Tarvix_PointInTriangleTest(const float* p, const float* a, const float* b, const float* c);
// Whether p lies within `tolerance` of the edge a-b.
bool Tarvix_PointInTriangleTest_TestEdge(const float* p, const float* a, const float* b, float tolerance);
// Whether the segment a-b meets the triangle t0, t1, t2: the crossing with the
// triangle's plane (an end on the plane counts) must pass the float
// point-in-triangle test; a segment in the plane meets it when an end does.
// `hit` (may be null) receives the point.
bool Tarvix_LineTriangleIntersectionTest(const TVX_Vector3& a, const TVX_Vector3& b, const TVX_Vector3& t0,
                                         const TVX_Vector3& t1, const TVX_Vector3& t2, TVX_Vector3* hit = nullptr);

// ---- Normalisation ----

// Divides the 3-vector by its length when that exceeds 1e-30, else leaves it.
template <typename T>
void tVec_Normalize3(T* v)
{
    const T length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > T(1e-30))) return;
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
}

// ---- Proximity tester ----
//
// Sorts points by a key (their distance to a reference point, or one
// coordinate) so that points closer than `tolerance` to each other lie next to
// each other in sorted order: a weld compares each sorted record with the
// following ones while AreRadiiIdentical holds. Not thread-safe; the points
// are the caller's and must outlive the tester.
class TKZMProximityTester {
public:
    // `dimension` (coordinates per point) is truncated and limited to 1..3;
    // `reference` (at least `dimension` floats) is copied; a negative count is 0.
    TKZMProximityTester(int pointCount, const float* reference, float tolerance, float dimension);

    // Keys by coordinate `axis` (limited to the dimension) instead of by
    // distance; call before SetPoint.
    void SetKeyAxis(int axis);
    // Record i gets point i (not owned; `dimension` floats). Ignored unless
    // 0 <= i < point count.
    void SetPoint(int i, const float* coordinates);
    // Sorts the records by ascending key; equal keys keep ascending point
    // numbers and non-number keys go last, so the order never depends on more
    // than the data.
    void ProcessPoints();

    int GetPointCount() const { return pointCount; }
    // The point number of the k-th record in sorted order; -1 out of range.
    int GetPointIndex(int k) const;
    // |key_j - key_k| <= tolerance (sorted records; false out of range).
    bool AreRadiiIdentical(int j, int k) const;
    // The records' points are nearer than `tolerance` (false out of range or
    // for a record without a point).
    bool ArePointsIdentical(int j, int k) const;
    // 0 when the keys are within tolerance, 1 when key_j is larger, else -1.
    int ComparePoints(int j, int k) const;
    void SwapPoints(int j, int k);

private:
    struct Record {
        int index = -1;                      // the point's number
        float key = 0.0f;                    // distance to reference, or one coordinate
        const float* coordinates = nullptr;  // the caller's point, not owned
    };

    bool InRange(int k) const { return k >= 0 && k < pointCount; }

    int dimension = 3;         // coordinates per point, 1..3
    int pointCount = 0;        // number of records
    float tolerance = 0.0f;    // distance under which two points count as one
    float reference[3] = {};   // the reference point
    bool byDistance = true;    // key = distance to reference, else coordinate keyAxis
    int keyAxis = 0;           // the coordinate used when !byDistance
    std::vector<Record> records;
};
