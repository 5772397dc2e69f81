// The touch-up brush's paint application: the stroke record built from the
// brush and its press snapshot, then the paint application over the mesh.
#include <cmath>
#include <cstring>

#include "app/TVX_Hub.h"
#include "app/undo/TVX_Undo.h"
#include "app/undo/TVX_UndoManager.h"
#include "core/KZMRandom.h"
#include "mesh/TKZMImageMap.h"
#include "paint/TVX_PaintApplication.h"
#include "paint/TVX_PaintBrushes.h"
#include "paint/TVX_TouchupBrush.h"
#include "render/raster/TVX_DepthBuffer.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_PolygonCuller.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/TVX_ToolManager.h"

namespace touchup_paint_application {

// The stroke's paint record: the current one, or one the tool manager opens.
TVX_Undo_Node_Paint* CurrentPaintUndo(TVX_TouchupBrush& brush)
{
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_UndoManager* undo = hub ? hub->UndoManager() : nullptr;
    if (!undo) return nullptr;
    TVX_Undo_Node_Paint* record = undo->GetCurrentPaintUndoNode();
    if (!record) {
        if (TVX_ToolManager* tools = hub->ToolManager()) tools->BeforePaint(brush.GetName());
        record = undo->GetCurrentPaintUndoNode();
    }
    brush.currentPaintUndo = undo->PeekLastUndoNode();
    return record;
}

bool ApplyTouchupStroke(TVX_TouchupBrush& brush, TVX_Mesh* mesh, TVX_Viewport* viewport)
{
    TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
    if (!mesh || !shapes || shapes->strokeOverlay.pixels.empty()) return false;
    TVX_PaintStroke stroke;
    stroke.overlay = shapes->strokeOverlay.pixels.data();
    stroke.overlayWidth = shapes->strokeOverlay.width;
    stroke.overlayHeight = shapes->strokeOverlay.height;
    // Where the stroke lands and how the brush image tiles are the painting
    // viewport's, as they were at the press.
    std::memcpy(stroke.viewMatrix, brush.pressSnapshot.combinedMatrix, sizeof stroke.viewMatrix);
    stroke.tiling = &brush.pressSnapshot.tiling;
    TVX_Viewport* painting = brush.pressSnapshot.viewport ? brush.pressSnapshot.viewport : viewport;
    // The stroke's source (a colour-blending stroke's stamped, screen-sized
    // image; else the brush image or the touch-up render the blend reads),
    // whether or not a brush image is loaded: the clone and blur blends read
    // the render, which needs none. Sources reach the members as four bytes
    // per pixel; another layout takes no part rather than being misread.
    if (const TVX_PaintImageView image = brush.GetStrokeSourceImage(); image.pixels && image.bytesPerPixel == 4) {
        stroke.brushImage = image.pixels;
        stroke.brushImageWidth = image.width;
        stroke.brushImageHeight = image.height;
    }
    stroke.brushImageOffset[0] = brush.brushImageOffset[0];
    stroke.brushImageOffset[1] = brush.brushImageOffset[1];
    brush.GetBrushColor4(stroke.color);
    stroke.blendType = brush.GetBlendType();
    stroke.context.strength = brush.GetStrength();
    if (TVX_ToolManager* tools = TVX_Hub() ? TVX_Hub()->ToolManager() : nullptr)
        stroke.context.lockAlphaMask = tools->LockAlphaMask;
    stroke.context.saturationCutoff = SaturationLowcutoff;
    // The single blends' settings the adjustment brushes edit.
    stroke.context.edgeThickness = EdgeEnhanceThickness;
    stroke.context.neutralizeLightness = neutralizeLightness;
    stroke.context.neutralizeSampleRadius = neutralizeSampleRadius;
    for (int c = 0; c < 3; ++c) {
        if (brush.primaryColor) stroke.context.primaryColor[c] = brush.primaryColor[c];
        if (brush.secondaryColor) stroke.context.secondaryColor[c] = brush.secondaryColor[c];
    }
    // Drawn here, on this thread's generator: the noise of a stroke depends
    // on it alone, not on how many paint threads share the stroke.
    stroke.context.randomSeed = KZMrandom(100000) + 100000;
    // Per-pixel culling: the viewport's depth test with the brush's hardness.
    if (brush.GetEffectiveCullingMethod() == TCullingMethod_PerPixel && painting)
        if (TVX_DepthBuffer* depth = painting->GetDepthBuffer(); depth && depth->GetType() == eDepthBufferType_Float) {
            stroke.depth = depth->GetDataFloat();
            stroke.depthWidth = depth->GetWidth();
            stroke.depthHeight = depth->GetHeight();
            const float h = std::fmin(std::fmax(brush.GetHardness(), 0.0f), 1.0f);
            stroke.depthSharpness = 1.0f / (1.0001f - h * h);
            TVX_CullingManager* culling = TVX_GetCullingManager();
            stroke.depthOffsetRoot = culling ? std::sqrt(culling->PerPixelPrecision()) : 1.0f;
        }
    TVX_Undo_Node_Paint* undo = CurrentPaintUndo(brush);
    // The second pass paints the brush's own stamp of the stroke's last point.
    if (brush.highResolutionPass) return brush.ApplyHighResolutionStamp(mesh, painting, stroke, undo);
    return TVX_ApplyPaint(brush, mesh, painting, stroke, undo);
}

}  // namespace touchup_paint_application

void TVX_InstallTouchupPaintApplication()
{
    TVX_TouchupBrush::paintApplication = &touchup_paint_application::ApplyTouchupStroke;
}
