#pragma once
// TVX_MorphManager (twenty-second of the hub's managers): the morph targets
// across objects. Each mesh keeps its own morphs (TVX_Morph) in its morph
// tree; what the user sees as one morph is a union (TVX_MorphUnion) in the
// manager's union tree, naming by id the per-mesh morphs of its name. The
// manager keeps the current union (the one the sculpting tools deform),
// creates and deletes unions, and keeps unions, morphs and their folders in
// step. A union gains its per-mesh morph lazily, when a mesh is first
// deformed while the union is current.
//
// Deleting asks first (while __withPrompts) and is not undoable.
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
class TVX_Morph;
class TVX_MorphUnion;
class TVX_MorphUnionGroup;

class TVX_MorphManager : public virtual TVX_Manager, public TVX_HighlightTrees, public TVX_MorphUndo {
public:
    // The union tree: text 266, hint 267, "NO_RENAME", block "morphs".
    TVX_MorphManager();
    ~TVX_MorphManager() override;

    void GetHighlightTrees(std::vector<TVX_TopTreeGroup*>& trees) override;
    TVX_MorphUnionGroup* GetMorphUnions() const { return MorphUnions.get(); }

    // --- The current union ---
    TVX_MorphUnion* GetCurrentMorphUnion();
    // The stored id, reset to 0 first when it no longer resolves.
    uint32_t GetCurrentMorphUnionID();
    // A union with a read-only morph is refused silently. Otherwise every
    // union and every mesh morph loses its Current flag; the union's morphs
    // become their meshes' current morphs and take its parameters.
    void SetCurrentMorphUnion(TVX_MorphUnion* morphUnion);
    // With a current union and no morph of it in the mesh: a new morph of
    // the union's name in the mesh's morph tree, added to the union and made
    // current. Always ends with CopyParametersToAllItems.
    void CreateCurrentMorphForMeshIfNecessary(TVX_Mesh* mesh);
    void SyncCurrrentMorphs();

    // --- Creating and deleting ---
    // A union named `name` or a unique "New Morph", in the folder of the
    // tree's selected item; made current and selected. No morph is made.
    void CreateNewMorph(const char* name);
    // The highlighted unions (and folders, with all they hold) and their
    // per-mesh morphs; true when something was deleted.
    bool DeleteHighlightedMorphUnions();
    bool DeleteHighlightedMorphs();
    // Deletes every union and folder of the tree (a new project): folders
    // kept from a closed project would gather the next file's items into
    // the old project's unions.
    void DeleteAllUnions();

    // --- The undo journal's morph records (TVX_UndoServices.h) ---
    TVX_Thingy* CreateMorphPayload(TVX_Thingy* object) override;
    TVX_Thingy* GetCurrentMorph(TVX_Thingy* object) override;
    void SetCurrentMorph(TVX_Thingy* object, TVX_Thingy* morph) override;
    TVX_Thingy* GetPayloadSource(TVX_Thingy* payload) override;
    bool ApplyMorphPayload(TVX_Thingy* object, TVX_Thingy* payload) override;
    std::vector<TVX_MorphStrengthUndoNode> GetUnionStrengths() override;
    bool SetUnionStrength(uint32_t unionID, float strength) override;

    // --- Keeping unions and morphs in step ---
    // --- Derived morphs (TVX_MorphManager_Derived.cpp) ---
    // The highlighted unions' morphs (else the highlighted morphs of the
    // mesh holding the current selection) added into the base vertices at
    // their strengths, then cleared or set to strength 0 as the user
    // chooses; asks first and cannot be undone.
    void BakeMorph();
    // Copies of the highlighted unions (strength 0, one morph per mesh), else
    // of the highlighted morphs of the mesh holding the current selection.
    void DuplicateMorph();
    // A new union "Spawned Morph" at strength 0 holding, per mesh, the sum of
    // the highlighted unions' morphs at their strengths; null when none is highlighted.
    TVX_MorphUnion* SpawnMorph();
    // Mirrors the current morph of every object with a selection across its
    // symmetry axis (right to left, or left to right), recorded for undo by
    // the tool manager's BeforeDeform; the number of objects mirrored.
    int MakeMorphSymmetric(bool rightToLeft);

    void CreateUnionsFromMissingMorphs();
    // Each mesh's morph folders mirror the union folders; morphs of no union
    // go to the hidden folder "Hidden Morphs".
    void CleanupMeshMorphGroupings();
    // New lists; the caller deletes the list, not what it holds.
    KZMList<TVX_MorphUnion*>* GetMorphUnionList();
    KZMList<TVX_Morph*>* GetAllMorphs(bool onlyHighlighted, bool withDuplicates);
    KZMList<TVX_Morph*>* GetDuplicateMorphs(TVX_Morph* morph);

    uint32_t CurrentMorphUnionID = 0;                  // 0 = none
    std::unique_ptr<TVX_MorphUnionGroup> MorphUnions;  // the union tree
};

// With no current union: the first union of the tree root's own items
// becomes current, with the warning "Deforming the morph '%s'".
void TVX_MorphManager_UseFirstMorphIfNoneCurrent();
