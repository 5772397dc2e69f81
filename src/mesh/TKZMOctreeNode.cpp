#include "mesh/TKZMOctreeNode.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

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
