#pragma once
// A binary search tree of untyped values, ordered by a comparison callback.
// The tree never owns its values. Walks use an explicit stack, so a tree
// that degenerated into a long chain (sorted input) never exhausts the call
// stack. Not thread-safe.

// compare(nodeValue, value): 0 when equal, positive when `value` belongs to
// the left of the node, negative when to the right.
using TBTreeCompare = int (*)(void* nodeValue, void* value);
using TBTreeVisit = void (*)(void* value);

class TBTreeNode {
public:
    explicit TBTreeNode(void* value_ = nullptr) : value(value_) {}
    TBTreeNode(const TBTreeNode&) = delete;
    TBTreeNode& operator=(const TBTreeNode&) = delete;

    // Attaches a new leaf holding `value` below this node; false (nothing
    // added) when an equal value is already in the tree.
    bool Add(void* value, TBTreeCompare compare);
    // The node holding a value equal to `value`, or null.
    static TBTreeNode* Find(TBTreeNode* root, void* value, TBTreeCompare compare);
    // Calls `function` with every value in order (left, node, right).
    static void TraverseInOrder(TBTreeNode* root, TBTreeVisit function);
    // Nodes in this subtree, this one included.
    int GetCount() const;

    TBTreeNode* left = nullptr;   // owned
    TBTreeNode* right = nullptr;  // owned
    void* value = nullptr;        // not owned
};

// Deletes a whole tree (its nodes, never the values); null is allowed.
void TBTreeNode_Destroy(TBTreeNode* root);
