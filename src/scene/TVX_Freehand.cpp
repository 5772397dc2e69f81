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
    double sum = 0.0;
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
        sum += Angle2D(a.x - p.x, a.y - p.y, b.x - p.x, b.y - p.y);
    }
    // Fewer than three points sweep no area: their angles cancel (sum 0).
    return std::fabs(sum) >= std::numbers::pi;
}
