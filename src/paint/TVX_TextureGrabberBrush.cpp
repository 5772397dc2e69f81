#include "paint/TVX_PaintBrushes.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/KZMEvent.h"
#include "core/KZMMemory.h"
#include "core/KZMglut.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/TThreadCruncher.h"
#include "core/TVX_GL_TextureList.h"
#include "mesh/KZMImageLoader.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Freehand.h"
#include "tools/TVX_BrushTileManager.h"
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

// The feather works on planes of one byte per pixel beside the block: the
// alpha the colour spreading sees (which the spreading changes) and the
// alpha the blur works on (the block's own, which the spreading keeps). Both
// are read a row at a time, contiguous, where the block's alpha lies every
// fourth byte; only the pixels whose bytes change are touched in the block.
struct FeatherPlanes {
    int w = 0, h = 0;
    std::vector<uint8_t> spread;             // alpha as the colour spreading sees it
    std::vector<uint8_t> blur, blurNext;     // alpha before and after a blur pass
    // One pixel's new bytes from a spreading pass, found for all pixels
    // before any is written.
    struct Change {
        int x;
        uint8_t rgba[4];
    };
    std::vector<std::vector<Change>> changes;  // per row
};

// Whether some pixel of the 3 x 3 neighbourhood of each pixel of row y has a
// non-zero alpha while the pixel's own alpha is below 255: only those can
// change in a spreading pass (an opaque pixel keeps its bytes exactly: the
// mean moved all the way back to its own values). `column` and `candidate`
// hold w bytes.
void SpreadCandidates(const uint8_t* alpha, int w, int h, int y, uint8_t* column, uint8_t* candidate)
{
    const uint8_t* row = alpha + static_cast<size_t>(y) * w;
    const uint8_t* up = y > 0 ? row - w : row;
    const uint8_t* down = y + 1 < h ? row + w : row;
    for (int x = 0; x < w; ++x) column[x] = static_cast<uint8_t>(up[x] | row[x] | down[x]);
    for (int x = 0; x < w; ++x) {
        const uint8_t left = x > 0 ? column[x - 1] : 0, right = x + 1 < w ? column[x + 1] : 0;
        candidate[x] = static_cast<uint8_t>(((left | column[x] | right) != 0) & (row[x] != 255));
    }
}

// One colour-spreading pass: each pixel with a non-transparent neighbour
// (itself included) takes the mean of those neighbours' four channels,
// moved back toward its own values by its alpha. All pixels are worked out
// from the bytes before the pass, then the changed ones written.
void SpreadPass(uint8_t* p, FeatherPlanes& planes)
{
    const int w = planes.w, h = planes.h;
    const uint8_t* alpha = planes.spread.data();
    ForRows(h, [&](int first, int last) {
        std::vector<uint8_t> column(static_cast<size_t>(w)), candidate(static_cast<size_t>(w));
        for (int y = first; y < last; ++y) {
            std::vector<FeatherPlanes::Change>& out = planes.changes[static_cast<size_t>(y)];
            out.clear();
            SpreadCandidates(alpha, w, h, y, column.data(), candidate.data());
            for (int x = 0; x < w; ++x) {
                if (!candidate[x]) continue;
                int sum[4] = {0, 0, 0, 0}, counted = 0;
                for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny)
                    for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
                        const uint8_t* n = &p[(static_cast<size_t>(ny) * w + nx) * 4];
                        if (n[3] == 0) continue;
                        for (int c = 0; c < 4; ++c) sum[c] += n[c];
                        ++counted;
                    }
                const uint8_t* own = &p[(static_cast<size_t>(y) * w + x) * 4];
                FeatherPlanes::Change change{x, {}};
                for (int c = 0; c < 4; ++c) {
                    const int average = sum[c] / counted;
                    change.rgba[c] = static_cast<uint8_t>(average + (own[c] - average) * own[3] / 255);
                }
                if (std::memcmp(change.rgba, own, 4) != 0) out.push_back(change);
            }
        }
    });
    ForRows(h, [&](int first, int last) {
        for (int y = first; y < last; ++y)
            for (const FeatherPlanes::Change& change : planes.changes[static_cast<size_t>(y)]) {
                const size_t at = static_cast<size_t>(y) * w + change.x;
                std::memcpy(&p[at * 4], change.rgba, 4);
                planes.spread[at] = change.rgba[3];
            }
    });
}

// Horizontal sums of three alphas (zero past the ends) of one row.
void RowSums(const uint8_t* row, int w, uint16_t* sums)
{
    if (w == 1) {
        sums[0] = row[0];
        return;
    }
    sums[0] = static_cast<uint16_t>(row[0] + row[1]);
    for (int x = 1; x + 1 < w; ++x) sums[x] = static_cast<uint16_t>(row[x - 1] + row[x] + row[x + 1]);
    sums[w - 1] = static_cast<uint16_t>(row[w - 2] + row[w - 1]);
}

// One 3 x 3 box blur of the blur plane, each sum over 9 (also at the border).
void BlurPass(FeatherPlanes& planes)
{
    const int w = planes.w, h = planes.h;
    const uint8_t* in = planes.blur.data();
    uint8_t* out = planes.blurNext.data();
    ForRows(h, [&](int first, int last) {
        std::vector<uint16_t> sums[3];
        for (auto& row : sums) row.assign(static_cast<size_t>(w), 0);
        // sums[k] holds row y - 1 + k; rows outside the block stay zero.
        if (first > 0) RowSums(in + static_cast<size_t>(first - 1) * w, w, sums[0].data());
        RowSums(in + static_cast<size_t>(first) * w, w, sums[1].data());
        for (int y = first; y < last; ++y) {
            if (y + 1 < h)
                RowSums(in + static_cast<size_t>(y + 1) * w, w, sums[2].data());
            else
                std::fill(sums[2].begin(), sums[2].end(), 0);
            const uint16_t *a = sums[0].data(), *b = sums[1].data(), *c = sums[2].data();
            uint8_t* row = out + static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x) row[x] = static_cast<uint8_t>(static_cast<uint16_t>(a[x] + b[x] + c[x]) / 9);
            std::swap(sums[0], sums[1]);
            std::swap(sums[1], sums[2]);
        }
    });
    planes.blur.swap(planes.blurNext);
}

}  // namespace texture_grabber

using namespace texture_grabber;

void TVX_FeatherBrushBlock(uint8_t* rgba, int width, int height, int radius)
{
    if (!rgba || width <= 0 || height <= 0 || radius <= 0) return;
    const size_t count = static_cast<size_t>(width) * height;
    FeatherPlanes planes;
    planes.w = width;
    planes.h = height;
    planes.spread.resize(count);
    planes.blurNext.resize(count);
    planes.changes.resize(static_cast<size_t>(height));
    ForRows(height, [&](int first, int last) {
        for (size_t i = static_cast<size_t>(first) * width; i < static_cast<size_t>(last) * width; ++i)
            planes.spread[i] = rgba[i * 4 + 3];
    });
    // The blur starts from the block's own alpha, which the spreading keeps.
    planes.blur = planes.spread;
    for (int pass = 0; pass < radius; ++pass) SpreadPass(rgba, planes);
    for (int pass = 0; pass < radius; ++pass) BlurPass(planes);
    ForRows(height, [&](int first, int last) {
        for (size_t i = static_cast<size_t>(first) * width; i < static_cast<size_t>(last) * width; ++i)
            if (rgba[i * 4 + 3] != planes.blur[i]) rgba[i * 4 + 3] = planes.blur[i];
    });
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
    int left = std::min(Column(*viewport, pressX), Column(*viewport, x));
    int right = std::max(Column(*viewport, pressX), Column(*viewport, x));
    int bottom = std::min(Row(*viewport, pressY), Row(*viewport, y));
    int top = std::max(Row(*viewport, pressY), Row(*viewport, y));
    const bool loop = freehand && path.Count() > 0;
    if (loop) {
        bool first = true;
        for (TVX_Brush_Point* point : path.items) {
            if (!point) continue;
            const int c = Column(*viewport, point->x), r = Row(*viewport, point->y);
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
