/*
 * Divides a layer into square tiles, each with one atomic counter, and lets a thread hold the
 * tiles under a triangle for the lifetime of a claim object. A claim first tries to take its whole
 * rectangle exclusively, and falls back to sharing it when some tile is already in use. The
 * counter carries the whole state, so what the destructor undoes must match the way the tiles were
 * taken.
 */
#include "paint/TVX_PaintTileClaims.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "render/raster/TVX_RasterizeOptions.h"

void TVX_PaintTiles::Prepare(int width, int height)
{
    // Rounds up so a partial tile at the edge still counts: 65 texels give (65 + 63) / 64 = 2
    // columns.
    columns = (std::max(width, 0) + kTileSide - 1) / kTileSide;
    rows = (std::max(height, 0) + kTileSide - 1) / kTileSide;
    const size_t count = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    // The array only grows; a smaller layer reuses it and resets just the counters it needs.
    if (count > capacity) {
        tiles = std::make_unique<std::atomic<int>[]>(count);
        capacity = count;
    }
    for (size_t i = 0; i < count; ++i) tiles[i].store(0, std::memory_order_relaxed);
}

int TVX_PaintTiles::State(int column, int row) const
{
    return tiles[static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column)].load();
}

TVX_PaintTileClaim::TVX_PaintTileClaim(TVX_PaintTiles& tiles, int x0, int y0, int x1, int y1, bool wait)
    : tiles(tiles)
{
    Claim(x0, y0, x1, y1, wait);
}

bool TVX_PaintTiles::Reach(const TVX_RasterizeOptions& options, int& x0, int& y0, int& x1, int& y1)
{
    float lowX = options.vertexPosition[0][0], highX = lowX;
    float lowY = options.vertexPosition[0][1], highY = lowY;
    bool finite = true;
    for (const auto& corner : options.vertexPosition) {
        finite = finite && std::isfinite(corner[0]) && std::isfinite(corner[1]);
        lowX = std::min(lowX, corner[0]), highX = std::max(highX, corner[0]);
        lowY = std::min(lowY, corner[1]), highY = std::max(highY, corner[1]);
    }
    // Tested before the conversion below, since turning a NaN into an int is undefined.
    if (!finite) return false;
    // Limited in float first, so far-off corners cannot overflow the ints.
    const auto texel = [](float v, float limit) {
        return static_cast<int>(std::clamp(v, -1.0f, limit + 1.0f));
    };
    const float width = static_cast<float>(options.targetWidth), height = static_cast<float>(options.targetHeight);
    x0 = texel(std::floor(lowX - kReachTexels), width);
    y0 = texel(std::floor(lowY - kReachTexels), height);
    x1 = texel(std::ceil(highX + kReachTexels), width);
    y1 = texel(std::ceil(highY + kReachTexels), height);
    return true;
}

TVX_PaintTileClaim::TVX_PaintTileClaim(TVX_PaintTiles& tiles, const TVX_RasterizeOptions& options, bool wait)
    : tiles(tiles)
{
    int x0, y0, x1, y1;
    if (TVX_PaintTiles::Reach(options, x0, y0, x1, y1)) Claim(x0, y0, x1, y1, wait);
}

void TVX_PaintTileClaim::Claim(int x0, int y0, int x1, int y1, bool wait)
{
    const int side = TVX_PaintTiles::kTileSide;
    const int columns = tiles.columns, rows = tiles.rows;
    // Clips to the tile grid, whose last tiles may extend past the layer's edge.
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, columns * side - 1), y1 = std::min(y1, rows * side - 1);
    // The tile range keeps its empty default here, so the destructor has nothing to release.
    if (x0 > x1 || y0 > y1) {
        alone = true;
        return;
    }
    tileX0 = x0 / side, tileX1 = x1 / side, tileY0 = y0 / side, tileY1 = y1 / side;
    std::atomic<int>* const grid = tiles.tiles.get();
    // Alone: every tile free, taken one by one and given back when one is not.
    alone = true;
    for (int ty = tileY0; ty <= tileY1 && alone; ++ty)
        for (int tx = tileX0; tx <= tileX1; ++tx) {
            int expected = 0;
            if (grid[ty * columns + tx].compare_exchange_strong(expected, -1, std::memory_order_acquire,
                                                                std::memory_order_relaxed))
                continue;
            // Frees exactly the tiles taken so far: full rows above ty, then row ty up to but
            // excluding tx. Meanwhile another claim may have seen them as held alone, and without
            // `wait` it reports busy.
            for (int by = tileY0; by <= ty; ++by)
                for (int bx = tileX0; bx <= tileX1 && (by < ty || bx < tx); ++bx)
                    grid[by * columns + bx].store(0, std::memory_order_release);
            alone = false;
            break;
        }
    if (alone) return;
    // Shared: waits only for tiles held alone, whose holders wait for
    // nothing; without `wait`, gives back what it took and holds nothing.
    for (int ty = tileY0; ty <= tileY1; ++ty)
        for (int tx = tileX0; tx <= tileX1; ++tx) {
            std::atomic<int>& tile = grid[ty * columns + tx];
            for (int spins = 0;; ++spins) {
                // A failed exchange, including a spurious one of the weak form, loops and reads
                // the counter afresh.
                int seen = tile.load(std::memory_order_relaxed);
                if (seen >= 0 &&
                    tile.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire, std::memory_order_relaxed))
                    break;
                if (seen < 0 && !wait) {
                    for (int by = tileY0; by <= ty; ++by)
                        for (int bx = tileX0; bx <= tileX1 && (by < ty || bx < tx); ++bx)
                            grid[by * columns + bx].fetch_sub(1, std::memory_order_release);
                    // An empty range stops the destructor from subtracting these shares a second
                    // time.
                    tileX0 = tileY0 = 0;
                    tileX1 = tileY1 = -1;
                    busy = true;
                    return;
                }
                if (spins < 64)
                    TVX_PixelLockTable::Pause();
                else
                    std::this_thread::yield();
            }
        }
}

TVX_PaintTileClaim::~TVX_PaintTileClaim()
{
    if (tileX0 > tileX1 || tileY0 > tileY1) return;
    std::atomic<int>* const grid = tiles.tiles.get();
    for (int ty = tileY0; ty <= tileY1; ++ty)
        for (int tx = tileX0; tx <= tileX1; ++tx) {
            std::atomic<int>& tile = grid[ty * tiles.columns + tx];
            // Release order pairs with the acquire in Claim, so the next holder sees the texels
            // written under this claim.
            if (alone)
                tile.store(0, std::memory_order_release);
            else
                tile.fetch_sub(1, std::memory_order_release);
        }
}
