#pragma once
// Window sums over a stroke's four-byte brush image for the members whose
// window has a radius (EdgeEnhance, Emboss, Neutralize): square windows
// whose positions off the image read the nearest edge pixel, as a clamped
// nearest-pixel fetch reads them, summed in time that does not depend on the
// radius.
//
// The image is cut into tiles of 64 x 64 pixels; each tile's summed-area
// table is built the first time a window reaches it, once, on whichever
// paint thread asks first (the others wait for it), so a stroke pays only
// for the tiles it touches. Sums are taken modulo 2^32, which gives every
// window sum exactly while its true value stays below 2^32: a window of 41 x
// 41 pixels of (R + G + B) x A (at most 765 x 255 each) does.
//
// Threads: Sum on any thread, many at once. The image must not change while
// the sums live (one stroke).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "paint/TVX_BlendDispatch.h"

class TVX_WindowSums : public TVX_BlendStrokeTables::Entry {
public:
    enum class Kind {
        Brightness,     // table 0: R + G + B
        AlphaWeighted,  // table 0: (R + G + B) x A, table 1: A
    };
    // The largest radius whose window sums stay exact (41 x 41 pixels).
    static constexpr int kMaxRadius = 20;

    // Keeps the pointer (not owned); builds nothing yet.
    TVX_WindowSums(const unsigned char* pixels, int width, int height, Kind kind);
    bool Matches(const unsigned char* pixels, int width, int height, Kind kind) const;

    // Table `table`'s sum over columns x0..x1 and rows y0..y1 (x0 <= x1,
    // y0 <= y1, any integers), each position read as the pixel at its
    // coordinates held within the image.
    std::uint32_t Window(int table, int x0, int y0, int x1, int y1) const;
    // The value of table `table` at pixel (x, y), held within the image.
    std::uint32_t Value(int table, int x, int y) const;

private:
    static constexpr int kTile = 64;
    // The sum over the pixels of columns x0..x1 and rows y0..y1, all inside.
    std::uint32_t Rect(int table, int x0, int y0, int x1, int y1) const;
    // The tile's summed-area tables, built on first use.
    const std::uint32_t* Tile(int tx, int ty) const;

    const unsigned char* pixels;
    int width, height;
    Kind kind;
    int tables;
    int tilesAcross, tilesDown;
    mutable std::unique_ptr<std::once_flag[]> built;
    mutable std::unique_ptr<std::atomic<const std::uint32_t*>[]> ready;  // a built tile, found without once's call
    mutable std::vector<std::unique_ptr<std::uint32_t[]>> tiles;
};

// The stroke's window sums of the image (built on first use), from the
// context's tables; null for an image without pixels.
const TVX_WindowSums* TVX_StrokeWindowSums(const TVX_BlendContext& context, const unsigned char* pixels, int width,
                                           int height, TVX_WindowSums::Kind kind);

// The radius of a window setting (a fraction, as the brushes' percent
// parameters hold it): max(trunc(100 x setting), 1) in single precision,
// held to 1..TVX_WindowSums::kMaxRadius (the parameters' range is 0.01 to
// 0.2).
int TVX_WindowRadius(float setting);
