/*
 * Answers box sums over a four-byte-per-pixel image from summed-area tables kept per tile. A
 * window goes through Window, which splits it into a part inside the image and repeated reads of
 * edge pixels; Rect then adds up the tiles under each part, and Tile builds a missing table on
 * demand. Worker threads share one object per image and kind, obtained through
 * TVX_StrokeWindowSums. The tables are never refreshed, so the pixels must stay alive and
 * unchanged as long as the object is used.
 */
#include "blend/TVX_BlendWindowSums.h"

#include <algorithm>

namespace blend_window_sums {

constexpr int kSide = 64 + 1;  // a tile's table: one row and column of zeros before its pixels

// How the window's run a0..a1 along an axis of n pixels reads them: pixels
// lo..hi once each, plus extraLo more reads of lo and extraHi of hi (the
// positions off the image).
struct Run {
    int lo, hi, extraLo, extraHi;
};
// The reads always total a1 - a0 + 1. For n = 10, the run -3..2 gives lo 0, hi 2 and extraLo 3:
// pixel 0 is read four times, pixels 1 and 2 once each.
Run Clamped(int a0, int a1, int n)
{
    Run run;
    run.lo = std::clamp(a0, 0, n - 1);
    run.hi = std::clamp(a1, 0, n - 1);
    // The whole run falls on one pixel, so the surplus is counted on one side only: -5..-2 reads
    // pixel 0 once plus three times.
    if (run.lo == run.hi) {
        run.extraLo = a1 - a0;
        run.extraHi = 0;
    } else {
        run.extraLo = run.lo - a0;
        run.extraHi = a1 - run.hi;
    }
    return run;
}

}  // namespace blend_window_sums

TVX_WindowSums::TVX_WindowSums(const unsigned char* pixels, int width, int height, Kind kind)
    : pixels(pixels), width(width), height(height), kind(kind), tables(kind == Kind::AlphaWeighted ? 2 : 1),
      tilesAcross((width + kTile - 1) / kTile), tilesDown((height + kTile - 1) / kTile)
{
    const size_t count = static_cast<size_t>(tilesAcross) * tilesDown;
    built = std::make_unique<std::once_flag[]>(count);
    ready = std::make_unique<std::atomic<const std::uint32_t*>[]>(count);
    // Sized once here, so threads filling different tiles never move each other's slots.
    tiles.resize(count);
}

// Compares the pointer, not the contents.
bool TVX_WindowSums::Matches(const unsigned char* p, int w, int h, Kind k) const
{
    return p == pixels && w == width && h == height && k == kind;
}

std::uint32_t TVX_WindowSums::Value(int table, int x, int y) const
{
    const unsigned char* p =
        pixels + (static_cast<size_t>(std::clamp(y, 0, height - 1)) * width + std::clamp(x, 0, width - 1)) * 4;
    const std::uint32_t brightness = static_cast<std::uint32_t>(p[0]) + p[1] + p[2];
    if (kind == Kind::Brightness) return brightness;
    return table == 0 ? brightness * p[3] : p[3];
}

const std::uint32_t* TVX_WindowSums::Tile(int tx, int ty) const
{
    using blend_window_sums::kSide;
    const size_t index = static_cast<size_t>(ty) * tilesAcross + tx;
    if (const std::uint32_t* tile = ready[index].load(std::memory_order_acquire)) return tile;
    std::call_once(built[index], [&] {
        const int x0 = tx * kTile, y0 = ty * kTile;
        const int columns = std::min(kTile, width - x0), rows = std::min(kTile, height - y0);
        // In a tile cut short by the image's edge the entries past its pixels stay zero; Rect
        // never reads them.
        auto sums = std::make_unique<std::uint32_t[]>(static_cast<size_t>(tables) * kSide * kSide);  // zeroed
        for (int t = 0; t < tables; ++t) {
            std::uint32_t* sat = sums.get() + static_cast<size_t>(t) * kSide * kSide;
            for (int r = 0; r < rows; ++r) {
                std::uint32_t row = 0;
                for (int c = 0; c < columns; ++c) {
                    row += Value(t, x0 + c, y0 + r);
                    // Entry (r + 1, c + 1) holds the sum of rows 0..r and columns 0..c of the
                    // tile.
                    sat[(r + 1) * kSide + c + 1] = sat[r * kSide + c + 1] + row;
                }
            }
        }
        tiles[index] = std::move(sums);
        // Stored last: the release pairs with the acquire load above, so a thread that sees the
        // pointer also sees the finished table.
        ready[index].store(tiles[index].get(), std::memory_order_release);
    });
    return tiles[index].get();
}

std::uint32_t TVX_WindowSums::Rect(int table, int x0, int y0, int x1, int y1) const
{
    using blend_window_sums::kSide;
    std::uint32_t sum = 0;
    for (int ty = y0 / kTile; ty <= y1 / kTile; ++ty)
        for (int tx = x0 / kTile; tx <= x1 / kTile; ++tx) {
            const std::uint32_t* sat = Tile(tx, ty) + static_cast<size_t>(table) * kSide * kSide;
            // Columns 60..70 become 60..63 in tile 0 and 0..6 in tile 1.
            const int lx0 = std::max(x0, tx * kTile) - tx * kTile, lx1 = std::min(x1, tx * kTile + kTile - 1) - tx * kTile;
            const int ly0 = std::max(y0, ty * kTile) - ty * kTile, ly1 = std::min(y1, ty * kTile + kTile - 1) - ty * kTile;
            // The partial differences may wrap below zero; unsigned arithmetic brings them back
            // once the last term is added.
            sum += sat[(ly1 + 1) * kSide + lx1 + 1] - sat[ly0 * kSide + lx1 + 1] - sat[(ly1 + 1) * kSide + lx0] +
                   sat[ly0 * kSide + lx0];
        }
    return sum;
}

std::uint32_t TVX_WindowSums::Window(int table, int x0, int y0, int x1, int y1) const
{
    if (x0 >= 0 && y0 >= 0 && x1 < width && y1 < height) return Rect(table, x0, y0, x1, y1);
    // Each pixel read (1 + extra column reads) x (1 + extra row reads) times.
    const blend_window_sums::Run x = blend_window_sums::Clamped(x0, x1, width);
    const blend_window_sums::Run y = blend_window_sums::Clamped(y0, y1, height);
    std::uint32_t sum = Rect(table, x.lo, y.lo, x.hi, y.hi);
    // The product expands to 1 + column extra + row extra + both multiplied: the rectangle, edge
    // strips and corners. A 3 x 3 window centred on pixel (0, 0) reads that pixel 1 + 1 + 1 + 1 =
    // 4 times.
    if (x.extraLo) sum += static_cast<std::uint32_t>(x.extraLo) * Rect(table, x.lo, y.lo, x.lo, y.hi);
    if (x.extraHi) sum += static_cast<std::uint32_t>(x.extraHi) * Rect(table, x.hi, y.lo, x.hi, y.hi);
    if (y.extraLo) sum += static_cast<std::uint32_t>(y.extraLo) * Rect(table, x.lo, y.lo, x.hi, y.lo);
    if (y.extraHi) sum += static_cast<std::uint32_t>(y.extraHi) * Rect(table, x.lo, y.hi, x.hi, y.hi);
    const int cornerX[2][2] = {{x.lo, x.extraLo}, {x.hi, x.extraHi}}, cornerY[2][2] = {{y.lo, y.extraLo}, {y.hi, y.extraHi}};
    for (const auto& cx : cornerX)
        for (const auto& cy : cornerY)
            if (cx[1] && cy[1]) sum += static_cast<std::uint32_t>(cx[1] * cy[1]) * Value(table, cx[0], cy[0]);
    return sum;
}

const TVX_WindowSums* TVX_StrokeWindowSums(const TVX_BlendContext& context, const unsigned char* pixels, int width,
                                           int height, TVX_WindowSums::Kind kind)
{
    // Clamping to 0..n - 1 needs at least one pixel per axis.
    if (!pixels || width <= 0 || height <= 0) return nullptr;
    const TVX_BlendStrokeTables::Entry* entry = context.tables.Find(
        [&](const TVX_BlendStrokeTables::Entry& e) {
            // The stroke's tables can hold entries of other types, hence the checked cast.
            const auto* sums = dynamic_cast<const TVX_WindowSums*>(&e);
            return sums && sums->Matches(pixels, width, height, kind);
        },
        [&] { return std::make_unique<TVX_WindowSums>(pixels, width, height, kind); });
    return static_cast<const TVX_WindowSums*>(entry);
}

int TVX_WindowRadius(float setting)
{
    if (!(setting > 0.0f)) return 1;  // a non-number too
    // Capped before the conversion, so even infinity fits an int; 0.05 gives 5, and 0.005
    // truncates to 0 and is raised to 1.
    const int radius = static_cast<int>(std::min(setting, 1.0f) * 100.0f);
    return std::clamp(radius, 1, TVX_WindowSums::kMaxRadius);
}
