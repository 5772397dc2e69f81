/*
 * Connects rendering code to the application through named hooks, so that neither side has to know
 * the other. Each Assign function moves a std::function into its hook with Install, and its
 * partner calls that hook, handing arguments and result through unchanged. Some hooks are
 * constructed with a start function, others with a name only. The hooks are process-wide objects
 * at namespace scope, so static initialisers in other files must not count on their being
 * constructed yet, and the functions here take no lock around them.
 */
#include "render/TVX_RenderHooks.h"

#include <GL/gl.h>

#include <utility>

#include "core/KZMHook.h"
#include "core/gl/KZMglut.h"

namespace render_hooks {

// The application's start colours, kept here while no application answers.
float backgroundColors[2][3] = {{0.9f, 0.9f, 0.97f}, {0.97f, 0.97f, 1.0f}};
// The same values as the changeable pair above, held apart so that writing through
// TVX_Render_BackgroundColor cannot alter what counts as the default.
const float defaultBackgroundColors[2][3] = {{0.9f, 0.9f, 0.97f}, {0.97f, 0.97f, 1.0f}};

KZMHook<std::vector<TVX_Object*>(int)> objectQueue{"render/objectQueue"};
KZMHook<void()> onFullSurfaceChanged{"render/onFullSurfaceChanged"};
// A scale of 1 leaves sizes multiplied or divided by it unchanged.
KZMHook<float()> sceneScale("render/sceneScale", [] { return 1.0f; });
KZMHook<TVX_ToolState()> toolState{"render/toolState"};
KZMHook<void(TVX_Viewport*, TVX_Viewport*)> onToolViewportChanged{"render/onToolViewportChanged"};
KZMHook<void()> onMapTopologyChanged{"render/onMapTopologyChanged"};
KZMHook<void()> resolveMapLayers{"render/resolveMapLayers"};
KZMHook<void()> invalidateAllPaintLayers{"render/invalidateAllPaintLayers"};
KZMHook<void()> invalidateTiledPixels{"render/invalidateTiledPixels"};
KZMHook<bool()> hasBrushImage{"render/hasBrushImage"};
KZMHook<void()> clearBrushImageFlag{"render/clearBrushImageFlag"};
KZMHook<void(TVX_Viewport*)> beforeConsiderTiling{"render/beforeConsiderTiling"};
KZMHook<TVX_BrushTileViewSource*()> brushTileViewSource{"render/brushTileViewSource"};
// Starts with TVX_Render_ReadSceneState, so this hook has a function before any source is
// installed.
KZMHook<TVX_FrameSceneState(const std::vector<TVX_Object*>&)> sceneState("render/sceneState",
                                                                          TVX_Render_ReadSceneState);
// Any index but 1 picks the first colour, so 2 or -1 stays inside the array. The pointer leads to
// the stored floats themselves: what is written through it is there at the next call.
KZMHook<float*(int)> backgroundColor("render/backgroundColor",
                                     [](int which) { return backgroundColors[which == 1 ? 1 : 0]; });
KZMHook<const float*(int)> defaultBackgroundColor("render/defaultBackgroundColor", [](int which) {
    return defaultBackgroundColors[which == 1 ? 1 : 0];
});
KZMHook<float()> interfaceBrightness("render/interfaceBrightness", [] { return 1.0f; });
KZMHook<int()> frameCounter{"render/frameCounter"};
KZMHook<void()> postRedisplay{"render/postRedisplay"};
KZMHook<void()> forgetMaximizedPanel{"render/forgetMaximizedPanel"};
// Reads the pixels back through OpenGL, so this start function needs a current context. The
// caller's rgb must have room for width x height pixels of 3 bytes, at least 6144 bytes for 64 x
// 32.
KZMHook<bool(int, int, int, int, unsigned char*)> captureBackground(
    "render/captureBackground", [](int x, int y, int width, int height, unsigned char* rgb) {
        return KZMglReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    });
KZMHook<bool()> quickRenderDoubleSided{"render/quickRenderDoubleSided"};

}  // namespace render_hooks

// The list comes back by value, so the caller may reorder or shorten its own vector; the objects
// are still the ones the source pointed at.
std::vector<TVX_Object*> TVX_Render_GetObjectQueue(int flags) { return render_hooks::objectQueue(flags); }
// The function is taken by value and moved into the hook, so whatever it captures by reference or
// pointer must live as long as the hook may call it. The other Assign functions work the same way.
void TVX_Render_AssignObjectQueue(std::function<std::vector<TVX_Object*>(int)> source)
{
    render_hooks::objectQueue.Install(std::move(source));
}
void TVX_Render_OnFullSurfaceChanged() { render_hooks::onFullSurfaceChanged(); }
void TVX_Render_AssignOnFullSurfaceChanged(std::function<void()> hook) { render_hooks::onFullSurfaceChanged.Install(std::move(hook)); }
float TVX_Render_GetSceneScale() { return render_hooks::sceneScale(); }
void TVX_Render_AssignSceneScale(std::function<float()> source) { render_hooks::sceneScale.Install(std::move(source)); }

TVX_ToolState TVX_Render_GetToolState() { return render_hooks::toolState(); }
void TVX_Render_AssignToolState(std::function<TVX_ToolState()> source)
{
    render_hooks::toolState.Install(std::move(source));
}
// The old viewport goes first and the new one second; both pointers reach the hook as they are,
// without a test for null.
void TVX_Render_OnToolViewportChanged(TVX_Viewport* oldViewport, TVX_Viewport* newViewport)
{
    render_hooks::onToolViewportChanged(oldViewport, newViewport);
}
void TVX_Render_AssignOnToolViewportChanged(std::function<void(TVX_Viewport*, TVX_Viewport*)> hook)
{
    render_hooks::onToolViewportChanged.Install(std::move(hook));
}

void TVX_Render_OnMapTopologyChanged() { render_hooks::onMapTopologyChanged(); }
void TVX_Render_AssignOnMapTopologyChanged(std::function<void()> hook) { render_hooks::onMapTopologyChanged.Install(std::move(hook)); }
void TVX_Render_ResolveMapLayers() { render_hooks::resolveMapLayers(); }
void TVX_Render_AssignResolveMapLayers(std::function<void()> hook)
{
    render_hooks::resolveMapLayers.Install(std::move(hook));
}
void TVX_Render_InvalidateAllPaintLayers() { render_hooks::invalidateAllPaintLayers(); }
void TVX_Render_AssignInvalidateAllPaintLayers(std::function<void()> hook)
{
    render_hooks::invalidateAllPaintLayers.Install(std::move(hook));
}

void TVX_Render_InvalidateTiledPixels() { render_hooks::invalidateTiledPixels(); }
void TVX_Render_AssignInvalidateTiledPixels(std::function<void()> hook) { render_hooks::invalidateTiledPixels.Install(std::move(hook)); }
// Asks the hook anew at every call; no flag is remembered here that TVX_Render_ClearBrushImageFlag
// could reset.
bool TVX_Render_HasBrushImage() { return render_hooks::hasBrushImage(); }
void TVX_Render_AssignHasBrushImage(std::function<bool()> source)
{
    render_hooks::hasBrushImage.Install(std::move(source));
}
void TVX_Render_ClearBrushImageFlag() { render_hooks::clearBrushImageFlag(); }
void TVX_Render_AssignClearBrushImageFlag(std::function<void()> hook)
{
    render_hooks::clearBrushImageFlag.Install(std::move(hook));
}
void TVX_Render_BeforeConsiderTiling(TVX_Viewport* viewport) { render_hooks::beforeConsiderTiling(viewport); }
void TVX_Render_AssignBeforeConsiderTiling(std::function<void(TVX_Viewport*)> hook)
{
    render_hooks::beforeConsiderTiling.Install(std::move(hook));
}

float* TVX_Render_BackgroundColor(int which) { return render_hooks::backgroundColor(which); }
// Colours already written into backgroundColors are not carried over to the new source. The
// pointer it returns must stay valid after the call, since it is passed on as it is.
void TVX_Render_AssignBackgroundColors(std::function<float*(int)> source) { render_hooks::backgroundColor.Install(std::move(source)); }
const float* TVX_Render_DefaultBackgroundColor(int which) { return render_hooks::defaultBackgroundColor(which); }
void TVX_Render_AssignDefaultBackgroundColors(std::function<const float*(int)> source)
{
    render_hooks::defaultBackgroundColor.Install(std::move(source));
}
float TVX_Render_InterfaceBrightness() { return render_hooks::interfaceBrightness(); }
void TVX_Render_AssignInterfaceBrightness(std::function<float()> source)
{
    render_hooks::interfaceBrightness.Install(std::move(source));
}
int TVX_Render_FrameCounter() { return render_hooks::frameCounter(); }
void TVX_Render_AssignFrameCounter(std::function<int()> source)
{
    render_hooks::frameCounter.Install(std::move(source));
}
void TVX_Render_PostRedisplay() { render_hooks::postRedisplay(); }
void TVX_Render_AssignPostRedisplay(std::function<void()> hook)
{
    render_hooks::postRedisplay.Install(std::move(hook));
}
void TVX_Render_ForgetMaximizedPanel() { render_hooks::forgetMaximizedPanel(); }
void TVX_Render_AssignForgetMaximizedPanel(std::function<void()> hook)
{
    render_hooks::forgetMaximizedPanel.Install(std::move(hook));
}
bool TVX_Render_CaptureBackground(int x, int y, int width, int height, unsigned char* rgb)
{
    return render_hooks::captureBackground(x, y, width, height, rgb);
}
void TVX_Render_AssignCaptureBackground(std::function<bool(int, int, int, int, unsigned char*)> hook)
{
    render_hooks::captureBackground.Install(std::move(hook));
}
bool TVX_Render_QuickRenderDoubleSided() { return render_hooks::quickRenderDoubleSided(); }
void TVX_Render_AssignQuickRenderDoubleSided(std::function<bool()> source)
{
    render_hooks::quickRenderDoubleSided.Install(std::move(source));
}

// The pointer is passed on as the hook gives it; nothing here owns or frees the object.
TVX_BrushTileViewSource* TVX_Render_GetBrushTileViewSource() { return render_hooks::brushTileViewSource(); }
void TVX_Render_AssignBrushTileViewSource(std::function<TVX_BrushTileViewSource*()> source)
{
    render_hooks::brushTileViewSource.Install(std::move(source));
}

TVX_FrameSceneState TVX_Render_GetSceneState(const std::vector<TVX_Object*>& objects)
{
    return render_hooks::sceneState(objects);
}
// The source must not fetch its base values from TVX_Render_GetSceneState, which calls this same
// hook and would come back to it; TVX_Render_ReadSceneState can be called directly.
void TVX_Render_AssignSceneState(std::function<TVX_FrameSceneState(const std::vector<TVX_Object*>&)> source)
{
    render_hooks::sceneState.Install(std::move(source));
}
