/*
 * Keeps items in nested groups, saves and loads them as nested text blocks, and applies click
 * selection to them. Nearly all work is a recursive walk that loops over siblings and recurses
 * into the first child, so the stack grows with depth and not with the number of siblings. Two
 * orders are in use: pre-order puts a group's items before its sub-groups, while display order,
 * used for range clicks, puts them after. Highlights live in the items and groups themselves; the
 * root adds only the anchor id. Since groups delete what they list, code that hands items to a
 * caller must empty the lists before deleting a group.
 */
#include "mesh/TVX_TreeGroup.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TVX_Text_IO.h"

namespace {

constexpr int kNewFolderText = 1325;

// Every group of `first`'s sibling chain and their descendants, pre-order.
template <class Visit>
void ForEachGroup(TVX_TreeGroup* first, Visit&& visit)
{
    // The next sibling is read after the visit and the descent, so a visitor must not delete or
    // unlink the group it is given.
    for (TVX_TreeGroup* group = first; group; group = group->GetNext()) {
        visit(group);
        ForEachGroup(group->GetChild(), visit);
    }
}

void SetHighlight(TVX_Thingy* thing, bool value)
{
    if (thing) thing->SetMultiSelected(value);
}

bool IsHighlighted(const TVX_Thingy* thing) { return thing && thing->MultiSelected(); }

// The group or item of that id in `first`, its items, its sub-groups, then its
// following siblings, recursively.
TVX_Thingy* FindInChain(TVX_TreeGroup* first, uint32_t id)
{
    // FindFromID does not look at the siblings of its start group, so the chain is stepped through
    // here.
    for (TVX_TreeGroup* group = first; group; group = group->GetNext()) {
        if (TVX_Thingy* found = TVX_TreeGroup::FindFromID(group, id, true, true)) return found;
    }
    return nullptr;
}

// Numbers groups and items in display order: a group, its sub-groups'
// subtrees, then its own items, then its next sibling.
template <class Visit>
void ForEachInDisplayOrder(TVX_TreeGroup* first, int& position, Visit&& visit)
{
    // The position is passed by reference so that numbering runs on through the recursion. A root
    // holding item r and a sub-group A with item a gives root 0, A 1, a 2, r 3. Null items use up
    // a number too.
    for (TVX_TreeGroup* group = first; group; group = group->GetNext()) {
        visit(static_cast<TVX_Thingy*>(group), position++);
        ForEachInDisplayOrder(group->GetChild(), position, visit);
        for (TVX_Thingy* item : group->Items().items) visit(item, position++);
    }
}

int DisplayPosition(TVX_TreeGroup* root, uint32_t id)
{
    int found = -1;
    int position = 0;
    ForEachInDisplayOrder(root, position, [&](TVX_Thingy* thing, int at) {
        // The first match is kept, and the walk still runs to its end because the visitor cannot
        // stop it. An id that is not found leaves -1.
        if (found < 0 && thing && thing->GetID() == id) found = at;
    });
    return found;
}

// Deletes the highlighted items of one group, keeping the others in order.
void DeleteHighlightedItemsOf(TVX_TreeGroup* group)
{
    // The list is rebuilt before anything is deleted, so it holds no pointer to a dying item while
    // destructors run. Null entries count as not highlighted and are kept.
    KZMList<TVX_Thingy*>& items = group->Items();
    std::vector<TVX_Thingy*> kept;
    std::vector<TVX_Thingy*> doomed;
    for (TVX_Thingy* item : items.items) (IsHighlighted(item) ? doomed : kept).push_back(item);
    if (doomed.empty()) return;
    items.Clear();
    for (TVX_Thingy* item : kept) items.Append(item);
    for (TVX_Thingy* item : doomed) delete item;
}

void DeleteSelectedInChain(TVX_TreeGroup* first)
{
    TVX_TreeGroup* group = first;
    while (group) {
        TVX_TreeGroup* next = group->GetNext();  // taken before the group may go
        // A highlighted group goes with everything below it, highlighted or not. The parent test
        // spares a root, whose contents are then handled by the other branch.
        if (group->GetParent() && group->MultiSelected()) {
            group->Unlink();
            group->Empty();
            delete group;
        } else {
            DeleteHighlightedItemsOf(group);
            DeleteSelectedInChain(group->GetChild());
        }
        group = next;
    }
}

}  // namespace

// --- TVX_TreeGroup ---

TVX_TreeGroup::TVX_TreeGroup() { SetName("%s", Lang.GetText(kNewFolderText)); }

TVX_TreeGroup::~TVX_TreeGroup()
{
    // The group must be the sole owner at this point; items meant to survive have to be taken out
    // of the list first.
    for (TVX_Thingy* item : items.items) delete item;
    items.Clear();
    // The tree node's destructor then deletes the sub-groups.
}

TVX_Thingy* TVX_TreeGroup::GetOwner()
{
    // The owner set on a sub-group is ignored, as just the root's is read.
    return GetTopNode<TVX_TreeGroup>()->owner;
}

void TVX_TreeGroup::SetBlockName(const char* name)
{
    blockName = name ? name : "";
    if (blockName.size() > TVX_TreeGroup_MaxBlockName) blockName.resize(TVX_TreeGroup_MaxBlockName);
}

void TVX_TreeGroup::ClearItem(TVX_Thingy* item)
{
    // The cursor is reset in each group visited, including those that did not hold the item.
    items.Remove(item);
    items.cursorIndex = -1;
    ForEachGroup(GetChild(), [&](TVX_TreeGroup* group) {
        group->items.Remove(item);
        group->items.cursorIndex = -1;
    });
}

void TVX_TreeGroup::ClearAllItemsInTree()
{
    items.Clear();
    ForEachGroup(GetChild(), [](TVX_TreeGroup* group) { group->items.Clear(); });
}

void TVX_TreeGroup::Empty()
{
    // The qualified call reaches the base version, which removes the sub-groups; without the
    // qualifier this would call itself without end.
    TKZMTreeNode::Empty();
    // Deletion runs over a copy, so the group's own list is already empty when the item
    // destructors run.
    std::vector<TVX_Thingy*> doomed = items.items;
    items.Clear();
    for (TVX_Thingy* item : doomed) delete item;
}

KZMList<TVX_Thingy*> TVX_TreeGroup::CollectItems(bool highlightedOnly)
{
    KZMList<TVX_Thingy*> list;
    for (TVX_TreeGroup* group = this; group; group = group->GetNext()) {
        for (TVX_Thingy* item : group->items.items)
            if (item && (!highlightedOnly || item->MultiSelected())) list.Append(item);
        if (TVX_TreeGroup* child = group->GetChild()) {
            // The call on the first child also covers that child's siblings through the loop
            // above, so the other children need no call of their own.
            KZMList<TVX_Thingy*> below = child->CollectItems(highlightedOnly);
            for (TVX_Thingy* item : below.items) list.Append(item);
        }
    }
    return list;
}

KZMList<TVX_Thingy*> TVX_TreeGroup::GetPreOrderList(bool includeGroups, bool includeItems, bool highlightedOnly)
{
    KZMList<TVX_Thingy*> list;
    // A group that is not highlighted is left out itself, but its items are still examined, so
    // highlighted items inside it are found.
    ForEachGroup(this, [&](TVX_TreeGroup* group) {
        if (includeGroups && (!highlightedOnly || group->MultiSelected())) list.Append(group);
        if (!includeItems) return;
        for (TVX_Thingy* item : group->items.items)
            if (item && (!highlightedOnly || item->MultiSelected())) list.Append(item);
    });
    return list;
}

TVX_Thingy* TVX_TreeGroup::FindFromID(TVX_TreeGroup* group, uint32_t id, bool searchItems, bool matchGroups)
{
    if (!group) return nullptr;
    // The first hit in pre-order wins if an id occurs twice, and a group is matched before its own
    // items.
    if (matchGroups && group->GetID() == id) return group;
    if (searchItems) {
        for (TVX_Thingy* item : group->items.items)
            if (item && item->GetID() == id) return item;
    }
    for (TVX_TreeGroup* child = group->GetChild(); child; child = child->GetNext())
        if (TVX_Thingy* found = FindFromID(child, id, searchItems, matchGroups)) return found;
    return nullptr;
}

// --- Walking ---

bool TVX_TreeGroup::Traverse(TVX_TreeGroup* group, int depth, const TVX_TreeGroupVisitor& visitor, void* userData,
                             bool visitAfterChildren)
{
    for (; group; group = group->GetNext()) {
        if (!visitAfterChildren && !visitor(group, depth, userData)) return false;
        // With visitAfterChildren, a false from below returns before the parent is visited, so a
        // parent sees only fully walked subtrees.
        if (TVX_TreeGroup* child = group->GetChild())
            if (!Traverse(child, depth + 1, visitor, userData, visitAfterChildren)) return false;
        if (visitAfterChildren && !visitor(group, depth, userData)) return false;
    }
    return true;
}

bool TVX_TreeGroup::Traverse2(TVX_TreeGroup* group, int depth, const TVX_TreeGroupVisitor& visitor, void* userData)
{
    for (; group; group = group->GetNext()) {
        // A false moves on to the next sibling, so the result is true whatever the visitor
        // answers.
        if (!visitor(group, depth, userData)) continue;
        if (TVX_TreeGroup* child = group->GetChild())
            if (!Traverse2(child, depth + 1, visitor, userData)) return false;
    }
    return true;
}

void TVX_TreeGroup::AssignParentTreeIndices(TVX_TreeGroup* group)
{
    int32_t counter = 0;
    ForEachGroup(group, [&](TVX_TreeGroup* g) {
        // Pre-order guarantees that a parent has its number before its children read it. A root
        // with sub-groups A and B, where A holds C, gives root 0, A 1, C 2, B 3, and C gets parent
        // index 1.
        g->treeIndex = counter++;
        TVX_TreeGroup* parent = g->GetParent();
        g->parentTreeIndex = parent ? parent->treeIndex : -1;
    });
}

bool TVX_TreeGroup::SaveGroupTreeToFile(TVX_TreeGroup* group, const TVX_TreeGroupVisitor& visitor, void* userData)
{
    // Numbering comes first so that the visitor can rely on both indices of each group it
    // receives.
    AssignParentTreeIndices(group);
    return Traverse(group, 0, visitor, userData, false);
}

void TVX_TreeGroup::ClearHighlightedItems(TVX_TreeGroup* group)
{
    if (!group) return;
    auto clear = [](TVX_TreeGroup* g) {
        std::vector<TVX_Thingy*> kept;
        for (TVX_Thingy* item : g->items.items)
            if (!IsHighlighted(item)) kept.push_back(item);
        // An unchanged list is left alone. Removed items keep their highlight and are no longer
        // owned here, so the caller must already hold them.
        if (kept.size() == g->items.items.size()) return;
        g->items.Clear();
        for (TVX_Thingy* item : kept) g->items.Append(item);
    };
    clear(group);
    // Starting from the child keeps the siblings of the given group out of the change.
    ForEachGroup(group->GetChild(), clear);
}

bool TVX_TreeGroup::PopStringFromDottedName(std::string& first, std::string& rest)
{
    // Repeated calls on "a.b.c" give "a", then "b", both true, then "c" with false. The last call
    // leaves "c" in rest, so a loop must stop on the result and not on an empty rest.
    size_t dot = rest.find('.');
    if (dot == std::string::npos) {
        first = rest;
        return false;
    }
    first = rest.substr(0, dot);
    rest.erase(0, dot + 1);
    return true;
}

// --- Text ---

bool TVX_TreeGroup::SaveToStream_Text(FILE* file, bool)
{
    // Siblings in a loop rather than each writing the next, so a long row of
    // groups cannot run the stack out.
    for (TVX_TreeGroup* group = this; group; group = group->GetNext())
        if (!group->SaveOwnBlock(file)) return false;
    return true;
}

bool TVX_TreeGroup::SaveOwnBlock(FILE* file)
{
    // Reporting success lets SaveToStream_Text go on with the next sibling. Sub-groups are written
    // from inside this method, so they are skipped along with their parent.
    if (hidden) return true;
    const bool isRoot = GetParent() == nullptr;
    TStartTextFileBlock block(isRoot ? blockName.c_str() : "group", isRoot ? "" : GetName(), file, true);
    if (!isRoot && !SaveBasicStuff_Text(file)) return false;
    TVX_WriteKeyInt(file, "Hidden", hidden ? 1 : 0);
    fputc('\n', file);
    for (TVX_Thingy* item : items.items)
        if (item) item->SaveToStream_Text(file, true);
    // One call on the first child is enough, since SaveToStream_Text loops over its siblings. It
    // runs while the block object is alive, which nests the sub-groups in this block.
    if (TVX_TreeGroup* child = GetChild()) child->SaveToStream_Text(file, true);
    return true;
}

bool TVX_TreeGroup::LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value)
{
    if (!key) return false;
    // Taken but not used: hidden groups are never written, so a file that
    // hides a group (say the whole object tree) could only have every later
    // save drop what the group holds. What is read is always shown.
    if (strcmp(key, "Hidden") == 0) return true;
    // The virtual call lets a specialised tree create sub-groups of its own class.
    if (KZMstrcmpi(key, "group") == 0) return LoadSubGroup(file, key, value);
    return true;
}

bool TVX_TreeGroup::LoadSubGroup(FILE* file, const char*, const char* value)
{
    if (!MayReadNestedBlock(file)) return true;
    auto* group = new TVX_TreeGroup();
    // The name comes from the file, so it is passed as an argument; used as the format itself, a
    // percent sign in it would be interpreted.
    group->SetName("%s", value ? value : "");
    // Linking precedes reading because ReadSubGroup expects a linked group and unlinks it again on
    // failure.
    LinkChild(group);
    ReadSubGroup(file, group);
    return true;
}

void TVX_TreeGroup::ReadSubGroup(FILE* file, TVX_TreeGroup* group)
{
    if (group->LoadFromStream_Text(file)) return;
    group->Unlink();
    delete group;
}

// --- TVX_TopTreeGroup ---

uint32_t TVX_TopTreeGroup::GetSelectedItemID()
{
    // This getter also writes: an anchor that is gone or was toggled off is reset to 0, after
    // which the next range or toggle click sets a new anchor.
    TVX_Thingy* anchor = GetThingyFromID<TVX_Thingy>(selectedItemID);
    if (!anchor || !anchor->MultiSelected()) selectedItemID = 0;
    return selectedItemID;
}

void TVX_TopTreeGroup::UnhighlightItems()
{
    selectedItemID = 0;
    int position = 0;
    ForEachInDisplayOrder(this, position, [](TVX_Thingy* thing, int) { SetHighlight(thing, false); });
}

void TVX_TopTreeGroup::UnhighlightMultiItemsOnly()
{
    int position = 0;
    ForEachInDisplayOrder(this, position, [&](TVX_Thingy* thing, int) {
        if (!thing) return;
        // Groups are cleared even when one is the anchor. The anchor id itself stays, but
        // GetSelectedItemID drops it on its next call because the group is no longer highlighted.
        bool isGroup = dynamic_cast<TVX_TreeGroup*>(thing) != nullptr;
        if (isGroup || thing->GetID() != selectedItemID) thing->SetMultiSelected(false);
    });
}

void TVX_TopTreeGroup::SelectItem(uint32_t id, bool range, bool toggle)
{
    const bool plain = !range && !toggle;
    // Clearing comes before the lookup, so a plain click on an unknown id still empties the
    // selection.
    if (plain) UnhighlightItems();
    TVX_Thingy* clicked = FindInChain(this, id);
    if (!clicked) return;
    // Without an anchor, a range or toggle click sets one but leaves existing highlights in place.
    if (plain || selectedItemID == 0) {
        selectedItemID = id;
        clicked->SetMultiSelected(true);
        return;
    }
    // Range wins when both flags are set. With the anchor at position 5 and a click at 2,
    // positions 2 to 5 are highlighted and the rest cleared; the anchor stays, so the next range
    // click pivots on the same spot.
    if (range) {
        int anchorAt = DisplayPosition(this, selectedItemID);
        int clickedAt = DisplayPosition(this, id);
        // An anchor that is no longer in the tree leaves the highlights as they are.
        if (anchorAt < 0 || clickedAt < 0) return;
        const int low = std::min(anchorAt, clickedAt), high = std::max(anchorAt, clickedAt);
        int position = 0;
        ForEachInDisplayOrder(this, position,
                              [&](TVX_Thingy* thing, int at) { SetHighlight(thing, at >= low && at <= high); });
        return;
    }
    // The anchor does not follow a toggle, even when the toggle switches the anchor's own
    // highlight off.
    clicked->SetMultiSelected(!clicked->MultiSelected());
}

int TVX_TopTreeGroup::GetSelectedCount(bool countItems, bool countGroups)
{
    int count = 0;
    ForEachGroup(this, [&](TVX_TreeGroup* group) {
        if (countGroups && group->MultiSelected()) ++count;
        if (!countItems) return;
        for (TVX_Thingy* item : group->Items().items)
            if (IsHighlighted(item)) ++count;
    });
    return count;
}

void TVX_TopTreeGroup::DeleteSelectedItems()
{
    DeleteSelectedInChain(this);
    // The anchor may have been among the deleted items, so its id is dropped in any case.
    selectedItemID = 0;
}

void TVX_TopTreeGroup::DeleteAllHighlightedGroupsAndReturnItems(TVX_TreeGroup* group, KZMList<TVX_Thingy*>& list)
{
    if (!group) return;
    if (group->GetParent() && group->MultiSelected()) {
        // This group's subtree only: its items, then its sub-groups' in pre-order.
        for (TVX_Thingy* item : group->Items().items) list.Append(item);
        ForEachGroup(group->GetChild(), [&](TVX_TreeGroup* g) {
            for (TVX_Thingy* item : g->Items().items) list.Append(item);
        });
        group->Unlink();
        // The lists are emptied before the delete, because the destructors of this group and its
        // sub-groups would otherwise delete the items just handed to the caller.
        group->ClearAllItemsInTree();
        delete group;
        return;
    }
    // These items remain listed in their group, so a caller that wants to own them must take them
    // out, for example with ClearHighlightedItems.
    for (TVX_Thingy* item : group->Items().items)
        if (IsHighlighted(item)) list.Append(item);
    TVX_TreeGroup* child = group->GetChild();
    while (child) {
        TVX_TreeGroup* next = child->GetNext();  // taken before the child may go
        DeleteAllHighlightedGroupsAndReturnItems(child, list);
        child = next;
    }
}
