#include "app/managers/TVX_SubDManager.h"

#include <string>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/TVX_ManagerServices.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMEvent.h"
#include "core/memory/KZMMemory.h"
#include "core/TOS.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMParallel.h"
#include "render/subd/TVX_SubDController.h"
#include "render/subd/TVX_SubDMesh.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SceneHooks.h"

namespace subd_manager {

TVX_SubDMesh* Level(TVX_Mesh* mesh, int level) { return dynamic_cast<TVX_SubDMesh*>(mesh->GetSubD(level)); }

// The new mesh's polygons, groups and materials from the level and the mesh
// it was made from. The point blocks come from the pool on this thread; the
// polygons are then filled on the worker pool, each writing only its own.
void CopyPolygons(TVX_Mesh* made, const TVX_SubDMesh& level, const TVX_Mesh& from)
{
    const SubDQuad* quads = level.GetQuads();
    const SubDQuadUVs* uvs = level.GetQuadUVs();
    const int count = level.GetPolygonCount();
    for (int i = 0; i < count; ++i) made->GetPolygon(i).SetCountUninitialised(quads[i].v[2] == quads[i].v[3] ? 3 : 4);
    TKZMForEachRange(count, [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            const SubDQuad& quad = quads[i];
            const int base = level.GetOwnerIP(i);
            TKZMPolygon& polygon = made->GetPolygon(i);
            polygon.material = level.GetPolyM(i);
            polygon.group = base >= 0 && base < from.GetPolygonCount() ? from.GetPolygon(base).group : 0;
            for (int c = 0; c < polygon.count; ++c)
                polygon.points[c] = {quad.v[c], uvs ? uvs[i].vt[c] : 0, -1};
        }
    }, TKZMMeshGrain);
}

void CopyGroupsAndMaterials(TVX_Mesh* made, const TVX_Mesh& from, TVX_MapManager* maps)
{
    if (!made->groups) made->groups = std::make_unique<TKZMGroup2List>();
    made->groups->DeleteAll();
    for (int g = 0; from.groups && g < from.groups->Count(); ++g)
        if (TKZMGroup2* group = from.groups->GetGroup(g)) {
            auto* copy = new TKZMGroup2;
            copy->SetName("%s", group->GetName());
            made->groups->AddItem(copy);
        }
    if (!made->materials) made->materials = std::make_unique<TKZMMaterialList>();
    made->materials->DeleteAll();
    for (int m = 0; from.materials && m < from.materials->Count(); ++m) {
        TKZMMaterial* material = from.materials->Get(m);
        if (!material) continue;
        auto* copy = new TKZMMaterial;
        copy->Copy(material);
        made->materials->AddItem(copy);
        for (int c = 0; c < material->GetChannelCount(); ++c) {
            TKZMMaterialChannel* channel = material->GetChannel(c);
            if (!channel) continue;
            TKZMMaterialChannel* twin = copy->GetChannelFromName(channel->GetName());
            if (!twin) continue;
            twin->SetMapID(0);
            TKZMMaterialMapSource* source = channel->GetMapBinding() ? channel->GetMapSource() : nullptr;
            if (!source) continue;
            TKZMMaterialMap* map = maps ? maps->GetMapFromSource(made, source, true) : TVX_GetMapFromSource(made, source, true);
            if (map) twin->SetMapID(map->GetID());
        }
    }
}

}  // namespace subd_manager

TVX_SubDManager::TVX_SubDManager() { SetName("%s", "TVX_SubDManager"); }
TVX_SubDManager::~TVX_SubDManager() = default;

TVX_SubDMesh* TVX_SubDManager::CreateSubD(TVX_Mesh* mesh, int level, bool lean, TVX_SubDController& controller)
{
    return MakeLevel(mesh, level, lean, controller, false);
}

TVX_SubDMesh* TVX_SubDManager::MakeLevel(TVX_Mesh* mesh, int level, bool lean, TVX_SubDController& controller,
                                         bool bakeOnly)
{
    if (!mesh || level < 0) return nullptr;
    if (TVX_WorkerManager* hub = TVX_Hub()) hub->CancelAll();
    auto made = std::make_unique<TVX_SubDMesh>();
    made->SetBakeOnly(bakeOnly);
    if (level == 0) {
        if (!made->CreateFromMesh(mesh)) return nullptr;
        controller.OnBaseLevelFinished(made.get());
    } else {
        TVX_SubDMesh* below = subd_manager::Level(mesh, level - 1);
        if (!below || !made->Subdivide(below, mesh->subDPolygonLimit, controller)) return nullptr;
    }
    made->SetLeanAndMean(lean);
    if (!bakeOnly && !made->IsOctreeValid()) made->BuildOctree();
    TVX_SubDMesh* stored = made.release();
    mesh->SetSubD(level, stored);
    return stored;
}

void TVX_SubDManager::CreateSubDsForMesh(TVX_Mesh* mesh, TVX_SubDController& controller, LevelUse use)
{
    const bool bakeOnly = use == LevelUse::Bake;
    if (!mesh || !mesh->subDEnabled || mesh->GetSubD(0)) return;
    mesh->DestroyAllSubDs();
    if (mesh->GetTVertexCount() == 0) {
        OS.WarningMessage("%s", "UV mapping is necessary for this feature to function.");
        return;
    }
    OS.InProgress();
    mesh->subDsExist = false;
    mesh->subDBaseVerticesValid = false;
    if (App) App->CleanTemporaryMemory();
    std::vector<TVX_SubDMesh*> levels;
    for (int n = 0;; ++n) {
        OS.DoProgress();
        TVX_SubDMesh* made = MakeLevel(mesh, n, true, controller, bakeOnly);
        if (!made) break;
        levels.push_back(made);
        made->SetLeanAndMean(true);
        // Only the highest level keeps these; the one below is done with them.
        if (n > 0) levels[static_cast<size_t>(n) - 1]->FreeTopLevelArrays();
        if (made->GetPolygonCount() >= mesh->subDPolygonLimit) break;
    }
    if (levels.empty()) {
        OS.NotInProgress();
        return;
    }
    const int top = static_cast<int>(levels.size()) - 1;
    // Levels 0..top exist: the mesh counts them from here on.
    mesh->maxSubDLevel = top;
    mesh->SetCurrentSubDLevel(top);
    TVX_SubDMesh* highest = levels.back();
    // A level to be baked needs none of what drawing and displacing read.
    if (!bakeOnly) FinishHighestLevel(mesh, top, *highest);
    for (int n = 0; n < top; ++n) levels[static_cast<size_t>(n)]->BorrowArraysFrom(*highest);
    if (App) App->CleanTemporaryMemory();
    mesh->subDsExist = true;
    mesh->subDBaseVerticesValid = true;
    mesh->InvalidateAllInOSpace();
    KZMEvents_PushEvent(12022);
    OS.NotInProgress();
}

void TVX_SubDManager::FinishHighestLevel(TVX_Mesh* mesh, int top, TVX_SubDMesh& highest)
{
    highest.RecalculateNormals(true);
    highest.SetOriginalVertexNormals();
    const int64_t floats = static_cast<int64_t>(highest.GetVertexCount()) * 3;
    if (auto* interpolated = static_cast<float*>(KZMalloc(static_cast<unsigned long>(floats) * sizeof(float)))) {
        highest.SetInterpolatedPositions(interpolated, floats);
        TVX_SubDMesh::Interpolate_VArray_From_Base(mesh, top, mesh->resolvedVertices.data, interpolated, 3, 0);
    } else {
        // The flat finish of the displacement bake then leaves the level as it is.
        OS.WarningMessage("Not enough memory to build subdivision level %d; it was left out", top);
        highest.SetInterpolatedPositions(nullptr, 0);
    }
}

TVX_Object* TVX_SubDManager::BakeHighestSubD(TVX_Object* object, bool replace)
{
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    auto* level = mesh ? dynamic_cast<TVX_SubDMesh*>(mesh->GetSubD_MaxLevel()) : nullptr;
    if (!level) return object;
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_ObjectManager* objects = hub ? hub->ObjectManager() : nullptr;
    if (!objects) return object;
    TVX_MapManager* maps = hub->MapManager();
    hub->CancelAllViewportDependentWorkers();
    TVX_Object* made = objects->CreateNewObject();
    TVX_Mesh* madeMesh = TVX_CreateNewMesh(made);
    made->SetMesh(madeMesh);
    madeMesh->Create(level->GetVertexCount(), level->GetTVertexCount(), level->GetVertexCount(),
                     level->GetPolygonCount());
    madeMesh->SetBaseVertexArray(level->baseVertices.data, level->GetVertexCount());
    madeMesh->SetTVertexArray(level->textureVertices.data, level->GetTVertexCount());
    subd_manager::CopyPolygons(madeMesh, *level, *mesh);
    // The levels are done with: they go now rather than at the scene's
    // refresh below, before the new mesh takes its memory. (A replaced
    // object takes them along.)
    if (!replace) mesh->InvalidateSubDBaseVertices();
    level = nullptr;
    subd_manager::CopyGroupsAndMaterials(madeMesh, *mesh, maps);
    madeMesh->SetOffersTextureWrap(false);
    // The after-build sequence lights the new mesh; the set-up below lights
    // it again from its resolved positions, and nothing reads the normals
    // in between but the octree, whose build the scene's set-up discards.
    madeMesh->AfterRawBuild();
    madeMesh->DestroyAllSubDs();

    TVX_Object* result = object;
    if (replace) {
        made->SetName("%s", object->GetName());
        madeMesh->ForceColorTextureDisplay = mesh->ForceColorTextureDisplay;
        madeMesh->SymmetryAxis = mesh->SymmetryAxis;
        madeMesh->SymmetryOffset = mesh->SymmetryOffset;
        madeMesh->SymmetryPrecision = mesh->SymmetryPrecision;
        made->RenderDoubleSided = object->RenderDoubleSided;
        made->SymmetryEnabled = object->SymmetryEnabled;
        hub->ClearHighlightedItems(nullptr);
        object->SetMultiSelected(true);
        objects->DeleteHighlightedObjects();
        result = made;
    } else {
        const std::string name = TVX_UtilityManager::GetUniqueName(objects->GetObjectTree(), "subD");
        made->SetName("%s", name.c_str());
    }
    // Only the new object changed shape so far: the other objects are
    // resolved and lit by the scene's refresh at the end.
    TVX_Object* previous = objects->GetCurrentObject();
    objects->SetAddedObjectCurrent(made);
    if (auto* files = TVX_HubService<TVX_PictureServices>(TVX_ManagerSlot::IO)) {
        // Nothing moved since the after-build sequence lit the new mesh: the
        // import options light it again only when they move a vertex.
        files->SetupBuiltMesh();
        // The scene's set-up makes the first object that was ever current
        // current again (the one that was, unless it was replaced), and with
        // it would resolve and light every object, all of which it and the
        // refresh below do again: handed back here, it stays current there.
        if (!replace && previous) objects->StoreCurrentObject(previous);
        files->SetupAfterBuild(made);
    }
    madeMesh->SendColorMapsToOpenGL();
    if (maps) maps->OnMapTopologyChanged();
    objects->OnShapeChanged(true, true, true);
    KZMEvents_PushEvent(12016);
    KZMEvents_PushEvent(7033);
    KZMEvents_PushEvent(7025);
    return result;
}
