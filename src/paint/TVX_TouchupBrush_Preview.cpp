// The touch-up brush's live preview while a stroke is dragged, and the small
// drawings the brushes share. The pictures are computed by
// TVX_StrokePreview.cpp; this file fetches their inputs and draws them.
#include <GL/gl.h>

#include <algorithm>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "core/gl/KZMglut.h"
#include "core/TOS.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "paint/TVX_StrokePreview.h"
#include "paint/TVX_TouchupBrush.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_DepthBuffer.h"
#include "render/raster/TVX_RenderSetup.h"
#include "scene/TVX_Mesh.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/TVX_ToolManager.h"

namespace touchup_preview {

// Pixel-unit projection over the viewport, identity model-view.
void PixelProjection(int w, int h)
{
    // Both matrix stacks are pushed here, so each call must be paired with RestoreProjection() on
    // the same path. A return in between would leave the caller drawing in pixel units and let the
    // stacks grow.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit becomes one pixel, with the origin at the bottom left and y pointing up. For w =
    // 800 the x range 0 to 800 spans the whole viewport.
    glOrtho(0.0, w, 0.0, h, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

// Undoes one push on each stack. It names the matrix mode before each pop because glPopMatrix acts
// on the current stack, and it leaves model-view current whatever mode was set before.
void RestoreProjection()
{
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

// Plots each preview point as a single pixel and expects PixelProjection() to be in force, since
// p.x and p.y are pixel positions. With `blend` the point's alpha mixes it over the rendered
// picture; the blended preview passes false because its colours are already the finished mix.
void DrawPoints(const std::vector<TVX_PreviewPoint>& points, bool blend)
{
    if (blend) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glPointSize(1.0f);
    glBegin(GL_POINTS);
    for (const TVX_PreviewPoint& p : points) {
        glColor4ub(p.rgba[0], p.rgba[1], p.rgba[2], p.rgba[3]);
        glVertex2i(p.x, p.y);
    }
    glEnd();
    if (blend) glDisable(GL_BLEND);
}

// Erase shows the grid where some relevant map keeps an alpha mask.
bool AlphaMaskPresent()
{
    // Walks the maps of each object's mesh and stops at the first valid mask. Nothing is cached,
    // so the scan runs again on each call.
    for (const auto& [object, mesh] : TVX_ObjectMeshes(0)) {
        if (!mesh->materialMaps) continue;
        for (int i = 0; i < mesh->materialMaps->Count(); ++i) {
            // The cast gives null for an entry of another type, and such entries are skipped
            // together with maps that don't matter to painting.
            auto* binding = dynamic_cast<TKZMMaterialMap*>((*mesh->materialMaps)[i]);
            if (!binding || !binding->relevantToPainting) continue;
            TKZMMaterialMapSource* source = binding->GetMapSource();
            if (source && source->IsAlphaMaskValid()) return true;
        }
    }
    return false;
}

// The view borrows the image's pixels without copying them, so the image must outlive the view and
// must not be resized while it is in use. An empty image gives a null pointer with its dimensions
// unchanged.
TVX_PaintImageView View(const TVX_PaintImage& image)
{
    return {image.pixels.empty() ? nullptr : image.pixels.data(), image.width, image.height, image.bytesPerPixel};
}

}  // namespace touchup_preview

// Quick render forces the generic preview for whichever tool is active; in other display modes the
// tool-specific hook decides.
bool TVX_TouchupBrush::DoDrawGenericOverlay()
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    if (viewports && viewports->GetSpecialDisplayMode() == eSpecialDisplayMode_QuickRender) return true;
    return DoDrawGenericOverlayToolSpecific();
}

// Limits how often the workhorse is asked for data. The first call goes through because
// previewDrawn is still false; later ones return false until the timer reads above 0.1, and the
// caller then draws from the images left by the previous fetch.
bool TVX_TouchupBrush::FetchOverlay(bool withColour)
{
    if (previewDrawn && TimeSinceLastGotDataFromOverlayWorkhorse.Read() <= 0.1) return false;
    previewDrawn = true;
    if (DoesUseWorkhorse() && OverlayWorkhorse) {
        TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
        // Null for the two colour images asks for the overlay alpha alone, which is all the
        // generic preview needs.
        OverlayWorkhorse->GetOverlayAlphaFromWorkhorse(shapes ? &shapes->strokeOverlay : nullptr, nullptr,
                                                       withColour ? &sourceImage : nullptr,
                                                       withColour ? &coverageImage : nullptr, LastPointProcessed);
    }
    TimeSinceLastGotDataFromOverlayWorkhorse.Start();
    return true;
}

// Picks what to show for the current state: the bare shape while the brush is being adjusted, the
// cursor alone outside a left-button drag, otherwise one of the two stroke previews. The tests run
// in that order and the early ones return, so no overlay is fetched while merely hovering.
void TVX_TouchupBrush::OnDraw(TVX_Mesh*, TVX_Viewport* viewport, float x, float y)
{
    TVX_ToolManager* tools = TVX_GetToolManager();
    if (tools && tools->BrushAdjustmentMode() != eBrushAdjustment_None) {
        DrawBrushShape(viewport, x, y, nullptr);
        return;
    }
    // In GLUT's numbering zero is both the left button and the pressed state, so passing this test
    // means the left button is down.
    if (lastButton != 0 || lastState != 0) {
        DrawBrushShapeEtc(viewport, x, y);
        return;
    }
    // A locked axis keeps the coordinate of the press, so the preview follows the constrained
    // stroke and not the raw pointer.
    if (lockMotionX) x = pressX;
    if (lockMotionY) y = pressY;
    if (DoDrawGenericOverlay()) {
        OnDrawGeneric(viewport, x, y);
        return;
    }
    DrawOverlayWithGLPixels(viewport, x, y);
    DrawBrushShapeEtc(viewport, x, y);
    if (CanDrawPath()) DrawPath(viewport, x, y, 0.0f, false, false, LastPointProcessed);
}

void TVX_TouchupBrush::OnDrawGeneric(TVX_Viewport* viewport, float x, float y)
{
    FetchOverlay(false);
    TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
    if (!shapes || !viewport) return;
    const TVX_ByteImage& overlay = shapes->strokeOverlay;
    if (overlay.width != viewport->ViewportWidth && overlay.height != viewport->ViewportHeight) return;
    if (KZMGL_HasCurrentContext()) {
        uint8_t colours[256][3];
        // One colour per possible overlay byte, so the selection colour is computed 256 times and
        // not once per pixel. Entry 51, for example, asks for the colour at 51 / 255 = 0.2.
        for (int j = 0; j < 256; ++j) {
            float rgb[3];
            TVX_Application::GetSelectionColor(rgb, j / 255.0f);
            for (int c = 0; c < 3; ++c) colours[j][c] = static_cast<uint8_t>(std::clamp(rgb[c], 0.0f, 1.0f) * 255.0f);
        }
        std::vector<TVX_PreviewPoint> points;
        TVX_ComputeGenericPreview(overlay.pixels.data(), overlay.width, overlay.height, colours, points);
        touchup_preview::PixelProjection(viewport->ViewportWidth, viewport->ViewportHeight);
        touchup_preview::DrawPoints(points, true);
        touchup_preview::RestoreProjection();
    }
    DrawBrushShapeEtc(viewport, x, y);
}

// Gathers views and settings without copying pixels, so the result is good only while the
// viewport's buffers and the brush's images stay put. The viewport must not be null; the caller
// has checked it.
TVX_BlendedPreviewInputs TVX_TouchupBrush::MakeBlendedPreviewInputs(TVX_Viewport* viewport)
{
    TVX_BlendedPreviewInputs in;
    unsigned char* unlit = nullptr;
    unsigned char* light = nullptr;
    viewport->GetRenderedPixelInfo(&in.width, &in.height, nullptr, &unlit, nullptr, &light);
    const TVX_RenderSetup* setup = viewport->RenderSetup;
    if (setup) {
        in.unlit = {unlit, setup->PixelColorImage.width, setup->PixelColorImage.height, setup->PixelColorImage.bytesPerPixel};
        in.light = {light, setup->PixelMaskImage.width, setup->PixelMaskImage.height, setup->PixelMaskImage.bytesPerPixel};
    }
    // Only a float depth buffer is handed on; with another type the depth fields keep their
    // defaults.
    if (TVX_DepthBuffer* depth = viewport->GetDepthBuffer(); depth && depth->GetType() == eDepthBufferType_Float) {
        in.depth = depth->GetData();
        in.depthWidth = depth->GetWidth();
        in.depthHeight = depth->GetHeight();
    }
    if (TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager()) {
        const TVX_ByteImage& overlay = shapes->strokeOverlay;
        in.overlay = {overlay.pixels.empty() ? nullptr : overlay.pixels.data(), overlay.width, overlay.height, 1};
    }
    in.source = touchup_preview::View(sourceImage);
    // Coverage from the workhorse takes precedence. When none has been fetched, the render setup's
    // output alpha stands in.
    if (coverageImage.HasPixels())
        in.coverage = touchup_preview::View(coverageImage);
    else if (setup)
        in.coverage = {setup->OutputAlphaImage.pixels.empty() ? nullptr : setup->OutputAlphaImage.pixels.data(),
                       setup->OutputAlphaImage.width, setup->OutputAlphaImage.height, setup->OutputAlphaImage.bytesPerPixel};
    in.grid = touchup_preview::View(GetBackroundGridOverlayPixels(viewport));
    float colour[4];
    GetBrushColor4(colour);
    // Scaled to a byte by truncation after clamping: an alpha of 0.5 gives 127.5 and is stored as
    // 127.
    in.alphaFactor = static_cast<uint8_t>(std::clamp(static_cast<int>(255.0f * colour[3]), 0, 255));
    in.strength = static_cast<uint8_t>(std::clamp(static_cast<int>(255.0f * GetStrength()), 0, 255));
    in.blend = GetBlendType();
    in.useBrushImage = UseBrushImage();
    // The blend type is tested first, so the scan over all meshes is paid for only when erasing.
    in.eraseMaskPresent = in.blend == TVX_BlendType_Erase && touchup_preview::AlphaMaskPresent();
    for (int c = 0; c < 3; ++c)
        in.secondary[c] = static_cast<uint8_t>(std::clamp(secondaryColor[c], 0.0f, 1.0f) * 255.0f);
    return in;
}

// Draws the stroke in its blended colours, or hands over to OnDrawGeneric() when there is no
// colour to blend. The overlay must match the rendered size before anything is fetched, as its
// pixels are paired with the rendered ones.
void TVX_TouchupBrush::DrawOverlayWithGLPixels(TVX_Viewport* viewport, float x, float y)
{
    if (!viewport) return;
    int w = 0, h = 0;
    viewport->GetRenderedPixelInfo(&w, &h, nullptr, nullptr, nullptr, nullptr);
    TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
    if (!shapes || shapes->strokeOverlay.width != w || shapes->strokeOverlay.height != h) {
        OS.DebugMessage("%s", "The overlay is not the same size as the viewport");
        return;
    }
    FetchOverlay(WorkhorseRequiresColorBlending());
    if (!sourceImage.HasPixels() || GetBlendType() == 2) {
        OnDrawGeneric(viewport, x, y);
        return;
    }
    std::vector<TVX_PreviewPoint> points;
    // Every input is checked against the rendered size before a byte is read.
    if (!TVX_ComputeBlendedPreview(MakeBlendedPreviewInputs(viewport), points)) return;
    if (!KZMGL_HasCurrentContext()) return;
    touchup_preview::PixelProjection(w, h);
    touchup_preview::DrawPoints(points, false);
    touchup_preview::RestoreProjection();
}

// Draws the brush tip's texture as a quad centred on the pointer, faded by the brush strength
// through the alpha of an otherwise white colour.
void TVX_TouchupBrush::DisplayBrushImage(TVX_Viewport* viewport, float x, float y)
{
    TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
    if (!viewport || !shapes || shapes->previewTexture == 0 || !KZMGL_HasCurrentContext()) return;
    const int px = static_cast<int>(viewport->UtoX(x)), py = static_cast<int>(viewport->VtoY(-y));
    // Integer halves keep the quad centred on a whole pixel; a tip 65 wide gives hw = 32 and a
    // quad 64 wide.
    const int hw = shapes->illustratedTip.width / 2, hh = shapes->illustratedTip.height / 2;
    touchup_preview::PixelProjection(viewport->ViewportWidth, viewport->ViewportHeight);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, shapes->previewTexture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1.0f, 1.0f, 1.0f, GetStrength());
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2i(px - hw, py - hh);
    glTexCoord2f(1, 0);
    glVertex2i(px + hw, py - hh);
    glTexCoord2f(1, 1);
    glVertex2i(px + hw, py + hh);
    glTexCoord2f(0, 1);
    glVertex2i(px - hw, py + hh);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    touchup_preview::RestoreProjection();
}

void TVX_TouchupBrush::DrawReferenceCrossHairs(TVX_Viewport* viewport, float x, float y, bool translucent)
{
    if (!viewport || !KZMGL_HasCurrentContext()) return;
    // The vertical arm is divided by the aspect: at 2 it is 0.025 against 0.05 for the horizontal
    // one. A zero aspect falls back to equal arms to avoid dividing by zero.
    const float e = viewport->Aspect != 0.0f ? 0.05f / viewport->Aspect : 0.05f;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    // Identity matrices mean x and y are taken as normalised device coordinates from -1 to 1, not
    // pixels. The pushes match the pops in RestoreProjection().
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const float alpha = translucent ? 0.5f : 1.0f;
    if (translucent) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    // A black cross three pixels wide goes down first and a white one of a single pixel on top, so
    // the dark rim keeps it visible on light and dark surfaces alike. Swapping the passes would
    // bury the white line.
    for (int pass = 0; pass < 2; ++pass) {
        glLineWidth(pass == 0 ? 3.0f : 1.0f);
        const float c = pass == 0 ? 0.0f : 1.0f;
        glColor4f(c, c, c, alpha);
        glBegin(GL_LINES);
        glVertex2f(x, y - e);
        glVertex2f(x, y + e);
        glVertex2f(x + 0.05f, y);
        glVertex2f(x - 0.05f, y);
        glEnd();
    }
    if (translucent) glDisable(GL_BLEND);
    touchup_preview::RestoreProjection();
}
