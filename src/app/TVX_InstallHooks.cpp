#include "app/TVX_InstallHooks.h"

#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/TVX_MapManager.h"
#include "app/TVX_ObjectManager.h"
#include "app/TVX_Startup.h"
#include "app/TVX_UtilityManager.h"
#include "core/KZMCoreHooks.h"
#include "core/TOS.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMMeshHooks.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SceneHooks.h"

namespace {

TVX_MapManager* Maps() { return TVX_Hub() ? TVX_Hub()->MapManager() : nullptr; }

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
bool VisitFramingPoints(TVX_Object* object, TVX_Framing_Style style, const TVX_FramingPointVisitor& visit)
{
    auto visitMesh = [&](const TVX_Object* owner, const TVX_Mesh* mesh, bool selectedOnly) {
        for (int v = 0; v < mesh->GetVertexCount(); ++v) {
            if (mesh->VertexFlags(v) & TKZMVertex_Hidden) continue;
            const int target = mesh->EffectiveVertex(v);
            if (selectedOnly && !(mesh->GetResolvedVSelect(target) > 1e-30f)) continue;
            const float* resolved = mesh->resolvedVertices.Element(target);
            TVX_Vector3 point{resolved[0], resolved[1], resolved[2]};
            owner->TransformPositionIntoWorldSpace(point.Data());
            visit(point);
        }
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

void InstallSceneHooks()
{
    TVX_AssignFramingPointSource(VisitFramingPoints);
    TVX_AssignSelectionTypeSource([] { return App ? static_cast<int>(App->SelectionType) : 0; });
    TVX_AssignCreateNewMesh([](TVX_Object* object) { return App ? App->CreateNewMesh(object) : new TVX_Mesh(object); });
    TVX_AssignDeleteMesh([](TVX_Mesh* mesh) {
        if (App)
            App->DeleteMesh(mesh);
        else
            delete mesh;
    });
    TVX_AssignLocateFile([](std::string& name, bool ask, bool* askedFlag) {
        return App ? App->LocateFile(name, ask, askedFlag) : TOS::FileExists(name.c_str());
    });
    TVX_AssignCancelAllWorkers([] {
        if (TVX_WorkerManager* hub = TVX_Hub()) hub->CancelAll();
    });
    TVX_AssignGetGroupNodeFromDisplayListIndex([](TVX_TreeGroup* root, int row) {
        return TVX_UtilityManager::GetGroupNodeFromDisplayListIndex(root, row);
    });
    TVX_AssignMapSourceTree([]() -> TVX_TreeGroup* { return Maps() ? Maps()->GetMapTree() : nullptr; });
    TVX_AssignCreateNewMap([](TVX_Mesh* mesh, TKZMMaterialMapSource* source) -> TKZMMaterialMap* {
        return Maps() ? Maps()->CreateNewMap(mesh, source) : nullptr;
    });
    TVX_AssignGetMapFromSource([](TVX_Mesh* mesh, TKZMMaterialMapSource* source, bool create) -> TKZMMaterialMap* {
        return Maps() ? Maps()->GetMapFromSource(mesh, source, create) : nullptr;
    });
    TVX_AssignGetActiveChannelFromMaterial([](TVX_Viewport* viewport, TKZMMaterial* material) -> TKZMMaterialChannel* {
        return Maps() ? Maps()->GetActiveChannelFromMaterial(viewport, material) : nullptr;
    });
    TVX_AssignOnWholeMapChanged([](TKZMMaterialMapSource* source) {
        if (TVX_MapManager* maps = Maps())
            maps->OnWholeMapChanged(source);
        else if (source)
            source->OnWholeMapChanged();
    });
    TVX_AssignCullingMeshSource([] {
        std::vector<TVX_CullingMesh> meshes;
        auto* symmetry = TVX_HubService<TVX_SymmetryServices>(TVX_ManagerSlot::Symmetry);
        for (const auto& [object, mesh] : TVX_ObjectMeshes(0)) {
            TVX_CullingMesh entry;
            entry.mesh = mesh;
            entry.values = mesh->vertexCullingValues.get();
            entry.valueCount = entry.values ? mesh->GetVertexCount() : 0;
            entry.doubleSided = object->RenderDoubleSided;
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

void TVX_InstallApplicationHooks()
{
    InstallCoreHooks();
    InstallMeshHooks();
    InstallSceneHooks();
}
