/*
 * Lets the application core and the import/export manager reach managers that sit above them.
 * Loaded brush pictures are copied into the brush-tile and brush-shape managers, and project
 * settings travel through one record that is either filled from the live managers or applied to
 * them. The import/export manager keeps its own copy of that record, which serves as the base for
 * each read, so values that no manager here holds survive. The remaining hooks forward single
 * calls and do nothing when their manager is absent.
 */
#include "tools/TVX_InstallToolServiceHooks.h"

#include <algorithm>

#include "app/TVX_AppHooks.h"
#include "app/TVX_Hub.h"
#include "app/TVX_WorkerManager.h"
#include "io/TVX_IOHooks.h"
#include "io/TVX_IOManager.h"
#include "mesh/TKZMImageMap.h"
#include "render/TVX_NavigationManager.h"
#include "render/TVX_ViewportManager.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/TVX_ToolManager.h"

namespace {

// The brush image the import/export manager loaded (null: none) becomes the
// brush-tile manager's, with its derived versions.
void TakeBrushImage(TKZMImageMap* image, float aspect)
{
    // Without a brush-tile manager the whole call is dropped, including the overlay refresh at the
    // end.
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    if (!tiles) return;
    // The aspect is stored even when no picture follows, so it changes together with the flag
    // below.
    tiles->BrushTextureAspect = aspect;
    // A picture with a zero side is treated like null: the flag is cleared and BrushImage is left
    // untouched.
    if (image && image->GetWidth() > 0 && image->GetHeight() > 0) {
        tiles->BrushImage.DeleteThumbnails();
        // The copy has to come before the two Create calls, which derive their versions from
        // BrushImage; the other way round they would show the previous picture.
        tiles->BrushImage.Copy(image);
        tiles->HasBrushImage = true;
        tiles->CreateColorizedBrushImage();
        tiles->CreateCheckeredBrushImage();
    } else {
        tiles->HasBrushImage = false;
    }
    // Runs for a new picture and for a removed one, since the overlay can be out of date in both
    // cases.
    if (TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager()) shapes->InvalidateOverlay();
}

// The shape and its outline mask become the brush-shape manager's shape and
// filled simplification.
void TakeBrushShape(TKZMImageMap& shape, TKZMImageMap& outline)
{
    TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
    const int width = shape.GetWidth(), height = shape.GetHeight();
    // Only a shape of one byte per pixel is accepted; any other depth leaves grey null. All checks
    // come before SetBrushShape, so a rejected shape leaves the current one in place.
    const unsigned char* grey = shape.GetBytesPerPixel() == 1 ? shape.GetPixels() : nullptr;
    if (!shapes || !grey || width <= 0 || height <= 0) return;
    shapes->SetBrushShape(grey, width, height);
    const unsigned char* mask = outline.GetPixels();
    // The mask must match the shape exactly because width x height bytes are read from it. For a
    // 64 x 64 shape that is 4096 bytes, while a 32 x 32 mask holds only 1024. A mask that does not
    // fit is ignored and the shape itself stays set.
    if (mask && outline.GetWidth() == width && outline.GetHeight() == height && outline.GetBytesPerPixel() == 1)
        std::copy(mask, mask + static_cast<size_t>(width) * height, shapes->simplifiedShape.pixels.begin());
}

// The project's settings of the managers above the import/export manager:
// read from them into the record, or written from the record into them.
void ExchangeHostSettings(TVX_ProjectHostSettings& s, bool read)
{
    // One line per setting serves both directions, so reading and writing cannot drift apart. With
    // read true and a live MirrorX of true the record becomes true; with read false the record's
    // value overwrites the live one. When a manager is absent its fields in the record keep what
    // they held.
    auto sync = [read](auto& field, auto& live) {
        if (read)
            field = live;
        else
            live = field;
    };
    if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) {
        // The configuration goes through a getter and a setter, so sync cannot handle it. On
        // writing, a number outside the enum's range is ignored and the present layout stays.
        if (read)
            s.ViewportConfiguration = static_cast<int32_t>(viewports->Configuration());
        else if (s.ViewportConfiguration >= eViewportConfig_Single && s.ViewportConfiguration <= eViewportConfig_MainAndColumn)
            viewports->SetConfiguration(static_cast<eViewportConfig>(s.ViewportConfiguration));
        for (int c = 0; c < 3; ++c) sync(s.WireframeColor[c], viewports->WireframeColor[c]);
    }
    if (TVX_ToolManager* tools = TVX_GetToolManager()) {
        sync(s.MirrorX, tools->MirrorX);
        sync(s.MirrorY, tools->MirrorY);
        sync(s.ExtraSoftBrushStrokes, tools->ExtraSoftBrushStrokes);
    }
    if (TVX_BrushTileManager* tiles = TVX_GetBrushTileManager()) {
        sync(s.TileRepeat, tiles->TileRepeat);
        sync(s.TileBrushTexture, tiles->TileBrushTexture);
        sync(s.FlipBrushTextureX, tiles->FlipBrushTextureX);
        sync(s.FlipBrushTextureY, tiles->FlipBrushTextureY);
        sync(s.AutoAlignTilingWithViewport, tiles->AutoAlignTilingWithViewport);
    }
    if (TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager()) {
        // These are plain assignments and notify nobody; the symmetry manager hears of the change
        // through the separate onSymmetrySettingsChanged call.
        sync(s.UseSymmetry, symmetry->UseSymmetry);
        sync(s.FlipSymmetry, symmetry->FlipSymmetry);
    }
}

// What no manager here owns (the navigation's origin) stays with the
// import/export manager's own record, which therefore takes every value.
void SetHostSettings(const TVX_ProjectHostSettings& s)
{
    if (TVX_WorkerManager* hub = TVX_Hub())
        if (TVX_IOManager* io = hub->IOManager()) io->HostSettings = s;
    // ExchangeHostSettings takes a changeable record because it also reads; with read false it
    // only copies out of it, so the local copy serves to keep s const.
    TVX_ProjectHostSettings copy = s;
    ExchangeHostSettings(copy, false);
}

}  // namespace

void TVX_InstallToolServiceHooks()
{
    TVX_AssignBeforeDeform([](const char* message, bool unused, bool currentMeshOnly) {
        if (TVX_ToolManager* tools = TVX_GetToolManager()) tools->BeforeDeform(message, unused, currentMeshOnly);
    });
    TVX_AssignBrushPictures(TakeBrushImage, TakeBrushShape);
    // Read from the import/export manager's record first: it alone keeps the
    // values no manager here owns (the navigation's origin).
    TVX_AssignProjectHostSettings(
        [](TVX_ProjectHostSettings& s) {
            // The stored record is the base and the live values are laid over it. In the reverse
            // order an older stored MirrorX would replace the one the user has now. Without an
            // import/export manager s keeps the caller's values as the base.
            if (TVX_WorkerManager* hub = TVX_Hub())
                if (TVX_IOManager* io = hub->IOManager()) s = io->HostSettings;
            ExchangeHostSettings(s, true);
        },
        SetHostSettings);
    // The table is filled completely before it is handed over at the end, so a new entry belongs
    // above that last call.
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
    // Unlike the entries above, this one goes to the navigation manager, which can be absent
    // independently of the viewport manager.
    calls.cleanNavigationStacks = [] {
        if (TVX_NavigationManager* navigation = TVX_GetNavigationManager()) navigation->CleanUndoAndRedoStacks();
    };
    calls.onSymmetrySettingsChanged = [](bool invalidate) {
        if (TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager()) symmetry->OnSymmetrySettingsChanged(invalidate);
    };
    TVX_AssignProjectViewportCalls(calls);
}
