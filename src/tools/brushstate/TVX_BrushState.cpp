/*
 * Connects tool code to the symmetry, brush tile, brush shape and culling managers without either
 * side including the other. Each service is a hook object with two free functions around it: an
 * Assign function through which a manager installs its handler, and a caller that passes its
 * arguments to the hook unchanged. The installed handlers are the state shared here, so the
 * answers tools get change as soon as a manager installs itself.
 */
#include "tools/brushstate/TVX_BrushState.h"

#include "core/KZMHook.h"
#include "tools/TVX_Tool.h"

namespace brush_state {
KZMHook<void(TVX_MeshRoot*)> beforeSymmetricOperation{"tools/beforeSymmetricOperation"};
KZMHook<void(TVX_Viewport*, float, float)> setupOverlay{"tools/setupOverlay"};
KZMHook<void()> invalidateOverlay{"tools/invalidateOverlay"};
// Until a handler is installed this answers false, so callers take the path for a plain colour
// brush.
KZMHook<bool()> hasBrushImage{"tools/hasBrushImage"};
KZMHook<void(bool)> setTileBrushTexture{"tools/setTileBrushTexture"};
KZMHook<void(TVX_Viewport*)> beforeConsiderTiling{"tools/beforeConsiderTiling"};
KZMHook<void()> createColorizedBrushImage{"tools/createColorizedBrushImage"};
// This hook is built with a fallback function because its neutral answer is a particular method,
// TCullingMethod_Smart, and not simply "no".
KZMHook<TCullingMethod()> mainCullingMethod("tools/mainCullingMethod",
                                            std::function<TCullingMethod()>([] { return TCullingMethod_Smart; }));
KZMHook<bool(TVX_Mesh*, int)> isVertexObscured{"tools/isVertexObscured"};
KZMHook<void()> startCulling{"tools/startCulling"};
KZMHook<void()> waitForCulling{"tools/waitForCulling"};
KZMHook<void(TVX_Tool*, TVX_Viewport*, float, float, float*)> drawBrushShape{"tools/drawBrushShape"};
}  // namespace brush_state

void TVX_Tools_BeforeSymmetricOperation(TVX_MeshRoot* mesh) { brush_state::beforeSymmetricOperation(mesh); }
void TVX_Tools_AssignBeforeSymmetricOperation(std::function<void(TVX_MeshRoot*)> hook)
{
    brush_state::beforeSymmetricOperation.Install(std::move(hook));
}
// Size and hardness are neighbouring floats, so a swapped call would still compile; the handler
// must take them in this same order.
void TVX_Tools_SetupOverlayAndBrushShape(TVX_Viewport* viewport, float size, float hardness)
{
    brush_state::setupOverlay(viewport, size, hardness);
}
void TVX_Tools_AssignSetupOverlayAndBrushShape(std::function<void(TVX_Viewport*, float, float)> hook)
{
    brush_state::setupOverlay.Install(std::move(hook));
}
// In the brush shape manager, invalidating only clears a flag. The images are rebuilt at a later
// set-up, so repeated calls cost little.
void TVX_Tool_InvalidateBrushOverlay() { brush_state::invalidateOverlay(); }
void TVX_Tools_AssignInvalidateBrushOverlay(std::function<void()> hook)
{
    brush_state::invalidateOverlay.Install(std::move(hook));
}
bool TVX_Tools_HasBrushImage() { return brush_state::hasBrushImage(); }
void TVX_Tools_AssignHasBrushImage(std::function<bool()> hook) { brush_state::hasBrushImage.Install(std::move(hook)); }
void TVX_Tools_SetTileBrushTexture(bool on) { brush_state::setTileBrushTexture(on); }
void TVX_Tools_AssignSetTileBrushTexture(std::function<void(bool)> hook) { brush_state::setTileBrushTexture.Install(std::move(hook)); }
void TVX_Tools_BeforeConsiderTiling(TVX_Viewport* viewport) { brush_state::beforeConsiderTiling(viewport); }
void TVX_Tools_AssignBeforeConsiderTiling(std::function<void(TVX_Viewport*)> hook)
{
    brush_state::beforeConsiderTiling.Install(std::move(hook));
}
void TVX_Tools_CreateColorizedBrushImage() { brush_state::createColorizedBrushImage(); }
void TVX_Tools_AssignCreateColorizedBrushImage(std::function<void()> hook)
{
    brush_state::createColorizedBrushImage.Install(std::move(hook));
}

TCullingMethod TVX_Tools_GetMainCullingMethod() { return brush_state::mainCullingMethod(); }
void TVX_Tools_AssignGetMainCullingMethod(std::function<TCullingMethod()> hook)
{
    brush_state::mainCullingMethod.Install(std::move(hook));
}
// With no handler the answer is false, so a tool treats every vertex as visible.
bool TVX_Tools_IsVertexObscured(TVX_Mesh* mesh, int vertex) { return brush_state::isVertexObscured(mesh, vertex); }
void TVX_Tools_AssignIsVertexObscured(std::function<bool(TVX_Mesh*, int)> hook)
{
    brush_state::isVertexObscured.Install(std::move(hook));
}
// Starting and waiting are separate hooks. A manager has to install both, or one of the two calls
// does nothing.
void TVX_Tool_StartCulling() { brush_state::startCulling(); }
void TVX_Tool_WaitForCulling() { brush_state::waitForCulling(); }
void TVX_Tools_AssignStartCulling(std::function<void()> hook) { brush_state::startCulling.Install(std::move(hook)); }
void TVX_Tools_AssignWaitForCulling(std::function<void()> hook)
{
    brush_state::waitForCulling.Install(std::move(hook));
}
// The matrix is handed on as a bare pointer, so it must stay alive until the handler returns.
void TVX_Tools_DrawBrushShape(TVX_Tool* tool, TVX_Viewport* viewport, float x, float y, float* matrix)
{
    brush_state::drawBrushShape(tool, viewport, x, y, matrix);
}
void TVX_Tools_AssignDrawBrushShape(std::function<void(TVX_Tool*, TVX_Viewport*, float, float, float*)> hook)
{
    brush_state::drawBrushShape.Install(std::move(hook));
}
