#pragma once
// Tree groups: the named, nesting folders that hold the scene items of one
// kind (morphs, selections, objects, unions, map layers, materials, polygon
// groups, presets, brush images). Every list the user sees as a tree is a
// TVX_TopTreeGroup (the root) with TVX_TreeGroup sub-groups.
//
// Ownership: a group owns the items in its item list and its sub-groups.
// Deleting a group deletes its items (through their virtual destructors) and
// then its sub-groups. Lists and queues handed out hold pointers the groups
// keep owning. `owner` is a back link, never owned.
//
// Text: a tree writes itself as one block named by the root's block name,
// holding nested "group" blocks; hidden groups are not written, and the
// "Hidden" key every block carries is not read back. Classes that
// specialise a tree for one kind of item override LoadSubGroup (to make
// sub-groups of their own class) and LoadFromStream_Text_ConsiderCommand (to
// read their item blocks) and set the block name.
//
// Threads: the GUI thread only; no locks.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "core/KZMList.h"
#include "core/TKZMTreeNode.h"
#include "core/TVX_Thingy.h"

class TVX_TreeGroup;

// Visitor of Traverse and Traverse2: the group, its depth below the start and
// the caller's pointer. False stops (Traverse) or prunes (Traverse2) the walk.
using TVX_TreeGroupVisitor = std::function<bool(TVX_TreeGroup* group, int depth, void* userData)>;

// Longest block name kept (characters).
inline constexpr size_t TVX_TreeGroup_MaxBlockName = 255;

class TVX_TreeGroup : public TKZMTreeNode, public virtual TVX_Thingy {
public:
    // An empty group named "New Folder" (language text 1325).
    TVX_TreeGroup();
    // Deletes the items, then the sub-groups; unlinks the group from its tree.
    ~TVX_TreeGroup() override;

    // --- Navigation (null where there is no such group) ---
    TVX_TreeGroup* GetChild() const { return Group(TKZMTreeNode::GetChild()); }
    TVX_TreeGroup* GetNext() const { return Group(TKZMTreeNode::GetNext()); }
    TVX_TreeGroup* GetPrev() const { return Group(TKZMTreeNode::GetPrev()); }
    TVX_TreeGroup* GetParent() const { return Group(TKZMTreeNode::GetParent()); }
    // The n-th group in depth-first order from this group and its following siblings.
    TVX_TreeGroup* GetItem(int n) { return Group(TKZMTreeNode::GetItem(n)); }
    // The root of this group's tree as a T; null when the root is of another class.
    template <class T>
    T* GetTopNode()
    {
        TVX_TreeGroup* root = this;
        while (TVX_TreeGroup* parent = root->GetParent()) root = parent;
        return dynamic_cast<T*>(root);
    }

    // --- Owner and flags ---
    void SetOwner(TVX_Thingy* item) { owner = item; }
    // The root's owner.
    TVX_Thingy* GetOwner();
    bool CanSave() const { return !hidden; }
    bool IsHidden() const { return hidden; }
    void SetHidden(bool value) { hidden = value; }
    const char* GetBlockName() const { return blockName.c_str(); }
    // Cut at TVX_TreeGroup_MaxBlockName characters; null gives an empty name.
    void SetBlockName(const char* name);
    int32_t GetTreeIndex() const { return treeIndex; }
    int32_t GetParentTreeIndex() const { return parentTreeIndex; }

    // --- Items ---
    // The items directly in this group, in display order. The group owns them.
    KZMList<TVX_Thingy*>& Items() { return items; }
    const KZMList<TVX_Thingy*>& Items() const { return items; }
    // Appends the item; the group owns it from then on. No duplicate check.
    void AddItem(TVX_Thingy* item) { items.Append(item); }
    // Removes the first occurrence of the item from this group and from every
    // descendant, without deleting it (the caller owns it again).
    void ClearItem(TVX_Thingy* item);
    // Empties the item lists of this group and its descendants without deleting the items.
    void ClearAllItemsInTree();
    // Deletes the sub-groups, then this group's items.
    void Empty();

    // Every item that is a T in this group, its descendants and its following
    // siblings: a group's items, then its first sub-group's subtree (with that
    // sub-group's siblings), then the next sibling. Bit 0 of `flags`: only
    // highlighted items.
    template <class T>
    TVX_Queue<T> GetItemQueue(unsigned flags)
    {
        TVX_Queue<T> queue;
        for (TVX_Thingy* item : CollectItems((flags & 1u) != 0).items)
            if (auto typed = dynamic_cast<T>(item)) queue.Push(typed);
        return queue;
    }
    // This group (with `includeGroups`), then its items (with `includeItems`),
    // then its first sub-group's subtree, then its next sibling's subtree;
    // only highlighted groups and items with `highlightedOnly`.
    KZMList<TVX_Thingy*> GetPreOrderList(bool includeGroups, bool includeItems, bool highlightedOnly);
    // Depth-first from `group` (not its siblings): the group itself when
    // `matchGroups`, its items when `searchItems`, then each sub-group. Null when
    // nothing has the id.
    static TVX_Thingy* FindFromID(TVX_TreeGroup* group, uint32_t id, bool searchItems, bool matchGroups);

    // --- Walking ---
    // For `group` and each following sibling: the visitor (before the
    // sub-groups, or after them with `visitAfterChildren`), then the first
    // sub-group's walk at depth + 1. A false from the visitor or a nested walk
    // ends the whole walk with false; true when it ran to the end.
    static bool Traverse(TVX_TreeGroup* group, int depth, const TVX_TreeGroupVisitor& visitor, void* userData,
                         bool visitAfterChildren);
    // The same walk, visitor first, where a false only skips that group's sub-groups.
    static bool Traverse2(TVX_TreeGroup* group, int depth, const TVX_TreeGroupVisitor& visitor, void* userData);
    // Numbers the groups in pre-order from 0 (the tree index; a root's parent
    // index is -1), then runs Traverse(group, 0, visitor, userData, false).
    static bool SaveGroupTreeToFile(TVX_TreeGroup* group, const TVX_TreeGroupVisitor& visitor, void* userData);
    static void AssignParentTreeIndices(TVX_TreeGroup* group);
    // Removes the highlighted items from the item lists of `group` and its
    // descendants without deleting them.
    static void ClearHighlightedItems(TVX_TreeGroup* group);
    // Moves the text before the first "." of `rest` into `first` and drops it
    // and the dot from `rest` (true); without a dot all of `rest` goes to
    // `first` and `rest` is left as it was (false).
    static bool PopStringFromDottedName(std::string& first, std::string& rest);

    // --- Text ---
    // Writes this group's block and then its following siblings' (a hidden
    // group and all it holds are left out). A root's block is named by its
    // block name with an empty value, a sub-group's is "group" with the
    // group's name. `flag` is not consulted. False only when the basic keys of
    // a sub-group could not be written (later siblings are then not written).
    bool SaveToStream_Text(FILE* file, bool flag) override;
    // Makes a sub-group named `value` at the end of this group's sub-groups and
    // reads its block; a block that fails to read (nested too deep, see
    // TVX_Thingy::LoadFromStream_Text) leaves no group behind. Specialised
    // trees make sub-groups of their own class.
    virtual bool LoadSubGroup(FILE* file, const char* key, const char* value);
    // "group" (any case): LoadSubGroup. Any other key is taken and ignored
    // (true), "Hidden" among them: only the program hides a group, never a
    // file, since a hidden group is not written back.
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override;

protected:
    // Writes this group's own block (without its siblings); the loop of
    // SaveToStream_Text calls it for every sibling in turn.
    virtual bool SaveOwnBlock(FILE* file);
    // Reads the block of `group`, a new sub-group already linked below this
    // one; when the read fails the group is unlinked and deleted.
    static void ReadSubGroup(FILE* file, TVX_TreeGroup* group);
    static TVX_TreeGroup* Group(TKZMTreeNode* node) { return dynamic_cast<TVX_TreeGroup*>(node); }
    // The items of this group, its descendants and following siblings, in GetItemQueue order.
    KZMList<TVX_Thingy*> CollectItems(bool highlightedOnly);

    TVX_Thingy* owner = nullptr;        // the scene item the tree belongs to (root only); not owned
    bool hidden = false;                // a hidden group and all it holds are not saved
    int32_t treeIndex = -1;             // pre-order number of the group, set by AssignParentTreeIndices
    int32_t parentTreeIndex = -1;       // the parent's tree index; -1 for a root
    std::string blockName = "Unlabeled_group";  // block a root is written under
    KZMList<TVX_Thingy*> items;         // owned, in display order
};

// The root of an item tree: also remembers the anchor of range clicks and
// applies the click rules to the items' highlight flags.
class TVX_TopTreeGroup : public TVX_TreeGroup {
public:
    TVX_TopTreeGroup() = default;
    ~TVX_TopTreeGroup() override = default;

    // Sets the anchor without touching highlights.
    void SetSelectedItemIDManually(uint32_t id) { selectedItemID = id; }
    // The anchor while an item of that id exists and is highlighted; otherwise
    // the anchor is cleared and 0 returned.
    uint32_t GetSelectedItemID();
    // The click rule on the group or item `id`: a plain click highlights only
    // it and makes it the anchor; `range` highlights everything between the
    // anchor and it in display order (a group, its sub-groups' subtrees, then
    // its own items); `toggle` flips its highlight. An id not in the tree
    // changes nothing beyond the clearing of a plain click.
    void SelectItem(uint32_t id, bool range, bool toggle);
    // Highlighted items (with `countItems`) plus highlighted groups (with
    // `countGroups`) in the whole tree, this root included.
    int GetSelectedCount(bool countItems, bool countGroups);
    // Clears the anchor and every highlight.
    void UnhighlightItems();
    // Clears every highlight except the anchor item's.
    void UnhighlightMultiItemsOnly();
    // Deletes the highlighted items and highlighted sub-groups (with all they
    // hold) and clears the anchor. The root itself is never deleted.
    void DeleteSelectedItems();
    // Over `group` and its sub-groups: a highlighted group with a parent hands
    // every item of its subtree to `list` (groups in pre-order, items in
    // order), and is deleted without them: the caller owns those items now.
    // In other groups the highlighted items are appended to `list` and stay
    // in (and owned by) their group. A root is never deleted.
    static void DeleteAllHighlightedGroupsAndReturnItems(TVX_TreeGroup* group, KZMList<TVX_Thingy*>& list);

protected:
    uint32_t selectedItemID = 0;  // the anchor: the item clicked last without a modifier; 0 = none
};
