#include "paint/TVX_PaintBrushes.h"

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/KZMEvent.h"
#include "core/memory/KZMMemory.h"
#include "core/gl/KZMglut.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "mesh/KZMImageLoader.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Freehand.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/TVX_Parameter.h"

namespace texture_grabber {

// A pointer position's pixel column and row (rows from the bottom).
int Column(const TVX_Viewport& viewport, float u) { return static_cast<int>(viewport.UtoX(u)); }
int Row(const TVX_Viewport& viewport, float v) { return static_cast<int>(viewport.VtoY(-v)); }

// Rows [0, rows) over the worker pool; `body(first, last)` per chunk. Chunks
// go to whichever thread comes free first, so a busy processor holds up
// nothing.
template <class Body>
void ForRows(int rows, Body&& body)
{
    // A row of a block is a few microseconds of work; fewer are not worth a
    // chunk of their own.
    constexpr int kGrain = 8;
    auto chunk = [&](const TThreadCruncher_ArrayInfo& info) { body(info.start, info.end); };
    if (ThreadCruncher)
        ThreadCruncher->ProcessArray(rows, kGrain, chunk);
    else
        chunk(TThreadCruncher_ArrayInfo{0, rows, 0, 1, nullptr});
}

// The feather's loops go 16 pixels at a time with the inner count fixed, so
// that the compiler turns each group into a few vector steps; the last
// pixels of a row go one by one.
constexpr int kGroup = 16;

// A pixel's four bytes as one word, and the shift of its alpha (the last
// byte in memory) in that word.
inline uint32_t Word(const uint8_t* pixel)
{
    uint32_t word;
    std::memcpy(&word, pixel, 4);
    return word;
}
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr int kAlphaShift = 24;
#else
constexpr int kAlphaShift = 0;
#endif

// The feather's working state. The colour spreading finds, for every pixel,
// its new bytes from the bytes before the pass, and writes the pixels that
// change afterwards; near a block's soft edge those are few. The blur works
// on planes of one alpha byte per pixel, each row with a zero byte at both
// ends, read contiguously where the block's alpha lies every fourth byte;
// it writes the block's alpha only where it changes.
struct Feather {
    uint8_t* p = nullptr;
    int w = 0, h = 0;
    size_t stride = 0;  // of the planes: w + 2
    std::unique_ptr<uint8_t[]> blur, blurNext;  // alpha before and after a blur pass
    // One pixel's new bytes from a spreading pass.
    struct Change {
        int x;
        uint8_t rgba[4];
    };
    std::vector<std::vector<Change>> changes;  // per row
    std::atomic<size_t> changed{0};

    uint8_t* PlaneRow(uint8_t* plane, int y) const { return plane + static_cast<size_t>(y) * stride; }
};

// For row y: `column[x + 1]` = the alphas of pixel x and those above and
// below it, OR'ed (column[0] = column[w + 1] = 0); `alpha[x]` = its alpha.
void ColumnAlphas(const uint8_t* p, int w, int h, int y, uint8_t* __restrict column, uint8_t* __restrict alpha)
{
    const uint8_t* row = p + static_cast<size_t>(y) * w * 4;
    const uint8_t* up = y > 0 ? row - static_cast<size_t>(w) * 4 : row;
    const uint8_t* down = y + 1 < h ? row + static_cast<size_t>(w) * 4 : row;
    column[0] = column[w + 1] = 0;
    auto one = [&](int x) {
        column[x + 1] =
            static_cast<uint8_t>((Word(up + x * 4) | Word(row + x * 4) | Word(down + x * 4)) >> kAlphaShift);
        alpha[x] = static_cast<uint8_t>(Word(row + x * 4) >> kAlphaShift);
    };
    int x = 0;
    for (; x + kGroup <= w; x += kGroup)
        for (int k = 0; k < kGroup; ++k) one(x + k);
    for (; x < w; ++x) one(x);
}

// Whether pixel x of a row can change in a spreading pass: below full alpha
// with some pixel of alpha above 0 in its 3 x 3 neighbourhood (an opaque
// pixel keeps its bytes exactly: the mean moved all the way back to its own
// values; a pixel without such a neighbour is left alone).
inline bool SpreadCandidate(const uint8_t* column, const uint8_t* alpha, int x)
{
    return ((column[x] | column[x + 1] | column[x + 2]) != 0) & (alpha[x] != 255);
}

// The new bytes of pixel (x, y) in a spreading pass: the mean of the
// non-transparent pixels of its 3 x 3 neighbourhood (at least one), moved
// back toward its own values by its alpha.
void SpreadPixel(const uint8_t* p, int w, int h, int x, int y, uint8_t out[4])
{
    int sum[4] = {0, 0, 0, 0}, counted = 0;
    for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny)
        for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
            const uint8_t* n = &p[(static_cast<size_t>(ny) * w + nx) * 4];
            if (n[3] == 0) continue;
            for (int c = 0; c < 4; ++c) sum[c] += n[c];
            ++counted;
        }
    const uint8_t* own = &p[(static_cast<size_t>(y) * w + x) * 4];
    for (int c = 0; c < 4; ++c) {
        const int average = sum[c] / counted;
        out[c] = static_cast<uint8_t>(average + (own[c] - average) * own[3] / 255);
    }
}

// The changes of a spreading pass for rows [first, last); with `keepAlpha`
// also each row's alpha into the blur plane (which the spreading leaves
// alone: the first pass keeps the block's own alpha there).
void FindSpreadChanges(Feather& f, int first, int last, bool keepAlpha)
{
    const int w = f.w;
    std::vector<uint8_t> column(static_cast<size_t>(w) + 2), alpha(static_cast<size_t>(w));
    size_t changed = 0;
    for (int y = first; y < last; ++y) {
        const uint8_t* row = f.p + static_cast<size_t>(y) * w * 4;
        ColumnAlphas(f.p, w, f.h, y, column.data(), alpha.data());
        if (keepAlpha) {
            uint8_t* plane = f.PlaneRow(f.blur.get(), y);
            plane[0] = plane[w + 1] = 0;
            std::memcpy(plane + 1, alpha.data(), static_cast<size_t>(w));
        }
        std::vector<Feather::Change>& out = f.changes[static_cast<size_t>(y)];
        out.clear();
        auto consider = [&](int x) {
            Feather::Change change{x, {}};
            SpreadPixel(f.p, w, f.h, x, y, change.rgba);
            if (std::memcmp(change.rgba, row + x * 4, 4) != 0) out.push_back(change);
        };
        int x = 0;
        for (; x + kGroup <= w; x += kGroup) {
            // Most groups of a soft-edged block hold no candidate at all.
            uint8_t any = 0;
            for (int k = 0; k < kGroup; ++k) any |= static_cast<uint8_t>(SpreadCandidate(column.data(), alpha.data(), x + k));
            if (!any) continue;
            for (int k = 0; k < kGroup; ++k)
                if (SpreadCandidate(column.data(), alpha.data(), x + k)) consider(x + k);
        }
        for (; x < w; ++x)
            if (SpreadCandidate(column.data(), alpha.data(), x)) consider(x);
        changed += out.size();
    }
    f.changed.fetch_add(changed, std::memory_order_relaxed);
}

void ApplySpreadChanges(Feather& f, int first, int last)
{
    for (int y = first; y < last; ++y)
        for (const Feather::Change& change : f.changes[static_cast<size_t>(y)])
            std::memcpy(&f.p[(static_cast<size_t>(y) * f.w + change.x) * 4], change.rgba, 4);
}

// One colour-spreading pass: each pixel with a non-transparent neighbour
// (itself included) takes the mean of those neighbours' four channels,
// moved back toward its own values by its alpha; all from the bytes before
// the pass.
void SpreadPass(Feather& f, bool keepAlpha)
{
    f.changed = 0;
    ForRows(f.h, [&](int first, int last) { FindSpreadChanges(f, first, last, keepAlpha); });
    // A soft edge changes a thin ring of pixels: writing them is not worth
    // waking the pool. (Below this many changes the writes take about as
    // long as handing the rows out.)
    constexpr size_t kChangesWorthThePool = 1 << 16;
    if (f.changed.load() < kChangesWorthThePool)
        ApplySpreadChanges(f, 0, f.h);
    else
        ForRows(f.h, [&](int first, int last) { ApplySpreadChanges(f, first, last); });
}

// Horizontal sums of three alphas of a plane row (its zero ends stand for
// the pixels past the block's sides).
void RowSums(const uint8_t* __restrict row, int w, uint16_t* __restrict sums)
{
    auto one = [&](int x) { sums[x] = static_cast<uint16_t>(row[x] + row[x + 1] + row[x + 2]); };
    int x = 0;
    for (; x + kGroup <= w; x += kGroup)
        for (int k = 0; k < kGroup; ++k) one(x + k);
    for (; x < w; ++x) one(x);
}

// A ninth of each three-row sum (at most 9 x 255).
void Ninths(const uint16_t* __restrict a, const uint16_t* __restrict b, const uint16_t* __restrict c, int w,
            uint8_t* __restrict out)
{
    auto one = [&](int x) { out[x] = static_cast<uint8_t>(static_cast<uint16_t>(a[x] + b[x] + c[x]) / 9); };
    int x = 0;
    for (; x + kGroup <= w; x += kGroup)
        for (int k = 0; k < kGroup; ++k) one(x + k);
    for (; x < w; ++x) one(x);
}

// Writes `alpha` into the alpha bytes of a block row where it differs, a
// group of pixels at a time (a group that is the same stays untouched).
void StoreAlpha(const uint8_t* __restrict alpha, int w, uint8_t* __restrict row)
{
    int x = 0;
    for (; x + kGroup <= w; x += kGroup) {
        uint8_t differs = 0;
        for (int k = 0; k < kGroup; ++k)
            differs |= static_cast<uint8_t>((Word(row + (x + k) * 4) >> kAlphaShift & 0xFFu) != alpha[x + k]);
        if (!differs) continue;
        for (int k = 0; k < kGroup; ++k) row[(x + k) * 4 + 3] = alpha[x + k];
    }
    for (; x < w; ++x) row[x * 4 + 3] = alpha[x];
}

// One 3 x 3 box blur of the blur plane, each sum over 9 (also at the
// border): into the next plane, or with `last` into the block's alpha.
void BlurPass(Feather& f, bool last)
{
    const int w = f.w, h = f.h;
    ForRows(h, [&](int first, int end) {
        std::vector<uint16_t> sums[3];
        for (auto& row : sums) row.assign(static_cast<size_t>(w), 0);
        std::vector<uint8_t> blurred(static_cast<size_t>(w));
        // sums[k] holds row y - 1 + k; rows outside the block stay zero.
        if (first > 0) RowSums(f.PlaneRow(f.blur.get(), first - 1), w, sums[0].data());
        RowSums(f.PlaneRow(f.blur.get(), first), w, sums[1].data());
        for (int y = first; y < end; ++y) {
            if (y + 1 < h)
                RowSums(f.PlaneRow(f.blur.get(), y + 1), w, sums[2].data());
            else
                std::fill(sums[2].begin(), sums[2].end(), 0);
            if (last) {
                Ninths(sums[0].data(), sums[1].data(), sums[2].data(), w, blurred.data());
                StoreAlpha(blurred.data(), w, f.p + static_cast<size_t>(y) * w * 4);
            } else {
                uint8_t* out = f.PlaneRow(f.blurNext.get(), y);
                out[0] = out[w + 1] = 0;
                Ninths(sums[0].data(), sums[1].data(), sums[2].data(), w, out + 1);
            }
            std::swap(sums[0], sums[1]);
            std::swap(sums[1], sums[2]);
        }
    });
    if (!last) f.blur.swap(f.blurNext);
}

}  // namespace texture_grabber

void TVX_FeatherBrushBlock(uint8_t* rgba, int width, int height, int radius)
{
    if (!rgba || width <= 0 || height <= 0 || radius <= 0) return;
    texture_grabber::Feather f;
    f.p = rgba;
    f.w = width;
    f.h = height;
    f.stride = static_cast<size_t>(width) + 2;
    // Every byte of the planes is written before it is read.
    f.blur.reset(new uint8_t[f.stride * height]);
    if (radius > 1) f.blurNext.reset(new uint8_t[f.stride * height]);
    f.changes.resize(static_cast<size_t>(height));
    // The blur starts from the block's own alpha, which the first spreading
    // pass keeps aside as it goes; the spreading's own alpha changes are
    // dropped with it.
    for (int pass = 0; pass < radius; ++pass) texture_grabber::SpreadPass(f, pass == 0);
    for (int pass = 0; pass < radius; ++pass) texture_grabber::BlurPass(f, pass + 1 == radius);
}

TVX_TextureGrabberBrush::TVX_TextureGrabberBrush()
{
    SetName("%s", Lang.GetText(898));
    SetHint("%s", Lang.GetText(899));
    iconImage = TVX_GL_GetTextureFromList("GrabTexture");
    flags &= ~(ToolFlag_Mirror | ToolFlag_Symmetry);
}

void TVX_TextureGrabberBrush::UpdateParameters()
{
    DeleteParameter(&feather);
    AddPercentParameter(Lang.GetText(1466), Lang.GetText(1467), &feather, 0.0f, 1.0f);
    DeleteParameter(&freehand);
    AddBoolParameter(Lang.GetText(1468), Lang.GetText(1469), &freehand);
    DeleteParameter(&pickUnlitColors);
    AddBoolParameter(Lang.GetText(998), Lang.GetText(999), &pickUnlitColors);
}

bool TVX_TextureGrabberBrush::OnMotion(TVX_Mesh*, TVX_Viewport*, float x, float y)
{
    path.Append(new TVX_Brush_Point(x, y, 0.0f, 0));
    return true;
}

void TVX_TextureGrabberBrush::OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    TVX_Tool::OnDraw(mesh, viewport, x, y);
    if (lastState != 0 || !KZMGL_HasCurrentContext()) return;
    std::vector<std::pair<float, float>> points;
    bool closed = false;
    if (freehand) {
        for (TVX_Brush_Point* point : path.items)
            if (point) points.emplace_back(point->x, point->y);
    } else {
        points = {{pressX, pressY}, {x, pressY}, {x, y}, {pressX, y}};
        closed = true;
    }
    glLineWidth(1.0f);
    glEnable(GL_LINE_STIPPLE);
    // Black then white on alternate pixels, so the line shows on any picture.
    for (auto [grey, pattern] : {std::pair{0.0f, 0xAAAA}, std::pair{1.0f, 0x5555}}) {
        glLineStipple(1, static_cast<GLushort>(pattern));
        glColor3f(grey, grey, grey);
        glBegin(closed ? GL_LINE_LOOP : GL_LINE_STRIP);
        for (auto [px, py] : points) glVertex2f(px, py);
        glEnd();
    }
    glDisable(GL_LINE_STIPPLE);
}

bool TVX_TextureGrabberBrush::OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y)
{
    if (!TVX_Tool::OnMouse(mesh, viewport, button, state, x, y)) return false;
    if (!viewport || viewport->DisplayMode != 3) {
        if (state == 0) OS.WarningMessageNoRepeat("%s", Lang.GetText(1075));
        return false;
    }
    if (state == 0) {
        ClearPath();
        return true;
    }
    if (state != 1) return true;
    // The block: the rectangle between press and release, or the loop's box.
    int left = std::min(texture_grabber::Column(*viewport, pressX), texture_grabber::Column(*viewport, x));
    int right = std::max(texture_grabber::Column(*viewport, pressX), texture_grabber::Column(*viewport, x));
    int bottom = std::min(texture_grabber::Row(*viewport, pressY), texture_grabber::Row(*viewport, y));
    int top = std::max(texture_grabber::Row(*viewport, pressY), texture_grabber::Row(*viewport, y));
    const bool loop = freehand && path.Count() > 0;
    if (loop) {
        bool first = true;
        for (TVX_Brush_Point* point : path.items) {
            if (!point) continue;
            const int c = texture_grabber::Column(*viewport, point->x), r = texture_grabber::Row(*viewport, point->y);
            left = first ? c : std::min(left, c);
            right = first ? c : std::max(right, c);
            bottom = first ? r : std::min(bottom, r);
            top = first ? r : std::max(top, r);
            first = false;
        }
    }
    // The renders are the viewport's size until it is resized; the block is
    // kept within both, so it never reads past the render.
    const TVX_PaintImageView lit = TVX_ViewportRender(viewport, false);
    const TVX_PaintImageView colour = TVX_ViewportRender(viewport, pickUnlitColors);
    if (!lit.pixels || lit.bytesPerPixel != 4 || !colour.pixels || colour.bytesPerPixel < 3) return false;
    const int limitW = std::min({viewport->ViewportWidth, lit.width, colour.width});
    const int limitH = std::min({viewport->ViewportHeight, lit.height, colour.height});
    left = std::clamp(left, 0, limitW - 1);
    right = std::clamp(right, 0, limitW - 1);
    bottom = std::clamp(bottom, 0, limitH - 1);
    top = std::clamp(top, 0, limitH - 1);
    const int width = right - left + 1, height = top - bottom + 1;
    if (width <= 1 || height <= 1) return false;
    // The size is checked before the block is allocated.
    if (width > TVX_MAX_TEXTURE_SIZE || height > TVX_MAX_TEXTURE_SIZE) return false;
    auto* block = static_cast<uint8_t*>(KZMalloc(static_cast<unsigned long>(width) * height * 4));
    if (!block) return false;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const size_t litAt = (static_cast<size_t>(bottom + r) * lit.width + left + c) * 4;
            const size_t colourAt = (static_cast<size_t>(bottom + r) * colour.width + left + c) * colour.bytesPerPixel;
            uint8_t* out = block + (static_cast<size_t>(r) * width + c) * 4;
            std::copy(colour.pixels + colourAt, colour.pixels + colourAt + 3, out);
            out[3] = lit.pixels[litAt + 3];
        }
    if (loop) {
        // Pixels outside the loop, drawn in unrounded pixel positions, become transparent.
        std::vector<TVX_FreehandPoint> polygon;
        for (TVX_Brush_Point* point : path.items)
            if (point) polygon.push_back({viewport->UtoX(point->x), viewport->VtoY(-point->y)});
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) {
                uint8_t* out = block + (static_cast<size_t>(r) * width + c) * 4;
                if (out[3] == 0) continue;
                float distance = 1e30f;
                const TVX_Vector2 p{static_cast<float>(left + c), static_cast<float>(bottom + r)};
                if (!TVX_Freehand_PointInsidePolygon(polygon.data(), static_cast<int>(polygon.size()), p, distance))
                    out[3] = 0;
            }
    }
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    if (!tiles) {
        KZMfree(block);
        return false;
    }
    // The soft edge is made on the block before the manager takes it over,
    // so its colourised and checker images show the feathered alpha.
    const double diagonal = std::sqrt(double(width - 1) * (width - 1) + double(height - 1) * (height - 1));
    const int radius = static_cast<int>(static_cast<int>(diagonal) * feather);
    TVX_FeatherBrushBlock(block, width, height, radius);
    tiles->CreateBrushFromData(block, width, height, 4, nullptr);
    tiles->InvalidateTiledPixels();
    KZMEvents_PushEvent(TVX_Command_RefreshInterface);
    KZMEvents_PushEvent(TVX_Command_UpdateWholeInterface);
    return true;
}
