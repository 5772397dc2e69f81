/*
 * Answers geometric yes/no and distance queries on boxes, points, segments and triangles, and
 * sorts points by a single key so near-duplicates end up close together. The public tests widen
 * their float input to double vectors where products of differences matter, call the shared
 * helpers in the unnamed namespace, and narrow results back to float. Segment tests build on each
 * other: a plane crossing is computed first and then checked against a face rectangle or a
 * triangle. The proximity tester is used in steps: choose the key, set the points, sort, then
 * compare records by sorted position. Apart from the tester's records, the only state kept between
 * calls is the per-thread last segment parameter.
 */
#include "core/TVX_Collisions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>


namespace {

// Double-precision 3-vector for the segment and triangle tests: the inputs are
// floats, but products of differences lose too much in float near the edges.
struct V3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

V3 ToV3(const TVX_Vector3& v) { return {v.x, v.y, v.z}; }
V3 ToV3(const float* v) { return {v[0], v[1], v[2]}; }
V3 ToV3(const double* v) { return {v[0], v[1], v[2]}; }
TVX_Vector3 ToVector3(const V3& v) { return {float(v.x), float(v.y), float(v.z)}; }
V3 operator+(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(const V3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double DotD(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 CrossD(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double LengthD(const V3& a) { return std::sqrt(DotD(a, a)); }
float Get(const TVX_Vector3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// Written as a negation, so touching ranges overlap, and a NaN bound makes its comparison false
// and therefore cannot separate the ranges.
bool Overlap1D(float minA, float maxA, float minB, float maxB) { return !(minA > maxB || minB > maxA); }

// Each cross product is perpendicular to the edge and flips direction when its point changes side,
// so the sign of their dot product compares the sides. The product is 0 when a point is on the
// line, and also when a equals b, which makes every pair of points pass.
bool SameSideD(const V3& p1, const V3& p2, const V3& a, const V3& b)
{
    const V3 edge = b - a;
    return DotD(CrossD(edge, p1 - a), CrossD(edge, p2 - a)) >= 0.0;
}

bool PointInTriangleD(const V3& p, const V3& a, const V3& b, const V3& c)
{
    // A triangle without area must be rejected here: with three equal corners, for example, all
    // cross products below are 0 and the three side tests would accept any point.
    if (DotD(CrossD(b - a, c - a), CrossD(b - a, c - a)) == 0.0) return false;
    return SameSideD(p, a, b, c) && SameSideD(p, b, a, c) && SameSideD(p, c, a, b);
}

bool PointInTriangleWithCorners(const V3& p, const V3& a, const V3& b, const V3& c)
{
    // The corner reach scales with the triangle: a longest edge of 10 gives a reach of 0.5. The
    // corners are checked before the area, so a sliver with no area still accepts points near its
    // corners. With all corners equal the reach is 0 and the strict comparison accepts nothing.
    const double longest = std::max({LengthD(b - a), LengthD(c - b), LengthD(a - c)});
    const double reach = 0.05 * longest;
    if (LengthD(p - a) < reach || LengthD(p - b) < reach || LengthD(p - c) < reach) return true;
    return PointInTriangleD(p, a, b, c);
}

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

// ---------------------------------------------------------------- boxes and points

bool Tarvix_BoxCollision3(const float* minA, const float* maxA, const float* minB, const float* maxB)
{
    for (int axis = 0; axis < 3; ++axis)
        if (!Overlap1D(minA[axis], maxA[axis], minB[axis], maxB[axis])) return false;
    return true;
}

bool Tarvix_BoxCollision(const TVX_Vector2& minA, const TVX_Vector2& maxA, const TVX_Vector2& minB,
                         const TVX_Vector2& maxB)
{
    return Tarvix_BoxCollision(minA, maxA, minB, maxB, 0.0f, 0.0f);
}

bool Tarvix_BoxCollision(const float* minA, const float* maxA, const float* minB, const float* maxB)
{
    return Tarvix_BoxCollision(minA, maxA, minB, maxB, 0.0f, 0.0f);
}

bool Tarvix_BoxCollision(const TVX_Vector2& minA, const TVX_Vector2& maxA, const TVX_Vector2& minB,
                         const TVX_Vector2& maxB, float toleranceX, float toleranceY)
{
    // Only box A is widened: with A from 0 to 1, B from 1.5 to 2 and a tolerance of 0.5, A reaches
    // 1.5 and the boxes touch, which counts.
    return Overlap1D(minA.x - toleranceX, maxA.x + toleranceX, minB.x, maxB.x) &&
           Overlap1D(minA.y - toleranceY, maxA.y + toleranceY, minB.y, maxB.y);
}

bool Tarvix_BoxCollision(const float* minA, const float* maxA, const float* minB, const float* maxB, float toleranceX,
                         float toleranceY)
{
    return Tarvix_BoxCollision(TVX_Vector2{minA[0], minA[1]}, TVX_Vector2{maxA[0], maxA[1]},
                               TVX_Vector2{minB[0], minB[1]}, TVX_Vector2{maxB[0], maxB[1]}, toleranceX, toleranceY);
}

bool Tarvix_PointBoxCollision(const float* point, const float* min, const float* max)
{
    return point[0] >= min[0] && point[0] <= max[0] && point[1] >= min[1] && point[1] <= max[1];
}

bool Tarvix_BoxPointCollision3(const float* point, const float* min, const float* max)
{
    // The comparison is negated as a whole so that a NaN coordinate gives false. The 1e-30 margin
    // is lost in float rounding for bounds of ordinary size and matters only for bounds at or next
    // to zero.
    for (int axis = 0; axis < 3; ++axis)
        if (!(point[axis] >= min[axis] - 1e-30f && point[axis] <= max[axis] + 1e-30f)) return false;
    return true;
}

bool Tarvix_BoxPointCollision3(const TVX_Vector3& point, const float* min, const float* max)
{
    return Tarvix_BoxPointCollision3(point.Data(), min, max);
}

bool Tarvix_BoxPointCollision3(const TVX_Vector3& point, const TVX_Vector3& min, const TVX_Vector3& max)
{
    return Tarvix_BoxPointCollision3(point.Data(), min.Data(), max.Data());
}

// ---------------------------------------------------------------- segments

float TVX_PointLineSegmentDistance(const TVX_Vector3& point, const TVX_Vector3& a, const TVX_Vector3& b,
                                   TVX_Vector3& closest)
{
    const V3 p = ToV3(point), start = ToV3(a), end = ToV3(b);
    const V3 d = end - start;
    const V3 fromA = p - start;
    const double toA = LengthD(fromA);
    const double length = LengthD(d);
    // A segment this short is treated as the point a, which also keeps the divisions by length
    // below away from zero.
    if (length < 1e-30) {
        TVX_PointLineSegmentDistance_Last_t = 0.0f;
        return float(toA);
    }
    if (toA < 1e-30) {
        TVX_PointLineSegmentDistance_Last_t = 0.0f;
        return 0.0f;
    }
    const double toB = LengthD(p - end);
    if (toB < 1e-30) {
        TVX_PointLineSegmentDistance_Last_t = 1.0f;
        return 0.0f;
    }
    // The true projection parameter decides whether the foot lies on the
    // segment; a parameter along one axis only misjudges slanted segments.
    const double t = DotD(fromA, d) / (length * length);
    // Stored before any clamping, so callers can see a value below 0 or above 1 when the foot lies
    // beyond an end.
    TVX_PointLineSegmentDistance_Last_t = float(t);
    if (t > 0.0 && t < 1.0) {
        closest = ToVector3(start + d * t);
        // The cross product's length is the parallelogram area, and dividing by the base gives the
        // height. For a = (0,0,0), b = (10,0,0) and point (3,4,0): t = 30 / 100 = 0.3, closest =
        // (3,0,0), distance = 40 / 10 = 4.
        return float(LengthD(CrossD(fromA, d)) / length);
    }
    if (toB > toA) {
        closest = a;
        return float(toA);
    }
    closest = b;
    return float(toB);
}

// Minimises the distance between a0 + s d1 and b0 + t d2 with both parameters held in 0..1. It
// solves for s on the infinite lines, derives the best t for that s, and when t has to be clamped
// solves s again for the clamped end.
float Tarvix_LineSegmentDistance(const TVX_Vector3& a0, const TVX_Vector3& a1, const TVX_Vector3& b0,
                                 const TVX_Vector3& b1, TVX_Vector3& closestA, TVX_Vector3& closestB)
{
    const V3 p1 = ToV3(a0), p2 = ToV3(b0);
    const V3 d1 = ToV3(a1) - p1, d2 = ToV3(b1) - p2, r = p1 - p2;
    const double a = DotD(d1, d1), e = DotD(d2, d2), f = DotD(d2, r);
    double s = 0.0, t = 0.0;
    // a and e are squared lengths, so 1e-60 corresponds to a length of 1e-30. These branches keep
    // a zero a or e from being used as a divisor.
    if (a <= 1e-60 && e <= 1e-60) {
        // Both segments are points.
    } else if (a <= 1e-60) {
        t = Clamp01(f / e);
    } else {
        const double c = DotD(d1, r);
        if (e <= 1e-60) {
            s = Clamp01(-c / a);
        } else {
            const double b = DotD(d1, d2);
            const double denominator = a * e - b * b;
            s = denominator > 0.0 ? Clamp01((b * f - c * e) / denominator) : 0.0;  // parallel: any s works
            // The best t for the s already clamped. Example: a0 = (0,0,0), a1 = (10,0,0), b0 =
            // (12,1,0), b1 = (12,5,0) gives s = 1920 / 1600 = 1.2, clamped to 1, then t = -4 / 16
            // = -0.25.
            t = (b * s + f) / e;
            if (t < 0.0) {
                t = 0.0;
                // With t fixed at 0 the nearest s is the projection of b0 onto the first segment.
                // In the example above that is 120 / 100, clamped to 1, so the closest points are
                // (10,0,0) and (12,1,0).
                s = Clamp01(-c / a);
            } else if (t > 1.0) {
                t = 1.0;
                s = Clamp01((b - c) / a);
            }
        }
    }
    const V3 c1 = p1 + d1 * s, c2 = p2 + d2 * t;
    closestA = ToVector3(c1);
    closestB = ToVector3(c2);
    return float(LengthD(c1 - c2));
}

// ---------------------------------------------------------------- segments against boxes, planes, triangles

bool GetIntersection(float distance1, float distance2, const TVX_Vector3& p1, const TVX_Vector3& p2, TVX_Vector3& hit)
{
    // The product is taken in double because two tiny float distances could underflow to 0 and
    // pass as a crossing. Once same-side pairs are gone, equal distances can only both be 0, which
    // would divide by zero below.
    if (double(distance1) * distance2 > 0.0 || distance1 == distance2) return false;
    // Distances 2 and -6 give 2 / 8 = 0.25, a quarter of the way from p1 to p2.
    const double fraction = double(distance1) / (double(distance1) - distance2);
    hit = ToVector3(ToV3(p1) + (ToV3(p2) - ToV3(p1)) * fraction);
    return true;
}

bool InBox(const TVX_Vector3& hit, const TVX_Vector3& min, const TVX_Vector3& max, int axis)
{
    for (int other = 0; other < 3; ++other) {
        if (other == axis) continue;
        if (!(Get(hit, other) >= Get(min, other) && Get(hit, other) <= Get(max, other))) return false;
    }
    return true;
}

bool CheckLineBox(const TVX_Vector3& min, const TVX_Vector3& max, const TVX_Vector3& a, const TVX_Vector3& b,
                  TVX_Vector3& hit)
{
    // Cheap rejection: if both ends are beyond the same side of the box on one axis, no point
    // between them can reach it.
    for (int axis = 0; axis < 3; ++axis) {
        if (Get(a, axis) < Get(min, axis) && Get(b, axis) < Get(min, axis)) return false;
        if (Get(a, axis) > Get(max, axis) && Get(b, axis) > Get(max, axis)) return false;
    }
    if (Tarvix_BoxPointCollision3(a, min, max)) {
        hit = a;
        return true;
    }
    // From here a is outside, so a segment that meets the box must cross a face. A segment lying
    // in one face's plane gets no crossing from that plane, but is still caught by the faces
    // across the other axes.
    for (int axis = 0; axis < 3; ++axis) {
        for (const TVX_Vector3* face : {&min, &max}) {
            const float plane = Get(*face, axis);
            TVX_Vector3 crossing;
            if (!GetIntersection(Get(a, axis) - plane, Get(b, axis) - plane, a, b, crossing)) continue;
            // The crossing lies on the plane; rounding must not move it off.
            (axis == 0 ? crossing.x : axis == 1 ? crossing.y : crossing.z) = plane;
            if (InBox(crossing, min, max, axis)) {
                hit = crossing;
                return true;
            }
        }
    }
    return false;
}

bool Tarvix_LineBoxIntersectionTest(const TVX_Vector3& a, const TVX_Vector3& b, const TVX_Vector3& min,
                                    const TVX_Vector3& max)
{
    TVX_Vector3 hit;
    return CheckLineBox(min, max, a, b, hit);
}

bool Tarvix_LineBoxIntersectionTest2(const TVX_Vector3& min, const TVX_Vector3& max, const TVX_Vector3& a,
                                     const TVX_Vector3& b)
{
    const V3 low = ToV3(min), high = ToV3(max);
    const V3 centre = (low + high) * 0.5;
    const V3 start = ToV3(a), d = ToV3(b) - start;
    const double squared = DotD(d, d);
    // Projects the centre onto the line, with t = 0 for a segment without length. t is not
    // clamped, so a centre that projects past either end fails on the next line.
    const double t = squared > 0.0 ? DotD(centre - start, d) / squared : 0.0;
    if (t < -1e-30 || t > 1.0) return false;
    // The limit is the full corner-to-corner length, not half of it: a cube with sides of 2
    // accepts distances below about 3.46.
    return LengthD(centre - (start + d * t)) < LengthD(high - low);
}

bool Tarvix_LineAndPlaneIntersectionTest(const TVX_Vector3& a, const TVX_Vector3& b, const TVX_Vector3& pointOnPlane,
                                         const TVX_Vector3& normal)
{
    const V3 n = ToV3(normal), origin = ToV3(pointOnPlane);
    // Only the signs of da and db are used, so the normal may have any non-zero length.
    const double da = DotD(ToV3(a) - origin, n);
    const double db = DotD(ToV3(b) - origin, n);
    return (da < 0.0 && db > 0.0) || (da > 0.0 && db < 0.0);
}

bool Tarvix_SameSide(const double* p1, const double* p2, const double* a, const double* b)
{
    return SameSideD(ToV3(p1), ToV3(p2), ToV3(a), ToV3(b));
}

bool Tarvix_SameSide(const float* p1, const float* p2, const float* a, const float* b)
{
    return SameSideD(ToV3(p1), ToV3(p2), ToV3(a), ToV3(b));
}

bool Tarvix_PointInTriangleTest(const double* p, const double* a, const double* b, const double* c)
{
    return PointInTriangleD(ToV3(p), ToV3(a), ToV3(b), ToV3(c));
}

bool Tarvix_PointInTriangleTest(const float* p, const float* a, const float* b, const float* c)
{
    // Unlike the double overload, this one has the corner allowance, so changing the argument type
    // can change the answer. A point 0.3 outside a corner of a triangle whose longest edge is 10
    // passes here and fails there.
    return PointInTriangleWithCorners(ToV3(p), ToV3(a), ToV3(b), ToV3(c));
}

bool Tarvix_PointInTriangleTest_TestEdge(const float* p, const float* a, const float* b, float tolerance)
{
    TVX_Vector3 closest;
    const float distance = TVX_PointLineSegmentDistance(TVX_Vector3{p[0], p[1], p[2]}, TVX_Vector3{a[0], a[1], a[2]},
                                                        TVX_Vector3{b[0], b[1], b[2]}, closest);
    return distance <= tolerance;
}

bool Tarvix_LineTriangleIntersectionTest(const TVX_Vector3& a, const TVX_Vector3& b, const TVX_Vector3& t0,
                                         const TVX_Vector3& t1, const TVX_Vector3& t2, TVX_Vector3* hit)
{
    const V3 c0 = ToV3(t0), c1 = ToV3(t1), c2 = ToV3(t2);
    const V3 normal = CrossD(c1 - c0, c2 - c0);
    if (DotD(normal, normal) == 0.0) return false;
    const V3 start = ToV3(a), end = ToV3(b);
    // The normal is not normalised, so da and db are distances scaled by the same factor. Their
    // signs and the ratio used below are unaffected.
    const double da = DotD(start - c0, normal);
    const double db = DotD(end - c0, normal);
    if (da * db > 0.0) return false;
    // The segment lies in the plane and has no single crossing, so only its ends are tested, a
    // before b.
    if (da == 0.0 && db == 0.0) {
        for (const V3* candidate : {&start, &end}) {
            if (PointInTriangleWithCorners(*candidate, c0, c1, c2)) {
                if (hit) *hit = ToVector3(*candidate);
                return true;
            }
        }
        return false;
    }
    // The divisor cannot be 0 here, because da and db have opposite signs or exactly one is 0. da
    // = 6 and db = -2 give 6 / 8 = 0.75 of the way to b; da = 0 gives a itself.
    const V3 crossing = start + (end - start) * (da / (da - db));
    if (!PointInTriangleWithCorners(crossing, c0, c1, c2)) return false;
    if (hit) *hit = ToVector3(crossing);
    return true;
}

// ---------------------------------------------------------------- proximity tester

TKZMProximityTester::TKZMProximityTester(int count, const float* point, float within, float dimensions)
    : dimension(std::clamp(std::isfinite(dimensions) ? int(std::clamp(dimensions, -4.0f, 4.0f)) : 3, 1, 3)),
      pointCount(std::max(count, 0)),
      tolerance(within),
      records(size_t(pointCount))
{
    // A null reference point stands for the origin.
    for (int axis = 0; axis < dimension; ++axis) reference[axis] = point ? point[axis] : 0.0f;
    // Records that never receive a point keep their number, a key of 0 and null coordinates, and
    // still take part in the sort.
    for (int i = 0; i < pointCount; ++i) records[size_t(i)].index = i;
}

void TKZMProximityTester::SetKeyAxis(int axis)
{
    // Keys already computed are not refreshed, so records set earlier would keep distance keys
    // among coordinate keys.
    byDistance = false;
    keyAxis = std::clamp(axis, 0, dimension - 1);
}

// The key is computed now while the pointer is kept for ArePointsIdentical, so changing the
// coordinates later leaves the key stale. i is a position in the records: after sorting or
// swapping, this overwrites whichever record sits there.
void TKZMProximityTester::SetPoint(int i, const float* coordinates)
{
    if (!InRange(i) || !coordinates) return;
    Record& record = records[size_t(i)];
    record.index = i;
    record.coordinates = coordinates;
    if (byDistance) {
        double sum = 0.0;
        for (int axis = 0; axis < dimension; ++axis) {
            const double delta = double(coordinates[axis]) - reference[axis];
            sum += delta * delta;
        }
        record.key = float(std::sqrt(sum));
    } else {
        record.key = coordinates[keyAxis];
    }
}

void TKZMProximityTester::ProcessPoints()
{
    // One record is already sorted, and the code below reads order[0], so it needs at least one.
    if (pointCount < 2) return;
    // By key, non-numbers last, equal keys (0 and -0 too) by index: each
    // record's order as one 64-bit word, key above index, sorted as integers
    // by a radix sort of 11 bits a pass (several times faster than comparing
    // records). The sort keeps the order of equal digits, so records already
    // in index order (the usual case) need only the key's passes.
    const size_t n = records.size();
    std::vector<std::pair<uint64_t, uint32_t>> order(n), scratch(n);
    bool byIndex = true;
    for (size_t i = 0; i < n; ++i) {
        const Record& record = records[i];
        // The largest word is kept for NaN. Positive infinity maps to 0xff800000, so it still
        // sorts before it.
        uint32_t key = 0xffffffffu;
        if (!std::isnan(record.key)) {
            // Turns -0 into 0; their bit patterns differ and would otherwise give two different
            // keys.
            const float value = record.key == 0.0f ? 0.0f : record.key;
            uint32_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            // Makes float order match unsigned order: positives get the top bit set, negatives are
            // inverted because their bits grow as the value falls. So -1 becomes 0x407fffff, 0
            // becomes 0x80000000 and 1 becomes 0xbf800000.
            key = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
        }
        // Flipping the sign bit makes signed numbers compare correctly as unsigned ones.
        const uint32_t index = static_cast<uint32_t>(record.index) ^ 0x80000000u;
        order[i] = {static_cast<uint64_t>(key) << 32 | index, static_cast<uint32_t>(i)};
        // Earlier swaps or an earlier sort can leave the numbers out of order; the index bits then
        // have to be sorted too.
        if (i > 0 && record.index <= records[i - 1].index) byIndex = false;
    }
    constexpr int kDigitBits = 11;
    constexpr uint64_t kDigitMask = (uint64_t{1} << kDigitBits) - 1;
    // Counts are stored one place above their digit, so after the running sum start[d] is the
    // number of entries with smaller digits, which is where digit d begins. That needs 2049
    // entries for 2048 digits.
    std::vector<size_t> start(kDigitMask + 2);
    // Digits go from lowest to highest, each pass keeping the order of the previous one. Starting
    // at 32 takes three passes (32, 43, 54); starting at 0 takes six.
    for (int shift = byIndex ? 32 : 0; shift < 64; shift += kDigitBits) {
        std::fill(start.begin(), start.end(), 0);
        for (const auto& entry : order) ++start[((entry.first >> shift) & kDigitMask) + 1];
        if (start[((order[0].first >> shift) & kDigitMask) + 1] == n) continue;  // one digit: nothing moves
        for (size_t d = 0; d <= kDigitMask; ++d) start[d + 1] += start[d];
        for (const auto& entry : order) scratch[start[(entry.first >> shift) & kDigitMask]++] = entry;
        order.swap(scratch);
    }
    std::vector<Record> sorted(n);
    // The second value of each pair is the record's position before the sort, so whole records
    // move once, after the order is known.
    for (size_t i = 0; i < n; ++i) sorted[i] = records[order[i].second];
    records.swap(sorted);
}

int TKZMProximityTester::GetPointIndex(int k) const { return InRange(k) ? records[size_t(k)].index : -1; }

// Serves as a quick filter: moving a point by some distance changes its key by no more than that,
// apart from rounding. The reverse does not hold: (3,4) and (5,0) both have key 5 from the origin
// but lie about 4.47 apart, so ArePointsIdentical must confirm a match. NaN keys match nothing.
bool TKZMProximityTester::AreRadiiIdentical(int j, int k) const
{
    if (!InRange(j) || !InRange(k)) return false;
    return std::fabs(records[size_t(j)].key - records[size_t(k)].key) <= tolerance;
}

bool TKZMProximityTester::ArePointsIdentical(int j, int k) const
{
    if (!InRange(j) || !InRange(k)) return false;
    const float* a = records[size_t(j)].coordinates;
    const float* b = records[size_t(k)].coordinates;
    if (!a || !b) return false;
    double sum = 0.0;
    for (int axis = 0; axis < dimension; ++axis) {
        const double delta = double(a[axis]) - b[axis];
        sum += delta * delta;
    }
    // Strictly less, unlike the key test: at a tolerance of 0 equal keys still match, but no two
    // points do.
    return std::sqrt(sum) < tolerance;
}

// Equality within a tolerance does not carry over: with tolerance 1, keys 0 and 0.8 compare equal,
// as do 0.8 and 1.6, yet 0 and 1.6 do not. ProcessPoints therefore orders by exact keys. Positions
// out of range also return 0.
int TKZMProximityTester::ComparePoints(int j, int k) const
{
    if (!InRange(j) || !InRange(k) || AreRadiiIdentical(j, k)) return 0;
    return records[size_t(j)].key > records[size_t(k)].key ? 1 : -1;
}

// Exchanges whole records, number and key included, so the sorted order may no longer hold until
// ProcessPoints runs again.
void TKZMProximityTester::SwapPoints(int j, int k)
{
    if (InRange(j) && InRange(k)) std::swap(records[size_t(j)], records[size_t(k)]);
}
