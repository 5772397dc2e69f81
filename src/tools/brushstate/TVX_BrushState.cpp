#include "tools/brushstate/TVX_BrushState.h"

#include "core/KZMHook.h"
#include "tools/TVX_Tool.h"

namespace brush_state {
KZMHook<void(TVX_MeshRoot*)> beforeSymmetricOperation{"tools/beforeSymmetricOperation"};
KZMHook<void(TVX_Viewport*, float, float)> setupOverlay{"tools/setupOverlay"};
KZMHook<void()> invalidateOverlay{"tools/invalidateOverlay"};
KZMHook<bool()> hasBrushImage{"tools/hasBrushImage"};
KZMHook<void(bool)> setTileBrushTexture{"tools/setTileBrushTexture"};
KZMHook<void(TVX_Viewport*)> beforeConsiderTiling{"tools/beforeConsiderTiling"};
KZMHook<void()> createColorizedBrushImage{"tools/createColorizedBrushImage"};
KZMHook<TCullingMethod()> mainCullingMethod("tools/mainCullingMethod",
                                            std::function<TCullingMethod()>([] { return TCullingMethod_Smart; }));
KZMHook<bool(TVX_Mesh*, int)> isVertexObscured{"tools/isVertexObscured"};
KZMHook<void()> startCulling{"tools/startCulling"};
KZMHook<void()> waitForCulling{"tools/waitForCulling"};
KZMHook<void(TVX_Tool*, TVX_Viewport*, float, float, float*)> drawBrushShape{"tools/drawBrushShape"};
}  // namespace brush_state

using namespace brush_state;

void TVX_Tools_BeforeSymmetricOperation(TVX_MeshRoot* mesh) { beforeSymmetricOperation(mesh); }
void TVX_Tools_AssignBeforeSymmetricOperation(std::function<void(TVX_MeshRoot*)> hook)
{
    beforeSymmetricOperation.Install(std::move(hook));
}
void TVX_Tools_SetupOverlayAndBrushShape(TVX_Viewport* viewport, float size, float hardness)
{
    setupOverlay(viewport, size, hardness);
}
void TVX_Tools_AssignSetupOverlayAndBrushShape(std::function<void(TVX_Viewport*, float, float)> hook)
{
    setupOverlay.Install(std::move(hook));
}
void TVX_Tool_InvalidateBrushOverlay() { invalidateOverlay(); }
void TVX_Tools_AssignInvalidateBrushOverlay(std::function<void()> hook) { invalidateOverlay.Install(std::move(hook)); }
bool TVX_Tools_HasBrushImage() { return hasBrushImage(); }
void TVX_Tools_AssignHasBrushImage(std::function<bool()> hook) { hasBrushImage.Install(std::move(hook)); }
void TVX_Tools_SetTileBrushTexture(bool on) { setTileBrushTexture(on); }
void TVX_Tools_AssignSetTileBrushTexture(std::function<void(bool)> hook) { setTileBrushTexture.Install(std::move(hook)); }
void TVX_Tools_BeforeConsiderTiling(TVX_Viewport* viewport) { beforeConsiderTiling(viewport); }
void TVX_Tools_AssignBeforeConsiderTiling(std::function<void(TVX_Viewport*)> hook)
{
    beforeConsiderTiling.Install(std::move(hook));
}
void TVX_Tools_CreateColorizedBrushImage() { createColorizedBrushImage(); }
void TVX_Tools_AssignCreateColorizedBrushImage(std::function<void()> hook)
{
    createColorizedBrushImage.Install(std::move(hook));
}

TCullingMethod TVX_Tools_GetMainCullingMethod() { return mainCullingMethod(); }
void TVX_Tools_AssignGetMainCullingMethod(std::function<TCullingMethod()> hook)
{
    mainCullingMethod.Install(std::move(hook));
}
bool TVX_Tools_IsVertexObscured(TVX_Mesh* mesh, int vertex) { return isVertexObscured(mesh, vertex); }
void TVX_Tools_AssignIsVertexObscured(std::function<bool(TVX_Mesh*, int)> hook)
{
    isVertexObscured.Install(std::move(hook));
}
void TVX_Tool_StartCulling() { startCulling(); }
void TVX_Tool_WaitForCulling() { waitForCulling(); }
void TVX_Tools_AssignStartCulling(std::function<void()> hook) { startCulling.Install(std::move(hook)); }
void TVX_Tools_AssignWaitForCulling(std::function<void()> hook) { waitForCulling.Install(std::move(hook)); }
void TVX_Tools_DrawBrushShape(TVX_Tool* tool, TVX_Viewport* viewport, float x, float y, float* matrix)
{
    drawBrushShape(tool, viewport, x, y, matrix);
}
void TVX_Tools_AssignDrawBrushShape(std::function<void(TVX_Tool*, TVX_Viewport*, float, float, float*)> hook)
{
    drawBrushShape.Install(std::move(hook));
}
