/*
 * Measures a UV layout in two passes over the polygons. The first joins polygons that use the same
 * texture vertex into groups, the charts, and grows the bounding box. The second rasterises each
 * polygon as a fan of triangles into a grid that holds one chart number per texel, from which
 * overlaps and coverage follow. The grouping must be finished before the second pass, since a
 * chart is named by its group's root polygon.
 */
#include "UVLayoutCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

#include "scene/TVX_Mesh.h"

namespace {

// Walks up to the root, the entry that is its own parent, and shortens the path on the way, so
// even a lookup writes to the vector.
int Find(std::vector<int>& parent, int i)
{
    while (parent[size_t(i)] != i) i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
    return i;
}

}  // namespace

UVLayoutReport CheckUVLayout(const TVX_Mesh& mesh, int size)
{
    UVLayoutReport report;
    const int polygons = mesh.GetPolygonCount();
    std::vector<int> parent(static_cast<size_t>(polygons));
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<int> owner(size_t(mesh.GetTVertexCount()), -1);
    for (int p = 0; p < polygons; ++p)
        for (int c = 0; c < mesh.vGetPolyN(p); ++c) {
            const int t = mesh.vGetPolyVT(p, c);
            if (t < 0) continue;
            const float* uv = mesh.textureVertices.Element(t);
            for (int a = 0; a < 2; ++a) {
                report.minimum[a] = std::min(report.minimum[a], uv[a]);
                report.maximum[a] = std::max(report.maximum[a], uv[a]);
            }
            // The first polygon to use a texture vertex owns it; each later user has its group
            // joined to the owner's.
            if (owner[size_t(t)] < 0)
                owner[size_t(t)] = p;
            else
                parent[size_t(Find(parent, p))] = Find(parent, owner[size_t(t)]);
        }
    for (int p = 0; p < polygons; ++p)
        if (Find(parent, p) == p) ++report.charts;

    std::vector<int> texel(size_t(size) * size, -1);
    auto uvOf = [&](int p, int c) {
        const float* uv = mesh.textureVertices.Element(mesh.vGetPolyVT(p, c));
        return std::array<double, 2>{uv[0] * double(size), uv[1] * double(size)};
    };
    for (int p = 0; p < polygons; ++p) {
        const int chart = Find(parent, p);
        for (int i = 2; i < mesh.vGetPolyN(p); ++i) {
            const auto a = uvOf(p, 0), b = uvOf(p, i - 1), c = uvOf(p, i);
            const double area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
            // With no area there is no winding to test against.
            if (area == 0.0) continue;
            // Clamping to the grid leaves out whatever lies outside the 0 to 1 square.
            const int x0 = std::max(0, int(std::floor(std::min({a[0], b[0], c[0]}))));
            const int x1 = std::min(size - 1, int(std::ceil(std::max({a[0], b[0], c[0]}))));
            const int y0 = std::max(0, int(std::floor(std::min({a[1], b[1], c[1]}))));
            const int y1 = std::min(size - 1, int(std::ceil(std::max({a[1], b[1], c[1]}))));
            auto edge = [](const std::array<double, 2>& p0, const std::array<double, 2>& p1, double x, double y) {
                return (p1[0] - p0[0]) * (y - p0[1]) - (p1[1] - p0[1]) * (x - p0[0]);
            };
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const double cx = x + 0.5, cy = y + 0.5;
                    const double e0 = edge(a, b, cx, cy), e1 = edge(b, c, cx, cy), e2 = edge(c, a, cx, cy);
                    // The sign of the area gives the winding, so mirrored triangles fill too.
                    // Edges count as inside: at size 5, an edge at u = 0.5 passes through the
                    // centres of column 2.
                    const bool inside = area > 0 ? (e0 >= 0 && e1 >= 0 && e2 >= 0) : (e0 <= 0 && e1 <= 0 && e2 <= 0);
                    if (!inside) continue;
                    int& o = texel[size_t(y) * size + x];
                    // Triangles of one chart may share a texel without being counted; the first
                    // chart to reach a texel keeps it.
                    if (o >= 0 && o != chart) ++report.overlaps;
                    if (o < 0) o = chart;
                }
        }
    }
    report.coverage = double(std::count_if(texel.begin(), texel.end(), [](int o) { return o >= 0; })) /
                      (double(size) * size);
    return report;
}
