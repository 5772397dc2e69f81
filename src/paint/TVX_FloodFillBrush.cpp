#include "paint/TVX_PaintBrushes.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/TKZMLanguage.h"
#include "core/TVX_GL_TextureList.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/TVX_BrushShapeManager.h"
#include "tools/TVX_CullingManager.h"
#include "tools/TVX_Parameter.h"

namespace flood_fill {

constexpr int kCursorHotSpotX = 4;
constexpr int kCursorHotSpotY = 15;

}  // namespace flood_fill

int TVX_FloodFillOverlay(TVX_ByteImage& overlay, const uint8_t* rgb, const float* depth, int renderWidth, int sx,
                         int sy, int m)
{
    const int W = overlay.width, H = overlay.height;
    if (sx < 0 || sy < 0 || sx >= W || sy >= H) return 0;
    overlay.At(sx, sy) = 255;
    if (static_cast<long long>(W) * H < 2 || !rgb || !depth) return 1;
    const size_t seedAt = (static_cast<size_t>(sy) * renderWidth + sx) * 3;
    const int seed[3] = {rgb[seedAt], rgb[seedAt + 1], rgb[seedAt + 2]};
    // Every neighbour is compared with the seed, not with the pixel it was
    // reached from, so the fill cannot creep along a gradient. A pixel is
    // marked as it is pushed: each is pushed, and visited, once.
    std::vector<int> stack;
    stack.reserve(1024);
    stack.push_back(sx * H + sy);
    auto consider = [&](int nx, int ny) {
        if (nx < 0 || ny < 0 || nx >= W || ny >= H) return;
        uint8_t& mark = overlay.At(nx, ny);
        if (mark != 0) return;
        const size_t at = static_cast<size_t>(ny) * renderWidth + nx;
        if (!(depth[at] > 0.0f)) return;
        const uint8_t* c = rgb + at * 3;
        if (std::abs(c[0] - seed[0]) > m || std::abs(c[1] - seed[1]) > m || std::abs(c[2] - seed[2]) > m) return;
        mark = 255;
        stack.push_back(nx * H + ny);
    };
    int visits = 0;
    while (!stack.empty()) {
        ++visits;
        const int entry = stack.back();
        stack.pop_back();
        const int x = entry / H, y = entry % H;
        consider(x + 1, y);
        consider(x - 1, y);
        consider(x, y + 1);
        consider(x, y - 1);
    }
    return visits;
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
    return culling && culling->GetCullingMethod() <= TCullingMethod_PerVertex;
}

void TVX_FloodFillBrush::ProcessOverlayGeometric(TVX_Viewport* viewport)
{
    TVX_ByteImage* overlay = PrepareOverlay(viewport);
    if (!overlay) return;
    const int W = overlay->width, H = overlay->height;
    const int sx = static_cast<int>(viewport->UtoX(lastMouse[0]));
    const int sy = static_cast<int>(static_cast<float>(viewport->ViewportHeight - 1) - viewport->VtoY(lastMouse[1]));
    if (sx < 0 || sx >= W || sy < 0 || sy >= H) return;
    strokeMin[0] = strokeMin[1] = -1.0f;
    strokeMax[0] = strokeMax[1] = 1.0f;
    // The colour match needs the viewport's last render at the overlay's
    // size; without one nothing is painted.
    const TVX_PaintImageView render = TVX_ViewportRender(viewport, false);
    int depthWidth = 0, depthHeight = 0;
    const float* depth = TVX_ViewportRenderDepth(viewport, depthWidth, depthHeight);
    if (!render.pixels || render.width != W || render.height != H || !depth || depthWidth != W || depthHeight != H)
        return;
    std::vector<uint8_t> rgb(static_cast<size_t>(W) * H * 3);
    for (size_t i = 0; i < static_cast<size_t>(W) * H; ++i)
        std::copy(render.pixels + i * render.bytesPerPixel, render.pixels + i * render.bytesPerPixel + 3,
                  rgb.data() + i * 3);
    TVX_FloodFillOverlay(*overlay, rgb.data(), depth, W, sx, sy, static_cast<int>(255.0f * tolerance));
    if (TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager()) {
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
    left = 2.0f * jmin / overlay.width - 1.0f;
    right = 2.0f * jmax / overlay.width - 1.0f;
    lower = 2.0f * imin / overlay.height - 1.0f;
    upper = 2.0f * imax / overlay.height - 1.0f;
    return true;
}
