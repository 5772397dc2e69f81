/*
 * Paints from a point of the view that the user marks. A press with ALT held stores the reference
 * point, the first plain press after it fixes the offset from cursor to reference, and plain
 * presses go on to the base brush as strokes. The same offset shifts the unlit render into the
 * preview image and places the cross hairs. The reference and its flags are globals, shared by all
 * instances.
 */
#include "paint/TVX_PaintBrushes.h"

#include <algorithm>

#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "paint/TVX_BlendDispatch.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/TVX_CommandIds.h"
#include "tools/TVX_Parameter.h"

bool CloneRefPointSet = false;
float CloneReferenceU = 0.0f, CloneReferenceV = 0.0f;
// Raised by the first plain press after a reference is set and lowered by the next ALT press;
// strokes in between share one offset.
bool CloneOffsetDetermined = false;
bool CloneRefPointSetInThisMouseAction = false;

namespace clone_brush {

constexpr int kCloneBlend = 44;
// ALT alone at the previous idle call (one for the program, as the state is).
bool altAloneAtLastIdle = false;

bool AltAloneNow()
{
    return OS.IsAltHeldRightNow() && !OS.IsShiftHeldRightNow() && !OS.IsCtrlHeldRightNow();
}

}  // namespace clone_brush

TVX_CloneBrush::TVX_CloneBrush()
{
    SetName("%s", Lang.GetText(411));
    SetHint("%s", Lang.GetText(412));
    SetBlendType(clone_brush::kCloneBlend);
    iconImage = TVX_GL_GetTextureFromList("Clone");
}

void TVX_CloneBrush::UpdateParameters()
{
    // The base call comes first because the list it leaves is then edited by key: a callback's or
    // a field's address. Without the type list, the id set in the constructor stays.
    TVX_TouchupBrush::UpdateParameters();
    DeleteParameter(reinterpret_cast<const void*>(&TVX_BlendType_ListFunc));
    DeleteParameter(&ProjectionMultiplier);
    AddPercentParameter(Lang.GetText(1651), Lang.GetText(1652), &ProjectionMultiplier, 1.0f, 10.0f);
}

bool TVX_CloneBrush::DoDrawCrosshairs() { return OS.IsAltHeldRightNow() || CloneOffsetDetermined; }

TVX_PaintImageView TVX_CloneBrush::GetStrokeSourceImage() { return GetTouchupRendererImage(); }

void TVX_CloneBrush::OnRenderCurrentViewport(TVX_Viewport* viewport)
{
    TVX_TouchupBrush::OnRenderCurrentViewport(viewport);
    GenerateCloneImage();
}

bool TVX_CloneBrush::OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y)
{
    if (state == 0) {
        CloneRefPointSetInThisMouseAction = false;
        if (OS.IsAltHeld()) {
            CloneReferenceU = x;
            CloneReferenceV = y;
            CloneRefPointSet = true;
            CloneOffsetDetermined = false;
            OS.DebugMessage("Reference point is {%.3f, %.3f}", x, y);
            CloneRefPointSetInThisMouseAction = true;
            return false;
        }
        if (!CloneRefPointSet) {
            OS.WarningMessageNoRepeat("%s", Lang.GetText(410));
            return false;
        }
        // Measured once per reference: reference (0.25, 0.5) and a press at (-0.25, 0.0) give
        // (0.5, 0.5), which later presses keep.
        if (!CloneOffsetDetermined) {
            brushImageOffset[0] = CloneReferenceU - x;
            brushImageOffset[1] = CloneReferenceV - y;
            OS.DebugMessage("Offset is {%.3f, %.3f}", brushImageOffset[0], brushImageOffset[1]);
            CloneOffsetDetermined = true;
        }
        return TVX_TouchupBrush::OnMouse(mesh, viewport, button, state, x, y);
    }
    // The base brush didn't get the press of this action, so this event is withheld as well.
    if (state == 1 && CloneRefPointSetInThisMouseAction) return false;
    return TVX_TouchupBrush::OnMouse(mesh, viewport, button, state, x, y);
}

void TVX_CloneBrush::GenerateCloneImage()
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    TVX_Viewport* viewport = viewports ? viewports->CurrentViewport() : nullptr;
    // The preview source is indexed by the render's own size, which is the
    // viewport's only until the viewport is resized.
    const TVX_PaintImageView unlit = TVX_ViewportRender(viewport, true);
    const int w = unlit.width, h = unlit.height;
    sourceImage.Resize(w, h, 4);
    // The clamps and remainders below need a width and height of at least 1.
    if (!unlit.pixels || unlit.bytesPerPixel < 3 || w <= 0 || h <= 0) return;
    // Halving makes the offset a fraction of the image, and a negative one wraps. At width 800,
    // -0.5 becomes -0.25, then 0.75, so dx is 600 and column 300 reads column 100.
    float ox = brushImageOffset[0] * 0.5f, oy = brushImageOffset[1] * 0.5f;
    if (ox < 0.0f) ox += 1.0f;
    if (oy < 0.0f) oy += 1.0f;
    // A tiny negative fraction plus 1 can round to 1.0, which would give w; the clamp holds it at
    // w - 1.
    const int dx = std::clamp(static_cast<int>(w * ox), 0, w - 1);
    const int dy = std::clamp(static_cast<int>(h * oy), 0, h - 1);
    OS.DebugMessage("Offset = %d,%d, %.3f, %.3f", dx, dy, ox, oy);
    int dw = 0, dh = 0;
    const float* depth = TVX_ViewportRenderDepth(viewport, dw, dh);
    // Depth is indexed by colour positions, so another size can't be used; the preview is then
    // fully transparent.
    if (dw != w || dh != h) depth = nullptr;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const int cs = (c + dx) % w, rs = (r + dy) % h;
            const size_t from = static_cast<size_t>(rs) * w + cs, at = static_cast<size_t>(r) * w + c;
            uint8_t* out = sourceImage.At(c, r);
            std::copy(unlit.pixels + from * unlit.bytesPerPixel, unlit.pixels + from * unlit.bytesPerPixel + 3, out);
            // Opaque only where both this pixel and the one copied have non-zero depth.
            out[3] = depth && depth[at] != 0.0f && depth[from] != 0.0f ? 255 : 0;
        }
}

bool TVX_CloneBrush::OnIdle(TVX_Mesh* mesh, TVX_Viewport* viewport)
{
    if (!TVX_TouchupBrush::OnIdle(mesh, viewport)) return false;
    const bool altAlone = clone_brush::AltAloneNow();
    // Acts on the change alone, so holding ALT doesn't queue a redraw on every idle call.
    if (altAlone != clone_brush::altAloneAtLastIdle) {
        if (altAlone) OS.PrintMessageNoRepeat("%s", Lang.GetText(410));
        KZMEvents_PushEvent(TVX_ToolCommand_RedrawAllViewports);
    }
    clone_brush::altAloneAtLastIdle = altAlone;
    return true;
}

void TVX_CloneBrush::DrawBrushShapeEtc(TVX_Viewport* viewport, float x, float y)
{
    const bool altAlone = clone_brush::AltAloneNow();
    float markerX = x, markerY = y;
    bool style = false;
    // With an offset the marker shows the source point: cursor (0.1, 0.2) and offset (0.5, 0.25)
    // give (0.6, 0.45).
    if (!altAlone && CloneOffsetDetermined) {
        markerX = x + brushImageOffset[0];
        markerY = y + brushImageOffset[1];
        style = true;
    }
    if (DoDrawCrosshairs()) DrawReferenceCrossHairs(viewport, markerX, markerY, style);
    if (CanDisplayBrushImage()) DisplayBrushImage(viewport, x, y);
    if (!altAlone) DrawBrushShape(viewport, x, y, nullptr);
}
