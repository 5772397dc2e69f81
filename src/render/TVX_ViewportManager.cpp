// The viewport set and its display state: construction, the current
// viewport, display modes, flashing and colours.
#include "render/TVX_ViewportManager.h"

#include <GL/gl.h>

#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/gl/KZMglut.h"
#include "core/gl/TKZMGrabTexture.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMeshHooks.h"
#include "mesh/TKZMPolyMesh.h"
#include "render/TVX_RenderHooks.h"
#include "render/TVX_Renderer4.h"
#include "render/raster/TVX_Layer.h"

namespace viewport_manager {

// Keeps the display state that four viewports share and tells the renderer what went stale when it
// changes. The constructor registers the manager in a global pointer, through which free functions
// reach it, and sets up the viewports. Setters store a mode, colour or flash flag, then mark
// viewports for redrawing, largely by way of ForEachShownViewport and OnSingleViewportChanged; the
// picture itself is made later, in DrawViewport. Flashes are one-shot flags: set here, shown by
// the next drawing, cleared by AfterFullInterfaceDrawn and timed out in OnIdle. A change of the
// current viewport must also move g_currentViewportMatrix.
TVX_ViewportManager* theViewportManager = nullptr;

constexpr int kTextMain = 120;         // "Main"
constexpr int kTextAux = 121;          // "Aux"
constexpr int kTextDisplayMode = 1497; // "Display Mode - %s"

}  // namespace viewport_manager

TVX_ViewportManager* TVX_GetViewportManager() { return viewport_manager::theViewportManager; }

void TVX_AllViewportsChanged()
{
    if (viewport_manager::theViewportManager) viewport_manager::theViewportManager->OnAllViewportsChanged();
}

TVX_ViewportManager::TVX_ViewportManager()
{
    for (int i = 0; i < 4; ++i) {
        Viewports[i] = std::make_unique<TVX_Viewport>();
        setups[i] = std::make_unique<TVX_RenderSetup>();
        Viewports[i]->RenderSetup = setups[i].get();
    }
    Viewports[0]->Maximized = 1;
    // The pointer stays good as long as the manager lives, since the viewports are heap objects
    // that the array owns. Whoever changes CurrentViewportIndexValue must set it again, as
    // SetCurrentViewportIndex does.
    g_currentViewportMatrix = CurrentViewport()->CombinedMatrix;
    // Registered before InitializeViewports, so that TVX_GetViewportManager() already answers
    // while the viewports are being set up.
    viewport_manager::theViewportManager = this;
    InitializeViewports();
}

TVX_ViewportManager::~TVX_ViewportManager()
{
    // Only the registered manager clears the globals; if a later one has taken its place, that
    // one's pointers survive this destructor.
    if (viewport_manager::theViewportManager == this) {
        viewport_manager::theViewportManager = nullptr;
        g_currentViewportMatrix = nullptr;
    }
}

// CurrentViewport() goes through this range check too, so a bad CurrentViewportIndexValue yields
// null rather than a read past the array.
TVX_Viewport* TVX_ViewportManager::Viewport(int index) const
{
    return index >= 0 && index < 4 ? Viewports[static_cast<size_t>(index)].get() : nullptr;
}

void TVX_ViewportManager::InitializeViewports()
{
    for (int i = 0; i < 4; ++i) {
        TVX_Viewport* viewport = Viewport(i);
        viewport->GetLayer()->Init();
        if (i == 0)
            viewport->SetName("%s", Lang.GetText(viewport_manager::kTextMain));
        else
            viewport->SetName("%s %d", Lang.GetText(viewport_manager::kTextAux), i);
        viewport->ViewportIndex = i;
        // One bit per viewport, 20 to 23: viewport 2 gets 1 << 22, which is 0x400000. Distinct
        // bits let the viewports keep their cull results apart in one flag word.
        viewport->PolygonCullFlag = viewport->UVCullFlag = 1u << (20 + i);
        viewport->GetLayer()->SetFlag(TVX_Layer_UseViewportDefault, true);
    }
    TVX_Layer* mainLayer = Viewport(0)->GetLayer();
    mainLayer->IsMainViewportLayer = 1;
    // The loop set this flag on all four layers. The main layer has to lose it again, because it
    // is the one whose flags DrawViewport reads for every viewport that defers.
    mainLayer->SetFlag(TVX_Layer_UseViewportDefault, false);
    ConfigurationValue = eViewportConfig_MainAndColumn;
    Viewport(0)->SetToFront(false);
    Viewport(1)->SetToTop(true);
    Viewport(2)->SetToLeft(true);
    Viewport(3)->SetToBack(true);
    for (int i = 1; i < 4; ++i) Viewport(i)->Lock();
}

// Neither this nor InitializeViewports assigns the current viewport index or the flash flags, so
// those carry over into the new state.
void TVX_ViewportManager::UseDefaultSettings()
{
    SpecialDisplayMode = eSpecialDisplayMode_None;
    WireframeColor[0] = WireframeColor[1] = WireframeColor[2] = 0.0f;
    InitializeViewports();
}

void TVX_ViewportManager::InitializeAfterMainWindowCreated()
{
    for (auto& viewport : Viewports) viewport->CachedFrame.mode = TVX_GL_NonPowerfTwoSupported ? 1 : 2;
    // The grab modes above are plain data and are set in any case; glHint needs a current context.
    if (!KZMGL_HasCurrentContext()) return;
    glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);
    glHint(GL_POINT_SMOOTH_HINT, GL_FASTEST);
}

void TVX_ViewportManager::SetCurrentViewportIndex(int index)
{
    // Runs before the range check, so even an index outside 0..3 drops the captured backgrounds.
    OnBackgroundChanged();
    TVX_Viewport* oldViewport = CurrentViewport();
    TVX_Viewport* newViewport = nullptr;
    if (index >= 0 && index < 4) {
        // Index and matrix pointer move first, because OnFinishedNavigating works on
        // CurrentViewport() and rebuilds the matrices of the new one.
        CurrentViewportIndexValue = index;
        newViewport = CurrentViewport();
        g_currentViewportMatrix = newViewport->CombinedMatrix;
        OnFinishedNavigating(false);
        KZMEvents_PushEvent(TVX_Command_AllViewportsChanged);
    }
    // For an index outside 0..3 the current viewport stays, but the hook receives null as the new
    // one and the topology hook below runs as well. Choosing the current index again skips only
    // the topology hook.
    TVX_Render_OnToolViewportChanged(oldViewport, newViewport);
    if (oldViewport != newViewport) TVX_Render_OnMapTopologyChanged();
}

void TVX_ViewportManager::SetCurrentViewport(TVX_Viewport* viewport)
{
    int index = 0;
    for (int i = 0; i < 4; ++i)
        if (Viewport(i) == viewport) index = i;
    if (index != CurrentViewportIndexValue) SetCurrentViewportIndex(index);
}

int TVX_ViewportManager::GetSpecialDisplayMode() const
{
    // Selecting and flashing outrank the stored mode without overwriting it, so the stored mode
    // shows again once they end.
    if (TVX_Render_GetToolState().selecting || FlashSelection) return eSpecialDisplayMode_HotSelection;
    return SpecialDisplayMode;
}

void TVX_ViewportManager::RedrawAllShown()
{
    TVX_Render_OnFullSurfaceChanged();
    ForEachShownViewport(&TVX_ViewportManager::OnSingleViewportChanged);
}

// Setting the mode that is already stored causes neither a redraw nor a command.
void TVX_ViewportManager::SetSpecialDisplayMode(int mode)
{
    if (mode != SpecialDisplayMode) {
        RedrawAllShown();
        KZMEvents_PushEvent(TVX_Command_RefreshViewportControls);
    }
    SpecialDisplayMode = mode;
}

void TVX_ViewportManager::ToggleSpecialDisplayMode(int mode)
{
    // With mode 4 active, toggling 4 gives 0; with mode 2 active, toggling 4 gives 4. Unlike
    // SetSpecialDisplayMode, it queues no refresh of the viewport controls.
    SpecialDisplayMode = SpecialDisplayMode == mode ? eSpecialDisplayMode_None : mode;
    RedrawAllShown();
}

std::string TVX_ViewportManager::GetDisplayModeName(const TVX_Viewport* viewport, int mode)
{
    switch (mode) {
    case 1: return Lang.GetText(1133);  // "Display Group Colors"
    case 2: return Lang.GetText(1134);  // "Material Colors"
    case 3: return viewport ? viewport->MaterialChannelName : std::string();
    case 4: return Lang.GetText(1135);  // "Shiny Grey"
    default: return {};
    }
}

void TVX_ViewportManager::SetViewportDisplayMode(TVX_Viewport* viewport, int mode)
{
    if (!viewport) return;
    // A special mode would hide the viewport's own mode in DrawViewport, so it is dropped before
    // the new mode is set.
    if (TVX_Render_GetToolState().selecting || FlashSelection || SpecialDisplayMode != 0) SetSpecialDisplayMode(0);
    // Mode 3 is announced by SetViewportDisplayChannel, which knows the channel, and other modes
    // have no name to print.
    if (mode != viewport->DisplayMode && (mode == 1 || mode == 2 || mode == 4))
        OS.PrintMessageNoRepeat(Lang.GetText(viewport_manager::kTextDisplayMode),
                                GetDisplayModeName(viewport, mode).c_str());
    viewport->DisplayMode = mode;
    TVX_Render_OnFullSurfaceChanged();
    OnSingleViewportChanged(viewport);
}

void TVX_ViewportManager::SetViewportDisplayChannel(TVX_Viewport* viewport, const char* channel)
{
    if (!viewport) return;
    if (TVX_Render_GetToolState().selecting || FlashSelection || SpecialDisplayMode != 0) SetSpecialDisplayMode(0);
    // The channels a new material shows, under their own spelling.
    const TKZMMaterial reference;
    // A null or unmatched channel leaves the viewport's mode and channel name alone, though the
    // redraw at the end still happens. A match ignores case but must also have its first display
    // flag set.
    for (int i = 0; channel && i < reference.GetChannelCount(); ++i) {
        const TKZMMaterialChannel* candidate = reference.GetChannel(i);
        if (!candidate->displayFlags[0] || KZMstrcmpi(candidate->GetName(), channel) != 0) continue;
        viewport->MaterialChannelName = candidate->GetName();
        viewport->DisplayMode = 3;
        OS.PrintMessageNoRepeat(Lang.GetText(viewport_manager::kTextDisplayMode),
                                viewport->MaterialChannelName.c_str());
        break;
    }
    if (TVX_Render_GetToolState().selecting || FlashSelection || SpecialDisplayMode == 1) ToggleSpecialDisplayMode(1);
    TVX_Render_OnMapTopologyChanged();
    OnSingleViewportChanged(viewport);
}

bool TVX_ViewportManager::DoesChannelInvalidateSubDRender(const char* channelName)
{
    return channelName && (KZMstrcmpi(channelName, "Bump") == 0 || KZMstrcmpi(channelName, "Displacement") == 0);
}

bool TVX_ViewportManager::DoesChannelInvalidateSubDRender(const TKZMMaterialChannel* channel)
{
    return channel && DoesChannelInvalidateSubDRender(channel->GetName());
}

// With mode 1 stored the selection is already highlighted, so no flash is armed and a pending one
// is cancelled. No redraw is requested here; the caller has to see to it.
void TVX_ViewportManager::SetFlashSelection() { FlashSelection = SpecialDisplayMode == 1 ? 0 : 1; }

void TVX_ViewportManager::ClearFlashSelection()
{
    if (FlashSelection) TVX_Render_PostRedisplay();
    FlashSelection = 0;
}

void TVX_ViewportManager::SetFlashLayerColors()
{
    // A pending selection flash must go first: DrawViewport would turn it into the hot selection
    // view and never reach the display-group colours.
    if (FlashSelection) {
        TVX_Render_PostRedisplay();
        FlashSelection = 0;
    }
    FlashLayerColors = 1;
}

void TVX_ViewportManager::AfterFullInterfaceDrawn()
{
    // The flags are cleared only now because the frame just drawn had to read them. The timer
    // started here lets OnIdle replace the flashed picture once its time is up.
    for (unsigned char* flag : {&FlashLayerColors, &FlashSelection}) {
        if (!*flag) continue;
        FlashTimer.Start();
        TVX_Render_PostRedisplay();
        *flag = 0;
    }
}

void TVX_ViewportManager::ChangeWireframeColor()
{
    float chosen[3];
    // The result is copied only when the dialog returns true, so a cancelled dialog keeps the old
    // colour.
    if (OS.ExecuteColorDialog(chosen, WireframeColor))
        for (int c = 0; c < 3; ++c) WireframeColor[c] = chosen[c];
    RedrawAllShown();
}

void TVX_ViewportManager::ChangeBackgroundColors(int which)
{
    float* first = TVX_Render_BackgroundColor(0);
    float* second = TVX_Render_BackgroundColor(1);
    float chosen[3];
    // For both colours (2) the dialog starts from the second one, and the choice is then written
    // to each; 0 writes only the first and 1 only the second.
    if (OS.ExecuteColorDialog(chosen, which == 0 ? first : second)) {
        for (int c = 0; c < 3; ++c) {
            if (which != 1) first[c] = chosen[c];
            if (which != 0) second[c] = chosen[c];
        }
        TVX_Render_InvalidateAllPaintLayers();
    }
    OnBackgroundChanged();
    ForEachShownViewport(&TVX_ViewportManager::OnSingleViewportChanged);
}

void TVX_ViewportManager::ChangeBackgroundColor1() { ChangeBackgroundColors(0); }
void TVX_ViewportManager::ChangeBackgroundColor2() { ChangeBackgroundColors(1); }
void TVX_ViewportManager::ChangeBothBackgroundColors() { ChangeBackgroundColors(2); }

void TVX_ViewportManager::RevertBackgroundColors()
{
    for (int which = 0; which < 2; ++which) {
        const float* from = TVX_Render_DefaultBackgroundColor(which);
        float* to = TVX_Render_BackgroundColor(which);
        for (int c = 0; c < 3; ++c) to[c] = from[c];
    }
    TVX_Render_InvalidateAllPaintLayers();
    OnBackgroundChanged();
    ForEachShownViewport(&TVX_ViewportManager::OnSingleViewportChanged);
}

void TVX_ViewportManager::OnBackgroundChanged()
{
    // Covers hidden viewports as well, so one that is shown later does not come up with an old
    // captured background.
    for (auto& setup : setups) setup->InvalidateBackgroundGrid();
    TVX_Renderer4::InvalidateBackgroundPattern();
}

void TVX_ViewportManager::SetRenderedSceneStatus(int status)
{
    for (auto& viewport : Viewports) viewport->SetRenderedSceneStatus(status);
}

void TVX_ViewportManager::ForEachShownViewport(void (TVX_ViewportManager::*action)(TVX_Viewport*))
{
    for (int i = 0; i < 4; ++i)
        if (Viewport(i)->Shown) (this->*action)(Viewport(i));
}

void TVX_ViewportManager::OnFinishedNavigating(bool autoDepth)
{
    // Workers read the viewport's matrices, so they are cancelled before SetupMatrix rewrites
    // them.
    TVX_CancelAllViewportDependentWorkers();
    TVX_Viewport* viewport = CurrentViewport();
    TVX_Vector3 min, max;
    GetDisplayBoundingBox(viewport, min, max);
    viewport->SetupMatrix(min, max);
    if (autoDepth) DoAutoCalculateDepthLookAt();
    // Comes after the optional depth change, so that viewports following this one take its final
    // camera.
    ProcessAutoViewports();
    KZMEvents_PushEvent(TVX_Command_RefreshViewportControls);
}
