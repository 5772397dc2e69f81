#pragma once
// The paint hit grid: a coarse grid over a map's texture square on which the
// application of a stroke records which parts of the map it touched, and the
// merge of the touched cells into the sparse blocks of the stroke's paint
// undo record (only the touched rectangles are saved, never whole maps).
//
// One cell covers TVX_MAX_TEXTURE_SIZE / 512 (39) texels of a map side, but
// a map gets at least 4 and at most 512 cells a side. Cells are kept in the
// order they were first touched, and the merge grows rectangles from them in
// that order (right, then down), so the blocks depend on the marking order:
// callers that need the same blocks on any number of threads mark in a fixed
// order (the paint application marks after its threads, in queue order).
//
// Threads: the grid has no lock. Initialise and merge on the GUI thread while
// no paint thread runs; PaintGridHitSquare from one thread at a time.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/KZMMath.h"

class TKZMMaterialMapSource;
class TVX_Undo_Node_Paint;
struct TVX_Undo_Node_Paint_SparceBlock;

inline constexpr int TVX_PAINT_HIT_GRID_SIDE = 512;

// The grid (512 x 512 bytes, 0 untouched, 1 touched) and the list of touched
// cell indices in first-touch order; null until the first PaintGridInitialize.
extern unsigned char* PaintHitGrid;
extern int32_t* PaintHitGridList;
extern int PaintHitGridListCount;
extern int PaintHitWidth;   // cells along u for the current map, 4..512
extern int PaintHitHeight;  // cells along v

// Sizes and clears the grid for a map of mapWidth x mapHeight texels
// (allocating it on first use). False only when the grid cannot be allocated
// (then marking and merging do nothing).
bool PaintGridInitialize(int mapWidth, int mapHeight);
// Marks every cell the texture-space rectangle min..max touches, widened by
// 0.001 on every side, with one cell past the truncated maximum.
void PaintGridHitSquare(const TVX_Vector2& min, const TVX_Vector2& max);
// The cells PaintGridHitSquare marks for the rectangle: [x0, x1) x [y0, y1)
// of the current grid (empty when x0 == x1 or y0 == y1).
void PaintGridCells(const TVX_Vector2& min, const TVX_Vector2& max, int& x0, int& y0, int& x1, int& y1);
// Frees the grid and its list.
void PaintGridClean();

// The pre-stroke copies the undo blocks are cut from: the layer's colour
// (3 bytes per texel) and alpha (1 byte per texel), both of the map's full
// width; either may be null (no colour filled / no alpha image).
struct TVX_PaintUndoSource {
    const unsigned char* colour = nullptr;
    const unsigned char* alpha = nullptr;
};

// Turns the touched cells into rectangles and saves each one's pre-stroke
// pixels as a sparse block of `source` in `undo` (the map entry is created
// only when a block is made). Every cell ends at 0. Nothing for a null `undo`
// or `source` (the grid keeps its marks then). The blocks are handed to the
// pager at once. GUI thread. The same as TVX_MergePaintHitGrid, then
// TVX_MakePaintUndoBlocks, TVX_FillPaintUndoBlocks and TVX_AddPaintUndoBlocks.
void TVX_SetupUndoForTotalAffectedArea(TVX_Undo_Node_Paint* undo, TKZMMaterialMapSource* source,
                                       const TVX_PaintUndoSource& copies);

// The steps of that merge, for a caller that saves the blocks before it
// paints (the pre-stroke pixels are then still in the layer) and fills them
// on the worker pool.

// A block's rectangle of map pixels.
struct TVX_PaintUndoRect {
    int x, y, width, height;
};
// The touched cells merged into rectangles, in merge order, for a map of
// mapWidth x mapHeight pixels (rectangles that convert to no pixel are left
// out). Every cell ends at 0. GUI thread.
std::vector<TVX_PaintUndoRect> TVX_MergePaintHitGrid(int mapWidth, int mapHeight);
// One unfilled block per rectangle, with an alpha image when `withAlpha`
// (an image that cannot be had stays empty: its block saves no pixels of it).
std::vector<std::unique_ptr<TVX_Undo_Node_Paint_SparceBlock>> TVX_MakePaintUndoBlocks(
    const std::vector<TVX_PaintUndoRect>& rects, bool withAlpha);
// Copies each block's pixels from `copies` (of a map `mapWidth` pixels
// wide), rows shared out to the worker pool. Blocks of one call never share
// memory; the copies are only read.
void TVX_FillPaintUndoBlocks(std::vector<std::unique_ptr<TVX_Undo_Node_Paint_SparceBlock>>& blocks,
                             const TVX_PaintUndoSource& copies, int mapWidth);
// The blocks' rows by the map's rows, for a caller that copies other rows of
// the map in the same pass (the paint application's backups: each row of
// the layer is read from memory once for both). Made on one thread; Fill
// may then run on many at once for rows that do not overlap. The blocks
// outlive it and are not resized meanwhile.
class TVX_PaintUndoRowFill {
public:
    TVX_PaintUndoRowFill(std::vector<std::unique_ptr<TVX_Undo_Node_Paint_SparceBlock>>& blocks,
                         const TVX_PaintUndoSource& copies, int mapWidth);
    // The map rows [FirstRow, EndRow) some block holds (both 0 for none).
    int FirstRow() const { return firstRow; }
    int EndRow() const { return endRow; }
    // Copies the blocks' rows that lie in map rows [first, last): the
    // same bytes as TVX_FillPaintUndoBlocks once every row is filled.
    void Fill(int first, int last) const;

    // A block's images (null: nothing to fill) and its place in the map.
    struct Target {
        unsigned char* colour;
        unsigned char* alpha;
        int x, y, width, height;
    };

private:
    std::vector<Target> targets;
    TVX_PaintUndoSource copies;
    int mapWidth = 0;
    int firstRow = 0x7FFFFFFF, endRow = 0;
};
// Marks the blocks' images no longer in use and hands them to the pager, in
// order. Any thread, while nothing else touches the blocks.
void TVX_PushPaintUndoBlocks(std::vector<std::unique_ptr<TVX_Undo_Node_Paint_SparceBlock>>& blocks);
// Hands the blocks to the pager (unless `pushed`: TVX_PushPaintUndoBlocks
// did) and appends them, in order, to the entry of `source` in `undo`
// (created only when there is a block). GUI thread.
void TVX_AddPaintUndoBlocks(TVX_Undo_Node_Paint* undo, TKZMMaterialMapSource* source,
                            std::vector<std::unique_ptr<TVX_Undo_Node_Paint_SparceBlock>>& blocks, bool pushed = false);
