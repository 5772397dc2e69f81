#pragma once
// TKZMTreeNode: an n-ary tree node linked to its siblings and parent, under
// tree groups and parsed character files. A node owns its children: deleting
// it deletes its whole subtree. Back links (`prev`, `parent`) are not owning.
//
// Linking is safe against the mistakes that would corrupt a tree: a node that
// is still linked somewhere is unlinked first, and linking a node under (or
// beside) itself or one of its own descendants does nothing.
//
// Not thread-safe: a tree belongs to one thread at a time.

class TKZMTreeNode {
public:
    TKZMTreeNode() = default;
    TKZMTreeNode(const TKZMTreeNode&) = delete;
    TKZMTreeNode& operator=(const TKZMTreeNode&) = delete;
    // Deletes every child (and so every descendant).
    virtual ~TKZMTreeNode();

    TKZMTreeNode* GetNext() const { return next; }
    TKZMTreeNode* GetPrev() const { return prev; }
    TKZMTreeNode* GetChild() const { return firstChild; }
    TKZMTreeNode* GetParent() const { return parent; }
    // The last of this node's children; null without children.
    TKZMTreeNode* GetLastChild() const;

    // Appends `node` as the last child.
    void LinkChild(TKZMTreeNode* node);
    // Inserts `node` right after this node, under the same parent.
    void LinkNext(TKZMTreeNode* node);
    // Inserts `node` right before this node, under the same parent; it becomes
    // the first child when this node was.
    void LinkPrev(TKZMTreeNode* node);
    // Appends `node` after the last sibling of this node.
    void LinkLast(TKZMTreeNode* node);
    // Same as LinkPrev.
    void InsertBefore(TKZMTreeNode* node) { LinkPrev(node); }

    // Takes the node out of its sibling chain and away from its parent; its
    // children stay with it. The caller owns it afterwards.
    void Unlink();
    // Moves the node to the end / the front of its parent's children; nothing
    // for a node without parent.
    void Pop();
    void Push();

    // Deletes all children.
    void Empty();
    // Forgets the children without deleting them (someone else owns them now).
    void ClearChildrenWithoutDeleting() { firstChild = nullptr; }
    // Forgets parent and siblings without touching them.
    void ClearLinks() { parent = next = prev = nullptr; }

    // True when `node` is a descendant of `root` at any depth; `root` itself
    // does not count; false for a null root or node.
    static bool Find(const TKZMTreeNode* root, const TKZMTreeNode* node);

    // Numbers this node 0, then its descendants in pre-order, then its next
    // sibling and that sibling's descendants, and so on; the node numbered
    // `n`, or null.
    TKZMTreeNode* GetItem(int n);
    // The walk behind GetItem over the sibling chain that starts at `first`;
    // `counter` counts the nodes passed.
    static TKZMTreeNode* RecursivelyGetItem(TKZMTreeNode* first, int n, int& counter);

    TKZMTreeNode* next = nullptr;        // next sibling (owned by the parent)
    TKZMTreeNode* prev = nullptr;        // previous sibling, not owned
    TKZMTreeNode* firstChild = nullptr;  // owned, with its siblings
    TKZMTreeNode* parent = nullptr;      // not owned

private:
    // True when `node` may be linked next to or under this node.
    bool CanTake(const TKZMTreeNode* node) const;
};
