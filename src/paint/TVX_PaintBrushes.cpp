/*
 * Gives the paint brushes access to a viewport's last render and its depth values, and creates the
 * paint tools by class name. Both render helpers report a missing render through an empty result
 * instead of failing, so callers check that first.
 */
#include "paint/TVX_PaintBrushes.h"

#include <cstring>

#include "render/raster/TVX_DepthBuffer.h"
#include "render/raster/TVX_RenderSetup.h"
#include "render/raster/TVX_Viewport.h"

TVX_PaintImageView TVX_ViewportRender(TVX_Viewport* viewport, bool unlit)
{
    TVX_RenderSetup* setup = viewport ? viewport->RenderSetup : nullptr;
    if (!setup) return {};
    TVX_RenderImage& image = unlit ? setup->PixelColorImage : setup->ColorImage;
    if (image.pixels.empty()) return {};
    // Passes on a pointer to the render setup's own pixels, so it must not be used after that
    // image is resized or freed.
    return {image.pixels.data(), image.width, image.height, image.bytesPerPixel};
}

const float* TVX_ViewportRenderDepth(TVX_Viewport* viewport, int& width, int& height)
{
    // The sizes are zeroed before any check, so a null result always comes with 0 x 0.
    width = height = 0;
    TVX_DepthBuffer* depth = viewport ? viewport->GetDepthBuffer() : nullptr;
    if (!depth || depth->GetType() != eDepthBufferType_Float || depth->GetByteCount() == 0) return nullptr;
    width = depth->GetWidth();
    height = depth->GetHeight();
    return depth->GetDataFloat();
}

TVX_Tool* TVX_CreatePaintBrush(const char* className)
{
    // Must come before the std::string below, which cannot be built from null.
    if (!className) return nullptr;
    // The colour brush and eraser factory is asked first; its null means the name is not one of
    // its own, and the search goes on here.
    if (TVX_Tool* tool = TVX_CreateColorOrEraserBrush(className)) return tool;
    const std::string name = className;
    if (name == "TVX_ColorGrabberBrush") return new TVX_ColorGrabberBrush;
    if (name == "TVX_TextureGrabberBrush") return new TVX_TextureGrabberBrush;
    if (name == "TVX_FloodFillBrush") return new TVX_FloodFillBrush;
    if (name == "TVX_ConnectedLineBrush") return new TVX_ConnectedLineBrush;
    if (name == "TVX_CombinedGeometryBrush") return new TVX_CombinedGeometryBrush;
    if (name == "TVX_BleedBrush") return new TVX_BleedBrush;
    if (name == "TVX_ColorCorrectionBrush") return new TVX_ColorCorrectionBrush;
    if (name == "TVX_LightAdjustBrush") return new TVX_LightAdjustBrush;
    if (name == "TVX_TouchupEtcBrush") return new TVX_TouchupEtcBrush;
    if (name == "TVX_RetouchBrush") return new TVX_RetouchBrush;
    if (name == "TVX_CloneBrush") return new TVX_CloneBrush;
    if (name == "TVX_ProjectionBrush") return new TVX_ProjectionBrush;
    return nullptr;
}
