/*
 * Binary search tree work done in loops, descending by the sign of the comparison callback. Add
 * and Find must be given the same ordering, because Find follows the branches that Add chose.
 * Walks that visit both children keep pending nodes in a heap-allocated vector, so tree depth
 * costs heap rather than call stack.
 */
#include "core/TBTreeNode.h"

#include <vector>

bool TBTreeNode::Add(void* newValue, TBTreeCompare compare)
{
    if (!compare) return false;
    TBTreeNode* node = this;
    for (;;) {
        const int order = compare(node->value, newValue);
        if (order == 0) return false;
        // A reference to the child pointer itself, so assigning the new node below links it into
        // the tree.
        TBTreeNode*& branch = order > 0 ? node->left : node->right;
        if (!branch) {
            branch = new TBTreeNode(newValue);
            return true;
        }
        node = branch;
    }
}

TBTreeNode* TBTreeNode::Find(TBTreeNode* root, void* value, TBTreeCompare compare)
{
    if (!compare) return nullptr;
    for (TBTreeNode* node = root; node;) {
        const int order = compare(node->value, value);
        if (order == 0) return node;
        node = order > 0 ? node->left : node->right;
    }
    return nullptr;
}

void TBTreeNode::TraverseInOrder(TBTreeNode* root, TBTreeVisit function)
{
    if (!function) return;
    std::vector<TBTreeNode*> stack;
    TBTreeNode* node = root;
    while (node || !stack.empty()) {
        while (node) {
            stack.push_back(node);
            node = node->left;
        }
        // Nothing is left further down on the left, so the top of the stack is the next value in
        // order.
        node = stack.back();
        stack.pop_back();
        function(node->value);
        node = node->right;
    }
}

int TBTreeNode::GetCount() const
{
    int count = 0;
    std::vector<const TBTreeNode*> stack{this};
    while (!stack.empty()) {
        const TBTreeNode* node = stack.back();
        stack.pop_back();
        ++count;
        if (node->left) stack.push_back(node->left);
        if (node->right) stack.push_back(node->right);
    }
    return count;
}

void TBTreeNode_Destroy(TBTreeNode* root)
{
    std::vector<TBTreeNode*> stack;
    if (root) stack.push_back(root);
    while (!stack.empty()) {
        TBTreeNode* node = stack.back();
        stack.pop_back();
        // Children are saved first, since the node's pointers are gone once it is deleted.
        if (node->left) stack.push_back(node->left);
        if (node->right) stack.push_back(node->right);
        delete node;
    }
}
