/*
 * Builds small trees of named groups and items and checks what the tree does with them: who
 * deletes what, the order of lists and walks, the click rule for highlighting, deletion of
 * highlighted things, and the text block a tree is saved to and read from. Most cases start from
 * the Tree fixture, whose six items and three sub-groups are attached by the NewItem and NewGroup
 * helpers. Saving goes through Save, which compares bytes in memory, and reading through
 * ItemReading, which teaches a tree to turn "item" blocks into items. Two globals are shared
 * between tests, the count of destroyed items and the writer's indent, so each must be reset
 * before a test relies on it.
 */
#include "mesh/TVX_TreeGroup.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/KZMString.h"
#include "core/TOS.h"
#include "core/TVX_Text_IO.h"
#include "support/MemoryFile.h"

namespace {

// Raised by each Item destructor, wherever the item lives. A fixture's tree is destroyed after its
// test body has ended, and that raises the count too, so a test must start from an explicit reset
// and not from what the previous test left.
int deletedItems = 0;

// A scene item that writes an "item" block with its basic keys.
struct Item : TVX_Thingy {
    // The name goes in as an argument of "%s" because SetName takes a format; a percent sign in
    // the name itself would otherwise be read as a conversion.
    explicit Item(const char* name) { SetName("%s", name); }
    ~Item() override { ++deletedItems; }
    bool SaveToStream_Text(FILE* file, bool) override
    {
        // The block is a scope object: the header and opening brace come first, the basic keys are
        // written by the return expression, and the closing brace follows when the object is
        // destroyed on leaving the function.
        TStartTextFileBlock block("item", GetName(), file, true);
        return SaveBasicStuff_Text(file);
    }
};
// Adds nothing but a distinct type, so that a typed item query can be shown to pick by class and
// not just by position.
struct OtherItem : Item {
    using Item::Item;
};

// A specialised tree, as the morph or selection trees are: sub-groups of its
// own kind, and "item" blocks read into items.
template <class Base>
struct ItemReading : Base {
    // Returning true tells the reader that the command has been dealt with, including the block
    // behind it. Other keys go to the TVX_TreeGroup handler, named explicitly because Base is a
    // template parameter and may be the top group.
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override
    {
        if (std::string(key) == "item") {
            // The name is set from the header line before the block is read, so an item whose
            // block holds no Name key still has one: "item Twin" with empty braces gives an item
            // called Twin.
            auto* item = new Item(value);
            item->LoadFromStream_Text(file);
            this->AddItem(item);
            return true;
        }
        return TVX_TreeGroup::LoadFromStream_Text_ConsiderCommand(file, key, value);
    }
    // Creates the sub-group as another ItemReading, so that items are recognised at any depth; a
    // plain TVX_TreeGroup here would not know the "item" blocks inside it.
    bool LoadSubGroup(FILE* file, const char*, const char* value) override
    {
        // When a further nested block may not be read, no group is created, yet the command still
        // counts as handled.
        if (!TVX_Thingy::MayReadNestedBlock(file)) return true;
        auto* group = new ItemReading<TVX_TreeGroup>();
        group->SetName("%s", value);
        // Linked before its contents are read, so the parent already owns the group whatever
        // ReadSubGroup gives back; that result is not looked at here.
        this->LinkChild(group);
        TVX_TreeGroup::ReadSubGroup(file, group);
        return true;
    }
};
using ItemTree = ItemReading<TVX_TopTreeGroup>;

// LinkChild passes ownership to the parent and puts the group after the existing children. The
// returned pointer is only for reaching it, and goes stale once the parent is deleted.
TVX_TreeGroup* NewGroup(TVX_TreeGroup* parent, const char* name)
{
    auto* group = new TVX_TreeGroup();
    group->SetName("%s", name);
    parent->LinkChild(group);
    return group;
}

// The group owns the item from AddItem on. A test that takes it out again with ClearItem has to
// delete it itself.
Item* NewItem(TVX_TreeGroup* group, const char* name)
{
    auto* item = new Item(name);
    group->AddItem(item);
    return item;
}

// Keeps order and duplicates, so comparing the names checks the sequence as well as the contents.
std::vector<std::string> Names(const KZMList<TVX_Thingy*>& list)
{
    std::vector<std::string> names;
    for (TVX_Thingy* thing : list.items) names.push_back(thing->GetName());
    return names;
}

template <class T>
std::vector<std::string> Names(TVX_Queue<T> queue)
{
    std::vector<std::string> names;
    for (auto* thing : queue.elements) names.push_back(thing->GetName());
    return names;
}

// The indent is global to the text writer and is reset so that the captured text starts at column
// 0. Success is expected even when nothing is written, as with a hidden root, which gives an empty
// string and still returns true.
std::string Save(TVX_TreeGroup& tree)
{
    TextFileIndent = 0;
    return CaptureFile([&](FILE* file) { EXPECT_TRUE(tree.SaveToStream_Text(file, false)); });
}

// Reads a tree block the way the project reader does: the header line first.
void Load(TVX_TreeGroup& tree, const std::string& text)
{
    // For "morphs", "{", ... the header reader consumes "morphs", leaving the tree to start at the
    // brace line.
    BytesFile file(text);
    TVX_TextLineReader header;
    header.Read(file.get());
    tree.LoadFromStream_Text(file.get());
}

// Replaces only the digits of ID lines. The pattern matches a single tab before "ID", so deeper
// indentation stays in the text and is still compared.
std::string WithoutIDs(const std::string& text) { return std::regex_replace(text, std::regex("\tID\t[0-9]+\n"), "\tID\t#\n"); }

std::string Tabs(int n) { return std::string(static_cast<size_t>(n), '\t'); }

// The basic keys a group or item writes at the given depth.
std::string BasicKeys(const TVX_Thingy* thing, int depth)
{
    // ReadOnly 0 and Collapsed 1 are the values of a freshly made thing, so this fits only things
    // whose flags a test has left alone. The ID is taken from the live object because ids differ
    // from run to run.
    return Tabs(depth) + "Name\t" + thing->GetName() + "\n" + Tabs(depth) + "ReadOnly\t0\n" + Tabs(depth) +
           "Collapsed\t1\n" + Tabs(depth) + "ID\t" + std::to_string(thing->GetID()) + "\n";
}

// The header and braces stand at the given depth and the keys one tab deeper: depth 1 gives
// "\titem" and "\t\tName".
std::string ItemBlock(const TVX_Thingy* item, int depth)
{
    return Tabs(depth) + "item\t" + item->GetName() + "\n" + Tabs(depth) + "{\n" + BasicKeys(item, depth + 1) +
           Tabs(depth) + "}\n";
}

// root: items i1, i2; sub-groups g1 (items i3, i4; sub-group g2 with i5) and g3 (item i6).
struct Tree : testing::Test {
    // A member, so it is destroyed after each test and deletes whatever is still linked. Items a
    // test has detached are not covered by that, and items a test deletes must be detached first.
    ItemTree root;
    TVX_TreeGroup *g1, *g2, *g3;
    Item *i1, *i2, *i3, *i4, *i5, *i6;

    void SetUp() override
    {
        // Clears what the destruction of an earlier test's tree added to the count.
        deletedItems = 0;
        root.SetName("root");
        i1 = NewItem(&root, "i1");
        i2 = NewItem(&root, "i2");
        g1 = NewGroup(&root, "g1");
        i3 = NewItem(g1, "i3");
        i4 = NewItem(g1, "i4");
        g2 = NewGroup(g1, "g2");
        i5 = NewItem(g2, "i5");
        g3 = NewGroup(&root, "g3");
        i6 = NewItem(g3, "i6");
    }
    // The third flag narrows the list to highlighted things. The result is in pre-order, which
    // differs from the display order that range clicks work in.
    std::vector<std::string> Highlighted() { return Names(root.GetPreOrderList(true, true, true)); }
};

// --- Ownership --------------------------------------------------------------------

TEST(TreeGroupOwnership, GroupsDeleteTheirItemsAndSubGroups)
{
    deletedItems = 0;
    auto* root = new TVX_TopTreeGroup();
    EXPECT_STREQ(root->GetName(), "New Folder");
    EXPECT_STREQ(root->GetBlockName(), "Unlabeled_group");
    EXPECT_EQ(root->GetTreeIndex(), -1);
    EXPECT_EQ(root->GetParentTreeIndex(), -1);
    EXPECT_EQ(root->GetSelectedItemID(), 0u);
    NewItem(root, "a");
    TVX_TreeGroup* sub = NewGroup(root, "sub");
    Item* deep = NewItem(NewGroup(sub, "deeper"), "deep");
    // The ids are read while the objects still exist; afterwards they serve to show that a deleted
    // thing can no longer be looked up.
    const uint32_t deepID = deep->GetID(), subID = sub->GetID();
    TVX_TreeGroup* kept = NewGroup(root, "kept");
    NewItem(kept, "survivor");
    // Unlinking takes the group out of the root's ownership, so deleting the root destroys only
    // "a" and "deep", which makes 2. "survivor" follows with its own group and makes 3.
    kept->Unlink();
    delete root;
    EXPECT_EQ(deletedItems, 2);
    EXPECT_EQ(GetThingyFromID(deepID), nullptr);
    EXPECT_EQ(GetThingyFromID(subID), nullptr);
    // An unlinked group is no longer the old parent's.
    EXPECT_EQ(kept->Items().Count(), 1);
    delete kept;
    EXPECT_EQ(deletedItems, 3);
}

TEST_F(Tree, ClearingHandsItemsBackAndEmptyDeletesThem)
{
    // ClearItem detaches without deleting: the count stays at 0 and the item now belongs to the
    // test, which deletes it below.
    root.ClearItem(i5);  // found in a descendant
    EXPECT_EQ(g2->Items().Count(), 0);
    EXPECT_EQ(deletedItems, 0);
    delete i5;
    // Detaches the items of g1 and of the groups below it, again without deleting them, so i3 and
    // i4 are the test's to delete.
    g1->ClearAllItemsInTree();
    EXPECT_EQ(g1->Items().Count(), 0);
    EXPECT_EQ(root.Items().Count(), 2);  // the root's own items are not g1's
    // Drops i5 from the count, so that the 5 checked below covers just the two deletions by hand
    // and the three made by Empty.
    deletedItems = 0;
    delete i3;
    delete i4;
    root.Empty();
    EXPECT_EQ(deletedItems, 5);  // i3 and i4 by hand, then i6 with its group, then i1 and i2
    EXPECT_EQ(root.GetChild(), nullptr);
    EXPECT_EQ(root.Items().Count(), 0);
}

TEST_F(Tree, NavigationOwnerAndTopNode)
{
    EXPECT_EQ(root.GetChild(), g1);
    EXPECT_EQ(g1->GetNext(), g3);
    EXPECT_EQ(g3->GetPrev(), g1);
    EXPECT_EQ(g2->GetParent(), g1);
    EXPECT_EQ(root.GetParent(), nullptr);
    // Positions count groups only, in pre-order, with the group asked at 0: root 0, g1 1, g2 2, g3
    // 3. Past the end the result is null.
    EXPECT_EQ(root.GetItem(0), &root);
    EXPECT_EQ(root.GetItem(2), g2);
    EXPECT_EQ(root.GetItem(3), g3);
    EXPECT_EQ(root.GetItem(4), nullptr);
    EXPECT_EQ(g2->GetTopNode<TVX_TopTreeGroup>(), &root);
    EXPECT_EQ(g2->GetTopNode<TVX_TreeGroup>(), &root);
    struct OtherRoot : TVX_TopTreeGroup {};
    // The top node is returned only if it is of the requested type; otherwise the result is null,
    // not the nearest ancestor that would fit.
    EXPECT_EQ(g2->GetTopNode<OtherRoot>(), nullptr);
    Item owner("mesh");
    // The owner is a local object here, so the tree may refer to it but must not delete it.
    root.SetOwner(&owner);
    EXPECT_EQ(g2->GetOwner(), &owner);
    g2->SetOwner(nullptr);  // only the root's owner counts
    EXPECT_EQ(g2->GetOwner(), &owner);
}

// --- Queries ----------------------------------------------------------------------

TEST_F(Tree, QueuesAndListsFollowTheirOrders)
{
    EXPECT_EQ(Names(root.GetItemQueue<Item*>(0)), (std::vector<std::string>{"i1", "i2", "i3", "i4", "i5", "i6"}));
    // From a sub-group: its subtree, then its following siblings.
    EXPECT_EQ(Names(g1->GetItemQueue<Item*>(0)), (std::vector<std::string>{"i3", "i4", "i5", "i6"}));
    auto* other = new OtherItem("o");
    g2->AddItem(other);
    EXPECT_EQ(Names(root.GetItemQueue<OtherItem*>(0)), (std::vector<std::string>{"o"}));
    i4->SetMultiSelected(true);
    i6->SetMultiSelected(true);
    g3->SetMultiSelected(true);
    // The argument 1 limits the queue to highlighted items. g3 is highlighted too but is a group,
    // so it does not appear.
    EXPECT_EQ(Names(root.GetItemQueue<Item*>(1)), (std::vector<std::string>{"i4", "i6"}));

    // Pre-order puts a group first, then its own items, then its sub-groups, hence i1 and i2
    // before g1.
    EXPECT_EQ(Names(root.GetPreOrderList(true, true, false)),
              (std::vector<std::string>{"root", "i1", "i2", "g1", "i3", "i4", "g2", "i5", "o", "g3", "i6"}));
    EXPECT_EQ(Names(root.GetPreOrderList(true, false, false)), (std::vector<std::string>{"root", "g1", "g2", "g3"}));
    EXPECT_EQ(Names(root.GetPreOrderList(true, true, true)), (std::vector<std::string>{"i4", "g3", "i6"}));
    root.UnhighlightItems();
    EXPECT_TRUE(root.GetPreOrderList(false, true, true).IsEmpty());

    // The two flags choose whether items and groups may match, in that order, so a group's id with
    // (true, false) finds nothing. The search stays within the starting group's subtree, unlike
    // GetItemQueue, which goes on to the following siblings.
    EXPECT_EQ(TVX_TreeGroup::FindFromID(&root, i5->GetID(), true, true), i5);
    EXPECT_EQ(TVX_TreeGroup::FindFromID(&root, g2->GetID(), true, true), g2);
    EXPECT_EQ(TVX_TreeGroup::FindFromID(&root, g2->GetID(), true, false), nullptr);
    EXPECT_EQ(TVX_TreeGroup::FindFromID(&root, i5->GetID(), false, true), nullptr);
    EXPECT_EQ(TVX_TreeGroup::FindFromID(g1, i6->GetID(), true, true), nullptr);  // a sibling's item
    EXPECT_EQ(TVX_TreeGroup::FindFromID(nullptr, 1, true, true), nullptr);
}

TEST_F(Tree, WalksVisitInTheirOrderAndStop)
{
    std::vector<std::string> seen;
    // Returns false only for the group passed as data. It records before it answers, so the group
    // that ends a walk is itself in the list.
    auto record = [&](TVX_TreeGroup* group, int depth, void* data) {
        seen.push_back(std::string(group->GetName()) + "@" + std::to_string(depth));
        return !(data && group == data);
    };
    EXPECT_TRUE(TVX_TreeGroup::Traverse(&root, 0, record, nullptr, false));
    EXPECT_EQ(seen, (std::vector<std::string>{"root@0", "g1@1", "g2@2", "g3@1"}));
    seen.clear();
    // With the last argument true a group is visited after its sub-groups, so the root comes last.
    EXPECT_TRUE(TVX_TreeGroup::Traverse(&root, 0, record, nullptr, true));
    EXPECT_EQ(seen, (std::vector<std::string>{"g2@2", "g1@1", "g3@1", "root@0"}));
    seen.clear();
    // A false ends the whole walk and is passed up as the result: g3 is never reached.
    EXPECT_FALSE(TVX_TreeGroup::Traverse(&root, 0, record, g2, false));
    EXPECT_EQ(seen, (std::vector<std::string>{"root@0", "g1@1", "g2@2"}));
    seen.clear();
    // Traverse2: a false only prunes that group's sub-groups.
    EXPECT_TRUE(TVX_TreeGroup::Traverse2(&root, 0, record, g1));
    EXPECT_EQ(seen, (std::vector<std::string>{"root@0", "g1@1", "g3@1"}));

    seen.clear();
    EXPECT_TRUE(TVX_TreeGroup::SaveGroupTreeToFile(&root, record, nullptr));
    EXPECT_EQ(seen.size(), 4u);
    // The save numbers the groups in pre-order and gives each its parent's number: g3 is fourth,
    // so 3, and its parent is the root, 0. The root has no parent and gets -1.
    const std::vector<std::pair<TVX_TreeGroup*, std::pair<int, int>>> indices = {
        {&root, {0, -1}}, {g1, {1, 0}}, {g2, {2, 1}}, {g3, {3, 0}}};
    for (const auto& [group, expected] : indices) {
        SCOPED_TRACE(group->GetName());
        EXPECT_EQ(group->GetTreeIndex(), expected.first);
        EXPECT_EQ(group->GetParentTreeIndex(), expected.second);
    }
}

// The name is split at its first dot only. Without a dot the result is false and both strings hold
// the whole name, so a caller popping in a loop has to stop on false; the rest does not become
// empty by itself.
TEST(TreeGroupNames, PopStringFromDottedName)
{
    struct Case {
        const char* rest;
        bool dotted;
        const char* first;
        const char* restAfter;
    };
    const Case cases[] = {
        {"Face.Eyes.Left", true, "Face", "Eyes.Left"},
        {"Left", false, "Left", "Left"},
        {".hidden", true, "", "hidden"},
        {"end.", true, "end", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rest);
        // "old" is there to show that the first part is overwritten even when the new part is
        // empty.
        std::string first = "old", rest = c.rest;
        EXPECT_EQ(TVX_TreeGroup::PopStringFromDottedName(first, rest), c.dotted);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(rest, c.restAfter);
    }
}

// --- The click rule -----------------------------------------------------------------

// Display order: root 0, g1 1, g2 2, i5 3, i3 4, i4 5, g3 6, i6 7, i1 8, i2 9
// (a group, its sub-groups' subtrees, then its own items).
TEST_F(Tree, ClickRuleSequences)
{
    struct Click {
        const char* target;  // a name, or "gone" for an id not in the tree
        bool range, toggle;
    };
    struct Case {
        const char* name;
        std::vector<Click> clicks;
        std::vector<std::string> highlighted;  // in pre-order list order
        const char* anchor;                    // what GetSelectedItemID gives; "" for none
    };
    // Ranges follow the display order above, while the results are listed in pre-order. From g1
    // (1) to i3 (4) the range is g1, g2, i5, i3, listed as g1, i3, g2, i5. From i1 (8) back to g3
    // (6) it is g3, i6, i1, and i2, toggled on before, loses its highlight.
    const Case cases[] = {
        {"plain click", {{"i3", false, false}}, {"i3"}, "i3"},
        {"plain replaces", {{"i3", false, false}, {"g3", false, false}}, {"g3"}, "g3"},
        {"range forwards", {{"i3", false, false}, {"i6", true, false}}, {"i3", "i4", "g3", "i6"}, "i3"},
        {"range backwards", {{"i6", false, false}, {"i3", true, false}}, {"i3", "i4", "g3", "i6"}, "i6"},
        {"range over groups", {{"g1", false, false}, {"i3", true, false}}, {"g1", "i3", "g2", "i5"}, "g1"},
        {"range clears others", {{"i1", false, false}, {"i2", false, true}, {"g3", true, false}},
         {"i1", "g3", "i6"}, "i1"},
        // The anchor, toggled off, no longer counts.
        {"toggle adds and removes", {{"i1", false, false}, {"i5", false, true}, {"i1", false, true}}, {"i5"}, ""},
        {"toggle without anchor anchors", {{"i5", false, true}}, {"i5"}, "i5"},
        {"range without anchor anchors", {{"i5", true, false}}, {"i5"}, "i5"},
        {"unknown plain click clears", {{"i3", false, false}, {"gone", false, false}}, {}, ""},
        {"unknown range click changes nothing", {{"i3", false, false}, {"gone", true, false}}, {"i3"}, "i3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the anchor along with the highlights, so no case starts from the state of the one
        // before.
        root.UnhighlightItems();
        for (const Click& click : c.clicks) {
            // Names are unique in this tree, so a lookup by name is unambiguous. "gone" matches
            // nothing and is clicked as id 1.
            TVX_Thingy* target = root.GetPreOrderList(true, true, false).FindThingyFromName<TVX_Thingy>(click.target);
            root.SelectItem(target ? target->GetID() : 1, click.range, click.toggle);
        }
        EXPECT_EQ(Highlighted(), c.highlighted);
        TVX_Thingy* anchor = root.GetPreOrderList(true, true, false).FindThingyFromName<TVX_Thingy>(c.anchor);
        EXPECT_EQ(root.GetSelectedItemID(), anchor ? anchor->GetID() : 0u);
    }
}

TEST_F(Tree, RangeFromADeletedAnchorChangesNothing)
{
    root.SelectItem(i4->GetID(), false, false);
    // Read before the item is deleted, as it is needed afterwards to put the stale anchor back.
    const uint32_t anchor = i4->GetID();
    root.ClearItem(i4);
    delete i4;
    root.SelectItem(i6->GetID(), false, true);  // toggle keeps the stale anchor
    root.SetSelectedItemIDManually(anchor);
    // An anchor that is set but no longer in the tree differs from no anchor at all. With none, a
    // range click highlights its target and makes it the anchor; here the click does nothing, so
    // i6 stays highlighted and i1 does not become so.
    root.SelectItem(i1->GetID(), true, false);
    EXPECT_EQ(Highlighted(), (std::vector<std::string>{"i6"}));
    EXPECT_EQ(root.GetSelectedItemID(), 0u);  // found gone, so cleared
}

TEST_F(Tree, AnchorCountsAndUnhighlighting)
{
    root.SelectItem(i3->GetID(), false, false);
    root.SelectItem(i6->GetID(), true, false);
    // The range from i3 to i6 covers i3, i4, g3 and i6. The first flag counts items, giving 3, the
    // second groups, giving 1.
    EXPECT_EQ(root.GetSelectedCount(true, false), 3);
    EXPECT_EQ(root.GetSelectedCount(false, true), 1);
    EXPECT_EQ(root.GetSelectedCount(true, true), 4);
    // Leaves the anchor highlighted and clears the rest of the range.
    root.UnhighlightMultiItemsOnly();
    EXPECT_EQ(Highlighted(), (std::vector<std::string>{"i3"}));
    EXPECT_EQ(root.GetSelectedItemID(), i3->GetID());
    // The anchor is reported only while its item is highlighted; turning the highlight off is
    // enough to make it read 0.
    i3->SetMultiSelected(false);
    EXPECT_EQ(root.GetSelectedItemID(), 0u);
    // Setting the anchor by hand does not highlight the item, so the next line has to do that
    // before the id is reported.
    root.SetSelectedItemIDManually(i2->GetID());
    i2->SetMultiSelected(true);
    EXPECT_EQ(root.GetSelectedItemID(), i2->GetID());
    root.UnhighlightItems();
    EXPECT_EQ(root.GetSelectedCount(true, true), 0);
    EXPECT_EQ(root.GetSelectedItemID(), 0u);
}

// --- Deleting highlighted things --------------------------------------------------

TEST_F(Tree, DeleteSelectedItemsKeepsTheRoot)
{
    root.SetMultiSelected(true);
    i1->SetMultiSelected(true);
    g1->SetMultiSelected(true);
    i6->SetMultiSelected(true);
    const uint32_t g2ID = g2->GetID();
    root.SetSelectedItemIDManually(i1->GetID());
    // g2 is not highlighted but goes with its parent g1. The root is highlighted and survives, and
    // i2 stays in it.
    root.DeleteSelectedItems();
    EXPECT_EQ(Names(root.GetPreOrderList(true, true, false)), (std::vector<std::string>{"root", "i2", "g3"}));
    EXPECT_EQ(deletedItems, 5);  // i1, i3, i4, i5 and i6
    EXPECT_EQ(GetThingyFromID(g2ID), nullptr);
    root.SetMultiSelected(true);
    EXPECT_EQ(root.GetSelectedItemID(), 0u);
}

TEST_F(Tree, HighlightedGroupsHandTheirItemsBack)
{
    g1->SetMultiSelected(true);
    i6->SetMultiSelected(true);
    i1->SetMultiSelected(false);
    KZMList<TVX_Thingy*> list;
    // A highlighted group is deleted with its sub-groups, but the items under it are detached and
    // listed first, whether highlighted or not. That is why i3, i4 and i5 are in the list.
    TVX_TopTreeGroup::DeleteAllHighlightedGroupsAndReturnItems(&root, list);
    // Ownership in this list is mixed. i3, i4 and i5 have left the tree, but i6 was highlighted
    // itself, is merely listed and still belongs to g3, so deleting everything in the list would
    // destroy i6 twice.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"i3", "i4", "i5", "i6"}));
    EXPECT_EQ(deletedItems, 0);
    EXPECT_EQ(Names(root.GetPreOrderList(true, true, false)),
              (std::vector<std::string>{"root", "i1", "i2", "g3", "i6"}));
    // The caller owns the items of the deleted group now.
    delete i3;
    delete i4;
    delete i5;
    EXPECT_EQ(deletedItems, 3);
    // A highlighted root is never deleted; its highlighted items are listed and stay.
    root.SetMultiSelected(true);
    i2->SetMultiSelected(true);
    KZMList<TVX_Thingy*> second;
    TVX_TopTreeGroup::DeleteAllHighlightedGroupsAndReturnItems(&root, second);
    // i6 is listed again because the first call left its highlight on.
    EXPECT_EQ(Names(second), (std::vector<std::string>{"i2", "i6"}));
    EXPECT_EQ(root.Items().Count(), 2);
}

// --- Text blocks ------------------------------------------------------------------

TEST(TreeGroupText, EmptyRootWritesItsBlockNameAndHiddenLine)
{
    TVX_TopTreeGroup root;
    root.SetBlockName("morphs");
    // A root writes its block name with an empty value and no basic keys, only the Hidden line and
    // a blank line.
    EXPECT_EQ(Save(root), "morphs\t\n{\n\tHidden\t0\n\n}\n");
    root.SetHidden(true);
    EXPECT_EQ(Save(root), "");
    EXPECT_FALSE(root.CanSave());
}

TEST_F(Tree, GroupBlocksHaveTheirExactBytes)
{
    root.SetBlockName("selections");
    // Neither a hidden group nor its contents are written, so the expected text has no trace of
    // this group or its item.
    TVX_TreeGroup* secret = NewGroup(g1, "secret");
    NewItem(secret, "never written");
    secret->SetHidden(true);
    TVX_TreeGroup* after = NewGroup(g1, "after");  // a sibling after a hidden group
    // Within each group come its keys, then its items, then its sub-groups, each level one tab
    // deeper. "after" has no items, so its blank line is followed directly by the closing brace.
    std::string expected = "selections\t\n{\n\tHidden\t0\n\n" + ItemBlock(i1, 1) + ItemBlock(i2, 1) +
                           "\tgroup\tg1\n\t{\n" + BasicKeys(g1, 2) + "\t\tHidden\t0\n\n" + ItemBlock(i3, 2) +
                           ItemBlock(i4, 2) +                                                           //
                           "\t\tgroup\tg2\n\t\t{\n" + BasicKeys(g2, 3) + "\t\t\tHidden\t0\n\n" + ItemBlock(i5, 3) +
                           "\t\t}\n" +                                                                  //
                           "\t\tgroup\tafter\n\t\t{\n" + BasicKeys(after, 3) + "\t\t\tHidden\t0\n\n\t\t}\n" +
                           "\t}\n" +                                                                    //
                           "\tgroup\tg3\n\t{\n" + BasicKeys(g3, 2) + "\t\tHidden\t0\n\n" + ItemBlock(i6, 2) +
                           "\t}\n}\n";
    EXPECT_EQ(Save(root), expected);
    EXPECT_EQ(TextFileIndent, 0);
}

// Written, read into a fresh tree and written again, a tree gives the same
// bytes; only the ids are new (a loaded item gets a fresh id).
TEST_F(Tree, GroupBlocksRoundTripByteForByte)
{
    root.SetBlockName("morphs");
    // SetName takes a format, so "%%" yields one percent sign, which is then stored as an
    // underscore.
    g2->SetName("50%% off");  // stored as "50_ off"
    const std::string first = Save(root);
    ItemTree loaded;
    loaded.SetBlockName("morphs");
    Load(loaded, first);
    const std::string second = Save(loaded);
    EXPECT_EQ(WithoutIDs(second), WithoutIDs(first));
    // Different only in the ids: those in the file are not taken over by the loaded things.
    EXPECT_NE(second, first);
    // The root's name is not part of its block, so the loaded root keeps the default "New Folder".
    EXPECT_EQ(Names(loaded.GetPreOrderList(true, true, false)),
              (std::vector<std::string>{"New Folder", "i1", "i2", "g1", "i3", "i4", "50_ off", "i5", "g3", "i6"}));
    EXPECT_EQ(loaded.GetChild()->GetChild()->GetTopNode<ItemTree>(), &loaded);
}

TEST(TreeGroupText, ReadingSkipsUnknownBlocksAndKeepsNamesake)
{
    // The unknown block contains a group and a line whose value is a brace. Neither may confuse
    // the skipping: the group must not be created, and only a brace standing as its own line
    // closes a block. GROUP and HIDDEN in capitals show that these keys are matched without regard
    // to case.
    const std::string text =
        "morphs\t\n{\n\tHidden\t0\n\n"
        "\tmystery\tthing\n\t{\n\t\tgroup\tInside the unknown\n\t\t{\n\t\t}\n\t\tkey\t}\n\t}\n"  // skipped whole
        "\titem\tTwin\n\t{\n\t\tName\tTwin\n\t}\n"
        "\titem\tTwin\n\t{\n\t\tName\tTwin\n\t}\n"
        "\tGROUP\tFace\n\t{\n\t\tHIDDEN\t1\n\t\tgroup\tFace\n\t\t{\n\t\t\tHidden\t1\n\t\t}\n\t}\n"
        "\tgroup\tFace\n\t{\n\t\titem\tTwin\n\t\t{\n\t\t}\n\t}\n"
        "\tgroup\t%s%n%d\n\t{\n\t}\n"  // a name is text, never a format
        "}\n"
        "after\t\n";
    ItemTree tree;
    BytesFile file(text);
    TVX_TextLineReader header;
    header.Read(file.get());
    tree.LoadFromStream_Text(file.get());
    // The reader stopped at the tree's own closing line.
    TVX_TextLineReader next;
    ASSERT_TRUE(next.Read(file.get()));
    EXPECT_STREQ(next.Line(), "after");

    // Equal names are not merged: both items are kept, in file order, and the same holds for the
    // two groups called Face.
    EXPECT_EQ(Names(tree.Items()), (std::vector<std::string>{"Twin", "Twin"}));
    TVX_TreeGroup* first = tree.GetChild();
    ASSERT_NE(first, nullptr);
    TVX_TreeGroup* second = first->GetNext();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->GetNext(), nullptr);
    // Each percent sign of "%s%n%d" has become an underscore and no conversion took place.
    EXPECT_STREQ(second->GetNext()->GetName(), "_s_n_d");
    EXPECT_STREQ(first->GetName(), "Face");
    EXPECT_STREQ(second->GetName(), "Face");
    EXPECT_FALSE(first->IsHidden());
    ASSERT_NE(first->GetChild(), nullptr);
    // Hidden groups are never written, so "Hidden 1" from a file is not taken.
    EXPECT_FALSE(first->GetChild()->IsHidden());
    // This Twin has an empty block, so its name can only have come from the header line.
    EXPECT_EQ(Names(second->Items()), (std::vector<std::string>{"Twin"}));
    EXPECT_EQ(Names(tree.GetPreOrderList(true, false, false)),
              (std::vector<std::string>{"New Folder", "Face", "Face", "Face", "_s_n_d"}));
}

// A hostile file nesting groups thousands deep would take a reader per
// level off the stack: reading fails cleanly at the nesting limit. The root
// is level 1, so 255 nested groups are the most a file may hold; past that
// the chain is dropped whole, the rest of the tree block is stepped over and
// the file is left after it.
TEST(TreeGroupText, NestingPastTheLimitFailsTheRead)
{
    struct Case {
        int depth;
        bool loads;
    };
    for (const Case c : {Case{TVX_TextBlock_MaxNesting - 1, true}, Case{TVX_TextBlock_MaxNesting, false},
                         Case{5000, false}}) {
        SCOPED_TRACE(c.depth);
        std::vector<std::string> warnings;
        // The handler captures a local vector by reference, so it has to be removed again before
        // this pass of the loop ends.
        OS.AssignOnWarningMessage([&](const char* text) { warnings.push_back(text); });
        std::string text = "morphs\t\n{\ngroup\tbefore\n{\n}\n";
        // The nested chain stands between "before" and "sibling", which shows what happens to
        // groups on either side of it. The lines carry no tabs; the structure comes from the
        // braces alone.
        for (int i = 0; i < c.depth; ++i) text += "group\tlevel\n{\n";
        for (int i = 0; i < c.depth; ++i) text += "}\n";
        text += "group\tsibling\n{\n}\n}\nafter\n";
        TVX_TopTreeGroup tree;
        BytesFile file(text);
        TVX_TextLineReader line;
        line.Read(file.get());
        EXPECT_EQ(tree.LoadFromStream_Text(file.get()), c.loads);
        OS.AssignOnWarningMessage(nullptr);
        ASSERT_TRUE(line.Read(file.get()));
        EXPECT_STREQ(line.Line(), "after");

        std::vector<std::string> children;
        for (TVX_TreeGroup* g = tree.GetChild(); g; g = g->GetNext()) children.push_back(g->GetName());
        if (!c.loads) {
            // "before" was complete when the limit was hit and is kept. "sibling" comes after that
            // point and is stepped over with the rest.
            EXPECT_EQ(children, std::vector<std::string>{"before"});
            // One warning for the whole read, even with 5000 levels.
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0], "Blocks in this file are nested deeper than 256 levels; the file is damaged");
            // The checks below follow the chain down from the second child, which does not exist
            // after a failed read.
            continue;
        }
        EXPECT_EQ(children, (std::vector<std::string>{"before", "level", "sibling"}));
        int levels = 0;
        // Starts at the topmost "level" group, so the count equals the depth written: 255 for the
        // case that loads.
        for (TVX_TreeGroup* g = tree.GetChild()->GetNext(); g; g = g->GetChild()) ++levels;
        EXPECT_EQ(levels, c.depth);
        EXPECT_TRUE(warnings.empty());
    }
}

TEST_F(Tree, AFailedWriteOfASubGroupsKeysIsReported)
{
    // A stream opened for reading refuses writes, which makes the first key fail without needing a
    // full disk.
    FILE* readOnly = fopen("/dev/null", "r");
    ASSERT_NE(readOnly, nullptr);
    TextFileIndent = 0;
    EXPECT_FALSE(g1->SaveToStream_Text(readOnly, true));
    // A root writes no basic keys; the results of its sub-blocks are not propagated.
    EXPECT_TRUE(root.SaveToStream_Text(readOnly, true));
    fclose(readOnly);
    // The indent is back at 0 even though the writes failed, so a failed save does not shift the
    // next one.
    EXPECT_EQ(TextFileIndent, 0);
}

}  // namespace
