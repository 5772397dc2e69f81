#pragma once
// TVX_ObjectManager (thirteenth of the hub's managers): the scene's objects.
// It owns the object tree (items: TVX_Object, sub-groups: folders), keeps the
// current object and the object holding the current selection (both by id:
// a getter that meets a stale id writes 0 back), hands out filtered queues of
// objects, deletes objects, turns the display groups into the polygons'
// hidden and locked flags, keeps the world box, checks the object under a
// clicked pixel before a brush acts, and passes shape and surface changes on
// to the meshes and the viewports.
//
// Objects are walked in pre-order from the root: a group's items in list
// order, then its sub-groups depth first. Queues and lists handed out are
// copies; the tree keeps owning the objects.
//
// Nothing of a deletion is recorded for undo.
//
// Threads: the GUI thread.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/TVX_Manager.h"
#include "app/TVX_ManagerServices.h"
#include "core/KZMList.h"
#include "mesh/TVX_TreeGroup.h"

class TVX_Mesh;
class TVX_Object;
class TVX_Viewport;

// The object tree's class: folders read from a file are of this class, and
// its "object" blocks become objects (kept only when they come with a mesh).
class TVX_ObjectTreeGroup : public TVX_TopTreeGroup {
public:
    // A sub-group of this class named `value`, appended last, reads its block.
    bool LoadSubGroup(FILE* file, const char* key, const char* value) override;
    // The tree group's keys, then "object" (any case): a new object reads its
    // block and is kept when it has a mesh afterwards.
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override;
};

// The object property that tells every polygon of the mesh is locked.
inline constexpr const char* TVX_CompletelyLockedProperty = "COMPLETELY_LOCKED";

class TVX_ObjectManager : public virtual TVX_Manager, public TVX_HighlightTrees {
public:
    // The tree: text 398 "Objects", "NO_RENAME", block "objects", expanded.
    TVX_ObjectManager();
    ~TVX_ObjectManager() override;

    void Initialize() override {}
    // The world box (-1, -1, -1) to (1, 1, 1), centre 0, size 2, scene scale 1.
    void UseDefaultSettings() override;
    // The object tree.
    void GetHighlightTrees(std::vector<TVX_TopTreeGroup*>& trees) override;

    // --- Queries ---
    TVX_ObjectTreeGroup* GetObjectTree() const { return ObjectTree.get(); }
    TVX_Object* GetCurrentObject();
    uint32_t GetCurrentObjectID() const { return CurrentObjectID; }
    // The current object's mesh; null without one.
    TVX_Mesh* GetCurrentMesh();
    // The object of ObjectContainingCurrentSelectionID; when that id is stale
    // it becomes 0 and the current object is answered.
    TVX_Object* GetObjectContainingCurrentSelection();
    uint32_t GetObjectContainingCurrentSelectionID() const { return ObjectContainingCurrentSelectionID; }
    void SetObjectContainingCurrentSelectionID(uint32_t id) { ObjectContainingCurrentSelectionID = id; }
    // The objects in pre-order that pass the flags, tested in this order:
    // 4 highlighted; 1 not completely locked with selected vertices; 2 not
    // completely locked. 0 gives every object.
    TVX_Queue<TVX_Object*> GetObjectQueue(int flags);
    int GetObjectCount();
    // The objects that have a mesh; with none and `warn`, the warning text
    // 1180 (not repeated).
    int GetObjectCountForAction(bool warn);
    // New lists (the caller deletes the list, not what it holds).
    KZMList<TVX_Mesh*>* GetMeshList();
    KZMList<TVX_Object*>* GetObjectList();
    bool CanAffectObject(TVX_Object*) const { return true; }

    // --- Commands ---
    // An empty object (no mesh) at the end of the root's items.
    TVX_Object* CreateNewObject();
    // A reference picture (TVX_ObjectManager_Picture.cpp): a one-quad object
    // named after the image file, its colour channel showing the image
    // (imported, or an existing map of that name when the user says so),
    // shaped to the image's aspect, turned and scaled as the viewport sees
    // and placed under pixel (x, y) of it, within eight world sizes of the
    // world centre. The object current before stays current. Still made, as
    // a square without map, when the image cannot be imported.
    TVX_Object* CreatePictureObject(TVX_Viewport* viewport, const char* path, int x, int y);
    // A "New Folder" (text 1325) at the end of `parent`'s sub-groups (the
    // root when null), highlighted, with its ancestors expanded; pushes 1007
    // and 12022.
    TVX_TreeGroup* AddNewObjectFolder(TVX_TreeGroup* parent);
    // Null: no current object. Otherwise stores it and sets its Current flag;
    // when it was not current already, every object's shape is refreshed
    // and its mesh's symmetry map made the active one.
    void SetCurrentObject(TVX_Object* object);
    // The same for an object just added to the scene whose shape its caller
    // settles itself (an import resolves and lights the new mesh once its
    // options are applied): no other object changed, so nothing is resolved
    // or recomputed here; the new object's views are invalidated and its
    // symmetry map made the active one.
    void SetAddedObjectCurrent(TVX_Object* object);
    // Stores `object` as current and sets its Current flag, nothing else:
    // for a caller whose next steps refresh every object's shape and set
    // every mesh's symmetry map anyway (a bake hands the current object back
    // before the scene's set-up, which would make it current again).
    void StoreCurrentObject(TVX_Object* object);
    // Cancels all work, deletes the highlighted folders and objects (without
    // asking).
    void DeleteHighlightedObjects();
    // The user's delete: asks (while __withPrompts), offers to delete the maps
    // only the deleted objects used, then deletes and refreshes.
    void DeleteHighlightedObjectsWithPrompts();
    // Cancels all work, then deletes every object and folder.
    void DeleteAllObjects();
    // Every morph and selection of every mesh takes the mesh's id as owner.
    void SyncMeshIDs();

    // --- Notifications ---
    void OnShapeChanged(TVX_Object* object, bool redraw, bool resolveVertices, bool recalculateNormals);
    void OnShapeChanged(bool redraw, bool resolveVertices, bool recalculateNormals);
    // Every viewport renders everything again; every display list is stale.
    void OnFullSurfaceChanged();
    // Every viewport renders its changed parts; changed octree leaves mark
    // their ancestors changed.
    void OnPartialSurfaceChanged();

    // --- Display-group flags and world box (TVX_ObjectManager_Layers.cpp) ---
    // Every polygon's hidden flag from the hidden display groups, then the
    // world box of the visible vertices (WorldSize: half its diagonal).
    // Each mesh's visible lookups, selection lists and octree are made anew
    // and its normals recomputed, except `settled`'s (a mesh an import has
    // just finished) when none of its polygons changed visibility.
    void UpdateVisibleLayers(const TVX_Mesh* settled = nullptr);
    // Locked flags of polygons and vertices from the locked display groups,
    // and each object's COMPLETELY_LOCKED. Redraws nothing.
    void UpdateLockedLayers();
    // The world box after moves and deformations (WorldSize: its largest
    // extent; the centre moves only for a degenerate box).
    void CalculateWorldDimensions();

    // Informs (never refuses) before a brush acts at pixel (x, y) of the
    // viewport: a missing UV mapping or map (checkMaps) and a polygon on the
    // mirrored side of an object with symmetry on (checkSymmetry), each once
    // with command 12001. `checkSelection` is not used.
    void CheckObjectAtClickedPoint(TVX_Viewport* viewport, int x, int y, bool checkMaps, bool checkSelection,
                                   bool checkSymmetry);

    uint32_t CurrentObjectID = 0;                     // 0 = none
    uint32_t ObjectContainingCurrentSelectionID = 0;  // 0 = none
    std::unique_ptr<TVX_ObjectTreeGroup> ObjectTree;  // owns the objects and folders
    bool HasVisibleVertices = false;                  // UpdateVisibleLayers met a visible vertex
    float WorldMin[3] = {-1.0f, -1.0f, -1.0f};
    float WorldMax[3] = {1.0f, 1.0f, 1.0f};
    float WorldCentre[3] = {0.0f, 0.0f, 0.0f};
    float WorldSize = 2.0f;   // half diagonal or largest extent (see the two box operations)
    float SceneScale = 1.0f;  // set by the project loader; the background drawing divides by it
};
