/*
 * Tests a binary tree of untyped pointers whose order comes from a comparison function passed to
 * each Add and Find. Small integers stand in for the pointers, and a visitor gathers them in a
 * shared vector so that the order of a walk can be compared. One test builds a branching tree, the
 * other a long chain.
 */
#include "core/TBTreeNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Values are small integers carried in the pointers.
void* V(intptr_t n)
{
    return reinterpret_cast<void*>(n);
}

int Compare(void* nodeValue, void* value)
{
    // The node's value comes first. Comparing instead of subtracting avoids overflow for values
    // far apart.
    const intptr_t a = reinterpret_cast<intptr_t>(nodeValue);
    const intptr_t b = reinterpret_cast<intptr_t>(value);
    return a > b ? 1 : (a < b ? -1 : 0);
}

// The visitor receives only the value, so results go into this global, which each test clears
// before walking.
std::vector<intptr_t> visited;
void Visit(void* value)
{
    visited.push_back(reinterpret_cast<intptr_t>(value));
}

TEST(BTree, AddFindAndWalkInOrder)
{
    auto* root = new TBTreeNode(V(50));
    for (intptr_t n : {30, 70, 20, 40, 60, 80}) EXPECT_TRUE(root->Add(V(n), Compare)) << n;
    EXPECT_FALSE(root->Add(V(40), Compare));  // already present
    EXPECT_EQ(root->GetCount(), 7);
    // Smaller values go left, larger right.
    EXPECT_EQ(root->left->value, V(30));
    EXPECT_EQ(root->right->value, V(70));
    EXPECT_EQ(root->left->right->value, V(40));

    // 60 is above 50 and below 70, hence right, then left.
    EXPECT_EQ(TBTreeNode::Find(root, V(60), Compare), root->right->left);
    EXPECT_EQ(TBTreeNode::Find(root, V(65), Compare), nullptr);
    EXPECT_EQ(TBTreeNode::Find(nullptr, V(65), Compare), nullptr);

    visited.clear();
    TBTreeNode::TraverseInOrder(root, Visit);
    EXPECT_EQ(visited, (std::vector<intptr_t>{20, 30, 40, 50, 60, 70, 80}));
    TBTreeNode_Destroy(root);
    TBTreeNode_Destroy(nullptr);
}

// Sorted input makes a chain as deep as the tree is large; walking it by
// recursion would need a stack frame per node.
uintptr_t treeLowestStack = UINTPTR_MAX;
uintptr_t treeHighestStack = 0;
void VisitRecordingDepth(void* value)
{
    volatile char marker = 0;
    // The address of a local shows how deep the stack is at this visit.
    const uintptr_t here = reinterpret_cast<uintptr_t>(&marker);
    treeLowestStack = std::min(treeLowestStack, here);
    treeHighestStack = std::max(treeHighestStack, here);
    Visit(value);
}

TEST(BTree, ChainOfSortedValues)
{
    auto* root = new TBTreeNode(V(0));
    const intptr_t count = 4000;
    // Each value exceeds all before it, so every node hangs to the right of the last.
    for (intptr_t n = 1; n < count; ++n) root->Add(V(n), Compare);
    EXPECT_EQ(root->GetCount(), int(count));
    EXPECT_NE(TBTreeNode::Find(root, V(count - 1), Compare), nullptr);
    visited.clear();
    TBTreeNode::TraverseInOrder(root, VisitRecordingDepth);
    ASSERT_EQ(visited.size(), size_t(count));
    EXPECT_EQ(visited.back(), count - 1);
    EXPECT_LT(treeHighestStack - treeLowestStack, 1024u);
    TBTreeNode_Destroy(root);
}

}  // namespace
