#include "paint/TVX_PaintHitGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "app/TVX_Undo.h"
#include "mesh/KZMImageLoader.h"
#include "mesh/TKZMMaterialMapSource.h"

unsigned char* PaintHitGrid = nullptr;
int32_t* PaintHitGridList = nullptr;
int PaintHitGridListCount = 0;
int PaintHitWidth = 4;
int PaintHitHeight = 4;

namespace paint_hit_grid {

constexpr int kCells = TVX_PAINT_HIT_GRID_SIDE * TVX_PAINT_HIT_GRID_SIDE;

int CellsFor(int texels, int cellEdge) { return std::clamp(texels / cellEdge, 4, TVX_PAINT_HIT_GRID_SIDE); }

// trunc(v) + add, limited to 0..limit (a non-number counts as 0).
int CellBound(float v, int add, int limit)
{
    const float t = std::isnan(v) ? 0.0f : std::trunc(std::clamp(v, -1e9f, 1e9f));
    return std::clamp(static_cast<int>(t) + add, 0, limit);
}

}  // namespace paint_hit_grid

bool PaintGridInitialize(int mapWidth, int mapHeight)
{
    using namespace paint_hit_grid;
    if (!PaintHitGrid) PaintHitGrid = new (std::nothrow) unsigned char[kCells];
    if (!PaintHitGridList) PaintHitGridList = new (std::nothrow) int32_t[kCells];
    PaintHitGridListCount = 0;
    if (!PaintHitGrid || !PaintHitGridList) return false;
    // A cell is the same number of texels on every map: the largest map
    // side over the grid's side.
    const int cellEdge = std::max(TVX_MAX_TEXTURE_SIZE / TVX_PAINT_HIT_GRID_SIDE, 1);
    PaintHitWidth = CellsFor(mapWidth, cellEdge);
    PaintHitHeight = CellsFor(mapHeight, cellEdge);
    const size_t cells = static_cast<size_t>(PaintHitWidth) * PaintHitHeight;
    std::memset(PaintHitGrid, 0, cells);
    std::memset(PaintHitGridList, 0, cells * sizeof(int32_t));
    return true;
}

void PaintGridHitSquare(const TVX_Vector2& min, const TVX_Vector2& max)
{
    using namespace paint_hit_grid;
    if (!PaintHitGrid || !PaintHitGridList) return;
    const int w = PaintHitWidth, h = PaintHitHeight;
    // Exclusive ends one cell past the truncated maximum.
    const int x0 = CellBound((min.x - 0.001f) * static_cast<float>(w), 0, w);
    const int y0 = CellBound((min.y - 0.001f) * static_cast<float>(h), 0, h);
    const int x1 = CellBound((max.x + 0.001f) * static_cast<float>(w), 1, w);
    const int y1 = CellBound((max.y + 0.001f) * static_cast<float>(h), 1, h);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int index = x + y * w;
            if (PaintHitGrid[index]) continue;
            PaintHitGrid[index] = 1;
            PaintHitGridList[PaintHitGridListCount++] = index;
        }
}

void PaintGridClean()
{
    delete[] PaintHitGrid;
    delete[] PaintHitGridList;
    PaintHitGrid = nullptr;
    PaintHitGridList = nullptr;
    PaintHitGridListCount = 0;
}

namespace paint_hit_grid {

// Cell column `cell` of `cells` in map pixels of a side of `pixels`.
int ToPixels(int cell, int cells, int pixels)
{
    return static_cast<int>(static_cast<float>(cell) / static_cast<float>(cells) * static_cast<float>(pixels));
}

// One block of the map's pre-stroke pixels at (px, py), w x h, onto the entry.
void SaveBlock(TVX_Undo_Node_Paint* undo, TKZMMaterialMapSource* source, const TVX_PaintUndoSource& copies, int px,
               int py, int w, int h)
{
    const int mw = source->GetWidth();
    auto block = std::make_unique<TVX_Undo_Node_Paint_SparceBlock>();
    block->x = px;
    block->y = py;
    const bool colour = block->colour.SetDimensions(w, h, 3);
    const bool alpha = copies.alpha && block->mask.SetDimensions(w, h, 1);
    unsigned char* colourPixels = colour ? block->colour.GetPixels() : nullptr;
    unsigned char* alphaPixels = alpha ? block->mask.GetPixels() : nullptr;
    for (int r = 0; r < h; ++r) {
        const size_t at = static_cast<size_t>(py + r) * mw + px;
        if (copies.colour && colourPixels)
            std::memcpy(colourPixels + static_cast<size_t>(r) * w * 3, copies.colour + at * 3, static_cast<size_t>(w) * 3);
        if (alphaPixels)
            std::memcpy(alphaPixels + static_cast<size_t>(r) * w, copies.alpha + at, static_cast<size_t>(w));
    }
    block->colour.NoLongerInUse();
    block->mask.NoLongerInUse();
    block->PushToPager();
    undo->GetMapNode(source, true)->blocks.push_back(std::move(block));
}

}  // namespace paint_hit_grid

void TVX_SetupUndoForTotalAffectedArea(TVX_Undo_Node_Paint* undo, TKZMMaterialMapSource* source,
                                       const TVX_PaintUndoSource& copies)
{
    using namespace paint_hit_grid;
    if (!undo || !source || !PaintHitGrid || !PaintHitGridList) return;
    const int w = PaintHitWidth, h = PaintHitHeight;
    const int mw = source->GetWidth(), mh = source->GetHeight();
    unsigned char* grid = PaintHitGrid;
    for (int entry = 0; entry < PaintHitGridListCount; ++entry) {
        const int index = PaintHitGridList[entry];
        if (!grid[index]) continue;  // absorbed by an earlier rectangle
        grid[index] = 0;
        const int x = index % w, y = index / w;
        int xEnd = x + 1;
        while (xEnd < w && grid[xEnd + y * w]) grid[xEnd++ + y * w] = 0;
        int yEnd = y + 1;
        while (yEnd < h) {
            unsigned char* row = grid + yEnd * w;
            if (!std::all_of(row + x, row + xEnd, [](unsigned char c) { return c != 0; })) break;
            std::fill(row + x, row + xEnd, 0);
            ++yEnd;
        }
        const int px = ToPixels(x, w, mw), py = ToPixels(y, h, mh);
        const int qx = ToPixels(xEnd, w, mw), qy = ToPixels(yEnd, h, mh);
        // One pixel past the converted end, clipped to the map.
        const int bw = std::min(qx - px + 1, mw - px), bh = std::min(qy - py + 1, mh - py);
        if (bw <= 0 || bh <= 0) continue;
        SaveBlock(undo, source, copies, px, py, bw, bh);
    }
}
