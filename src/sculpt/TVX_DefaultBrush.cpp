/*
 * Gives the vertices of the object meshes their selection under the brush, through the octree
 * where it is valid and otherwise by walking the visible vertices. SelectVertices_Normalized runs
 * SelectVertices twice, first to find maximumFactor and then to apply the normaliser made from it.
 * When polygons are the selection type, AfterSelectedVertices stores the polygon values inside the
 * affected screen rectangle.
 */
#include <algorithm>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "render/TVX_ViewportManager.h"
#include "scene/TVX_Mesh.h"
#include "sculpt/TVX_SelectionTools.h"
#include "tools/brushstate/TVX_CullingManager.h"

TVX_DefaultBrush::TVX_DefaultBrush()
{
    SetName("%s", "");
    SetHint("%s", "");
    cursorImage = TVX_GL_GetTextureFromList("Selection");
}

bool TVX_DefaultBrush::SelectVertices_Normalized(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    // The measuring pass writes nothing; it finds the largest factor, which
    // the applying pass makes equal to the strength.
    measuring = true;
    maximumFactor = 0.0f;
    normaliser = 0.0f;
    SelectVertices(mesh, viewport, x, y);
    measuring = false;
    if (!(maximumFactor > 1e-30f)) return false;
    // With a strength of 0.5 and a largest factor of 0.25 the normaliser is 2, so that largest
    // factor becomes 0.5. The test above keeps a pass that found no factor out of this division.
    normaliser = GetStrength() / maximumFactor;
    SelectVertices(mesh, viewport, x, y);
    return true;
}

bool TVX_DefaultBrush::SelectVertices(TVX_Mesh*, TVX_Viewport* viewport, float x, float y)
{
    for (auto& [object, m] : TVX_ObjectMeshes(0)) {
        BeforeSelectingVertices(m, viewport);
        if (m->IsOctreeValid()) {
            SelectVertices_OctreeParsing(this, m, viewport, x, y);
        } else {
            const float* weights = m->resolvedVertexSelection.data;
            for (size_t i = 0; i < m->visibleVertices.size(); ++i) {
                const int v = m->visibleVertices[i];
                const float before = weights[v];
                // The weight is compared with its value before the call, so OnVertexSelected hears
                // only of vertices whose weight really changed.
                if (ConsiderSelectingVertex(m, viewport, v, x, y, false) && weights[v] != before) OnVertexSelected(v, m);
            }
        }
        AfterSelectedVertices(m, viewport);
    }
    return true;
}

void TVX_DefaultBrush::AfterSelectedVertices(TVX_Mesh* mesh, TVX_Viewport* viewport)
{
    if (!App || App->GetSelectionType() != eSelectionType_Polygons || !mesh || !viewport) return;
    TVX_CullingManager* culling = TVX_GetCullingManager();
    const bool facing =
        !mesh->DoRenderDoubleSided() && culling && culling->GetCullingMethod() > TCullingMethod_None;
    if (!mesh->IsOctreeValid()) mesh->BuildOctree();
    const TVX_Vector2 rectMin{affectedMin[0], affectedMin[1]};
    const TVX_Vector2 rectMax{affectedMax[0], affectedMax[1]};
    for (TVX_Queue<TKZMOctreeNode<int>*> nodes = TVX_ViewportManager::GetCulledOctreeNodeQueue(
             mesh, viewport, mesh->GetOctree(), 0, 0, true, facing, true, &rectMin, &rectMax, true);
         !nodes.IsEmpty(); nodes++) {
        TKZMOctreeNode<int>* node = nodes.Front();
        // A node whose firstPolygon is negative is passed over by the loop condition.
        for (int i = node->firstPolygon; i >= 0 && i < node->endPolygon; ++i) {
            const int p = mesh->visiblePolygons[static_cast<size_t>(i)];
            if (mesh->PolygonFlags(p) & TVX_HiddenOrLocked) continue;
            const float value = std::clamp(mesh->GetResolvedPSelect(p), 0.0f, 1.0f);
            mesh->SetPSelect(p, value);
            if (value > 1e-30f) node->flags |= TVX_Node_HoldsSelection;
        }
    }
}
