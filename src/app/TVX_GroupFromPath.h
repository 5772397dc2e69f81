#pragma once
// The path look-up that keeps the folders of the per-mesh trees (selections,
// morphs) in step with the folders of the managers' union trees.
//
// A path is a group path (TVX_Thingy::GetGroupPath): the names of the
// enclosing groups, each followed by ':'. Its first component (the root's own
// name) is skipped; each further component names a child group, the first
// whose name equals it ignoring case (an empty component stays where it is).
// A missing child is created as the last child (a new T named after the
// component) when `create`, else the answer is null. A null path, or one with
// no second ':' after its first character, gives the root.
//
// Threads: the GUI thread.

#include <cstring>
#include <string>

#include "core/KZMString.h"
#include "mesh/TVX_TreeGroup.h"

template <class T>
T* GetGroupFromPath(T* root, const char* path, bool create)
{
    if (!root || !path || !*path) return root;
    const char* colon = std::strchr(path + 1, ':');
    if (!colon || !std::strchr(colon + 1, ':')) return root;
    TVX_TreeGroup* group = root;
    const char* component = colon + 1;
    while (*component) {
        const char* end = std::strchr(component, ':');
        const std::string name(component, end ? static_cast<size_t>(end - component) : std::strlen(component));
        if (!name.empty()) {
            TVX_TreeGroup* child = group->GetChild();
            while (child && KZMstrcmpi(child->GetName(), name.c_str()) != 0) child = child->GetNext();
            if (!child) {
                if (!create) return nullptr;
                child = new T();
                child->SetName("%s", name.c_str());
                group->LinkChild(child);
            }
            group = child;
        }
        if (!end) break;
        component = end + 1;
    }
    return dynamic_cast<T*>(group);
}
