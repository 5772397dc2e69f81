#include "transfer/TVX_ChartPacker.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "core/TOS.h"
#include "mesh/TKZMParallel.h"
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

// One chart's cells in one attempt: its mask and where it went.
struct ChartCells {
    std::vector<uint8_t> mask;  // width x height, row-major
    int width = 0, height = 0;
    int column = 0, row = 0;
    bool placed = false;
};

// One attempt's grid and cells; attempts at different scales share nothing
// but the charts and the mesh they read, so several run at once.
struct Placer {
    const TVX_Mesh& mesh;
    TVX_AutoMapNode** charts;
    int count;
    TVX_Vector2 margin;
    int grid = 200;
    std::vector<ChartCells> cells;  // per chart
    std::vector<uint8_t> occupied;
    std::vector<uint64_t> occupiedBits;  // the same, 64 cells to a word, `words` words a row
    int words = 1;
    std::vector<int> nextFree;    // per cell: the first free column at or after it in its row
    std::vector<int> freeCount;   // per row: its free cells
    std::vector<int> longestFree; // per row: its longest run of free cells
    std::vector<int> rowCells;    // scratch: the set cells of each row of the mask being placed
    std::vector<int> rowRun;      // scratch: the longest run of set cells of each row of that mask
    struct Cell {
        int j, k;
    };
    std::vector<Cell> maskCells;  // scratch: the set cells of the mask being placed
    std::vector<uint64_t> maskBits;  // scratch: the mask's rows, `words` words each
    int maskWords = 1;               // words of a mask row that hold cells
    int maskRows = 0;

    Placer(const TVX_Mesh& m, TVX_AutoMapNode** c, int n, TVX_Vector2 g) : mesh(m), charts(c), count(n), margin(g) {}

    void SetGrid(int side)
    {
        grid = side;
        cells.assign(static_cast<size_t>(count), ChartCells{});
        occupied.assign(static_cast<size_t>(grid) * grid, 0);
        words = (grid + 63) / 64;
        // One spare word a row: a mask's last word shifted spills into it.
        occupiedBits.assign(static_cast<size_t>(grid) * (words + 1), 0);
        nextFree.assign(static_cast<size_t>(grid) * grid, 0);
        freeCount.assign(static_cast<size_t>(grid), grid);
        longestFree.assign(static_cast<size_t>(grid), grid);
    }

    Axis AxisU(int i) const
    {
        const TVX_AutoMapNode& chart = *charts[i];
        return {chart.rectangle[2] - chart.rectangle[0], margin.x * grid, cells[static_cast<size_t>(i)].width};
    }
    Axis AxisV(int i) const
    {
        const TVX_AutoMapNode& chart = *charts[i];
        return {chart.rectangle[3] - chart.rectangle[1], margin.y * grid, cells[static_cast<size_t>(i)].height};
    }

    void MakeMask(int i, double s)
    {
        const TVX_AutoMapNode& chart = *charts[i];
        ChartCells& own = cells[static_cast<size_t>(i)];
        own.width = CellsAt(chart.rectangle[2] - chart.rectangle[0], s, grid, margin.x * grid);
        own.height = CellsAt(chart.rectangle[3] - chart.rectangle[1], s, grid, margin.y * grid);
        own.mask.assign(static_cast<size_t>(own.width) * own.height, 0);
        const Axis u = AxisU(i), v = AxisV(i);
        for (int k = 0; k < chart.polygons.Count(); ++k) {
            const Box box = PolygonBox(mesh, chart.polygons[k]);
            if (box.u0 > box.u1) continue;  // no texture vertex
            int x0, x1, y0, y1;
            u.CellRange(box.u0 - chart.rectangle[0], box.u1 - chart.rectangle[0], x0, x1);
            v.CellRange(box.v0 - chart.rectangle[1], box.v1 - chart.rectangle[1], y0, y1);
            for (int y = y0; y <= y1; ++y) std::fill_n(own.mask.begin() + y * own.width + x0, x1 - x0 + 1, uint8_t{1});
        }
    }

    // 0 when the chart fits at (x, y); otherwise the next column worth
    // trying in this row: past the run of occupied cells that a colliding
    // mask cell met (any one will do: every column before that is taken for
    // it). The rows are compared 64 cells at a time.
    int Collision(int x, int y) const
    {
        const int shift = x & 63, first = x >> 6;
        const size_t stride = static_cast<size_t>(words) + 1;
        for (int k = 0; k < maskRows; ++k) {
            const uint64_t* mask = maskBits.data() + static_cast<size_t>(k) * maskWords;
            const uint64_t* row = occupiedBits.data() + static_cast<size_t>(y + k) * stride + first;
            uint64_t carry = 0;
            for (int w = 0; w <= maskWords; ++w) {
                const uint64_t m = w < maskWords ? mask[w] : 0;
                const uint64_t placed = (m << shift) | carry;
                carry = shift ? m >> (64 - shift) : 0;
                const uint64_t hit = placed & row[w];
                if (!hit) continue;
                const int j = (w << 6) + std::countr_zero(hit) - shift;
                const size_t at = static_cast<size_t>((y + k) * grid + x + j);
                return nextFree[at] - j;
            }
        }
        return 0;
    }
    // nextFree of row y: for every column the first free column at or after
    // it (grid when none); and the row's longest free run.
    void UpdateRow(int y)
    {
        int next = grid, run = 0, longest = 0;
        for (int x = grid - 1; x >= 0; --x) {
            const size_t at = static_cast<size_t>(y * grid + x);
            if (!occupied[at]) {
                next = x;
                longest = std::max(longest, ++run);
            } else {
                run = 0;
            }
            nextFree[at] = next;
        }
        longestFree[static_cast<size_t>(y)] = longest;
    }

    // First free position, lowest row first; false when none.
    bool Place(int i)
    {
        ChartCells& own = cells[static_cast<size_t>(i)];
        maskCells.clear();
        rowCells.assign(static_cast<size_t>(own.height), 0);
        rowRun.assign(static_cast<size_t>(own.height), 0);
        maskWords = (own.width + 63) / 64;
        maskRows = own.height;
        maskBits.assign(static_cast<size_t>(own.height) * maskWords, 0);
        for (int k = 0; k < own.height; ++k)
            for (int j = 0, run = 0; j < own.width; ++j) {
                if (!own.mask[static_cast<size_t>(k * own.width + j)]) {
                    run = 0;
                    continue;
                }
                maskCells.push_back({j, k});
                ++rowCells[static_cast<size_t>(k)];
                rowRun[static_cast<size_t>(k)] = std::max(rowRun[static_cast<size_t>(k)], ++run);
                maskBits[static_cast<size_t>(k) * maskWords + (j >> 6)] |= uint64_t{1} << (j & 63);
            }
        for (int y = 0; y < grid - own.height; ++y) {
            // A row of the grid with fewer free cells than the mask's row
            // that would lie on it, or a shorter longest free run than that
            // row's longest run of cells, holds the chart nowhere: skip the columns.
            bool room = true;
            for (int k = 0; k < own.height && room; ++k) {
                const size_t at = static_cast<size_t>(y + k);
                room = rowCells[static_cast<size_t>(k)] <= freeCount[at] && rowRun[static_cast<size_t>(k)] <= longestFree[at];
            }
            if (!room) continue;
            for (int x = 0; x < grid - own.width;) {
                const int skip = Collision(x, y);
                if (skip > 0) {
                    x = std::max(x + 1, skip);
                    continue;
                }
                own.column = x;
                own.row = y;
                own.placed = true;
                for (const Cell& cell : maskCells) {
                    const int column = x + cell.j;
                    occupied[static_cast<size_t>((y + cell.k) * grid + column)] = 1;
                    occupiedBits[static_cast<size_t>(y + cell.k) * (words + 1) + (column >> 6)] |= uint64_t{1} << (column & 63);
                    --freeCount[static_cast<size_t>(y + cell.k)];
                }
                for (int k = 0; k < own.height; ++k) UpdateRow(y + k);
                return true;
            }
        }
        return false;
    }

    // One attempt at scale s on a fresh grid; true when every chart found a
    // place. `minimal` tells whether every chart was already as small as it can be.
    bool Attempt(double s, bool& minimal)
    {
        std::fill(occupied.begin(), occupied.end(), uint8_t{0});
        std::fill(occupiedBits.begin(), occupiedBits.end(), uint64_t{0});
        std::fill(freeCount.begin(), freeCount.end(), grid);
        for (int y = 0; y < grid; ++y) UpdateRow(y);
        const int smallestU = CellsAt(0.0, 1.0, grid, margin.x * grid);
        const int smallestV = CellsAt(0.0, 1.0, grid, margin.y * grid);
        minimal = true;
        for (int i = 0; i < count; ++i) {
            const TVX_AutoMapNode& chart = *charts[i];
            cells[static_cast<size_t>(i)].placed = false;
            if (CellsAt(chart.rectangle[2] - chart.rectangle[0], s, grid, margin.x * grid) > smallestU ||
                CellsAt(chart.rectangle[3] - chart.rectangle[1], s, grid, margin.y * grid) > smallestV)
                minimal = false;
        }
        for (int i = 0; i < count; ++i) {
            MakeMask(i, s);
            if (!Place(i)) return false;
        }
        return true;
    }

    // The attempt's masks and places into the charts.
    void Publish() const
    {
        for (int i = 0; i < count; ++i) {
            TVX_AutoMapNode& chart = *charts[i];
            const ChartCells& own = cells[static_cast<size_t>(i)];
            chart.cellMask = own.mask;
            chart.maskWidth = own.width;
            chart.maskHeight = own.height;
            chart.placementColumn = own.column;
            chart.placementRow = own.row;
            chart.placed = own.placed;
        }
    }

    void Write(TVX_Mesh& target) const
    {
        for (int i = 0; i < count; ++i) {
            const TVX_AutoMapNode& chart = *charts[i];
            const ChartCells& own = cells[static_cast<size_t>(i)];
            const Axis u = AxisU(i), v = AxisV(i);
            const double lowU = static_cast<double>(own.column) / grid + margin.x;
            const double highU = static_cast<double>(own.column + own.width) / grid - margin.x;
            const double lowV = static_cast<double>(own.row) / grid + margin.y;
            const double highV = static_cast<double>(own.row + own.height) / grid - margin.y;
            for (int k = 0; k < chart.polygons.Count(); ++k) {
                const TKZMPolygon& p = target.GetPolygon(chart.polygons[k]);
                for (int c = 0; c < p.count; ++c) {
                    const int vt = p.points[c].vt;
                    if (vt < 0 || vt >= target.GetTVertexCount()) continue;
                    float* uv = target.textureVertices.Element(vt);
                    uv[0] = static_cast<float>(lowU + (highU - lowU) * u.Fraction(uv[0] - chart.rectangle[0]));
                    uv[1] = static_cast<float>(lowV + (highV - lowV) * v.Fraction(uv[1] - chart.rectangle[1]));
                }
            }
        }
    }
};

// The scale of attempt i: twenty steps from d to 11 d, then growth by 1.3
// per attempt.
double ScaleOfAttempt(int i, double d)
{
    double s = d;
    for (int k = 0; k <= i; ++k) {
        if (k < kFirstAttempts) {
            const float f = static_cast<float>(k) / kFirstAttempts;
            s = d + 10.0 * d * (static_cast<double>(f) * f);
        } else {
            s *= kScaleGrowth;
        }
        if (s < 1e-30) s = 1.0;
    }
    return s;
}

// Grid bytes one attempt holds (occupied and next free cells) beyond which
// attempts run one at a time rather than side by side.
constexpr size_t kParallelGridBytes = size_t{64} << 20;

}  // namespace chart_packer

int TVX_ChartGridSize(TVX_Mesh* mesh)
{
    const int selected = mesh->GetSelectedPolygonCount();
    return std::max(200, static_cast<int>(std::floor(std::sqrt(static_cast<double>(selected)))));
}

bool BinPack3(TVX_Mesh* mesh, TVX_AutoMapNode** charts, int count, float totalArea, const TVX_Vector2& margin,
              int gridSize)
{
    if (!mesh || count <= 0) return false;
    // A margin below 0 would stretch every chart over its neighbours and out
    // of the square, and one that is no number would write no number.
    if (!(margin.x >= 0.0f && margin.y >= 0.0f)) {
        OS.WarningMessage("The charts were not packed: the margin (%g, %g) must be 0 or more on both axes.",
                          static_cast<double>(margin.x), static_cast<double>(margin.y));
        return false;
    }
    // Margins that meet in the middle leave no room for any chart.
    if (margin.x >= 0.5f || margin.y >= 0.5f) return false;
    double d = std::sqrt(static_cast<double>(totalArea));
    if (d < 1e-30) d = 1.0;
    const auto fail = [&] {
        for (int i = 0; i < count; ++i) charts[i]->placed = false;
        return false;
    };
    try {
        // The attempts of one grid are tried in order of scale and the first
        // that places every chart wins; they run side by side on the pool, a
        // wave of them at a time, and the wave's first success (or first
        // failure at the smallest chart sizes) decides as the sequence would.
        std::vector<std::unique_ptr<chart_packer::Placer>> placers;
        const int firstGrid = gridSize > 0 ? gridSize : TVX_ChartGridSize(mesh);
        for (int grid = firstGrid; grid <= chart_packer::kLargestGrid; grid *= 2) {
            const size_t gridBytes = static_cast<size_t>(grid) * grid * (1 + sizeof(int));
            const int wave = gridBytes > chart_packer::kParallelGridBytes ? 1 : std::max(1, TKZMSlotCount(nullptr));
            while (static_cast<int>(placers.size()) < wave)
                placers.push_back(std::make_unique<chart_packer::Placer>(*mesh, charts, count, margin));
            for (int w = 0; w < wave; ++w) placers[static_cast<size_t>(w)]->SetGrid(grid);
            bool nextGrid = false;
            for (int first = 0; !nextGrid; first += wave) {
                std::vector<uint8_t> placedAll(static_cast<size_t>(wave), 0), minimal(static_cast<size_t>(wave), 0);
                std::vector<uint8_t> outOfMemory(static_cast<size_t>(wave), 0);
                TKZMForEachIndex(wave, [&](int w) {
                    try {
                        bool least = false;
                        const double scale = chart_packer::ScaleOfAttempt(first + w, d);
                        placedAll[static_cast<size_t>(w)] = placers[static_cast<size_t>(w)]->Attempt(scale, least);
                        minimal[static_cast<size_t>(w)] = least;
                    } catch (const std::bad_alloc&) {
                        outOfMemory[static_cast<size_t>(w)] = 1;
                    }
                }, 1);
                for (int w = 0; w < wave; ++w) {
                    if (outOfMemory[static_cast<size_t>(w)]) throw std::bad_alloc();
                    const chart_packer::Placer& placer = *placers[static_cast<size_t>(w)];
                    if (placedAll[static_cast<size_t>(w)]) {
                        placer.Publish();
                        placer.Write(*mesh);
                        return true;
                    }
                    // A coarser scale cannot shrink a chart below its margins.
                    if (minimal[static_cast<size_t>(w)]) {
                        placer.Publish();
                        nextGrid = true;
                        break;
                    }
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return fail();
    }
    return fail();
}
