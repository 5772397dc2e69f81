#pragma once
// Morph unions and the trees of morphs.
//
// TVX_MorphUnion: the object-level morph of the interface: the ids of the
// per-mesh morphs of one name and the strength settings shown for all of
// them. Its "morph" block carries no ids: after a project is read the morph
// manager links morphs to unions of the same name.
//
// TVX_MorphUnionGroup: the morph manager's tree of unions.
// TVX_MorphTreeGroup: a mesh's tree of TVX_Morph items ("Morph Targets").
// Morphs read into a mesh's tree are fitted to the mesh's vertex count and
// carry the mesh's id as owner.
//
// Threads: GUI thread only.

#include <cstdio>

#include "scene/TVX_Morph.h"
#include "scene/TVX_Union.h"

class TVX_MorphUnion : public TVX_Union<TVX_Morph> {
public:
    TVX_MorphUnion() = default;
    ~TVX_MorphUnion() override = default;

    // A union is never read-only itself (the morph manager asks the morphs).
    bool IsReadOnly() const override { return false; }

    void CopyParametersToMorph(TVX_Morph* morph) const;
    void CopyParametersFromMorph(const TVX_Morph* morph);
    // CopyParametersToMorph for every resolvable morph, in list order.
    void CopyParametersToAllItems();

    // Block "morph" (value: the name): the basic keys, "Strength",
    // "MinStrength", "MaxStrength" and "Current" (0 or 1).
    bool SaveToStream_Text(FILE* file, bool flag) override;
    // The four keys above; false for any other.
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override;

    float strength = 1.0f;
    float minStrength = 0.0f;
    float maxStrength = 1.0f;
};

class TVX_MorphUnionGroup : public TVX_ItemTree<TVX_MorphUnionGroup, TVX_UnionGroup<TVX_MorphUnion>> {
protected:
    const char* ItemKey() const override { return "morph"; }
    TVX_Thingy* NewItem() override { return new TVX_MorphUnion(); }
};

class TVX_MorphTreeGroup : public TVX_ItemTree<TVX_MorphTreeGroup, TVX_TopTreeGroup> {
protected:
    const char* ItemKey() const override { return "morph"; }
    TVX_Thingy* NewItem() override;
};
