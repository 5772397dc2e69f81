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

#include "app/TVX_Manager.h"

class TVX_Layer;
class TVX_TopTreeGroup;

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
