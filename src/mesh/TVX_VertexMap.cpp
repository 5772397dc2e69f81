#include "mesh/TVX_VertexMap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "core/KZMErrors.h"
#include "core/KZMMath.h"
#include "core/memory/KZMMemory.h"
#include "core/KZMString.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/threads/TThreadCruncher.h"
#include "core/TVX_Text_IO.h"
#include "mesh/TKZMLargeAllocator.h"
#include "mesh/TKZMParallel.h"

// The text block stores the floats in memory order and promises little-endian.
static_assert(std::endian::native == std::endian::little);

namespace {

// Maps from this size on are filled by passes on the pool.
constexpr size_t kLargeMapBytes = size_t{4} << 20;

// A new map's block of `bytes` bytes (not 0), all zero with `zero`. A new
// map is written all over next (cleared here, or filled by the caller).
// Throws std::bad_alloc when memory stays short.
void* AllocateMapData(size_t bytes, bool zero)
{
    // Zeros come from KZMcalloc: a fresh block's pages are then first
    // touched by the passes that write the map (often on the pool), not here;
    // a map that stays zero (a scratch map before its first use, the
    // selection of a new figure) costs no memory until written.
    void* block = zero ? KZMcalloc(bytes) : KZMalloc(bytes);
    if (!block) throw std::bad_alloc();
    // A smaller map to be filled has its pages mapped in one call rather
    // than a fault at a time; a large one is first touched by the passes that
    // fill it, often on the pool, so its faults are spread over the threads.
    if (!zero && bytes < kLargeMapBytes) KZMPopulate(block, bytes);
    return block;
}

}  // namespace

template <class T, int N>
TVX_VertexMap<T, N>::~TVX_VertexMap()
{
    FreeOwnedData();
    if (pagerID != 0) {
        KZMVirtualMemory_Delete(static_cast<unsigned>(pagerID));
        pagerID = 0;
    }
}

template <class T, int N>
void TVX_VertexMap<T, N>::FreeOwnedData()
{
    if (!external) KZMfree(data, GetByteSize());
    data = nullptr;
}

template <class T, int N>
void TVX_VertexMap<T, N>::SetSize(int n, bool keep, bool zero)
{
    if (n < 0) n = 0;
    if (external) {
        if (n > externalCapacity)
            KZMThrowException("Cannot grow and external array to be larger than the original");
        count = n;
        return;
    }
    if (n == count) return;
    const size_t newBytes = static_cast<size_t>(n) * N * sizeof(T);
    if (keep && data) {
        const size_t oldBytes = GetByteSize();
        T* kept = static_cast<T*>(KZMrealloc(data, oldBytes, newBytes));
        if (!kept && newBytes != 0) throw std::bad_alloc();
        data = kept;
        if (zero && newBytes > oldBytes)
            memset_Multithread(reinterpret_cast<unsigned char*>(data) + oldBytes, 0, newBytes - oldBytes);
        count = n;
        return;
    }
    T* fresh = newBytes != 0 ? static_cast<T*>(AllocateMapData(newBytes, zero)) : nullptr;
    FreeOwnedData();
    data = fresh;
    count = n;
}

template <class T, int N>
void TVX_VertexMap<T, N>::SetSizeOfZeros(int n)
{
    if (external) {
        SetSize(n, false, true);
        return;
    }
    if (n < 0) n = 0;
    const size_t bytes = static_cast<size_t>(n) * N * sizeof(T);
    T* fresh = nullptr;
    if (bytes != 0) {
        // Its pages come into memory only where a delta is written, 4 KiB at a time.
        fresh = static_cast<T*>(KZMcallocSparse(bytes));
        if (!fresh) throw std::bad_alloc();
    }
    FreeOwnedData();
    data = fresh;
    count = n;
}

template <class T, int N>
void TVX_VertexMap<T, N>::WrapExternal(T* array, int elementCount, int capacity)
{
    FreeOwnedData();
    external = true;
    data = array;
    externalCapacity = std::max(capacity, 0);
    count = std::clamp(elementCount, 0, externalCapacity);
}

template <class T, int N>
void TVX_VertexMap<T, N>::Copy(const TVX_VertexMap& other)
{
    if (&other == this) return;
    if (count != other.count) SetSize(other.count, false, false);
    if (other.GetByteSize() != 0) memcpy_Multithread(data, other.data, other.GetByteSize());
}

template <class T, int N>
bool TVX_VertexMap<T, N>::SaveToStream_Text(FILE* file, bool)
{
    if (!file) return false;
    TVX_WriteTextFileIndent(file);
    fprintf(file, "%s\t%d\n", "Count", count);
    TVX_WriteTextFileIndent(file);
    fprintf(file, "%s\t%d\n", "dim", N);
    if (!SaveBinaryDataToTextFile(file, data, GetByteSize(), "data")) return false;
    return !ferror(file);
}

template <class T, int N>
bool TVX_VertexMap<T, N>::LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value)
{
    if (!key) return true;
    if (strcmp(key, "Count") == 0) {
        loadCount = TVX_TextToInt(value ? value : "");
        return true;
    }
    if (KZMstrcmpi(key, "data") != 0) return true;  // "dim" and unknown keys

    const int32_t expected = loadCount;
    loadCount = 0;
    int byteCount = 0;
    void* loaded = LoadBinaryDataArrayFromTextFile(file, byteCount);
    const bool fits = loaded && expected >= 0 &&
                      static_cast<unsigned long long>(byteCount) ==
                          static_cast<unsigned long long>(expected) * N * sizeof(T);
    if (!fits) {
        KZMBase64_Dispose(loaded);
        return true;
    }
    if (external) {
        // The array belongs to someone else: fill it in place when it is large
        // enough, never replace or free it.
        if (expected <= externalCapacity) {
            if (byteCount != 0) memcpy(data, loaded, static_cast<size_t>(byteCount));
            count = expected;
        }
        KZMBase64_Dispose(loaded);
        return true;
    }
    // A map paged out since an earlier block: that copy is replaced too, or
    // taking it back later would overwrite (and leak) this block.
    if (pagerID != 0) {
        KZMVirtualMemory_Delete(static_cast<unsigned>(pagerID));
        pagerID = 0;
    }
    FreeOwnedData();
    if (expected == 0) {
        KZMBase64_Dispose(loaded);
        data = nullptr;
    } else {
        data = static_cast<T*>(loaded);
    }
    count = expected;
    return true;
}

template class TVX_VertexMap<float, 1>;
template class TVX_VertexMap<float, 2>;
template class TVX_VertexMap<float, 3>;
template class TVX_VertexMap<float, 4>;

void TVX_VertexMap3D::MultByMatrix(const float* m)
{
    if (!m || count <= 0 || KZMMatrix_IsIdentity4x4(m, 1e-8f)) return;
    float* points = data;
    ThreadCruncher_Initialize();
    ThreadCruncher->ProcessArray(count, TKZMLightGrain, [&](const TThreadCruncher_ArrayInfo& info) {
        for (int i = info.start; i < info.end; ++i) KZMMatrix_TransformPoint4x4(m, points + static_cast<size_t>(i) * 3);
    });
}

void TVX_VertexMap3D::MultByMatrixIndexed(const float* m, const int* indices, int n)
{
    if (!m || !indices || n <= 0 || KZMMatrix_IsIdentity4x4(m, 1e-8f)) return;
    float* points = data;
    const int limit = count;
    ThreadCruncher_Initialize();
    ThreadCruncher->ProcessArray(n, TKZMLightGrain, [&](const TThreadCruncher_ArrayInfo& info) {
        for (int i = info.start; i < info.end; ++i) {
            const int index = indices[i];
            if (index >= 0 && index < limit) KZMMatrix_TransformPoint4x4(m, points + static_cast<size_t>(index) * 3);
        }
    });
}
