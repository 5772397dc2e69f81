#include "transfer/TVX_ChartPacker.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "scene/TVX_Mesh.h"
#include "transfer/TVX_AutoUVMap.h"

namespace chart_packer {

// The finest grid tried when the charts do not fit on the first one: 4096 x
// 4096 bytes (16 MB); by then the margin around each chart, not the grid,
// limits how many charts fit.
constexpr int kLargestGrid = 4096;
// Past the twenty scales of the first search the scale grows by this factor
// per attempt, until every chart is as small as its margins allow.
constexpr double kScaleGrowth = 1.3;
constexpr int kFirstAttempts = 20;

// The box of a polygon's texture coordinates in its chart's own rectangle.
struct Box {
    float u0 = 1000.0f, u1 = 0.0f, v0 = 1000.0f, v1 = 0.0f;
};

Box PolygonBox(const TVX_Mesh& mesh, int polygon)
{
    Box box;
    const TKZMPolygon& p = mesh.GetPolygon(polygon);
    for (int c = 0; c < p.count; ++c) {
        const int vt = p.points[c].vt;
        if (vt < 0 || vt >= mesh.GetTVertexCount()) continue;
        const float* uv = mesh.textureVertices.Element(vt);
        box.u0 = std::min(box.u0, uv[0]);
        box.u1 = std::max(box.u1, uv[0]);
        box.v0 = std::min(box.v0, uv[1]);
        box.v1 = std::max(box.v1, uv[1]);
    }
    return box;
}

// How one axis of a chart maps into its cells: a coordinate at fraction t of
// the chart's extent lands at margin + t x span cells from the chart's first
// cell, span = cells - 2 x margin.
struct Axis {
    double extent = 0.0;  // the chart's rectangle extent in unit-square units
    double margin = 0.0;  // in cells
    int cells = 1;
    double Fraction(float coordinate) const { return extent > 1e-30 ? coordinate / extent : 0.0; }
    double Span() const { return cells - 2.0 * margin; }
    // The cells a polygon spans in [lo, hi] (fractions of the extent), its
    // margin included, clamped to the chart.
    void CellRange(float lo, float hi, int& first, int& last) const
    {
        first = static_cast<int>(std::floor(Fraction(lo) * Span()));
        last = static_cast<int>(std::floor(Fraction(hi) * Span() + 2.0 * margin));
        first = std::clamp(first, 0, cells - 1);
        last = std::clamp(last, 0, cells - 1);
    }
};

// A chart's cell size at scale s: its extent in cells plus both margins,
// rounded up, within 1..grid-1.
int CellsAt(double extent, double s, int grid, double marginCells)
{
    const float cells = std::ceil(static_cast<float>(extent / s * grid + 2.0 * marginCells));
    if (!(cells >= 1.0f)) return 1;  // also a non-finite extent
    if (cells >= static_cast<float>(grid - 1)) return grid - 1;
    return static_cast<int>(cells);
}

struct Placer {
    TVX_Mesh& mesh;
    TVX_AutoMapNode** charts;
    int count;
    TVX_Vector2 margin;
    int grid = 200;
    std::vector<uint8_t> occupied;
    std::vector<int> nextFree;    // per cell: the first free column at or after it in its row
    struct Cell {
        int j, k;
    };
    std::vector<Cell> maskCells;  // scratch: the set cells of the mask being placed

    Axis AxisU(const TVX_AutoMapNode& chart) const
    {
        return {chart.rectangle[2] - chart.rectangle[0], margin.x * grid, chart.maskWidth};
    }
    Axis AxisV(const TVX_AutoMapNode& chart) const
    {
        return {chart.rectangle[3] - chart.rectangle[1], margin.y * grid, chart.maskHeight};
    }

    void MakeMask(TVX_AutoMapNode& chart, double s)
    {
        chart.maskWidth = CellsAt(chart.rectangle[2] - chart.rectangle[0], s, grid, margin.x * grid);
        chart.maskHeight = CellsAt(chart.rectangle[3] - chart.rectangle[1], s, grid, margin.y * grid);
        chart.cellMask.assign(static_cast<size_t>(chart.maskWidth) * chart.maskHeight, 0);
        const Axis u = AxisU(chart), v = AxisV(chart);
        for (int i = 0; i < chart.polygons.Count(); ++i) {
            const Box box = PolygonBox(mesh, chart.polygons[i]);
            if (box.u0 > box.u1) continue;  // no texture vertex
            int x0, x1, y0, y1;
            u.CellRange(box.u0 - chart.rectangle[0], box.u1 - chart.rectangle[0], x0, x1);
            v.CellRange(box.v0 - chart.rectangle[1], box.v1 - chart.rectangle[1], y0, y1);
            for (int y = y0; y <= y1; ++y)
                std::fill_n(chart.cellMask.begin() + y * chart.maskWidth + x0, x1 - x0 + 1, uint8_t{1});
        }
    }

    // 0 when the chart fits at (x, y); otherwise the next column worth
    // trying in this row: past the run of occupied cells that the first
    // colliding mask cell met.
    int Collision(int x, int y) const
    {
        for (const Cell& cell : maskCells) {
            const size_t at = static_cast<size_t>((y + cell.k) * grid + x + cell.j);
            if (occupied[at]) return nextFree[at] - cell.j;
        }
        return 0;
    }

    // nextFree of row y: for every column the first free column at or after it (grid when none).
    void UpdateRow(int y)
    {
        int next = grid;
        for (int x = grid - 1; x >= 0; --x) {
            const size_t at = static_cast<size_t>(y * grid + x);
            if (!occupied[at]) next = x;
            nextFree[at] = next;
        }
    }

    // First free position, lowest row first; false when none.
    bool Place(TVX_AutoMapNode& chart)
    {
        maskCells.clear();
        for (int k = 0; k < chart.maskHeight; ++k)
            for (int j = 0; j < chart.maskWidth; ++j)
                if (chart.cellMask[static_cast<size_t>(k * chart.maskWidth + j)]) maskCells.push_back({j, k});
        for (int y = 0; y < grid - chart.maskHeight; ++y)
            for (int x = 0; x < grid - chart.maskWidth;) {
                const int skip = Collision(x, y);
                if (skip > 0) {
                    x = std::max(x + 1, skip);
                    continue;
                }
                chart.placementColumn = x;
                chart.placementRow = y;
                chart.placed = true;
                for (const Cell& cell : maskCells)
                    occupied[static_cast<size_t>((y + cell.k) * grid + x + cell.j)] = 1;
                for (int k = 0; k < chart.maskHeight; ++k) UpdateRow(y + k);
                return true;
            }
        return false;
    }

    // One attempt at scale s; true when every chart found a place. `minimal`
    // tells whether every chart was already as small as it can be.
    bool Attempt(double s, bool& minimal)
    {
        std::fill(occupied.begin(), occupied.end(), uint8_t{0});
        for (int y = 0; y < grid; ++y) UpdateRow(y);
        const int smallestU = CellsAt(0.0, 1.0, grid, margin.x * grid);
        const int smallestV = CellsAt(0.0, 1.0, grid, margin.y * grid);
        minimal = true;
        for (int i = 0; i < count; ++i) {
            const TVX_AutoMapNode& chart = *charts[i];
            charts[i]->placed = false;
            if (CellsAt(chart.rectangle[2] - chart.rectangle[0], s, grid, margin.x * grid) > smallestU ||
                CellsAt(chart.rectangle[3] - chart.rectangle[1], s, grid, margin.y * grid) > smallestV)
                minimal = false;
        }
        for (int i = 0; i < count; ++i) {
            MakeMask(*charts[i], s);
            if (!Place(*charts[i])) return false;
        }
        return true;
    }

    void Write()
    {
        for (int i = 0; i < count; ++i) {
            TVX_AutoMapNode& chart = *charts[i];
            const Axis u = AxisU(chart), v = AxisV(chart);
            const double lowU = static_cast<double>(chart.placementColumn) / grid + margin.x;
            const double highU = static_cast<double>(chart.placementColumn + chart.maskWidth) / grid - margin.x;
            const double lowV = static_cast<double>(chart.placementRow) / grid + margin.y;
            const double highV = static_cast<double>(chart.placementRow + chart.maskHeight) / grid - margin.y;
            for (int k = 0; k < chart.polygons.Count(); ++k) {
                const TKZMPolygon& p = mesh.GetPolygon(chart.polygons[k]);
                for (int c = 0; c < p.count; ++c) {
                    const int vt = p.points[c].vt;
                    if (vt < 0 || vt >= mesh.GetTVertexCount()) continue;
                    float* uv = mesh.textureVertices.Element(vt);
                    uv[0] = static_cast<float>(lowU + (highU - lowU) * u.Fraction(uv[0] - chart.rectangle[0]));
                    uv[1] = static_cast<float>(lowV + (highV - lowV) * v.Fraction(uv[1] - chart.rectangle[1]));
                }
            }
        }
    }
};

}  // namespace chart_packer

using namespace chart_packer;

int TVX_ChartGridSize(TVX_Mesh* mesh)
{
    const int selected = mesh->GetSelectedPolygonCount();
    return std::max(200, static_cast<int>(std::floor(std::sqrt(static_cast<double>(selected)))));
}

bool BinPack3(TVX_Mesh* mesh, TVX_AutoMapNode** charts, int count, float totalArea, const TVX_Vector2& margin,
              int gridSize)
{
    if (!mesh || count <= 0) return false;
    // Margins that meet in the middle leave no room for any chart.
    if (margin.x >= 0.5f || margin.y >= 0.5f) return false;
    double d = std::sqrt(static_cast<double>(totalArea));
    if (d < 1e-30) d = 1.0;
    Placer placer{*mesh, charts, count, margin, 200, {}, {}, {}};
    try {
        for (int grid = gridSize > 0 ? gridSize : TVX_ChartGridSize(mesh); grid <= kLargestGrid; grid *= 2) {
            placer.grid = grid;
            placer.occupied.assign(static_cast<size_t>(grid) * grid, 0);
            placer.nextFree.assign(static_cast<size_t>(grid) * grid, 0);
            double s = d;
            for (int i = 0;; ++i) {
                if (i < kFirstAttempts) {
                    const float f = static_cast<float>(i) / kFirstAttempts;
                    s = d + 10.0 * d * (static_cast<double>(f) * f);
                } else {
                    s *= kScaleGrowth;
                }
                if (s < 1e-30) s = 1.0;
                bool minimal = false;
                if (placer.Attempt(s, minimal)) {
                    placer.Write();
                    return true;
                }
                // A coarser scale cannot shrink a chart below its margins.
                if (minimal) break;
            }
        }
    } catch (const std::bad_alloc&) {
        for (int i = 0; i < count; ++i) charts[i]->placed = false;
        return false;
    }
    for (int i = 0; i < count; ++i) charts[i]->placed = false;
    return false;
}
