#pragma once
// Two small holders of the mesh module that nothing in the program creates
// yet: a keyed float array that can wait in the pager, and the record of a
// map drawn through an OpenGL texture.
//
// Threads: GUI thread.

#include <cstdint>

#include "core/TVX_Thingy.h"

class TVX_FloatArrayContainer : public virtual TVX_Thingy {
public:
    TVX_FloatArrayContainer() = default;
    // Frees the array and discards its pager copy.
    ~TVX_FloatArrayContainer() override;

    // count = n and a new array of n floats (contents undefined).
    void SetDataSize(int n);
    // key and a copy of the n values; with `page` the copy goes to the pager.
    void SetData(uint32_t newKey, const float* values, int n, bool page);
    void PushDataToVirtualMemory();
    void PopDataFromVirtualMemory();
    // Brings the array back when paged; null when there is none.
    float* GetDataArray();
    // False when n exceeds the count (nothing copied); else the first n values.
    bool GetData(float* out, int n);

    uint32_t key = 0;
    int32_t count = 0;
    unsigned pagerID = 0;  // non-zero while the array is held by the pager

private:
    void Free();
    float* data = nullptr;  // count floats (KZMalloc), owned
};

class TKZMRenderMap {
public:
    TKZMRenderMap() = default;
    // Deletes the texture when it has one (and a GL context is current).
    ~TKZMRenderMap();
    TKZMRenderMap(const TKZMRenderMap&) = delete;
    TKZMRenderMap& operator=(const TKZMRenderMap&) = delete;

    uint32_t textureName = 0;  // OpenGL texture; 0 none
    int32_t value = 0;
    int32_t indices[3] = {-1, -1, -1};
    int32_t values[2] = {0, 0};
};
