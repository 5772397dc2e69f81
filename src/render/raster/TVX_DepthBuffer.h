#pragma once
// A width x height array of depth values, one per pixel, stored row by row as
// floats or as unsigned bytes. Each viewport's render setup holds one; the
// application lends a byte and a float buffer to painting; the overlap test,
// the texture transfer and the touch-up brushes keep their own.
//
// Depth convention: Clear() sets every value to 0, which marks a pixel nothing
// was drawn to; the rasterizer writes depths in 0..1 (bytes: depth x 255) and
// keeps a fragment unless the stored value is greater, so greater is nearer.
//
// Threads: no lock. Clear and the resize operations run on the owning thread
// while no worker uses the buffer; workers write values through the data
// pointers (the rasterizer's pixel lock table serialises a pixel's writes).

#include <cstddef>

#include "core/TVX_Thingy.h"

enum eDepthBufferType {
    eDepthBufferType_Float = 0,         // 4 bytes per value
    eDepthBufferType_UnsignedByte = 1,  // 1 byte per value
};

class TVX_DepthBuffer : public virtual TVX_Thingy {
public:
    TVX_DepthBuffer() = default;
    ~TVX_DepthBuffer() override;

    eDepthBufferType GetType() const { return type; }
    // 4 for floats, 1 for bytes.
    int GetUnitSize() const;
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    // width x height x unit size: the bytes the values take.
    size_t GetByteCount() const;

    // The values as floats; raises "Wrong type in TVX_DepthBuffer::GetDataFloat()"
    // (or "...::GetData()") through KZMThrowException on a byte buffer.
    // Null while the buffer is empty or its allocation failed.
    float* GetDataFloat();
    float* GetData();
    // The values as bytes; raises "Wrong type in TVX_DepthBuffer::GetDataUC()"
    // on a float buffer.
    unsigned char* GetDataUC();

    // Every value becomes 0 (0.0 or byte 0), split over the worker pool.
    void Clear();
    // Nothing when the size is unchanged; otherwise new, uninitialised values
    // of the new size (none for 0 x 0). Negative sizes count as 0. When memory
    // runs out the buffer becomes empty (0 x 0, no values) and false is
    // returned; no message is shown (the caller reports).
    bool Resize(int width, int height);
    // As Resize, but a change of type alone also gives new values.
    bool ResizeWithType(int width, int height, eDepthBufferType type);
    // Nothing when the type is unchanged; otherwise new values of the new unit
    // size when the buffer has a size.
    bool SetType(eDepthBufferType type);

private:
    // Frees the values and allocates width x height x unit size bytes.
    bool Reallocate();
    void Free();

    unsigned char* values = nullptr;  // owned, allocated with KZMalloc; contents undefined until Clear
    size_t valueBytes = 0;            // size of `values` in bytes
    int width = 0;                    // size in values
    int height = 0;
    eDepthBufferType type = eDepthBufferType_Float;
};
