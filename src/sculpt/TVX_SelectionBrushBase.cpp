/*
 * Runs the mouse-driven selection brushes and writes their weights into the mesh. A press fixes
 * the mode from the modifier keys, opens the undo point and, for a replace, clears the old
 * selection; each press, drag and release refreshes the affected rectangle around the pointer. The
 * octree walk uses that rectangle to find candidate vertices, lets the tool decide on each, and
 * marks for redraw just those whose weight changed. AfterUse closes what the press opened with
 * BeforeSelect.
 */
#include <algorithm>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/managers/TVX_StateVariableManager.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "mesh/AffectedList.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "sculpt/TVX_SelectionMarks.h"
#include "sculpt/TVX_SelectionTools.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/TVX_ToolManager.h"
#include "tools/brushstate/TVX_VertexWeightManager.h"

// Process-wide, so the hint appears at the first left press with any brush of this family and not
// again until restart.
bool SelectionHotViewHintShown = false;

namespace selection_brush {

constexpr int kTextHotSelectionView = 1672;
constexpr uint32_t kFlagSelectionBrush = 0x10000;  // set by the family, read by no one here
constexpr uint32_t kFlagClearedBySelection = 0x20;

// The culling method a tool with these capabilities uses for the user's
// `method`: per-pixel counts as per-vertex; a method the tool cannot use
// falls back to the next one it can, per-vertex before smart for smart
// culling, smart before per-vertex for the per-vertex methods.
TCullingMethod MapCulling(TVX_Tool& tool, TCullingMethod method)
{
    // A tool that can do smart but not per-vertex culling turns PerPixel into PerVertex here and
    // then into Smart below; asked for Smart without that ability, a tool gets PerVertex if it
    // can. None and BackFaces pass through without a capability test.
    if (method == TCullingMethod_PerPixel || method == TCullingMethod_PerPixelHard) method = TCullingMethod_PerVertex;
    const bool perVertex = method == TCullingMethod_PerVertex || method == TCullingMethod_PerPolygon;
    if (!perVertex && method != TCullingMethod_Smart) return method;
    if (perVertex && tool.CanUsePerVertexCulling()) return method;
    if (tool.CanUseSmartCulling()) return TCullingMethod_Smart;
    if (tool.CanUsePerVertexCulling()) return TCullingMethod_PerVertex;
    if (tool.CanUseBackfaceCulling()) return TCullingMethod_BackFaces;
    return TCullingMethod_None;
}

// The deformers' working displacement of the mesh, zeroed (a selection
// press starts no deformation with a stale one).
void ZeroWorkingDisplacements(TVX_Mesh* mesh)
{
    // A count that differs from the vertex count means the array was not sized for the present
    // mesh, so it is left alone.
    if (!mesh || mesh->workingDisplacements.count != mesh->GetVertexCount() || !mesh->workingDisplacements.data) return;
    memset_float_Multithread(mesh->workingDisplacements.data, 0.0f, 3 * static_cast<size_t>(mesh->workingDisplacements.count));
}

}  // namespace selection_brush

TVX_SelectionBrushBase::TVX_SelectionBrushBase()
{
    flags |= ToolFlag_Symmetry | selection_brush::kFlagSelectionBrush;
    flags &= ~selection_brush::kFlagClearedBySelection;
    cursorImage = TVX_GL_GetTextureFromList("AdditionalSelectionBrushes");
}

TCullingMethod TVX_SelectionBrushBase::GetEffectiveCullingMethod()
{
    return selection_brush::MapCulling(*this, TVX_Brush::GetEffectiveCullingMethod());
}

bool TVX_SelectionBrushBase::OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y)
{
    if (!TVX_Brush::OnMouse(mesh, viewport, button, state, x, y)) return false;
    if (button == 2) return false;
    if (button != 0) return true;
    TVX_ObjectManager* objects = TVX_Objects();
    if (state == 1) {
        // State 1 is the release: the selecting flag goes off before the surface is reported
        // changed, and none of the press work below runs.
        if (TVX_ToolManager* tools = TVX_GetToolManager()) tools->SetSelectingFlag(false);
        SetMinMaxAffectedUV(viewport, x, y);
        if (objects) objects->OnFullSurfaceChanged();
        return true;
    }
    SetMinMaxAffectedUV(viewport, x, y);
    if (state != 0) return true;
    if (!SelectionHotViewHintShown) {
        SelectionHotViewHintShown = true;
        OS.WarningMessage("%s", Lang.GetText(selection_brush::kTextHotSelectionView));
    }
    // Shift wins when both keys are held. The mode comes from the keys as they were at the press,
    // so letting go of one during the drag does not alter the stroke.
    mode = shiftAtPress ? Add : altAtPress ? Subtract : Replace;
    if (objects && viewport)
        objects->CheckObjectAtClickedPoint(viewport, static_cast<int>(viewport->UtoX(x)),
                                           static_cast<int>(viewport->VtoY(y)), false, false, true);
    selection_brush::ZeroWorkingDisplacements(mesh);
    // The undo point records every object's selection before a replace
    // press clears it, so one undo brings the old selection back.
    if (TVX_SelectionManager* selections = TVX_HubSelections()) selections->BeforeSelect(GetName());
    // Clears the meshes of all the listed objects, not just the one pressed on, so a replace never
    // leaves a selection behind on another object.
    if (mode == Replace)
        for (auto& [object, m] : TVX_ObjectMeshes(0)) m->ClearSelection();
    return true;
}

bool TVX_SelectionBrushBase::OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    if (!TVX_Brush::OnMotion(mesh, viewport, x, y)) return false;
    // Only a drag with button 0 held goes on; hovering or dragging with another button leaves the
    // rectangle as it was.
    if (lastButton != 0 || lastState != 0) return false;
    SetMinMaxAffectedUV(viewport, x, y);
    return true;
}

void TVX_SelectionBrushBase::AfterUse()
{
    TVX_Brush::AfterUse();
    if (TVX_SelectionManager* selections = TVX_HubSelections()) selections->AfterSelect();
}

void TVX_SelectionBrushBase::BeforeSelectingVertices(TVX_Mesh* mesh, TVX_Viewport*)
{
    // The weight holds only the hidden-surface removal and the fade by angle.
    if (TVX_VertexWeightManager* weights = TVX_GetVertexWeightManager()) {
        weights->SetMultBySelectionValue(false);
        weights->SetFadeByAngle(GetDoAngleFade());
        weights->SetCurrentMesh(mesh);
        weights->SetStateVariables(mesh);
    }
    AffectedList::Prepare(mesh);
}

void TVX_SelectionBrushBase::SetMinMaxAffectedUV(TVX_Viewport* viewport, float x, float y)
{
    const float r = GetSize();
    // Falls back to 1 without a viewport or with a ratio that is not positive, which keeps the
    // division below defined. With size 0.1 and Aspect 2 the rectangle reaches 0.1 to each side in
    // x and 0.05 in y.
    const float aspect = viewport && viewport->Aspect > 0.0f ? viewport->Aspect : 1.0f;
    affectedMin[0] = x - r;
    affectedMin[1] = y - r / aspect;
    affectedMax[0] = x + r;
    affectedMax[1] = y + r / aspect;
}

void TVX_SelectionBrushBase::SetVSelect(TVX_Mesh* mesh, int vertex, float value)
{
    mesh->SetVSelect(vertex, value);
    mesh->AfterVertexSelected(vertex);
    if (!App || App->GetSelectionType() != eSelectionType_Polygons) return;
    mesh->EnsureVertexPolygons();
    // Read back after the write, so the polygons follow what the mesh now holds for the vertex and
    // not the raw argument.
    const float own = mesh->GetResolvedVSelect(vertex);
    const int count = mesh->GetVertexPolygonCount(vertex);
    const int32_t* around = mesh->GetVertexPolygons(vertex);
    for (int i = 0; i < count && around; ++i) {
        const int p = around[i];
        if (mesh->PolygonFlags(p) & TVX_HiddenOrLocked) continue;
        const float old = mesh->GetResolvedPSelect(p);
        // Polygon weights move one way in a stroke: a polygon at 0.4 rises to 0.7 next to a vertex
        // at 0.7, and under Subtract drops to 0.1 next to one at 0.1. Replace shares the raising
        // branch because the press has already cleared the old weights.
        const float result = mode == Subtract ? std::min(old, own) : std::max(old, own);
        mesh->SetPSelect(p, std::clamp(result, 0.0f, 1.0f));
    }
}

// ---- The octree walk ------------------------------------------------------------------------

void SelectVertices_OctreeParsing(TVX_SelectableTool* tool, TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    if (!tool || !mesh || !viewport) return;
    TVX_CullingManager* culling = TVX_GetCullingManager();
    // Nodes may be dropped for facing away only if the mesh is drawn single-sided and some culling
    // is on; otherwise back sides must stay selectable.
    const bool facing =
        !mesh->DoRenderDoubleSided() && culling && culling->GetCullingMethod() > TCullingMethod_None;
    // The node ranges and visibleVertices read below come from the octree, so it has to be valid
    // before the walk starts.
    if (!mesh->IsOctreeValid()) mesh->BuildOctree();
    mesh->EnsureVertexPolygons();
    const TVX_Vector2 rectMin{tool->affectedMin[0], tool->affectedMin[1]};
    const TVX_Vector2 rectMax{tool->affectedMax[0], tool->affectedMax[1]};
    TVX_SelectionMarks marks(*mesh);
    // This pointer is held for the whole walk and shows the tool's writes, so nothing called from
    // the loop may reallocate the selection array.
    const float* weights = mesh->resolvedVertexSelection.data;
    for (TVX_Queue<TKZMOctreeNode<int>*> nodes = TVX_ViewportManager::GetCulledOctreeNodeQueue(
             mesh, viewport, mesh->GetOctree(), 0, 0, true, facing, true, &rectMin, &rectMax, true);
         !nodes.IsEmpty(); nodes++) {
        TKZMOctreeNode<int>* node = nodes.Front();
        bool changed = false;
        // A negative firstVertex ends the loop at once, so such a node contributes no vertices.
        for (int i = node->firstVertex; i >= 0 && i < node->endVertex; ++i) {
            const int v = mesh->visibleVertices[static_cast<size_t>(i)];
            if (mesh->VertexFlags(v) & TVX_HiddenOrLocked) continue;
            const float before = weights[v];
            // The tool's answer alone is not enough: a vertex already at its final weight may be
            // accepted again, and comparing with the earlier weight spares its polygons a needless
            // redraw.
            if (!tool->ConsiderSelectingVertex(mesh, viewport, v, x, y, false) || weights[v] == before) continue;
            marks.VertexChanged(v);
            changed = true;
        }
        if (changed) node->flags |= TVX_Node_SomeChanged;
    }
}

// Marks a single vertex. Each call builds a marker with two arrays as long as the leaf list, so a
// loop over many vertices should share one TVX_SelectionMarks instead.
void OnVertexSelected(int vertex, TVX_Mesh* mesh)
{
    if (!mesh || vertex < 0 || vertex >= mesh->GetVertexCount()) return;
    TVX_SelectionMarks marks(*mesh);
    marks.VertexChanged(vertex);
}
