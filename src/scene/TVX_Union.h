#pragma once
// Unions and item trees shared by morphs and selections.
//
// TVX_Union<T>: an object-level item that names, by id, the per-mesh items
// (morphs or selection sets) that belong together across the meshes of an
// object. It never owns them; an id whose item is gone is dropped when the
// list is validated. Renaming or locking a union renames or locks its items.
//
// TVX_UnionGroup<T>: a tree group of unions of type T (the managers' trees).
//
// TVX_ItemTree<Self, Base>: a tree group class that reads its items from
// nested blocks of one key ("morph", "selection") and makes sub-groups of its
// own class. Items are added to the group before they read their block, so
// an error while reading leaves nothing unowned.
//
// Threads: GUI thread only.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/KZMList.h"
#include "core/KZMString.h"
#include "core/TKZMThingy.h"
#include "core/TVX_Thingy.h"
#include "mesh/TVX_TreeGroup.h"
#include "scene/TVX_LanguageFormat.h"

template <class T>
class TVX_Union : public virtual TVX_Thingy {
public:
    TVX_Union() = default;
    ~TVX_Union() override = default;

    // Drops the ids that no longer resolve to a T; the others keep their order.
    void ValidateItems()
    {
        if (itemIDs.IsEmpty()) return;
        std::vector<uint32_t> kept;
        TVX_Queue<uint32_t> queue = itemIDs.GetParsingQueue();
        while (!queue.IsEmpty()) {
            if (GetThingyFromID<T>(queue.Front())) kept.push_back(queue.Front());
            queue++;
        }
        if (static_cast<int>(kept.size()) == itemIDs.Count()) return;
        itemIDs.Clear();
        for (uint32_t id : kept) itemIDs.Append(id);
    }
    int GetItemCount()
    {
        ValidateItems();
        return itemIDs.Count();
    }
    // Null outside the list or for an item that is gone (no validation).
    T* GetItem(int i) const
    {
        if (i < 0 || i >= itemIDs.Count()) return nullptr;
        return GetThingyFromID<T>(itemIDs[i]);
    }
    // Names the union (with the item's own character replacements), then
    // gives every resolvable item the union's resulting name.
    void SetName(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        if (!format) return;
        va_list args;
        va_start(args, format);
        const std::string name = TVX_FormatName(format, args);
        va_end(args);
        TVX_Thingy::SetName("%s", name.c_str());
        for (int i = 0; i < itemIDs.Count(); ++i)
            if (T* item = GetItem(i)) item->SetName("%s", GetName());
    }
    // Passes the flag to every resolvable item; the union keeps none.
    void SetReadOnly(bool value) override
    {
        for (int i = 0; i < itemIDs.Count(); ++i)
            if (T* item = GetItem(i)) item->TVX_Thingy::SetReadOnly(value);
    }
    // True when any resolvable item is read-only (the concrete unions answer false).
    bool IsReadOnly() const override
    {
        for (int i = 0; i < itemIDs.Count(); ++i)
            if (T* item = GetItem(i); item && item->IsReadOnly()) return true;
        return false;
    }
    // Appends the item's id unless it is null or already listed.
    void AddItem(T* item)
    {
        ValidateItems();
        if (!item || itemIDs.Contains(item->GetID())) return;
        itemIDs.Append(item->GetID());
    }
    // Keeps the items named like the union (ignoring case).
    void PurgeItemsOfDifferentName()
    {
        ValidateItems();
        std::vector<uint32_t> kept;
        for (int i = 0; i < itemIDs.Count(); ++i)
            if (T* item = GetItem(i); item && KZMstrcmpi(item->GetName(), GetName()) == 0) kept.push_back(itemIDs[i]);
        if (static_cast<int>(kept.size()) == itemIDs.Count()) return;
        itemIDs.Clear();
        for (uint32_t id : kept) itemIDs.Append(id);
    }

    KZMList<uint32_t> itemIDs;    // ids of the per-mesh items, in insertion order
    bool CanDeleteItems = false;  // set by the selection manager around bulk deletions
};

template <class T>
class TVX_UnionGroup : public TVX_TopTreeGroup {
public:
    // Sets CanDeleteItems of every union in `group`, its sub-groups and its following siblings.
    static void SetUnionsCanDeleteItems(TVX_TreeGroup* group, bool flag)
    {
        if (!group) return;
        TVX_TreeGroup::Traverse(
            group, 0,
            [flag](TVX_TreeGroup* g, int, void*) {
                for (TVX_Thingy* item : g->Items().items)
                    if (auto* u = dynamic_cast<T*>(item)) u->CanDeleteItems = flag;
                return true;
            },
            nullptr, false);
    }
};

template <class Self, class Base>
class TVX_ItemTree : public Base {
public:
    // A new group of this class named `value`, appended as the last child, reads its block.
    bool LoadSubGroup(FILE* file, const char*, const char* value) override
    {
        if (!TVX_Thingy::MayReadNestedBlock(file)) return true;
        auto* group = new Self();
        group->SetName("%s", value ? value : "");
        this->LinkChild(group);
        TVX_TreeGroup::ReadSubGroup(file, group);
        return true;
    }
    // The tree group's keys, then the item key: a new item reads its block.
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override
    {
        if (!TVX_TreeGroup::LoadFromStream_Text_ConsiderCommand(file, key, value)) return false;
        if (!key || KZMstrcmpi(key, ItemKey()) != 0 || !TVX_Thingy::MayReadNestedBlock(file)) return true;
        TVX_Thingy* item = NewItem();
        this->AddItem(item);
        item->LoadFromStream_Text(file);
        return true;
    }

protected:
    virtual const char* ItemKey() const = 0;
    virtual TVX_Thingy* NewItem() = 0;
};
