#include "tools/TVX_InstallToolServiceHooks.h"

#include <algorithm>

#include "app/TVX_AppHooks.h"
#include "app/TVX_Hub.h"
#include "app/TVX_WorkerManager.h"
#include "io/TVX_IOHooks.h"
#include "io/TVX_IOManager.h"
#include "mesh/TKZMImageMap.h"
#include "tools/TVX_BrushShapeManager.h"
#include "render/TVX_ViewportManager.h"
#include "tools/TVX_BrushTileManager.h"
#include "tools/TVX_SymmetryManager.h"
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

// The project's settings of the managers above the import/export manager,
// read from them; what no manager here owns (the navigation's origin)
// stays with the import/export manager's own record.
void GetHostSettings(TVX_ProjectHostSettings& s)
{
    if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) {
        s.ViewportConfiguration = static_cast<int32_t>(viewports->Configuration());
        std::copy(viewports->WireframeColor, viewports->WireframeColor + 3, s.WireframeColor);
    }
    if (TVX_ToolManager* tools = TVX_GetToolManager()) {
        s.MirrorX = tools->MirrorX;
        s.MirrorY = tools->MirrorY;
        s.ExtraSoftBrushStrokes = tools->ExtraSoftBrushStrokes;
    }
    if (TVX_BrushTileManager* tiles = TVX_GetBrushTileManager()) {
        s.TileRepeat = tiles->TileRepeat;
        s.TileBrushTexture = tiles->TileBrushTexture;
        s.FlipBrushTextureX = tiles->FlipBrushTextureX;
        s.FlipBrushTextureY = tiles->FlipBrushTextureY;
        s.AutoAlignTilingWithViewport = tiles->AutoAlignTilingWithViewport;
    }
    if (TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager()) {
        s.UseSymmetry = symmetry->UseSymmetry;
        s.FlipSymmetry = symmetry->FlipSymmetry;
    }
}

void SetHostSettings(const TVX_ProjectHostSettings& s)
{
    if (TVX_WorkerManager* hub = TVX_Hub())
        if (TVX_IOManager* io = hub->IOManager()) io->HostSettings = s;
    if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) {
        if (s.ViewportConfiguration >= eViewportConfig_Single && s.ViewportConfiguration <= eViewportConfig_MainAndColumn)
            viewports->SetConfiguration(static_cast<eViewportConfig>(s.ViewportConfiguration));
        std::copy(s.WireframeColor, s.WireframeColor + 3, viewports->WireframeColor);
    }
    if (TVX_ToolManager* tools = TVX_GetToolManager()) {
        tools->MirrorX = s.MirrorX;
        tools->MirrorY = s.MirrorY;
        tools->ExtraSoftBrushStrokes = s.ExtraSoftBrushStrokes;
    }
    if (TVX_BrushTileManager* tiles = TVX_GetBrushTileManager()) {
        tiles->TileRepeat = s.TileRepeat;
        tiles->TileBrushTexture = s.TileBrushTexture;
        tiles->FlipBrushTextureX = s.FlipBrushTextureX;
        tiles->FlipBrushTextureY = s.FlipBrushTextureY;
        tiles->AutoAlignTilingWithViewport = s.AutoAlignTilingWithViewport;
    }
    if (TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager()) {
        symmetry->UseSymmetry = s.UseSymmetry;
        symmetry->FlipSymmetry = s.FlipSymmetry;
    }
}

}  // namespace

void TVX_InstallToolServiceHooks()
{
    TVX_AssignBeforeDeform([](const char* message, bool unused, bool currentMeshOnly) {
        if (TVX_ToolManager* tools = TVX_GetToolManager()) tools->BeforeDeform(message, unused, currentMeshOnly);
    });
    TVX_AssignBrushPictures(TakeBrushImage, TakeBrushShape);
    TVX_AssignProjectHostSettings(GetHostSettings, SetHostSettings);
    TVX_ProjectViewportCalls calls;
    calls.initializeViewports = [] {
        if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) viewports->InitializeViewports();
    };
    calls.setCurrentViewport = [](int index) {
        if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) viewports->SetCurrentViewportIndex(index);
    };
    calls.onBackgroundChanged = [] {
        if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) viewports->OnBackgroundChanged();
    };
    calls.onFinishedNavigating = [](bool autoDepth) {
        if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) viewports->OnFinishedNavigating(autoDepth);
    };
    calls.onSymmetrySettingsChanged = [](bool invalidate) {
        if (TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager()) symmetry->OnSymmetrySettingsChanged(invalidate);
    };
    TVX_AssignProjectViewportCalls(calls);
}
