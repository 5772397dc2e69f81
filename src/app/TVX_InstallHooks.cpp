/*
 * Connects the core, mesh and scene layers to the application by registering callbacks, so those
 * layers can ask for services without knowing who provides them. The callbacks that need the
 * application or the hub look it up when they run, not when they are installed, so installation
 * can come before either exists. Two of the scene callbacks work out what a viewport should frame,
 * one by visiting points and one by folding them into a box in parallel. Both share the same
 * vertex test and must keep agreeing on which points count.
 */
#include "app/TVX_InstallHooks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/TVX_Startup.h"
#include "app/managers/TVX_UtilityManager.h"
#include "core/KZMCoreHooks.h"
#include "core/TOS.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMMeshHooks.h"
#include "mesh/TKZMParallel.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SceneHooks.h"

namespace {


void InstallCoreHooks()
{
    AssignOnThrowException(TVX_OnThrowException);
    OS.OnDialogOpen = Tarvix_OnDialogOpen;
    OS.OnDialogClose = Tarvix_OnDialogClose;
    // Maps nobody uses are paged out when an allocation fails.
    KZMAssignOnMemoryShortage(TVX_Application_PushAllUnusedMapsToVirtualMemory);
}

void InstallMeshHooks()
{
    TVX_SetCancelAllViewportDependentWorkers([] {
        if (TVX_WorkerManager* hub = TVX_Hub()) hub->CancelAllViewportDependentWorkers();
    });
}

// The scene's services of the application object, the hub and its managers.
// Each answers as the scene's own fallback does while there is no
// application (or no such manager).
// The world positions a viewport frames: the visible vertices of one object,
// of every object, or the selected ones (a welded copy counts as its target).
// The world position of vertex `v` of an object's mesh as framing sees it:
// false for a hidden vertex, and with `selectedOnly` for one whose weld
// target is not selected.
bool FramedPoint(const TVX_Object* owner, const TVX_Mesh* mesh, int v, bool selectedOnly, TVX_Vector3& point)
{
    if (mesh->VertexFlags(v) & TKZMVertex_Hidden) return false;
    const int target = mesh->EffectiveVertex(v);
    // Written as a negated comparison so that a weight that is not a number counts as unselected.
    if (selectedOnly && !(mesh->GetResolvedVSelect(target) > 1e-30f)) return false;
    const float* resolved = mesh->resolvedVertices.Element(target);
    point = {resolved[0], resolved[1], resolved[2]};
    owner->TransformPositionIntoWorldSpace(point.Data());
    return true;
}

// The result tells whether there was something to examine, not whether a point was visited. It is
// false only in object style with no mesh or an empty one; the other styles return true even when
// no vertex passes.
bool VisitFramingPoints(TVX_Object* object, TVX_Framing_Style style, const TVX_FramingPointVisitor& visit)
{
    auto visitMesh = [&](const TVX_Object* owner, const TVX_Mesh* mesh, bool selectedOnly) {
        TVX_Vector3 point;
        for (int v = 0; v < mesh->GetVertexCount(); ++v)
            if (FramedPoint(owner, mesh, v, selectedOnly, point)) visit(point);
    };
    if (style == TVX_Framing_Object) {
        TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
        if (!mesh || mesh->GetVertexCount() == 0) return false;
        visitMesh(object, mesh, false);
        return true;
    }
    const bool selection = style == TVX_Framing_Selection;
    for (const auto& [owner, mesh] : TVX_ObjectMeshes(selection ? 1 : 0)) visitMesh(owner, mesh, selection);
    return true;
}

// The box of VisitFramingPoints' points, folded as FrameView folds them,
// from slices of the meshes' vertices on the pool: each slice finds its
// first point and, per axis, its first number and the extremes after it;
// folded in visiting order they give the same bits (TKZMGrowBoxOverList
// folds so too).
TVX_FramingBox FramingBox(TVX_Object* object, TVX_Framing_Style style)
{
    // The box carries two answers: examined matches the return value of VisitFramingPoints, and
    // found says that at least one point passed. It is shared by successive foldMesh calls, so
    // later meshes extend what earlier ones found.
    TVX_FramingBox box;
    const auto foldMesh = [&](const TVX_Object* owner, const TVX_Mesh* mesh, bool selectedOnly) {
        struct Slice {
            bool anyPoint = false;
            // The first point is kept whole, even with coordinates that are not numbers, because
            // it may have to seed the box. low and high mean something only on axes where any is
            // set.
            TVX_Vector3 first;
            float low[3] = {}, high[3] = {};
            bool any[3] = {};
        };
        // Some tens of microseconds of work a slice.
        constexpr int kSlice = 32768;
        const int count = mesh->GetVertexCount();
        // Rounds up so that the remainder gets its own slice: 70000 vertices make three slices,
        // the last covering 65536 to 69999. An empty mesh makes none.
        std::vector<Slice> slices(static_cast<size_t>((count + kSlice - 1) / kSlice));
        // Each task writes only to its own slice and merely reads the mesh, so the tasks need no
        // lock.
        TKZMForEachIndex(static_cast<int>(slices.size()), [&](int s) {
            Slice& slice = slices[static_cast<size_t>(s)];
            const int end = std::min(count, (s + 1) * kSlice);
            TVX_Vector3 point;
            for (int v = s * kSlice; v < end; ++v) {
                if (!FramedPoint(owner, mesh, v, selectedOnly, point)) continue;
                if (!slice.anyPoint) {
                    slice.anyPoint = true;
                    slice.first = point;
                }
                for (int axis = 0; axis < 3; ++axis) {
                    const float value = point.Data()[axis];
                    if (!slice.any[axis]) {
                        // Values that are not numbers are passed over until the axis has a first
                        // number. After that both comparisons are false for them, so they change
                        // nothing.
                        if (std::isnan(value)) continue;
                        slice.low[axis] = slice.high[axis] = value;
                        slice.any[axis] = true;
                    } else {
                        if (value < slice.low[axis]) slice.low[axis] = value;
                        if (value > slice.high[axis]) slice.high[axis] = value;
                    }
                }
            }
        }, 1);
        // The merge runs after the parallel part and in slice order, so the result does not depend
        // on which task finished first. The strict comparisons keep the earlier of two equal
        // values, which matters for the bits of positive and negative zero.
        for (const Slice& slice : slices) {
            if (!slice.anyPoint) continue;
            if (!box.found) {
                box.found = true;
                // If a first point of 4 on one axis seeds the box and the slices hold 2..5 and
                // -1..3, the box ends at -1..5. A coordinate of the seed that is not a number
                // stays, since no comparison with it is true.
                box.min = box.max = slice.first;
            }
            for (int axis = 0; axis < 3; ++axis) {
                if (!slice.any[axis]) continue;
                float& low = box.min.Data()[axis];
                float& high = box.max.Data()[axis];
                if (slice.low[axis] < low) low = slice.low[axis];
                if (slice.high[axis] > high) high = slice.high[axis];
            }
        }
    };
    if (style == TVX_Framing_Object) {
        TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
        if (!mesh || mesh->GetVertexCount() == 0) return box;
        box.examined = true;
        foldMesh(object, mesh, false);
        return box;
    }
    box.examined = true;
    // Selection style asks for the object queue with flag 1 and tests each vertex's selection; the
    // other styles use flag 0 and skip that test.
    const bool selection = style == TVX_Framing_Selection;
    for (const auto& [owner, mesh] : TVX_ObjectMeshes(selection ? 1 : 0)) foldMesh(owner, mesh, selection);
    return box;
}

void InstallSceneHooks()
{
    TVX_AssignFramingPointSource(VisitFramingPoints);
    TVX_AssignFramingBoxSource(FramingBox);
    TVX_AssignSelectionTypeSource([] { return App ? static_cast<int>(App->SelectionType) : 0; });
    // Creation and deletion form a pair: with an application both go through it, without one they
    // are plain new and delete. Changing one side alone would mix the two kinds of ownership.
    TVX_AssignCreateNewMesh([](TVX_Object* object) { return App ? App->CreateNewMesh(object) : new TVX_Mesh(object); });
    TVX_AssignDeleteMesh([](TVX_Mesh* mesh) {
        if (App)
            App->DeleteMesh(mesh);
        else
            delete mesh;
    });
    // The third argument reaches LocateFile as its cancelled flag. Without an application only the
    // name as given is tested; no search path is tried, and the flag is not written.
    TVX_AssignLocateFile([](std::string& name, bool ask, bool* askedFlag) {
        return App ? App->LocateFile(name, ask, askedFlag) : TOS::FileExists(name.c_str());
    });
    TVX_AssignCancelAllWorkers([] {
        if (TVX_WorkerManager* hub = TVX_Hub()) hub->CancelAll();
    });
    TVX_AssignGetGroupNodeFromDisplayListIndex([](TVX_TreeGroup* root, int row) {
        return TVX_UtilityManager::GetGroupNodeFromDisplayListIndex(root, row);
    });
    // The map hooks answer null while there is no hub or map manager, so their callers have to
    // accept null.
    TVX_AssignMapSourceTree([]() -> TVX_TreeGroup* { return TVX_HubMaps() ? TVX_HubMaps()->GetMapTree() : nullptr; });
    TVX_AssignCreateNewMap([](TVX_Mesh* mesh, TKZMMaterialMapSource* source) -> TKZMMaterialMap* {
        return TVX_HubMaps() ? TVX_HubMaps()->CreateNewMap(mesh, source) : nullptr;
    });
    TVX_AssignGetMapFromSource([](TVX_Mesh* mesh, TKZMMaterialMapSource* source, bool create) -> TKZMMaterialMap* {
        return TVX_HubMaps() ? TVX_HubMaps()->GetMapFromSource(mesh, source, create) : nullptr;
    });
    TVX_AssignGetActiveChannelFromMaterial([](TVX_Viewport* viewport, TKZMMaterial* material) -> TKZMMaterialChannel* {
        return TVX_HubMaps() ? TVX_HubMaps()->GetActiveChannelFromMaterial(viewport, material) : nullptr;
    });
    // With a map manager the notice goes through it; otherwise the source is told directly, and a
    // null source is ignored.
    TVX_AssignOnWholeMapChanged([](TKZMMaterialMapSource* source) {
        if (TVX_MapManager* maps = TVX_HubMaps())
            maps->OnWholeMapChanged(source);
        else if (source)
            source->OnWholeMapChanged();
    });
    // Builds a fresh list on each call. The entries hold plain pointers to the mesh and its
    // culling values, so they are good only while that mesh and its array remain in place.
    TVX_AssignCullingMeshSource([] {
        std::vector<TVX_CullingMesh> meshes;
        auto* symmetry = TVX_HubService<TVX_SymmetryServices>(TVX_ManagerSlot::Symmetry);
        for (const auto& [object, mesh] : TVX_ObjectMeshes(0)) {
            TVX_CullingMesh entry;
            entry.mesh = mesh;
            entry.values = mesh->vertexCullingValues.get();
            // The count is zero when there is no array, so it never promises values behind a null
            // pointer.
            entry.valueCount = entry.values ? mesh->GetVertexCount() : 0;
            entry.doubleSided = object->RenderDoubleSided;
            // Without a symmetry service the flag is simply false.
            entry.useSymmetry = symmetry && symmetry->DoUseSymmetry(mesh);
            meshes.push_back(entry);
        }
        return meshes;
    });
    TVX_AssignCurrentViewportSource([]() -> TVX_Viewport* {
        auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport);
        return viewports ? viewports->CurrentViewport() : nullptr;
    });
}

}  // namespace

// The three steps only register callbacks and none uses another's result. A layer that calls a
// hook before this has run does not reach the application through it.
void TVX_InstallApplicationHooks()
{
    InstallCoreHooks();
    InstallMeshHooks();
    InstallSceneHooks();
}
