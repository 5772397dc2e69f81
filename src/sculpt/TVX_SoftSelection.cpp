/*
 * Moves the selection weight of one vertex or polygon toward the mean of the weights around it.
 * The vertex forms share one averaging routine and differ in where its weights come from: the
 * mesh's resolved weights or the expanded array of a stored set. The averages then pass through
 * one mode rule, which can hold the weight to rising or falling only.
 */
#include "sculpt/TVX_SoftSelection.h"

#include <algorithm>

#include "scene/TVX_Mesh.h"
#include "scene/TVX_Selection.h"

namespace soft_selection {

// With own 0.8, average 0.4 and amount 0.5 the softened weight is 0.6: mode 1 keeps 0.8, mode 2
// gives 0.6. A mode other than 1 or 2 acts as 0.
float ApplyMode(float own, float average, float amount, int mode)
{
    const float softened = own + (average - own) * amount;
    if (mode == 1) return std::max(own, softened);
    if (mode == 2) return std::min(own, softened);
    return softened;
}

// The average of `weightOf` over every point of every polygon around v, v
// itself at most once per polygon; v's own weight when nothing counts (no
// polygons, or all hidden or locked), so such a vertex keeps its weight.
template <class WeightOf>
float VertexNeighbourhoodAverage(TVX_Mesh* mesh, int v, WeightOf weightOf)
{
    mesh->EnsureVertexPolygons();
    const int count = mesh->GetVertexPolygonCount(v);
    const int32_t* around = mesh->GetVertexPolygons(v);
    // A neighbour counts once per polygon it shares with v. Inside a quad grid that makes 16
    // samples: v four times, the four edge neighbours twice, the four diagonal ones once. A lone
    // weight of 1 at v thus averages to 4/16 = 0.25.
    double sum = 0.0;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const int p = around[i];
        bool selfCounted = false;
        for (int c = 0; c < mesh->vGetPolyN(p); ++c) {
            const int u = mesh->vGetPolyV(p, c);
            if (u == v) {
                if (selfCounted) continue;
                selfCounted = true;
            }
            // The range test has to come first, because u indexes the vertex flags next. A hidden
            // or locked v drops out of its own average too.
            if (u < 0 || u >= mesh->GetVertexCount() || (mesh->VertexFlags(u) & TVX_HiddenOrLocked)) continue;
            sum += weightOf(u);
            ++n;
        }
    }
    return n > 0 ? static_cast<float>(sum / n) : weightOf(v);
}

}  // namespace soft_selection

float SoftenVertexSelect(TVX_Mesh* mesh, int v, float amount, int mode)
{
    if (!mesh || v < 0 || v >= mesh->GetVertexCount()) return 0.0f;
    const float* weights = mesh->resolvedVertexSelection.data;
    const float average = soft_selection::VertexNeighbourhoodAverage(mesh, v, [weights](int u) { return weights[u]; });
    return soft_selection::ApplyMode(weights[v], average, amount, mode);
}

float SoftenPolygonSelect(TVX_Mesh* mesh, int p, float amount, int mode)
{
    if (!mesh || p < 0 || p >= mesh->GetPolygonCount()) return 0.0f;
    mesh->EnsureVertexPolygons();
    double sum = 0.0;
    int n = 0;
    for (int c = 0; c < mesh->vGetPolyN(p); ++c) {
        const int u = mesh->vGetPolyV(p, c);
        const int count = mesh->GetVertexPolygonCount(u);
        const int32_t* around = mesh->GetVertexPolygons(u);
        // p is met once at each of its corners, so in a quad grid it supplies 4 of the 16 samples.
        for (int i = 0; i < count; ++i) {
            if (mesh->PolygonFlags(around[i]) & TVX_HiddenOrLocked) continue;
            sum += mesh->GetResolvedPSelect(around[i]);
            ++n;
        }
    }
    const float own = mesh->GetResolvedPSelect(p);
    return soft_selection::ApplyMode(own, n > 0 ? static_cast<float>(sum / n) : own, amount, mode);
}

void SoftenVertexSelect(TVX_Mesh* mesh, TVX_Selection* selection, int v, int mode, float amount)
{
    if (!mesh || !selection || v < 0 || v >= mesh->GetVertexCount()) return;
    selection->Expand();
    // The weights are indexed by the mesh's vertex numbers, so a set of another size is left
    // alone.
    if (selection->GetVCount() != mesh->GetVertexCount()) return;
    const float* weights = selection->GetPointerToExpandedArray();
    const float average = soft_selection::VertexNeighbourhoodAverage(mesh, v, [weights](int u) { return weights[u]; });
    if (mode == 0) {
        selection->SetVSelect(v, soft_selection::ApplyMode(weights[v], average, amount, 0));
        return;
    }
    mesh->resolvedVertexSelection.data[v] = soft_selection::ApplyMode(weights[v], average, amount, mode);
}
