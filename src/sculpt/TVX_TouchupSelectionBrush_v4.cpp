/*
 * Changes the selection weights of the vertices under a brush dab according to their neighbours,
 * their flags, the sharpness of the surface, chance, or how far the normals have changed.
 * SelectAffectedVertices computes a target for each listed vertex from the weights before the dab,
 * then blends the weights toward the targets by strength and brush weight. The Artifacts type also
 * needs reference normals, which ArtifactsCache obtains from GetDataForSelectArtifacts and keeps
 * on the object under two property names. Later dabs reuse them until AfterUse frees them.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "core/memory/KZMMemory.h"
#include "core/KZMRandom.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "mesh/AffectedList.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "sculpt/TVX_SculptList.h"
#include "sculpt/TVX_SelectionTools.h"
#include "tools/TVX_Parameter.h"

namespace touchup_selection {

// These names are the keys under which the arrays are stored, found and freed, so creation and
// cleanup must use the same ones.
constexpr const char* kOrigNormals = "ARTIFACTS_OrigNormals";
constexpr const char* kOrigPolyNormals = "ARTIFACTS_OrigPolyNormals";
constexpr float kHardenStep = 0.299f;  // 0.299, not 0.3: a value of exactly 0.299 goes toward 0

const TVX_SculptListEntry kSelectionTypes[] = {
    {114, nullptr, 115, nullptr},   {677, nullptr, 678, nullptr},   {1296, nullptr, 1297, nullptr},
    {1298, nullptr, 1299, nullptr}, {274, nullptr, 275, nullptr},   {116, nullptr, 117, nullptr},
    {1294, nullptr, 1295, nullptr}, {108, nullptr, 109, nullptr},   {675, nullptr, 676, nullptr},
};
// The list callback passes TypeCount as the number of rows; a type added without a row stops the
// build here instead of reading past the table.
static_assert(std::size(kSelectionTypes) == TVX_TouchupSelectionBrush_v4::TypeCount);

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The value above the cutoff, rescaled so that 1 stays 1.
float AboveCutoff(float measure, float cutoff) { return cutoff > measure ? 0.0f : (measure - cutoff) / (1.0f - cutoff); }

// The largest angle (radians) between the vertex normal n and the normals of
// the vertex's polygons; the cosine's magnitude is clamped to 1 against
// rounding.
float LargestAngle(TVX_Mesh& mesh, int v, const float* n, const float* polygonNormals)
{
    float largest = 0.0f;
    const int count = mesh.GetVertexPolygonCount(v);
    const int32_t* around = mesh.GetVertexPolygons(v);
    for (int i = 0; i < count && around; ++i) {
        const float* q = polygonNormals + 3 * static_cast<size_t>(around[i]);
        // Taking the magnitude makes a normal that points the opposite way count as aligned, so
        // the angle stays between 0 and pi/2. A vertex without polygons gives 0.
        const float d = std::min(std::fabs(n[0] * q[0] + n[1] * q[1] + n[2] * q[2]), 1.0f);
        largest = std::max(largest, std::acos(d));
    }
    return largest;
}

// The weights of every corner of every polygon around v (v once per polygon),
// handed one at a time to `take`; the number of corners.
template <class Take>
int ForEachCornerAround(TVX_Mesh& mesh, int v, const float* weights, Take take)
{
    int corners = 0;
    const int count = mesh.GetVertexPolygonCount(v);
    const int32_t* around = mesh.GetVertexPolygons(v);
    for (int i = 0; i < count && around; ++i)
        for (int c = 0; c < mesh.vGetPolyN(around[i]); ++c, ++corners) take(weights[mesh.vGetPolyV(around[i], c)]);
    return corners;
}

// The target of vertex v for the neighbourhood modes, from the values before the dab.
float NeighbourhoodTarget(TVX_Mesh& mesh, int v, const float* weights, int type)
{
    const float own = weights[v];
    if (type == TVX_TouchupSelectionBrush_v4::Soften) {
        double sum = 0.0;
        // Corners shared by several polygons count several times, which weights the average toward
        // the centre. Where four quads meet, the vertex itself has 4 of the 16 shares, each edge
        // neighbour 2 and each diagonal one 1.
        const int corners = ForEachCornerAround(mesh, v, weights, [&](float w) { sum += w; });
        return corners > 0 ? static_cast<float>(sum / corners) : own;
    }
    // Starting from the vertex's own weight means Grow never lowers it and Shrink never raises it,
    // and a vertex without polygons keeps it.
    float target = own;
    if (type == TVX_TouchupSelectionBrush_v4::Grow)
        ForEachCornerAround(mesh, v, weights, [&](float w) { target = std::max(target, w); });
    else
        ForEachCornerAround(mesh, v, weights, [&](float w) { target = std::min(target, w); });
    return target;
}

// Keeps the smallest signed cosine between the vertex normal and its polygons' normals, which is
// the widest angle, and scales it so that 90 degrees or more gives 1. An angle of 45 degrees gives
// 0.5; a flat area, or a vertex without polygons, gives 0. Unlike LargestAngle, opposite normals
// count as sharp.
float Sharpness(TVX_Mesh& mesh, int v)
{
    const float* n = mesh.vertexNormals.Element(v);
    float d = 1.0f;
    const int count = mesh.GetVertexPolygonCount(v);
    const int32_t* around = mesh.GetVertexPolygons(v);
    for (int i = 0; i < count && around; ++i) {
        const float* q = mesh.polygonNormals.Element(around[i]);
        d = std::min(d, n[0] * q[0] + n[1] * q[1] + n[2] * q[2]);
    }
    d = std::clamp(d, -1.0f, 1.0f);
    return Clamp01(2.0f * std::acos(d) / std::numbers::pi_v<float>);
}

// The two artifacts cache arrays of the mesh's object, made on first use in
// a stroke; false (the dab does nothing) when they cannot be had.
bool ArtifactsCache(TVX_Mesh& mesh, const float*& origNormals, const float*& origPolyNormals)
{
    TVX_Object* object = mesh.GetOwnerObject();
    if (!object) return false;
    int32_t n = 0, p = 0;
    float* normals = object->PropertyFloatArray(kOrigNormals, n);
    float* polygonNormals = object->PropertyFloatArray(kOrigPolyNormals, p);
    if (!normals || !polygonNormals) {
        // If either array is missing, both are made again. The object's entries are cleared first
        // because GetDataForSelectArtifacts frees any array passed to it, and the object must not
        // keep a pointer to freed memory.
        object->SetPropertyFloatArray(kOrigNormals, nullptr, 0);
        object->SetPropertyFloatArray(kOrigPolyNormals, nullptr, 0);
        if (GetDataForSelectArtifacts(&mesh, normals, polygonNormals)) {
            // Positions are resolved before the normals because the normals are computed from
            // them.
            mesh.ResolveMorphs(true);
            mesh.RecalculateNormals(false);
            object->SetPropertyFloatArray(kOrigNormals, normals, mesh.GetVertexCount());
            object->SetPropertyFloatArray(kOrigPolyNormals, polygonNormals, mesh.GetPolygonCount());
        }
        // Read back from the object whether or not the arrays could be made, so a failure shows up
        // as a null pointer in the check below.
        normals = object->PropertyFloatArray(kOrigNormals, n);
        polygonNormals = object->PropertyFloatArray(kOrigPolyNormals, p);
    }
    if (!normals || !polygonNormals) {
        OS.DebugMessage("OrigNormals = %p, OrigPolyNormals = %p", static_cast<void*>(normals),
                        static_cast<void*>(polygonNormals));
        return false;
    }
    origNormals = normals;
    origPolyNormals = polygonNormals;
    return true;
}

}  // namespace touchup_selection

TVX_TouchupSelectionBrush_v4::TVX_TouchupSelectionBrush_v4()
{
    SetName("%s", Lang.GetText(1292));
    SetHint("%s", Lang.GetText(1293));
    iconImage = TVX_GL_GetTextureFromList("SelectionTouchup");
}

void TVX_TouchupSelectionBrush_v4::SelectAffectedVertices(TVX_MeshRoot* root)
{
    using touchup_selection::AboveCutoff;
    using touchup_selection::Clamp01;
    // Subtracting is left entirely to the base class; the touch-up types apply in the other modes
    // only.
    if (selectionMode == Subtract) {
        TVX_BasicSelectionBrush_v4::SelectAffectedVertices(root);
        return;
    }
    TVX_Mesh* mesh = root ? root->GetOwnerMesh() : nullptr;
    if (!mesh || static_cast<TVX_MeshRoot*>(mesh) != root || type < 0 || type >= TypeCount) return;
    const float s = App && App->TabletPressureVariesStrength ? GetStrength() * pressure : GetStrength();
    const float cutoff = lowCutoff;
    const float* origNormals = nullptr;
    const float* origPolyNormals = nullptr;
    // The cutoff test keeps the divisor 1 - cutoff in AboveCutoff away from zero. The cache test
    // comes first, so the arrays are made even when the cutoff then ends the dab.
    if (type == Artifacts && (!touchup_selection::ArtifactsCache(*mesh, origNormals, origPolyNormals) || static_cast<double>(cutoff) > 0.999))
        return;
    mesh->EnsureVertexPolygons();
    float* weights = mesh->resolvedVertexSelection.data;
    const TVX_AffectedEntry* entries = AffectedList::affectedVertices.get();
    const int count = AffectedList::affectedVertexCount;
    // Every target first, from the values before the dab.
    std::vector<float> targets(static_cast<size_t>(count));
    // Writing weights in this loop would let later vertices see changed neighbours. With Grow, one
    // dab could then spread a weight over several rings of vertices, depending on the order of the
    // list.
    for (int i = count - 1; i >= 0; --i) {
        const int v = entries[i].index;
        const float old = weights[v];
        float& target = targets[static_cast<size_t>(i)];
        switch (type) {
        case Soften:
        case Grow:
        case Shrink: target = touchup_selection::NeighbourhoodTarget(*mesh, v, weights, type); break;
        case Harden: target = old > touchup_selection::kHardenStep ? 1.0f : 0.0f; break;
        // Adding 1 and clamping selects a flagged vertex fully; an unflagged one gets its old
        // weight as target and so stays as it is.
        case OpenVertices: target = Clamp01(mesh->VertexFlags(v) & TKZMVertex_OpenEdge ? old + 1.0f : old); break;
        case OpenUVs: target = Clamp01(mesh->VertexFlags(v) & TKZMVertex_Seam ? old + 1.0f : old); break;
        // Adds to the existing weight, so this type never lowers a target below it. A sharpness of
        // 0.6 with cutoff 0.2 adds 0.4 / 0.8 = 0.5.
        case Sharp: target = Clamp01(old + AboveCutoff(touchup_selection::Sharpness(*mesh, v), cutoff)); break;
        case Artifacts:
            target = Clamp01(old + AboveCutoff(GetArtifactValue(mesh, v, origNormals, origPolyNormals), cutoff));
            break;
        // Random ends up here; the second loop does not use its target.
        default: target = old; break;
        }
    }
    for (int i = count - 1; i >= 0; --i) {
        const int v = entries[i].index;
        const float a = s * entries[i].weight;
        if (type == Random) {
            const float x = static_cast<float>(KZMrandom(2000)) / 1000.0f - 1.0f;
            // Multiplying x by its magnitude keeps the sign but favours small changes: 0.5 gives
            // 0.25 and -0.5 gives -0.25.
            weights[v] = Clamp01(weights[v] + a * x * std::fabs(x));
        } else {
            // Goes the fraction a of the way to the target: from 0.2 toward 1 with a = 0.5 gives
            // 0.6.
            weights[v] = weights[v] + (targets[static_cast<size_t>(i)] - weights[v]) * a;
        }
    }
}

void TVX_TouchupSelectionBrush_v4::UpdateParameters()
{
    DeleteParameter(reinterpret_cast<const void*>(&TouchupType_ListFunc));
    TVX_BasicSelectionBrush_v4::UpdateParameters();
    // Only Sharp and Artifacts use the cutoff. The upper limit of 0.99 keeps the rescaling above
    // it from dividing by zero.
    AddPercentParameter("Low Cutoff", "Low Cutoff", &lowCutoff, 0.0f, 0.99f)
        ->SetDisplayEnabled(type == Sharp || type == Artifacts);
    AddListParameter(Lang.GetText(684), Lang.GetText(685), TouchupType_ListFunc, true);
}

void TVX_TouchupSelectionBrush_v4::AfterUse()
{
    TVX_BasicSelectionBrush_v4::AfterUse();
    CleanAllArtifactsTempData();
}

bool TVX_TouchupSelectionBrush_v4::TouchupType_ListFunc(KZMEvent* event)
{
    auto* tool = dynamic_cast<TVX_TouchupSelectionBrush_v4*>(TVX_SculptListTool(event));
    return tool && TVX_AnswerSculptList(event, touchup_selection::kSelectionTypes, TypeCount, true, tool->type);
}

void TVX_TouchupSelectionBrush_v4::CleanAllArtifactsTempData()
{
    // Goes through the object queue instead of a single mesh, since a stroke may have left arrays
    // on more than one object.
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(0); !queue.IsEmpty(); queue++) {
        TVX_Object* object = queue.Front();
        for (const char* name : {touchup_selection::kOrigNormals, touchup_selection::kOrigPolyNormals}) {
            int32_t n = 0;
            // The block is freed while the object still gives its address; clearing the entry
            // afterwards keeps later lookups from returning freed memory.
            if (float* array = object->PropertyFloatArray(name, n)) KZMfree(array);
            object->SetPropertyFloatArray(name, nullptr, 0);
        }
    }
}

// Compares the widest angle between vertex and polygon normals in the reference state with the
// present one. The difference is in radians and clamped to 1, so 0.2 before and 0.7 now gives 0.5.
// Its sign is dropped: a crease that was flattened counts as much as a new one. Missing arrays or
// an index out of range give 0.
float GetArtifactValue(TVX_Mesh* mesh, int vertex, const float* origNormals, const float* origPolyNormals)
{
    using touchup_selection::Clamp01;
    using touchup_selection::LargestAngle;
    if (!mesh || !origNormals || !origPolyNormals || vertex < 0 || vertex >= mesh->GetVertexCount()) return 0.0f;
    mesh->EnsureVertexPolygons();
    const float before = LargestAngle(*mesh, vertex, origNormals + 3 * static_cast<size_t>(vertex), origPolyNormals);
    const float now = LargestAngle(*mesh, vertex, mesh->vertexNormals.Element(vertex), mesh->polygonNormals.GetData());
    return Clamp01(std::fabs(now - before));
}

bool GetDataForSelectArtifacts(TVX_Mesh* mesh, float*& origNormals, float*& origPolyNormals)
{
    // Arrays passed in are freed first, so each pointer must be null or come from KZMalloc. On
    // success the caller owns the two new arrays; on failure both pointers are null.
    if (origNormals) KZMfree(origNormals);
    if (origPolyNormals) KZMfree(origPolyNormals);
    origNormals = origPolyNormals = nullptr;
    if (!mesh) return false;
    const size_t vertexFloats = 3 * static_cast<size_t>(mesh->GetVertexCount());
    const size_t polygonFloats = 3 * static_cast<size_t>(mesh->GetPolygonCount());
    // Asking for at least one float keeps an empty mesh from requesting zero bytes, where a null
    // result need not mean failure.
    origNormals = static_cast<float*>(KZMalloc(std::max<size_t>(vertexFloats, 1) * sizeof(float)));
    origPolyNormals = static_cast<float*>(KZMalloc(std::max<size_t>(polygonFloats, 1) * sizeof(float)));
    if (!origNormals || !origPolyNormals) {
        if (origNormals) KZMfree(origNormals);
        if (origPolyNormals) KZMfree(origPolyNormals);
        origNormals = origPolyNormals = nullptr;
        return false;
    }
    const float* resolved = mesh->resolvedVertices.GetData();
    // The shown positions are saved because the reference normals are computed with the resolved
    // positions cleared.
    const std::vector<float> shown(resolved, resolved + vertexFloats);
    mesh->ClearResolvedVertices();
    mesh->RecalculateNormals(false);
    // Copied out before the second recalculation below, which overwrites the mesh's normals with
    // those of the restored shape.
    std::memcpy(origNormals, mesh->vertexNormals.GetData(), vertexFloats * sizeof(float));
    std::memcpy(origPolyNormals, mesh->polygonNormals.GetData(), polygonFloats * sizeof(float));
    std::copy(shown.begin(), shown.end(), mesh->resolvedVertices.GetData());
    mesh->RecalculateNormals(false);
    return true;
}
