#pragma once
// Chart packing of automatic UV mapping: BinPack3 places the charts side by
// side in the unit texture square on a grid of cells and rewrites their
// texture coordinates.
//
// Each chart is rasterised into a mask of cells from the boxes of its
// polygons as they will lie after placement, widened by the margin; charts
// are placed one after the other, in the order given, at the first grid
// position (lowest row, then lowest column) where the mask hits no occupied
// cell. Charts may interlock where their polygons leave cells free, yet no
// two charts come closer than twice the margin. When some chart finds no
// place, the whole placement is tried again at a coarser scale, then on a
// finer grid, until everything fits or no coarser scale can help.
//
// Before the call every chart's texture coordinates lie in its own
// rectangle from (0, 0) to (width, height) and every polygon corner of a
// chart has a texture vertex of its own.
//
// Threads: the GUI thread; the attempts at several scales run side by side
// on the worker pool, with the result of trying them one after the other.

#include "core/KZMMath.h"

class TVX_Mesh;
struct TVX_AutoMapNode;

// The grid side for a mesh: max(200, floor(sqrt(selected polygons))); the
// mesh's selection cache is rebuilt first when it is out of date.
int TVX_ChartGridSize(TVX_Mesh* mesh);

// Packs `count` charts with `gridSize` cells on a side (0: TVX_ChartGridSize).
// `totalArea` is the sum of the charts' rectangle areas, `margin` the margin
// in unit-square units on each axis. True when every chart was placed: their
// coordinates were rewritten, each chart stretched into its cell rectangle
// minus the margin. False (texture coordinates unchanged) when there are no
// charts, when they cannot be placed on any grid, or when memory runs out;
// also for a margin below 0 or that is no number, after the warning "The
// charts were not packed: the margin (%g, %g) must be 0 or more on both
// axes." (with 0 neighbouring charts may touch, never overlap).
bool BinPack3(TVX_Mesh* mesh, TVX_AutoMapNode** charts, int count, float totalArea, const TVX_Vector2& margin,
              int gridSize = 0);
