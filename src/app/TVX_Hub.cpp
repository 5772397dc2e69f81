/*
 * Gathers objects, meshes and materials through the hub's object manager for callers that would
 * otherwise repeat the null checks. The hub is looked up on each call, and without it the results
 * are null or empty. The pointers handed out remain owned elsewhere.
 */
#include "app/TVX_Hub.h"

#include "app/managers/TVX_ObjectManager.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMPolyMesh.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

TVX_ObjectManager* TVX_Objects()
{
    TVX_WorkerManager* hub = TVX_Hub();
    return hub ? hub->ObjectManager() : nullptr;
}

TVX_Queue<TVX_Object*> TVX_ObjectQueue(int flags)
{
    TVX_ObjectManager* objects = TVX_Objects();
    return objects ? objects->GetObjectQueue(flags) : TVX_Queue<TVX_Object*>();
}

std::vector<std::pair<TVX_Object*, TVX_Mesh*>> TVX_ObjectMeshes(int flags)
{
    std::vector<std::pair<TVX_Object*, TVX_Mesh*>> result;
    TVX_ObjectManager* objects = TVX_Objects();
    if (!objects) return result;
    for (TVX_Queue<TVX_Object*> queue = objects->GetObjectQueue(flags); !queue.IsEmpty(); queue++)
        if (TVX_Mesh* mesh = queue.Front()->GetMesh()) result.emplace_back(queue.Front(), mesh);
    return result;
}

std::vector<TKZMMaterial*> TVX_MeshMaterials(TKZMPolyMesh* mesh)
{
    std::vector<TKZMMaterial*> result;
    if (!mesh || !mesh->materials) return result;
    // List items of other types are left out, so positions in the result count materials only.
    for (TVX_Thingy* item : mesh->materials->Items().items)
        if (auto* material = dynamic_cast<TKZMMaterial*>(item)) result.push_back(material);
    return result;
}

// The mesh must not be null: the material list tolerates that, but the polygon access does not.
// With three materials, indices 0 to 2 are answered, while -1 or 3 brings the warning.
TKZMMaterial* TVX_PolygonMaterialOrWarn(TKZMPolyMesh* mesh, int polygon)
{
    const std::vector<TKZMMaterial*> materials = TVX_MeshMaterials(mesh);
    const int index = mesh->GetPolygon(polygon).material;
    if (index < 0 || index >= static_cast<int>(materials.size())) {
        OS.WarningMessage("%s", Lang.GetText(1250));
        return nullptr;
    }
    return materials[static_cast<size_t>(index)];
}
