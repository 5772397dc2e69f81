// Mirrored edits: copying a morph's deltas or the live selection from one
// side of the symmetry plane to the other, and swapping the two sides. The
// twins come from the symmetry maps the symmetry calculator stores in the
// mesh root; the live weights act as a mask (a partly selected twin passes
// on its value partly).
//
// Direction: toNegative copies the positive side onto the negative side
// (negative-side elements read their twins through the negative-side map).
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/KZMMath.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_SceneHooks.h"
#include "scene/TVX_Selection.h"

// Mirrors per-vertex deltas and selection weights across the plane chosen by SymmetryAxis, pairing
// elements through index maps in which an element may name itself, a twin or no valid index.
// MakeVertexMapSymmetric does the one-way copy, and MakeMorphSymmetric wraps it so that the cached
// sum of deformations stays right; SwapMorphSymmetry exchanges both sides under the same wrapping.
// The selection methods work on vertex weights or polygon selection values, depending on the
// active selection type, and finish by rebuilding the selected lists. Only visible elements are
// visited, and out-of-range twins are skipped.
void TVX_Mesh::MakeVertexMapSymmetric(TVX_VertexMap3D& values, bool toNegative, bool weighted,
                                      const float* afterMirror, const float* beforeMirror)
{
    TVX_BeforeSymmetricOperation(this);
    const int32_t* positive = GetPositiveVertexMap();
    const int32_t* negative = GetNegativeVertexMap();
    const int n = GetVertexCount();
    if (!positive || !negative || values.count != n) return;
    const int axis = std::clamp(static_cast<int>(SymmetryAxis), 0, 2);
    const int32_t* chosen = toNegative ? negative : positive;
    const float* weights = resolvedVertexSelection.data;
    const int visibleCount = GetVisibleVertexCount();
    const int32_t* visible = GetVisibleVerticesArray();
    for (int i = 0; i < visibleCount; ++i) {
        const int a = visible[i];
        if (VertexFlags(a) & TVX_HiddenOrLocked) continue;
        float* target = values.Element(a);
        if (positive[a] == negative[a]) {
            target[axis] = 0.0f;  // on the plane (or without twin): it cannot move off it
            continue;
        }
        const int c = chosen[a];
        if (c == -1 || c == a || c < 0 || c >= n) continue;
        // The twin's value is copied, so the transforms and the flip below leave the twin itself
        // unchanged.
        float v[3] = {values.Element(c)[0], values.Element(c)[1], values.Element(c)[2]};
        // The order matters: beforeMirror acts on the unmirrored value, then the axis is flipped,
        // then afterMirror acts on the result. Either matrix may be null and is then left out.
        if (beforeMirror) KZMMatrix_TransformPoint4x4(beforeMirror, v);
        v[axis] = -v[axis];
        if (afterMirror) KZMMatrix_TransformPoint4x4(afterMirror, v);
        // The weight is the twin's, not the target's own. If the twin has weight 0.25 and a
        // mirrored value of 4, a target of 0 becomes 0.25 * 4 + 0.75 * 0 = 1. Unweighted calls
        // replace the target fully.
        const float w = weighted ? KZMClamp01(weights[c]) : 1.0f;
        for (int k = 0; k < 3; ++k) target[k] = w * v[k] + (1.0f - w) * target[k];
    }
}

void TVX_Mesh::MakeMorphSymmetric(TVX_Morph* morph, bool toNegative, bool weighted, const float* afterMirror,
                                  const float* beforeMirror)
{
    if (!morph) return;
    // A morph other than the current one is part of the cached sum: it
    // leaves the sum while its deltas change and comes back with the new ones.
    SubtractMorphFrom_AllDeformationsMinusCurrent(morph);
    morph->IsInUse("MakeMorphSymmetric");
    const bool wasCompressed = morph->IsCompressed();
    MakeVertexMapSymmetric(morph->GetVertexMap(), toNegative, weighted, afterMirror, beforeMirror);
    // The compressed state noted before the edit is put back before the morph rejoins the sum.
    if (wasCompressed) morph->Compress();
    AddMorphTo_AllDeformationsMinusCurrent(morph);
}

// Exchanges the mirrored deltas of each twin pair, each end blended by its own weight. The pair
// has to be reached from one side only, because a second visit at full weight would swap it back.
void TVX_Mesh::SwapMorphSymmetry(TVX_Morph* morph)
{
    if (!morph) return;
    TVX_BeforeSymmetricOperation(this);
    SubtractMorphFrom_AllDeformationsMinusCurrent(morph);
    morph->IsInUse("SwapMorphSymmetry");
    const bool wasCompressed = morph->IsCompressed();
    TVX_VertexMap3D& deltas = morph->GetVertexMap();
    const int32_t* negative = GetNegativeVertexMap();
    const int n = GetVertexCount();
    const int visibleCount = GetVisibleVertexCount();
    const int32_t* visible = GetVisibleVerticesArray();
    for (int i = 0; i < visibleCount; ++i) vertexInfo[static_cast<size_t>(visible[i])].flags &= ~TKZMVertex_Mark;
    selectedListsValid = false;
    // A missing map or a delta array of another size skips the edit but still reaches the steps at
    // the end, so the morph taken out of the sum is always put back.
    if (negative && deltas.count == n) {
        const int axis = std::clamp(static_cast<int>(SymmetryAxis), 0, 2);
        const float* weights = resolvedVertexSelection.data;
        for (int i = 0; i < visibleCount; ++i) {
            const int c = visible[i];
            const int d = negative[c];
            if (d == c) {
                // On the plane: a delta across it turns round.
                float* delta = deltas.Element(c);
                // A vertex that names itself is turned round only if its base position lies within
                // 0.0001 of the plane: at 0.00005 an axis delta of 0.2 becomes -0.2, at 0.5 it
                // stays 0.2.
                if (std::fabs(baseVertices.Element(c)[axis]) < 0.0001f) delta[axis] = -delta[axis];
                continue;
            }
            if (d < 0 || d >= n) continue;
            // One hidden or locked end leaves both vertices of the pair as they are.
            if ((VertexFlags(c) & TVX_HiddenOrLocked) || (VertexFlags(d) & TVX_HiddenOrLocked)) continue;
            float a[3], b[3];
            // Both deltas are read before either is written, so each side receives the other's old
            // value.
            for (int k = 0; k < 3; ++k) {
                a[k] = deltas.Element(c)[k];
                b[k] = deltas.Element(d)[k];
            }
            a[axis] = -a[axis];
            b[axis] = -b[axis];
            // Each end takes the mirrored value only as far as it is selected itself. With axis
            // deltas of 2 at c and 6 at d, wc = 1 and wd = 0.5, c becomes -6 and d becomes 0.5 *
            // -2 + 0.5 * 6 = 2.
            const float wc = KZMClamp01(weights[c]), wd = KZMClamp01(weights[d]);
            for (int k = 0; k < 3; ++k) {
                deltas.Element(c)[k] = wc * b[k] + (1.0f - wc) * deltas.Element(c)[k];
                deltas.Element(d)[k] = wd * a[k] + (1.0f - wd) * deltas.Element(d)[k];
            }
        }
    }
    if (wasCompressed) morph->Compress();
    AddMorphTo_AllDeformationsMinusCurrent(morph);
}

// Overwrites each visible, unlocked element's selection with that of its twin. Only the receiving
// element's flags are tested, so a hidden or locked twin still passes its value on.
void TVX_Mesh::MakeSelectionSymmetric(bool toNegative)
{
    TVX_BeforeSymmetricOperation(this);
    const int type = TVX_GetSelectionType();
    if (type == eSelectionType_Vertices) {
        const int32_t* positive = GetPositiveVertexMap();
        const int32_t* negative = GetNegativeVertexMap();
        const int n = GetVertexCount();
        float* weights = resolvedVertexSelection.data;
        const int visibleCount = GetVisibleVertexCount();
        const int32_t* visible = GetVisibleVerticesArray();
        for (int i = 0; positive && negative && i < visibleCount; ++i) {
            const int c = visible[i];
            if (VertexFlags(c) & TVX_HiddenOrLocked) continue;
            const int d = toNegative ? negative[c] : positive[c];
            // A vertex on the plane or without a twin keeps its weight, unlike in the morph copy,
            // where its axis component is set to zero.
            if (d == c || positive[c] == negative[c] || d < 0 || d >= n) continue;
            weights[c] = weights[d];
        }
    } else if (type == eSelectionType_Polygons) {
        const int32_t* map = toNegative ? GetNegativePolygonMap() : GetPositivePolygonMap();
        const int n = GetPolygonCount();
        const int visibleCount = GetVisiblePolygonCount();
        const int32_t* visible = GetVisiblePolygonsArray();
        // A null map ends the loop before its first pass, so the selection stays as it was and
        // only the lists are rebuilt.
        for (int i = 0; map && i < visibleCount; ++i) {
            const int c = visible[i];
            if (PolygonFlags(c) & TVX_HiddenOrLocked) continue;
            const int d = map[c];
            if (d == c || d < 0 || d >= n) continue;
            SetPSelect(c, KZMClamp01(GetResolvedPSelect(d)));
        }
    }
    BuildSelectedVerticesAndPolygons2(true, false);
}

// Exchanges the selection values of twins whole, with no weight as mask. As with morphs, each pair
// has to come up from one side only, since a second swap would restore the old state.
void TVX_Mesh::SwapSelectionSymmetry()
{
    const int visibleVertexCount = GetVisibleVertexCount();
    const int32_t* visibleVertices = GetVisibleVerticesArray();
    for (int i = 0; i < visibleVertexCount; ++i)
        vertexInfo[static_cast<size_t>(visibleVertices[i])].flags &= ~TKZMVertex_Mark;
    const int type = TVX_GetSelectionType();
    if (type == eSelectionType_Vertices) {
        const int32_t* negative = GetNegativeVertexMap();
        const int n = GetVertexCount();
        float* weights = resolvedVertexSelection.data;
        for (int i = 0; negative && i < visibleVertexCount; ++i) {
            const int c = visibleVertices[i];
            if (VertexFlags(c) & TVX_HiddenOrLocked) continue;
            const int twin = negative[c];
            if (twin == c || twin < 0 || twin >= n) continue;
            std::swap(weights[c], weights[twin]);
        }
    } else if (type == eSelectionType_Polygons) {
        const int32_t* negative = GetNegativePolygonMap();
        const int n = GetPolygonCount();
        const int visibleCount = GetVisiblePolygonCount();
        const int32_t* visible = GetVisiblePolygonsArray();
        for (int i = 0; negative && i < visibleCount; ++i) {
            const int c = visible[i];
            if (PolygonFlags(c) & TVX_HiddenOrLocked) continue;
            const int twin = negative[c];
            if (twin == c || twin < 0 || twin >= n) continue;
            // Both values are saved first because the two writes below overwrite them; each is
            // limited to 0..1 on its way across.
            const float own = polygons[static_cast<size_t>(c)].resolvedSelection;
            const float other = polygons[static_cast<size_t>(twin)].resolvedSelection;
            polygons[static_cast<size_t>(c)].resolvedSelection = KZMClamp01(other);
            polygons[static_cast<size_t>(twin)].resolvedSelection = KZMClamp01(own);
        }
    }
    // The loops above change the resolved values directly, so the selected lists have to be
    // rebuilt from them afterwards.
    BuildSelectedVerticesAndPolygons2(true, false);
}
