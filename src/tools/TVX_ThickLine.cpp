/*
 * Builds the outline of a thick line from path points. Each pair of neighbouring points becomes a
 * quadrilateral widened to both sides, and each bend gets a joint that fills the gap on its outer
 * side.
 */
#include "tools/TVX_ThickLine.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/TVX_Brush.h"

namespace thick_line {

struct Segment {
    float q0[2], q1[2], q2[2], q3[2];
};

// v scaled to unit length, or left (0, 0).
void Unit(float* v)
{
    float l2 = v[0] * v[0] + v[1] * v[1];
    if (l2 <= 0.0f) {
        v[0] = v[1] = 0.0f;
        return;
    }
    float inv = 1.0f / std::sqrt(l2);
    v[0] *= inv;
    v[1] *= inv;
}

// The corners run q0, q1 at a and q2, q3 at b. From (0, 0) to (1, 0) with thickness 0.1 and aspect
// 1, p is (0, -0.1), giving q0 (0, 0.1), q1 (0, -0.1), q2 (1, -0.1), q3 (1, 0.1). Equal points
// give a zero p and a quad collapsed to one point.
Segment MakeSegment(const TVX_Brush_Point& a, const TVX_Brush_Point& b, float thickness, float aspect)
{
    float u[2] = {b.x - a.x, b.y - a.y};
    Unit(u);
    float p[2] = {aspect * u[1], -u[0]};
    Unit(p);
    p[0] *= thickness;
    p[1] *= thickness;
    return {{a.x - p[0], a.y - p[1]}, {a.x + p[0], a.y + p[1]}, {b.x + p[0], b.y + p[1]}, {b.x - p[0], b.y - p[1]}};
}

TVX_LineSegmentQuad* Quad(const float* q0, const float* q1, const float* q2, const float* q3, bool joint)
{
    auto* quad = new TVX_LineSegmentQuad;
    std::copy(q0, q0 + 2, quad->q0);
    std::copy(q1, q1 + 2, quad->q1);
    std::copy(q2, q2 + 2, quad->q2);
    std::copy(q3, q3 + 2, quad->q3);
    quad->joint = joint;
    return quad;
}

TVX_LineSegmentQuad* Copy(const Segment& s) { return Quad(s.q0, s.q1, s.q2, s.q3, false); }

}  // namespace thick_line

// Has no zero check, unlike Unit: a zero vector would come out as NaN.
void fVec_Normalize2(float* v)
{
    float inv = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1]);
    v[0] *= inv;
    v[1] *= inv;
}

void CreateConnectedLineWithThickness(KZMList<TVX_Brush_Point*>* points, KZMList<TVX_LineSegmentQuad*>* quads,
                                      bool closed, float thickness, float aspect)
{
    using namespace thick_line;
    if (!points || !quads) return;
    std::vector<const TVX_Brush_Point*> p;
    for (TVX_Brush_Point* point : points->items)
        if (point) p.push_back(point);
    const size_t n = p.size();
    std::vector<Segment> segments;
    // The closing segment sits at index 0, so every later segment follows its predecessor. Two
    // points give just one segment, whether closed or not.
    if (n > 2) segments.push_back(MakeSegment(*p[n - 1], *p[0], thickness, aspect));
    for (size_t i = 1; i < n; ++i) segments.push_back(MakeSegment(*p[i - 1], *p[i], thickness, aspect));
    const size_t m = segments.size();
    if (m == 0) return;
    if (m == 1) {
        quads->Append(Copy(segments[0]));
        return;
    }
    // Each pass emits the segment r after the bend, then the joint between s and r. Four points
    // give four segments: closed, that is 4 segments and 4 joints; open, the loop stops early and
    // pos 0 skips its joint, leaving 3 segments and 2 joints.
    for (size_t pos = 0; pos < m; ++pos) {
        const Segment& s = segments[pos];
        const Segment& r = segments[(pos + 1) % m];
        if (!closed && pos == m - 1) break;
        const float sd[2] = {s.q3[0] - s.q0[0], s.q3[1] - s.q0[1]};
        const float rd[2] = {r.q3[0] - r.q0[0], r.q3[1] - r.q0[1]};
        // The sign of this cross product tells which way the path turns and so which edge lies
        // outside.
        const float e = sd[0] * rd[1] - sd[1] * rd[0];
        const bool inner = e < 0.0f;  // the outer side is q0->q3
        const float* A1 = inner ? s.q0 : s.q1;
        const float* A2 = inner ? s.q3 : s.q2;
        const float* B1 = inner ? r.q0 : r.q1;
        const float* B2 = inner ? r.q3 : r.q2;
        const float dA[2] = {A2[0] - A1[0], A2[1] - A1[1]};
        const float dB[2] = {B2[0] - B1[0], B2[1] - B1[1]};
        const float den = dB[1] * dA[0] - dB[0] * dA[1];
        // Intersects the two outer edges; parallel ones have no crossing, so t stays 0 instead of
        // dividing by nearly nothing.
        const float t = std::fabs(den) > 1e-30f ? ((A1[1] - B1[1]) * dB[0] - dB[1] * (A1[0] - B1[0])) / den : 0.0f;
        const float mitre[2] = {A1[0] + t * dA[0], A1[1] + t * dA[1]};
        const float* rStart = inner ? r.q0 : r.q1;
        const float* sEnd = inner ? s.q3 : s.q2;
        const float cut[2] = {(rStart[0] + sEnd[0]) / 2.0f, (rStart[1] + sEnd[1]) / 2.0f};
        float rDir[2] = {dB[0], dB[1]};
        float sBack[2] = {-dA[0], -dA[1]};
        Unit(rDir);
        Unit(sBack);
        // Sharp folds cut back toward the bend instead of a far mitre.
        const double k = std::max(0.0f, rDir[0] * sBack[0] + rDir[1] * sBack[1]);
        const float g = static_cast<float>(std::pow(k, 4.0));
        const float joint[2] = {g * cut[0] + (1 - g) * mitre[0], g * cut[1] + (1 - g) * mitre[1]};
        quads->Append(Copy(r));
        if (closed || pos != 0) {
            const float centre[2] = {(r.q0[0] + r.q1[0]) / 2.0f, (r.q0[1] + r.q1[1]) / 2.0f};
            if (inner)
                quads->Append(Quad(r.q0, joint, s.q3, centre, true));
            else
                quads->Append(Quad(s.q2, joint, r.q1, centre, true));
        }
    }
}
