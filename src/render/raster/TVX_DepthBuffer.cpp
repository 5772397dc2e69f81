/*
 * Keeps one raw block of bytes in step with a width, a height and a value type. Resizing or
 * changing the type first stores the new settings and then calls Reallocate, which works out the
 * byte count from them and drops the old values. The typed getters check the type before they hand
 * out the same block as floats or bytes.
 */
#include "render/raster/TVX_DepthBuffer.h"

#include "core/KZMErrors.h"
#include "core/memory/KZMMemory.h"
#include "core/threads/TThreadCruncher.h"

namespace {

int UnitSizeOf(eDepthBufferType type)
{
    switch (type) {
    case eDepthBufferType_Float: return 4;
    case eDepthBufferType_UnsignedByte: return 1;
    }
    // Reached only by a number cast to the enum that matches neither case.
    KZMThrowException("Unknown depth buffer type");
}

int NotNegative(int size) { return size > 0 ? size : 0; }

}  // namespace

TVX_DepthBuffer::~TVX_DepthBuffer() { Free(); }

int TVX_DepthBuffer::GetUnitSize() const { return UnitSizeOf(type); }

size_t TVX_DepthBuffer::GetByteCount() const
{
    // Each factor is widened before multiplying: 40000 x 40000 floats take 6,400,000,000 bytes,
    // more than a 32-bit int holds.
    return static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(GetUnitSize());
}

float* TVX_DepthBuffer::GetDataFloat()
{
    if (type != eDepthBufferType_Float) KZMThrowException("Wrong type in TVX_DepthBuffer::GetDataFloat()");
    return reinterpret_cast<float*>(values);
}

float* TVX_DepthBuffer::GetData()
{
    if (type != eDepthBufferType_Float) KZMThrowException("Wrong type in TVX_DepthBuffer::GetData()");
    return reinterpret_cast<float*>(values);
}

unsigned char* TVX_DepthBuffer::GetDataUC()
{
    if (type != eDepthBufferType_UnsignedByte) KZMThrowException("Wrong type in TVX_DepthBuffer::GetDataUC()");
    return values;
}

void TVX_DepthBuffer::Clear()
{
    // All-zero bytes also read as 0.0f, so one fill serves both types.
    if (values) memset_Multithread(values, 0, valueBytes);
}

bool TVX_DepthBuffer::Resize(int newWidth, int newHeight)
{
    newWidth = NotNegative(newWidth);
    newHeight = NotNegative(newHeight);
    if (newWidth == width && newHeight == height) return true;
    width = newWidth;
    height = newHeight;
    return Reallocate();
}

bool TVX_DepthBuffer::ResizeWithType(int newWidth, int newHeight, eDepthBufferType newType)
{
    UnitSizeOf(newType);  // an unknown type raises before anything changes
    newWidth = NotNegative(newWidth);
    newHeight = NotNegative(newHeight);
    if (newWidth == width && newHeight == height && newType == type) return true;
    width = newWidth;
    height = newHeight;
    type = newType;
    return Reallocate();
}

bool TVX_DepthBuffer::SetType(eDepthBufferType newType)
{
    // Called only for its check; the size it returns is not used.
    UnitSizeOf(newType);
    if (newType == type) return true;
    type = newType;
    if (width == 0 || height == 0) {
        Free();
        return true;
    }
    return Reallocate();
}

bool TVX_DepthBuffer::Reallocate()
{
    // Freeing comes first, so the old and new blocks are never held together, and valueBytes still
    // matches the block being freed.
    Free();
    const size_t bytes = GetByteCount();
    if (bytes == 0) return true;
    values = static_cast<unsigned char*>(KZMalloc(bytes));
    if (!values) {
        // An empty buffer, so the next resize to this size tries again
        // instead of finding the size unchanged and keeping no values.
        width = 0;
        height = 0;
        return false;
    }
    valueBytes = bytes;
    return true;
}

void TVX_DepthBuffer::Free()
{
    // Needs the byte count of the allocation, so the count is reset only afterwards, together with
    // the pointer.
    KZMfree(values, valueBytes);
    values = nullptr;
    valueBytes = 0;
}
