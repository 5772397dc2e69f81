/*
 * Implements a brush whose painted shape is spanned by a mouse drag, with the brush image fitted
 * to the shape's box. When tiling is off, OnMouse arms a custom mapping in the shared tile
 * manager. ApplyPaint later turns the dragged box into a matrix, stores it in both the tile
 * manager and the press snapshot, and only then lets the touch-up base paint. A viewport change
 * clears the collected path and ends painting. The separate scanline fill at the end writes single
 * triangles into a caller's byte buffer.
 */
#include "paint/TVX_PaintBrushes.h"

#include <algorithm>
#include <cmath>

#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "paint/TVX_BlendDispatch.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/TVX_Parameter.h"
#include "tools/TVX_ToolManager.h"

namespace geometry_brush {

// Row-vector products: (a b)(i, j) = sum over k of a(i, k) b(k, j), row by row.
void Multiply(const float* a, const float* b, float* out)
{
    // The product is built in a local array because ApplyPaint passes the same matrix as input and
    // output; writing straight to out would overwrite values that later sums still need.
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = sum;
        }
    std::copy(r, r + 16, out);
}

void Identity(float* m)
{
    std::fill(m, m + 16, 0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

}  // namespace geometry_brush

void GetMatrixFrom_NegOne_One_Space_To_Zero_One_Space(float out[16])
{
    using namespace geometry_brush;
    float translate[16], scale[16];
    Identity(translate);
    // Row vectors keep their translation in elements 12 to 14. Adding 1 before halving maps -1 to
    // 0, 0 to 0.5 and 1 to 1.
    translate[12] = translate[13] = translate[14] = 1.0f;
    Identity(scale);
    scale[0] = scale[5] = scale[10] = 0.5f;
    Multiply(translate, scale, out);
}

TVX_GeometryBrush::TVX_GeometryBrush()
{
    // The base constructor has already run, so these bits are cleared even if it set them.
    flags &= ~(ToolFlag_Mirror | ToolFlag_ShiftConstraint);
    showBrushShape = false;
}

void TVX_GeometryBrush::UpdateParameters()
{
    TVX_TouchupBrush::UpdateParameters();
    DeleteParameter(&thickness);
    TVX_Parameter* entry = AddPercentParameter(Lang.GetText(421), Lang.GetText(422), &thickness, 0.0f, 1.0f);
    parameters.Remove(entry);
    // The entry is removed before Count is read, so the index fits the shortened list: with a
    // header count of 3 and 2 entries left, it goes in at 2, the end.
    parameters.Insert(std::min(headerParameterCount, parameters.Count()), entry);
    DeleteParameter(reinterpret_cast<const void*>(&TVX_BlendType_ListFunc));
    DeleteParameter(GetDensityPtr());
    DeleteParameter(GetStepPercentPtr());
    DeleteParameter(GetSizePtr());
}

void TVX_GeometryBrush::OnViewportChanged(TVX_Viewport* previous, TVX_Viewport* current)
{
    if (previous == current) return;
    ClearPath();
    if (TVX_ToolManager* tools = TVX_GetToolManager())
        if (tools->IsPainting()) tools->SetPaintingFlag(false);
}

bool TVX_GeometryBrush::OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y)
{
    // An event the base refuses must not arm the mapping.
    if (!TVX_TouchupBrush::OnMouse(mesh, viewport, button, state, x, y)) return false;
    if (!UseBrushTiling() && button == 0 && state == 0) {
        if (TVX_BrushTileManager* tiles = TVX_GetBrushTileManager()) tiles->UseCustomMapping = true;
        OS.DebugMessage("%s", "Start using custom mapping");
    }
    return true;
}

bool TVX_GeometryBrush::DoCallOnDraw(TVX_Viewport* viewport)
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    return viewports && viewports->CurrentViewport() == viewport;
}

bool TVX_GeometryBrush::UseBrushTiling()
{
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    // False also means that there is no tile manager, so callers still test the manager before
    // using it.
    return tiles && tiles->TileBrushTexture;
}

void TVX_GeometryBrush::GetBoundsForCustomTilingFromPointList(float& left, float& lower, float& right, float& upper,
                                                              float x, float y)
{
    // Starting from the press and current positions gives a box even for an empty path: press
    // (0.2, 0.5) and mouse (-0.4, 0.1) span x -0.4 to 0.2 and y 0.1 to 0.5.
    left = std::min(pressX, x);
    right = std::max(pressX, x);
    lower = std::min(pressY, y);
    upper = std::max(pressY, y);
    for (TVX_Brush_Point* point : path.items) {
        if (!point) continue;
        left = std::min(left, point->x);
        right = std::max(right, point->x);
        lower = std::min(lower, point->y);
        upper = std::max(upper, point->y);
    }
}

TVX_ByteImage* TVX_GeometryBrush::PrepareOverlay(TVX_Viewport* viewport)
{
    TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
    if (!shapes || !viewport) return nullptr;
    // The image belongs to the shape manager and is reused, so each call wipes what the previous
    // one left in it.
    TVX_ByteImage& overlay = shapes->strokeOverlay;
    if (overlay.width != viewport->ViewportWidth || overlay.height != viewport->ViewportHeight)
        overlay.Resize(viewport->ViewportWidth, viewport->ViewportHeight);
    overlay.Clear();
    return &overlay;
}

bool TVX_GeometryBrush::ApplyPaint(TVX_Mesh* mesh, TVX_Viewport* viewport)
{
    using namespace geometry_brush;
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    if (!UseBrushTiling() && tiles && tiles->UseCustomMapping && viewport) {
        float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
        const bool bounded = GetBoundsForCustomTiling(minX, minY, maxX, maxY, lastMouse[0], lastMouse[1]);
        // A box without width or height (a click) has no finite fit: the
        // stroke keeps the normal mapping.
        if (!bounded || !(std::fabs(maxX - minX) > 1e-6f) || !(std::fabs(maxY - minY) > 1e-6f)) {
            tiles->UseCustomMapping = false;
            pressSnapshot.tiling.UseCustomMapping = false;
        } else {
            // Scales the box to a width and height of 2, then centres it. For x from 0.2 to 0.6,
            // sx is 5 and the shift is -0.4 * 5 = -2, so 0.2 becomes -1 and 0.6 becomes 1; the
            // last matrix takes these to 0 and 1.
            const float sx = 2.0f / (maxX - minX), sy = 2.0f / (maxY - minY);
            float m[16], s[16], t[16], n[16];
            std::copy(viewport->CombinedMatrix, viewport->CombinedMatrix + 16, m);
            Identity(s);
            s[0] = sx;
            s[5] = sy;
            // With row vectors the right-hand factor applies last: view, scale, shift, then the 0
            // to 1 range. The shift is already multiplied by the scale, so swapping the two would
            // misplace the box.
            Multiply(m, s, m);
            Identity(t);
            t[12] = -((maxX + minX) * 0.5f) * sx;
            t[13] = -((maxY + minY) * 0.5f) * sy;
            Multiply(m, t, m);
            GetMatrixFrom_NegOne_One_Space_To_Zero_One_Space(n);
            Multiply(m, n, m);
            std::copy(m, m + 16, tiles->CustomMappingMatrix);
            tiles->PlaneAspectX = tiles->PlaneAspectY = 1.0f;
            // The stroke reads the mapping the press snapshot holds.
            pressSnapshot.tiling.UseCustomMapping = true;
            std::copy(m, m + 16, pressSnapshot.tiling.CustomMappingMatrix);
            pressSnapshot.tiling.PlaneAspectX = pressSnapshot.tiling.PlaneAspectY = 1.0f;
            OS.DebugMessage("%s", "Setup custom mapping");
        }
    }
    return TVX_TouchupBrush::ApplyPaint(mesh, viewport);
}

// ---- The scanline triangle fill ----

void TVX_DoRasterizeTriangle(const TVX_TrianglePoint& A, const TVX_TrianglePoint& B, const TVX_TrianglePoint& C,
                             int width, int stride, int height, uint8_t* pixels, int bytesPerPixel)
{
    // The stride counts pixels, not bytes, and only the first byte of each covered pixel is set to
    // 255.
    if (!pixels || width <= 0 || height <= 0) return;
    // 1. Clockwise (y up) or degenerate: nothing. NaN goes on and fails the inside test.
    const float area = (B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x);
    if (area < 1e-30f) return;
    // 2.
    const float minXf = std::min({A.x, B.x, C.x}), maxXf = std::max({A.x, B.x, C.x});
    const float minYf = std::min({A.y, B.y, C.y}), maxYf = std::max({A.y, B.y, C.y});
    // The casts truncate toward zero, so a triangle ending at -0.5 still counts as touching pixel
    // 0 and is left to the inside test.
    if (static_cast<long long>(maxXf) < 0 || static_cast<long long>(minXf) > width - 1 ||
        static_cast<long long>(maxYf) < 0 || static_cast<long long>(minYf) > height - 1)
        return;
    // 3. Barycentric weights relative to C.
    const float d = (A.x - C.x) * (B.y - C.y) - (B.x - C.x) * (A.y - C.y);
    // d is the same doubled area measured from C, but rounding can differ, hence its own guard
    // against dividing by zero.
    const float invD = std::fabs(d) > 1e-30f ? 1.0f / d : 0.0f;
    const float invNegD = std::fabs(d) > 1e-30f ? 1.0f / -d : 0.0f;
    auto weightA = [&](float x, float y) { return ((C.y - y) * (B.x - C.x) + (x - C.x) * (B.y - C.y)) * invD; };
    auto weightB = [&](float x, float y) { return ((C.y - y) * (A.x - C.x) + (x - C.x) * (A.y - C.y)) * invNegD; };
    const float dAdx = (B.y - C.y) * invD, dBdx = (A.y - C.y) * invNegD;
    // 4. Vertices by y.
    TVX_TrianglePoint v[3] = {A, B, C};
    // Sorting loses the winding, which no longer matters: the weights above keep using A, B and C.
    // The edge from v[0] to v[2] now spans every row.
    std::sort(v, v + 3, [](const TVX_TrianglePoint& p, const TVX_TrianglePoint& q) { return p.y < q.y; });
    const int rowFirst = std::max(0, static_cast<int>(v[0].y));
    const int rowLast = std::min(height - 1, static_cast<int>(v[2].y));
    // 5. The edge's x values on a row: both ends when the edge is flat in whole pixels.
    auto edgeXs = [](const TVX_TrianglePoint& a, const TVX_TrianglePoint& b, float y, float* xs) {
        if (static_cast<int>(a.y) == static_cast<int>(b.y)) {
            xs[0] = a.x;
            xs[1] = b.x;
            return 2;
        }
        // Truncation can put the first row below the edge's start; for a.y = 2.7, row 2 gives a
        // negative t, and the clamp then yields a.x instead of a point beyond the vertex.
        const float t = std::clamp((y - a.y) / (b.y - a.y), 0.0f, 1.0f);
        xs[0] = a.x + (b.x - a.x) * t;
        return 1;
    };
    for (int row = rowFirst; row <= rowLast; ++row) {
        const float y = static_cast<float>(row);
        float xs[4];
        int n = edgeXs(v[0], v[2], y, xs);
        // The long edge pairs with the lower short edge up to the middle vertex and with the upper
        // one after it. Two flat edges give four values, the size of xs.
        n += y <= v[1].y ? edgeXs(v[0], v[1], y, xs + n) : edgeXs(v[1], v[2], y, xs + n);
        const float lo = *std::min_element(xs, xs + n), hi = *std::max_element(xs, xs + n);
        const int spanFirst = std::max(0, static_cast<int>(lo));
        const int spanLast = std::min(width - 1, static_cast<int>(hi));
        if (spanFirst >= width) continue;
        // 6. Weights stepped along the row.
        float wA = weightA(static_cast<float>(spanFirst), y), wB = weightB(static_cast<float>(spanFirst), y);
        bool entered = false;
        for (int x = spanFirst; x <= spanLast; ++x, wA += dAdx, wB += dBdx) {
            const float wC = 1.0f - wA - wB;
            const double a = wA, b = wB, c = wC;
            // The small tolerance keeps pixels that lie exactly on an edge from being lost to
            // rounding in the stepped weights.
            const bool inside = a >= -0.0001 && a <= 1.0001 && b >= -0.0001 && b <= 1.0001 && c >= -0.0001 &&
                                c <= 1.0001;
            if (!inside) {
                // A triangle is convex, so a row that has left it cannot enter it again.
                if (entered) break;
                continue;
            }
            entered = true;
            // 7.
            pixels[(static_cast<size_t>(row) * stride + x) * bytesPerPixel] = 255;
        }
    }
}
