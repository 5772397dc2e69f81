// The picture object: a flat, textured rectangle made from one image file,
// a reference image placed where the viewport looks.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "app/TVX_AppTexts.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/TVX_UniqueNames.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/TOS.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SceneHooks.h"

namespace picture_detail {

// The unit square at z = 0, corners counter-clockwise from the lower left,
// each with the texture corner of the same place.
void BuildQuad(TVX_Mesh* mesh)
{
    mesh->Create(4, 4, 4, 1);
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        float* v = mesh->baseVertices.Element(i);
        v[0] = corners[i][0], v[1] = corners[i][1], v[2] = 0.0f;
        float* t = mesh->textureVertices.Element(i);
        t[0] = uvs[i][0], t[1] = uvs[i][1];
    }
    TKZMPolygon& polygon = mesh->GetPolygon(0);
    polygon.SetCount(4);
    for (int i = 0; i < 4; ++i) polygon.points[i].v = polygon.points[i].vt = i;
    polygon.material = 0;
}

// The map the picture shows: a new import, or the existing map of the same
// name when the user prefers it. The image import names a map after the
// whole file name, so a map of the file's name with or without its
// extension counts as the same.
TKZMMaterialMapSource* FindPictureMap(TVX_MapManager* maps, TVX_PictureServices* files, const std::string& name,
                                      const char* path)
{
    std::string fileName;
    GetShortNameFromFileName(fileName, path, false);
    if (!IsMapNameUnique(name.c_str(), nullptr, nullptr) || !IsMapNameUnique(fileName.c_str(), nullptr, nullptr)) {
        for (TKZMMaterialMapSource* map : maps->GetMapList().items)
            if (KZMstrcmpi(map->GetName(), name.c_str()) == 0 || KZMstrcmpi(map->GetName(), fileName.c_str()) == 0) {
                if (OS.MessageYesNo(TVX_FormatText(1220), name.c_str())) return map;
                break;
            }
    }
    return files ? files->ImportImageMap(path) : nullptr;
}

}  // namespace picture_detail

TVX_Object* TVX_ObjectManager::CreatePictureObject(TVX_Viewport* viewport, const char* path, int x, int y)
{
    if (!viewport || !path) return nullptr;
    TVX_WorkerManager* hub = TVX_Hub();
    if (hub) hub->CancelAllViewportDependentWorkers();
    auto* files = TVX_HubService<TVX_PictureServices>(TVX_ManagerSlot::IO);
    TVX_MapManager* maps = hub ? hub->MapManager() : nullptr;

    TVX_Object* object = CreateNewObject();
    TVX_Mesh* mesh = TVX_CreateNewMesh(object);
    object->SetMesh(mesh);
    picture_detail::BuildQuad(mesh);
    auto* material = new TKZMMaterial;
    material->SetName("%s", "Material");
    if (!mesh->materials) mesh->materials = std::make_unique<TKZMMaterialList>();
    mesh->materials->AddItem(material);
    mesh->AfterRawBuild();
    mesh->RecalculateNormals(false);
    std::string name;
    GetShortNameFromFileName(name, path, true);
    object->SetName("%s", name.c_str());
    object->RenderDoubleSided = true;
    object->SymmetryEnabled = false;
    mesh->ForceColorTextureDisplay = true;

    TVX_Object* previous = GetCurrentObject();
    SetCurrentObject(object);
    if (files) files->SetupMeshAfterImport(false, false);

    TKZMMaterialMapSource* map = maps ? picture_detail::FindPictureMap(maps, files, name, path) : nullptr;
    if (map) {
        maps->AssignMapToMaterialChannel(mesh, map, material, "Color");
        float aspect = map->PropertyFloat("AspectRatio");
        if (!(aspect > 0.0f) && map->GetHeight() > 0)
            aspect = static_cast<float>(map->GetWidth()) / static_cast<float>(map->GetHeight());
        if (std::fabs(aspect) > 1e-30f) {
            for (int i = 0; i < 4; ++i) mesh->baseVertices.Element(i)[1] /= aspect;
            mesh->boundsMin[1] = -0.5f / aspect;
            mesh->boundsMax[1] = 0.5f / aspect;
            if (mesh->boundsMin[1] > mesh->boundsMax[1]) std::swap(mesh->boundsMin[1], mesh->boundsMax[1]);
            for (int i = 0; i < 4; ++i) mesh->resolvedVertices.Element(i)[1] = mesh->baseVertices.Element(i)[1];
        }
    }

    // Placement: under the pixel, as far as the viewport sees the scene.
    viewport->SetupMatrix(TVX_Vector3{WorldMin[0], WorldMin[1], WorldMin[2]},
                          TVX_Vector3{WorldMax[0], WorldMax[1], WorldMax[2]});
    const float zoom = viewport->GetZoomFactor();
    const float p[3] = {std::clamp(viewport->XtoU(static_cast<float>(x)), -1.0f, 1.0f),
                        std::clamp(viewport->YtoV(static_cast<float>(y)), -1.0f, 1.0f), 0.0f};
    const float* m = viewport->InverseCombinedMatrix;
    for (int c = 0; c < 3; ++c) {
        const float world = m[c] * p[0] + m[4 + c] * p[1] + m[8 + c] * p[2] + m[12 + c];
        mesh->translation[c] = std::clamp(world, WorldCentre[c] - 8.0f * WorldSize, WorldCentre[c] + 8.0f * WorldSize);
        mesh->scale[c] = zoom;
    }
    std::copy(viewport->RotationMatrix, viewport->RotationMatrix + 16, mesh->rotationMatrix);
    mesh->GenerateTotalMatrix();

    mesh->SendColorMapsToOpenGL();
    if (maps) maps->OnMapTopologyChanged();
    OnShapeChanged(true, true, true);
    if (previous) SetCurrentObject(previous);
    if (files) files->SetupAfterLoad();
    KZMEvents_PushEvent(12016);
    return object;
}
