#pragma once
// TVX_VertexMap<float, N>: a dense array of N floats per element (a vertex, a
// texture vertex, a polygon or a corner) that is at the same time a scene
// item. Positions, texture positions, normals, selection weights, morph
// deltas and the tools' vertex weights are all vertex maps.
//
// A map normally owns its floats: a block of KZMalloc (core/memory/KZMMemory.h;
// KZMcallocSparse for a map of zeros made by SetSizeOfZeros), or whatever
// the pager gives back, also a KZMalloc block; it is freed with KZMfree, so
// the map's block may be handed to the pager (which frees it so) and
// replaced by the block of a pop. It can instead
// wrap an array that belongs to someone else (WrapExternal); such a map may
// shrink but never grow, and never frees or moves the array.
//
// Text block (written inside a block the caller opens and closes):
//     Count<TAB>n
//     dim<TAB>N
//     data<TAB>          a Base64 array block of n x N x 4 bytes: the floats in
//     { Size ... }       memory order, little-endian IEEE single precision
//
// Threads: a map has no lock. SetSize's zero fill, Copy and the matrix
// transforms use the worker pool internally and return when it is done; the
// caller must not touch the map meanwhile. Text saving and loading run on the
// main thread.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/KZMMath.h"
#include "core/TVX_Thingy.h"
#include "mesh/TVX_LayerBinding.h"

// A vertex map is also the data item of a layer (vertex colours, weights).
template <class T, int N>
class TVX_VertexMap : public TVX_LayerData {
public:
    static_assert(N >= 1 && N <= 4, "vertex maps hold 1 to 4 values per element");
    static constexpr int kDimension = N;

    TVX_VertexMap() = default;
    // Frees the data unless it is external and discards the pager copy
    // (KZMVirtualMemory_Delete).
    ~TVX_VertexMap() override;

    // Resizes to n elements (negative counts as 0).
    //  - External map: n above the external capacity raises "Cannot grow and
    //    external array to be larger than the original" (KZMThrowException);
    //    otherwise only the count changes.
    //  - n equal to the count: nothing.
    //  - With `keep` and existing data the first min(count, n) elements are
    //    kept; with `zero` the added ones are set to 0.
    //  - Otherwise the old data is freed and n fresh elements allocated, all
    //    set to 0 with `zero` (uninitialised without).
    // Throws std::bad_alloc, with the map unchanged, when memory stays short.
    void SetSize(int n, bool keep, bool zero);
    // Resizes to n elements of 0 (KZMcallocSparse) whose pages come into
    // memory only where they are written, 4 KiB at a time (a morph's map,
    // whose deltas move a few parts of a figure), where SetSize's zeros
    // over 2 MiB are offered for huge pages and a first write brings in
    // 2 MiB. The old data is freed, whatever n. An external map: as
    // SetSize(n, false, true).
    // Throws std::bad_alloc, with the map unchanged, when memory stays short.
    void SetSizeOfZeros(int n);
    // Makes this map wrap `array` (owned by the caller, which must outlive the
    // map's use of it) holding `count` elements with room for `capacity`. Any
    // data the map owned is freed first.
    void WrapExternal(T* array, int count, int capacity);
    // Sizes this map to the other's count (contents not kept) and copies its
    // elements in. Copying a map into itself does nothing.
    void Copy(const TVX_VertexMap& other);

    int GetCount() const { return count; }
    // count x N floats, in bytes, counted in 64 bits.
    size_t GetByteSize() const { return static_cast<size_t>(count) * N * sizeof(T); }
    T* GetData() { return data; }
    const T* GetData() const { return data; }
    // The N values of element i (no bounds check).
    T* Element(int i) { return data + static_cast<size_t>(i) * N; }
    const T* Element(int i) const { return data + static_cast<size_t>(i) * N; }

    // Writes "Count", "dim" and the Base64 "data" block at the current depth.
    // `flag` is not consulted. False when a write failed.
    bool SaveToStream_Text(FILE* file, bool flag) override;
    // "Count" (exact case): the expected element count; "dim" (exact case):
    // ignored; "data" (any case): reads the Base64 block that follows. When
    // it holds exactly Count x N x 4 bytes it becomes the map's contents (an
    // external map copies it into its array when it fits its capacity);
    // otherwise the map keeps what it had, also when the block is broken
    // (which LoadBinaryDataArrayFromTextFile counts, for the reader of the
    // whole file). Always true.
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override;
    size_t GetApproximateSize() const override { return external ? 0 : GetByteSize(); }

    T* data = nullptr;             // count x N values; element i at i x N
    int32_t count = 0;             // number of elements
    int32_t pagerID = 0;           // id of the data's copy in the pager while paged out; 0 when none
    bool external = false;         // `data` belongs to another owner: never freed or moved here
    int32_t externalCapacity = 0;  // element capacity of an external array

private:
    void FreeOwnedData();
    int32_t loadCount = 0;  // "Count" of the block being read, until its "data" arrives
};

// Plain per-element maps. The 3-float map adds the typed vector view and the
// matrix transforms.
class TVX_VertexMap1D : public TVX_VertexMap<float, 1> {};
class TVX_VertexMap2D : public TVX_VertexMap<float, 2> {};

class TVX_VertexMap3D : public TVX_VertexMap<float, 3> {
public:
    // The data as TVX_Vector3 elements: start, start for writing, one past the end.
    const TVX_Vector3* begin_Vector() const { return reinterpret_cast<const TVX_Vector3*>(data); }
    TVX_Vector3* begin_Vector_Writeable() { return reinterpret_cast<TVX_Vector3*>(data); }
    const TVX_Vector3* end_Vector() const { return begin_Vector() + count; }

    // Maps every element as a point by the 4 x 4 matrix m (x' = x m0 + y m4 +
    // z m8 + m12 and so on, no division by w). Nothing happens when m is the
    // identity within 1e-8. Runs on the worker pool; the result does not
    // depend on the number of threads.
    void MultByMatrix(const float* m);
    // The same for the n elements whose indices are listed (each index once);
    // indices outside the map are skipped.
    void MultByMatrixIndexed(const float* m, const int* indices, int n);
};

// The tools' vertex colours.
using TVX_VertexMap4D = TVX_VertexMap<float, 4>;

extern template class TVX_VertexMap<float, 1>;
extern template class TVX_VertexMap<float, 2>;
extern template class TVX_VertexMap<float, 3>;
extern template class TVX_VertexMap<float, 4>;
