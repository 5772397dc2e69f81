#include "tools/TVX_InstallToolServiceHooks.h"

#include <algorithm>

#include "app/TVX_AppHooks.h"
#include "io/TVX_IOHooks.h"
#include "mesh/TKZMImageMap.h"
#include "tools/TVX_BrushShapeManager.h"
#include "tools/TVX_BrushTileManager.h"
#include "tools/TVX_ToolManager.h"

namespace {

// The brush image the import/export manager loaded (null: none) becomes the
// brush-tile manager's, with its derived versions.
void TakeBrushImage(TKZMImageMap* image, float aspect)
{
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    if (!tiles) return;
    tiles->BrushTextureAspect = aspect;
    if (image && image->GetWidth() > 0 && image->GetHeight() > 0) {
        tiles->BrushImage.DeleteThumbnails();
        tiles->BrushImage.Copy(image);
        tiles->HasBrushImage = true;
        tiles->CreateColorizedBrushImage();
        tiles->CreateCheckeredBrushImage();
    } else {
        tiles->HasBrushImage = false;
    }
    if (TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager()) shapes->InvalidateOverlay();
}

// The shape and its outline mask become the brush-shape manager's shape and
// filled simplification.
void TakeBrushShape(TKZMImageMap& shape, TKZMImageMap& outline)
{
    TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
    const int width = shape.GetWidth(), height = shape.GetHeight();
    const unsigned char* grey = shape.GetBytesPerPixel() == 1 ? shape.GetPixels() : nullptr;
    if (!shapes || !grey || width <= 0 || height <= 0) return;
    shapes->SetBrushShape(grey, width, height);
    const unsigned char* mask = outline.GetPixels();
    if (mask && outline.GetWidth() == width && outline.GetHeight() == height && outline.GetBytesPerPixel() == 1)
        std::copy(mask, mask + static_cast<size_t>(width) * height, shapes->simplifiedShape.pixels.begin());
}

}  // namespace

void TVX_InstallToolServiceHooks()
{
    TVX_AssignBeforeDeform([](const char* message, bool unused, bool currentMeshOnly) {
        if (TVX_ToolManager* tools = TVX_GetToolManager()) tools->BeforeDeform(message, unused, currentMeshOnly);
    });
    TVX_AssignBrushPictures(TakeBrushImage, TakeBrushShape);
}
