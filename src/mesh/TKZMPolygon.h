#pragma once
// The polygon record of the mesh container and its corner points.
//
// A polygon is a plain record, kept in arrays by the mesh. Its points come
// from the point pool (TKZMPolygonPointAllocator.h) and go back there through
// SetCount and DestroyPoints; copying the record itself copies the pointer, so
// only the mesh that holds the array may call those two.
//
// Threads: SetCount, DestroyPoints and Copy use the pool (GUI thread only);
// reading corners is safe from any thread while nobody changes the polygon.

#include <cstdint>

// One corner: indices of its vertex, texture vertex and split normal; -1 none.
struct TKZMPolygonPoint {
    int32_t v = -1;   // vertex
    int32_t vt = -1;  // texture vertex
    int32_t vn = -1;  // split normal (index into the mesh root's splitNormals)

    void Init() { v = vt = vn = -1; }
};

struct TKZMPolygon {
    // Material and group are 32-bit: a figure may well have more than 32,767
    // groups or materials, and a 16-bit index would wrap to other ones.
    int32_t material = -1;              // index into the mesh's material list; -1 none
    int32_t group = -1;                 // index into the mesh's polygon group list; -1 none
    int16_t count = 0;                  // corner points in use, 0..999
    int16_t blockCount = 0;             // points of the pool block held (the pool it came from)
    TKZMPolygonPoint* points = nullptr; // the pool block; null when blockCount is 0
    float resolvedSelection = 0.0f;     // resolved selection weight (written by the selection code)
    uint32_t displayGroupFlags = 0;     // one bit per display group the polygon belongs to

    // The empty polygon: no material or group, no points, selection 0, no
    // display groups. Forgets points without returning them (for raw records).
    void Init();
    // Returns the current block, then takes a block of n points from the pool
    // and sets every point to (-1, -1, -1). n = 0 (or negative) leaves no
    // points; n above 999, which no pool serves, also leaves count 0 and no
    // points. Throws std::bad_alloc (polygon then empty) when memory is short.
    void SetCount(int n);
    // SetCount without setting the points, for a reader that writes every
    // point it keeps right after.
    void SetCountUninitialised(int n);
    // Returns the points to the pool; count 0, no points.
    void DestroyPoints();
    // Lowers the corner count in place (the block stays; it still goes back to
    // its own pool). n outside 0..count changes nothing.
    void TruncateCount(int n);
    // Material, group, selection weight and display groups, and the vertex and
    // texture vertex of every point (re-taking the block for the other's
    // count); split normals become -1. Copying a polygon into itself does nothing.
    void Copy(const TKZMPolygon& other);
    // The four scalar fields only.
    void CopyExceptPoints(const TKZMPolygon& other);
    // Bytes of one polygon in the mesh block's polygon array: 8 per point plus
    // 10, whatever the argument.
    int GetTotalBinarySize(bool withFlags) const;
};
