/*
 * Keeps the sibling, parent and child links consistent while nodes move within a tree or between
 * trees. LinkChild, LinkNext and LinkPrev ask CanTake first, then unlink the incoming node, and
 * only then read the links around the target, because unlinking may have changed them. Pop and
 * Push reuse these steps for a move under the same parent.
 */
#include "core/TKZMTreeNode.h"

TKZMTreeNode::~TKZMTreeNode()
{
    // Each child's destructor unlinks it, which moves firstChild on.
    while (firstChild) delete firstChild;
    // A node deleted while still in a tree leaves no dangling link behind.
    Unlink();
}

TKZMTreeNode* TKZMTreeNode::GetLastChild() const
{
    TKZMTreeNode* node = firstChild;
    while (node && node->next) node = node->next;
    return node;
}

bool TKZMTreeNode::CanTake(const TKZMTreeNode* node) const
{
    // With A above B above C, C cannot take A: Find(A, C) is true, and the link would close a
    // cycle.
    return node && node != this && !Find(node, this);
}

void TKZMTreeNode::LinkChild(TKZMTreeNode* node)
{
    if (!CanTake(node)) return;
    node->Unlink();
    // Looked up after Unlink: if `node` was already the last child, an earlier lookup would return
    // it and link it to itself.
    TKZMTreeNode* last = GetLastChild();
    node->parent = this;
    node->prev = last;
    node->next = nullptr;
    if (last)
        last->next = node;
    else
        firstChild = node;
}

void TKZMTreeNode::LinkNext(TKZMTreeNode* node)
{
    if (!CanTake(node)) return;
    node->Unlink();
    node->parent = parent;
    node->prev = this;
    node->next = next;
    if (next) next->prev = node;
    next = node;
}

void TKZMTreeNode::LinkPrev(TKZMTreeNode* node)
{
    if (!CanTake(node)) return;
    node->Unlink();
    node->parent = parent;
    node->next = this;
    node->prev = prev;
    if (prev)
        prev->next = node;
    else if (parent)
        parent->firstChild = node;
    prev = node;
}

void TKZMTreeNode::LinkLast(TKZMTreeNode* node)
{
    if (!CanTake(node)) return;
    TKZMTreeNode* last = this;
    while (last->next) last = last->next;
    if (last == node) return;  // already the last sibling
    last->LinkNext(node);
}

void TKZMTreeNode::Unlink()
{
    // The firstChild test matters for a child dropped by ClearChildrenWithoutDeleting: it still
    // names its parent, whose new children must stay untouched.
    if (prev)
        prev->next = next;
    else if (parent && parent->firstChild == this)
        parent->firstChild = next;
    if (next) next->prev = prev;
    parent = next = prev = nullptr;
}

void TKZMTreeNode::Pop()
{
    TKZMTreeNode* owner = parent;
    if (!owner || !next) return;
    Unlink();
    owner->LinkChild(this);
}

void TKZMTreeNode::Push()
{
    TKZMTreeNode* owner = parent;
    if (!owner || owner->firstChild == this) return;
    Unlink();
    owner->firstChild->LinkPrev(this);
}

void TKZMTreeNode::Empty()
{
    while (firstChild) delete firstChild;
}

bool TKZMTreeNode::Find(const TKZMTreeNode* root, const TKZMTreeNode* node)
{
    if (!root || !node) return false;
    for (const TKZMTreeNode* child = root->firstChild; child; child = child->next)
        if (child == node || Find(child, node)) return true;
    return false;
}

TKZMTreeNode* TKZMTreeNode::GetItem(int n)
{
    int counter = 0;
    return RecursivelyGetItem(this, n, counter);
}

TKZMTreeNode* TKZMTreeNode::RecursivelyGetItem(TKZMTreeNode* first, int n, int& counter)
{
    for (TKZMTreeNode* node = first; node; node = node->next) {
        // `counter` is shared by all levels of the recursion. For A with children B and C,
        // followed by sibling D, the numbers are 0, 1, 2 and 3, so n = 3 finds D after A's whole
        // subtree. A negative n matches nothing and ends in null.
        if (counter == n) return node;
        ++counter;
        if (node->firstChild)
            if (TKZMTreeNode* found = RecursivelyGetItem(node->firstChild, n, counter)) return found;
    }
    return nullptr;
}
