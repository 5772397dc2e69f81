/*
 * Builds a three by three patch of flat tiles that all show one map, so the joins between its
 * repeats can be seen in the viewport. The button's callback takes the highlighted map, then for
 * each tile makes an object and a mesh, assigns the map, corrects the height for the picture's
 * proportions and places the tile facing the viewer. The grid offset lives in the vertices of each
 * tile, not in its placement. The object that was current before is made current again at the end.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "io/TVX_IOManager.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_TreeGroup.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SceneHooks.h"
#include "tools/TVX_Parameter.h"
#include "tools/kinds/TVX_UtilityTools.h"

namespace tileable_maker {

constexpr int kTextHighlightMap = 1541;  // "Please highlight at least one map in the map manager."

// Tile (column c, row r) of the grid: the unit square centred on (c, r), its
// texture the whole map.
void BuildTile(TVX_Mesh* mesh, int c, int r)
{
    mesh->Create(4, 4, 4, 1);
    // The corners run counterclockwise seen from positive z. Tile (1, -1) spans x from 0.5 to 1.5
    // and y from -1.5 to -0.5, so neighbours share an edge exactly.
    const float positions[12] = {c - 0.5f, r - 0.5f, 0, c + 0.5f, r - 0.5f, 0, c + 0.5f, r + 0.5f, 0, c - 0.5f, r + 0.5f, 0};
    const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    mesh->SetBaseVertexArray(positions, 4);
    mesh->SetTVertexArray(uvs, 4);
    auto* material = new TKZMMaterial;
    material->SetName("%s", "Material");
    if (!mesh->materials) mesh->materials = std::make_unique<TKZMMaterialList>();
    mesh->materials->AddItem(material);
    TKZMPolygon& polygon = mesh->GetPolygon(0);
    polygon.SetCount(4);
    polygon.material = 0;
    // One index serves for position and texture, because both arrays above list the corners in the
    // same order.
    for (int k = 0; k < 4; ++k) polygon.points[k] = {k, k, -1};
    mesh->subDEnabled = false;
    mesh->smoothSubDLevels = false;
    mesh->SetOffersTextureWrap(false);
    mesh->AfterRawBuild();
    mesh->RecalculateNormals(false);
}

}  // namespace tileable_maker

TVX_TileableTextureMaker::TVX_TileableTextureMaker() { SetName("%s", "Tileable Texture Maker"); }

TVX_TileableTextureMaker::~TVX_TileableTextureMaker() = default;

void TVX_TileableTextureMaker::UpdateParameters()
{
    AddButtonParameter("Create Tileable Objects", "Create Tileable Objects", MakeTileableObjectsCB, 0);
}

// Returns true once the nine objects exist. All checks come before the first change to the scene,
// so a false result leaves no partial grid.
bool TVX_TileableTextureMaker::MakeTileableObjectsCB(KZMEvent* event)
{
    auto* parameter = event ? GetThingyFromID<TVX_Parameter>(event->GetOwnerID()) : nullptr;
    if (!parameter || !dynamic_cast<TVX_TileableTextureMaker*>(parameter->owner)) return false;
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_ObjectManager* objects = hub ? hub->ObjectManager() : nullptr;
    TVX_MapManager* maps = hub ? hub->MapManager() : nullptr;
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    if (!objects || !maps || !viewports || !maps->GetMapTree()) return false;
    TVX_Queue<TKZMMaterialMapSource*> highlighted = maps->GetMapTree()->GetItemQueue<TKZMMaterialMapSource*>(1);
    if (highlighted.IsEmpty()) {
        OS.WarningMessageNoRepeat("%s", Lang.GetText(tileable_maker::kTextHighlightMap));
        return false;
    }
    // With several maps highlighted, just the first is used.
    TKZMMaterialMapSource* map = highlighted.Front();
    TVX_Viewport* viewport = viewports->CurrentViewport();
    if (!viewport) return false;
    const int centreX = viewport->ViewportWidth / 2, centreY = viewport->ViewportHeight / 2;
    hub->CancelAllViewportDependentWorkers();
    // The loop makes each tile the current object in turn, so the earlier one must be kept here.
    TVX_Object* remembered = objects->GetCurrentObject();
    auto* files = TVX_HubService<TVX_PictureServices>(TVX_ManagerSlot::IO);
    int tile = 0;
    // Tiles count from the bottom left: (-1, -1) is 0, the centre is 4 and (1, 1) is 8.
    for (int r = -1; r <= 1; ++r)
        for (int c = -1; c <= 1; ++c, ++tile) {
            TVX_Object* object = objects->CreateNewObject();
            const std::string proposed = ".tileable-" + std::to_string(tile);
            // A second run proposes the same nine names, hence the request for a unique one.
            object->SetName("%s", TVX_UtilityManager::GetUniqueName(objects->GetObjectTree(), proposed.c_str()).c_str());
            TVX_Mesh* mesh = TVX_CreateNewMesh(object);
            object->SetMesh(mesh);
            tileable_maker::BuildTile(mesh, c, r);
            object->RenderDoubleSided = true;
            object->SymmetryEnabled = false;
            objects->SetCurrentObject(object);
            if (files) files->SetupMeshAfterImport(false, false);
            maps->AssignMapToMaterialChannel(mesh, map, mesh->materials->Get(0), "Color");
            // Each tile keeps the picture's proportions; the rows stay adjacent.
            float aspect = map->PropertyFloat("AspectRatio");
            // The negated test also catches NaN. The pixel size then stands in, unless the height
            // is zero.
            if (!(aspect > 0.0f) && map->GetHeight() > 0)
                aspect = static_cast<float>(map->GetWidth()) / static_cast<float>(map->GetHeight());
            if (aspect > 1e-30f) {
                for (int v = 0; v < 4; ++v) {
                    // The row offset is divided along with the height, which keeps the rows
                    // touching. For a 2:1 picture, row 1 goes from 0.5..1.5 to 0.25..0.75. The
                    // resolved copy must follow the base vertices.
                    mesh->baseVertices.Element(v)[1] /= aspect;
                    mesh->resolvedVertices.Element(v)[1] = mesh->baseVertices.Element(v)[1];
                }
                // Only y was changed, so the x and z bounds still hold.
                mesh->boundsMin[1] = (static_cast<float>(r) - 0.5f) / aspect;
                mesh->boundsMax[1] = (static_cast<float>(r) + 0.5f) / aspect;
            }
            // In front of the camera, at the viewport's centre.
            TVX_Vector3 low, high;
            TVX_ViewportManager::GetDisplayBoundingBox(viewport, low, high);
            viewport->SetupMatrix(low, high);
            const float p[3] = {std::clamp(viewport->XtoU(static_cast<float>(centreX)), -1.0f, 1.0f),
                                std::clamp(viewport->YtoV(static_cast<float>(centreY)), -1.0f, 1.0f), 0.0f};
            const float* m = viewport->InverseCombinedMatrix;
            const float zoom = viewport->GetZoomFactor();
            for (int k = 0; k < 3; ++k) {
                const float world = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
                // Each coordinate stays within eight world sizes of the world's centre.
                mesh->translation[k] = std::clamp(world, objects->WorldCentre[k] - 8.0f * objects->WorldSize,
                                                  objects->WorldCentre[k] + 8.0f * objects->WorldSize);
                mesh->scale[k] = zoom;
            }
            // The inverse of the view's rotation turns the tile's plane parallel to the screen.
            std::copy(viewport->InverseRotationMatrix, viewport->InverseRotationMatrix + 16, mesh->rotationMatrix);
            // The total matrix is made from the placement fields, so it comes after all of them
            // are set.
            mesh->GenerateTotalMatrix();
            mesh->SendColorMapsToOpenGL();
            objects->OnShapeChanged(true, true, true);
        }
    maps->OnMapTopologyChanged();
    // If no object was current before, the last tile stays current.
    if (remembered) objects->SetCurrentObject(remembered);
    if (files) files->SetupAfterLoad();
    KZMEvents_PushEvent(12016);
    return true;
}
