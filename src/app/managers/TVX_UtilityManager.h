#pragma once
// TVX_UtilityManager (twenty-first of the hub's managers): what several
// managers, the command handlers and the manager panel share: the ids of the
// items selected in the manager panel, the display tree of polygon groups
// ("Groups"), the weld threshold, the walks over item trees (group paths,
// look-ups, expanding, sorting, new folders, deleting), the per-object
// sub-folders of the material and group trees, and a few manager-wide
// operations. The naming rules are in TVX_UniqueNames.h.
//
// Tree walks take the first group of a tree level and visit that group, its
// items, its sub-groups depth first, then its following siblings; names are
// compared ignoring case.
//
// Threads: the GUI thread.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/TVX_Manager.h"
#include "app/TVX_ManagerServices.h"

class TKZMPolyMesh;
class TVX_Mesh;
class TVX_TopTreeGroup;
class TVX_TreeGroup;

// The manager panel's material and group trees list what the meshes own:
// rebuilt (UpdateSpecialSubFolders) whenever a mesh's list was replaced or
// shortened, before anything walks them again.
void TVX_RebuildDisplayTrees();

// The property naming the object a special sub-folder stands for.
inline constexpr const char* TVX_GroupObjectIDProperty = "GROUP_OBJECT_ID";

class TVX_UtilityManager : public virtual TVX_Manager, public TVX_HighlightTrees {
public:
    TVX_UtilityManager();
    ~TVX_UtilityManager() override;

    // The group tree.
    void GetHighlightTrees(std::vector<TVX_TopTreeGroup*>& trees) override;
    TVX_TopTreeGroup* GetGroupTree() const { return GroupTree.get(); }

    // --- Items selected in the manager panel ---
    void ClearSelectedManagerItems() { SelectedManagerItems.clear(); }
    // Appended when it names a live item.
    void AddSelectedManagerItem(uint32_t id);
    void AddSelectedManagerItem(TVX_Thingy* item);
    const std::vector<int32_t>& GetSelectedManagerItems() const { return SelectedManagerItems; }

    // --- Tree walks ---
    // The first item of the first group (pre-order) that has one; hidden
    // groups are skipped with all below them.
    static TVX_Thingy* GetFirstThingy(TVX_TreeGroup* group);
    static TVX_Thingy* FindThingyFromName(TVX_TreeGroup* group, const char* name);
    // What FindThingyFromName(group, name) gives for every name at once: the
    // items by NameKey of their names, each key's first item in the search's
    // order.
    static std::unordered_map<std::string, TVX_Thingy*> ThingiesByName(TVX_TreeGroup* group);
    // A name in ASCII lower case: names KZMstrcmpi takes for equal have the same key.
    static std::string NameKey(const char* name);
    // The first group that is the item or lists it.
    static TVX_TreeGroup* FindGroupWhichContainsID(TVX_TreeGroup* group, uint32_t id);
    // Every group and item gets the names of its enclosing groups, each with ':'.
    static void SetGroupPaths(TVX_TreeGroup* group);
    // The first group whose path from its first ':' on equals `path`'s
    // (ignoring case); the first component is never compared.
    static TVX_TreeGroup* GetGroupFromPath(TVX_TreeGroup* group, const char* path);
    // Expands the item's group and all above it; true when the item was not found.
    static bool UncollapseAllParentGroups(TVX_TreeGroup* group, TVX_Thingy* item);
    // Clears the highlight of every item (and sub-group) hidden in a collapsed group.
    static void UnMultiSelectAnyItemInCollapsedGroup(TVX_TreeGroup* group);
    // Child groups bubble-sorted by name (stable); items sorted by name.
    static void SortTreeGroupsByNames(TVX_TreeGroup* group, bool sortGroups, bool sortItems);
    // A "New Folder" inside the group of the one selected manager item (else
    // at the top of `tree`), highlighted and expanded; every other highlight cleared.
    TVX_TreeGroup* CreateNewFolderInManager(TVX_TopTreeGroup* tree);
    // Removes the item from the first group that lists it and deletes it.
    static void DeleteThingy(TVX_TreeGroup* tree, TVX_Thingy* item);
    // Removes every entry of the item from the tree without deleting it.
    static void RemoveThingyFromTree(TVX_TreeGroup* tree, TVX_Thingy* item);

    // --- Rows of the manager list (each item's display-list index) ---
    // The first group or item shown at `row`; a collapsed group's items are
    // not looked at, its sub-groups are. Null when none.
    static TVX_Thingy* GetThingyFromDisplayListIndex(TVX_TreeGroup* group, int row);
    // The group shown at `row`, or the first group whose listed (not
    // collapsed) items include the one shown there. Null when none.
    static TVX_TreeGroup* GetGroupNodeFromDisplayListIndex(TVX_TreeGroup* group, int row);
    // Deletes what `row` shows: a group with all it holds (never the root),
    // an item as DeleteThingy does.
    static void DeleteItemOrGroupFromTree(TVX_TreeGroup* tree, int row);

    // Resizes the morphs (to the vertex count) and the selections (to the
    // vertex or polygon count of their type) that do not fit the mesh.
    static void EnforceMorphAndSelectionSizes(TVX_Mesh* mesh);
    // The same for the mesh of every object (after a project load).
    static void EnforceMorphAndSelectionSizes();

    // --- Special sub-folders ---
    // The material tree and the group tree: with two or more objects one
    // sub-folder per object (named after it), else the items at the top.
    void UpdateSpecialSubFolders();
    static void UpdateObjectSubfoldersForSpecialGroup(TVX_TopTreeGroup* tree);
    static void AddMaterialsToSpecialSubGroups(TVX_TopTreeGroup* tree);
    static void AddGroupsToSpecialSubGroups(TVX_TopTreeGroup* tree);

    // The numbered name (TVX_UniqueNames.h) of `name` among every item of
    // `tree` and its sub-groups: a group's own items, then its sub-groups.
    static std::string GetUniqueName(TVX_TreeGroup* tree, const char* name);

    // --- Manager-wide operations ---
    // Opens an action with a header record carrying `text`.
    void SetupMainUndoMessage(const char* text);

    // --- Polygon groups (TVX_UtilityManager_Groups.cpp); a polygon or vertex
    // counts as selected above the weight 0.299 ---
    // A group named `name` (a unique "New Group" for null) in every object
    // with a selection, holding the polygons whose every point is selected.
    void CreateNewGroup(const char* name);
    // The selected polygons join the one highlighted group (text 172 unless exactly one).
    void AssignGroupToSelection();
    // Removes the highlighted groups; their polygons join the group then
    // first; a mesh left without groups gets "default".
    void DeleteGroups();
    // Welds coincident vertices of the objects with a selection (asking first with `confirm`).
    void WeldVertices(bool confirm);
    // Prints which objects an action applies to (texts 1222, 1223, 1224).
    void PrintDescriptionForAction(const char* action, bool onlyHighlighted, bool onlyCurrent,
                                   bool onlyWithSelectedVertices);
    // Whether an action applies to the highlighted objects or the current
    // one. The warn-only variant warns (`warning`) when several objects
    // exist and none is highlighted.
    bool CheckForAllCurrentOrMultiSelectedObjects(bool& useHighlighted, bool& useCurrent, const char* question,
                                                  bool warnOnly, const char* warning);
    bool CheckForLowRAM(double, bool) { return false; }
    // The help text of a channel (texts 588 ...; others "<name>\n" + text 597).
    static std::string GetChannelHint(const char* channelName);

    // --- Measurement of the selection (TVX_UtilityManager_Measure.cpp), over
    // the objects with selected vertices. With `symmetric` and the symmetry
    // manager's symmetry on, an element reads the selection of its twin. ---
    // The box of the vertices selected above 0.0499 (not hidden or locked),
    // each through `matrix` when given; false, and the world box with min
    // and max exchanged, when none is.
    bool CalculateSelectedMinMax(float* min, float* max, bool symmetric, const float* matrix);
    // The weighted centre of the selected vertices and their mean normal (by
    // polygon weights under polygon selection), the normal of length 1;
    // false with (0, 0, 1) and (0, 0, 0) when nothing is selected.
    bool CalculateSelectedNormalAndPosition(float* normal, float* position, bool symmetric);

    float WeldThreshold = 8.0f;  // the weld tolerance is 10 to the minus this; kept by the project, not reset

private:
    std::vector<int32_t> SelectedManagerItems;  // in the order the panel reported them
    std::unique_ptr<TVX_TopTreeGroup> GroupTree;  // "Groups": lists the meshes' polygon groups, owns none
};

class TKZMPolyMesh;
class TVX_Viewport;

// Picking (TVX_UtilityManager_Measure.cpp). Pointer positions (x, y) are in
// the viewport's normalised coordinates (-1 .. 1, y up).
// The nearest vertex or edge of `polygon` on screen (hidden and locked
// vertices left out): a vertex (index1, index2 = -1, end1 its projected
// position) when `preferVertex` or it lies within the threshold, unless
// `edgeOnly`; else the nearest edge (index1, index2 and their projected ends,
// depth 0). Indices -1 and ends (-2, -2, -2) when nothing qualifies. The
// result is the threshold: a quarter of the winning edge's projected length,
// at least two pixels.
float GetClosestEdgeOrVertexFromViewport(TKZMPolyMesh* mesh, TVX_Viewport* viewport, int polygon, float x, float y,
                                         int& index1, int& index2, float* end1, float* end2, bool preferVertex,
                                         bool edgeOnly);
// The surface point under the pointer in scene coordinates (with `snap`, the
// nearest vertex of the hit polygon; with `toMeshSpace`, through the mesh's
// inverse total matrix); false when no mesh is hit or snapping finds no vertex.
bool GetClickedOnPoint(float* point, TVX_Viewport* viewport, float x, float y, bool snap, bool toMeshSpace);
