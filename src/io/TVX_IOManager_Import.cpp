// OBJ meshes imported as new objects, into existing objects, and as morph
// targets of the current mesh.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "app/TVX_AppTexts.h"
#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/TVX_QuickWeld.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "io/TVX_CR2Import.h"
#include "io/TVX_IOManager.h"
#include "mesh/TKZMObjReader.h"
#include "mesh/TKZMPolygon.h"
#include "render/raster/TVX_Layer.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"

namespace import_detail {

std::string ShortName(const char* path, bool removeExtension)
{
    std::string name;
    GetShortNameFromFileName(name, path, removeExtension);
    return name;
}

// Point 0 stays first; the others run backwards, each with its indices.
void ReverseWinding(TKZMPolyMesh& mesh)
{
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        TKZMPolygon& polygon = mesh.GetPolygon(p);
        for (int a = 1, b = polygon.count - 1; a < b; ++a, --b) std::swap(polygon.points[a], polygon.points[b]);
    }
}

// Whether the normals lit from `litFrom` (the positions as read) are the
// bits a new pass over the resolved positions would give. The vertex and
// split normals are made of the polygon normals alone, so only the polygons
// of a vertex whose bits changed are lit again and compared (resolving turns
// a -0 read from the file into +0, which rarely changes a normal). With many
// changed vertices a new pass is cheaper than the check.
bool NormalsStillHold(TVX_Mesh& mesh, const float* litFrom, int count)
{
    const float* resolved = mesh.resolvedVertices.data;
    const size_t bytes = static_cast<size_t>(count) * 3 * sizeof(float);
    if (memequal_Multithread(resolved, litFrom, bytes)) return true;
    if (mesh.polygonNormals.count != mesh.GetPolygonCount() || !mesh.AreVertexPolygonsCurrent()) return false;
    const int most = std::max(count / 64, 64);
    std::vector<int> changed;
    for (int v = 0; v < count; ++v) {
        if (std::memcmp(resolved + static_cast<size_t>(v) * 3, litFrom + static_cast<size_t>(v) * 3,
                        3 * sizeof(float)) == 0)
            continue;
        if (static_cast<int>(changed.size()) == most) return false;
        changed.push_back(v);
    }
    // A polygon normal lit again that differs is left as it is: the caller's
    // new pass writes every one.
    for (const int v : changed) {
        const int32_t* around = mesh.GetVertexPolygons(v);
        for (int k = 0; k < mesh.GetVertexPolygonCount(v); ++k) {
            float* normal = mesh.polygonNormals.Element(around[k]);
            const float before[3] = {normal[0], normal[1], normal[2]};
            mesh.RecalculatePolyNormal(around[k]);
            if (std::memcmp(before, normal, sizeof before) != 0) return false;
        }
    }
    return true;
}

}  // namespace import_detail

bool TVX_IOManager::ImportObject(const char* path)
{
    TVX_ObjectManager* objects = TVX_Objects();
    if (!objects || !App) return false;
    auto object = std::make_unique<TVX_Object>();
    if (!LoadObject(path, object.get(), !UseInternalNameforGroups)) {
        if (TVX_Mesh* mesh = object->GetMesh()) {
            object->SetMesh(nullptr);
            App->DeleteMesh(mesh);
        }
        return false;
    }
    TVX_Object* added = object.release();
    objects->GetObjectTree()->AddItem(added);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    added->SetInitialPos(origin);
    // The new mesh is resolved and lit once, after its options: making it
    // current reshapes nothing, and the scene's set-up spares it.
    objects->SetAddedObjectCurrent(added);
    SetupImportedMesh(false, ImportMaps, true);
    SetupSceneAfterLoad(added);
    return true;
}

bool TVX_IOManager::ImportCR2File(const char* path)
{
    TVX_ObjectManager* objects = TVX_Objects();
    if (!path || !objects || !App) return false;
    TVX_CR2ImportOptions options;
    options.importMorphs = ImportMorphs;
    options.importMaps = ImportMaps;
    // The character's morphs stay in memory until the scene is set up: the
    // set-up reads what it needs of them, and the pager would otherwise page
    // them out meanwhile.
    TVX_CR2MorphHold held;
    std::unique_ptr<TVX_Object> object = TVX_ImportCR2File(path, options, &held);
    if (!object) return false;
    TVX_Object* added = object.release();
    objects->GetObjectTree()->AddItem(added);
    // The new mesh is resolved and lit once, as an imported object is: making
    // it current reshapes nothing, and the scene's set-up spares it unless it
    // changes what its positions are made of. The character's maps were
    // loaded with it: a second try would only ask again for the files that
    // were not found.
    objects->SetAddedObjectCurrent(added);
    SetupImportedMesh(true, false, true);
    SetupSceneAfterLoad(added);
    objects->SetCurrentObject(added);
    held.Release();
    return true;
}

bool TVX_IOManager::LoadObject(const char* path, TVX_Object* object, bool noInternalNames)
{
    if (!path || !object || !App) return false;
    // The file is read into a mesh of its own first: a file that cannot be
    // read leaves the object's mesh as it was.
    TVX_Mesh* mesh = App->CreateNewMesh(object);
    if (!LoadObjData(path, mesh, false, false, false, !noInternalNames)) {
        App->DeleteMesh(mesh);
        return false;
    }
    // Vertices alone draw nothing and cannot be painted or sculpted (a
    // vertices-only file is a morph target: ImportMorph takes those).
    if (mesh->GetPolygonCount() == 0) {
        OS.WarningMessage("The OBJ file %s has no faces; nothing was imported.", path);
        App->DeleteMesh(mesh);
        return false;
    }
    // The object releases its old mesh itself (through the application's DeleteMesh).
    object->SetMesh(mesh);
    object->OBJFileName = path;
    App->ProjectSearchPaths.AddPathFromFileName(path, false);
    // The reader finished the mesh with the after-build sequence, normals
    // included; running it again would only repeat every pass.
    object->SetName("%s", import_detail::ShortName(path, false).c_str());
    return true;
}

void TVX_IOManager::SetupMeshAfterImport(bool keepGeometry, bool importMaps)
{
    SetupImportedMesh(keepGeometry, importMaps, false);
}

void TVX_IOManager::SetupBuiltMesh() { SetupImportedMesh(false, false, true); }

void TVX_IOManager::SetupImportedMesh(bool keepGeometry, bool importMaps, bool fresh)
{
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_IOManager* io = this;
    if (!hub) return;
    if (TVX_UtilityManager* utility = hub->UtilityManager()) utility->UpdateSpecialSubFolders();
    TVX_ObjectManager* objects = hub->ObjectManager();
    TVX_Object* object = objects ? objects->GetCurrentObject() : nullptr;
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh) return;
    if (TVX_LayerManager* groups = hub->LayerManager()) {
        const TVX_Layer* all = groups->GetDisplayGroup(0);
        if (all->HasFlag(TVX_Layer_Hidden))
            OS.WarningMessage("%s", Lang.GetText(762));
        else if (all->Locked)
            OS.WarningMessage("%s", Lang.GetText(761));
    }
    float* uv = mesh->textureVertices.data;
    const int uvCount = mesh->GetTVertexCount();
    if (io->FlipUVsHorizontallyOnImport && !keepGeometry)
        for (int i = 0; i < uvCount; ++i) uv[i * 2] = 1.0f - uv[i * 2];
    if (io->FlipUVsVerticallyOnImport && !keepGeometry)
        for (int i = 0; i < uvCount; ++i) uv[i * 2 + 1] = 1.0f - uv[i * 2 + 1];
    bool moved = false;  // an option moved a vertex or turned a polygon
    if (io->FlipNormalsOnImport && !keepGeometry) {
        import_detail::ReverseWinding(*mesh);
        moved = true;
    }
    if (importMaps) TVX_ImportMaterialMaps(*mesh);
    if (io->WeldOnImport) {
        const float threshold = hub->UtilityManager() ? hub->UtilityManager()->WeldThreshold : 8.0f;
        QuickWeld3(mesh, std::pow(10.0f, -threshold), false, false, false);
        moved = true;
    }
    float* position = mesh->baseVertices.data;
    const int count = mesh->GetVertexCount();
    if (io->CenterOnImport && !keepGeometry) {
        float centre[3];
        for (int a = 0; a < 3; ++a) centre[a] = (mesh->boundsMin[a] + mesh->boundsMax[a]) * 0.5f;
        for (int i = 0; i < count; ++i)
            for (int a = 0; a < 3; ++a) position[i * 3 + a] -= centre[a];
        moved = true;
    }
    if (io->ScaleOnImport && !keepGeometry) {
        for (int i = 0; i < count * 3; ++i) position[i] *= io->ScaleFactor;
        moved = true;
    }
    // The after-build sequence lit every polygon from its resolved copy of
    // the positions, still in place before resolving. That copy was taken
    // before a coordinate that is not a number was set to 0: then the
    // normals are of other positions than the mesh's.
    const bool litFromBase = fresh && !moved && mesh->resolvedVertices.count == mesh->baseVertices.count &&
                             memequal_Multithread(mesh->resolvedVertices.data, mesh->baseVertices.data,
                                                  static_cast<size_t>(count) * 3 * sizeof(float));
    object->ResolveVertices(true);
    // When nothing moved since (every vertex visible) and the resolved
    // positions light every polygon as those did, a new pass would give the
    // same bits.
    const bool sameAsRead = litFromBase && mesh->GetVisibleVertexCount() == count &&
                            mesh->GetVisiblePolygonCount() == mesh->GetPolygonCount() &&
                            mesh->resolvedVertices.count == mesh->baseVertices.count &&
                            import_detail::NormalsStillHold(*mesh, mesh->baseVertices.data, count);
    if (!sameAsRead) mesh->RecalculateNormals(false);
    TVX_CallOnSymmetrySettingsChanged(true);
    if (TVX_SelectionManager* selections = hub->SelectionManager()) selections->AfterFullSelection(false, true);
}

TVX_Morph* TVX_IOManager::ImportMorph(const char* path)
{
    TVX_ObjectManager* objects = TVX_Objects();
    TVX_Mesh* mesh = objects ? objects->GetCurrentMesh() : nullptr;
    if (!mesh) {
        OS.WarningMessage("%s", Lang.GetText(259));
        return nullptr;
    }
    // A mesh of no object: only its positions are wanted.
    TVX_Mesh temporary(nullptr);
    if (!path || !LoadObjData(path, &temporary, false, false, false, true)) {
        OS.ErrorMessage("Error importing the OBJ file %s", path ? path : "");
        return nullptr;
    }
    const int n = mesh->GetVertexCount();
    const int m = temporary.GetVertexCount();
    if (m > n &&
        !OS.MessageYesNo("%s", "This object as more vertices than the target object.\n\n Would you like to try and "
                               "load it as a morph anyway ( The result may me undesireable )?"))
        return nullptr;
    if (m < n) {
        OS.ErrorMessage("Cannot import this object as a morph target since it has a differet number of vertices as "
                        "the current object (%d, should be %d)",
                        m, n);
        return nullptr;
    }
    TVX_Morph* morph = mesh->CreateMorph(mesh->GetMorphTree());
    morph->Expand();
    const float* target = temporary.baseVertices.data;
    const float* base = mesh->baseVertices.data;
    for (int i = 0; i < n; ++i) {
        float* delta = morph->GetVertex(i);
        for (int a = 0; a < 3; ++a) delta[a] = target[i * 3 + a] - base[i * 3 + a];
    }
    morph->SetName("%s", import_detail::ShortName(path, true).c_str());
    mesh->SetPropertyBool("AllDeformationsMinusCurrent_Valid", false);
    objects->OnShapeChanged(true, true, true);
    return morph;
}
