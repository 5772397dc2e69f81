#pragma once
// TVX_SelectionManager (twenty-third of the hub's managers): the selection
// as a whole, and the selection presets.
//
// Every change of selection weights is bracketed: BeforeSelect records a
// selection undo record (1001) for every object; AfterSelect (a tool's
// stroke) or AfterFullSelection (a whole-selection change) makes the meshes
// rebuild their selection data, recounts the selected vertices and
// refreshes the views. The whole-selection commands work on all objects;
// hidden and locked elements (flags 1 and 4, "free" elements have neither)
// are left alone unless an operation says otherwise. The application's
// selection type (0 vertices, 1 polygons) names the weights that count.
//
// Presets (TVX_SelectionManager_Presets.cpp): a TVX_SelectionUnion in the
// preset tree names, by id, one per-mesh TVX_Selection of its name in each
// mesh; the preset folders and each mesh's selection folders are kept in
// step by group path. Replacing and deleting presets ask first and are not
// undoable; applying is (through BeforeSelect).
//
// Threads: the GUI thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "app/TVX_Manager.h"
#include "app/TVX_ManagerServices.h"
#include "app/undo/TVX_UndoServices.h"
#include "core/KZMList.h"

class TVX_Mesh;
class TVX_Selection;
class TVX_SelectionUnion;
class TVX_SelectionUnionGroup;
class TVX_TreeGroup;

class TVX_SelectionManager : public virtual TVX_Manager, public TVX_HighlightTrees, public TVX_SelectionUndo {
public:
    // The preset tree: text 264, hint 265, "NO_RENAME", block "selections".
    TVX_SelectionManager();
    ~TVX_SelectionManager() override;

    // The preset tree.
    void GetHighlightTrees(std::vector<TVX_TopTreeGroup*>& trees) override;
    TVX_SelectionUnionGroup* GetSelectionPresets() const { return SelectionPresets.get(); }

    // --- Brackets ---
    // Clears the views' moving flag; per object readies its symmetry map
    // when symmetric editing applies and records selection undo with `text`.
    void BeforeSelect(const char* text);
    // After a tool changed some weights: recount, vertex weights, auto views.
    void AfterSelect();
    // After a whole-selection change: each mesh's AfterFullSelection, recount,
    // vertex weights, full surface; `flash` makes the views flash the selection.
    void AfterFullSelection(bool, bool flash);
    int TotalSelectedVertexCount() const { return SelectedVertexTotal; }

    // --- The undo journal's selection records (TVX_UndoServices.h) ---
    TVX_Thingy* CreateSelectionPayload(TVX_Thingy* object) override;
    void ApplySelectionPayload(TVX_Thingy* object, TVX_Thingy* payload) override;
    void AfterFullSelection() override { AfterFullSelection(false, true); }
    bool IsPayloadCompressed(TVX_Thingy* payload) override;
    void CompressPayload(TVX_Thingy* payload) override;
    void ReleasePayload(TVX_Thingy* payload) override;

    // --- Whole-selection commands ---
    void SelectAll();
    // Every weight 0 (hidden and locked too); undo with `recordUndo`.
    void ClearSelection(bool recordUndo, bool);
    void SelectNone();
    void InvertSelection();
    void GrowSelection();
    void ShrinkSelection();
    // Shift: outwards (1), else Alt: inwards (2), else both ways (0).
    void SoftenSelection();
    // Vertices: step at 0.299; polygons: at 0.0499; Alt hardens partially.
    void HardenSelection();
    // Divides by the largest weight of the free elements (when above 1e-30).
    void NormalizeSelection();
    void SetSelectionModeToPolygon();
    void SetSelectionModeToVertex();

    // --- Presets (TVX_SelectionManager_Presets.cpp) ---
    void CreateNewSelectionPreset(const char* name);
    void ReplaceSelectionPresets();
    void ApplyHighlightedSelectionPresets();
    bool ApplySelections();
    bool ApplySelectedSelectionUnions();
    bool ApplySelectedSelections();
    // Writes a stored selection into the mesh (adding, clamped, with `add`);
    // the application's selection type becomes the selection's. A count that
    // cannot be made to fit is reported as a debug message and skipped.
    static void ApplyPresetSelection(TVX_Mesh* mesh, TVX_Selection* selection, bool add);
    bool DeleteSelectedSelectionUnions();
    // Despite their names these two duplicate (per-mesh selections, presets).
    bool DeleteHighlightedSelections();
    bool DeleteHighlightedSelectionUnions();
    // Every selection joins the preset of its name (a new one, in the folder
    // of its group path, when there is none).
    void CreateUnionsFromMissingSelections();
    // Each mesh's selection folders mirror the preset folders.
    void CleanupMeshSelectionGroupings();
    // New lists; the caller deletes the list, not what it holds.
    KZMList<TVX_SelectionUnion*>* GetSelectionUnionList();
    KZMList<TVX_Selection*>* GetAllSelections(bool onlyHighlighted, bool withDuplicates);
    KZMList<TVX_Selection*>* GetDuplicateSelections(TVX_Selection* selection);
    // For `group` and each following sibling: the group's and its items'
    // marks become `flag`, then the same for its first child.
    static void SetMultiSelectAllChildrenAndItems(TVX_TreeGroup* group, bool flag);
    // Every highlighted folder under `root` (in pre-order) passes its
    // highlight on to all it holds.
    static void SpreadFolderHighlights(TVX_TreeGroup* root);
    // Deletes every union and folder of the tree (a new project): folders
    // kept from a closed project would gather the next file's items into
    // the old project's unions.
    void DeleteAllUnions();

    int32_t SelectedVertexTotal = 0;  // as counted by the last AfterSelect or AfterFullSelection
    std::unique_ptr<TVX_SelectionUnionGroup> SelectionPresets;  // the preset tree

private:
    // A new selection of the mesh holding its resolved weights of the current
    // type, in the mesh tree's selected folder (else its root), named `name`.
    static TVX_Selection* StoreSelection(TVX_Mesh* mesh, const char* name);
    // BeforeSelect(text), `change` on each object of GetObjectQueue(flags),
    // the mesh's selection cache invalidated, then AfterFullSelection and the flash.
    template <class Change>
    void ChangeEveryObject(int flags, const char* text, Change change);
};
