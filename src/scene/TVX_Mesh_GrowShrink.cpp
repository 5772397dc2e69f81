// Whole-mesh selection steps: growing spreads the largest neighbouring weight
// one ring outwards, shrinking pulls the smallest one ring inwards, softening
// replaces each weight by its neighbourhood's average. Every step computes
// all new values from the old weights first and writes them afterwards, so
// the result does not depend on the visiting order.
#include <algorithm>
#include <vector>

#include "core/KZMMath.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_SceneHooks.h"
#include "scene/TVX_Selection.h"

namespace mesh_grow {

// Serves vertex flags and polygon flags alike; either kind is blocked by being hidden or locked.
bool Free(uint32_t flags) { return (flags & TVX_HiddenOrLocked) == 0; }

// visit(u) for the effective vertex of every point of every polygon around v.
template <class Visit>
void ForEachVertexAround(const TVX_Mesh& mesh, int v, Visit visit)
{
    // The visit includes v itself, and a vertex shared by several of the polygons comes up more
    // than once. That does no harm to a minimum or maximum, but a sum or average built on it would
    // count some vertices repeatedly. The vertex-to-polygon table must be built beforehand.
    const int count = mesh.GetVertexPolygonCount(v);
    const int32_t* around = mesh.GetVertexPolygons(v);
    for (int k = 0; k < count; ++k)
        for (int c = 0; c < mesh.vGetPolyN(around[k]); ++c) visit(mesh.vGetPolyV(around[k], c));
}

// visit(q) for every polygon around every effective vertex of p's points.
template <class Visit>
void ForEachPolygonAround(const TVX_Mesh& mesh, int p, Visit visit)
{
    // Polygons touching p at a single corner are included, p itself comes up once for each of its
    // corners, and one sharing an edge with p comes up at least twice. As above, only use it where
    // repeats do not matter.
    for (int c = 0; c < mesh.vGetPolyN(p); ++c) {
        const int u = mesh.vGetPolyV(p, c);
        const int count = mesh.GetVertexPolygonCount(u);
        const int32_t* around = mesh.GetVertexPolygons(u);
        for (int k = 0; k < count; ++k) visit(around[k]);
    }
}

// One step over the visible vertices that are neither hidden nor locked:
// every new weight from the old ones first, then all written.
template <class NewWeight>
void StepVertices(TVX_Mesh& mesh, NewWeight newWeight)
{
    const int count = mesh.GetVisibleVertexCount();
    const int32_t* visible = mesh.GetVisibleVerticesArray();
    // Indexed by position in the visible list, not by vertex number, so both loops must run over
    // the same list.
    std::vector<float> values(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        if (Free(mesh.VertexFlags(visible[i]))) values[static_cast<size_t>(i)] = newWeight(visible[i]);
    for (int i = 0; i < count; ++i)
        if (Free(mesh.VertexFlags(visible[i])))
            mesh.resolvedVertexSelection.data[visible[i]] = values[static_cast<size_t>(i)];
}

// The same over the visible polygons; polygon weights stay within 0..1.
template <class NewWeight>
void StepPolygons(TVX_Mesh& mesh, NewWeight newWeight)
{
    const int count = mesh.GetVisiblePolygonCount();
    const int32_t* visible = mesh.GetVisiblePolygonsArray();
    std::vector<float> values(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        if (Free(mesh.PolygonFlags(visible[i]))) values[static_cast<size_t>(i)] = newWeight(visible[i]);
    for (int i = 0; i < count; ++i)
        if (Free(mesh.PolygonFlags(visible[i])))
            mesh.SetPSelect(visible[i], KZMClamp01(values[static_cast<size_t>(i)]));
}

}  // namespace mesh_grow

void TVX_Mesh::GrowSelection()
{
    // The neighbourhood walks rely on the vertex-to-polygon table, so it is ensured before either
    // step starts.
    EnsureVertexPolygons();
    // This points at the live weights, not a copy. The lambda may still read them as old values,
    // because StepVertices writes only after its last call.
    const float* weights = resolvedVertexSelection.data;
    const int type = TVX_GetSelectionType();
    if (type == eSelectionType_Vertices) {
        // Along a row of vertices weighing 1, 0, 0, 0, one call gives 1, 1, 0, 0. Weights are
        // carried over in full without falloff, and hidden or locked neighbours contribute
        // nothing.
        mesh_grow::StepVertices(*this, [&](int v) {
            float value = weights[v];
            mesh_grow::ForEachVertexAround(*this, v, [&](int u) {
                if (mesh_grow::Free(VertexFlags(u))) value = std::max(value, weights[u]);
            });
            return value;
        });
    } else if (type == eSelectionType_Polygons) {
        // Two polygons count as neighbours when they share a vertex, so growing one quad inside a
        // grid also reaches the four quads at its corners, nine in all. Selection types other than
        // these two leave everything unchanged.
        mesh_grow::StepPolygons(*this, [&](int p) {
            float value = GetResolvedPSelect(p);
            mesh_grow::ForEachPolygonAround(*this, p, [&](int q) {
                if (mesh_grow::Free(PolygonFlags(q))) value = std::max(value, GetResolvedPSelect(q));
            });
            return value;
        });
    }
}

void TVX_Mesh::ShrinkSelection()
{
    EnsureVertexPolygons();
    const float* weights = resolvedVertexSelection.data;
    const int type = TVX_GetSelectionType();
    if (type == eSelectionType_Vertices) {
        mesh_grow::StepVertices(*this, [&](int v) {
            // Vertices on an open edge start from 0. On a fully selected open sheet every
            // neighbour also weighs 1, so without this the minimum would stay 1 and the selection
            // would never shrink from its border.
            float value = (VertexFlags(v) & TKZMVertex_OpenEdge) ? 0.0f : weights[v];
            mesh_grow::ForEachVertexAround(*this, v, [&](int u) {
                // A hidden or locked neighbour counts as unselected and forces 0. With weights
                // that are not negative, a later minimum cannot raise it again.
                value = mesh_grow::Free(VertexFlags(u)) ? std::min(value, weights[u]) : 0.0f;
            });
            return value;
        });
    } else if (type == eSelectionType_Polygons) {
        mesh_grow::StepPolygons(*this, [&](int p) {
            float value = GetResolvedPSelect(p);
            // One corner on an open edge is enough to bring the polygon to 0, which lets shrinking
            // start at the border as it does for vertices.
            for (int c = 0; c < vGetPolyN(p); ++c)
                if (VertexFlags(vGetPolyV(p, c)) & TKZMVertex_OpenEdge) value = 0.0f;
            mesh_grow::ForEachPolygonAround(*this, p, [&](int q) {
                // Unlike in the vertex case, a hidden or locked neighbour is passed over here and
                // does not pull the weight down. A polygon at 1 beside a free one at 0.4 becomes
                // 0.4.
                if (mesh_grow::Free(PolygonFlags(q))) value = std::min(value, GetResolvedPSelect(q));
            });
            return value;
        });
    }
}

// Softens vertex and polygon weights in one call, whatever the current selection type. Each kind
// is collected in its own buffer and has its own scale.
void TVX_Mesh::SoftenSelection(bool rescale, int mode)
{
    const int vertexCount = GetVertexCount();
    const int polygonCount = GetPolygonCount();
    std::vector<float> vertexValues(static_cast<size_t>(vertexCount), 0.0f);
    std::vector<float> polygonValues(static_cast<size_t>(polygonCount), 0.0f);
    float oldMax = 0.0f, newMax = 0.0f;
    for (int v = 0; v < vertexCount; ++v) {
        if (VertexFlags(v) & TVX_HiddenOrLocked) continue;
        oldMax = std::max(oldMax, resolvedVertexSelection.data[v]);
        vertexValues[static_cast<size_t>(v)] = TVX_SoftenVertexSelect(this, v, 1.0f, mode);
        newMax = std::max(newMax, vertexValues[static_cast<size_t>(v)]);
    }
    // Rescaling keeps the largest weight where it was, so repeated softening
    // does not fade the selection.
    const float scale = (rescale && newMax > 1e-30f) ? oldMax / newMax : 1.0f;
    for (int v = 0; v < vertexCount; ++v)
        resolvedVertexSelection.data[v] = vertexValues[static_cast<size_t>(v)] * scale;

    float oldMaxP = 0.0f, newMaxP = 0.0f;
    for (int p = 0; p < polygonCount; ++p) {
        if (PolygonFlags(p) & TVX_HiddenOrLocked) continue;
        oldMaxP = std::max(oldMaxP, polygons[static_cast<size_t>(p)].resolvedSelection);
        polygonValues[static_cast<size_t>(p)] = TVX_SoftenPolygonSelect(this, p, 1.0f, mode);
        newMaxP = std::max(newMaxP, polygonValues[static_cast<size_t>(p)]);
    }
    const float scaleP = (rescale && newMaxP > 1e-30f) ? oldMaxP / newMaxP : 1.0f;
    // Polygon weights are clamped to 0..1 after scaling; the vertex weights above are stored as
    // they come.
    for (int p = 0; p < polygonCount; ++p)
        polygons[static_cast<size_t>(p)].resolvedSelection = KZMClamp01(polygonValues[static_cast<size_t>(p)] * scaleP);
    CleanPolygonNeighbors();
}

void TVX_Mesh::SoftenSelection(TVX_Selection* selection, bool rescale, int mode)
{
    if (!selection) return;
    // The selection is expanded before its size is compared, since the loop below addresses it by
    // vertex number. If the sizes still differ, it belongs to another vertex count and is not
    // softened.
    selection->Expand();
    if (selection->GetVCount() != GetVertexCount()) return;
    float oldMax = 0.0f, newMax = 0.0f;
    for (int v = 0; v < GetVertexCount(); ++v) {
        if (VertexFlags(v) & TVX_HiddenOrLocked) continue;
        oldMax = std::max(oldMax, selection->GetVSelect(v));
        TVX_SoftenSetVertexSelect(this, selection, v, mode, 1.0f);
        newMax = std::max(newMax, selection->GetVSelect(v));
    }
    // With next to nothing left, scaling back would divide by a tiny number, so the softened
    // weights stay as they are.
    if (!rescale || newMax <= 0.001f) return;
    const float scale = oldMax / newMax;
    for (int v = 0; v < selection->GetVCount(); ++v) selection->SetVSelect(v, selection->GetVSelect(v) * scale);
}

// The weight is read from `other` at the effective vertex, so a welded vertex answers with its
// target's weight, capped at 1. `selection` adds nothing to the value but must not be null, and
// both are expanded as a side effect. An index outside `other` gives 0.
float TVX_Mesh::GetTempVSelect(TVX_Selection* selection, TVX_Selection* other, int v)
{
    if (!selection || !other) return 0.0f;
    selection->Expand();
    other->Expand();
    const int index = EffectiveVertex(v);
    if (index < 0 || index >= other->GetVCount()) return 0.0f;
    return std::min(other->GetVSelect(index), 1.0f);
}
