#include "app/TVX_Hub.h"

#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMPolyMesh.h"

std::vector<std::pair<TVX_Thingy*, TKZMPolyMesh*>> TVX_ObjectMeshes(int flags)
{
    std::vector<std::pair<TVX_Thingy*, TKZMPolyMesh*>> result;
    TVX_SceneObjects* objects = TVX_Objects();
    if (!objects) return result;
    for (TVX_Queue<TVX_Thingy*> queue = objects->GetObjectQueue(flags); !queue.IsEmpty(); queue++)
        if (TKZMPolyMesh* mesh = objects->GetObjectMesh(queue.Front())) result.emplace_back(queue.Front(), mesh);
    return result;
}

std::vector<TKZMMaterial*> TVX_MeshMaterials(TKZMPolyMesh* mesh)
{
    std::vector<TKZMMaterial*> result;
    if (!mesh || !mesh->materials) return result;
    for (TVX_Thingy* item : mesh->materials->Items().items)
        if (auto* material = dynamic_cast<TKZMMaterial*>(item)) result.push_back(material);
    return result;
}
