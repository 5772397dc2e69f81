// The touch-up brush's high-resolution stamp: a stroke that stamps the brush
// image along its path holds its last stamp back from the stamping thread
// and paints it itself in a second application pass, with the brush shape
// and the brush image at the image's own resolution instead of the
// viewport's, so a single click or the end of a stroke keeps the image's
// detail when the texels are finer than the screen pixels.
#include <algorithm>
#include <cmath>

#include "core/TOS.h"
#include "paint/TVX_PaintApplication.h"
#include "paint/TVX_TouchupBrush.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/TVX_ToolManager.h"

namespace touchup_brush_high_res {

// Beyond this side the stamp would cost more memory than any texel density
// a viewport can show a brush at.
constexpr int kMaxStampSide = 2048;

// The second pass's record for one placement of the stamp: screen positions
// become positions in the stamp's box (centre, extents; `sign` -1 mirrors
// the axis), so the overlay lookups and the brush-image coordinates both
// read the box.
void PlaceStamp(TVX_PaintStroke& stroke, const float centre[2], const float extent[2], const float sign[2])
{
    float* m = stroke.viewMatrix;
    for (int axis = 0; axis < 2; ++axis) {
        // Row `axis` of the column-major matrix: m[axis], m[4 + axis], m[8 + axis], m[12 + axis].
        const float scale = sign[axis] / extent[axis];
        m[axis] *= scale;
        m[4 + axis] *= scale;
        m[8 + axis] *= scale;
        m[12 + axis] = m[12 + axis] * scale - centre[axis] / extent[axis];
        stroke.brushImageOffset[axis] *= scale;
    }
}

// The viewport's depth buffer resampled (nearest) over the stamp's box, so
// the per-pixel depth test reads the screen pixel under each stamp pixel.
void ResampleDepth(const TVX_PaintStroke& first, int width, int height, const float centre[2], const float extent[2],
                   const float sign[2], std::vector<float>& out)
{
    out.assign(static_cast<size_t>(width) * height, 0.0f);
    const int dw = first.depthWidth, dh = first.depthHeight;
    for (int i = 0; i < height; ++i) {
        const float by = 2.0f * (static_cast<float>(i) + 0.5f) / static_cast<float>(height) - 1.0f;
        const float sy = sign[1] * (centre[1] + extent[1] * by);
        const int y = std::clamp(static_cast<int>((sy + 1.0f) * 0.5f * static_cast<float>(dh)), 0, dh - 1);
        for (int j = 0; j < width; ++j) {
            const float bx = 2.0f * (static_cast<float>(j) + 0.5f) / static_cast<float>(width) - 1.0f;
            const float sx = sign[0] * (centre[0] + extent[0] * bx);
            const int x = std::clamp(static_cast<int>((sx + 1.0f) * 0.5f * static_cast<float>(dw)), 0, dw - 1);
            out[static_cast<size_t>(i) * width + j] = first.depth[static_cast<size_t>(y) * dw + x];
        }
    }
}

}  // namespace touchup_brush_high_res

void TVX_TouchupBrush::MakeHighResolutionStamp()
{
    using touchup_brush_high_res::kMaxStampSide;
    highResolutionStamp.Resize(0, 0, 1);
    TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    TKZMImageMap* image = tiles ? tiles->GetCurrentColorizeTextureBrushImage() : nullptr;
    if (!OverlayWorkhorse || !shapes || !image) return;
    // The image's own resolution, never below the screen tip's.
    int width = std::max(image->GetWidth(), shapes->brushTip.width);
    int height = std::max(image->GetHeight(), shapes->brushTip.height);
    if (const int side = std::max(width, height); side > kMaxStampSide) {
        width = std::max(1, static_cast<int>(static_cast<long long>(width) * kMaxStampSide / side));
        height = std::max(1, static_cast<int>(static_cast<long long>(height) * kMaxStampSide / side));
    }
    OverlayWorkhorse->MakeHighResolutionStamp(shapes->brushShape, width, height, highResolutionStamp);
}

bool TVX_TouchupBrush::ApplyHighResolutionStamp(TVX_Mesh* mesh, TVX_Viewport* viewport, const TVX_PaintStroke& first,
                                                TVX_Undo_Node_Paint* undo)
{
    if (!highResolutionStamp.HasPixels() || brushExtent[0] <= 0.0f || brushExtent[1] <= 0.0f) return false;
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    TKZMImageMap* image = tiles ? tiles->GetCurrentColorizeTextureBrushImage() : nullptr;
    if (!image) {
        OS.ErrorMessage("GetCurrentColorizeTextureBrushImage() returned NULL in ApplyPaint()");
        return false;
    }
    // The members read brush images as four bytes per pixel.
    if (!image->GetPixels() || image->GetBytesPerPixel() != 4) return false;

    TVX_PaintStroke stroke = first;
    stroke.overlay = highResolutionStamp.pixels.data();
    stroke.overlayWidth = highResolutionStamp.width;
    stroke.overlayHeight = highResolutionStamp.height;
    stroke.brushImage = image->GetPixels();
    stroke.brushImageWidth = image->GetWidth();
    stroke.brushImageHeight = image->GetHeight();

    // The stroke overlay was mirrored for mirror painting; the stamp is laid
    // at the mirrored positions too, mirrored.
    TVX_ToolManager* tools = TVX_GetToolManager();
    const bool mirrorX = tools && tools->CanMirrorX(), mirrorY = tools && tools->CanMirrorY();
    const float placements[4][2] = {{1.0f, 1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
    std::vector<float> depth;
    bool painted = false;
    for (const auto& sign : placements) {
        if ((sign[0] < 0.0f && !mirrorX) || (sign[1] < 0.0f && !mirrorY)) continue;
        TVX_PaintStroke placed = stroke;
        touchup_brush_high_res::PlaceStamp(placed, lastMouse, brushExtent, sign);
        if (first.depth && first.depthWidth > 0 && first.depthHeight > 0) {
            touchup_brush_high_res::ResampleDepth(first, placed.overlayWidth, placed.overlayHeight, lastMouse,
                                                  brushExtent, sign, depth);
            placed.depth = depth.data();
            placed.depthWidth = placed.overlayWidth;
            placed.depthHeight = placed.overlayHeight;
        }
        painted = TVX_ApplyPaint(*this, mesh, viewport, placed, undo) || painted;
    }
    return painted;
}
