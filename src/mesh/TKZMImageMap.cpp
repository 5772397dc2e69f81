/*
 * Keeps a map's pixels in one owned block that can be paged out and brought back on demand, and
 * edits, loads, saves and shows them. The methods reach the bytes through GetPixels, which pages
 * them in and marks them in use. A block of a new size enters through Adopt, which drops the old
 * one first, and FollowBuffer keeps the texture object that borrows the pixels in step. Methods
 * take the map's lock themselves and call each other while holding it, so the lock must be
 * reentrant. Textures and thumbnails are made from resampled copies, and their upload needs a
 * current GL context.
 */
#include "mesh/TKZMImageMap.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "core/memory/KZMMemory.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/gl/KZMglut.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "core/gl/TVX_GL_Texture.h"
#include "mesh/KZMImageLoader.h"
#include "mesh/TKZMParallel.h"

#ifndef GL_CLAMP_TO_EDGE
// Some platforms ship a gl.h that stops at OpenGL 1.1, which lacks this constant; the value is the
// one OpenGL defines.
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace {

using Block = KZMBytes;

// A KZMalloc block of that many bytes; null, after a warning line, when memory
// could not be had.
Block Allocate(uint64_t bytes, const char* name)
{
    // Null without a warning here means an empty map, not a failure, so SetDimensions tests the
    // byte count as well as the block.
    if (bytes == 0) return nullptr;
    // A map is read and written row after row across its width (painting,
    // compositing), each row on pages of its own: one over 2 MiB is a block
    // on huge pages (KZMalloc), where on 4 KiB pages nearly every row of a
    // large map would miss the address translation cache.
    Block block(static_cast<unsigned char*>(KZMalloc(bytes)));
    if (!block) OS.WarningMessage("Not enough memory for the map %s (%llu bytes)", name, (unsigned long long)bytes);
    return block;
}

// One source serves all maps; while it is empty the fixed greys below apply.
TKZMImageMap_GridColorSource gridColorSource;

// The thumbnail side for a map side: the next power of two below 256, else
// the nearest (ties to the larger), at most 1024.
int ThumbnailSide(int side)
{
    int power = side < 256 ? GetHightestPowerOf2(side) : GetClosestPowerOf2(side);
    // A power of 0 or less also becomes the maximum, so the result is always a usable side. A map
    // side of 3000 gives 1024.
    if (power <= 0 || power > TKZMImageMap_MaxThumbnailSide) power = TKZMImageMap_MaxThumbnailSide;
    return power;
}

}  // namespace

void TKZMImageMap_AssignBackgroundGridColors(TKZMImageMap_GridColorSource source)
{
    gridColorSource = std::move(source);
}

// Each pointer must have room for three bytes, red, green and blue.
void TKZMImageMap_GetBackgroundGridColors(unsigned char* first, unsigned char* second)
{
    if (gridColorSource) {
        gridColorSource(first, second);
        return;
    }
    for (int c = 0; c < 3; ++c) {
        first[c] = 204;
        second[c] = 153;
    }
}

// --- Construction ---

TKZMImageMap::TKZMImageMap() { lastUse.Start(); }

TKZMImageMap::~TKZMImageMap()
{
    Lock guard(this);
    FreeGLTexture();
    // Texture names can be deleted only while a context is current; without one they are merely
    // forgotten.
    if (thumbnailTexture && KZMGL_HasCurrentContext()) glDeleteTextures(1, &thumbnailTexture);
    thumbnailTexture = 0;
    // The texture object borrows the pixels, so it goes before they are freed, and FollowBuffer
    // then finds nothing to update.
    textureWrapping.reset();
    DeletePixels();
    texturePixels.clear();
    thumbnails.clear();
}

// Computed from the dimensions alone, so it also holds while the pixels are paged out;
// PopPixelsFromVirtualMemory checks the returned block against it.
uint64_t TKZMImageMap::GetByteCount() const { return KZMRawImageBytes(width, height, bytesPerPixel); }

bool TKZMImageMap::IsValidSize(int w, int h, int depth)
{
    // An empty map is 0 x 0 and passes at any depth. A single zero side, such as 0 x 5, is refused
    // below.
    if (w == 0 && h == 0) return true;
    const int limit = TVX_MAX_TEXTURE_SIZE;
    return w >= 1 && h >= 1 && w <= limit && h <= limit && (depth == 1 || depth == 3 || depth == 4);
}

bool TKZMImageMap::CheckSize(int w, int h, int depth)
{
    if (IsValidSize(w, h, depth)) return true;
    OS.WarningMessage("A map of %d x %d pixels at %d bytes per pixel is refused: each side must be 1 to %d pixels "
                      "and a pixel 1, 3 or 4 bytes",
                      w, h, depth, TVX_MAX_TEXTURE_SIZE);
    return false;
}

// --- Pixels and paging ---

unsigned char* TKZMImageMap::GetPixels()
{
    Lock guard(this);
    // The mark is still set when the pointer is returned; it keeps PushPixelsIfNotInUse from
    // paging out a buffer that somebody may be reading.
    inUse.store(true);
    // A page-in that fails can leave the buffer null, so callers must test the result even for a
    // map with a valid size.
    if (pagingID.load() != 0) PopPixelsFromVirtualMemory();
    lastUse.Start();
    return pixels;
}

// There is a single buffer here, so the argument selects nothing.
unsigned char* TKZMImageMap::GetCurrentLayerPixels(bool) { return GetPixels(); }

void TKZMImageMap::PushPixelsToVirtualMemory()
{
    Lock guard(this);
    // Not the pager's report, which walks every stored block: a stroke pushes
    // hundreds of undo blocks while the undo history holds thousands.
    if (!pixels || !KZMVirtualMemory_IsInitialized()) return;
    // An id still held while a buffer is in memory names an older stored copy. The buffer wins,
    // and the copy is deleted before its id is overwritten.
    if (unsigned stale = pagingID.exchange(0)) KZMVirtualMemory_Delete(stale);
    void* block = pixels;
    unsigned id = 0;
    // The pager nulls the block when it takes it over. A block that is still set was not taken, so
    // the buffer stays here and the map is unchanged.
    KZMVirtualMemory_Push(block, GetByteCount(), id, 0);
    if (block) return;  // not taken
    pixels = nullptr;
    pagingID.store(id);
    FollowBuffer(false);
}

bool TKZMImageMap::PushPixelsIfNotInUse()
{
    // Never waits: the thread holding the lock may itself be waiting for
    // memory that this page-out is meant to free.
    if (!lock.TryLock()) return false;
    bool pushed = false;
    // The push takes the lock a second time on this thread, inside the TryLock above.
    if (!inUse.load() && pixels) {
        PushPixelsToVirtualMemory();
        // The push reports nothing, so success is read from the state it leaves: no buffer, but a
        // stored id.
        pushed = pixels == nullptr && pagingID.load() != 0;
    }
    lock.Unlock();
    return pushed;
}

bool TKZMImageMap::PopPixelsFromVirtualMemory()
{
    Lock guard(this);
    unsigned id = pagingID.load();
    // Nothing is stored, which counts as success; true therefore does not promise that there are
    // pixels.
    if (id == 0) return true;
    void* block = nullptr;
    uint64_t size = 0;
    // Exceptions of the pager end here, so a caller of GetPixels meets a null pointer and not a
    // throw.
    try {
        KZMVirtualMemory_Pop(block, size, id);
    } catch (const std::exception&) {
        // The pager has reported it; a lost block leaves id 0, an allocation
        // failure leaves the block stored for a later try.
        pagingID.store(id);
        return false;
    }
    pagingID.store(0);
    // Every reader trusts the dimensions for its loops, so a block of another size is freed, not
    // installed. The id is already cleared, and later calls do not try again.
    if (size != GetByteCount()) {
        KZMfree(block);
        return false;
    }
    KZMfree(pixels);
    pixels = static_cast<unsigned char*>(block);
    FollowBuffer(false);
    return true;
}

void TKZMImageMap::DeletePixels()
{
    Lock guard(this);
    // The stored copy must go together with the buffer; with the id left in place the next
    // GetPixels would bring the deleted picture back. The exchange reads and clears the id in one
    // step.
    if (unsigned id = pagingID.exchange(0)) KZMVirtualMemory_Delete(id);
    KZMfree(pixels);
    pixels = nullptr;
    FollowBuffer(true);
}

// Dimensions and depth are not passed, so the data must fit the current ones: width x height x
// bytesPerPixel bytes. The map owns the block from here on and frees it with KZMfree. With
// deleteOld false the previous buffer is not freed, and the caller has to hold its pointer.
void TKZMImageMap::AssignPixelPointer(unsigned char* data, bool deleteOld)
{
    Lock guard(this);
    if (deleteOld) DeletePixels();
    pixels = data;
    FollowBuffer(true);
}

void TKZMImageMap::RestartLastUseTimer()
{
    Lock guard(this);
    lastUse.Start();
}

double TKZMImageMap::GetSecondsSinceLastUse()
{
    Lock guard(this);
    return lastUse.Read();
}

// Callers hold the lock and have checked the size. The data is a KZMalloc block of exactly that
// size, or null for an empty map, and the map owns it afterwards. Nothing here can fail, so
// callers do all allocating and copying before this call.
void TKZMImageMap::Adopt(unsigned char* data, int w, int h, int depth)
{
    DeletePixels();
    width = w;
    height = h;
    bytesPerPixel = static_cast<int8_t>(depth);
    pixels = data;
    FollowBuffer(true);
}

// Tells the texture object where the pixels are now. contentChanged separates a new picture, which
// needs a full setup, from the same bytes at another address after paging. A grey map has no form
// the object can show, so it is given null pixels.
void TKZMImageMap::FollowBuffer(bool contentChanged)
{
    if (!textureWrapping) return;
    const bool usable = bytesPerPixel == 3 || bytesPerPixel == 4;
    if (contentChanged || !usable)
        textureWrapping->SetupWithExternalImage(usable ? pixels : nullptr, width, height, false, bytesPerPixel == 4);
    else
        textureWrapping->pixels = pixels;  // paged out or back: the texture object still shows these bytes
}

// Replaces the buffer without carrying the old picture over; use Resize to keep it. An unchanged
// size and depth returns at once and leaves the pixels, even paged-out ones, as they are.
bool TKZMImageMap::SetDimensions(int w, int h, char depth)
{
    if (!CheckSize(w, h, depth)) return false;
    Lock guard(this);
    if (w == width && h == height && depth == bytesPerPixel) return true;
    // Allocating before the old block is dropped means that a failure leaves the map as it was, at
    // the price of holding both blocks for a moment.
    Block block = Allocate(KZMRawImageBytes(w, h, depth), GetName());
    if (!block && KZMRawImageBytes(w, h, depth) != 0) return false;
    Adopt(block.release(), w, h, depth);
    InvalidateHelpers();
    OnWholeMapChanged();
    return true;
}

// With take the map becomes the owner of data, which must be a KZMalloc block; otherwise the bytes
// are copied and the caller keeps its own.
bool TKZMImageMap::CreateWithPixelData(unsigned char* data, int w, int h, char depth, bool take)
{
    // Ownership is taken before the first check, so a refused size also frees the block. A caller
    // that passed take must not touch data again, whatever is returned.
    Block taken(take ? data : nullptr);
    if (!CheckSize(w, h, depth)) return false;
    const uint64_t bytes = KZMRawImageBytes(w, h, depth);
    if (bytes != 0 && !data) return false;
    Lock guard(this);
    Block block;
    if (take) {
        block = std::move(taken);
        // An empty map holds no block, so one handed over for it is freed here.
        if (bytes == 0) block.reset();
    } else if (bytes != 0) {
        block = Allocate(bytes, GetName());
        if (!block) return false;
        // The copy is finished before Adopt frees the old buffer, so data may even point into this
        // map's own pixels.
        memcpy(block.get(), data, bytes);
    }
    Adopt(block.release(), w, h, depth);
    InvalidateHelpers();
    OnWholeMapChanged();
    return true;
}

// --- Change notifications ---

void TKZMImageMap::OnWholeMapChanged()
{
    Lock guard(this);
    thumbnailOutOfDate.store(true);
}

// The changed rectangle is ignored because the thumbnail is rebuilt as a whole.
void TKZMImageMap::OnPartialMapChanged(const TVX_Vector2&, const TVX_Vector2&)
{
    Lock guard(this);
    thumbnailOutOfDate.store(true);
}

// --- Editing ---

void TKZMImageMap::ClearToValue(unsigned char value)
{
    Lock guard(this);
    if (unsigned char* p = GetPixels()) {
        // The value goes into every byte, alpha included: 0 makes a 4-byte map black and fully
        // transparent.
        const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
        // Rows on the worker pool, as ClearToColor: a new large buffer's
        // first writes are page faults, which one thread takes slowly.
        if (height > 0 && rowBytes * static_cast<size_t>(height) == GetByteCount())
            TKZMForEachRow(height, width, [&](int y) { memset(p + static_cast<size_t>(y) * rowBytes, value, rowBytes); });
        else
            memset(p, value, GetByteCount());
    }
    OnWholeMapChanged();
}

// Reads as many bytes from colour as the map has per pixel, so a 4-byte map needs a fourth one for
// alpha.
void TKZMImageMap::ClearToColor(const unsigned char* colour)
{
    if (!colour) return;
    Lock guard(this);
    unsigned char* p = GetPixels();
    if (p) {
        // One row of the colour, then copied whole into every row: a copy a
        // texel was a call a texel.
        const size_t depth = static_cast<size_t>(bytesPerPixel);
        // The pattern is only read by the worker threads and each of them writes its own row, so
        // the rows need no locking.
        const size_t rowBytes = static_cast<size_t>(width) * depth;
        std::vector<unsigned char> pattern(rowBytes);
        for (size_t x = 0; x < rowBytes; x += depth) memcpy(pattern.data() + x, colour, depth);
        TKZMForEachRow(height, width, [&](int y) {
            memcpy(p + static_cast<size_t>(y) * rowBytes, pattern.data(), rowBytes);
        });
    }
    OnWholeMapChanged();
}

// Takes three floats in 0..1 and sets alpha to 255. On a grey map only the first one counts, since
// the byte version copies just one byte per pixel.
void TKZMImageMap::ClearToColor(const float* colour)
{
    if (!colour) return;
    unsigned char bytes[4] = {0, 0, 0, 255};
    for (int c = 0; c < 3; ++c) {
        float value = colour[c] * 255.0f;
        // Written as a negated comparison so that NaN becomes 0 like the negative values. The
        // fraction is cut off: 0.5 gives 127.5 and is stored as 127.
        bytes[c] = !(value > 0.0f) ? 0 : value >= 255.0f ? 255 : static_cast<unsigned char>(value);
    }
    ClearToColor(bytes);
}

// Resamples into a new block and keeps the depth. The old buffer is the source, so it must stay
// alive until the new picture is complete.
bool TKZMImageMap::Resize(int w, int h, eKZMImageMap_ResizeType type)
{
    if (!CheckSize(w, h, bytesPerPixel)) return false;
    Lock guard(this);
    if (w == width && h == height) return true;
    const unsigned char* source = GetPixels();
    // CheckSize lets 0 x 0 pass, but there is nothing to resample to, so it is refused here.
    if (!source || w == 0) return false;
    Block block = Allocate(KZMRawImageBytes(w, h, bytesPerPixel), GetName());
    if (!block) return false;
    bool done = type == KZMImageMap_Resize_Nearest
                    ? PixelResizeImage(block.get(), w, h, source, width, height, bytesPerPixel)
                    : ResizeImage(block.get(), w, h, source, width, height, bytesPerPixel);
    // If the resampler failed, the release is never reached and the block frees itself; otherwise
    // the map takes it over and drops the old buffer.
    return done && CreateWithPixelData(block.release(), w, h, bytesPerPixel, true);
}

// Fills this map's existing buffer from the other one, so its own size and depth stay.
bool TKZMImageMap::ResizeFrom(TKZMImageMap* other, bool nearest)
{
    if (!other || other == this) return false;
    // Fetched before this map is locked, for the reason given in Copy. The other map's lock is
    // free again while its pixels are read below; its in-use mark keeps PushPixelsIfNotInUse away
    // from them.
    const unsigned char* source = other->GetPixels();
    Lock guard(this);
    // The resamplers take a single depth for source and destination, so unequal maps cannot be
    // handled.
    if (other->bytesPerPixel != bytesPerPixel) return false;
    unsigned char* target = GetPixels();
    if (!source || !target) return false;
    bool done = nearest ? ResizeImageClosest(target, width, height, source, other->width, other->height, bytesPerPixel)
                        : ResizeImage(target, width, height, source, other->width, other->height, bytesPerPixel);
    InvalidateHelpers();
    return done;
}

// Converts the picture into a new block and swaps it in. Grey to colour, colour to grey and colour
// to colour with alpha are the conversions it knows; a 4-byte map cannot be converted at all.
bool TKZMImageMap::SetColorDepth(int depth)
{
    Lock guard(this);
    if (depth == bytesPerPixel) return true;
    const int from = bytesPerPixel;
    const bool supported = (from == 1 && depth == 3) || (from == 3 && depth == 1) || (from == 3 && depth == 4);
    if (!supported) {
        OS.WarningMessage("Case not yet supported in SetColorDepth, %d %d", depth, from);
        return false;
    }
    const unsigned char* source = GetPixels();
    const uint64_t count = uint64_t(width) * uint64_t(height);
    // An empty map has nothing to convert and only takes the new depth. A map that has a size but
    // no pixels fails and keeps its old depth.
    if (!source) return count == 0 && CreateWithPixelData(nullptr, width, height, static_cast<char>(depth), false);
    Block block = Allocate(count * uint64_t(depth), GetName());
    if (!block) return false;
    unsigned char* out = block.get();
    const size_t rowPixels = static_cast<size_t>(width);
    TKZMForEachRow(height, width, [&](int y) {
        const unsigned char* in = source + static_cast<size_t>(y) * rowPixels * from;
        unsigned char* to = out + static_cast<size_t>(y) * rowPixels * depth;
        for (size_t x = 0; x < rowPixels; ++x, in += from, to += depth) {
            if (from == 1) {
                to[0] = to[1] = to[2] = in[0];
            } else if (depth == 1) {
                // A plain average that truncates, the same as the image loader's grey: 10, 20 and
                // 31 add up to 61 and give 20.
                to[0] = static_cast<unsigned char>((in[0] + in[1] + in[2]) / 3);
            } else {
                to[0] = in[0];
                to[1] = in[1];
                to[2] = in[2];
                to[3] = 255;
            }
        }
    });
    // The source pointer dies inside this call, because Adopt frees the old buffer.
    return CreateWithPixelData(block.release(), width, height, static_cast<char>(depth), true);
}

bool TKZMImageMap::Copy(TKZMImageMap* other)
{
    if (!other || other == this) return false;
    // The other map's pixels first, so this thread never holds two map locks.
    const unsigned char* source = other->GetPixels();
    const int w = other->width, h = other->height, depth = other->bytesPerPixel;
    Lock guard(this);
    // Equal maps reuse the buffer already here, which saves an allocation and keeps the address of
    // the pixels.
    if (w == width && h == height && depth == bytesPerPixel) {
        unsigned char* target = GetPixels();
        if (source && target) memcpy(target, source, GetByteCount());
        InvalidateHelpers();
        return source && target;
    }
    // The cast is harmless because take is false, so the source is only read. A null source for a
    // map that has a size makes the call fail.
    return CreateWithPixelData(const_cast<unsigned char*>(source), w, h, static_cast<char>(depth), false);
}

// Copies colours between 3-byte and 4-byte maps without changing this map's depth. The alpha
// argument is used only when a 3-byte map is copied into a 4-byte one.
bool TKZMImageMap::CopyPreserveColorDepth(TKZMImageMap* other, unsigned char alpha)
{
    if (!other || other == this) return false;
    const unsigned char* source = other->GetPixels();
    const int from = other->bytesPerPixel;
    Lock guard(this);
    if ((other->width != width || other->height != height) &&
        !SetDimensions(other->width, other->height, bytesPerPixel))
        return false;
    const int to = bytesPerPixel;
    if ((from != 3 && from != 4) || (to != 3 && to != 4)) {
        OS.WarningMessage("Only RGB and RGBA images are supported by CopyPreserveColorDepth()");
        return false;
    }
    unsigned char* target = GetPixels();
    if (!source || !target) return false;
    const size_t rowPixels = static_cast<size_t>(width);
    TKZMForEachRow(height, width, [&](int y) {
        const unsigned char* in = source + static_cast<size_t>(y) * rowPixels * from;
        unsigned char* out = target + static_cast<size_t>(y) * rowPixels * to;
        for (size_t x = 0; x < rowPixels; ++x, in += from, out += to) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            // A 4-byte source brings its own alpha along; for a 3-byte target the alpha is
            // dropped.
            if (to == 4) out[3] = from == 4 ? in[3] : alpha;
        }
    });
    InvalidateHelpers();
    return true;
}

// Works on 3-byte maps and silently leaves others alone. A channel of 255 changes nothing, one of
// 0 blackens its component.
void TKZMImageMap::MultiplyByColor(const unsigned char* colour)
{
    if (!colour) return;
    Lock guard(this);
    unsigned char* p = GetPixels();
    if (!p || bytesPerPixel != 3) return;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    // c x k / 255 truncated: the divide-by-255 table's value for a product in 0..65025.
    TKZMForEachRow(height, width, [&](int y) {
        unsigned char* row = p + static_cast<size_t>(y) * rowBytes;
        // The index modulo 3 picks the channel, as each row starts on a red byte. For example 200
        // x 128 / 255 is 100.39 and is stored as 100.
        for (size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<unsigned char>(row[i] * colour[i % 3] / 255);
    });
}

void TKZMImageMap::InvertColors()
{
    Lock guard(this);
    unsigned char* p = GetPixels();
    if (!p) return;
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
    TKZMForEachRow(height, width, [&](int y) {
        unsigned char* row = p + static_cast<size_t>(y) * rowBytes;
        // Covers every byte of the row, so the alpha of a 4-byte map is inverted too. A second
        // call restores the picture.
        for (size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<unsigned char>(255 - row[i]);
    });
}

// Each pass replaces alpha by the sum over its 3 x 3 neighbourhood divided by 9; the colours stay
// untouched. Further passes widen the blur.
void TKZMImageMap::BlurAlphaMap(int passes)
{
    Lock guard(this);
    unsigned char* p = GetPixels();
    if (!p || bytesPerPixel != 4) return;
    const int w = width, h = height;
    std::vector<unsigned char> before(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int pass = 0; pass < passes; ++pass) {
        // The neighbours must be read as they were before this pass; reading from the map itself
        // would mix in values already blurred and make the result depend on the order of the rows.
        for (size_t i = 0; i < before.size(); ++i) before[i] = p[i * 4 + 3];
        TKZMForEachRow(h, w, [&](int y) {
            for (int x = 0; x < w; ++x) {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        int nx = x + dx, ny = y + dy;
                        // Neighbours outside the map add nothing. In a fully opaque map an inner
                        // pixel keeps 2295 / 9 = 255, while a corner has four neighbours left and
                        // drops to 1020 / 9 = 113.
                        if (nx >= 0 && ny >= 0 && nx < w && ny < h)
                            sum += before[static_cast<size_t>(ny) * static_cast<size_t>(w) + static_cast<size_t>(nx)];
                    }
                }
                // Always a ninth, also where the neighbourhood leaves the map.
                p[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4 + 3] =
                    static_cast<unsigned char>(sum / 9);
            }
        });
    }
}

// Spreads colour from visible pixels into fully transparent ones, so that filtering across the
// edge of a shape does not pick up the colour hidden there. Each pass reaches one pixel further,
// and the alpha channel ends up as it began.
void TKZMImageMap::BleedColorsInNullAlphaZone(int passes)
{
    Lock guard(this);
    unsigned char* p = GetPixels();
    if (!p || bytesPerPixel != 4 || passes <= 0) return;
    const int w = width, h = height;
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    std::vector<unsigned char> savedAlpha(count);
    // The passes below alter alpha as well, so the original is kept aside and put back at the end.
    for (size_t i = 0; i < count; ++i) savedAlpha[i] = p[i * 4 + 3];
    std::vector<unsigned char> before(count * 4);
    for (int pass = 0; pass < passes; ++pass) {
        memcpy(before.data(), p, before.size());
        TKZMForEachRow(h, w, [&](int y) {
            for (int x = 0; x < w; ++x) {
                int sum[4] = {0, 0, 0, 0};
                int counted = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        const unsigned char* n =
                            &before[(static_cast<size_t>(ny) * static_cast<size_t>(w) + static_cast<size_t>(nx)) * 4];
                        // Fully transparent neighbours do not count. A pixel filled in this pass
                        // gets a non-zero average alpha, so it counts as a source in the next one.
                        if (n[3] == 0) continue;
                        ++counted;
                        for (int c = 0; c < 4; ++c) sum[c] += n[c];
                    }
                }
                if (counted == 0) continue;  // stays as it was
                const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
                // Own alpha decides how much of the pixel survives: 255 keeps it exactly, 0
                // replaces it by the average. With an average of 200, a value of 100 and alpha 51
                // the result is 200 - 5100 / 255 = 180.
                const int ownAlpha = before[at + 3];
                for (int c = 0; c < 4; ++c) {
                    int average = sum[c] / counted;
                    // The average moved toward the pixel's own value by its
                    // alpha (division truncated toward zero, as the
                    // divide-by-255 table gives it).
                    p[at + c] = static_cast<unsigned char>(average + (before[at + c] - average) * ownAlpha / 255);
                }
            }
        });
    }
    // Removes the working alpha of the passes, so only colours have changed.
    for (size_t i = 0; i < count; ++i) p[i * 4 + 3] = savedAlpha[i];
}

// --- Files ---

bool TKZMImageMap::ImportFile(const char* name, bool)
{
    int w = 0, h = 0, depth = 0;
    // Decoding runs before the lock is taken, so other threads can use the map meanwhile. Depth 0
    // lets the picture choose between 3 and 4 bytes.
    Block loaded(KZMLoadImageFile(name, 0, w, h, depth));
    if (!loaded) return false;
    Lock guard(this);
    // The loader may return a picture larger than the map limit; it is refused here with a
    // warning, and the map stays as it was.
    if (!SetDimensions(w, h, static_cast<char>(depth))) return false;
    unsigned char* target = GetPixels();
    if (!target) return false;
    memcpy(target, loaded.get(), KZMRawImageBytes(w, h, depth));
    // Must follow the copy: SetDimensions reports a change before the new pixels are in, and
    // reports none at all when the size is the same.
    OnWholeMapChanged();
    return true;
}

bool TKZMImageMap::ImportFileAsGreyscale(const char* name)
{
    int w = 0, h = 0, depth = 0;
    // The loader does the conversion to grey, so the result has one byte per pixel whatever the
    // file holds.
    Block loaded(KZMLoadImageFile(name, 1, w, h, depth));
    if (!loaded) return false;
    Lock guard(this);
    if (!SetDimensions(w, h, 1)) return false;
    unsigned char* target = GetPixels();
    if (!target) return false;
    memcpy(target, loaded.get(), KZMRawImageBytes(w, h, 1));
    OnWholeMapChanged();
    return true;
}

bool TKZMImageMap::ExportFile(const char* name)
{
    // Held until the file is written, so that other threads cannot replace or page out the buffer
    // during the save.
    Lock guard(this);
    const unsigned char* p = GetPixels();
    if (!p) {
        OS.WarningMessage("The map %s has no pixels to save", GetName());
        return false;
    }
    return KZMSaveImageFile(name, p, width, height, bytesPerPixel);
}

// --- Textures ---

bool TKZMImageMap::Upload(uint32_t& name, const unsigned char* data, int w, int h, bool rgba)
{
    if (!KZMGL_HasCurrentContext() || !data) return false;
    // Errors left over from earlier GL calls would otherwise be taken for a failure of this upload
    // by the check at the end.
    KZMgl_ClearErrors();
    if (name == 0) {
        unsigned made = 0;
        if (!TVX_GL_GenTextures(1, &made)) return false;
        // The caller gets the name even if the upload fails afterwards, and must keep it so that
        // the texture can be reused or deleted.
        name = made;
    }
    glBindTexture(GL_TEXTURE_2D, name);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // OpenGL's default minifying filter expects mipmaps. Only level 0 is uploaded, so without this
    // setting the texture would be incomplete and not be drawn.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const GLenum format = rgba ? GL_RGBA : GL_RGB;
    {
        // The pixel-store object lives for this upload only. Row length matters for RGB: a row 2
        // pixels wide has 6 bytes, while OpenGL by default expects rows to start at multiples of
        // 4.
        KZMglPixelStore rows(KZMglPixelStore::Unpack, w, rgba ? 4 : 3);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), w, h, 0, format, GL_UNSIGNED_BYTE, data);
    }
    const bool uploaded = glGetError() == GL_NO_ERROR;
    glBindTexture(GL_TEXTURE_2D, 0);
    return uploaded;
}

void TKZMImageMap::FreeGLTexture()
{
    if (glTexture && KZMGL_HasCurrentContext()) glDeleteTextures(1, &glTexture);
    glTexture = 0;
}

bool TKZMImageMap::MakeGLTexture(int maxWidth, int maxHeight) { return MakeTexture(maxWidth, maxHeight, false); }

bool TKZMImageMap::MakeGLTexture_GreyscaleToAlpha(int maxWidth, int maxHeight)
{
    return MakeTexture(maxWidth, maxHeight, true);
}

// Resamples the map to the texture size, keeps the result in texturePixels and uploads it. With
// greyToAlpha only a 1-byte map is accepted.
bool TKZMImageMap::MakeTexture(int maxWidth, int maxHeight, bool greyToAlpha)
{
    Lock guard(this);
    const int depth = bytesPerPixel;
    if (greyToAlpha ? depth != 1 : (depth != 1 && depth != 3 && depth != 4)) return false;
    // The limit is used as given when it is the smaller value, so a caller that needs power-of-two
    // sides must pass such a limit.
    const int tw = std::min(maxWidth, GetHightestPowerOf2(width));
    const int th = std::min(maxHeight, GetHightestPowerOf2(height));
    if (tw <= 0 || th <= 0) return false;
    texturePixels.clear();
    const unsigned char* source = GetPixels();
    if (!source) return false;
    std::vector<unsigned char> resampled(static_cast<size_t>(KZMRawImageBytes(tw, th, depth)));
    if (!ResizeImage(resampled.data(), tw, th, source, width, height, depth)) return false;
    const bool rgba = depth == 4 || greyToAlpha;
    if (depth != 1) {
        texturePixels = std::move(resampled);
    } else if (greyToAlpha) {
        // White, with the grey as coverage (brush shapes).
        texturePixels.assign(resampled.size() * 4, 255);
        // Each grey value lands in the fourth byte of its texel: a grey of 0 is fully transparent
        // white, 255 is opaque.
        for (size_t i = 0; i < resampled.size(); ++i) texturePixels[i * 4 + 3] = resampled[i];
    } else {
        texturePixels.resize(resampled.size() * 3);
        for (size_t i = 0; i < resampled.size(); ++i)
            texturePixels[i * 3] = texturePixels[i * 3 + 1] = texturePixels[i * 3 + 2] = resampled[i];
    }
    textureWidth = tw;
    textureHeight = th;
    // False here still leaves texturePixels and its size filled in; only the GL texture is
    // missing.
    if (!KZMGL_HasCurrentContext()) return false;
    // Clears the name as well, so Upload generates a new texture and does not write into the old
    // one.
    FreeGLTexture();
    return Upload(glTexture, texturePixels.data(), tw, th, rgba);
}

// Picks the nearest map pixel for each thumbnail pixel and writes RGB only. Transparent maps are
// laid over a checkerboard of the two grid colours.
bool TKZMImageMap::BuildThumbnailPixels(std::vector<unsigned char>& out, int& tw, int& th)
{
    Lock guard(this);
    const unsigned char* p = GetPixels();
    if (!p || width <= 0 || height <= 0) return false;
    tw = ThumbnailSide(width);
    th = ThumbnailSide(height);
    out.assign(static_cast<size_t>(KZMRawImageBytes(tw, th, 3)), 255);
    const int depth = bytesPerPixel;
    if (depth != 3 && depth != 4) return true;  // other depths stay white
    unsigned char first[3], second[3];
    if (depth == 4) TKZMImageMap_GetBackgroundGridColors(first, second);
    // Each column's map pixel, found once: a division per pixel made a new
    // 2048 x 2048 map's thumbnail cost milliseconds on the GUI thread.
    std::vector<int> columns(static_cast<size_t>(tw));
    // Since j stays below tw, the column stays below the map's width: for a width of 1000 and 256
    // columns the last one is 255 x 1000 / 256 = 996.
    for (int j = 0; j < tw; ++j) columns[static_cast<size_t>(j)] = static_cast<int>(int64_t(j) * width / tw);
    for (int i = 0; i < th; ++i) {
        const int y = static_cast<int>(int64_t(i) * height / th);
        const unsigned char* row = p + static_cast<size_t>(y) * static_cast<size_t>(width) * depth;
        unsigned char* to = &out[static_cast<size_t>(i) * static_cast<size_t>(tw) * 3];
        if (depth == 3) {
            for (int j = 0; j < tw; ++j, to += 3) memcpy(to, row + static_cast<size_t>(columns[static_cast<size_t>(j)]) * 3, 3);
            continue;
        }
        for (int j = 0; j < tw; ++j, to += 3) {
            const int x = columns[static_cast<size_t>(j)];
            const unsigned char* in = row + static_cast<size_t>(x) * depth;
            // Squares of 4 x 4 map pixels.
            const unsigned char* background = ((x >> 2) & 1) != ((y >> 2) & 1) ? first : second;
            // Alpha 0 shows the background and 255 the map's colour. The difference may be
            // negative: background 204, colour 100 and alpha 128 give 204 - 52 = 152.
            for (int c = 0; c < 3; ++c)
                to[c] = static_cast<unsigned char>(background[c] + (in[c] - background[c]) * in[3] / 255);
        }
    }
    return true;
}

// Rebuilds the thumbnail texture only when the map was reported as changed since the last
// successful upload. The arguments are ignored.
void TKZMImageMap::MakeThumbnail(float*, float*)
{
    if (!thumbnailOutOfDate.load()) return;
    std::vector<unsigned char> buffer;
    int tw = 0, th = 0;
    if (!BuildThumbnailPixels(buffer, tw, th)) return;
    thumbnailTextureWidth = tw;
    thumbnailTextureHeight = th;
    uint32_t name = thumbnailTexture;
    // A failed upload, for instance without a current context, leaves the flag set, so the next
    // call tries again.
    if (Upload(name, buffer.data(), tw, th, false)) thumbnailOutOfDate.store(false);
    // Stored after a failure too, because Upload may have generated the name before it failed.
    thumbnailTexture = name;
}

// Makes a resampled copy of the map, which this map owns; the caller must not delete it. Grey maps
// become 3-byte pictures, others keep their depth.
TKZMImageMap* TKZMImageMap::CreateThumbnail(int w, int h)
{
    if (w < 1 || h < 1 || !CheckSize(w, h, 3)) return nullptr;
    Lock guard(this);
    const unsigned char* source = GetPixels();
    const int depth = bytesPerPixel;
    if (!source || (depth != 1 && depth != 3 && depth != 4)) return nullptr;
    std::vector<unsigned char> resampled(static_cast<size_t>(KZMRawImageBytes(w, h, depth)));
    if (!ResizeImage(resampled.data(), w, h, source, width, height, depth)) return nullptr;
    auto thumbnail = std::make_unique<TKZMImageMap>();
    bool made = false;
    if (depth == 1) {
        std::vector<unsigned char> rgb(resampled.size() * 3);
        for (size_t i = 0; i < resampled.size(); ++i) {
            // Grey is shown inverted, as dark marks on white, and the square root strengthens
            // faint values: 0 gives 255, 64 gives 128 and 255 gives 0.
            float shade = std::sqrt(static_cast<float>(resampled[i]) / 255.0f) * 255.0f;
            rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = static_cast<unsigned char>(255 - static_cast<int>(shade));
        }
        made = thumbnail->CreateWithPixelData(rgb.data(), w, h, 3, false);
    } else {
        made = thumbnail->CreateWithPixelData(resampled.data(), w, h, static_cast<char>(depth), false);
    }
    if (!made) return nullptr;
    thumbnails.push_back(std::move(thumbnail));
    // The list stores pointers, so adding more thumbnails does not move this one; the pointer
    // lasts until the thumbnails are deleted.
    return thumbnails.back().get();
}

// Looks for an exact match of both sides. A stored thumbnail is returned as it was made, without
// checking whether the map has changed since.
TKZMImageMap* TKZMImageMap::GetThumbnail(int w, int h, bool create)
{
    Lock guard(this);
    for (const auto& thumbnail : thumbnails)
        if (thumbnail->width == w && thumbnail->height == h) return thumbnail.get();
    return create ? CreateThumbnail(w, h) : nullptr;
}

// Every pointer handed out by CreateThumbnail or GetThumbnail is invalid after this.
void TKZMImageMap::DeleteThumbnails()
{
    Lock guard(this);
    thumbnails.clear();
}

// The object is created on first use and reads this map's buffer directly, without a copy. Any
// code that replaces the buffer must therefore call FollowBuffer. Grey maps and maps without
// pixels give null, and the map remains the owner of the object.
TVX_GL_Texture* TKZMImageMap::GetTextureWrapping()
{
    Lock guard(this);
    unsigned char* p = GetPixels();
    if (!p || (bytesPerPixel != 3 && bytesPerPixel != 4)) return nullptr;
    if (!textureWrapping) {
        textureWrapping = std::make_unique<TVX_GL_Texture>();
        textureWrapping->SetupWithExternalImage(p, width, height, false, bytesPerPixel == 4);
    }
    return textureWrapping.get();
}
