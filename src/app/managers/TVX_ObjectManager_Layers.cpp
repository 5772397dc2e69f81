// The object manager's three scene-wide passes: hidden flags and locked flags
// from the display groups, and the world box.
//
// Group g (1 to 31) owns display-group bit g - 1 of each polygon; group 0
// stands for every polygon. Groups not in use (disabled) have no effect.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "mesh/TKZMParallel.h"
#include "render/raster/TVX_Layer.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace {

constexpr float kTiny = 1e-30f;

// The groups' states, read once per pass.
struct GroupStates {
    bool inUse[32] = {};
    bool hidden[32] = {};
    bool locked[32] = {};
};

GroupStates ReadGroupStates()
{
    GroupStates states;
    TVX_LayerManager* layers = TVX_Hub() ? TVX_Hub()->LayerManager() : nullptr;
    if (!layers) {
        states.inUse[0] = true;  // group 0 always stands for every polygon
        return states;
    }
    for (int g = 0; g < 32; ++g) {
        const TVX_Layer* group = layers->GetDisplayGroup(g);
        if (!group) continue;
        states.inUse[g] = group->IsEnabled();
        states.hidden[g] = group->HasFlag(TVX_Layer_Hidden);
        states.locked[g] = group->Locked != 0;
    }
    return states;
}

void SetPolygonFlag(TVX_Mesh& mesh, int polygon, uint32_t bit, bool on)
{
    uint32_t& flags = mesh.polygonFlags[static_cast<size_t>(polygon)];
    flags = on ? (flags | bit) : (flags & ~bit);
}

void SetVertexFlag(TVX_Mesh& mesh, int vertex, uint32_t bit, bool on)
{
    uint32_t& flags = mesh.vertexInfo[static_cast<size_t>(vertex)].flags;
    flags = on ? (flags | bit) : (flags & ~bit);
}

// Widens the box by every visible vertex's resolved position; the first one
// of the whole pass (`first` still true) sets it.
void GrowBoxByVisibleVertices(TVX_Mesh& mesh, float* minimum, float* maximum, bool& first)
{
    TKZMGrowBoxOverList(mesh.resolvedVertices.data, mesh.GetVisibleVerticesArray(), mesh.GetVisibleVertexCount(),
                        minimum, maximum, first);
}

float Diagonal(const float* minimum, const float* maximum)
{
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis) sum += (maximum[axis] - minimum[axis]) * (maximum[axis] - minimum[axis]);
    return std::sqrt(sum);
}

}  // namespace

void TVX_ObjectManager::UpdateVisibleLayers(const TVX_Mesh* settled)
{
    const GroupStates groups = ReadGroupStates();
    HasVisibleVertices = false;
    bool first = true;
    for (TVX_Queue<TVX_Object*> queue = GetObjectQueue(0); !queue.IsEmpty(); queue++) {
        TVX_Mesh* mesh = queue.Front()->GetMesh();
        if (!mesh) continue;
        const int polygons = mesh->GetPolygonCount();
        // Each polygon's mark depends on its own flags alone: the pool takes
        // slices, each noting whether a mark changed.
        std::atomic<bool> changed{false};
        TKZMForEachRange(polygons, [&](int start, int end) {
            std::vector<uint32_t> hiddenBefore(static_cast<size_t>(end - start));
            for (int p = start; p < end; ++p) {
                hiddenBefore[static_cast<size_t>(p - start)] = mesh->PolygonFlags(p) & TKZMPolygon_Hidden;
                SetPolygonFlag(*mesh, p, TKZMPolygon_Hidden, groups.hidden[0]);
            }
            for (int g = 1; g < 32; ++g) {
                if (!groups.inUse[g]) continue;
                const bool show = groups.hidden[0] && !groups.hidden[g];
                const bool hide = !groups.hidden[0] && groups.hidden[g];
                if (!show && !hide) continue;
                const uint32_t bit = 1u << (g - 1);
                for (int p = start; p < end; ++p)
                    if (mesh->TestPolyLayerFlag(p, bit)) SetPolygonFlag(*mesh, p, TKZMPolygon_Hidden, hide);
            }
            for (int p = start; p < end; ++p)
                if ((mesh->PolygonFlags(p) & TKZMPolygon_Hidden) != hiddenBefore[static_cast<size_t>(p - start)]) {
                    changed = true;
                    break;
                }
        }, TKZMLightGrain);
        // A settled mesh whose polygons all kept their visibility keeps its
        // lookups, octree, selection lists and normals: they were made for
        // this very visibility.
        const bool unchanged = mesh == settled && !changed;
        if (!unchanged) mesh->InvalidateVisibleLookups();
        const bool before = first;
        GrowBoxByVisibleVertices(*mesh, WorldMin, WorldMax, first);
        if (before && !first) HasVisibleVertices = true;
        if (unchanged) continue;
        mesh->OnSelectionChanged();
        mesh->RecalculateNormals(true);
        mesh->InvalidateOctree();
    }
    if (!HasVisibleVertices)
        for (int axis = 0; axis < 3; ++axis) WorldMin[axis] = WorldMax[axis] = 0.0f;
    WorldSize = Diagonal(WorldMin, WorldMax) / 2.0f;
    if (WorldSize < kTiny) {
        const float low[3] = {-1.0f, -1.0f, 1.0f};
        for (int axis = 0; axis < 3; ++axis) {
            WorldMin[axis] = low[axis];
            WorldMax[axis] = 1.0f;
        }
        WorldSize = 1.4142135f;
    }
    for (int axis = 0; axis < 3; ++axis) WorldCentre[axis] = (WorldMin[axis] + WorldMax[axis]) / 2.0f;
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport))
        viewports->OnAllViewportsChanged();
}

void TVX_ObjectManager::UpdateLockedLayers()
{
    const GroupStates groups = ReadGroupStates();
    // Groups that unlock or lock their polygons against group 0's state.
    std::vector<uint32_t> unlocking, locking;
    for (int g = 1; g < 32; ++g) {
        if (!groups.inUse[g]) continue;
        const uint32_t bit = 1u << (g - 1);
        if (groups.locked[0] && !groups.locked[g])
            unlocking.push_back(bit);
        else if (!groups.locked[0] && groups.locked[g])
            locking.push_back(bit);
    }
    for (TVX_Queue<TVX_Object*> queue = GetObjectQueue(0); !queue.IsEmpty(); queue++) {
        TVX_Object* object = queue.Front();
        TVX_Mesh* mesh = object->GetMesh();
        if (!mesh) continue;
        const int polygons = mesh->GetPolygonCount();
        // Each vertex's and each polygon's mark from group 0 and the
        // groups in order depends on its own flags alone: the pool takes
        // slices. Whether a mark changed is noted: the selected lists, which
        // skip locked elements, stay valid when none did.
        std::atomic<bool> changed{false};
        TKZMForEachRange(mesh->GetVertexCount(), [&](int start, int end) {
            bool any = false;
            for (int v = start; v < end; ++v) {
                const uint32_t before = mesh->vertexInfo[static_cast<size_t>(v)].flags;
                SetVertexFlag(*mesh, v, TKZMVertex_Locked, groups.locked[0]);
                any |= mesh->vertexInfo[static_cast<size_t>(v)].flags != before;
            }
            if (any) changed = true;
        }, TKZMLightGrain);
        // Whether any polygon is in a locking group: the system's locked
        // group is in use on every import, mostly with no polygon in it.
        std::atomic<bool> lockingMet{false};
        TKZMForEachRange(polygons, [&](int start, int end) {
            bool any = false, met = false;
            for (int p = start; p < end; ++p) {
                const uint32_t before = mesh->polygonFlags[static_cast<size_t>(p)];
                SetPolygonFlag(*mesh, p, TKZMPolygon_Locked, groups.locked[0]);
                for (uint32_t bit : unlocking)
                    if (mesh->TestPolyLayerFlag(p, bit)) SetPolygonFlag(*mesh, p, TKZMPolygon_Locked, false);
                for (uint32_t bit : locking)
                    if (mesh->TestPolyLayerFlag(p, bit)) {
                        SetPolygonFlag(*mesh, p, TKZMPolygon_Locked, true);
                        met = true;
                    }
                any |= mesh->polygonFlags[static_cast<size_t>(p)] != before;
            }
            if (any) changed = true;
            if (met) lockingMet = true;
        }, TKZMLightGrain);
        // The vertices of the polygons a group locks are locked and leave the
        // selection (vertices are shared: one pass in order, only when a
        // polygon is in such a group).
        if (lockingMet)
            for (uint32_t bit : locking)
                for (int p = 0; p < polygons; ++p) {
                    if (!mesh->TestPolyLayerFlag(p, bit)) continue;
                    for (int c = 0; c < mesh->vGetPolyN(p); ++c) {
                        const int v = mesh->vGetPolyV(p, c);
                        if (v < 0 || v >= mesh->GetVertexCount()) continue;
                        SetVertexFlag(*mesh, v, TKZMVertex_Locked, true);
                        mesh->SetVSelect(v, 0.0f);
                        changed = true;
                    }
                }
        if (polygons > 0) {
            bool all = true;
            for (int p = 0; p < polygons && all; ++p) all = mesh->IsPolyLocked(p);
            object->SetPropertyBool(TVX_CompletelyLockedProperty, all);
        }
        if (changed) mesh->OnSelectionChanged();
    }
}

void TVX_ObjectManager::CalculateWorldDimensions()
{
    bool first = true;
    for (TVX_Queue<TVX_Object*> queue = GetObjectQueue(0); !queue.IsEmpty(); queue++)
        if (TVX_Mesh* mesh = queue.Front()->GetMesh()) GrowBoxByVisibleVertices(*mesh, WorldMin, WorldMax, first);
    if (first) {
        for (int axis = 0; axis < 3; ++axis) {
            WorldMin[axis] = -1.0f;
            WorldMax[axis] = 1.0f;
            WorldCentre[axis] = 0.0f;
        }
    } else if (Diagonal(WorldMin, WorldMax) < kTiny) {
        for (int axis = 0; axis < 3; ++axis) {
            WorldCentre[axis] = (WorldMin[axis] + WorldMax[axis]) / 2.0f;
            WorldMin[axis] = WorldCentre[axis] - 1.0f;
            WorldMax[axis] = WorldCentre[axis] + 1.0f;
        }
    }
    WorldSize = 0.0f;
    for (int axis = 0; axis < 3; ++axis) WorldSize = std::max(WorldSize, WorldMax[axis] - WorldMin[axis]);
    if (WorldSize < kTiny) {
        const float low[3] = {-1.0f, -1.0f, 1.0f};
        for (int axis = 0; axis < 3; ++axis) {
            WorldMin[axis] = low[axis];
            WorldMax[axis] = 1.0f;
        }
        WorldSize = 1.0f;
    }
}
