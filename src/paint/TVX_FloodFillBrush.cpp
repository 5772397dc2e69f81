/*
 * Fills the connected area of similar colour around the clicked point. ProcessOverlayGeometric
 * converts the pointer to an overlay pixel, fetches the viewport's render and depth, and lets
 * TVX_FloodFillOverlay mark the region. The result is then grown and mirrored by the brush shape
 * manager. The tiling bounds are measured from the manager's stroke overlay, so they mean
 * something only after a fill.
 */
#include "paint/TVX_PaintBrushes.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/TKZMLanguage.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/TVX_Parameter.h"

namespace flood_fill {

constexpr int kCursorHotSpotX = 4;
constexpr int kCursorHotSpotY = 15;

}  // namespace flood_fill

// Marks the region with 255 and returns the number of pixels marked: 0 for a seed outside the
// overlay, 1 if there is no colour or depth to compare. renderWidth is the row length of both
// pixels and depth, which must cover the whole overlay. m is the largest difference allowed per
// colour channel.
int TVX_FloodFillOverlay(TVX_ByteImage& overlay, const uint8_t* pixels, int bytesPerPixel, const float* depth,
                         int renderWidth, int sx, int sy, int m)
{
    const int W = overlay.width, H = overlay.height;
    if (sx < 0 || sy < 0 || sx >= W || sy >= H) return 0;
    if (!pixels || !depth || bytesPerPixel < 3) {
        overlay.At(sx, sy) = 255;
        return 1;
    }
    const uint8_t* seedColour = pixels + (static_cast<size_t>(sy) * renderWidth + sx) * bytesPerPixel;
    const int seed[3] = {seedColour[0], seedColour[1], seedColour[2]};
    // Every pixel is compared with the seed, not with the pixel it was
    // reached from, so the fill cannot creep along a gradient.
    auto fillable = [&](int x, int y) {
        // A nonzero overlay pixel counts as already taken, so the fill does not enter it. This is
        // also what ends the search.
        if (overlay.At(x, y) != 0) return false;
        const size_t at = static_cast<size_t>(y) * renderWidth + x;
        // Written as a negated test so that a NaN depth is refused along with zero and negative
        // ones.
        if (!(depth[at] > 0.0f)) return false;
        const uint8_t* c = pixels + at * bytesPerPixel;
        // Channels are tested separately: a seed value of 100 with m = 10 accepts 90 to 110.
        return std::abs(c[0] - seed[0]) <= m && std::abs(c[1] - seed[1]) <= m && std::abs(c[2] - seed[2]) <= m;
    };
    // Runs of a row, marked as they are pushed, so every pixel is taken once;
    // the region is the seed's four-connected component whatever the order.
    struct Run {
        int y, left, right;
    };
    std::vector<Run> stack;
    int marked = 0;
    auto markRun = [&](int y, int left, int right) {
        std::fill(overlay.pixels.begin() + static_cast<size_t>(y) * W + left,
                  overlay.pixels.begin() + static_cast<size_t>(y) * W + right + 1, 255);
        marked += right - left + 1;
        stack.push_back({y, left, right});
    };
    // The seed itself is neither depth- nor colour-tested.
    overlay.At(sx, sy) = 255;
    int left = sx, right = sx;
    while (left > 0 && fillable(left - 1, sy)) --left;
    while (right < W - 1 && fillable(right + 1, sy)) ++right;
    // Cleared here because markRun sets it again and counts it as part of the first run.
    overlay.At(sx, sy) = 0;
    markRun(sy, left, right);
    while (!stack.empty()) {
        const Run run = stack.back();
        stack.pop_back();
        for (const int ny : {run.y + 1, run.y - 1}) {
            if (ny < 0 || ny >= H) continue;
            int x = run.left;
            // A run that reaches left of this one starts before its left end.
            if (fillable(x, ny)) {
                // Only a run touching this left end can extend further left; later ones start
                // after a pixel that failed the test. For a run 5..9 beside fillable pixels 3..6
                // and 8..12, this marks 3..6 and the loop below marks 8..12.
                int start = x;
                while (start > 0 && fillable(start - 1, ny)) --start;
                int end = x;
                while (end < W - 1 && fillable(end + 1, ny)) ++end;
                markRun(ny, start, end);
                // The pixel at end + 1 has just failed or lies past the edge, so the scan resumes
                // after it.
                x = end + 2;
            }
            for (; x <= run.right; ++x) {
                if (!fillable(x, ny)) continue;
                int end = x;
                while (end < W - 1 && fillable(end + 1, ny)) ++end;
                markRun(ny, x, end);
                x = end + 1;
            }
        }
    }
    return marked;
}

TVX_FloodFillBrush::TVX_FloodFillBrush()
{
    SetName("%s", Lang.GetText(1000));
    SetHint("%s", Lang.GetText(1001));
    iconImage = TVX_GL_GetTextureFromList("PaintFloodFill");
    cursorImage = TVX_GL_GetTextureFromList("PaintFloodFill2");
    cursorHotSpotX = flood_fill::kCursorHotSpotX;
    cursorHotSpotY = flood_fill::kCursorHotSpotY;
    geometricStroke = true;
    flags |= ToolFlag_Mirror;
}

void TVX_FloodFillBrush::UpdateParameters()
{
    TVX_GeometryBrush::UpdateParameters();
    // Removes the thickness entry that the base list may have added, as the fill does not use it.
    DeleteParameter(&thickness);
    DeleteParameter(&tolerance);
    AddPercentParameter(Lang.GetText(931), Lang.GetText(932), &tolerance, 0.0f, 1.0f);
}

void TVX_FloodFillBrush::OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    TVX_Tool::OnDraw(mesh, viewport, x, y);
}

bool TVX_FloodFillBrush::DoPerVertexCulling()
{
    TVX_CullingManager* culling = TVX_GetCullingManager();
    // Relies on the order of the culling enum: per-vertex and any lower value count.
    return culling && culling->GetCullingMethod() <= TCullingMethod_PerVertex;
}

void TVX_FloodFillBrush::ProcessOverlayGeometric(TVX_Viewport* viewport)
{
    TVX_ByteImage* overlay = PrepareOverlay(viewport);
    if (!overlay) return;
    const int W = overlay->width, H = overlay->height;
    const int sx = static_cast<int>(viewport->UtoX(lastMouse[0]));
    // Flips the row, since overlay rows run from the bottom: with height 600, a VtoY result of 100
    // gives row 499.
    const int sy = static_cast<int>(static_cast<float>(viewport->ViewportHeight - 1) - viewport->VtoY(lastMouse[1]));
    if (sx < 0 || sx >= W || sy < 0 || sy >= H) return;
    // The fill can reach any part of the view, so the stroke bounds are set to all of it.
    strokeMin[0] = strokeMin[1] = -1.0f;
    strokeMax[0] = strokeMax[1] = 1.0f;
    // The colour match needs the viewport's last render at the overlay's
    // size; without one nothing is painted.
    const TVX_PaintImageView render = TVX_ViewportRender(viewport, false);
    int depthWidth = 0, depthHeight = 0;
    const float* depth = TVX_ViewportRenderDepth(viewport, depthWidth, depthHeight);
    // The sizes must match exactly, because W is passed as the row length for both colour and
    // depth.
    if (!render.pixels || render.width != W || render.height != H || !depth || depthWidth != W || depthHeight != H)
        return;
    TVX_FloodFillOverlay(*overlay, render.pixels, render.bytesPerPixel, depth, W, sx, sy,
                         static_cast<int>(255.0f * tolerance));
    if (TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager()) {
        // Growing comes first so that the mirroring works on the grown region.
        shapes->GrowOverlayAlphaMap(1);
        shapes->MirrorOverlay();
    }
}

bool TVX_FloodFillBrush::GetBoundsForCustomTiling(float& left, float& lower, float& right, float& upper, float,
                                                  float)
{
    left = lower = right = upper = 0.0f;
    TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
    if (!shapes) return false;
    const TVX_ByteImage& overlay = shapes->strokeOverlay;
    // Starts inverted; jmax still at -1 after the scan means an empty overlay, which returns true
    // with zero bounds. False is returned only without a manager.
    int jmin = overlay.width, jmax = -1, imin = overlay.height, imax = -1;
    for (int i = 0; i < overlay.height; ++i)
        for (int j = 0; j < overlay.width; ++j)
            if (overlay.At(j, i)) {
                jmin = std::min(jmin, j);
                jmax = std::max(jmax, j);
                imin = std::min(imin, i);
                imax = std::max(imax, i);
            }
    if (jmax < 0) return true;
    // Converts pixel indices back to -1..1: column 200 of 800 gives -0.5.
    left = 2.0f * jmin / overlay.width - 1.0f;
    right = 2.0f * jmax / overlay.width - 1.0f;
    lower = 2.0f * imin / overlay.height - 1.0f;
    upper = 2.0f * imax / overlay.height - 1.0f;
    return true;
}
