/*
 * Each dab turns the affected lists into new selection weights on the owner mesh. In the polygon
 * selection type the listed vertices first yield polygons, symmetry then appends mirror partners,
 * and only afterwards are weights mixed, so derived and mirrored entries pass through the same
 * loops as the rest. AffectedList is the state these steps share, which is why their order
 * matters. One mixing rule, chosen by the selection mode, serves vertices and polygons alike.
 */
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "app/TVX_Application.h"
#include "app/managers/TVX_StateVariableManager.h"
#include "core/TKZMLanguage.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "mesh/AffectedList.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "sculpt/TVX_SelectionMarks.h"
#include "sculpt/TVX_SelectionTools.h"
#include "tools/TVX_ToolManager.h"

namespace basic_selection {

constexpr int kTextName = 885;
constexpr int kTextHint = 886;

// The index a symmetry map gives (the index itself without a map).
int Mapped(const int32_t* map, int index) { return map ? map[index] : index; }

// The mirror partners of the entries listed when the step starts, appended
// with the same weights: an entry whose second-map value differs from both
// itself and its first-map value (a vertex on the plane, or already on the
// other side, gains none).
void AppendPartners(TVX_AffectedEntry* entries, int count, const int32_t* first, const int32_t* second,
                    bool (*add)(int32_t, float))
{
    if (!second) return;
    // The count was taken before the first add, so appended partners are not mirrored again. With
    // first[5] = 5 and second[5] = 9, entry 5 adds 9 at its own weight; an entry 9 that both maps
    // send to 5 adds nothing.
    for (int i = count - 1; i >= 0; --i) {
        const int index = entries[i].index;
        const int partner = second[index];
        if (partner != Mapped(first, index) && partner != index) add(partner, entries[i].weight);
    }
}

// The stroke framework lists only vertices: in the polygon selection type
// each free polygon around them is listed once, weighted by the mean of its
// corners' weights (a corner the dab does not reach counts 0).
void ListPolygonsOfVertices(TVX_Mesh& mesh)
{
    std::unordered_map<int, float> vertexWeight;
    vertexWeight.reserve(static_cast<size_t>(AffectedList::affectedVertexCount) * 2);
    for (int i = 0; i < AffectedList::affectedVertexCount; ++i)
        vertexWeight[AffectedList::affectedVertices[i].index] = AffectedList::affectedVertices[i].weight;
    mesh.EnsureVertexPolygons();
    // A fresh round of marks on this channel lets a polygon shared by several listed vertices be
    // added just once.
    mesh.StartUsingCFlags(eCFlag_Channel_General);
    for (int i = 0; i < AffectedList::affectedVertexCount; ++i) {
        const int v = AffectedList::affectedVertices[i].index;
        const int count = mesh.GetVertexPolygonCount(v);
        const int32_t* around = mesh.GetVertexPolygons(v);
        for (int k = 0; k < count && around; ++k) {
            const int p = around[k];
            if ((mesh.PolygonFlags(p) & TVX_HiddenOrLocked) || mesh.CFlag_TestPolygon(eCFlag_Channel_General, p)) continue;
            mesh.CFlag_FlagPolygon(eCFlag_Channel_General, p);
            float sum = 0.0f;
            const int corners = mesh.vGetPolyN(p);
            for (int c = 0; c < corners; ++c) {
                const auto found = vertexWeight.find(mesh.vGetPolyV(p, c));
                if (found != vertexWeight.end()) sum += found->second;
            }
            // A quad with corners at weights 1 and 0.5 and two corners outside the dab gets 1.5 /
            // 4 = 0.375.
            if (corners > 0) AffectedList::AddPolygon(p, sum / static_cast<float>(corners));
        }
    }
}

TVX_Vector3 ViewDirection()
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    TVX_Viewport* viewport = viewports ? viewports->CurrentViewport() : nullptr;
    // With no current viewport the angle fade is measured against +Z.
    return viewport ? viewport->ViewDirection : TVX_Vector3{0.0f, 0.0f, 1.0f};
}

}  // namespace basic_selection

TVX_BasicSelectionBrush_v4::TVX_BasicSelectionBrush_v4()
{
    SetName("%s", Lang.GetText(basic_selection::kTextName));
    SetHint("%s", Lang.GetText(basic_selection::kTextHint));
    iconImage = TVX_GL_GetTextureFromList("Selection");
    flags |= ToolFlag_PresetHiddenSurface;
}

void TVX_BasicSelectionBrush_v4::PerformIterationOnMesh(TVX_MeshRoot* mesh)
{
    TVX_Mesh* owner = mesh ? mesh->GetOwnerMesh() : nullptr;
    // Subdivision levels and other derived meshes keep no selection of their own.
    if (!owner || static_cast<TVX_MeshRoot*>(owner) != mesh) return;
    if (TVX_ToolManager* tools = TVX_GetToolManager(); tools && !tools->IsSelecting()) tools->SetSelectingFlag(true);
    // Must run before the mirroring below, so that derived polygons gain partners too. A polygon
    // list that already has entries is kept as it is.
    if (App && App->GetSelectionType() == eSelectionType_Polygons && AffectedList::affectedPolygonCount == 0)
        basic_selection::ListPolygonsOfVertices(*owner);
    if (symmetric) {
        basic_selection::AppendPartners(AffectedList::affectedVertices.get(), AffectedList::affectedVertexCount,
                                        mesh->activeVertexMap, mesh->activeInverseVertexMap, AffectedList::AddVertex);
        basic_selection::AppendPartners(AffectedList::affectedPolygons.get(), AffectedList::affectedPolygonCount,
                                        mesh->activePolygonMap, mesh->activeInversePolygonMap,
                                        AffectedList::AddPolygon);
    }
    SelectAffectedVertices(mesh);
}

void TVX_BasicSelectionBrush_v4::SelectAffectedVertices(TVX_MeshRoot* root)
{
    using basic_selection::Mapped;
    TVX_Mesh* mesh = root ? root->GetOwnerMesh() : nullptr;
    if (!mesh) return;
    const float p = App && App->TabletPressureVariesStrength ? pressure : 1.0f;
    const float strength = GetStrength();
    const bool fade = GetDoAngleFade();
    const float cutoff = GetFadeCutoff(), falloff = GetFadeFalloff();
    const TVX_Vector3 view = basic_selection::ViewDirection();
    float* weights = mesh->resolvedVertexSelection.data;
    // Normals are looked up through the first symmetry map, here and for polygons: an entry the
    // map redirects fades by the normal of the element it maps to, not by its own.
    const TVX_Vector3* vertexNormals = mesh->vertexNormals.begin_Vector();
    for (int i = AffectedList::affectedVertexCount - 1; i >= 0; --i) {
        const TVX_AffectedEntry& entry = AffectedList::affectedVertices[i];
        float w = p * entry.weight;
        // Subtracting clears hidden sides too: only adding fades with the angle.
        if (selectionMode != Subtract && fade)
            w *= GetFadeByAngleFactor(cutoff, falloff, view, vertexNormals[Mapped(mesh->activeVertexMap, entry.index)]);
        weights[entry.index] = GetSelectionMixValue(weights[entry.index], w, strength);
    }
    // Vertex weights have changed by now in either selection type; only the polygon type goes on
    // to weigh polygons.
    if (!App || App->GetSelectionType() != eSelectionType_Polygons) return;
    const TVX_Vector3* polygonNormals = mesh->polygonNormals.begin_Vector();
    TVX_SelectionMarks marks(*mesh);
    for (int i = AffectedList::affectedPolygonCount - 1; i >= 0; --i) {
        const TVX_AffectedEntry& entry = AffectedList::affectedPolygons[i];
        float w = p * entry.weight;
        if (fade)
            w *= GetFadeByAngleFactor(cutoff, falloff, view, polygonNormals[Mapped(mesh->activePolygonMap, entry.index)]);
        const float value = GetSelectionMixValue(mesh->GetResolvedPSelect(entry.index), w, strength);
        // The mix bounds only the end it moves towards, so the clamp covers the other one.
        mesh->SetPSelect(entry.index, std::clamp(value, 0.0f, 1.0f));
        marks.PolygonChanged(entry.index);
    }
}

// The step grows with the square of strength times weight and is damped further towards the
// brush's rim. At strength 1, weight 1 gives t = 1, k = 1 and a full step of 1; weight 0.5 gives t
// = 0.25, k = 0.75 * 0.5 + 0.25 = 0.625 and a step of about 0.156. Repeated dabs therefore build
// up, in Replace as in Add.
float TVX_BasicSelectionBrush_v4::GetSelectionMixValue(float old, float weight, float strength)
{
    const float t = (strength * weight) * (strength * weight);
    const float k = (1.0f - t) * (1.0f - weight) + t;
    const float step = t * k;
    if (selectionMode == Replace || selectionMode == Add) return std::min(old + step, 1.0f);
    if (selectionMode == Subtract) return std::max(old - step, 0.0f);
    // A mode other than these three clears the entry, whatever its old value or weight.
    return 0.0f;
}
