#pragma once
// Short ways to the hub of the application object and to what its managers
// offer, for the code of this floor (all null while there is no application
// or no hub, and while a slot's manager does not offer the service).
//
// Threads: the GUI thread.

#include <utility>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_ManagerServices.h"
#include "app/TVX_WorkerManager.h"

class TKZMMaterial;
class TKZMPolyMesh;
class TVX_Mesh;
class TVX_Object;
class TVX_ObjectManager;
class TVX_Thingy;

inline TVX_WorkerManager* TVX_Hub() { return App ? App->GetWorkerManager() : nullptr; }

template <class S>
S* TVX_HubService(TVX_ManagerSlot slot)
{
    TVX_WorkerManager* hub = TVX_Hub();
    return hub ? hub->Service<S>(slot) : nullptr;
}

// The viewport manager's services; null without them.
inline TVX_ViewportServices* TVX_HubViewports()
{
    return TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport);
}

// The morph and selection managers; null while there is no hub.
inline TVX_MorphManager* TVX_HubMorphs() { return TVX_Hub() ? TVX_Hub()->MorphManager() : nullptr; }
inline TVX_SelectionManager* TVX_HubSelections() { return TVX_Hub() ? TVX_Hub()->SelectionManager() : nullptr; }

// The object manager; null while there is no hub.
TVX_ObjectManager* TVX_Objects();

// The map and undo managers; null while there is no hub.
inline TVX_MapManager* TVX_HubMaps()
{
    TVX_WorkerManager* hub = TVX_Hub();
    return hub ? hub->MapManager() : nullptr;
}
inline TVX_UndoManager* TVX_HubUndo()
{
    TVX_WorkerManager* hub = TVX_Hub();
    return hub ? hub->UndoManager() : nullptr;
}

// The object manager's GetObjectQueue(flags); empty without one.
TVX_Queue<TVX_Object*> TVX_ObjectQueue(int flags);

// The objects of GetObjectQueue(flags) that have a mesh, with it, in order.
std::vector<std::pair<TVX_Object*, TVX_Mesh*>> TVX_ObjectMeshes(int flags);
// The materials of a mesh's material list, in order (none for null).
std::vector<TKZMMaterial*> TVX_MeshMaterials(TKZMPolyMesh* mesh);
// The material of the mesh's polygon (an index the caller checked), or null
// after the warning "No material was found at this location".
TKZMMaterial* TVX_PolygonMaterialOrWarn(TKZMPolyMesh* mesh, int polygon);
