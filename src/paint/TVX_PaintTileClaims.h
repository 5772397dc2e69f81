#pragma once
// The texel tiles of a layer that the paint threads claim for the triangles
// they paint, as the renderer's frame claims the tiles of its image. A
// triangle whose tiles no other thread holds takes them for itself and is
// painted without the texel lock table; otherwise it shares them with the
// other sharers and takes the lock table as usual. A sharer waits only for
// tiles held alone, whose holders wait for nothing, so no thread waits while
// another waits for it.
//
// Neighbouring polygons of a stroke are painted by threads a stretch of the
// queue apart (TVX_ApplyPaintToLayer), so nearly every triangle finds its
// tiles free: the common case touches no lock word at all, and the few
// triangles that meet another thread's keep the locks, which resolve their
// shared texels as before (coverage, then owner keys), so the bytes are the
// same on any number of threads.
//
// Threads: TVX_PaintTiles::Prepare on the thread that starts the paint
// threads, before they start; claims on the paint threads, one claim per
// thread at a time.

#include <atomic>
#include <cstddef>
#include <memory>

struct TVX_RasterizeOptions;

class TVX_PaintTiles {
public:
    // Texels along a tile's side. A stroke's polygon on a large map spans a
    // few dozen texels; tiles of 64 keep most of its triangles within one
    // to four tiles, and the tiles of threads that paint different stretches
    // of the queue apart.
    static constexpr int kTileSide = 64;
    // Texels around a triangle's corners that its walk may write: the
    // dilation margin reaches 2 texels past the truncated bounds, one more
    // covers the truncation.
    static constexpr float kReachTexels = 3.0f;

    // The texels [x0, x1] x [y0, y1] (inclusive; limited to -1 .. the
    // layer's size + 1, not clipped) that a triangle of `options` (texel-space
    // corners in vertexPosition) may read or write: its corners' box with
    // kReachTexels around it. False, with nothing set, when a corner is not a
    // finite number.
    static bool Reach(const TVX_RasterizeOptions& options, int& x0, int& y0, int& x1, int& y1);

    // Cuts a layer of width x height texels into tiles, all free.
    void Prepare(int width, int height);
    int Columns() const { return columns; }
    int Rows() const { return rows; }
    // For tests: 0 free, -1 held alone, n > 0 shared by n claims.
    int State(int column, int row) const;

private:
    friend class TVX_PaintTileClaim;
    std::unique_ptr<std::atomic<int>[]> tiles;
    size_t capacity = 0;
    int columns = 0, rows = 0;
};

// One claim on the tiles of texels [x0, x1] x [y0, y1] (inclusive; clipped
// to the layer), held for its lifetime. A rectangle that misses the layer
// holds nothing and counts as alone: nothing in it can be written.
// A claim that meets a tile another claim holds alone waits for it with
// `wait`; without, it holds nothing and is Busy(), so that the thread can
// paint something else meanwhile instead of waiting.
class TVX_PaintTileClaim {
public:
    TVX_PaintTileClaim(TVX_PaintTiles& tiles, int x0, int y0, int x1, int y1, bool wait);
    // The tiles that a triangle of `options` (texel-space corners in
    // vertexPosition) may write, with kReachTexels around its corners. A
    // corner that is not a finite number claims nothing and is not alone:
    // such a triangle keeps the lock table.
    TVX_PaintTileClaim(TVX_PaintTiles& tiles, const TVX_RasterizeOptions& options, bool wait);
    ~TVX_PaintTileClaim();
    TVX_PaintTileClaim(const TVX_PaintTileClaim&) = delete;
    TVX_PaintTileClaim& operator=(const TVX_PaintTileClaim&) = delete;

    // Whether this claim alone may write its rectangle (no texel locks needed).
    bool Alone() const { return alone; }
    // Whether the claim, made without waiting, got nothing (a tile was held alone).
    bool Busy() const { return busy; }

private:
    void Claim(int x0, int y0, int x1, int y1, bool wait);

    TVX_PaintTiles& tiles;
    int tileX0 = 0, tileY0 = 0, tileX1 = -1, tileY1 = -1;  // the tiles held
    bool alone = false;
    bool busy = false;
};
