#include "scene/TVX_Freehand.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double Angle2D(double x1, double y1, double x2, double y2)
{
    double angle = std::atan2(y2, x2) - std::atan2(y1, x1);
    while (angle > std::numbers::pi) angle -= 2.0 * std::numbers::pi;
    while (angle < -std::numbers::pi) angle += 2.0 * std::numbers::pi;
    return angle;
}

bool TVX_Freehand_PointInsidePolygon(const TVX_FreehandPoint* points, int count, const TVX_Vector2& p,
                                     float& minDistance2)
{
    if (!points || count <= 0) return false;
    int winding = 0;
    for (int i = 0; i < count; ++i) {
        const TVX_FreehandPoint& a = points[i];
        const TVX_FreehandPoint& b = points[(i + 1) % count];
        const float ex = b.x - a.x, ey = b.y - a.y;
        const float t = (p.x - a.x) * ex + (p.y - a.y) * ey;
        float distance2;
        if (t <= 0.0f) {
            distance2 = (a.x - p.x) * (a.x - p.x) + (a.y - p.y) * (a.y - p.y);
        } else {
            const float length2 = ex * ex + ey * ey;
            if (length2 <= t) {
                distance2 = (b.x - p.x) * (b.x - p.x) + (b.y - p.y) * (b.y - p.y);
            } else {
                const float factor = length2 > 1e-30f ? t / length2 : 0.0f;
                const float qx = a.x + ex * factor - p.x, qy = a.y + ey * factor - p.y;
                distance2 = qx * qx + qy * qy;
            }
        }
        minDistance2 = std::min(minDistance2, distance2);
        // The winding number: an edge crossing the point's row upwards with
        // the point on its left winds once around it, one crossing it
        // downwards with the point on its right unwinds once. The angle sum
        // the edges subtend is 2 pi times this count, so it gives the same
        // answers, without two arc tangents per edge.
        const float side = ex * (p.y - a.y) - ey * (p.x - a.x);
        if (a.y <= p.y) {
            if (b.y > p.y && side > 0.0f) ++winding;
        } else if (b.y <= p.y && side < 0.0f) {
            --winding;
        }
    }
    // Fewer than three points enclose no area: their crossings cancel.
    return winding != 0;
}
