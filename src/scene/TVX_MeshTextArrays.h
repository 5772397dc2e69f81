#pragma once
// The polygon array of the mesh block: one record per polygon, little-endian
// and packed: int16 material (-1 none), int16 polygon group (-1 none), int16
// point count n, [uint32 display-group flags, only in the variant with
// layer flags], then n x (int32 vertex, int32 texture vertex (-1 none)).

#include <cstddef>

class TKZMPolyMesh;
struct TKZMPolygon;

// What ConvertArrayToPolygons met.
struct TVX_PolygonArrayReport {
    int recordsRead = 0;            // polygons filled from the array
    int cornersDropped = 0;         // corners naming no vertex of the mesh, left out
    int textureIndicesCleared = 0;  // texture indices naming no texture vertex, made -1
};

// The records of `count` polygons in a new KZMalloc block (the caller frees
// it with KZMfree) and its size; null (size 0) for count 0. Material and
// group indices are stored in 16 bits, as the format has them.
unsigned char* GetStaticPolyonArray(const TKZMPolygon* polygons, int count, unsigned long* outSize,
                                    bool withLayerFlags);

// Reads `count` records from the `byteCount` bytes at `bytes` into
// `polygons` (the mesh's own, which must hold `count`). Each polygon read is
// reset and takes material, group, (flags) and its corners; corners whose
// vertex is not one of `mesh`'s are left out and texture indices naming no
// texture vertex become -1 (no checks without a mesh). False when the array
// ends before `count` records or a record is impossible (a negative or
// too large point count, corners past the end): the polygons read so far
// keep what they got, the rest are untouched. Never reads past the array.
bool ConvertArrayToPolygons(TKZMPolyMesh* mesh, TKZMPolygon* polygons, int count, const unsigned char* bytes,
                            size_t byteCount, bool withLayerFlags, TVX_PolygonArrayReport* report = nullptr);
