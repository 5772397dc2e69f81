/*
 * Manages one polygon's corner block, which is taken from a pool chosen by point count. SetCount
 * and Copy both go through SetCountUninitialised, which gives back the old block before taking a
 * new one.
 */
#include "mesh/TKZMPolygon.h"

#include "mesh/TKZMPolygonPointAllocator.h"

void TKZMPolygon::Init()
{
    material = -1;
    group = -1;
    count = 0;
    blockCount = 0;
    points = nullptr;
    resolvedSelection = 0.0f;
    displayGroupFlags = 0;
}

void TKZMPolygon::DestroyPoints()
{
    if (points) {
        // The pool is chosen by blockCount, not count: a block taken for 5 points and truncated to
        // 3 still returns to the pool for 5.
        void* block = points;
        // A block whose pool does not take it back stays counted as used there
        // (the pool refuses anything that is not a taken block of its own).
        if (TKZMQuickMemoryManager* pool = PolyPointAllocator.GetPool(blockCount)) pool->Delete(block);
    }
    points = nullptr;
    count = 0;
    blockCount = 0;
}

void TKZMPolygon::SetCountUninitialised(int n)
{
    DestroyPoints();
    if (n <= 0 || n > TKZMPolygon_MaxPoints) return;
    points = static_cast<TKZMPolygonPoint*>(PolyPointAllocator.GetPool(n)->New());
    // Set only after New has returned, so a throw leaves the polygon empty.
    count = static_cast<int16_t>(n);
    blockCount = static_cast<int16_t>(n);
}

void TKZMPolygon::SetCount(int n)
{
    SetCountUninitialised(n);
    for (int i = 0; i < count; ++i) points[i].Init();
}

void TKZMPolygon::TruncateCount(int n)
{
    if (n < 0 || n > count) return;
    count = static_cast<int16_t>(n);
}

void TKZMPolygon::Copy(const TKZMPolygon& other)
{
    // Without this test, SetCount would give back the very points about to be read.
    if (&other == this) return;
    CopyExceptPoints(other);
    SetCount(other.count);
    for (int i = 0; i < count; ++i) {
        points[i].v = other.points[i].v;
        points[i].vt = other.points[i].vt;
        points[i].vn = -1;
    }
}

void TKZMPolygon::CopyExceptPoints(const TKZMPolygon& other)
{
    material = other.material;
    group = other.group;
    resolvedSelection = other.resolvedSelection;
    displayGroupFlags = other.displayGroupFlags;
}

// A quad takes 8 * 4 + 10 = 42 bytes.
int TKZMPolygon::GetTotalBinarySize(bool) const { return 8 * count + 10; }
