#include "mesh/TKZMPolygonPointAllocator.h"

#include <new>

#include "core/KZMMemory.h"
#include "mesh/TKZMLargeAllocator.h"
#include "mesh/TKZMPolygon.h"

namespace {

TKZMPolygonPointAllocator& MakeGlobalAllocator()
{
    // Never destroyed: polygons of static meshes may return blocks late in
    // the program's end, and the chunks stay reachable from here.
    static TKZMPolygonPointAllocator* allocator = new TKZMPolygonPointAllocator;
    return *allocator;
}

}  // namespace

TKZMPolygonPointAllocator& PolyPointAllocator = MakeGlobalAllocator();

// ---- One chunk ---------------------------------------------------------------

TKZMQuickMemoryList::TKZMQuickMemoryList(int blocks, int size) : capacity(blocks), blockSize(size)
{
    const unsigned long bytes = static_cast<unsigned long>(capacity) * static_cast<unsigned long>(blockSize);
    // A pool of zero-size blocks still gets distinct addresses.
    memory = static_cast<unsigned char*>(TKZMLargeAllocate(bytes > 0 ? bytes : static_cast<unsigned long>(capacity)));
    freeStack.resize(static_cast<size_t>(capacity));
    for (int i = 0; i < capacity; ++i) freeStack[static_cast<size_t>(i)] = capacity - 1 - i;
    freeCount = capacity;
    taken.assign(static_cast<size_t>(capacity), 0);
}

TKZMQuickMemoryList::~TKZMQuickMemoryList() { TKZMLargeFree(memory); }

bool TKZMQuickMemoryList::Contains(const void* block) const
{
    const auto* p = static_cast<const unsigned char*>(block);
    const size_t span = static_cast<size_t>(capacity) * static_cast<size_t>(blockSize > 0 ? blockSize : 1);
    return p >= memory && p < memory + span;
}

// ---- One block pool ----------------------------------------------------------

TKZMQuickMemoryManager::TKZMQuickMemoryManager(int blocks, int size) : blocksPerChunk(blocks), blockSize(size) {}

void TKZMQuickMemoryManager::CreateNewChunk()
{
    auto chunk = std::make_unique<TKZMQuickMemoryList>(blocksPerChunk, blockSize);
    current = chunk.get();
    chunks[reinterpret_cast<uintptr_t>(chunk->memory)] = std::move(chunk);
}

void* TKZMQuickMemoryManager::New()
{
    if (!current || current->freeCount == 0) CreateNewChunk();
    const int32_t slot = current->freeStack[static_cast<size_t>(--current->freeCount)];
    current->taken[static_cast<size_t>(slot)] = 1;
    void* block = current->memory + static_cast<size_t>(slot) * static_cast<size_t>(blockSize);
    if (current->freeCount == 0) MakeChunkWithMostHolesCurrent();
    return block;
}

bool TKZMQuickMemoryManager::Delete(void*& block)
{
    if (!block || chunks.empty()) return false;
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    auto it = chunks.upper_bound(address);
    if (it == chunks.begin()) return false;
    --it;
    TKZMQuickMemoryList& chunk = *it->second;
    if (!chunk.Contains(block)) return false;
    const size_t offset = address - it->first;
    const size_t size = static_cast<size_t>(blockSize > 0 ? blockSize : 1);
    if (offset % size != 0) return false;
    const size_t slot = offset / size;
    if (slot >= static_cast<size_t>(chunk.capacity) || !chunk.taken[slot]) return false;
    chunk.taken[slot] = 0;
    chunk.freeStack[static_cast<size_t>(chunk.freeCount++)] = static_cast<int32_t>(slot);
    block = nullptr;
    return true;
}

void TKZMQuickMemoryManager::MakeChunkWithMostHolesCurrent()
{
    current = nullptr;
    for (auto& [address, chunk] : chunks)
        if (!current || chunk->freeCount > current->freeCount) current = chunk.get();
}

void TKZMQuickMemoryManager::PurgeEmptyChunks()
{
    for (auto it = chunks.begin(); it != chunks.end();) {
        if (it->second->freeCount == it->second->capacity)
            it = chunks.erase(it);
        else
            ++it;
    }
    MakeChunkWithMostHolesCurrent();
}

int64_t TKZMQuickMemoryManager::GetCapacity() const
{
    int64_t sum = 0;
    for (const auto& entry : chunks) sum += entry.second->capacity;
    return sum;
}

int64_t TKZMQuickMemoryManager::GetUsedCount() const
{
    int64_t sum = 0;
    for (const auto& entry : chunks) sum += entry.second->capacity - entry.second->freeCount;
    return sum;
}

// ---- The 1000 pools ----------------------------------------------------------

int TKZMPolygonPointAllocator::BlocksPerChunkFor(int count)
{
    if (count <= 2) return 10;
    if (count <= 4) return 10000;
    if (count <= 8) return 1000;
    return 10;
}

TKZMPolygonPointAllocator::TKZMPolygonPointAllocator()
{
    for (int count = 0; count <= TKZMPolygon_MaxPoints; ++count)
        pools[count] = std::make_unique<TKZMQuickMemoryManager>(
            BlocksPerChunkFor(count), count * static_cast<int>(sizeof(TKZMPolygonPoint)));
}

TKZMQuickMemoryManager* TKZMPolygonPointAllocator::GetPool(int count)
{
    if (count < 0 || count > TKZMPolygon_MaxPoints) return nullptr;
    return pools[count].get();
}

float TKZMPolygonPointAllocator::GetEfficiencyRatio() const
{
    int64_t capacity = 0;
    int64_t used = 0;
    for (const auto& pool : pools) {
        capacity += pool->GetCapacity();
        used += pool->GetUsedCount();
    }
    if (capacity == 0) return 0.0f;
    return static_cast<float>(static_cast<double>(used) / static_cast<double>(capacity));
}

void TKZMPolygonPointAllocator::PurgeEmptyChunks()
{
    for (auto& pool : pools) pool->PurgeEmptyChunks();
}

float OptimizePolygonMemory()
{
    PolyPointAllocator.PurgeEmptyChunks();
    return PolyPointAllocator.GetEfficiencyRatio();
}

void PolygonAllocator_Maintenance() {}
