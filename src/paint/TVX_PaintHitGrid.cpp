/*
 * Records which cells of a map a stroke touches and turns them into rectangles of pixels saved for
 * undo. Marking sets a byte in the grid and appends the cell's index to a list; the merge walks
 * that list, zeroes the bytes and yields pixel rectangles, which become blocks that are filled,
 * pushed to the pager and moved into the undo record. Grid, list and current size are globals
 * shared by marking and merging, so PaintGridInitialize has to run before the marking for a map.
 * TVX_PaintUndoRowFill fills the same blocks by map row instead.
 */
#include "paint/TVX_PaintHitGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "app/undo/TVX_Undo.h"
#include "core/threads/TThreadCruncher.h"
#include "mesh/KZMImageLoader.h"
#include "mesh/TKZMMaterialMapSource.h"

unsigned char* PaintHitGrid = nullptr;
int32_t* PaintHitGridList = nullptr;
int PaintHitGridListCount = 0;
int PaintHitWidth = 4;
int PaintHitHeight = 4;

namespace paint_hit_grid {

// Both buffers are allocated for the largest grid, so a change of map size needs no new
// allocation.
constexpr int kCells = TVX_PAINT_HIT_GRID_SIDE * TVX_PAINT_HIT_GRID_SIDE;

// With a cell edge of 39, 2048 texels give 52 cells, while 100 texels would give 2 and are raised
// to 4.
int CellsFor(int texels, int cellEdge) { return std::clamp(texels / cellEdge, 4, TVX_PAINT_HIT_GRID_SIDE); }

// trunc(v) + add, limited to 0..limit (a non-number counts as 0).
int CellBound(float v, int add, int limit)
{
    // The clamp comes before the cast because converting a float outside int's range is undefined;
    // 1e9 also leaves room for `add`.
    const float t = std::isnan(v) ? 0.0f : std::trunc(std::clamp(v, -1e9f, 1e9f));
    return std::clamp(static_cast<int>(t) + add, 0, limit);
}

}  // namespace paint_hit_grid

bool PaintGridInitialize(int mapWidth, int mapHeight)
{
    using namespace paint_hit_grid;
    // If one allocation fails the other buffer is kept, and the next call tries again for the
    // missing one.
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
    // Rows are packed at the current width, so the cells in use are the first width times height
    // entries, not a corner of a 512-wide square.
    std::memset(PaintHitGrid, 0, cells);
    std::memset(PaintHitGridList, 0, cells * sizeof(int32_t));
    return true;
}

void PaintGridCells(const TVX_Vector2& min, const TVX_Vector2& max, int& x0, int& y0, int& x1, int& y1)
{
    using namespace paint_hit_grid;
    // On 52 cells, a point at 0.5 gives trunc(25.948) = 25 and trunc(26.052) + 1 = 27, so cells 25
    // and 26 are taken.
    const int w = PaintHitWidth, h = PaintHitHeight;
    // Exclusive ends one cell past the truncated maximum.
    x0 = CellBound((min.x - 0.001f) * static_cast<float>(w), 0, w);
    y0 = CellBound((min.y - 0.001f) * static_cast<float>(h), 0, h);
    x1 = CellBound((max.x + 0.001f) * static_cast<float>(w), 1, w);
    y1 = CellBound((max.y + 0.001f) * static_cast<float>(h), 1, h);
}

void PaintGridHitSquare(const TVX_Vector2& min, const TVX_Vector2& max)
{
    if (!PaintHitGrid || !PaintHitGridList) return;
    const int w = PaintHitWidth;
    int x0, y0, x1, y1;
    PaintGridCells(min, max, x0, y0, x1, y1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int index = x + y * w;
            // The byte keeps a cell from being listed twice between an initialise and the merge,
            // which bounds the list to the cells of the grid.
            if (PaintHitGrid[index]) continue;
            PaintHitGrid[index] = 1;
            PaintHitGridList[PaintHitGridListCount++] = index;
        }
}

void PaintGridClean()
{
    delete[] PaintHitGrid;
    delete[] PaintHitGridList;
    // Null pointers make marking and merging return early, and let PaintGridInitialize allocate
    // afresh.
    PaintHitGrid = nullptr;
    PaintHitGridList = nullptr;
    PaintHitGridListCount = 0;
}

namespace paint_hit_grid {

// Cell column `cell` of `cells` in map pixels of a side of `pixels`.
int ToPixels(int cell, int cells, int pixels)
{
    // The end cell (cell == cells) gives a fraction of exactly 1 and so lands on the map's edge.
    return static_cast<int>(static_cast<float>(cell) / static_cast<float>(cells) * static_cast<float>(pixels));
}

using Blocks = std::vector<std::unique_ptr<TVX_Undo_Node_Paint_SparceBlock>>;

using Target = TVX_PaintUndoRowFill::Target;

Target TargetOf(TVX_Undo_Node_Paint_SparceBlock& block, const TVX_PaintUndoSource& copies)
{
    // The sizes of the rectangle: the colour image holds them even when its
    // pixels could not be had.
    const int width = block.colour.GetWidth(), height = block.colour.GetHeight();
    unsigned char* colour = copies.colour ? block.colour.GetPixels() : nullptr;
    // A mask that was never given dimensions differs in width from the colour image, so it yields
    // null and CopyRow skips it.
    unsigned char* alpha = copies.alpha && block.mask.GetWidth() == width ? block.mask.GetPixels() : nullptr;
    return {colour, alpha, block.x, block.y, width, height};
}

// Row r of the target's rectangle from the copies.
void CopyRow(const Target& t, int r, const TVX_PaintUndoSource& copies, int mapWidth)
{
    // The source is addressed by full map rows, the block by its own packed rows: for x 984, y 100
    // on a 2048-wide map, row 2 starts at pixel 102 * 2048 + 984 = 209880.
    const size_t at = static_cast<size_t>(t.y + r) * static_cast<size_t>(mapWidth) + static_cast<size_t>(t.x);
    const size_t width = static_cast<size_t>(t.width);
    if (t.colour) std::memcpy(t.colour + static_cast<size_t>(r) * width * 3, copies.colour + at * 3, width * 3);
    if (t.alpha) std::memcpy(t.alpha + static_cast<size_t>(r) * width, copies.alpha + at, width);
}

}  // namespace paint_hit_grid

std::vector<TVX_PaintUndoRect> TVX_MergePaintHitGrid(int mapWidth, int mapHeight)
{
    using namespace paint_hit_grid;
    std::vector<TVX_PaintUndoRect> rects;
    if (!PaintHitGrid || !PaintHitGridList) return rects;
    const int w = PaintHitWidth, h = PaintHitHeight;
    const int mw = mapWidth, mh = mapHeight;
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
            // A row joins only when its whole span is touched, and it is tested before it is
            // cleared, so a partly touched row stays marked for later entries. With (0,0), (1,0),
            // (0,1) touched, the first rectangle is 2x1 and (0,1) becomes its own.
            if (!std::all_of(row + x, row + xEnd, [](unsigned char c) { return c != 0; })) break;
            std::fill(row + x, row + xEnd, 0);
            ++yEnd;
        }
        const int px = ToPixels(x, w, mw), py = ToPixels(y, h, mh);
        const int qx = ToPixels(xEnd, w, mw), qy = ToPixels(yEnd, h, mh);
        // One pixel past the converted end, clipped to the map.
        const int bw = std::min(qx - px + 1, mw - px), bh = std::min(qy - py + 1, mh - py);
        if (bw <= 0 || bh <= 0) continue;
        rects.push_back({px, py, bw, bh});
    }
    return rects;
}

paint_hit_grid::Blocks TVX_MakePaintUndoBlocks(const std::vector<TVX_PaintUndoRect>& rects, bool withAlpha)
{
    paint_hit_grid::Blocks blocks;
    blocks.reserve(rects.size());
    for (const TVX_PaintUndoRect& r : rects) {
        auto block = std::make_unique<TVX_Undo_Node_Paint_SparceBlock>();
        block->x = r.x;
        block->y = r.y;
        block->colour.SetDimensions(r.width, r.height, 3);
        if (withAlpha) block->mask.SetDimensions(r.width, r.height, 1);
        blocks.push_back(std::move(block));
    }
    return blocks;
}

void TVX_FillPaintUndoBlocks(paint_hit_grid::Blocks& blocks, const TVX_PaintUndoSource& copies, int mapWidth)
{
    using namespace paint_hit_grid;
    // The blocks' rows one after another: row k of the whole lies in block
    // b where first[b] <= k < first[b + 1].
    std::vector<Target> targets;
    std::vector<int> first;
    targets.reserve(blocks.size());
    first.reserve(blocks.size() + 1);
    int rows = 0;
    for (auto& block : blocks) {
        targets.push_back(TargetOf(*block, copies));
        first.push_back(rows);
        rows += targets.back().height;
    }
    // The closing total gives the last block an end too, so the search and the step to the next
    // block need no special case.
    first.push_back(rows);
    auto fill = [&](int start, int end) {
        // With heights 10, 5 and 20, `first` is 0, 10, 15, 35; a range starting at 12 finds block
        // 1 and begins at its row 2.
        size_t b = static_cast<size_t>(std::upper_bound(first.begin(), first.end(), start) - first.begin()) - 1;
        for (int k = start; k < end; ++k) {
            while (k >= first[b + 1]) ++b;
            CopyRow(targets[b], k - first[b], copies, mapWidth);
        }
    };
    // The blocks are fresh memory: the first write of every page faults, and
    // the faults, not the copying, are most of the time; they overlap on the
    // pool.
    if (ThreadCruncher)
        ThreadCruncher->ProcessArray(rows, 64, [&](const TThreadCruncher_ArrayInfo& info) { fill(info.start, info.end); });
    else
        fill(0, rows);
}

TVX_PaintUndoRowFill::TVX_PaintUndoRowFill(paint_hit_grid::Blocks& blocks, const TVX_PaintUndoSource& copies,
                                           int mapWidth)
    : copies(copies), mapWidth(mapWidth)
{
    using namespace paint_hit_grid;
    // The member `copies` holds the two pointers, not the pixels, so the source buffers must stay
    // alive until the last Fill.
    targets.reserve(blocks.size());
    for (auto& block : blocks) {
        targets.push_back(TargetOf(*block, copies));
        firstRow = std::min(firstRow, targets.back().y);
        endRow = std::max(endRow, targets.back().y + targets.back().height);
    }
    // Without blocks firstRow is still at its large starting value; this turns the range into an
    // empty one.
    if (firstRow > endRow) firstRow = endRow = 0;
}

void TVX_PaintUndoRowFill::Fill(int first, int last) const
{
    using namespace paint_hit_grid;
    for (const Target& t : targets) {
        // For a block at y 100 with 20 rows, Fill(110, 200) copies its rows 10 to 19; Fill(0, 50)
        // gives from 0 and to -50, so nothing is copied.
        const int from = std::max(first, t.y) - t.y, to = std::min(last, t.y + t.height) - t.y;
        for (int r = from; r < to; ++r) CopyRow(t, r, copies, mapWidth);
    }
}

void TVX_PushPaintUndoBlocks(paint_hit_grid::Blocks& blocks)
{
    // Filling has to be finished by now, since the targets point into these same images.
    for (auto& block : blocks) {
        block->colour.NoLongerInUse();
        block->mask.NoLongerInUse();
        block->PushToPager();
    }
}

void TVX_AddPaintUndoBlocks(TVX_Undo_Node_Paint* undo, TKZMMaterialMapSource* source, paint_hit_grid::Blocks& blocks,
                            bool pushed)
{
    // Leaving here on an empty list avoids creating a map entry with nothing in it; on a null
    // argument the caller keeps its blocks.
    if (!undo || !source || blocks.empty()) return;
    if (!pushed) TVX_PushPaintUndoBlocks(blocks);
    TVX_Undo_Node_Paint_Map* entry = undo->GetMapNode(source, true);
    for (auto& block : blocks) entry->blocks.push_back(std::move(block));
    // The moves left null pointers behind; clearing drops them, and the undo entry now owns the
    // blocks.
    blocks.clear();
}

void TVX_SetupUndoForTotalAffectedArea(TVX_Undo_Node_Paint* undo, TKZMMaterialMapSource* source,
                                       const TVX_PaintUndoSource& copies)
{
    if (!undo || !source || !PaintHitGrid || !PaintHitGridList) return;
    auto blocks = TVX_MakePaintUndoBlocks(TVX_MergePaintHitGrid(source->GetWidth(), source->GetHeight()),
                                          copies.alpha != nullptr);
    // The width is both the limit the rectangles were clipped to and the row length of the copies,
    // so the two must describe the same map.
    TVX_FillPaintUndoBlocks(blocks, copies, source->GetWidth());
    TVX_AddPaintUndoBlocks(undo, source, blocks);
}
