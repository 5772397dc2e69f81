#include "core/TKZMTreeNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A node that records its destruction and carries a label.
struct Node : TKZMTreeNode {
    Node(std::string label_, std::vector<std::string>* deleted_ = nullptr) : label(std::move(label_)), deleted(deleted_) {}
    ~Node() override
    {
        if (deleted) deleted->push_back(label);
    }
    std::string label;
    std::vector<std::string>* deleted;
};

std::string Label(const TKZMTreeNode* node)
{
    return node ? static_cast<const Node*>(node)->label : "null";
}

// Children of `parent` front to back, checking the back links on the way.
std::string Children(const TKZMTreeNode* parent)
{
    std::string text;
    const TKZMTreeNode* previous = nullptr;
    for (const TKZMTreeNode* child = parent->GetChild(); child; child = child->GetNext()) {
        EXPECT_EQ(child->GetPrev(), previous) << Label(child);
        EXPECT_EQ(child->GetParent(), parent) << Label(child);
        text += Label(child);
        previous = child;
    }
    return text;
}

TEST(TreeNode, FreshNodeHasNoLinks)
{
    Node node("a");
    EXPECT_EQ(node.GetNext(), nullptr);
    EXPECT_EQ(node.GetPrev(), nullptr);
    EXPECT_EQ(node.GetChild(), nullptr);
    EXPECT_EQ(node.GetParent(), nullptr);
}

TEST(TreeNode, LinkingPlacesNodes)
{
    Node root("r");
    auto* b = new Node("b");
    auto* d = new Node("d");
    root.LinkChild(b);
    root.LinkChild(d);
    EXPECT_EQ(Children(&root), "bd");

    b->LinkNext(new Node("c"));  // between b and d
    EXPECT_EQ(Children(&root), "bcd");
    b->LinkPrev(new Node("a"));  // the new first child
    EXPECT_EQ(Children(&root), "abcd");
    EXPECT_EQ(Label(root.GetChild()), "a");
    d->LinkNext(new Node("e"));  // after the last
    EXPECT_EQ(Children(&root), "abcde");
    b->LinkLast(new Node("f"));
    EXPECT_EQ(Children(&root), "abcdef");
    d->InsertBefore(new Node("x"));
    EXPECT_EQ(Children(&root), "abcxdef");
}

TEST(TreeNode, UnlinkKeepsChildrenAndFixesTheSiblings)
{
    std::vector<std::string> deleted;
    auto* root = new Node("r", &deleted);
    auto* a = new Node("a", &deleted);
    auto* b = new Node("b", &deleted);
    auto* c = new Node("c", &deleted);
    root->LinkChild(a);
    root->LinkChild(b);
    root->LinkChild(c);
    b->LinkChild(new Node("b1", &deleted));

    b->Unlink();
    EXPECT_EQ(Children(root), "ac");
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(b->GetNext(), nullptr);
    EXPECT_EQ(b->GetPrev(), nullptr);
    EXPECT_EQ(Children(b), "b1");

    a->Unlink();  // the first child: the parent's first child moves on
    EXPECT_EQ(Children(root), "c");

    // A node's own part goes first, then its children.
    delete root;  // takes c with it, not the unlinked a and b
    EXPECT_EQ(deleted, (std::vector<std::string>{"r", "c"}));
    deleted.clear();
    delete a;
    delete b;
    EXPECT_EQ(deleted, (std::vector<std::string>{"a", "b", "b1"}));
}

TEST(TreeNode, DeletingANodeDeletesItsSubtreeAndLeavesTheTreeWhole)
{
    std::vector<std::string> deleted;
    Node root("r", &deleted);
    auto* a = new Node("a", &deleted);
    auto* b = new Node("b", &deleted);
    root.LinkChild(a);
    root.LinkChild(b);
    a->LinkChild(new Node("a1", &deleted));
    a->GetChild()->LinkChild(new Node("a11", &deleted));

    delete a;
    EXPECT_EQ(deleted, (std::vector<std::string>{"a", "a1", "a11"}));
    EXPECT_EQ(Children(&root), "b");

    root.Empty();
    EXPECT_EQ(root.GetChild(), nullptr);
    EXPECT_EQ(deleted.back(), "b");
}

TEST(TreeNode, PopAndPushMoveWithinTheParent)
{
    Node root("r");
    auto* a = new Node("a");
    auto* b = new Node("b");
    auto* c = new Node("c");
    root.LinkChild(a);
    root.LinkChild(b);
    root.LinkChild(c);
    a->Pop();
    EXPECT_EQ(Children(&root), "bca");
    a->Pop();  // already last
    EXPECT_EQ(Children(&root), "bca");
    c->Push();
    EXPECT_EQ(Children(&root), "cba");
    c->Push();  // already first
    EXPECT_EQ(Children(&root), "cba");

    Node lone("l");
    lone.Pop();
    lone.Push();
    EXPECT_EQ(lone.GetParent(), nullptr);
}

TEST(TreeNode, ClearingForgetsWithoutDeleting)
{
    std::vector<std::string> deleted;
    auto* child = new Node("c", &deleted);
    {
        Node root("r", &deleted);
        root.LinkChild(child);
        root.ClearChildrenWithoutDeleting();
        EXPECT_EQ(root.GetChild(), nullptr);
        child->ClearLinks();
        EXPECT_EQ(child->GetParent(), nullptr);
    }
    EXPECT_EQ(deleted, (std::vector<std::string>{"r"}));
    delete child;
}

TEST(TreeNode, FindSearchesDescendantsOnly)
{
    Node root("r");
    auto* a = new Node("a");
    auto* a1 = new Node("a1");
    auto* b = new Node("b");
    root.LinkChild(a);
    root.LinkChild(b);
    a->LinkChild(a1);

    EXPECT_FALSE(TKZMTreeNode::Find(a, a));
    EXPECT_TRUE(TKZMTreeNode::Find(&root, a1));
    EXPECT_TRUE(TKZMTreeNode::Find(a, a1));
    EXPECT_FALSE(TKZMTreeNode::Find(a, b));    // a sibling is no descendant
    EXPECT_FALSE(TKZMTreeNode::Find(a1, a));   // nor an ancestor
    EXPECT_FALSE(TKZMTreeNode::Find(nullptr, a));
    EXPECT_FALSE(TKZMTreeNode::Find(a, nullptr));
}

TEST(TreeNode, GetItemNumbersInPreOrderThenSiblings)
{
    // r has children a (with a1, a2) and b (with b1); a's next sibling is b.
    Node root("r");
    auto* a = new Node("a");
    auto* b = new Node("b");
    root.LinkChild(a);
    root.LinkChild(b);
    a->LinkChild(new Node("a1"));
    a->LinkChild(new Node("a2"));
    b->LinkChild(new Node("b1"));

    EXPECT_EQ(Label(a->GetItem(0)), "a");
    EXPECT_EQ(Label(a->GetItem(3)), "b");  // two children, then the sibling
    const char* order[] = {"r", "a", "a1", "a2", "b", "b1"};
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Label(root.GetItem(n)), order[n]);
    }
    EXPECT_EQ(root.GetItem(6), nullptr);
    EXPECT_EQ(root.GetItem(-1), nullptr);
    EXPECT_EQ(Label(a->GetItem(4)), "b1");
    EXPECT_EQ(a->GetItem(5), nullptr);
}

// Linking a node under itself or its own descendant would make a cycle that
// every walk and the destructor would follow forever; such links are refused.
TEST(TreeNode, RefusesLinksThatWouldMakeACycle)
{
    Node root("r");
    auto* a = new Node("a");
    auto* a1 = new Node("a1");
    root.LinkChild(a);
    a->LinkChild(a1);

    a->LinkChild(a);
    a1->LinkChild(a);
    a1->LinkNext(a);
    a1->LinkPrev(&root);
    a->LinkChild(nullptr);
    EXPECT_EQ(Children(&root), "a");
    EXPECT_EQ(Children(a), "a1");
    EXPECT_EQ(a1->GetChild(), nullptr);
}

// A node that is still linked elsewhere is moved, not left in two places.
TEST(TreeNode, LinkingALinkedNodeMovesIt)
{
    Node first("f");
    Node second("s");
    auto* a = new Node("a");
    auto* b = new Node("b");
    first.LinkChild(a);
    first.LinkChild(b);
    second.LinkChild(a);
    EXPECT_EQ(Children(&first), "b");
    EXPECT_EQ(Children(&second), "a");
    b->LinkPrev(a);
    EXPECT_EQ(Children(&first), "ab");
    EXPECT_EQ(second.GetChild(), nullptr);
}

}  // namespace
