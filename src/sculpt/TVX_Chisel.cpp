#include "sculpt/TVX_Chisel.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/undo/TVX_Undo.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMHook.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/threads/TKZMJobRunner.h"
#include "core/threads/TThreadCruncher.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_Object.h"
#include "sculpt/TVX_SculptSpace.h"
#include "sculpt/TVX_SculptValues.h"
#include "tools/TVX_Brush.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/TVX_Parameter.h"
#include "tools/brushstate/TVX_SmartCuller.h"
#include "tools/TVX_ToolManager.h"
#include "tools/brushstate/TVX_VertexWeightManager.h"

namespace chisel_base {

// Slices of fewer listed vertices than this are not worth a thread of their
// own: a vertex's rule costs a few hundred nanoseconds at most.
constexpr int kDeformGrain = 256;
constexpr int kNormalGrain = 512;
// A pass over fewer items than this runs on the calling thread. Waking the
// pool's sleeping threads and waiting for the last of them cost more than
// such a pass: on an 8-processor virtual machine a later dab of a brush 10%
// of the screen wide (7,700 vertices of a million-quad grid) took 1.10 ms
// on the pool and 0.58 ms on one thread; at 15,000 vertices the two were
// alike, at 61,000 the pool was a fifth faster.
constexpr int kPooledFrom = 16384;

TVX_Viewport* CurrentViewport()
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    return viewports ? viewports->CurrentViewport() : nullptr;
}

TVX_SmartCuller* Culler()
{
    TVX_CullingManager* culling = TVX_GetCullingManager();
    return culling ? culling->SmartCuller() : nullptr;
}

// Runs body(first, end) over 0..count-1: on the pool in slices of at least
// `grain` indices that its threads take as they come free (one held back by
// other work then delays only its slice), or here without a pool or for a
// pass too small to share.
template <class Body>
void OverSlices(int count, int grain, Body&& body)
{
    if (ThreadCruncher && count >= kPooledFrom)
        TKZMForEachRange(count, body, grain);
    else if (count > 0)
        body(0, count);
}

// A current morph union, the first one made current when none is; false
// (with the no-current-morph warning) when there is none at all.
bool EnsureCurrentMorphUnion(bool warn)
{
    TVX_MorphManager* morphs = TVX_HubMorphs();
    if (morphs && !morphs->GetCurrentMorphUnion()) TVX_MorphManager_UseFirstMorphIfNoneCurrent();
    if (morphs && morphs->GetCurrentMorphUnion()) return true;
    if (warn && App) App->WarningNoCurrentMorph(true);
    return false;
}

const TKZMPolyMesh* PolyMeshOf(const TVX_MeshRoot* mesh) { return dynamic_cast<const TKZMPolyMesh*>(mesh); }

}  // namespace chisel_base

namespace chisel_base {
// Tests make scratch tables fail; a running program always gets them when memory allows.
KZMHook<bool()> scratchFails{"sculpt/scratchFails", [] { return false; }};
}

void TVX_AssignSculptScratchFailure(std::function<bool()> fails) { chisel_base::scratchFails.Install(std::move(fails)); }

bool TVX_SculptScratch(const std::function<void()>& allocate, const char* what)
{
    try {
        if (chisel_base::scratchFails()) throw std::bad_alloc();
        allocate();
        return true;
    } catch (const std::bad_alloc&) {
        OS.WarningMessageNoRepeat("Not enough memory for %s: the dab was skipped.", what);
        return false;
    }
}

void TVX_SculptLockFactors(float factors[3])
{
    TVX_ToolManager* tools = TVX_GetToolManager();
    factors[0] = tools && tools->DeformerLockX ? 0.0f : 1.0f;
    factors[1] = tools && tools->DeformerLockY ? 0.0f : 1.0f;
    factors[2] = tools && tools->DeformerLockZ ? 0.0f : 1.0f;
}

TVX_Chisel::TVX_Chisel() { flags |= ToolFlag_Symmetry | ToolFlag_PresetHiddenSurface | ToolFlag_AxisLocks; }

// ---- Strengths and shared values ----------------------------------------------------------

float TVX_Chisel::GetTotalStrengthPure()
{
    const float strength = GetStrength();
    return App && App->TabletPressureVariesStrength ? strength * pressure : strength;
}
float TVX_Chisel::GetTotalStrengthB() { return GetTotalStrengthPure(); }
float TVX_Chisel::GetTotalStrength() { return GetTotalStrengthPure(); }
float TVX_Chisel::GetPostSmoothStrength() { return PostSmoothStrength; }

TCullingMethod TVX_Chisel::GetEffectiveCullingMethod()
{
    TVX_CullingManager* culling = TVX_GetCullingManager();
    const TCullingMethod method = culling ? culling->GetMainCullingMethod() : TCullingMethod_Smart;
    if (method == TCullingMethod_None || method == TCullingMethod_BackFaces) return method;
    return TCullingMethod_Smart;
}

float TVX_Chisel::GetSize() { return SelectionBrushSize; }
float TVX_Chisel::GetNewAspect() { return DeformerNewAspect; }
float TVX_Chisel::GetHardness() { return DeformerHardness; }
float TVX_Chisel::GetStrength() { return DeformerStrength; }
float TVX_Chisel::GetStepPercent() { return DeformerStepPercent; }
float TVX_Chisel::GetDensity() { return DeformerDensity; }
float TVX_Chisel::GetRigidness() { return DeformerRigidness; }
float* TVX_Chisel::GetSizePtr() { return &SelectionBrushSize; }
float* TVX_Chisel::GetNewAspectPtr() { return &DeformerNewAspect; }
float* TVX_Chisel::GetHardnessPtr() { return &DeformerHardness; }
float* TVX_Chisel::GetStrengthPtr() { return &DeformerStrength; }
float* TVX_Chisel::GetDensityPtr() { return &DeformerDensity; }
bool* TVX_Chisel::GetAutoSelectPtr() { return &DeformerAutoSelect; }
float* TVX_Chisel::GetRigidnessPtr() { return &DeformerRigidness; }
void TVX_Chisel::SetStepPercent(float v) { DeformerStepPercent = v; }
void TVX_Chisel::SetAutoSelect(bool on) { DeformerAutoSelect = on; }
void TVX_Chisel::SetRigidness(float v) { DeformerRigidness = v; }

void TVX_Chisel::UpdateParameters()
{
    TVX_Brush_V4::UpdateParameters();
    AddPercentParameter("Post Smooth", "Post Smooth", &PostSmoothStrength, 0.0f, 1.0f)
        ->SetDisplayEnabled(DoShowPostSmoothParameter());
}

// ---- Stroke -------------------------------------------------------------------------------

bool TVX_Chisel::OnMouse(TVX_Mesh* mesh, TVX_Viewport* view, int button, int state, float x, float y)
{
    if (button == 0) {
        if (state == 0) {
            centre[0] = centre[1] = centre[2] = 0.0f;
            direction[0] = direction[1] = direction[2] = 0.0f;
        }
        if (!chisel_base::EnsureCurrentMorphUnion(true)) return false;
    }
    return TVX_Brush_V4::OnMouse(mesh, view, button, state, x, y);
}

bool TVX_Chisel::OnMotion(TVX_Mesh* mesh, TVX_Viewport* view, float x, float y)
{
    if (!chisel_base::EnsureCurrentMorphUnion(false)) return false;
    return TVX_Brush_V4::OnMotion(mesh, view, x, y);
}

void TVX_Chisel::BeforeFirstIteration()
{
    viewport = chisel_base::CurrentViewport();
    strokeMeshes.clear();
    strokePatches.clear();
    strokeActionGroup = -1;
}

void TVX_Chisel::PerformIteration()
{
    if (TVX_ToolManager* tools = TVX_GetToolManager()) tools->SetDeformingFlag(true);
    TVX_Brush_V4::PerformIteration();
}

void TVX_Chisel::BeforeIterationOnMesh(TVX_MeshRoot* mesh)
{
    TVX_Brush_V4::BeforeIterationOnMesh(mesh);
    if (TVX_VertexWeightManager* weights = TVX_GetVertexWeightManager()) weights->Validate(mesh);
}

void TVX_Chisel::RecordUndoOnce(TVX_Mesh* owner)
{
    // Each mesh the stroke reaches records its morph once, whichever dab
    // reaches it first: a stroke that starts beside the figure still leaves
    // an undo entry for what it changes later. All of a stroke's entries
    // carry the action of its first one, so they undo as one step.
    if (!owner || !strokeMeshes.insert(owner->GetID()).second) return;
    if (TVX_MorphManager* morphs = TVX_HubMorphs()) morphs->CreateCurrentMorphForMeshIfNecessary(owner);
    TVX_UndoManager* undo = TVX_Hub() ? TVX_Hub()->UndoManager() : nullptr;
    TVX_Object* object = owner->GetOwnerObject();
    TVX_Morph* morph = owner->GetCurrentMorph();
    if (undo && object && morph) {
        // The entry keeps only the blocks of deltas the stroke changes, each
        // before its first change (a dab changes a few thousand of a
        // figure's vertices; a whole copy cost the press more than the dab).
        // A morph of another size than the mesh is resized by the first dab:
        // its entry keeps a whole copy.
        TVX_Undo_Node* record = morph->GetVCount() == owner->GetVertexCount()
                                    ? undo->SetupPatchUndoForMorph(object, GetName())
                                    : undo->SetupCurrentUndo(object, TVX_Undo_Morph, 1, GetName(), false);
        if (record) {
            if (strokeActionGroup < 0)
                strokeActionGroup = record->actionGroup;
            else
                record->actionGroup = strokeActionGroup;
            if (auto* patch = dynamic_cast<TVX_MorphPatchUndoNode*>(record->payload)) {
                strokePatches[owner->GetID()] = patch->GetID();
                KeepWeldedCopies(owner, *morph, *patch);
            }
        }
    }
    owner->MakeDiscontinuousNormalsSameAsVNormals();
}

void TVX_Chisel::KeepWeldedCopies(TVX_Mesh* owner, TVX_Morph& morph, TVX_MorphPatchUndoNode& patch)
{
    // A welded copy's delta follows its target's when the welds are brought
    // up to date (an export does it, without an undo entry of its own):
    // every copy's block is kept at the start, so the undo gives back the
    // copies as the stroke found them too.
    if (!owner->welded) return;
    std::vector<TVX_AffectedEntry> copies;
    for (const auto& [copy, target] : owner->WeldedCopies()) copies.push_back({copy, 1.0f});
    if (copies.empty()) return;
    morph.IsInUse("BeginUsingMorph");
    morph.Expand();
    if (morph.GetVertexMap().count == patch.VertexCount())
        patch.Keep(morph.GetVertexMap().data, copies.data(), static_cast<int>(copies.size()));
}

TVX_MorphPatchUndoNode* TVX_Chisel::StrokePatch(const TVX_Mesh* owner) const
{
    const auto found = strokePatches.find(owner->GetID());
    return found == strokePatches.end() ? nullptr : GetThingyFromID<TVX_MorphPatchUndoNode>(found->second);
}

void TVX_Chisel::PerformIterationOnMesh(TVX_MeshRoot* mesh)
{
    TVX_Mesh* owner = mesh ? mesh->GetOwnerMesh() : nullptr;
    if (!owner) return;
    if (!viewport) viewport = chisel_base::CurrentViewport();
    if (static_cast<TVX_MeshRoot*>(owner) == mesh) RecordUndoOnce(owner);
    const int count = AffectedList::affectedVertexCount;
    if (count == 0) {
        OS.DebugMessage("%s", "No vertices were affected");
        return;
    }
    const float total = GetTotalStrength();
    strengthB = GetTotalStrengthB();
    TVX_Morph* morph = owner->GetCurrentMorph();
    if (!morph) return;
    if (std::fabs(morph->strength) < 0.1f) {
        OS.WarningMessageNoRepeat("%s", Lang.GetText(1080));
        return;
    }
    morph->IsInUse("BeginUsingMorph");
    morph->Expand();
    TVX_VertexMap3D& deltas = morph->GetVertexMap();
    const float S = morph->strength;
    const int vertexCount = mesh->GetVertexCount();
    if (deltas.count != vertexCount) morph->SetVCount(vertexCount);
    if (!TVX_SculptScratch(
            [&] {
                if (mesh->workingDisplacements.count != vertexCount)
                    mesh->workingDisplacements.SetSize(vertexCount, false, true);
            },
            "the chisel's displacement"))
        return;
    displacement = mesh->workingDisplacements.data;
    const TVX_AffectedEntry* entries = AffectedList::affectedVertices.get();
    for (int i = 0; i < count; ++i) std::fill_n(displacement + 3 * static_cast<size_t>(entries[i].index), 3, 0.0f);

    CalculateDirection(mesh, viewport);
    DeformVertices(mesh, total, deltas);

    // Symmetry: the twin of every listed vertex takes its displacement with
    // the axis component negated (in the mesh's own space, where the plane
    // is); a vertex on the plane keeps its axis component at zero.
    const TKZMPolyMesh* poly = chisel_base::PolyMeshOf(mesh);
    if (symmetric && (mesh->activeVertexMap || mesh->activeInverseVertexMap)) {
        const int axis = std::clamp(static_cast<int>(mesh->SymmetryAxis), 0, 2);
        for (int i = count - 1; i >= 0; --i) {
            const TVX_AffectedEntry entry = AffectedList::affectedVertices[i];
            const int v = entry.index;
            const int twin = TVX_SculptTwinOf(mesh, v), master = TVX_SculptMasterOf(mesh, v);
            float* d = displacement + 3 * static_cast<size_t>(v);
            if (twin == master) {
                d[axis] = 0.0f;
                continue;
            }
            if (twin == v || twin < 0 || twin >= vertexCount) continue;
            float* t = displacement + 3 * static_cast<size_t>(twin);
            std::copy(d, d + 3, t);
            t[axis] = -t[axis];
            if (AffectedList::affectedVertexCount >= AffectedList::affectedVertexCapacity) break;
            AffectedList::AddVertex(twin, entry.weight);
        }
    }

    // The undo entry keeps the deltas about to change (the post-smoothing
    // changes the same vertices).
    if (TVX_MorphPatchUndoNode* patch = StrokePatch(owner); patch && patch->MorphID() == morph->GetID())
        patch->Keep(deltas.data, AffectedList::affectedVertices.get(), AffectedList::affectedVertexCount);

    float locks[3];
    TVX_SculptLockFactors(locks);
    TVX_Vector3* shown = mesh->resolvedVertices.begin_Vector_Writeable();
    for (int i = 0; i < AffectedList::affectedVertexCount; ++i) {
        const int v = AffectedList::affectedVertices[i].index;
        float* d = displacement + 3 * static_cast<size_t>(v);
        for (int a = 0; a < 3; ++a) d[a] *= locks[a];
        float* delta = deltas.Element(v);
        for (int a = 0; a < 3; ++a) delta[a] += d[a];
        float move[3] = {S * d[0], S * d[1], S * d[2]};
        TVX_ToShownSpace(poly, move);
        shown[v].x += move[0];
        shown[v].y += move[1];
        shown[v].z += move[2];
    }
    owner->OnMorphChanged(morph);
}

void TVX_Chisel::DeformVertices(TVX_MeshRoot* mesh, float strength, TVX_VertexMap3D& deltas)
{
    const int count = AffectedList::affectedVertexCount;
    const TVX_AffectedEntry* entries = AffectedList::affectedVertices.get();
    const TVX_Vector3* positions = mesh->resolvedVertices.begin_Vector();
    const TKZMPolyMesh* poly = chisel_base::PolyMeshOf(mesh);
    mesh->EnsureVertexPolygons();
    // Each listed vertex occurs once, so every chunk writes its own
    // displacements and stroke marks only.
    chisel_base::OverSlices(count, chisel_base::kDeformGrain, [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            const int v = entries[i].index;
            const float w = entries[i].weight;
            mesh->CFlag_FlagVertex(eCFlag_Channel_BrushStroke, v);
            float out[3] = {0.0f, 0.0f, 0.0f};
            DeformVertex(mesh, viewport, v, direction, strength * w, out, &positions[v].x, deltas.Element(v), w);
            TVX_ToMeshSpace(poly, out);
            float* d = displacement + 3 * static_cast<size_t>(v);
            d[0] += out[0];
            d[1] += out[1];
            d[2] += out[2];
        }
    });
}

void TVX_Chisel::CalculateDirection(TVX_MeshRoot*, TVX_Viewport*)
{
    centre[0] = centre[1] = centre[2] = 0.0f;
    direction[0] = direction[1] = direction[2] = 0.0f;
}

void TVX_Chisel::DeformVertex(TVX_MeshRoot*, TVX_Viewport*, int, const float*, float, float* out, const float*,
                              const float*, float)
{
    out[0] = out[1] = out[2] = 0.0f;
}

void TVX_Chisel::CalculateAveragePostionAndNormal(TVX_MeshRoot* mesh)
{
    double position[3] = {0, 0, 0}, normal[3] = {0, 0, 0}, weights = 0.0;
    const TVX_Vector3* positions = mesh->resolvedVertices.begin_Vector();
    const bool normals = mesh->vertexNormals.count == mesh->GetVertexCount();
    for (int i = 0; i < AffectedList::affectedVertexCount; ++i) {
        const TVX_AffectedEntry& e = AffectedList::affectedVertices[i];
        const float* p = &positions[e.index].x;
        const float* n = normals ? mesh->vertexNormals.Element(e.index) : nullptr;
        for (int a = 0; a < 3; ++a) {
            position[a] += static_cast<double>(e.weight) * p[a];
            if (n) normal[a] += static_cast<double>(e.weight) * n[a];
        }
        weights += e.weight;
    }
    const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    for (int a = 0; a < 3; ++a) {
        direction[a] = static_cast<float>(length > 0.0 ? normal[a] / length : 0.0);
        centre[a] = static_cast<float>(weights > 1e-30 ? position[a] / weights : position[a]);
    }
}

// ---- After the deform ----------------------------------------------------------------------

void TVX_Chisel::UpdateMeshAfterIteration(TVX_MeshRoot* mesh)
{
    if (!mesh) return;
    if (TVX_VertexMap3D* deltas = mesh->GetCurrentDeltas()) PostSmoothMesh(mesh, deltas);
    RecalculateAffectedNormals(mesh);
    GrowOctreeBounds(mesh);
    // The display lists and picking boxes of the touched leaves.
    TVX_Brush_V4::UpdateMeshAfterIteration(mesh);
}

void TVX_Chisel::PostSmoothMesh(TVX_MeshRoot* mesh, TVX_VertexMap3D* deltas)
{
    const float s = GetTotalStrengthPure() * GetPostSmoothStrength();
    if (!(s >= 1e-30f) || !deltas) return;
    TVX_Mesh* owner = mesh->GetOwnerMesh();
    TVX_Morph* morph = owner ? owner->GetCurrentMorph() : nullptr;
    // What is shown is base + S x delta: the smoothing moves the shown vertex
    // by d, so the delta takes d / S. A morph too weak to edit is not smoothed.
    if (!morph || std::fabs(morph->strength) < 0.1f) return;
    const float S = morph->strength;
    const int count = AffectedList::affectedVertexCount;
    const int vertexCount = mesh->GetVertexCount();
    if (count == 0 || deltas->count != vertexCount) return;
    if (!TVX_SculptScratch([&] { smoothing.resize(3 * static_cast<size_t>(count)); }, "the post-smoothing")) return;
    float locks[3];
    TVX_SculptLockFactors(locks);
    mesh->EnsureVertexPolygons();
    const TVX_Vector3* positions = mesh->resolvedVertices.begin_Vector();
    // Every mean from the positions before any vertex moves.
    for (int i = 0; i < count; ++i) {
        const int v = AffectedList::affectedVertices[i].index;
        double sum[3] = {0, 0, 0};
        int n = 0;
        const int around = mesh->GetVertexPolygonCount(v);
        const int32_t* polygons = mesh->GetVertexPolygons(v);
        for (int k = 0; k < around; ++k)
            for (int c = 0; c < mesh->vGetPolyN(polygons[k]); ++c) {
                const int u = mesh->vGetPolyV(polygons[k], c);
                if (u < 0 || u >= vertexCount) continue;
                sum[0] += positions[u].x;
                sum[1] += positions[u].y;
                sum[2] += positions[u].z;
                ++n;
            }
        float* mean = &smoothing[3 * static_cast<size_t>(i)];
        for (int a = 0; a < 3; ++a) mean[a] = n > 0 ? static_cast<float>(sum[a] / n) : (&positions[v].x)[a];
    }
    if (TVX_MorphPatchUndoNode* patch = StrokePatch(owner); patch && patch->MorphID() == morph->GetID())
        patch->Keep(deltas->data, AffectedList::affectedVertices.get(), count);
    const TKZMPolyMesh* poly = chisel_base::PolyMeshOf(mesh);
    TVX_Vector3* shown = mesh->resolvedVertices.begin_Vector_Writeable();
    for (int i = count - 1; i >= 0; --i) {
        const TVX_AffectedEntry& e = AffectedList::affectedVertices[i];
        const float f = std::min(10.0f * e.weight, 1.0f) * s;
        const float* mean = &smoothing[3 * static_cast<size_t>(i)];
        float d[3] = {(mean[0] - shown[e.index].x) * f, (mean[1] - shown[e.index].y) * f,
                      (mean[2] - shown[e.index].z) * f};
        TVX_ToMeshSpace(poly, d);
        for (int a = 0; a < 3; ++a) d[a] *= locks[a];
        float* delta = deltas->Element(e.index);
        for (int a = 0; a < 3; ++a) delta[a] += d[a] / S;
        TVX_ToShownSpace(poly, d);
        shown[e.index].x += d[0];
        shown[e.index].y += d[1];
        shown[e.index].z += d[2];
    }
}

void TVX_Chisel::RecalculateAffectedNormals(TVX_MeshRoot* mesh)
{
    const int count = AffectedList::affectedVertexCount;
    // The unique polygons first, on this thread, with a channel started for
    // this pass: the workers then each own a slice of distinct polygons.
    touchedPolygons.clear();
    if (count == 0) return;
    mesh->EnsureVertexPolygons();
    size_t around = 0;
    for (int i = 0; i < count; ++i) around += static_cast<size_t>(mesh->GetVertexPolygonCount(AffectedList::affectedVertices[i].index));
    if (!TVX_SculptScratch([&] { touchedPolygons.reserve(around); }, "the normals")) return;
    mesh->StartUsingCFlags(eCFlag_Channel_General);
    // The channel's marks read and set directly (what CFlag_TestPolygon and
    // CFlag_FlagPolygon do, without a call per polygon met).
    std::vector<uint8_t>& marks = mesh->polygonFlagMarks[eCFlag_Channel_General];
    const uint8_t stamp = static_cast<uint8_t>(mesh->flagStamps[eCFlag_Channel_General]);
    for (int i = 0; i < count; ++i) {
        const int v = AffectedList::affectedVertices[i].index;
        const int around = mesh->GetVertexPolygonCount(v);
        const int32_t* polygons = mesh->GetVertexPolygons(v);
        for (int k = 0; k < around; ++k) {
            const int q = polygons[k];
            if (q >= 0 && static_cast<size_t>(q) < marks.size()) {
                if (marks[static_cast<size_t>(q)] == stamp) continue;
                marks[static_cast<size_t>(q)] = stamp;
            }
            touchedPolygons.push_back(q);
        }
    }
    const int32_t* list = touchedPolygons.data();
    const int touchedCount = static_cast<int>(touchedPolygons.size());
    chisel_base::OverSlices(touchedCount, chisel_base::kNormalGrain, [&](int first, int end) {
        for (int i = first; i < end; ++i) mesh->RecalculatePolyNormal(list[i]);
    });
    const TVX_AffectedEntry* entries = AffectedList::affectedVertices.get();
    chisel_base::OverSlices(count, chisel_base::kNormalGrain, [&](int first, int end) {
        for (int i = first; i < end; ++i) mesh->RecalculateVertexNormal(entries[i].index);
    });
}

void TVX_Chisel::GrowOctreeBounds(TVX_MeshRoot* mesh)
{
    if (!mesh->IsOctreeValid()) mesh->BuildOctree();
    TVX_MeshRoot::OctreeNode* root = mesh->GetOctree();
    if (!root) return;
    const int vertexCount = mesh->GetVertexCount();
    // A leaf's box holds the corners of every polygon around its vertices, so
    // a moved vertex belongs in the box of the leaf of every corner of its
    // polygons. Which leaf holds a vertex is found once per octree build
    // (hiding polygons or a new depth rebuilds the tree, often at the old
    // root's address).
    if (leafMapOctree != mesh->OctreeBuildNumber() || leafOfVertex.size() != static_cast<size_t>(vertexCount)) {
        leafOfVertex.assign(static_cast<size_t>(vertexCount), -1);
        for (size_t l = 0; l < mesh->leafNodes.size(); ++l) {
            const TVX_MeshRoot::OctreeNode* leaf = mesh->leafNodes[l];
            for (int i = leaf->firstVertex; i >= 0 && i < leaf->endVertex; ++i) {
                const int v = mesh->visibleVertices[static_cast<size_t>(i)];
                if (v >= 0 && v < vertexCount) leafOfVertex[static_cast<size_t>(v)] = static_cast<int32_t>(l);
            }
        }
        leafMapOctree = mesh->OctreeBuildNumber();
    }
    // A moved vertex belongs in the box of every leaf holding a corner of one
    // of its polygons, and so do those polygons' new normals. The polygons
    // around the moved vertices (gathered for the normals) are visited once
    // each: every leaf met gathers one box of their corners and normals, and
    // each such leaf then grows once, with its ancestors. A corner that did
    // not move already lies in the box of its polygon's leaves, so adding it
    // changes nothing.
    const TVX_Vector3* positions = mesh->resolvedVertices.begin_Vector();
    const bool normals = mesh->polygonNormals.count == mesh->GetPolygonCount();
    const size_t leafCount = mesh->leafNodes.size();
    if (leafGrowth.size() != leafCount) leafGrowth.assign(leafCount, LeafGrowth{});
    grownLeaves.clear();
    const auto gather = [&](int32_t leaf, const float* low, const float* high, const float* normal) {
        LeafGrowth& g = leafGrowth[static_cast<size_t>(leaf)];
        if (!g.listed) {
            g = LeafGrowth{};
            g.listed = true;
            grownLeaves.push_back(leaf);
        }
        for (int a = 0; a < 3; ++a) {
            g.low[a] = std::min(g.low[a], low[a]);
            g.high[a] = std::max(g.high[a], high[a]);
            if (normal) {
                g.normalLow[a] = std::min(g.normalLow[a], normal[a]);
                g.normalHigh[a] = std::max(g.normalHigh[a], normal[a]);
            }
        }
    };
    constexpr int kMostCorners = 64;  // leaves looked up once per polygon; longer polygons look again
    // Each polygon's corners in one call, and its hidden flag read directly
    // where the mesh keeps the flags.
    TVX_PolygonCorners cornersOf(*mesh);
    const TKZMPolyMesh* poly = chisel_base::PolyMeshOf(mesh);
    for (const int32_t q : touchedPolygons) {
        if (poly ? (poly->PolygonFlags(q) & TKZMPolygon_Hidden) != 0 : mesh->IsPolyHidden(q)) continue;
        int corners = 0;
        const int32_t* vertex = cornersOf.Of(q, corners);
        float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
        int32_t leaves[kMostCorners];
        int leavesMet = 0;
        for (int c = 0; c < corners; ++c) {
            const int u = vertex[c];
            if (u < 0 || u >= vertexCount) continue;
            const float* p = &positions[u].x;
            for (int a = 0; a < 3; ++a) low[a] = std::min(low[a], p[a]), high[a] = std::max(high[a], p[a]);
            const int32_t leaf = leafOfVertex[static_cast<size_t>(u)];
            if (leaf >= 0 && leavesMet < kMostCorners &&
                std::find(leaves, leaves + leavesMet, leaf) == leaves + leavesMet)
                leaves[leavesMet++] = leaf;
        }
        if (leavesMet == 0) continue;
        const float* normal = normals ? mesh->polygonNormals.Element(q) : nullptr;
        for (int i = 0; i < leavesMet; ++i) gather(leaves[i], low, high, normal);
        // The corners past the table's room, each on its own.
        for (int c = kMostCorners; c < corners; ++c) {
            const int u = vertex[c];
            if (u >= 0 && u < vertexCount && leafOfVertex[static_cast<size_t>(u)] >= 0)
                gather(leafOfVertex[static_cast<size_t>(u)], low, high, normal);
        }
    }
    for (const int32_t leaf : grownLeaves) {
        LeafGrowth& g = leafGrowth[static_cast<size_t>(leaf)];
        g.listed = false;
        // Ancestors hold their children's boxes: the walk stops at the first
        // node that already holds the leaf's growth.
        for (TVX_MeshRoot::OctreeNode* node = mesh->leafNodes[static_cast<size_t>(leaf)]; node; node = node->parent) {
            bool grew = false;
            for (int a = 0; a < 3; ++a) {
                if (g.low[a] < node->vertexBoundsMin[a]) node->vertexBoundsMin[a] = g.low[a], grew = true;
                if (g.high[a] > node->vertexBoundsMax[a]) node->vertexBoundsMax[a] = g.high[a], grew = true;
                if (g.normalLow[a] < node->normalBoundsMin[a]) node->normalBoundsMin[a] = g.normalLow[a], grew = true;
                if (g.normalHigh[a] > node->normalBoundsMax[a]) node->normalBoundsMax[a] = g.normalHigh[a], grew = true;
            }
            if (!grew) break;
        }
    }
}

void TVX_Chisel::OnFinishedStrokeForMesh(TVX_MeshRoot* mesh)
{
    TVX_Brush_V4::OnFinishedStrokeForMesh(mesh);
    if (TVX_ToolManager* tools = TVX_GetToolManager()) tools->SetDeformingFlag(false);
    if (auto* poly = dynamic_cast<TKZMPolyMesh*>(mesh)) poly->RecalculateDiscontinuousNormals(false);
}
