#pragma once
// TVX_ObjectManagerNode: the legacy GL front end's scene tree: the object
// tree (with the details of expanded objects), the selection presets, the
// morphs, and the "Materials" and "Groups" sections with every object's
// materials and polygon groups. It owns no scene data: every rebuild (12017,
// 12022) lists the managers' tree groups afresh, reading the highlight and
// collapsed flags the scene items keep, which the windowed tree shares.
// The rows' actions are in TVX_ManagerTreeActions.h.
//
// Threads: GUI thread only.

#include "legacy/TVX_ManagerNode.h"

class TVX_Object;
class TVX_Thingy;
class TVX_TreeGroup;

class TVX_ObjectManagerNode : public TVX_ManagerNode {
public:
    explicit TVX_ObjectManagerNode(TGui_Node* parent);

    void UpdateSize() override;
    // Every row as wide as the widest row content, at least 230 pixels.
    void UpdateSize_SecondPass() override;
    // Rebuilds the whole tree.
    void Update() override;

    void UpdateObjectsRecurse(TVX_TreeGroup* group, int depth, TVX_Object* object, const char* prefix);
    void UpdateSelectionUnionsRecursively(TVX_TreeGroup* group, int depth);
    void UpdateMorphUnionsRecursively(TVX_TreeGroup* group, int depth);
    void UpdateObjectMaterials(TVX_Object* object, int depth, const char* prefix);
    void UpdateObjectGroups(TVX_Object* object, int depth, const char* prefix);

private:
    void AddObjectDetails(TVX_Object* object, int depth);
    void AddCurrentMarker(TVX_ManagerListItem* row);
    void UpdateUnionsRecursively(TVX_TreeGroup* group, int depth, bool morphs);
    // The object's sub-folder of a section (with a prefix); false when it is collapsed.
    bool OpenSection(TVX_TreeGroup* tree, int depth, const char* prefix, int hint);
};

// The collapse states of the tree's "Materials" and "Groups" sections
// (scene items of their own, so the toggle finds them by id); both start
// collapsed.
TVX_Thingy* TVX_MaterialsSectionHolder();
TVX_Thingy* TVX_GroupsSectionHolder();
