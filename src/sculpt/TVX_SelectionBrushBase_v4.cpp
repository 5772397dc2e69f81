/*
 * Frames a brush stroke that selects: it opens the undo point, settles the selection type and mode
 * before the first dab, and closes the selection when the stroke ends. OnFinishedStrokeForMesh
 * counts the meshes that were finished, and OnFinishedStroke uses that count to choose between the
 * normal close and a full refresh for a stroke that reached no mesh.
 */
#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "render/TVX_ViewportManager.h"
#include "scene/TVX_Mesh.h"
#include "sculpt/TVX_SelectionTools.h"
#include "tools/TVX_ToolManager.h"
#include "tools/brushstate/TVX_VertexWeightManager.h"

int OnFinishedStrokeMeshCount = 0;

namespace selection_stroke {

constexpr int kTextVertexSelectionsOnly = 1671;

void SetSelecting(bool on)
{
    if (TVX_ToolManager* tools = TVX_GetToolManager()) tools->SetSelectingFlag(on);
}

}  // namespace selection_stroke

void TVX_SelectionBrushBase_v4::BeforeFirstIteration()
{
    TVX_SelectionBrush_v4::BeforeFirstIteration();
    OS.DebugMessage("%s", "FFF- BeforeFirstIteration");
    // Has to come before SetSelectionMode, which may clear every selection; the undo point would
    // otherwise record the cleared state.
    if (TVX_SelectionManager* selections = TVX_HubSelections()) selections->BeforeSelect(GetName());
    // A brush that cannot select polygons switches the whole application to vertex selection, and
    // the setting is not put back after the stroke.
    if (!CanDoPolygonSelections() && App && App->GetSelectionType() == eSelectionType_Polygons) {
        App->SetSelectionType(eSelectionType_Vertices);
        OS.WarningMessageNoRepeat("%s", Lang.GetText(selection_stroke::kTextVertexSelectionsOnly));
    }
    SetSelectionMode();
}

void TVX_SelectionBrushBase_v4::SetSelectionMode()
{
    if (shiftAtPress) {
        selectionMode = Add;
    } else if (altAtPress) {
        selectionMode = Subtract;
    } else {
        selectionMode = Replace;
        // A brush may decline the clearing; its mode is still Replace, and the surface is reported
        // changed either way.
        if (CanClearSelecionOnMouseDown())
            for (auto& [object, mesh] : TVX_ObjectMeshes(0)) mesh->ClearSelection();
        if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnFullSurfaceChanged();
    }
}

void TVX_SelectionBrushBase_v4::OnFinishedStrokeForMesh(TVX_MeshRoot* mesh)
{
    TVX_SelectionBrush_v4::OnFinishedStrokeForMesh(mesh);
    ++OnFinishedStrokeMeshCount;
    selection_stroke::SetSelecting(false);
    if (TVX_Mesh* owner = mesh ? mesh->GetOwnerMesh() : nullptr) owner->AfterFullSelection();
}

void TVX_SelectionBrushBase_v4::OnFinishedStroke()
{
    // Zeroed before the base call and read after it, so the test below sees just the meshes
    // counted in between: two finished meshes give 2 and the normal close, none gives 0 and the
    // refresh.
    OnFinishedStrokeMeshCount = 0;
    TVX_SelectionBrush_v4::OnFinishedStroke();
    TVX_SelectionManager* selections = TVX_HubSelections();
    if (OnFinishedStrokeMeshCount != 0) {
        if (selections) selections->AfterSelect();
    } else {
        // A stroke that touched no mesh (a click in empty space after a
        // replace press cleared everything) still shows the cleared selection.
        selection_stroke::SetSelecting(false);
        if (selections) selections->AfterFullSelection(false, true);
        if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) viewports->ClearFlashSelection();
        if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnFullSurfaceChanged();
    }
    // Both branches end here, so the selecting flag is off and the weights are invalidated even
    // when no mesh was reached.
    selection_stroke::SetSelecting(false);
    if (TVX_VertexWeightManager* weights = TVX_GetVertexWeightManager()) weights->InvalidateAll();
}
