#pragma once
// TKZMImageMap: the pixel buffer behind every texture map, layer image, alpha
// mask, brush image and thumbnail. It owns the pixels, pages them out to the
// pager when memory runs short, loads and saves image files, and makes
// OpenGL textures and interface thumbnails from them.
//
// Pixels: width x height pixels, row 0 the BOTTOM row of the picture, 1
// (grey), 3 (red, green, blue) or 4 (red, green, blue, alpha) bytes per pixel,
// no gap between rows; a KZMalloc block of width x height x depth bytes
// (counted in 64 bits). Sides are 1..TVX_MAX_TEXTURE_SIZE (or both 0 for an
// empty map).
//
// Locking: every access to the pixels goes through the map's own
// TKZMMutexWithOwner; operations marked "locked" hold it for their whole run
// (the thread that holds it may call other locked operations, which then do
// not take or release it). GetPixels holds it only while it pages in and
// marks the map in use; the returned pointer stays valid, without the lock,
// while the map is in use and not resized. Code that finishes a pass over a
// map calls NoLongerInUse. Lock order: a map's lock, then the pager's.
// Operations on two maps take the other map's pixels first and never hold
// both locks.
//
// Threads: pixel, paging and file operations on any thread; textures and
// thumbnail textures only on the thread that owns the OpenGL context (they
// do nothing, or only their memory part, without a current context).
//
// Failures: false or null; a refused size or depth, or memory that could not
// be had, shows a warning line through OS and leaves the map as it was.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/KZMList.h"
#include "core/KZMMath.h"
#include "core/KZMTimer.h"
#include "core/threads/TKZMMutexWithOwner.h"
#include "core/TVX_Thingy.h"

class TVX_GL_Texture;

enum eKZMImageMap_ResizeType {
    KZMImageMap_Resize_Smooth = 0,   // ResizeImage (bilinear)
    KZMImageMap_Resize_Nearest = 1,  // PixelResizeImage
};

// Largest side of a thumbnail texture.
inline constexpr int TKZMImageMap_MaxThumbnailSide = 1024;

// The two checkerboard colours behind transparent thumbnail pixels (red,
// green, blue each). The application installs its own; without one a light
// and a darker grey are used.
using TKZMImageMap_GridColorSource = std::function<void(unsigned char* first, unsigned char* second)>;
void TKZMImageMap_AssignBackgroundGridColors(TKZMImageMap_GridColorSource source);
void TKZMImageMap_GetBackgroundGridColors(unsigned char* first, unsigned char* second);

class TKZMImageMap : public virtual TVX_Thingy {
public:
    // An empty map (no pixels); the last-use timer starts.
    TKZMImageMap();
    // Locked: deletes the textures (with a context), the pixels and their
    // paged copy, the texture pixels, the thumbnails and the texture wrapping.
    ~TKZMImageMap() override;

    // --- Size ---
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetBytesPerPixel() const { return bytesPerPixel; }
    // width x height x bytes per pixel.
    uint64_t GetByteCount() const;
    // True for sides of 0 (both) or 1..TVX_MAX_TEXTURE_SIZE and a depth of
    // 1, 3 or 4 (any depth for an empty size).
    static bool IsValidSize(int width, int height, int bytesPerPixel);

    // --- Pixels and paging ---
    // Locked: marks the map in use, brings paged-out pixels back, restarts
    // the last-use timer; the buffer, or null when the map is empty or its
    // paged copy could not be brought back (the pager has said why).
    virtual unsigned char* GetPixels();
    // GetPixels here; a layered map gives the current layer's.
    virtual unsigned char* GetCurrentLayerPixels(bool);
    virtual void NoLongerInUse() { inUse.store(false); }
    virtual bool MaybeInUse() { return inUse.load(); }
    // Locked: hands the pixels to the pager (they are then paged out and the
    // pointer null). The owner's explicit decision: nobody may be using a
    // pointer from GetPixels. Nothing without pixels or before the pager runs.
    virtual void PushPixelsToVirtualMemory();
    // The page-out of maps nobody uses, safe against every other thread: does
    // nothing (false) when the map is in use, when another thread holds its
    // lock (it is never waited for) or when there is nothing to page out.
    bool PushPixelsIfNotInUse();
    // Locked: takes paged-out pixels back. False when they could not be.
    bool PopPixelsFromVirtualMemory();
    bool ArePixelsInVirtualMemory() const { return pagingID.load() != 0; }
    // Locked: frees the pixels and their paged copy.
    void DeletePixels();
    // Locked: adopts `data` (a KZMalloc block of GetByteCount() bytes) as the
    // pixels, after DeletePixels when `deleteOld` (otherwise the old buffer
    // is the caller's).
    void AssignPixelPointer(unsigned char* data, bool deleteOld);
    // Restarts the last-use timer (the paint engine after a stroke). Locked.
    void RestartLastUseTimer();
    double GetSecondsSinceLastUse();

    // Locked: nothing when all three equal the current values; else a new
    // uninitialised buffer of that size, then InvalidateHelpers and
    // OnWholeMapChanged. False (warning, map unchanged) for a refused size or
    // when memory could not be had.
    virtual bool SetDimensions(int width, int height, char bytesPerPixel);
    // Locked: the map becomes that size with `data`'s pixels: adopted with
    // `take` (a KZMalloc block, which is freed on failure), else copied. Then
    // InvalidateHelpers and OnWholeMapChanged. False as SetDimensions.
    bool CreateWithPixelData(unsigned char* data, int width, int height, char bytesPerPixel, bool take);

    // --- Change notifications ---
    // Marks the thumbnail out of date (no lock).
    virtual void InvalidateHelpers() { thumbnailOutOfDate.store(true); }
    // Locked: the thumbnail is out of date. Layered maps do more.
    virtual void OnWholeMapChanged();
    virtual void OnPartialMapChanged(const TVX_Vector2& min, const TVX_Vector2& max);
    bool IsThumbnailOutOfDate() const { return thumbnailOutOfDate.load(); }

    // --- Editing (locked) ---
    // Every byte; then OnWholeMapChanged.
    void ClearToValue(unsigned char value);
    // 3 bytes per pixel: red, green, blue of `colour`; 4: its first four
    // bytes; 1: its first byte. Then OnWholeMapChanged.
    void ClearToColor(const unsigned char* colour);
    // Red, green and blue in 0..1 as bytes (clamp(truncate(v x 255))); a
    // 4-byte map becomes opaque.
    void ClearToColor(const float* colour);
    // Resamples to the new size at the same depth (type 0 smooth, 1 nearest
    // pixel) and adopts the result. Nothing when the size is unchanged.
    // False (map unchanged) for a refused size or without memory.
    virtual bool Resize(int width, int height, eKZMImageMap_ResizeType type);
    // Resamples `other`'s pixels into this map's buffer at this map's size
    // (nearest pixel with `nearest`, else smooth). Only for maps of the same
    // depth (others are left alone, false).
    bool ResizeFrom(TKZMImageMap* other, bool nearest);
    // 1 to 3: grey into red, green and blue; 3 to 1: (red + green + blue) / 3;
    // 3 to 4: alpha 255. Any other pair: the warning "Case not yet supported
    // in SetColorDepth, %d %d" (requested, current) and no change. Nothing
    // when the depth is already `depth`.
    bool SetColorDepth(int depth);
    // Takes `other`'s pixels, size and depth (into the existing buffer when
    // they are the same).
    bool Copy(TKZMImageMap* other);
    // Keeps this map's depth (3 or 4) and takes `other`'s size (3 or 4
    // bytes): colours copied, alpha from `other` or `alpha`. Other depths:
    // the warning "Only RGB and RGBA images are supported by
    // CopyPreserveColorDepth()".
    bool CopyPreserveColorDepth(TKZMImageMap* other, unsigned char alpha);
    // 3 bytes per pixel only: each channel x colour channel / 255. No notification.
    void MultiplyByColor(const unsigned char* colour);
    // Every byte b becomes 255 - b (alpha too). No notification.
    void InvertColors();
    // 4 bytes per pixel only. Each pass: alpha = the sum of the alpha of the
    // 3 x 3 neighbourhood inside the map / 9 (the border darkens).
    void BlurAlphaMap(int passes);
    // 4 bytes per pixel only: spreads colour into transparent pixels (see the
    // source); the alpha values are kept.
    void BleedColorsInNullAlphaZone(int passes);

    // --- Files ---
    // Loads an image file (checked as KZMLoadImageFile does): 4 bytes per
    // pixel when the picture has an alpha channel, else 3, rows bottom-up,
    // through SetDimensions. False, with the map unchanged, when the file
    // cannot be loaded. The bool is not used.
    virtual bool ImportFile(const char* name, bool);
    // The same at 1 byte per pixel: (red + green + blue) / 3.
    virtual bool ImportFileAsGreyscale(const char* name);
    // Locked: saves the pixels in the format the extension names (grey as
    // red = green = blue, alpha into the alpha channel, JPEG at quality 100).
    virtual bool ExportFile(const char* name);

    // --- Textures (the OpenGL thread) ---
    // Makes the texture pixels: each side the smallest power of two not below
    // the map's, at most the maximum (0 for an empty side: nothing), the
    // pixels resampled smoothly, grey widened to RGB. With a current context
    // the previous texture is freed and a new one uploaded (modulate, clamp
    // to edge, nearest, RGBA or RGB); true when it was. 1, 3 or 4 bytes only.
    bool MakeGLTexture(int maxWidth, int maxHeight);
    // For 1-byte maps: an RGBA texture of white with the grey as alpha.
    bool MakeGLTexture_GreyscaleToAlpha(int maxWidth, int maxHeight);
    uint32_t GetGLTexure() const { return glTexture; }
    void FreeGLTexture();
    int GetTextureWidth() const { return textureWidth; }
    int GetTextureHeight() const { return textureHeight; }
    // The pixels last made for the texture (3 or 4 bytes per pixel); null when none.
    const unsigned char* GetTexturePixels() const { return texturePixels.empty() ? nullptr : texturePixels.data(); }

    // Makes the interface thumbnail texture when it is out of date: the pixels
    // of BuildThumbnailPixels uploaded as RGB; the out-of-date mark is
    // cleared once uploaded. The arguments are not used.
    virtual void MakeThumbnail(float*, float*);
    // The thumbnail texture's pixels: 3 bytes per pixel of a side that is the
    // next power of two for a side below 256, else the nearest one (ties to
    // the larger), at most 1024; nearest sampling; 4-byte maps over a
    // checkerboard of 4 x 4 map pixels. False without pixels.
    bool BuildThumbnailPixels(std::vector<unsigned char>& out, int& thumbnailWidth, int& thumbnailHeight);
    uint32_t GetThumbnailTexture() const { return thumbnailTexture; }
    int GetThumbnailTextureWidth() const { return thumbnailTextureWidth; }
    int GetThumbnailTextureHeight() const { return thumbnailTextureHeight; }

    // Locked: a new map of this one resampled smoothly to the size (grey maps
    // become RGB 255 - truncate(sqrt(v / 255) x 255)); kept in, and owned by,
    // the thumbnail list. Null for a refused size or without pixels.
    TKZMImageMap* CreateThumbnail(int width, int height);
    // The first thumbnail of that size; made with `create` when there is none.
    TKZMImageMap* GetThumbnail(int width, int height, bool create);
    void DeleteThumbnails();
    int GetThumbnailCount() const { return static_cast<int>(thumbnails.size()); }

    // Locked: GetPixels, and a texture over these pixels (not a copy; alpha
    // for 4 bytes per pixel) made on the first call and kept. It follows the
    // buffer when the pixels are paged or replaced. Null for grey maps or
    // without pixels. Owned by the map.
    TVX_GL_Texture* GetTextureWrapping();

    // Appends this map; layered maps append their layer and mask maps too.
    virtual void GetListOfAllAccessoryImageMaps(KZMList<TKZMImageMap*>& list) { list.Append(this); }

protected:
    // Scope guard of the map lock: releases only what it took.
    class Lock {
    public:
        explicit Lock(TKZMImageMap* map) : mutex(map->lock), took(mutex.Lock()) {}
        ~Lock()
        {
            if (took) mutex.Unlock();
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        TKZMMutexWithOwner& mutex;
        bool took;
    };

    // Replaces the buffer and size (lock held): frees the old pixels and paged copy.
    void Adopt(unsigned char* data, int width, int height, int bytesPerPixel);
    // The texture wrapping follows the current buffer (lock held).
    void FollowBuffer(bool contentChanged);
    // Refuses, with a warning line, a size IsValidSize rejects.
    static bool CheckSize(int width, int height, int bytesPerPixel);
    // The two texture makers: the texture pixels, then the upload.
    bool MakeTexture(int maxWidth, int maxHeight, bool greyToAlpha);
    // Uploads `pixels` into texture `name` (made when 0); false without a context.
    static bool Upload(uint32_t& name, const unsigned char* pixels, int width, int height, bool rgba);

    int32_t width = 0;
    int32_t height = 0;
    unsigned char* pixels = nullptr;     // owned KZMalloc block; null when empty or paged out
    int8_t bytesPerPixel = 0;            // 0 without pixels, else 1, 3 or 4
    uint32_t glTexture = 0;              // OpenGL texture name; 0 = none
    int32_t textureWidth = 0;            // size of the last texture made
    int32_t textureHeight = 0;
    std::vector<unsigned char> texturePixels;  // the pixels last made for the texture
    std::vector<std::unique_ptr<TKZMImageMap>> thumbnails;  // owned
    std::unique_ptr<TVX_GL_Texture> textureWrapping;        // made by the first GetTextureWrapping
    std::atomic<bool> inUse{false};      // set by GetPixels, cleared by NoLongerInUse
    TKZMMutexWithOwner lock;             // guards the pixels, the paging and the size
    uint32_t thumbnailTexture = 0;       // OpenGL texture of the thumbnail; made once, reused
    int32_t thumbnailTextureWidth = TKZMImageMap_MaxThumbnailSide;
    int32_t thumbnailTextureHeight = TKZMImageMap_MaxThumbnailSide;
    std::atomic<bool> thumbnailOutOfDate{true};  // the thumbnail texture must be made again
    TKZMTimer lastUse;                   // restarted by GetPixels and after paint strokes
    std::atomic<unsigned> pagingID{0};   // the pager's id of the paged-out pixels; 0 = in memory
};
