/*
 * Gets a block from KZMLargeAllocate and throws std::bad_alloc instead of returning null.
 */
#include "mesh/TKZMLargeAllocator.h"

void* TKZMLargeAllocate(size_t bytes)
{
    void* block = KZMLargeAllocate(bytes);
    if (!block) throw std::bad_alloc();
    return block;
}
