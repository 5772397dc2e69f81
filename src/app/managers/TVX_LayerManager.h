#pragma once
// TVX_LayerManager (fourteenth of the hub's managers), its display-group
// side: 32 display groups, named sets of polygons across all objects with a
// colour and a state (normal, locked or hidden). Group 0 "All Polygons"
// stands for every polygon; 30 "Hidden Layer" and 31 "Locked Layer" collect
// what Hide Selection and Lock Selection take; 1 to 29 are slots the user
// fills (a disabled slot is free). Every polygon's 32-bit display-group word
// has bit g - 1 set when it belongs to group g (1 to 31); bit 31 is no one's.
//
// The object manager turns membership and states into the polygons' hidden
// and locked flags (UpdateVisibleLayers, UpdateLockedLayers). Edits record
// layer-state (1012) and layer-assignment (1011) undo records.
//
// "Highlighted user groups": the enabled groups 1 to 29 whose highlight mark
// is set. The group mask of the current group g is bit g - 1 (bit 31 for
// g = 0); for g in 1 to 29 the bits of all highlighted user groups are added
// and counted (h), else h is 0.
//
// Threads: the GUI thread.

#include <cstdint>
#include <memory>
#include <string>

#include "app/TVX_Manager.h"

class KZMEvent;
class TKZMThingy;
class TVX_Layer;
class TVX_LayerDefinition;
class TVX_LayerGroup;
class TVX_TopTreeGroup;

// The layer group the next new paint layer or rename check concerns (0 at start).
extern uint32_t CurrentLayerGroupID;

class TVX_LayerManager : public virtual TVX_Manager {
public:
    static constexpr int kCount = 32;

    // The display-group tree "Display Groups" ("NO_RENAME") and the initial groups.
    TVX_LayerManager();
    ~TVX_LayerManager() override;

    // CurrentDisplayGroup = 0.
    void UseDefaultSettings() override;

    // New groups 0 to 31: 0 "All Polygons", 1..31 "Display Group n"
    // disabled, 30 hidden "Hidden Layer", 31 locked "Locked Layer" (both
    // enabled and built in), and the colours of 1 to 7.
    void InitializeLayers();
    // Group 0..31; null outside.
    TVX_Layer* GetDisplayGroup(int index) const;
    TVX_TopTreeGroup* GetDisplayGroupTree() const { return DisplayGroupTree.get(); }
    // The current group; an index above 31 or a disabled group falls back to group 0.
    TVX_Layer* GetCurrentLayer();
    // Makes `index` (0 outside 0..31) current and highlighted; false when it
    // already was current. With `pushRefresh`, command 12019.
    bool ChangeLayer(int index, bool pushRefresh);

    // --- States ---
    // 1 locked, 2 hidden, 0 normal.
    static int GetDisplayGroupsStateIndex(const TVX_Layer* group);
    // State 0 normal, 1 locked, 2 hidden; group 0 passes its state to 1..29,
    // another group to the highlighted user groups when `alsoHighlighted`.
    void SetDisplayGroupsStateByIndex(TVX_Layer* group, int state, bool alsoHighlighted);
    // The next state in the cycle normal, locked, hidden.
    void ToggleDisplayGroupState(TVX_Layer* group, bool alsoHighlighted);
    // The colour dialog for the current group (and the highlighted ones).
    void ChangeDisplayGroupColor();
    // A colour far from the enabled groups', white, red and yellow, lighter
    // than 0.6 in length (1000 accepted random candidates).
    void GetNewLayerColor(float* rgb);

    // --- Groups ---
    // In the lowest free slot of 1..29, named `name` or a unique "New Layer";
    // the selection joins it.
    void CreateNewDisplayGroup(const char* name);
    // Deletes the current group and every highlighted user group; slots and
    // membership bits shift down.
    void DeleteDisplayGroups();

    // --- Membership ---
    void AddSelectionToCurrentDisplayGroup();
    void AddCurrentSelectionToLayer(TVX_Layer* group, bool recordUndo, bool report, const char* text);
    void RemoveSelectionFromCurrentDisplayGroup();
    void AddObjectsToLayer();
    void RemoveObjectsFromLayer();
    void SelectLayer();
    void UnselectLayer();
    void LockSelection();
    void HideSelection();
    void UnlockAll();
    void UnhideAll();
    void AddSelectionToLayer(int index, bool allowBuiltIn, const char* text, bool report);
    // After a project load: group 0 uses the viewport's settings; membership
    // bits of disabled user groups are cleared.
    void CleanupLayerFlagsAndSuch();

    // --- Paint layers (TVX_LayerManager_PaintLayers.cpp): the commands on
    // the layers of a layer group (the map manager's paint layers). Each
    // edit of the map manager's layers records a paint-layer undo record
    // first; deleted and merged layers wait in that record, so they undo. ---
    // A layer named `name` ("New Layer" for null) in the group of
    // CurrentLayerGroupID, made current and highlighted alone; null without the group.
    TVX_LayerDefinition* CreateNewGenericLayer(const char* name);
    // "Background" first when the paint layers are empty, then a uniquely
    // numbered "New Layer".
    TVX_LayerDefinition* CreateNewImageLayer();
    std::string GetUniqueImageMapLayerName(const char* proposed);
    // False when another enabled layer of CurrentLayerGroupID's group bears the name.
    bool IsGenericLayerNameUnique(const char* name, TKZMThingy* except);
    // The rename window's confirmation: false (name kept) when not unique.
    bool RenameGenericLayer(TVX_LayerDefinition* layer, const char* name);
    // These act on every highlighted layer of the layer's group, highlighting
    // the layer alone first when it is not highlighted.
    void ChangeGenericLayerStrength(TVX_LayerDefinition* layer, float strength);
    void ChangeGenericLayerBlendType(TVX_LayerDefinition* layer, int type);
    // Normal, locked, hidden, normal: all take the given layer's next state.
    void ToggleGenericLayerState(TVX_LayerDefinition* layer, bool alsoHighlighted);
    // 1 locked, 2 hidden, else normal.
    void SetGenericLayerState(TVX_LayerDefinition* layer, int state, bool alsoHighlighted);
    static int GetGenericLayerStateIndex(const TVX_LayerDefinition* layer);
    // Deletes the highlighted layers after asking; when the last paint
    // layers go, every map keeps their composite as its own picture.
    void DeleteGenericLayers(TVX_LayerGroup* group);
    // The visible paint layers become one "Merged Layers" at the end.
    void MergeVisibleImageLayers();
    // The layer window's events (owner: the layer; intParams[0]: a group id).
    static bool GenericLayerEventsCB(KZMEvent* event);
    // A "GenericLayer <id>" drag text dropped on `target`: reorders the list.
    static bool DropGenericLayer(TVX_LayerDefinition* target, const char* dragText);

    int32_t CurrentDisplayGroup = 0;  // 0..31; counts the "layer" blocks while a project is read

private:
    // The group mask of the current group and the number of highlighted user groups.
    uint32_t CurrentGroupMask(int& highlighted);
    uint32_t HighlightedUserGroupMask(int& highlighted);
    void DeleteGroup(int index);
    void AddOrRemoveObjects(bool add);
    void SelectOrUnselectLayer(bool select);
    void UnlockOrUnhideAll(bool unhide);
    // UpdateLockedLayers, UpdateVisibleLayers and OnShapeChanged(true, true, true).
    static void RefreshFlags();

    std::unique_ptr<TVX_TopTreeGroup> DisplayGroupTree;   // lists groups, owns none
    std::unique_ptr<TVX_Layer> DisplayGroups[kCount];     // owned
};
