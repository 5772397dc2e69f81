#pragma once
// Selection unions and the trees of selection sets.
//
// TVX_SelectionUnion: the object-level selection preset: the ids of the
// per-mesh selection sets of one name. Its "selection" block holds only the
// basic keys; the selection manager links sets to unions by name.
//
// TVX_SelectionUnionGroup: the selection manager's tree of unions.
// TVX_SelectionTreeGroup: a mesh's tree of TVX_Selection items
// ("Selections"). Sets read into a mesh's tree are fitted to the mesh's
// vertex or polygon count and carry the mesh's id as owner.
//
// Threads: GUI thread only.

#include <cstdio>

#include "scene/TVX_Selection.h"
#include "scene/TVX_Union.h"

class TVX_SelectionUnion : public TVX_Union<TVX_Selection> {
public:
    TVX_SelectionUnion() = default;
    ~TVX_SelectionUnion() override = default;

    bool IsReadOnly() const override { return false; }
    // The type of the first item when there is one that resolves; else vertices.
    eSelectionType GetSelectionType();

    // Block "selection" (value: the name) with the basic keys only.
    bool SaveToStream_Text(FILE* file, bool flag) override;
    // No keys of its own: false.
    bool LoadFromStream_Text_ConsiderCommand(FILE*, const char*, const char*) override { return false; }
};

class TVX_SelectionUnionGroup
    : public TVX_ItemTree<TVX_SelectionUnionGroup, TVX_UnionGroup<TVX_SelectionUnion>> {
protected:
    const char* ItemKey() const override { return "selection"; }
    TVX_Thingy* NewItem() override { return new TVX_SelectionUnion(); }
};

class TVX_SelectionTreeGroup : public TVX_ItemTree<TVX_SelectionTreeGroup, TVX_TopTreeGroup> {
protected:
    const char* ItemKey() const override { return "selection"; }
    TVX_Thingy* NewItem() override;
};
