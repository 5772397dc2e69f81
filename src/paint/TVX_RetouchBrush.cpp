/*
 * Prepares what a retouch stroke reads its colours from, with the blend type choosing the route.
 * Blur hands out the touch-up renderer's image and has a completion callback generate the blurred
 * version. Smudge waits for the render to finish, then copies it into the brush's tip, source and
 * coverage images, which later calls read through GetStrokeSourceImage. The third type supplies no
 * source image here. Because the routes differ, callbacks, spacing and the visible parameters all
 * depend on the current blend type.
 */
#include "paint/TVX_PaintBrushes.h"

#include <algorithm>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_TouchupRenderManager.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "render/raster/TVX_RenderSetup.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/TVX_Parameter.h"

namespace retouch_brush {

constexpr int kBlur = 2;
constexpr int kSmudge = 3;
constexpr int kPixelBlur = 4;
// Smudge moves colour in small steps whatever the Spacing says.
constexpr float kSmudgeSpacing = 0.01f;

// Null when either the hub or its manager does not exist, so callers must test the result before
// using it.
TVX_RenderSetup* TouchupRenderSetup()
{
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_TouchupRenderManager* manager = hub ? hub->TouchupRenderManager() : nullptr;
    return manager ? manager->GetRenderSetup() : nullptr;
}

}  // namespace retouch_brush

TVX_RetouchBrush::TVX_RetouchBrush()
{
    SetName("%s", "Retouch Brush");
    SetHint("%s", "Retouch Brush");
    SetMinBlendType(retouch_brush::kBlur);
    SetMaxBlendType(retouch_brush::kPixelBlur);
    SetBlendType(retouch_brush::kBlur);
}

// For smudge the view points into sourceImage rather than holding a copy, so it must not be kept
// across GenerateSmudgeImage, which resizes and rewrites that image. Before the first successful
// smudge render the view is empty.
TVX_PaintImageView TVX_RetouchBrush::GetStrokeSourceImage()
{
    switch (GetBlendType()) {
    case retouch_brush::kBlur: return GetTouchupRendererImage();
    case retouch_brush::kSmudge:
        if (!sourceImage.HasPixels()) return {};
        return {sourceImage.pixels.data(), sourceImage.width, sourceImage.height, sourceImage.bytesPerPixel};
    default: return {};
    }
}

// Clearing the callback for the other types matters: one left from an earlier blur setup would
// still run when their render completes.
void TVX_RetouchBrush::SetupRenderCallbacks()
{
    if (GetBlendType() == retouch_brush::kBlur)
        renderCompletion = [this] { TouchupBrush_GenerateBlurredImage_CallBack(this); };
    else
        renderCompletion = nullptr;
}

void TVX_RetouchBrush::OnRenderCurrentViewport(TVX_Viewport* viewport)
{
    TVX_TouchupBrush::OnRenderCurrentViewport(viewport);
    if (GetBlendType() != retouch_brush::kSmudge) return;
    // GenerateSmudgeImage reads the render's colour and depth memory directly, so the render has
    // to be finished first.
    WaitForTouchupRender();
    GenerateSmudgeImage(viewport);
}

float TVX_RetouchBrush::GetStepPercent()
{
    return GetBlendType() == retouch_brush::kSmudge ? retouch_brush::kSmudgeSpacing
                                                    : TVX_TouchupBrush::GetStepPercent();
}

void TVX_RetouchBrush::UpdateParameters()
{
    TVX_TouchupBrush::UpdateParameters();
    // The base class has to set up its parameters first, as this looks the spacing one up by its
    // address. It is hidden for smudge because GetStepPercent ignores its value there.
    if (TVX_Parameter* spacing = FindParameter(GetStepPercentPtr()))
        spacing->SetDisplayEnabled(GetBlendType() != retouch_brush::kSmudge);
}

void TVX_RetouchBrush::GenerateSmudgeImage(TVX_Viewport* viewport)
{
    const float fx = currentX, fy = currentY;
    TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
    // The tip's size is read just below, so an outdated shape is rebuilt first.
    if (shapes && !shapes->IsBrushShapeValid()) shapes->SetupOverlayAndBrushShape(viewport, GetSize(), GetHardness());
    const int tw = shapes ? shapes->brushTip.width : 0, th = shapes ? shapes->brushTip.height : 0;
    tipImage.Resize(tw, th, 4);
    tipAlphaImage.Resize(tw, th, 1);
    TVX_RenderSetup* setup = retouch_brush::TouchupRenderSetup();
    const TVX_RenderImage* render = setup ? &setup->ColorImage : nullptr;
    // Leaving here keeps the previous source and coverage images, while the tip images already
    // have their new size.
    if (!render || render->pixels.empty() || render->bytesPerPixel != 4) {
        OS.Message("%s", "TouchupRendererSetup()->RenderedPixels.GetPixels() == NULL");
        return;
    }
    // Everything is indexed by the render's own size, which differs from the
    // viewport's when Resolution is not 1: the pointer is placed on the render.
    const int w = render->width, h = render->height;
    const uint8_t* pixels = render->pixels.data();
    const float* depth = nullptr;
    // Depth is indexed with the colour image's offsets, so a buffer of another type or size is
    // ignored. Without depth no pixel counts as foreground.
    if (setup->DepthBuffer.GetType() == eDepthBufferType_Float && setup->DepthBuffer.GetWidth() == w &&
        setup->DepthBuffer.GetHeight() == h && setup->DepthBuffer.GetByteCount() > 0)
        depth = setup->DepthBuffer.GetDataFloat();
    auto foreground = [&](size_t at) { return depth && depth[at] != 0.0f; };
    // The tip patch around the pointer, from the tip's first row and column.
    const int left = static_cast<int>((fx + 1.0f) / 2.0f * w - static_cast<float>(tw / 2));
    // Maps -1..1 onto the render's rows: with fy = 0, h = 600 and th = 21, top is 300 - 10 = 290.
    const int top = static_cast<int>((fy + 1.0f) / 2.0f * h - static_cast<float>(th / 2));
    // Clips the patch to the render. A patch wholly outside gives an empty range, and the loops
    // copy nothing.
    const int x0 = std::max(left, 0), x1 = std::min(left + tw, w);
    const int y0 = std::max(top, 0), y1 = std::min(top + th, h);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const size_t at = static_cast<size_t>(y) * w + x;
            uint8_t* tip = tipImage.At(x - x0, y - y0);
            std::copy(pixels + at * 4, pixels + at * 4 + 3, tip);
            // Alpha here is a plain foreground mask; the rendered alpha goes to tipAlphaImage
            // instead.
            tip[3] = foreground(at) ? 255 : 0;
            *tipAlphaImage.At(x - x0, y - y0) = pixels[at * 4 + 3];
        }
    // The source and coverage images: the render itself.
    sourceImage.Resize(w, h, 4);
    std::copy(pixels, pixels + static_cast<size_t>(w) * h * 4, sourceImage.pixels.begin());
    coverageImage.Resize(w, h, 1);
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) coverageImage.pixels[i] = pixels[i * 4 + 3];
    if (!depth) return;
    // Background pixels next to the figure take the mean of their rendered
    // neighbours, so smudging outward does not drag the background in.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (foreground(static_cast<size_t>(y) * w + x)) continue;
            int sum[3] = {0, 0, 0}, count = 0;
            for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny)
                for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
                    const size_t n = static_cast<size_t>(ny) * w + nx;
                    if (!(depth[n] > 0.0f)) continue;
                    // Summing from the untouched render, not from sourceImage, keeps already
                    // filled pixels out of later means, so the fill stays one pixel wide.
                    for (int c = 0; c < 3; ++c) sum[c] += pixels[n * 4 + c];
                    ++count;
                }
            // No figure pixel nearby: the background colour stays, and the division below never
            // sees zero.
            if (count == 0) continue;
            uint8_t* p = sourceImage.At(x, y);
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(sum[c] / count);
        }
}
