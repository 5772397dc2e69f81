#pragma once
// The brush-state services the tool manager and the tools call on the
// symmetry, brush tile and brush shape managers. Each is a hook that does
// nothing (or answers "no") until its manager installs itself, so a tool
// switch and a paint bracket work before those managers exist.
//
// Threads: the GUI thread.

#include <functional>

#include "scene/TVX_PolygonCuller.h"

class TVX_Mesh;
class TVX_MeshRoot;
class TVX_Viewport;

// The symmetry manager prepares a mesh for a symmetric edit.
void TVX_Tools_BeforeSymmetricOperation(TVX_MeshRoot* mesh);
void TVX_Tools_AssignBeforeSymmetricOperation(std::function<void(TVX_MeshRoot*)> hook);
// The brush shape manager sets its overlay and shape up for the viewport.
void TVX_Tools_SetupOverlayAndBrushShape(TVX_Viewport* viewport, float size, float hardness);
void TVX_Tools_AssignSetupOverlayAndBrushShape(std::function<void(TVX_Viewport*, float, float)> hook);
// The brush shape manager's InvalidateOverlay.
void TVX_Tools_AssignInvalidateBrushOverlay(std::function<void()> hook);
// The brush tile manager: a brush image is loaded; switch TileBrushTexture;
// BeforeConsiderTiling for the viewport; rebuild the colourised brush image.
bool TVX_Tools_HasBrushImage();
void TVX_Tools_AssignHasBrushImage(std::function<bool()> hook);
void TVX_Tools_SetTileBrushTexture(bool on);
void TVX_Tools_AssignSetTileBrushTexture(std::function<void(bool)> hook);
void TVX_Tools_BeforeConsiderTiling(TVX_Viewport* viewport);
void TVX_Tools_AssignBeforeConsiderTiling(std::function<void(TVX_Viewport*)> hook);
void TVX_Tools_CreateColorizedBrushImage();
void TVX_Tools_AssignCreateColorizedBrushImage(std::function<void()> hook);

// The culling manager: the user's method (SmartCulling while there is no
// manager), whether a vertex is hidden (never without one), and the start
// of and wait for per-vertex culling that tools needing it ask for.
TCullingMethod TVX_Tools_GetMainCullingMethod();
void TVX_Tools_AssignGetMainCullingMethod(std::function<TCullingMethod()> hook);
bool TVX_Tools_IsVertexObscured(TVX_Mesh* mesh, int vertex);
void TVX_Tools_AssignIsVertexObscured(std::function<bool(TVX_Mesh*, int)> hook);
void TVX_Tools_AssignStartCulling(std::function<void()> hook);
void TVX_Tools_AssignWaitForCulling(std::function<void()> hook);
class TVX_Tool;
void TVX_Tools_AssignDrawBrushShape(std::function<void(TVX_Tool*, TVX_Viewport*, float, float, float*)> hook);
