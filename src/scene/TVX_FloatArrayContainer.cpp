/*
 * Holds a float array that can move to the pager and back. A non-zero pagerID marks the paged
 * state: both readers pop first, while resizing and destruction discard the paged copy. A separate
 * type deletes its OpenGL texture on destruction.
 */
#include "scene/TVX_FloatArrayContainer.h"

#include <cstring>
#include <new>

#include "core/memory/KZMMemory.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/gl/KZMglut.h"

TVX_FloatArrayContainer::~TVX_FloatArrayContainer()
{
    if (pagerID != 0) KZMVirtualMemory_Delete(pagerID);
    pagerID = 0;
    Free();
}

void TVX_FloatArrayContainer::Free()
{
    KZMfree(data);
    data = nullptr;
}

void TVX_FloatArrayContainer::SetDataSize(int n)
{
    // Old contents are dropped, not popped; a leftover ID would make later pushes return early.
    if (pagerID != 0) KZMVirtualMemory_Delete(pagerID);
    pagerID = 0;
    Free();
    // A negative n counts as 0 and leaves data null.
    count = n > 0 ? n : 0;
    if (count == 0) return;
    data = static_cast<float*>(KZMalloc(static_cast<size_t>(count) * sizeof(float)));
    if (!data) {
        // Reset before throwing, so count never claims floats that data lacks.
        count = 0;
        throw std::bad_alloc();
    }
}

void TVX_FloatArrayContainer::SetData(uint32_t newKey, const float* values, int n, bool page)
{
    SetDataSize(n);
    key = newKey;
    if (count > 0 && values) std::memcpy(data, values, static_cast<size_t>(count) * sizeof(float));
    if (page) PushDataToVirtualMemory();
}

void TVX_FloatArrayContainer::PushDataToVirtualMemory()
{
    if (pagerID != 0 || !data || count == 0) return;
    KZMVirtualMemory_Push(data, static_cast<uint64_t>(count) * sizeof(float), pagerID, 0);
}

void TVX_FloatArrayContainer::PopDataFromVirtualMemory()
{
    if (pagerID == 0) return;
    uint64_t size = 0;
    KZMVirtualMemory_Pop(data, size, pagerID);
}

float* TVX_FloatArrayContainer::GetDataArray()
{
    PopDataFromVirtualMemory();
    return data;
}

bool TVX_FloatArrayContainer::GetData(float* out, int n)
{
    // Tested before the pop, so a refused request leaves the array paged.
    if (n > count) return false;
    PopDataFromVirtualMemory();
    if (n > 0 && data && out) std::memcpy(out, data, static_cast<size_t>(n) * sizeof(float));
    return true;
}

TKZMRenderMap::~TKZMRenderMap()
{
    if (textureName != 0) KZMglDeleteTextures(1, &textureName);
    textureName = 0;
}
