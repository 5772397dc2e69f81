#pragma once
// The items of one class in a tree of groups, in tree order (a group's items,
// then its sub-groups, then its following siblings), each given its group
// path "Tree:Group:" (at most 9999 characters) on the way. Used by the mesh's
// morph and selection lists.

#include <string>

#include "core/KZMList.h"
#include "mesh/TVX_TreeGroup.h"

inline constexpr size_t TVX_MaxGroupPath = 9999;

template <class T>
void TVX_CollectTreeItems(TVX_TreeGroup* group, std::string& path, KZMList<T*>& list)
{
    for (; group; group = group->GetNext()) {
        const size_t saved = path.size();
        path += group->GetName();
        path += ':';
        if (path.size() > TVX_MaxGroupPath) path.resize(TVX_MaxGroupPath);
        for (TVX_Thingy* item : group->Items().items) {
            if (auto* typed = dynamic_cast<T*>(item)) {
                typed->SetGroupPath(path.c_str());
                list.Append(typed);
            }
        }
        if (TVX_TreeGroup* child = group->GetChild()) TVX_CollectTreeItems(child, path, list);
        path.resize(saved);
    }
}

// A new plain group named "New Folder" (language text 1325), the last child
// of `root` (row -1) or of the group shown at `row` of the manager list
// (`root` when there is none). Null without a root.
TVX_TreeGroup* TVX_NewGroupAtRow(TVX_TreeGroup* root, int row);
