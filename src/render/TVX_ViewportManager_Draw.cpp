// Drawing a viewport: the cache decision, the view and back end of each
// drawing, and keeping the viewports' matrices in step with changes.
#include "core/gl/KZMglut.h"
#include "render/TVX_RenderHooks.h"
#include "render/TVX_Renderer4.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Layer.h"

namespace viewport_draw {

// A flashed selection or display-group colouring stays this long, in seconds.
constexpr double kFlashSeconds = 0.5;

}  // namespace viewport_draw

// Tries the cached picture first, then settles view, back end and flags in the viewport's setup,
// renders, and may grab the result as the new cache. Later steps override earlier ones, so their
// order matters. With noCache the result is not stored, but a valid cached picture is still shown.
void TVX_ViewportManager::DrawViewport(TVX_Viewport* viewport, bool noCache)
{
    if (!viewport || !viewport->RenderSetup) return;
    lastDecision = DrawDecision{};
    const TVX_ToolState tools = TVX_Render_GetToolState();
    // Busy frames neither read nor fill the cache, since the scene may differ on every one of
    // them.
    const bool busy = tools.deforming || tools.selecting || IsNavigating;

    // 1. An unchanged viewport shows its cached picture.
    bool cacheResult = false;
    if (!busy) {
        if (viewport->RenderedSceneStatus == 0 && viewport->IsCachedViewportValid()) {
            viewport->DrawCachedViewport();
            lastDecision.fromCache = true;
            return;
        }
        cacheResult = true;
    }

    // 2. Effective display options.
    TVX_Viewport* mainViewport = Viewport(0);
    // A deferring viewport takes both layer flags and display mode from the main viewport, but
    // keeps its own camera.
    const bool deferToMain = viewport->GetLayer()->HasFlag(TVX_Layer_UseViewportDefault);
    const unsigned int flags = deferToMain ? mainViewport->GetLayer()->flags : viewport->GetLayer()->flags;
    const int displayMode = deferToMain ? mainViewport->DisplayMode : viewport->DisplayMode;

    // 3. The setup of this drawing.
    TVX_Renderer4 renderer;
    TVX_RenderSetup& setup = *viewport->RenderSetup;
    // The setup is kept between drawings, so the defaults are loaded before the settings of this
    // one are laid over them.
    setup.InitializeDefaults(viewport);
    setup.ShadeSelection = true;
    setup.ShowMissingMapPatterns = true;
    // This choice stands for views that set no back end below, such as hot selection, material
    // colours and shiny grey.
    setup.RenderType = TVX_RenderSetup::GetRecommendedRenderingType();
    setup.View = TVX_View_ShinyGrey;
    setup.DrawBackgroundWithGL = true;
    // While the mesh changes from frame to frame, a compiled list would be out of date at once.
    if (tools.deforming && tools.currentIsDeformer) setup.CompileDisplayLists = false;

    // 4. to 8. The view and the back end.
    int special = (tools.selecting || FlashSelection) ? eSpecialDisplayMode_HotSelection : SpecialDisplayMode;
    bool compareWithMain = true;
    // Quick render belongs to the main viewport; the others fall back to their own mode. The
    // comparison with the main viewport is then skipped, as that one is not showing its normal
    // mode.
    if (special == eSpecialDisplayMode_QuickRender && viewport != mainViewport) {
        special = eSpecialDisplayMode_None;
        compareWithMain = false;
    }
    // Without an image the mode cannot be shown, so it is switched off for good, which also marks
    // the shown viewports with status 2. The mode is then worked out again, because selecting or
    // flashing still outranks it.
    if (special == eSpecialDisplayMode_BrushTile && !TVX_Render_HasBrushImage()) {
        TVX_Render_ClearBrushImageFlag();
        SetSpecialDisplayMode(eSpecialDisplayMode_None);
        special = (tools.selecting || FlashSelection) ? eSpecialDisplayMode_HotSelection : SpecialDisplayMode;
    }
    // Busy frames go through OpenGL for speed; a tool that needs OpenGL
    // drawing gets it for every frame.
    const int softwareUnlessBusy = busy || tools.hardwareRendering ? TVX_RenderType_OpenGL : TVX_RenderType_Software;
    switch (special) {
    case eSpecialDisplayMode_BrushTile:
        setup.View = TVX_View_BrushTile;
        setup.RenderType = softwareUnlessBusy;
        break;
    case eSpecialDisplayMode_HotSelection:
        setup.View = TVX_View_HotSelection;
        break;
    case eSpecialDisplayMode_QuickRender:
        setup.View = TVX_View_QuickRender;
        setup.UseDisplayLists = false;
        break;
    case eSpecialDisplayMode_ResolutionVisualizer:
        setup.View = TVX_View_ResolutionVisualizer;
        setup.RenderType = softwareUnlessBusy;
        break;
    default:
        if (compareWithMain && viewport != mainViewport) {
            // Display lists are shared: only a viewport that shows what the
            // main viewport shows may use them.
            if (viewport->DisplayMode != mainViewport->DisplayMode) setup.UseDisplayLists = false;
            // A deferring viewport uses the main layer's flags anyway, so only one with flags of
            // its own needs this test.
            if (!deferToMain && viewport->GetLayer()->flags != mainViewport->GetLayer()->flags)
                setup.UseDisplayLists = false;
        }
        // The flash comes before the viewport's mode; a viewport already in mode 1 needs none and
        // goes on to the branches below.
        if (FlashLayerColors && viewport->DisplayMode != 1) {
            setup.UseDisplayLists = false;
            setup.View = TVX_View_DisplayGroupColors;
        } else if (displayMode == 1) {
            setup.View = TVX_View_DisplayGroupColors;
        } else if (displayMode == 2) {
            setup.View = TVX_View_MaterialColors;
        } else if (displayMode == 3) {
            setup.View = TVX_View_CurrentMapChannel;
            setup.RenderType = softwareUnlessBusy;
            TVX_Render_ResolveMapLayers();
        } else {
            setup.View = TVX_View_ShinyGrey;
        }
        break;
    }

    // 9. A partial change redraws the changed nodes over the last image.
    if (viewport->RenderedSceneStatus == 1) {
        setup.RenderFlags |= TVX_Render_ChangedNodesOnly;
        const int frame = TVX_Render_FrameCounter();
        bool othersDrawn = true;
        // The changed marks may be cleared only by the last shown viewport of a frame, or the rest
        // would miss those nodes. In frame 12 with 0 and 1 shown, 0 finds stamp 11 on viewport 1
        // and leaves the marks; 1 then finds stamp 12 on viewport 0 and clears them.
        for (const auto& other : Viewports)
            if (other.get() != viewport && other->Shown && other->DrawStamp < frame) othersDrawn = false;
        if (othersDrawn) setup.RenderFlags |= TVX_Render_ClearChangedFlags;
    }
    // 10. to 15.
    if (setup.RenderType == TVX_RenderType_Software) {
        setup.KeepPixelInfo = true;
        setup.SplitOutput = true;
    }
    setup.UseLighting = (flags & TVX_Layer_UseLighting) != 0;
    setup.FlatShading = (flags & TVX_Layer_Smooth) == 0;
    setup.Filter = (flags & TVX_Layer_Filter) != 0;
    if (FlashSelection || FlashLayerColors || special == eSpecialDisplayMode_BrushTile) setup.UseDisplayLists = false;
    viewport->DrawStamp = TVX_Render_FrameCounter();
    // Placed after the partial-change step so that it can take ChangedNodesOnly back out: a quick
    // render draws the whole image, through OpenGL.
    if (setup.View == TVX_View_QuickRender) {
        setup.RenderType = TVX_RenderType_OpenGL;
        setup.RenderSubDs = false;
        setup.UseDisplayLists = false;
        setup.RenderFlags &= ~TVX_Render_ChangedNodesOnly;
    }
    const TVX_Layer* overlayLayer = setup.Viewport.GetLayer()->HasFlag(TVX_Layer_UseViewportDefault)
                                        ? mainViewport->GetLayer()
                                        : setup.Viewport.GetLayer();
    setup.WireFrameOverlay = overlayLayer->HasFlag(TVX_Layer_WireFrameOverlay);
    setup.VertexOverlay = overlayLayer->HasFlag(TVX_Layer_VertexOverlay);

    lastDecision.view = setup.View;
    lastDecision.renderType = setup.RenderType;
    lastDecision.useDisplayLists = setup.UseDisplayLists;
    lastDecision.renderFlags = setup.RenderFlags;

    // 16. to 18.
    renderer.RenderImage(&setup);
    // The software image has to be complete before it is copied to the viewport or the frame is
    // grabbed.
    renderer.WaitForCompletion();
    if (setup.RenderType == TVX_RenderType_Software) renderer.DrawRenderedImageToViewport(&setup);
    // The status is cleared only along with a stored cache. After a busy or noCache drawing a
    // nonzero status remains, so OnIdle keeps asking for redraws until a normal frame is cached.
    if (cacheResult && !noCache) {
        viewport->OnCacheViewport();
        viewport->ClearRenderedSceneStatus();
        lastDecision.cached = true;
    }
}

// Status 2 leads to a full drawing, whereas status 1 redraws changed nodes only. The view volume
// planes come last because they depend on the matrices that SetupMatrix has just rebuilt from the
// objects' box.
void TVX_ViewportManager::OnSingleViewportChanged(TVX_Viewport* viewport)
{
    if (!viewport) return;
    viewport->SetRenderedSceneStatus(2);
    viewport->InvalidateCachedViewport();
    viewport->ClearRenderedPixels();
    TVX_Render_InvalidateTiledPixels();
    TVX_Vector3 min, max;
    GetDisplayBoundingBox(viewport, min, max);
    viewport->SetupMatrix(min, max);
    viewport->calcViewVolumePlanes();
}

void TVX_ViewportManager::OnAllViewportsChanged() { ForEachShownViewport(&TVX_ViewportManager::OnSingleViewportChanged); }

void TVX_ViewportManager::OnIdle()
{
    for (const auto& viewport : Viewports)
        if (viewport->Shown && viewport->RenderedSceneStatus != 0) TVX_Render_PostRedisplay();
    // The flash flags were cleared when the timer started, so this redraw shows the normal view.
    // Stopping the timer first makes it happen once: a reading of 0.4 s waits, 0.6 s redraws, and
    // later idle calls find no running timer.
    if (FlashTimer.IsTiming() && FlashTimer.Read() > viewport_draw::kFlashSeconds) {
        FlashTimer.Stop();
        ForEachShownViewport(&TVX_ViewportManager::OnSingleViewportChanged);
    }
}
