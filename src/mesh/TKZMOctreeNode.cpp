#include "mesh/TKZMOctreeNode.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "core/memory/KZMMemory.h"

namespace {

// Blocks of one size cut from slabs of KZMalloc: a full tree of a small
// figure costs a few page faults instead of hundreds. A slab whose blocks
// are all freed goes back, except the last one left. Blocks not handed out
// are poisoned for the address sanitizer (KZMPoison).
class NodeSlabs {
public:
    explicit NodeSlabs(size_t size) : blockBytes((size + 15) & ~size_t{15}) {}

    // Null when no slab can be had.
    void* Take()
    {
        std::lock_guard<std::mutex> hold(lock);
        Slab* slab = current < slabs.size() && HasRoom(slabs[current]) ? &slabs[current] : nullptr;
        for (size_t i = 0; i < slabs.size() && !slab; ++i)
            if (HasRoom(slabs[i])) slab = &slabs[current = i];
        if (!slab) {
            auto* base = static_cast<char*>(KZMalloc(kSlabBytes));
            if (!base) throw std::bad_alloc();
            KZMPoison(base, kSlabBytes);
            Slab fresh{base, 0, nullptr, 0};
            const auto at = std::lower_bound(slabs.begin(), slabs.end(), fresh, Before);
            current = static_cast<size_t>(at - slabs.begin());
            slab = &*slabs.insert(at, fresh);
        }
        ++slab->live;
        if (void* block = slab->freed) {
            KZMUnpoison(block, blockBytes);
            slab->freed = *static_cast<void**>(block);
            return block;
        }
        void* block = slab->base + slab->used;
        slab->used += blockBytes;
        KZMUnpoison(block, blockBytes);
        return block;
    }

    // False when the block is not from a slab.
    bool Give(void* block)
    {
        std::lock_guard<std::mutex> hold(lock);
        const Slab key{static_cast<char*>(block), 0, nullptr, 0};
        auto at = std::upper_bound(slabs.begin(), slabs.end(), key, Before);
        if (at == slabs.begin()) return false;
        Slab& slab = *--at;
        if (static_cast<char*>(block) >= slab.base + kSlabBytes) return false;
        *static_cast<void**>(block) = slab.freed;
        slab.freed = block;
        KZMPoison(block, blockBytes);
        if (--slab.live == 0 && slabs.size() > 1) {
            KZMUnpoison(slab.base, kSlabBytes);
            KZMfree(slab.base);
            slabs.erase(at);
            current = 0;
        }
        return true;
    }

private:
    static constexpr size_t kSlabBytes = size_t{512} << 10;
    struct Slab {
        char* base;
        size_t used;   // bytes handed out from the front at least once
        void* freed;   // freed blocks, linked through their first bytes
        int live;
    };
    static bool Before(const Slab& a, const Slab& b) { return a.base < b.base; }
    bool HasRoom(const Slab& slab) const { return slab.freed || slab.used + blockBytes <= kSlabBytes; }

    const size_t blockBytes;
    std::mutex lock;
    std::vector<Slab> slabs;  // by address
    size_t current = 0;       // where the last block came from
};

template <class Node>
NodeSlabs& SlabsOf()
{
    // Never destroyed: nodes of static meshes may be deleted during exit.
    static NodeSlabs* slabs = new NodeSlabs(sizeof(Node));
    return *slabs;
}

}  // namespace

template <class T>
void* TKZMOctreeNode<T>::operator new(size_t bytes)
{
    if (bytes == sizeof(TKZMOctreeNode)) {
        try {
            if (void* block = SlabsOf<TKZMOctreeNode>().Take()) return block;
        } catch (const std::bad_alloc&) {
            // Without a slab, the heap.
        }
    }
    return ::operator new(bytes);
}

template <class T>
void TKZMOctreeNode<T>::operator delete(void* node, size_t bytes) noexcept
{
    if (!node) return;
    if (bytes == sizeof(TKZMOctreeNode) && SlabsOf<TKZMOctreeNode>().Give(node)) return;
    ::operator delete(node);
}

template <class T>
void TKZMSimpleArray<T>::SetCapacity(int n)
{
    if (n <= 0) {
        data.reset();
        count = 0;
        capacity = 0;
        return;
    }
    std::unique_ptr<T[]> fresh(new T[static_cast<size_t>(n)]);
    const int kept = std::min(count, n);
    std::copy(data.get(), data.get() + kept, fresh.get());
    data = std::move(fresh);
    capacity = n;
    count = kept;
}

template <class T>
void TKZMSimpleArray<T>::Add(T value)
{
    if (count >= capacity) {
        if (count == INT32_MAX) throw std::length_error("TKZMSimpleArray cannot hold more than 2^31 - 1 values");
        // Counted in 64 bits so the step can never wrap the capacity below the count.
        const long long step = std::clamp<long long>(count, 2, 10000);
        SetCapacity(static_cast<int>(std::min<long long>(static_cast<long long>(count) + step, INT32_MAX)));
    }
    data[count++] = value;
}

template <class T>
TKZMOctreeNode<T>::TKZMOctreeNode(TKZMOctreeNode* parentNode)
{
    Init(parentNode, nullptr, nullptr);
}

template <class T>
TKZMOctreeNode<T>::TKZMOctreeNode(TKZMOctreeNode* parentNode, const float* min, const float* max)
{
    Init(parentNode, min, max);
}

template <class T>
TKZMOctreeNode<T>::~TKZMOctreeNode()
{
    displayList.reset();
    if (onDelete) onDelete(this);
    for (auto*& child : children) {
        delete child;
        child = nullptr;
    }
}

template <class T>
void TKZMOctreeNode<T>::Init(TKZMOctreeNode* parentNode, const float* min, const float* max)
{
    displayList.reset();
    onDelete = nullptr;
    depth = 0;
    flags = 0;
    firstPolygon = endPolygon = firstVertex = endVertex = -1;
    for (auto*& child : children) child = nullptr;
    parent = parentNode;
    mesh = parentNode ? parentNode->mesh : nullptr;
    for (int axis = 0; axis < 3; ++axis) {
        cellMin[axis] = vertexBoundsMin[axis] = min ? min[axis] : 0.0f;
        cellMax[axis] = vertexBoundsMax[axis] = max ? max[axis] : 0.0f;
    }
}

template <class T>
void TKZMOctreeNode<T>::Subdivide(int maxDepth)
{
    if (depth >= maxDepth) {
        flags &= ~kHasChildren;
        return;
    }
    float middle[3];
    for (int axis = 0; axis < 3; ++axis) middle[axis] = (cellMin[axis] + cellMax[axis]) * 0.5f;
    for (int i = 0; i < 8; ++i) {
        // Around the quadrant: 0 low x low y, 1 high x low y, 2 high x high y,
        // 3 low x high y; children 4 to 7 repeat it in the upper half of z.
        const int quadrant = i & 3;
        const bool highX = quadrant == 1 || quadrant == 2;
        const bool highY = quadrant >= 2;
        const bool highZ = i >= 4;
        const bool high[3] = {highX, highY, highZ};
        float min[3], max[3];
        for (int axis = 0; axis < 3; ++axis) {
            min[axis] = high[axis] ? middle[axis] : cellMin[axis];
            max[axis] = high[axis] ? cellMax[axis] : middle[axis];
        }
        delete children[i];
        auto* child = new TKZMOctreeNode(this, min, max);
        child->onDelete = onDelete;
        child->depth = depth + 1;
        children[i] = child;
    }
    flags |= kHasChildren;
    for (auto* child : children) child->Subdivide(maxDepth);
}

template <class T>
void TKZMOctreeNode<T>::CleanTempLists()
{
    vertices.SetCapacity(0);
    polygons.SetCapacity(0);
}

template <class T>
void TKZMOctreeNode<T>::DeleteChildren()
{
    for (auto*& child : children) {
        delete child;
        child = nullptr;
    }
    flags &= ~kHasChildren;
}

template <class T>
void TKZMOctreeNode<T>::InvalidateDisplayList()
{
    if (displayList) displayList->Invalidate();
}

template <class T>
void TKZMOctreeNode<T>::GetCellCentre(float* centre) const
{
    for (int axis = 0; axis < 3; ++axis) centre[axis] = (cellMin[axis] + cellMax[axis]) * 0.5f;
}

template class TKZMSimpleArray<int>;
template class TKZMOctreeNode<int>;
