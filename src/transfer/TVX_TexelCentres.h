#pragma once
// Texel-centre coverage of a triangle in a map's texel space, shared by the
// transfer engine's create mode and the target subdivision's colour bake:
// a texel belongs to a triangle when its centre (x + 0.5, y + 0.5) lies
// inside or on an edge, so a triangle that reaches the map's far border
// (u = 1 or v = 1) still covers the last column or row.
//
// Threads: any; it only calls `visit`.

#include <algorithm>
#include <cmath>

// Calls visit(x, y, b0, b1, b2) for every texel of [x0, x1) x [y0, y1)
// whose centre lies in the triangle t (texel space), edges included, with
// the centre's barycentric weights. Returns the number of texels visited; a
// degenerate triangle visits none.
template <class Visit>
int TVX_RasterizeTexelCentres(const float (&t)[3][2], int x0, int y0, int x1, int y1, Visit&& visit)
{
    const double d = (double(t[1][1]) - t[2][1]) * (double(t[0][0]) - t[2][0]) +
                     (double(t[2][0]) - t[1][0]) * (double(t[0][1]) - t[2][1]);
    if (std::fabs(d) < 1e-20) return 0;
    const float loX = std::min({t[0][0], t[1][0], t[2][0]}), hiX = std::max({t[0][0], t[1][0], t[2][0]});
    const float loY = std::min({t[0][1], t[1][1], t[2][1]}), hiY = std::max({t[0][1], t[1][1], t[2][1]});
    const int ax = std::max(x0, static_cast<int>(std::floor(loX - 0.5f))),
              bx = std::min(x1 - 1, static_cast<int>(std::ceil(hiX - 0.5f)));
    const int ay = std::max(y0, static_cast<int>(std::floor(loY - 0.5f))),
              by = std::min(y1 - 1, static_cast<int>(std::ceil(hiY - 0.5f)));
    // Centres exactly on a shared edge belong to both triangles.
    const double eps = -1e-7;
    int covered = 0;
    for (int y = ay; y <= by; ++y)
        for (int x = ax; x <= bx; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double w0 =
                ((double(t[1][1]) - t[2][1]) * (px - t[2][0]) + (double(t[2][0]) - t[1][0]) * (py - t[2][1])) / d;
            const double w1 =
                ((double(t[2][1]) - t[0][1]) * (px - t[2][0]) + (double(t[0][0]) - t[2][0]) * (py - t[2][1])) / d;
            const double w2 = 1.0 - w0 - w1;
            if (w0 < eps || w1 < eps || w2 < eps) continue;
            visit(x, y, float(w0), float(w1), float(w2));
            ++covered;
        }
    return covered;
}
