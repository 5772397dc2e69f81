/*
 * Carries a paint stroke from press to release for brushes built on this class. OnMouse runs the
 * checks, resets the path, starts the stamping thread and opens the undo records, while OnMotion
 * adds sampled positions to the path and hands the latest pointer position to that thread.
 * FinalizePainting then waits for the thread, fetches its overlay, applies it mesh by mesh and
 * drops the undo records when no mesh changed. These steps share the path, the stroke bounds in
 * normalised screen units, strokeInProgress and the global OverlayWorkhorse, so their order
 * matters: the overlay is complete only once the thread has finished.
 */
#include "paint/TVX_TouchupBrush.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/undo/TVX_Undo.h"
#include "app/undo/TVX_UndoManager.h"
#include "core/KZMEvent.h"
#include "core/KZMMath.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "paint/TVX_BlendDispatch.h"
#include "mesh/TVX_LayerBinding.h"
#include "render/TVX_ViewportManager.h"
#include "scene/TVX_MapLayer.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/TVX_Parameter.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/TVX_ToolHooks.h"
#include "tools/TVX_ToolManager.h"

TVX_MousePointWorkhorse* MousePointWorkhorse = nullptr;
std::vector<uint32_t> MapsAffectedByBrushStroke;
TKZMTimer BrushStrokeTimer;
TKZMTimer TimeSinceLastGotDataFromOverlayWorkhorse;
bool DrawOverlayMultiThreaded = true;
bool FullRedrawRequiredAfterPainting = false;
float SaturationLowcutoff = 0.1f;
TVX_PaintApplicationFunction TVX_TouchupBrush::paintApplication;

namespace touchup_brush {

constexpr int kCommandFlashMainWindow = 1008;
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;

// Null when the hub, the map manager, the layer group or its current layer is missing, so callers
// have a single case to test.
TVX_LayerDefinition* CurrentMapLayer()
{
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_MapManager* maps = hub ? hub->MapManager() : nullptr;
    TVX_MapLayerGroup* group = maps ? maps->GetMapLayerGroup() : nullptr;
    return group ? group->GetCurrentLayer<TVX_LayerDefinition>() : nullptr;
}

// Silent in motion; the press names the layer.
bool MapLayerRefuses(bool warn)
{
    TVX_LayerDefinition* layer = CurrentMapLayer();
    // No current layer is no reason to refuse: painting goes on without one.
    if (!layer) return false;
    // Locked is tested first, so a layer that is both locked and hidden is reported as locked.
    if (layer->IsLocked()) {
        if (warn) OS.WarningMessageNoRepeat("The image map layer '%s' is locked", layer->GetName());
        return true;
    }
    if (layer->IsHidden()) {
        if (warn) OS.WarningMessageNoRepeat("The image map layer '%s' is hidden", layer->GetName());
        return true;
    }
    return false;
}

bool AnyPaintChannel(const TVX_ToolManager& tools)
{
    return tools.PaintChannelCurrent || tools.PaintChannelColor || tools.PaintChannelBump ||
           tools.PaintChannelTransparent || tools.PaintChannelDisplacement || tools.PaintChannelAmbient ||
           tools.PaintChannelSpecular;
}

void CopyByteImage(const TVX_ByteImage& from, TVX_PaintImage& to)
{
    // Resize gives the target one byte per pixel; the copy then writes as many bytes as
    // from.pixels holds, so that must not exceed width x height.
    to.Resize(from.width, from.height, 1);
    std::copy(from.pixels.begin(), from.pixels.end(), to.pixels.begin());
}

}  // namespace touchup_brush

// ---- Pointer samples ----

void TVX_MousePointWorkhorse::Launch(int x, int y)
{
    originX = x;
    originY = y;
    // A position no real pointer reaches, so the first sample after a launch is kept even at (0,
    // 0).
    lastX = lastY = -1000000;
    // Cancel leaves samples that were not taken in the list; they are dropped here so they cannot
    // enter the next stroke's path.
    samples.clear();
    sampling = true;
}

void TVX_MousePointWorkhorse::RecordWindowSample(int windowX, int windowY)
{
    if (!sampling) return;
    // Window pixels become viewport pixels: with the corner at (200, 50), a pointer at (230, 90)
    // is stored as (30, 40).
    const int x = windowX - originX, y = windowY - originY;
    if (x == lastX && y == lastY) return;
    lastX = x;
    lastY = y;
    samples.push_back({x, y});
}

std::vector<TVX_MousePoint> TVX_MousePointWorkhorse::TakeSamples()
{
    std::vector<TVX_MousePoint> taken;
    // Swapping with an empty vector hands over the samples and empties the member in one step,
    // without copying them.
    taken.swap(samples);
    return taken;
}

void TVX_Paint_RecordPointerSample(int windowX, int windowY)
{
    if (MousePointWorkhorse) MousePointWorkhorse->RecordWindowSample(windowX, windowY);
}

// ---- The brush ----

TVX_TouchupBrush::TVX_TouchupBrush()
{
    // The text goes through "%s" so that a percent sign in a translation is not read as a format.
    SetName("%s", Lang.GetText(843));
    SetHint("%s", Lang.GetText(844));
    SetMinBlendType(2);
    SetMaxBlendType(39);
    SetBlendType(0);
    flags |= ToolFlag_PresetHiddenSurface | ToolFlag_NoMirrorRepeat;
}

bool TVX_TouchupBrush::DoRenderCurrentViewport() { return TVX_PaintBlendTypeReadsNeighbours(GetBlendType()); }

float TVX_TouchupBrush::GetViewportMultiplier() { return GetBlendType() == 30 ? 1.0f : ProjectionMultiplier; }

void TVX_TouchupBrush::GetViewportRerenderDimensions(TVX_Viewport* viewport, int& width, int& height)
{
    const float multiplier = GetViewportMultiplier();
    // The casts drop the fraction, and a null viewport yields 0 x 0.
    width = viewport ? static_cast<int>(viewport->ViewportWidth * multiplier) : 0;
    height = viewport ? static_cast<int>(viewport->ViewportHeight * multiplier) : 0;
    // A scaled render keeps a size the software renderer takes in blocks of 8.
    if (viewport && (width != viewport->ViewportWidth || height != viewport->ViewportHeight)) {
        // Example: 1003 x 605 at multiplier 2 is 2006 x 1210 and is cut to 2000 x 1208. At
        // multiplier 1 the size equals the viewport's and stays 1003 x 605.
        width -= width % 8;
        height -= height % 8;
    }
}

bool TVX_TouchupBrush::UsingBrushImage()
{
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    return tiles && tiles->HasBrushImage;
}

bool TVX_TouchupBrush::WorkhorseRequiresColorBlending()
{
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    return UseBrushImage() && tiles && !tiles->TileBrushTexture;
}

bool TVX_TouchupBrush::RequiresHighResStampAtEnd()
{
    // The limit sits just under 1 so that a full density with a float rounding error still counts
    // as full.
    if (GetDensity() < 0.9999f || GetBlendType() == 3) return false;
    return WorkhorseRequiresColorBlending();
}

bool TVX_TouchupBrush::CanDisplayBrushImage()
{
    const int type = GetBlendType();
    const bool shows = TVX_BlendTypeIsOneOf(type, {0, 7, 8, 11, 12, 13, 14, 15, 16, 18, 19, 20, 22, 24, 25, 26, 27, 28,
                                                   32, 34, 35, 36, 37, 39});
    return shows && WorkhorseRequiresColorBlending();
}

bool TVX_TouchupBrush::CanAffectHiddenGeometry()
{
    const int type = GetBlendType();
    if (type == 2 || type == 3) return false;
    return TVX_PaintBrush_BaseV3::CanAffectHiddenGeometry();
}

void TVX_TouchupBrush::OnActivate()
{
    TVX_PaintBrush_BaseV3::OnActivate();
    SmudgeSpacingWarningGiven = false;
}

void TVX_TouchupBrush::BeforeUse()
{
    TVX_PaintBrush_BaseV3::BeforeUse();
    tipAlphaImage.Resize(0, 0, 1);
}

void TVX_TouchupBrush::UpdateParameters()
{
    TVX_PaintBrush_BaseV3::UpdateParameters();
    // Each parameter once: a rebuild that appends again drops the old entry.
    DeleteParameter(GetStepPercentPtr());
    // The value's address is also the key DeleteParameter looks up, so both calls must be given
    // the same pointer or rebuilding would leave two entries.
    AddPercentParameter(Lang.GetText(841), Lang.GetText(842), GetStepPercentPtr(), 0.01f, 1.0f);
    DeleteParameter(GetDensityPtr());
    AddPercentParameter(Lang.GetText(839), Lang.GetText(840), GetDensityPtr(), 0.01f, 1.0f);
    // The blend types of the brush's range, right behind the header parameters.
    DeleteParameter(reinterpret_cast<const void*>(&TVX_BlendType_ListFunc));
    AddListParameter(Lang.GetText(837), Lang.GetText(838), TVX_BlendType_ListFunc, true);
}

void TVX_TouchupBrush::DrawBrushShapeEtc(TVX_Viewport* viewport, float x, float y)
{
    DrawBrushShape(viewport, x, y, nullptr);
}

// Gathers the brush's settings and images for the stamping thread. Call it after the brush shape
// is set up and GenerateOverlayImage has run, as OnMouse does, because the overlay size, the tip
// and the source images are taken as they stand at this moment.
TOverlay_StrokeSetup TVX_TouchupBrush::MakeStrokeSetup()
{
    TOverlay_StrokeSetup setup;
    setup.size = GetSize();
    setup.stepPercent = GetStepPercent();
    setup.hardness = GetHardness();
    setup.density = GetDensity();
    setup.strength = GetStrength();
    if (App) {
        setup.tabletStrength = App->TabletPressureVariesStrength;
        setup.tabletDensity = App->TabletPressureVariesDensity;
        setup.tabletHardness = App->TabletPressureVariesHardness;
        setup.tabletPseudoSize = App->TabletPressureVariesPseudoSize;
    }
    setup.highResStampAtEnd = RequiresHighResStampAtEnd();
    setup.colourBlending = WorkhorseRequiresColorBlending();
    setup.stepCallback = GetOnOverlayBrushStep();
    TVX_ToolManager* tools = TVX_GetToolManager();
    // Without a tool manager the brush counts as current; with one, the current tool has to be a
    // TVX_Brush, and a null current tool gives false.
    setup.brushIsCurrent = !tools || dynamic_cast<TVX_Brush*>(tools->currentTool) != nullptr;
    if (TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager()) {
        touchup_brush::CopyByteImage(shapes->brushTip, setup.tip);
        setup.overlayWidth = shapes->strokeOverlay.width;
        setup.overlayHeight = shapes->strokeOverlay.height;
    }
    setup.tipColour = tipImage;
    setup.tipAlpha = tipAlphaImage;
    if (setup.colourBlending) {
        setup.coverage = coverageImage;
        setup.colour = sourceImage;
    }
    return setup;
}

void TVX_TouchupBrush::TakeSnapshot(TVX_Viewport* viewport)
{
    // Starting from a fresh snapshot means a null viewport leaves size 0 x 0 and the identity
    // matrix, not values from the previous stroke.
    pressSnapshot = TVX_StrokeSnapshot{};
    pressSnapshot.viewport = viewport;
    if (viewport) {
        pressSnapshot.width = viewport->ViewportWidth;
        pressSnapshot.height = viewport->ViewportHeight;
        pressSnapshot.aspect = viewport->Aspect;
        std::copy(viewport->CombinedMatrix, viewport->CombinedMatrix + 16, pressSnapshot.combinedMatrix);
    }
    // The cast picks out the mapping part of the manager and copies just that, so later changes to
    // the manager do not reach the snapshot.
    if (const TVX_BrushTileManager* tiles = TVX_GetBrushTileManager())
        pressSnapshot.tiling = static_cast<const TVX_BrushTileMapping&>(*tiles);
}

void TVX_TouchupBrush::WidenStrokeBounds(float x, float y)
{
    strokeMin[0] = std::min(strokeMin[0], x);
    strokeMin[1] = std::min(strokeMin[1], y);
    strokeMax[0] = std::max(strokeMax[0], x);
    strokeMax[1] = std::max(strokeMax[1], y);
}

void TVX_TouchupBrush::UpdateBrushExtent(TVX_Viewport* viewport)
{
    brushExtent[0] = GetSize();
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    const float textureAspect = tiles ? tiles->GetBrushTextureAspect() : 1.0f;
    const float viewAspect = viewport ? viewport->Aspect : 1.0f;
    const float divisor = textureAspect * viewAspect;
    // The view aspect is height / width, so dividing by it keeps the tip square in pixels. In a
    // 1000 x 500 viewport with texture aspect 1, size 0.2 gives 0.2 in x and 0.4 in y, and both
    // are 100 pixels. A zero divisor falls back to the x extent.
    brushExtent[1] = divisor != 0.0f ? brushExtent[0] / divisor : brushExtent[0];
}

void TVX_TouchupBrush::AppendPathPoint(float x, float y)
{
    // The index is the count before the append, so the first point gets 0. The pressure slot is 0
    // here; the live pressure goes to the stamping thread in ProcessOverlayForDrawnPath.
    path.Append(new TVX_Brush_Point(x, y, 0.0f, path.Count()));
}

void TVX_TouchupBrush::GetAllMapsAffectedByBrushStroke()
{
    MapsAffectedByBrushStroke.clear();
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_MapManager* maps = hub ? hub->MapManager() : nullptr;
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    // The loop below trusts relevantToPainting, so the flags have to be brought up to date first.
    if (maps) maps->UpdateAllMapBindingRelevantFlags(viewports ? viewports->CurrentViewport() : nullptr);
    for (const auto& [object, mesh] : TVX_ObjectMeshes(0)) {
        if (!mesh->materialMaps) continue;
        for (int i = 0; i < mesh->materialMaps->Count(); ++i) {
            auto* binding = dynamic_cast<TKZMMaterialMap*>((*mesh->materialMaps)[i]);
            if (!binding || !binding->relevantToPainting) continue;
            // Ids are kept instead of pointers: ResetTimerForAllMapsAffectedByBrushStroke looks
            // them up again and skips a source that is no longer found.
            if (TKZMMaterialMapSource* source = binding->GetMapSource()) MapsAffectedByBrushStroke.push_back(source->GetID());
        }
    }
}

void TVX_TouchupBrush::ResetTimerForAllMapsAffectedByBrushStroke()
{
    // A source listed twice merely has its timer restarted twice, so duplicates need no removal.
    for (uint32_t id : MapsAffectedByBrushStroke)
        if (auto* source = GetThingyFromID<TKZMMaterialMapSource>(id)) source->RestartLastUseTimer();
}

void TVX_TouchupBrush::ProcessOverlay(TVX_Viewport* viewport, bool onMotion)
{
    currentX = currentY = 0.0f;
    // A geometric stroke sends no points from here; its overlay is built at the release by
    // ProcessOverlayGeometric.
    if (!geometricStroke) ProcessOverlayForDrawnPath(viewport, onMotion);
}

void TVX_TouchupBrush::ProcessOverlayForDrawnPath(TVX_Viewport*, bool)
{
    if (!OverlayWorkhorse) return;
    // The index is that of the newest path point, not a running count of calls. If the path grows
    // from 5 to 8 points in one motion, the index goes from 4 to 7; if no sample arrived, it
    // repeats. The path should hold a point already, since an empty one would give -1.
    OverlayWorkhorse->AddNewPointToWorkhorse(TVX_Brush_Point(lastMouse[0], lastMouse[1], pressure, path.Count() - 1));
}

bool TVX_TouchupBrush::ApplyPaint(TVX_Mesh* mesh, TVX_Viewport* viewport)
{
    // With no paint application installed the answer is false, which FinalizePainting takes as a
    // mesh left unchanged.
    return paintApplication ? paintApplication(*this, mesh, viewport) : false;
}

bool TVX_TouchupBrush::RasterizeTriangle(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_DispatchBlendTriangle(GetBlendType(), options, context);
}

bool TVX_TouchupBrush::KeepsTexelsWithoutAlpha() { return TVX_BlendTypeKeepsTexelsWithoutAlpha(GetBlendType()); }

// Chooses between a dragged stroke and a clicked path. The mode fields are set again at every
// mouse event, so a change in DoUsePointToPoint takes effect with the next one.
bool TVX_TouchupBrush::OnMouse_ConsiderConnectedLine(TVX_Viewport*, int button, int state, float x, float y)
{
    if (!DoUsePointToPoint()) {
        pointToPointMode = 0;
        clearPathAtPress = true;
        useMouseSampler = true;
        return true;
    }
    pointToPointMode = 1;
    clearPathAtPress = false;
    useMouseSampler = false;
    if (button != 0 || state != 0) return false;
    // The first click goes through the whole press in OnMouse, which appends the point itself.
    // Later clicks append theirs here and stop, so the stroke is not started again.
    if (path.Count() == 0) return true;
    AppendPathPoint(x, y);
    return false;
}

bool TVX_TouchupBrush::OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y)
{
    // 1.
    if (!OnMouse_ConsiderConnectedLine(viewport, button, state, x, y)) return true;
    TVX_ToolManager* tools = TVX_GetToolManager();
    // 2.
    if (tools && tools->BrushAdjustmentMode() != eBrushAdjustment_None) {
        // While the brush is being adjusted the event belongs to the base class, and no stroke may
        // begin.
        TVX_PaintBrush_BaseV3::OnMouse(mesh, viewport, button, state, x, y);
        return false;
    }
    // 3.
    if (touchup_brush::MapLayerRefuses(true)) return false;
    // 4. Pointer samples come from the canvas's mouse events on this thread.
    if (useMouseSampler) {
        if (!MousePointWorkhorse) MousePointWorkhorse = new TVX_MousePointWorkhorse;
        // The release cancels sampling here, ahead of the checks in steps 7 to 9, so sampling ends
        // even when those turn the event away.
        if (state == 0)
            MousePointWorkhorse->Launch(viewport ? viewport->ViewportX : 0, viewport ? viewport->ViewportY : 0);
        else if (state == 1)
            MousePointWorkhorse->Cancel();
    }
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    // 5.
    if (state == 0) {
        const int type = GetBlendType();
        // Rebuilt at each press with these blends, so a changed cutoff takes effect with the next
        // stroke.
        if (type == 7 || type == 12 || type == 14) Create_Saturation_Up_Table(SaturationLowcutoff);
        if (viewports) {
            const int special = viewports->GetSpecialDisplayMode();
            if (special == eSpecialDisplayMode_BrushTile || special == eSpecialDisplayMode_ResolutionVisualizer)
                viewports->SetSpecialDisplayMode(eSpecialDisplayMode_None);
            // A non-zero status marks a scene that is due for a redraw, so such viewports are
            // drawn before the later steps build the stroke's images.
            for (int i = 0; i < 4; ++i) {
                TVX_Viewport* shown = viewports->Viewport(i);
                if (shown && shown->Shown && shown->RenderedSceneStatus != 0) viewports->DrawViewport(shown, false);
            }
        }
    }
    // 6.
    TimeSinceLastGotDataFromOverlayWorkhorse.Start();
    // 7.
    if (!viewport || viewport->DisplayMode != 3) {
        // Warned at the press alone; the matching release returns silently.
        if (state == 0) OS.WarningMessageNoRepeat("%s", Lang.GetText(1075));
        return false;
    }
    // 8.
    if (tools && !touchup_brush::AnyPaintChannel(*tools)) {
        KZMEvents_PushEvent(touchup_brush::kCommandFlashMainWindow);
        OS.WarningMessageNoRepeat("%s", Lang.GetText(464));
        return false;
    }
    // 9.
    if (state == 1 && !strokeInProgress) return false;
    if (state == 0) {
        if (TVX_ObjectManager* objects = TVX_Objects())
            objects->CheckObjectAtClickedPoint(viewport, static_cast<int>(viewport->UtoX(x)),
                                               static_cast<int>(viewport->VtoY(y)), true, false, true);
        // Mirror painting together with symmetry only brings a warning; the press carries on.
        TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager();
        if (tools && (tools->MirrorX || tools->MirrorY) && (flags & ToolFlag_Symmetry) && symmetry &&
            symmetry->UseSymmetry)
            OS.WarningMessageNoRepeat("%s", Lang.GetText(284));
        if (tools) tools->SetToolFocus(true);
        // With nothing drawn yet, the preview fetches the overlay at once instead of waiting out
        // its interval.
        previewDrawn = false;
        // FinalizePainting applies a stamped stroke only when this count is above zero, so a count
        // left from the last stroke would let an empty one through.
        if (OverlayWorkhorse) OverlayWorkhorse->ResetNonZeroStrengthCount();
        BrushStrokeTimer.Start();
    }
    // 10.
    if (!TVX_PaintBrush_BaseV3::OnMouse(mesh, viewport, button, state, x, y)) return false;
    // 11.
    if (pointToPointMode == 1) TVX_Tools_LockMouseWheel(true);
    // 12.
    currentX = lastMouse[0] = x;
    currentY = lastMouse[1] = y;
    UpdateBrushExtent(viewport);
    // 13.
    if (state == 0 && clearPathAtPress) {
        ClearPath();
        // The bounds start inside out, so the first point sets both ends: after a press at x =
        // 0.3, minimum and maximum are both 0.3.
        strokeMin[0] = strokeMin[1] = 2.0f;
        strokeMax[0] = strokeMax[1] = -2.0f;
    }
    WidenStrokeBounds(x, y);
    // 14.
    if (!(pointToPointMode == 1 && state == 1)) AppendPathPoint(x, y);
    // 15.
    if (state == 1) {
        if (pointToPointMode == 0) FinalizePainting(mesh, viewport);
        return true;
    }
    if (state != 0) return true;
    // 16.
    TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
    // MakeStrokeSetup reads the overlay's size and the tip, so the shape must be valid before the
    // thread starts. Clearing removes what the previous stroke left in the overlay.
    if (shapes) {
        if (!shapes->IsBrushShapeValid()) shapes->SetupOverlayAndBrushShape(viewport, GetSize(), GetHardness());
        shapes->strokeOverlay.Clear();
    }
    // Has to precede MakeStrokeSetup, which passes on the images built here.
    if (OverlayImageRequired()) GenerateOverlayImage(mesh, viewport);
    if (DoesUseWorkhorse()) {
        TOverlay_CreateWorkhorse()->Start(MakeStrokeSetup());
        // The press point starts the stamped path, so a stroke begins where
        // the button went down, not at the first motion.
        if (!geometricStroke) ProcessOverlayForDrawnPath(viewport, false);
    }
    GetAllMapsAffectedByBrushStroke();
    ResetTimerForAllMapsAffectedByBrushStroke();
    // Set only after the checks have passed: OnMotion and the release ignore events without it, so
    // a refused press leads to no painting.
    strokeInProgress = true;
    // A clicked path opens its undo records and takes its snapshot when Enter applies it, so the
    // press ends here.
    if (pointToPointMode == 1) {
        if (path.Count() == 1) OS.PrintMessageNoRepeat("%s", Lang.GetText(1155));
        return true;
    }
    OpenStrokeUndo(tools);
    // After BeforePaint, which prepares the tiling for this viewport.
    TakeSnapshot(viewport);
    return true;
}

bool TVX_TouchupBrush::OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    TVX_ToolManager* tools = TVX_GetToolManager();
    if (tools && tools->BrushAdjustmentMode() != eBrushAdjustment_None) {
        TVX_PaintBrush_BaseV3::OnMotion(mesh, viewport, x, y);
        return false;
    }
    if (touchup_brush::MapLayerRefuses(false)) return false;
    if (!viewport || viewport->DisplayMode != 3 || !strokeInProgress) return false;
    // 2. A Shift-constrained drag keeps the press's coordinate.
    if (lockMotionX) x = pressX;
    if (lockMotionY) y = pressY;
    // 3.
    if (!TVX_PaintBrush_BaseV3::OnMotion(mesh, viewport, x, y)) return false;
    ResetTimerForAllMapsAffectedByBrushStroke();
    // 4.
    if (useMouseSampler && MousePointWorkhorse)
        for (const TVX_MousePoint& sample : MousePointWorkhorse->TakeSamples())
            AppendPathPoint(viewport->XtoU(static_cast<float>(sample.x)), viewport->YtoV(static_cast<float>(sample.y)));
    // 5.
    UpdateBrushExtent(viewport);
    // These bounds follow the event position alone; when the stamping thread is used, the release
    // replaces them with the thread's own.
    if (!geometricStroke) WidenStrokeBounds(x, y);
    currentX = lastMouse[0] = x;
    currentY = lastMouse[1] = y;
    // 6.
    if (GetBlendType() == 3 && GetStepPercent() > 0.051f && !SmudgeSpacingWarningGiven) {
        SmudgeSpacingWarningGiven = true;
        OS.PrintMessage("%s", Lang.GetText(1617));
    }
    // 7.
    if (DoProcessOverlayOnMotion()) ProcessOverlay(viewport, true);
    // Offers the processor to other threads, such as the stamping thread that was just given a
    // point.
    std::this_thread::yield();
    return true;
}

bool TVX_TouchupBrush::OnIdle(TVX_Mesh* mesh, TVX_Viewport* viewport)
{
    const bool result = TVX_PaintBrush_BaseV3::OnIdle(mesh, viewport);
    if (result && !DrawOverlayMultiThreaded) ProcessOverlay(viewport, false);
    return result;
}

void TVX_TouchupBrush::OnKeyPress(TVX_Mesh* mesh, char key)
{
    TVX_PaintBrush_BaseV3::OnKeyPress(mesh, key);
    if (!DoUsePointToPoint()) return;
    if (key == touchup_brush::kKeyEnter)
        FinalizePaintingForPointToPointBrush();
    else if (key == touchup_brush::kKeyEscape)
        ClearPath();
}

void TVX_TouchupBrush::FinalizePaintingForPointToPointBrush()
{
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    // OpenStrokeUndo runs BeforePaint, which prepares the tiling and can reset this flag. It is
    // saved first and put back before TakeSnapshot, so the snapshot holds the brush's own mapping.
    const bool customMapping = tiles && tiles->UseCustomMapping;
    TVX_ToolManager* tools = TVX_GetToolManager();
    OpenStrokeUndo(tools);
    if (tiles) tiles->UseCustomMapping = customMapping;
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    TakeSnapshot(viewports ? viewports->CurrentViewport() : nullptr);
    if (path.Count() >= 1) {
        FinalizePainting(nullptr, viewports ? viewports->CurrentViewport() : nullptr);
    } else {
        // BeforePaint has already run, so an empty path still needs its records dropped and the
        // matching AfterPaint call.
        DropStrokeUndo();
        if (tools) tools->AfterPaint();
    }
    // Ends the lock that OnMouse took at the path's first click.
    TVX_Tools_LockMouseWheel(false);
}

void TVX_TouchupBrush::FinalizePainting(TVX_Mesh*, TVX_Viewport* viewport)
{
    TKZMVirtualMemory_AutoPauseResume pager(false);
    TVX_ToolManager* tools = TVX_GetToolManager();
    // 1.
    if (geometricStroke)
        ProcessOverlayGeometric(viewport);
    else
        ProcessOverlay(viewport, false);
    // 2.
    int nonZero = 0;
    if (DrawOverlayMultiThreaded && DoesUseWorkhorse() && OverlayWorkhorse) {
        // Must come before the overlay, bounds and count are read, or the last stamps could be
        // missing from them.
        OverlayWorkhorse->OverlayWorkhorse_WaitToFinish();
        WaitForTouchupRender();
        TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
        int highest = -1;
        const bool colour = WorkhorseRequiresColorBlending();
        // Without colour blending the two colour targets are null, so sourceImage keeps what the
        // press built.
        OverlayWorkhorse->GetOverlayAlphaFromWorkhorse(shapes ? &shapes->strokeOverlay : nullptr, &tipAlphaImage,
                                                       colour ? &sourceImage : nullptr,
                                                       colour ? &coverageImage : nullptr, highest);
        const float* min = OverlayWorkhorse->StrokeMin();
        const float* max = OverlayWorkhorse->StrokeMax();
        strokeMin[0] = min[0];
        strokeMin[1] = min[1];
        strokeMax[0] = max[0];
        strokeMax[1] = max[1];
        nonZero = OverlayWorkhorse->GetNonZeroStrengthCount();
    }
    if (RequiresHighResStampAtEnd())
        MakeHighResolutionStamp();
    else
        highResolutionStamp.Resize(0, 0, 1);
    // 3.
    strokeMin[0] -= brushExtent[0];
    // The box grows by half a tip on each side: 0.1 to 0.3 with an extent of 0.05 becomes 0.05 to
    // 0.35.
    strokeMax[0] += brushExtent[0];
    strokeMin[1] -= brushExtent[1];
    strokeMax[1] += brushExtent[1];
    if (tools && tools->MirrorX) {
        // One box has to hold the stroke and its mirror image, so it is made symmetric about the
        // axis: 0.2 to 0.5 becomes -0.5 to 0.5. This follows the widening so that the margin is
        // mirrored too.
        const float m = std::max(std::fabs(strokeMax[0]), std::fabs(strokeMin[0]));
        strokeMin[0] = -m;
        strokeMax[0] = m;
    }
    if (tools && tools->MirrorY) {
        const float m = std::max(std::fabs(strokeMax[1]), std::fabs(strokeMin[1]));
        strokeMin[1] = -m;
        strokeMax[1] = m;
    }
    // 4. Nothing above the strength floor was stamped: nothing to apply.
    bool changed = false;
    std::vector<TVX_Mesh*> applied;  // the meshes the stroke was applied to
    if (nonZero > 0 || geometricStroke) {
        // 5.
        TVX_WorkerManager* hub = TVX_Hub();
        TVX_MapManager* maps = hub ? hub->MapManager() : nullptr;
        // Refreshed again for the viewport being painted, as the flags may have been set for
        // another one since the press.
        if (maps) maps->UpdateAllMapBindingRelevantFlags(viewport);
        FullRedrawRequiredAfterPainting = false;
        if (maps) {
            std::vector<uint32_t> named;
            for (const auto& [object, mesh] : TVX_ObjectMeshes(0)) {
                if (!mesh->materialMaps) continue;
                for (int i = 0; i < mesh->materialMaps->Count(); ++i)
                    if (auto* binding = dynamic_cast<TKZMMaterialMap*>((*mesh->materialMaps)[i]))
                        if (binding->GetMapSourceID() != 0) named.push_back(binding->GetMapSourceID());
            }
            std::sort(named.begin(), named.end());
            // Sorting brings equal ids together, so one pass finds a source shared by several
            // bindings: 7, 3, 7 becomes 3, 7, 7 and gives true. Id 0 was left out above, or two
            // bindings without a source would look shared.
            FullRedrawRequiredAfterPainting = std::adjacent_find(named.begin(), named.end()) != named.end();
        }
        // 6.
        for (const auto& [object, mesh] : TVX_ObjectMeshes(2)) {
            // Without texture vertices there is nothing to map the stroke onto a texture with.
            // Meshes skipped here do not enter the applied list either.
            if (mesh->textureVertices.GetCount() == 0 || mesh->ForceColorTextureDisplay) continue;
            mesh->ClearChangedPolygonFlags();
            highResolutionPass = false;
            // The call stands left of the || on purpose: with changed first, the meshes after the
            // first painted one would be skipped.
            changed = ApplyPaint(mesh, viewport) || changed;
            if (RequiresHighResStampAtEnd()) {
                // Tells the paint application that this is the second pass; it is cleared again so
                // that the next mesh starts with the normal one.
                highResolutionPass = true;
                changed = ApplyPaint(mesh, viewport) || changed;
                highResolutionPass = false;
            }
            // Added even when nothing changed, because OnStrokeChangedNothing needs the meshes
            // that were tried.
            applied.push_back(mesh);
        }
        // 7.
        if (!applied.empty())
            if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnPartialSurfaceChanged();
        // A shared source can show on other meshes and in other views, so all four viewports are
        // marked for a redraw.
        if (FullRedrawRequiredAfterPainting)
            if (TVX_ViewportManager* viewports = TVX_GetViewportManager())
                for (int i = 0; i < 4; ++i)
                    if (TVX_Viewport* each = viewports->Viewport(i)) each->SetRenderedSceneStatus(2);
    }
    // 8. Undo that gives back nothing would only cost the artist a Ctrl+Z
    // (until the idle compaction finds the empty record).
    if (!changed) {
        DropStrokeUndo();
        if (!applied.empty()) OnStrokeChangedNothing(applied, viewport);
    }
    // Closes the stroke's claim on its records, so a later DropStrokeUndo cannot delete those that
    // were kept.
    strokeUndoOpened = false;
    ClearPath();
    if (tools) {
        tools->SetToolFocus(false);
        tools->AfterPaint();
    }
}

void TVX_TouchupBrush::OnStrokeChangedNothing(const std::vector<TVX_Mesh*>&, TVX_Viewport*) {}

void TVX_TouchupBrush::OpenStrokeUndo(TVX_ToolManager* tools)
{
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_UndoManager* undo = hub ? hub->UndoManager() : nullptr;
    // Noted before BeforePaint opens the stroke's record; taken afterwards, the mark would be that
    // record itself and DropStrokeUndo would remove nothing.
    undoBeforeStroke = undo ? undo->PeekLastUndoNode() : nullptr;
    strokeUndoOpened = true;
    if (tools) tools->BeforePaint(GetName());
}

// Deletes from the newest record back to the noted one. With A, B, P1, P2 and B noted, P2 and P1
// go and B stops the loop. If the history was empty at the start, the loop ends when no record is
// left. A record of another kind stops it as well.
void TVX_TouchupBrush::DropStrokeUndo()
{
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_UndoManager* undo = hub ? hub->UndoManager() : nullptr;
    if (!strokeUndoOpened || !undo) return;
    strokeUndoOpened = false;
    // The records after the noted one are the stroke's own (the limit drops
    // the oldest first, so the noted one goes only with all before it).
    for (TVX_Undo_Node* last = undo->PeekLastUndoNode();
         last && last != undoBeforeStroke && last->kind == TVX_Undo_Paint; last = undo->PeekLastUndoNode()) {
        // Cleared before the node is deleted, so the member is not left pointing at freed memory.
        if (currentPaintUndo == last) currentPaintUndo = nullptr;
        undo->DeleteLastUndoNode();
    }
}
