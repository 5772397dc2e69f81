// The mesh's morphs: which one is current, the cached sum of the others, the
// resolution of the shape, residence in memory, welded copies and what
// happens after a deformation step.
//
// The cache holds, per vertex, the sum over every morph but the current one
// of strength x delta; it is valid while the property
// "AllDeformationsMinusCurrent_Valid" is set, and every change of the set of
// non-current morphs or of their strengths goes through the add, subtract and
// update operations below, which keep it exact.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/KZMErrors.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/TKZMParallel.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_SceneHooks.h"
#include "scene/TVX_TreeItemList.h"

namespace mesh_morphs {

constexpr int kTextNewFolder = 1325;  // "New Folder"

// The application never changes time for an animation.
bool IsTimeChangingForAnimation() { return false; }

// Grows the box [low, high] to hold p.
void Grow(float* low, float* high, const float* p)
{
    for (int axis = 0; axis < 3; ++axis) {
        if (p[axis] < low[axis]) low[axis] = p[axis];
        if (p[axis] > high[axis]) high[axis] = p[axis];
    }
}

// The welded copies of a compressed morph take their targets' deltas record
// by record, so the morph stays compressed: expanding it would keep every
// character channel as a full-mesh array after a weld. The result is the one
// the expanded form gives: later records of a vertex win, and a copy whose
// target has no record ends with a zero delta. `at` holds -1 for each vertex
// of the mesh, as it is left again.
void CopyWeldedRecords(TVX_Morph& morph, const std::vector<std::pair<int, int>>& copies, std::vector<int32_t>& at)
{
    const int n = std::min(morph.GetVCount(), static_cast<int>(at.size()));
    std::vector<TVX_MorphDelta> records;
    records.reserve(static_cast<size_t>(morph.GetDeltaCount()));
    const TVX_MorphDelta* end = morph.EndDeltas();
    for (const TVX_MorphDelta* r = morph.BeginDeltas(); r && r != end; ++r) {
        if (r->vertex < 0 || r->vertex >= n) continue;
        int32_t& slot = at[static_cast<size_t>(r->vertex)];
        if (slot < 0) {
            slot = static_cast<int32_t>(records.size());
            records.push_back(*r);
        } else {
            records[static_cast<size_t>(slot)] = *r;
        }
    }
    for (const auto& [copy, target] : copies) {
        if (copy >= n || target >= n) continue;
        const int32_t from = at[static_cast<size_t>(target)];
        int32_t& to = at[static_cast<size_t>(copy)];
        TVX_MorphDelta record{copy, {0.0f, 0.0f, 0.0f}};
        if (from >= 0) std::memcpy(record.delta, records[static_cast<size_t>(from)].delta, sizeof record.delta);
        if (to >= 0) {
            records[static_cast<size_t>(to)] = record;
        } else if (from >= 0) {
            to = static_cast<int32_t>(records.size());
            records.push_back(record);
        }
    }
    // Every record holds the vertex of its slot.
    for (const TVX_MorphDelta& record : records) at[static_cast<size_t>(record.vertex)] = -1;
    morph.InitializeCompressed(static_cast<int>(records.size()));
    if (!records.empty()) std::memcpy(morph.BeginDeltas(), records.data(), records.size() * sizeof(TVX_MorphDelta));
}

}  // namespace mesh_morphs

// ---- Current morph ----------------------------------------------------------------------

TVX_Morph* TVX_Mesh::GetCurrentMorph()
{
    TVX_Morph* morph = GetThingyFromID<TVX_Morph>(currentMorphID);
    if (!morph) currentMorphID = 0;
    return morph;
}

void TVX_Mesh::SetCurrentMorph(TVX_Morph* morph)
{
    if (morph && morph->GetID() == currentMorphID) return;
    TVX_Morph* old = GetCurrentMorph();
    SubtractMorphFrom_AllDeformationsMinusCurrent(morph);
    if (old && old != morph) {
        old->Compress();
        old->SetCurrent(false);
    }
    if (!morph) {
        currentMorphID = 0;
    } else {
        currentMorphID = morph->GetID();
        morph->SetCurrent(true);
        morph->IsInUse("SetCurrentMorph");
        if (!morph->IsReadOnly()) morph->Expand();
    }
    if (old != morph) AddMorphTo_AllDeformationsMinusCurrent(old);
    KZMList<TVX_Morph*>* list = GetMorphList();
    for (TVX_Morph* each : list->items) {
        if (ShouldMorphBeInUse(each))
            each->IsInUse("SetCurrentMorph");
        else
            each->NotInUse("SetCurrentMorph");
    }
    delete list;
}

TVX_VertexMap3D* TVX_Mesh::GetCurrentDeltas()
{
    TVX_Morph* morph = GetCurrentMorph();
    if (!morph) return nullptr;
    morph->IsInUse("GetCurrentDeltas");
    return &morph->GetVertexMap();
}

// ---- Residence ------------------------------------------------------------------------------

void TVX_Mesh::BeginUsingMorph(TVX_Morph* morph)
{
    if (morph) morph->IsInUse("BeginUsingMorph");
}

bool TVX_Mesh::ShouldMorphBeInUse(TVX_Morph* morph)
{
    if (!morph) return false;
    if (!morph->IsCurrent() && !mesh_morphs::IsTimeChangingForAnimation()) return false;
    return morph->GetID() == currentMorphID || std::fabs(morph->strength) > 1e-30f;
}

void TVX_Mesh::EndUsingMorph(TVX_Morph* morph)
{
    if (!morph || morphHolds > 0 || ShouldMorphBeInUse(morph)) return;
    morph->NotInUse("EndUsingMorph");
}

void TVX_Mesh::OnMorphChanged(TVX_Morph* morph)
{
    if (morph) morph->OnChanged();
}

// ---- Creation and lists -----------------------------------------------------------------

TVX_Morph* TVX_Mesh::CreateMorph(TVX_TreeGroup* group)
{
    auto* morph = new TVX_Morph(GetVertexCount(), GetID());
    if (group) group->AddItem(morph);
    return morph;
}

void TVX_Mesh::InitializeMorph(TVX_Morph* morph)
{
    if (!morph) return;
    if (morph->GetVCount() != GetVertexCount()) morph->SetVCount(GetVertexCount());
    morph->Clear();
}

void TVX_Mesh::SpawnMorph(int) { OS.Message("TVX_Mesh::SpawnMorph() not currently supported"); }

TVX_TreeGroup* TVX_NewGroupAtRow(TVX_TreeGroup* root, int row)
{
    if (!root) return nullptr;
    TVX_TreeGroup* parent = row == -1 ? nullptr : TVX_GetGroupNodeFromDisplayListIndex(root, row);
    if (!parent) parent = root;
    auto* group = new TVX_TreeGroup();
    group->SetName("%s", Lang.GetText(mesh_morphs::kTextNewFolder));
    parent->LinkChild(group);
    return group;
}

TVX_TreeGroup* TVX_Mesh::CreateNewMorphGroup(int row) { return TVX_NewGroupAtRow(morphTree, row); }

KZMList<TVX_Morph*>* TVX_Mesh::GetMorphList()
{
    auto* list = new KZMList<TVX_Morph*>();
    std::string path;
    TVX_CollectTreeItems(morphTree, path, *list);
    return list;
}

TVX_Queue<TVX_Morph*> TVX_Mesh::GetMorphQueue()
{
    if (!morphTree) return {};
    return morphTree->GetItemQueue<TVX_Morph*>(0);
}

// ---- The cache ---------------------------------------------------------------------------------

namespace mesh_morphs {

// A morph at strength 0 (either sign) adds nothing to the cache: 0 x delta
// is a zero, and a zero added leaves every sum as it is (the cache starts at
// +0 and so never holds -0). A delta that is not a number or infinite would
// make the sum NaN: a morph at 0 is left out all the same, so that it never
// moves a vertex.
bool AddsNothing(const TVX_Morph& morph) { return morph.strength == 0.0f; }

// cache += sign x strength x deltas of `morph`; records naming no vertex of
// the cache are skipped.
void AccumulateMorph(TVX_VertexMap3D& cache, TVX_Morph* morph, float sign)
{
    const float s = sign * morph->strength;
    int vertex = 0;
    float* delta = nullptr;
    for (bool more = morph->GetFirstDelta(&vertex, &delta); more; more = morph->GetNextDelta(&vertex, &delta)) {
        if (vertex < 0 || vertex >= cache.count) continue;
        float* entry = cache.Element(vertex);
        for (int k = 0; k < 3; ++k) entry[k] += s * delta[k];
    }
}

}  // namespace mesh_morphs

void TVX_Mesh::ChangeMorphInCache(TVX_Morph* morph, float sign)
{
    if (!morph || !PropertyBool(TVX_AllDeformationsMinusCurrentValid)) return;
    if (morph == GetCurrentMorph()) return;
    // Nothing to add or take away (and no reason to fetch it from the pager).
    if (mesh_morphs::AddsNothing(*morph)) return;
    if (allDeformationsMinusCurrent.count != GetVertexCount())
        KZMThrowException("AllDeformationsMinusCurrent().GetSize() != GetVCount() in "
                          "SubtractMorphFrom_AllDeformationsMinusCurrent");
    morph->IsInUse("BeginUsingMorph");
    mesh_morphs::AccumulateMorph(allDeformationsMinusCurrent, morph, sign);
    EndUsingMorph(morph);
}

void TVX_Mesh::AddMorphTo_AllDeformationsMinusCurrent(TVX_Morph* morph) { ChangeMorphInCache(morph, 1.0f); }

void TVX_Mesh::SubtractMorphFrom_AllDeformationsMinusCurrent(TVX_Morph* morph) { ChangeMorphInCache(morph, -1.0f); }

void TVX_Mesh::UpdateMorph_AllDeformationsMinusCurrent(TVX_Morph* morph, float oldStrength, float newStrength)
{
    if (!morph || !PropertyBool(TVX_AllDeformationsMinusCurrentValid)) return;
    if (morph == GetCurrentMorph()) return;
    morph->strength = oldStrength;
    SubtractMorphFrom_AllDeformationsMinusCurrent(morph);
    morph->strength = newStrength;
    AddMorphTo_AllDeformationsMinusCurrent(morph);
}

// ---- Resolution ------------------------------------------------------------------------------

void TVX_Mesh::ResolveMorphs(bool transform)
{
    ++buildCounts.vertexResolves;
    CopyBaseVerticesToResolvedVertices();
    for (int axis = 0; axis < 3; ++axis) {
        boundsMinCopy[axis] = boundsMin[axis];
        boundsMaxCopy[axis] = boundsMax[axis];
    }
    TVX_Morph* current = GetCurrentMorph();
    const int vertexCount = GetVertexCount();

    // Whether the cache was made again here with nothing added: then it is
    // all +0 and its pages need not be read (a new cache's are not even
    // mapped yet).
    bool cacheZero = false;
    if (!PropertyBool(TVX_AllDeformationsMinusCurrentValid)) {
        cacheZero = true;
        // A new cache comes zeroed from the system, its pages untouched until
        // a morph is added to it; a cache of the right size is cleared.
        if (allDeformationsMinusCurrent.count != vertexCount)
            allDeformationsMinusCurrent.SetSize(vertexCount, false, true);
        else if (vertexCount > 0)
            memset_Multithread(allDeformationsMinusCurrent.data, 0, allDeformationsMinusCurrent.GetByteSize());
        // Every non-current morph that moves something: a later strength
        // change then only moves the cache by the difference. A character
        // brings hundreds of morphs at strength 0, each of which would be
        // fetched from the pager to add nothing.
        TVX_Queue<TVX_Morph*> queue = GetMorphQueue();
        while (!queue.IsEmpty()) {
            TVX_Morph* morph = queue.Front();
            queue++;
            if (morph == current || mesh_morphs::AddsNothing(*morph)) continue;
            morph->IsInUse("BeginUsingMorph");
            cacheZero = false;
            mesh_morphs::AccumulateMorph(allDeformationsMinusCurrent, morph, 1.0f);
            EndUsingMorph(morph);
        }
        SetPropertyBool(TVX_AllDeformationsMinusCurrentValid, true);
    }

    const int visibleCount = GetVisibleVertexCount();
    const int32_t* visible = GetVisibleVerticesArray();
    const float* cache = allDeformationsMinusCurrent.data;
    // The visible vertices are distinct: slices on the pool each move their
    // own, then the box grows over them in list order (TKZMGrowBoxOverList
    // folds as one pass of Grow would).
    if (current) {
        current->IsInUse("BeginUsingMorph");
        current->Expand();
        const float s = current->strength;
        const TVX_VertexMap3D& deltas = current->GetVertexMap();
        TKZMForEachRange(visibleCount, [&](int first, int end) {
            for (int i = first; i < end; ++i) {
                const int v = visible[i];
                float* p = resolvedVertices.Element(v);
                const float* c = cacheZero ? nullptr : cache + static_cast<size_t>(v) * 3;
                const float* d = v < deltas.count ? deltas.Element(v) : nullptr;
                for (int k = 0; k < 3; ++k) p[k] = (p[k] + (c ? c[k] : 0.0f)) + (d ? s * d[k] : 0.0f);
            }
        }, TKZMStreamGrain / 4);
        EndUsingMorph(current);
    } else if (cacheZero) {
        // Adding +0 as the cache would: a -0 becomes +0.
        TKZMForEachRange(visibleCount, [&](int first, int end) {
            for (int i = first; i < end; ++i) {
                float* p = resolvedVertices.Element(visible[i]);
                for (int k = 0; k < 3; ++k) p[k] += 0.0f;
            }
        }, TKZMStreamGrain / 4);
    } else {
        TKZMForEachRange(visibleCount, [&](int first, int end) {
            for (int i = first; i < end; ++i) {
                const int v = visible[i];
                float* p = resolvedVertices.Element(v);
                const float* c = cache + static_cast<size_t>(v) * 3;
                for (int k = 0; k < 3; ++k) p[k] += c[k];
            }
        }, TKZMStreamGrain / 4);
    }
    bool first = false;
    TKZMGrowBoxOverList(resolvedVertices.data, visible, visibleCount, boundsMinCopy, boundsMaxCopy, first);

    GenerateTotalMatrix();
    if (transform && vertexCount > 0) {
        if (visibleCount < vertexCount)
            resolvedVertices.MultByMatrixIndexed(totalMatrix, visible, visibleCount);
        else
            resolvedVertices.MultByMatrix(totalMatrix);
    }
}

void TVX_Mesh::ResolveMorphVertices(TVX_Morph* morph, float strength)
{
    if (!morph) return;
    if (morph->GetVCount() != GetVertexCount()) morph->SetVCount(GetVertexCount());
    if (std::fabs(strength) <= 1e-30f) return;
    int vertex = 0;
    float* delta = nullptr;
    for (bool more = morph->GetFirstDelta(&vertex, &delta); more; more = morph->GetNextDelta(&vertex, &delta)) {
        if (vertex < 0 || vertex >= GetVertexCount()) continue;
        float* p = resolvedVertices.Element(vertex);
        for (int k = 0; k < 3; ++k) p[k] += strength * delta[k];
        mesh_morphs::Grow(boundsMinCopy, boundsMaxCopy, p);
    }
}

// ---- After deformation -------------------------------------------------------------------------

void TVX_Mesh::RecalculateSelectedNormals()
{
    const std::vector<int32_t>& selected = GetSelectedVertices();
    EnsureVertexPolygons();
    StartUsingCFlags(eCFlag_Channel_General);
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        const int count = GetVertexPolygonCount(*it);
        const int32_t* around = GetVertexPolygons(*it);
        for (int i = 0; i < count; ++i) {
            if (CFlag_TestPolygon(eCFlag_Channel_General, around[i])) continue;
            CFlag_FlagPolygon(eCFlag_Channel_General, around[i]);
            RecalculatePolyNormal(around[i]);
        }
    }
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        const int count = GetVertexPolygonCount(*it);
        const int32_t* around = GetVertexPolygons(*it);
        float sum[3] = {0.0f, 0.0f, 0.0f};
        for (int i = 0; i < count; ++i) {
            const float* n = polygonNormals.Element(around[i]);
            for (int k = 0; k < 3; ++k) sum[k] += n[k];
        }
        const float lengthSquared = sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2];
        if (lengthSquared > 0.0f) {
            const float reciprocal = 1.0f / std::sqrt(lengthSquared);
            for (float& c : sum) c *= reciprocal;
        }
        std::memcpy(vertexNormals.Element(*it), sum, sizeof sum);
    }
}

void TVX_Mesh::AfterDeformStep()
{
    TVX_Morph* morph = GetCurrentMorph();
    if (!morph) return;
    RecalculateSelectedNormals();
    if (welded && workingDisplacements.count == GetVertexCount()) {
        for (int i = 0; i < GetVertexCount(); ++i) {
            const int t = WeldTarget(i);
            if (t != i && t >= 0 && t < GetVertexCount())
                std::memcpy(workingDisplacements.Element(i), workingDisplacements.Element(t), 3 * sizeof(float));
        }
    }
    morph->OnChanged();
}

void TVX_Mesh::AfterDeform()
{
    TVX_Morph* morph = GetCurrentMorph();
    if (!morph) return;
    morph->OnChanged();
    EndUsingMorph(morph);
}

void TVX_Mesh::UpdateWeldedMorph(TVX_Morph* morph)
{
    if (!welded || !morph || morph->GetVCount() == 0) return;
    const std::vector<std::pair<int, int>> copies = WeldedCopies();
    CopyWeldedVertexState(copies);
    std::vector<int32_t> at;
    UpdateWeldedMorphDeltas(*morph, copies, at);
}

std::vector<std::pair<int, int>> TVX_Mesh::WeldedCopies() const
{
    const int n = GetVertexCount();
    std::vector<std::pair<int, int>> copies;
    for (int i = 0; i < n; ++i) {
        const int t = WeldTarget(i);
        if (t != i && t >= 0 && t < n) copies.emplace_back(i, t);
    }
    return copies;
}

void TVX_Mesh::CopyWeldedVertexState(const std::vector<std::pair<int, int>>& copies)
{
    for (const auto& [i, t] : copies) {
        SetVSelect(i, GetResolvedVSelect(t));
        vertexInfo[static_cast<size_t>(i)].flags = vertexInfo[static_cast<size_t>(t)].flags;
    }
}

void TVX_Mesh::UpdateWeldedMorphDeltas(TVX_Morph& morph, const std::vector<std::pair<int, int>>& copies,
                                       std::vector<int32_t>& at)
{
    const int n = GetVertexCount();
    if (morph.GetVCount() != n) morph.SetVCount(n);
    morph.IsInUse("BeginUsingMorph");
    if (morph.IsCompressed()) {
        if (at.size() != static_cast<size_t>(n)) at.assign(static_cast<size_t>(n), -1);
        mesh_morphs::CopyWeldedRecords(morph, copies, at);
    } else {
        TVX_VertexMap3D& deltas = morph.GetVertexMap();
        for (const auto& [i, t] : copies) std::memcpy(deltas.Element(i), deltas.Element(t), 3 * sizeof(float));
    }
    morph.OnUpdateWelded();
    EndUsingMorph(&morph);
    morph.OnChanged();
}
