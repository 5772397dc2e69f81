#include "paint/TVX_PaintBrushes.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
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

// Rows [0, rows) over the worker pool; `body(first, last)` per chunk.
template <class Body>
void ForRows(int rows, Body&& body)
{
    auto chunk = [&](const TThreadCruncher_ArrayInfo& info) { body(info.start, info.end); };
    if (ThreadCruncher)
        ThreadCruncher->ProcessArray(rows, chunk);
    else
        chunk(TThreadCruncher_ArrayInfo{0, rows, 0, 1, nullptr});
}

// One colour-spreading pass: each pixel with a non-transparent neighbour
// (itself included) takes the mean of those neighbours' four channels,
// moved back toward its own values by its alpha.
void SpreadPass(uint8_t* p, std::vector<uint8_t>& before, std::vector<uint16_t>& rows, int w, int h)
{
    std::copy(p, p + static_cast<size_t>(w) * h * 4, before.begin());
    // Sums of three neighbours along each row: four channels and a count.
    ForRows(h, [&](int first, int last) {
        for (int y = first; y < last; ++y)
            for (int x = 0; x < w; ++x) {
                uint16_t* out = &rows[(static_cast<size_t>(y) * w + x) * 5];
                std::fill(out, out + 5, 0);
                for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
                    const uint8_t* n = &before[(static_cast<size_t>(y) * w + nx) * 4];
                    if (n[3] == 0) continue;
                    for (int c = 0; c < 4; ++c) out[c] += n[c];
                    ++out[4];
                }
            }
    });
    ForRows(h, [&](int first, int last) {
        for (int y = first; y < last; ++y)
            for (int x = 0; x < w; ++x) {
                int sum[5] = {0, 0, 0, 0, 0};
                for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny) {
                    const uint16_t* row = &rows[(static_cast<size_t>(ny) * w + x) * 5];
                    for (int c = 0; c < 5; ++c) sum[c] += row[c];
                }
                if (sum[4] == 0) continue;
                const size_t at = (static_cast<size_t>(y) * w + x) * 4;
                const int ownAlpha = before[at + 3];
                for (int c = 0; c < 4; ++c) {
                    const int average = sum[c] / sum[4];
                    p[at + c] = static_cast<uint8_t>(average + (before[at + c] - average) * ownAlpha / 255);
                }
            }
    });
}

// One 3 x 3 box blur of the alpha, each sum over 9.
void BlurPass(uint8_t* p, std::vector<uint16_t>& rows, int w, int h)
{
    ForRows(h, [&](int first, int last) {
        for (int y = first; y < last; ++y)
            for (int x = 0; x < w; ++x) {
                int sum = 0;
                for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx)
                    sum += p[(static_cast<size_t>(y) * w + nx) * 4 + 3];
                rows[static_cast<size_t>(y) * w + x] = static_cast<uint16_t>(sum);
            }
    });
    ForRows(h, [&](int first, int last) {
        for (int y = first; y < last; ++y)
            for (int x = 0; x < w; ++x) {
                int sum = 0;
                for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny)
                    sum += rows[static_cast<size_t>(ny) * w + x];
                p[(static_cast<size_t>(y) * w + x) * 4 + 3] = static_cast<uint8_t>(sum / 9);
            }
    });
}

}  // namespace texture_grabber

using namespace texture_grabber;

void TVX_FeatherBrushBlock(uint8_t* rgba, int width, int height, int radius)
{
    if (!rgba || width <= 0 || height <= 0 || radius <= 0) return;
    const size_t count = static_cast<size_t>(width) * height;
    std::vector<uint8_t> alpha(count), before(count * 4);
    for (size_t i = 0; i < count; ++i) alpha[i] = rgba[i * 4 + 3];
    std::vector<uint16_t> rows(count * 5);
    for (int pass = 0; pass < radius; ++pass) SpreadPass(rgba, before, rows, width, height);
    for (size_t i = 0; i < count; ++i) rgba[i * 4 + 3] = alpha[i];
    for (int pass = 0; pass < radius; ++pass) BlurPass(rgba, rows, width, height);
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
