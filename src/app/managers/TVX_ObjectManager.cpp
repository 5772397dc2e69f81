/*
 * Keeps the scene's objects in one owning tree and refers to the current one by id, so a deleted
 * object shows up as a failed lookup. Loading fills the tree through its group class, and
 * GetObjectQueue then gives queries, notifications and commands a snapshot to walk. Making another
 * object current leads to OnShapeChanged, which drops a mesh's derived data and has the viewports
 * redraw. Both deleting methods cancel running work before they free objects and rebuild the
 * display trees afterwards.
 */
#include "app/managers/TVX_ObjectManager.h"

#include <set>
#include <stdexcept>

#include "app/TVX_Application.h"
#include "app/TVX_AppTexts.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMEvent.h"
#include "core/memory/KZMMemory.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/gl/TVX_glDisplayList.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMPolygonPointAllocator.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_Selection.h"

namespace {

// Language text ids. Texts 1289, 1190 and 1257 serve as print formats, so their placeholders must
// match the arguments passed below: a count; an object name; and object, channel and material
// names.
constexpr int kTextObjects = 398;
constexpr int kTextObjectsMainFolder = 305;
constexpr int kTextHighlightSomething = 1061;
constexpr int kTextDeleteMaps = 1289;
constexpr int kTextNoApplicableObjects = 1180;
constexpr int kTextNoUVMapping = 1190;
constexpr int kTextNoMapApplied = 1257;
constexpr int kTextSymmetryEnabled = 1192;

// Set on an octree leaf whose content changed; OnPartialSurfaceChanged copies it to the leaf's
// ancestors.
constexpr uint32_t kLeafChanged = 0x40000;


// Every material map of the mesh's binding list gets its source's highlight set to `on`.
void HighlightMapSources(TVX_Mesh* mesh, bool on)
{
    // Callers pass GetMesh() straight in, so null is accepted. The mark sits on the source, not on
    // the binding: when two meshes share a source, the last call decides.
    if (!mesh) return;
    for (int i = 0; i < mesh->GetMaterialMapCount(); ++i)
        if (TKZMMaterialMap* map = mesh->GetMaterialMap(i))
            if (TKZMMaterialMapSource* source = map->GetMapSource()) source->SetMultiSelected(on);
}

}  // namespace

// --- TVX_ObjectTreeGroup ---

bool TVX_ObjectTreeGroup::LoadSubGroup(FILE* file, const char*, const char* value)
{
    // A nested block that may not be read still answers true, so this alone does not count as an
    // unrecognised command.
    if (!MayReadNestedBlock(file)) return true;
    auto* group = new TVX_ObjectTreeGroup();
    group->SetName("%s", value ? value : "");
    // Linked before its block is read: a damaged object inside makes the reading throw, and the
    // tree then already holds the group.
    LinkChild(group);
    ReadSubGroup(file, group);
    return true;
}

// The base class sees each key first, and its refusal is passed on. Any accepted key other than
// "object" ends there with true. An object block has three outcomes: kept, skipped with true, or
// an exception that ends the reading.
bool TVX_ObjectTreeGroup::LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value)
{
    if (!TVX_TreeGroup::LoadFromStream_Text_ConsiderCommand(file, key, value)) return false;
    if (!key || KZMstrcmpi(key, "object") != 0) return true;
    auto object = std::make_unique<TVX_Object>();
    const bool whole = object->LoadFromStream_Text(file);
    // An object is kept only with the surface its block describes. A mesh
    // block that was refused (left empty) or cut short refuses the object and
    // the tree being read, as a damaged array does: no half object is left.
    // A whole mesh of vertices without polygons is kept: earlier versions
    // imported such OBJ files and saved them so.
    TVX_Mesh* mesh = object->GetMesh();
    if (whole && !mesh) return true;  // a block without a mesh: nothing to show, skipped
    if (whole && mesh->GetVertexCount() > 0) {
        // Ownership passes to the tree here. On the other paths the unique_ptr destroys the
        // object, also when the exception below unwinds.
        AddItem(object.release());
        return true;
    }
    OS.WarningMessage("The object \"%s\" cannot be read: its mesh is missing or damaged", object->GetName());
    throw std::runtime_error("an object block is damaged");
}

// --- TVX_ObjectManager ---

TVX_ObjectManager::TVX_ObjectManager() : ObjectTree(std::make_unique<TVX_ObjectTreeGroup>())
{
    SetName("%s", "TVX_ObjectManager");
    ObjectTree->SetName("%s", Lang.GetText(kTextObjects));
    ObjectTree->SetPropertyBool("NO_RENAME", true);
    ObjectTree->SetBlockName("objects");
    ObjectTree->SetCollapsed(false);
}

TVX_ObjectManager::~TVX_ObjectManager() = default;

void TVX_ObjectManager::UseDefaultSettings()
{
    for (int i = 0; i < 3; ++i) {
        WorldMin[i] = -1.0f;
        WorldMax[i] = 1.0f;
        WorldCentre[i] = 0.0f;
    }
    // The largest extent of the default box, 1 - (-1).
    WorldSize = 2.0f;
    SceneScale = 1.0f;
}

void TVX_ObjectManager::GetHighlightTrees(std::vector<TVX_TopTreeGroup*>& trees) { trees.push_back(ObjectTree.get()); }

// Holding an id instead of a pointer means that deleting the object needs no notice here: the
// lookup fails, and the id is reset for later calls.
TVX_Object* TVX_ObjectManager::GetCurrentObject()
{
    TVX_Object* object = GetThingyFromID<TVX_Object>(CurrentObjectID);
    if (!object) CurrentObjectID = 0;
    return object;
}

TVX_Mesh* TVX_ObjectManager::GetCurrentMesh()
{
    TVX_Object* object = GetCurrentObject();
    return object ? object->GetMesh() : nullptr;
}

TVX_Object* TVX_ObjectManager::GetObjectContainingCurrentSelection()
{
    if (TVX_Object* object = GetThingyFromID<TVX_Object>(ObjectContainingCurrentSelectionID)) return object;
    ObjectContainingCurrentSelectionID = 0;
    return GetCurrentObject();
}

// Flag bits combine, and an object must pass each one given: 5 asks for highlighted objects that
// are not completely locked and have selected vertices. Bit 1 already includes the lock test, so 3
// selects the same as 1. Without bit 1 an object lacking a mesh can be in the queue, which is why
// callers test GetMesh(). The snapshot holds plain pointers, so it must not be used for objects
// deleted meanwhile.
TVX_Queue<TVX_Object*> TVX_ObjectManager::GetObjectQueue(int flags)
{
    TVX_Queue<TVX_Object*> queue;
    for (TVX_Thingy* item : ObjectTree->GetPreOrderList(false, true, false).items) {
        auto* object = dynamic_cast<TVX_Object*>(item);
        if (!object) continue;
        if ((flags & 4) && !object->MultiSelected()) continue;
        const bool locked = object->PropertyBool(TVX_CompletelyLockedProperty);
        if (flags & 1) {
            if (locked) continue;
            TVX_Mesh* mesh = object->GetMesh();
            if (!mesh || mesh->GetSelectedVertexCount() <= 0) continue;
        }
        if ((flags & 2) && locked) continue;
        queue.Push(object);
    }
    return queue;
}

int TVX_ObjectManager::GetObjectCount() { return GetObjectQueue(0).Count(); }

int TVX_ObjectManager::GetObjectCountForAction(bool warn)
{
    int count = 0;
    for (TVX_Queue<TVX_Object*> queue = GetObjectQueue(0); !queue.IsEmpty(); queue++)
        if (queue.Front()->GetMesh()) ++count;
    if (count == 0 && warn) OS.WarningMessageNoRepeat("%s", Lang.GetText(kTextNoApplicableObjects));
    return count;
}

// Objects without a mesh are left out, so positions here need not match those in GetObjectList.
KZMList<TVX_Mesh*>* TVX_ObjectManager::GetMeshList()
{
    auto* list = new KZMList<TVX_Mesh*>;
    for (TVX_Queue<TVX_Object*> queue = GetObjectQueue(0); !queue.IsEmpty(); queue++)
        if (TVX_Mesh* mesh = queue.Front()->GetMesh()) list->Append(mesh);
    return list;
}

KZMList<TVX_Object*>* TVX_ObjectManager::GetObjectList()
{
    auto* list = new KZMList<TVX_Object*>;
    for (TVX_Queue<TVX_Object*> queue = GetObjectQueue(0); !queue.IsEmpty(); queue++) list->Append(queue.Front());
    return list;
}

TVX_Object* TVX_ObjectManager::CreateNewObject()
{
    auto* object = new TVX_Object();
    ObjectTree->AddItem(object);
    return object;
}

TVX_TreeGroup* TVX_ObjectManager::AddNewObjectFolder(TVX_TreeGroup* parent)
{
    if (!parent) parent = ObjectTree.get();
    auto* folder = new TVX_TreeGroup();
    folder->SetName("%s", Lang.GetText(kTVX_TextNewFolder));
    parent->LinkChild(folder);
    folder->SetMultiSelected(true);
    // Starts with the parent itself and climbs to the root, because one collapsed ancestor would
    // be enough to hide the new folder.
    for (TVX_TreeGroup* group = parent; group; group = group->GetParent()) group->SetCollapsed(false);
    KZMEvents_PushEvent(1007);
    KZMEvents_PushEvent(12022);
    return folder;
}

namespace object_manager_detail {

// Stores `object` as the current one; true when it was not current before.
bool StoreCurrent(TVX_Object* object, TVX_Object* previous, uint32_t& currentID)
{
    // Null clears the id and answers false, so callers refresh nothing. The previous object
    // arrives as an argument because the id it is looked up by is overwritten here.
    if (!object) {
        currentID = 0;
        return false;
    }
    currentID = object->GetID();
    object->SetCurrent(true);
    return object != previous;
}

void ActivateSymmetryMap(TVX_Object* object)
{
    if (TVX_Mesh* mesh = object->GetMesh())
        if (auto* symmetry = TVX_HubService<TVX_SymmetryServices>(TVX_ManagerSlot::Symmetry))
            symmetry->SetActiveSymmetryMapForMesh(mesh);
}

}  // namespace object_manager_detail

void TVX_ObjectManager::SetCurrentObject(TVX_Object* object)
{
    // Leaves early for null and for the object that is already current, which spares re-resolving
    // every mesh when the same object is chosen again.
    if (!object_manager_detail::StoreCurrent(object, GetCurrentObject(), CurrentObjectID)) return;
    OnShapeChanged(true, true, true);
    object_manager_detail::ActivateSymmetryMap(object);
}

void TVX_ObjectManager::SetAddedObjectCurrent(TVX_Object* object)
{
    if (!object_manager_detail::StoreCurrent(object, GetCurrentObject(), CurrentObjectID)) return;
    // Only this object is touched: its cached data is invalidated and the views redrawn, while
    // vertices are not resolved and normals not recomputed.
    OnShapeChanged(object, true, false, false);
    object_manager_detail::ActivateSymmetryMap(object);
}

void TVX_ObjectManager::StoreCurrentObject(TVX_Object* object)
{
    object_manager_detail::StoreCurrent(object, GetCurrentObject(), CurrentObjectID);
}

void TVX_ObjectManager::DeleteHighlightedObjects()
{
    // Workers may still be using the meshes, so they are stopped before anything is freed.
    if (TVX_WorkerManager* hub = TVX_Hub()) hub->CancelAll();
    KZMList<TVX_Thingy*> list;
    TVX_TopTreeGroup::DeleteAllHighlightedGroupsAndReturnItems(ObjectTree.get(), list);
    // A highlighted object may be listed twice (its own mark and its folder's).
    std::set<TVX_Thingy*> deleted;
    for (TVX_Thingy* item : list.items) {
        auto* object = dynamic_cast<TVX_Object*>(item);
        if (!object || !deleted.insert(item).second) continue;
        ObjectTree->ClearItem(object);
        delete object;
    }
    if (deleted.empty()) return;
    // The material and group trees listed the deleted meshes' items.
    TVX_RebuildDisplayTrees();
    // A deleted figure's polygons and arrays go back to the system.
    OptimizePolygonMemory();
    KZMReturnFreeMemory();
}

// Settles the maps first, while the meshes to be deleted can still tell which maps they use, then
// deletes the objects and repairs the current object. With __withPrompts off, it neither warns nor
// asks, and maps marked for deletion go without a question.
void TVX_ObjectManager::DeleteHighlightedObjectsWithPrompts()
{
    // The root folder itself cannot be deleted, so a highlight on it stops the whole command.
    if (ObjectTree->MultiSelected()) {
        if (__withPrompts) OS.WarningMessage("%s", Lang.GetText(kTextObjectsMainFolder));
        return;
    }
    // The steps below test each object's own mark, so a highlighted folder has to pass its mark on
    // to its contents first.
    TVX_SelectionManager::SpreadFolderHighlights(ObjectTree.get());
    const int count = ObjectTree->GetSelectedCount(true, true);
    if (count == 0) {
        if (__withPrompts) OS.WarningMessage("%s", Lang.GetText(kTextHighlightSomething));
        KZMEvents_PushEvent(1007);
        return;
    }
    if (__withPrompts) {
        const bool yes = TVX_ConfirmDeleteItems(count);
        if (!yes) return;
    }
    TVX_MapManager* maps = TVX_Hub() ? TVX_Hub()->MapManager() : nullptr;
    // Maps of the deleted objects are offered for deletion unless a kept object uses them.
    for (TVX_Queue<TVX_Object*> queue = GetObjectQueue(0); !queue.IsEmpty(); queue++) {
        TVX_Object* object = queue.Front();
        if (!object->MultiSelected()) continue;
        if (TVX_Mesh* mesh = object->GetMesh()) mesh->CleanMapBindings();
        HighlightMapSources(object->GetMesh(), true);
    }
    // Must follow the loop above. If map A is used by a deleted and a kept object and map B by the
    // deleted one alone, the first loop marks both and this one unmarks A, leaving B.
    for (TVX_Queue<TVX_Object*> queue = GetObjectQueue(0); !queue.IsEmpty(); queue++)
        if (!queue.Front()->MultiSelected()) HighlightMapSources(queue.Front()->GetMesh(), false);
    if (maps) {
        const int mapCount = maps->GetMapTree()->GetSelectedCount(true, false);
        if (mapCount > 0 && (!__withPrompts || OS.MessageYesNo(TVX_FormatText(kTextDeleteMaps), mapCount))) {
            // The hub needs no test here, since maps is non-null only when it was obtained from
            // the hub. Work that depends on the viewports is stopped before the maps disappear.
            TVX_Hub()->CancelAllViewportDependentWorkers();
            maps->GetMapTree()->DeleteSelectedItems();
            maps->CleanMapBindings();
        }
        // Runs whether or not the maps were deleted, because the marks served only to choose and
        // count them.
        maps->GetMapTree()->UnhighlightItems();
    }
    DeleteHighlightedObjects();
    // If the current object was among the deleted, its id no longer resolves and the first object
    // in the tree takes over. With an empty tree there is no current object.
    if (!GetCurrentObject())
        if (auto* first = dynamic_cast<TVX_Object*>(TVX_UtilityManager::GetFirstThingy(ObjectTree.get())))
            SetCurrentObject(first);
    if (TVX_WorkerManager* hub = TVX_Hub()) {
        if (TVX_SelectionManager* selections = hub->SelectionManager()) selections->AfterFullSelection(true, false);
        if (maps) maps->OnMapTopologyChanged();
    }
    if (TVX_ViewportServices* viewports = TVX_HubViewports()) viewports->OnAllViewportsChanged();
    KZMEvents_PushEvent(12016);
}

void TVX_ObjectManager::DeleteAllObjects()
{
    if (TVX_WorkerManager* hub = TVX_Hub()) hub->CancelAll();
    // The objects are listed before the tree is emptied, as the list is then the only way to reach
    // them. They are freed after the tree has let go of them, so it never holds pointers to freed
    // objects.
    KZMList<TVX_Thingy*> objects = ObjectTree->GetPreOrderList(false, true, false);
    ObjectTree->ClearAllItemsInTree();
    ObjectTree->Empty();
    for (TVX_Thingy* item : objects.items) delete item;
    CurrentObjectID = 0;
    TVX_RebuildDisplayTrees();
}

// Morphs and selections find their mesh through this id. With an outdated one, the morph commands
// that look up a morph's mesh would miss it or reach another. The unique_ptrs free the lists only,
// not the morphs and selections in them.
void TVX_ObjectManager::SyncMeshIDs()
{
    for (TVX_Queue<TVX_Object*> queue = GetObjectQueue(0); !queue.IsEmpty(); queue++) {
        TVX_Mesh* mesh = queue.Front()->GetMesh();
        if (!mesh) continue;
        std::unique_ptr<KZMList<TVX_Selection*>> selections(mesh->GetSelectionList());
        for (TVX_Selection* selection : selections->items) selection->SetOwnerMeshID(mesh->GetID());
        std::unique_ptr<KZMList<TVX_Morph*>> morphs(mesh->GetMorphList());
        for (TVX_Morph* morph : morphs->items) morph->SetOwnerMeshID(mesh->GetID());
    }
}

// Order matters: vertices are resolved first, because the normals and octree bounds must reflect
// the new positions, and the redraw request comes last. Special display mode 3 is switched off on
// each shape change, even when no redraw is asked for. Null or an object without a mesh is
// ignored.
void TVX_ObjectManager::OnShapeChanged(TVX_Object* object, bool redraw, bool resolveVertices, bool recalculateNormals)
{
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh) return;
    if (resolveVertices) object->ResolveVertices(true);
    TVX_ViewportServices* viewports = TVX_HubViewports();
    if (viewports && viewports->GetSpecialDisplayMode() == 3) viewports->SetSpecialDisplayMode(0);
    mesh->InvalidateAllInOSpace();
    mesh->InvalidateSubDBaseVertices();
    if (recalculateNormals) mesh->RecalculateNormals(true);
    mesh->OctreeBoundsChanged();
    if (redraw && viewports) viewports->OnAllViewportsChanged();
}

void TVX_ObjectManager::OnShapeChanged(bool redraw, bool resolveVertices, bool recalculateNormals)
{
    for (TVX_Queue<TVX_Object*> queue = GetObjectQueue(0); !queue.IsEmpty(); queue++)
        OnShapeChanged(queue.Front(), redraw, resolveVertices, recalculateNormals);
}

// Status 2 asks for a full render, where OnPartialSurfaceChanged sets 1. A viewport slot may be
// empty, so each is tested.
void TVX_ObjectManager::OnFullSurfaceChanged()
{
    if (TVX_ViewportServices* viewports = TVX_HubViewports())
        for (int i = 0; i < 4; ++i)
            if (TVX_Viewport* viewport = viewports->GetViewport(i)) viewport->SetRenderedSceneStatus(2);
    TVX_glDisplayList::InvalidateAll();
}

void TVX_ObjectManager::OnPartialSurfaceChanged()
{
    if (TVX_ViewportServices* viewports = TVX_HubViewports())
        for (int i = 0; i < 4; ++i)
            if (TVX_Viewport* viewport = viewports->GetViewport(i)) viewport->SetRenderedSceneStatus(1);
    for (TVX_Queue<TVX_Object*> queue = GetObjectQueue(0); !queue.IsEmpty(); queue++) {
        TVX_Mesh* mesh = queue.Front()->GetMesh();
        if (!mesh) continue;
        for (TVX_MeshRoot::OctreeNode* leaf : mesh->GetBottomLevelOctreeNodeList()) {
            if (!leaf || !(leaf->flags & kLeafChanged)) continue;
            // Climbs from each changed leaf to the root, so a walk from the top can tell which
            // branches contain a change. For a leaf two levels down, its parent and the root are
            // both marked. The flag is not cleared here.
            for (TVX_MeshRoot::OctreeNode* node = leaf->parent; node; node = node->parent) node->flags |= kLeafChanged;
        }
    }
}

// Finds the polygon under the pixel, gathers what is known about it and prints at most one
// message. Returns without a message or event when no polygon of an object's mesh is hit.
void TVX_ObjectManager::CheckObjectAtClickedPoint(TVX_Viewport* viewport, int x, int y, bool checkMaps, bool,
                                                  bool checkSymmetry)
{
    TVX_ViewportServices* viewports = TVX_HubViewports();
    TVX_MeshRoot* hit = nullptr;
    int polygon = -1;
    if (!viewports || !viewports->GetClosestPolygonAndMesh(viewport, x, y, hit, polygon)) return;
    auto* mesh = dynamic_cast<TVX_Mesh*>(hit);
    TVX_Object* object = mesh ? mesh->GetOwnerObject() : nullptr;
    if (!object || polygon < 0 || polygon >= mesh->GetPolygonCount()) return;

    bool mirrored = false;
    // A vertex whose map entry is its own index has no other vertex it follows. One corner that
    // differs is enough: with twins[4] = 4 and twins[5] = 9, the polygon counts as mirrored at the
    // second corner and the loop ends.
    if (const int32_t* twins = mesh->activeVertexMap) {
        for (int c = 0; c < mesh->vGetPolyN(polygon) && !mirrored; ++c) {
            const int v = mesh->vGetPolyV(polygon, c);
            mirrored = v >= 0 && v < mesh->GetVertexCount() && twins[v] != v;
        }
    }
    TKZMMaterial* material = nullptr;
    // The material index may be out of range or the mesh may have no materials. Material and
    // channel then stay null, and the missing map message cannot apply.
    const int index = mesh->vGetPolyM(polygon);
    if (mesh->materials && index >= 0 && index < mesh->materials->Count()) material = mesh->materials->Get(index);
    TKZMMaterialChannel* channel = nullptr;
    if (material)
        if (TVX_MapManager* maps = TVX_Hub()->MapManager()) channel = maps->GetActiveChannelFromMaterial(viewport, material);

    // The first matching case wins: missing UV mapping, then a channel without a map (map id 0),
    // then symmetry. An object lacking UVs on its mirrored side therefore reports only the UVs. If
    // none applies, the method returns before the event is pushed.
    if (checkMaps && mesh->GetTVertexCount() == 0) {
        OS.PrintMessageNoRepeat(TVX_FormatText(kTextNoUVMapping), object->GetName());
    } else if (checkMaps && material && channel && channel->GetMapID() == 0) {
        OS.PrintMessageNoRepeat(TVX_FormatText(kTextNoMapApplied), object->GetName(), channel->GetName(),
                                material->GetName());
    } else if (checkSymmetry && mirrored && object->SymmetryEnabled) {
        OS.PrintMessageNoRepeat("%s", Lang.GetText(kTextSymmetryEnabled));
    } else {
        return;
    }
    KZMEvents_PushEvent(12001);
}
