#pragma once
// TKZMMaterialMapSource: the paintable texture map that a material channel
// shows through its material map. It is at once an image map, a layer data
// item and a layer data set: it keeps one layer image per paint layer of the
// map-layer tree (each itself a map source of 3 bytes per pixel with a 1-byte
// alpha mask, bound to its layer by id), and its own pixels and mask are the
// composite of its visible layers, made lazily, block by block, on the worker
// pool. A map source without layer images is a plain picture whose own pixels
// and mask are the picture and its transparency.
//
// Blocks: the composite is cut into a fixed grid of 64 x 64 blocks. Block b
// covers columns (b mod 64) x width / 64 up to (b mod 64 + 1) x width / 64
// (exclusive) and rows (b div 64) x height / 64 up to (b div 64 + 1) x
// height / 64; small maps have empty blocks. A change of pixels marks the
// blocks its UV rectangle touches (plus two pixels) stale; the next
// GetResolvedPixels composites only those.
//
// Composite: every stale block is cleared to black, each visible layer image
// is mixed in, in layer order (ascending layer order number; equal numbers
// all take part, in ascending layer id), with its layer's mix function and
// strength; then the colour is un-premultiplied (c x 255 / a, at most 255)
// and, for display only, laid over the checkerboard of 4 x 4 pixels. An
// export composite (ResolveLayers(true)) holds the plain colour and the mask
// the alpha.
//
// Text: the keys of the "map" block (the caller writes its head and end):
// the basic keys, "Width", "Height", "MapFileName", "DefaultColor", the
// pixels ("binaryData" zlib or "data", a PNG file in Base64) when the map has
// no layer images, the mask ("maskBinary" or "mask"), and one nested block
// "layer" (value: the layer's name) per layer image.
//
// Locking: operations marked "locked" hold the map's lock (TKZMImageMap). The
// compositing workers write disjoint rectangles of the composite without
// locks; the pointers they use are taken before they start.
//
// Threads: set-up, text and files on the GUI thread; GetResolvedPixels on any
// thread that is not one of the worker pool's.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "mesh/TKZMImageMap.h"
#include "mesh/TVX_LayerBinding.h"

class TVX_MapLayer;

class TKZMMaterialMapSource : public TKZMImageMap, public TVX_LayerData, public TVX_LayerDataSet {
public:
    static constexpr int kGridSize = 64;                       // blocks per row and per column
    static constexpr int kBlockCount = kGridSize * kGridSize;  // 4096

    // An empty map named "Map.PNG", enabled, every block stale, default colour white.
    TKZMMaterialMapSource();
    // Deletes the layer images (never itself), the mask and the pixels.
    ~TKZMMaterialMapSource() override;

    // --- Pixels, mask and layers ---
    // Locked: the composite (or the picture), not brought up to date.
    unsigned char* GetPixels() override;
    // Locked: the mask's pixels; null while the mask is empty.
    virtual unsigned char* GetAlphaMaskPixels();
    // Locked: the mask has the map's width and height.
    bool IsAlphaMaskValid();
    TKZMImageMap& GetAlphaMask() { return alphaMask; }
    // Locked: ResolveLayers(false), then the composite or its mask.
    virtual unsigned char* GetResolvedPixels();
    virtual unsigned char* GetResolvedAlphaMaskPixels();
    // Locked. With a layer: its image in this map (null when this map itself
    // is bound to it); with `create` a missing one is made: this map's size
    // and name, its colour this map's default colour, its mask 0 (fully
    // transparent), bound to the layer. Without a layer: null when the layer
    // group has layers, else this map (its own only image).
    TKZMMaterialMapSource* GetMapLayer(TVX_LayerDefinition* layer, bool create);
    // Null without a layer group; this map when the group has no current
    // (first) map layer; else GetMapLayer of that layer.
    virtual TKZMMaterialMapSource* GetCurrentLayerMap(bool create);
    virtual TKZMMaterialMapSource* GetFirstLayerMap(bool create);
    // The current layer image's pixels (painting works on them); null without
    // a layer group, a current map layer or its image.
    unsigned char* GetCurrentLayerPixels(bool create) override;
    // This map, its mask, then each layer image's own accessory maps in layer order.
    void GetListOfAllAccessoryImageMaps(KZMList<TKZMImageMap*>& list) override;
    // Pages out every accessory map.
    void PushPixelsToVirtualMemory() override;
    // Does nothing: a map source stays in use once its pixels were taken, so
    // the page-out of unused maps leaves it in memory.
    void NoLongerInUse() override {}
    // True when an item other than this map is bound as a layer image.
    bool HasLayerImages() const;

    // --- Set-up and editing ---
    // SetDimensions(width, height, 3), empty map file name; the pixels take
    // `colour` (clamp(truncate(c x 255))) when given. False for a refused size.
    bool Initialize(int width, int height, const float* colour);
    // A square of min(KZMDefaultTextureSize, TVX_MAX_TEXTURE_SIZE).
    bool InitializeBlank(const float* colour);
    // SetDimensions(width, height, 3) and a copy of width x height x 3 bytes.
    bool InitializeWithPixelData(int width, int height, const unsigned char* rgb);
    // The image map's; a mask with pixels takes the size and is cleared to
    // 255 (also when the size stays).
    bool SetDimensions(int width, int height, char bytesPerPixel) override;
    using TKZMImageMap::Resize;
    // Smooth resize to at most TVX_MAX_TEXTURE_SIZE a side; the mask and
    // every layer image (not this map) follow.
    virtual bool Resize(int width, int height);
    // Nothing when `other` has no pixels; else this map's size, enabled
    // state, composite, map file name and name from `other`. Layers, mask and
    // default colour are not copied.
    bool Copy(TKZMMaterialMapSource* other);
    using TKZMImageMap::Copy;

    void SetMapFileName(const char* name);
    const char* GetMapFileName() const { return mapFileName.c_str(); }
    void GetMapFileName(char* out) const;

    // --- Change notifications and stale blocks ---
    void InvalidateHelpers() override;
    // The image map's notification, then InvalidateResolvedMap.
    void OnWholeMapChanged() override;
    // The image map's notification, then InvalidateResolvedMapInUVRange.
    void OnPartialMapChanged(const TVX_Vector2& min, const TVX_Vector2& max) override;
    // Every block stale, listed in order.
    void InvalidateResolvedMap();
    // The blocks of columns trunc((min.u - 2 / width) x 64) to trunc((max.u +
    // 2 / width) x 64) and rows trunc((min.v - 2 / height) x 64) to
    // trunc((max.v + 2 / height) x 64), clamped to 0..63, that are current
    // become stale. Nothing for an empty map.
    void InvalidateResolvedMapInUVRange(const TVX_Vector2& min, const TVX_Vector2& max);
    // Composites the stale blocks (see the file comment). Nothing without a
    // layer group, with an empty one, or with no stale block.
    void ResolveLayers(bool forExport);
    // 1 = composited and current, 0 = stale.
    int GetBlockState(int block) const { return block >= 0 && block < kBlockCount ? blockStates[block] : 0; }
    int GetStaleCount() const { return staleCount; }
    int GetStaleBlock(int index) const { return index >= 0 && index < staleCount ? staleList[index] : -1; }
    // The pixel rectangle of block b of a width x height map (x1, y1 exclusive).
    static void GetBlockRect(int block, int width, int height, int& x0, int& y0, int& x1, int& y1);
    // Limits the number of compositing workers (0 = every slot of the pool).
    static void SetCompositeThreadLimit(int threads);

    // The thumbnail of the display composite.
    void MakeThumbnail(float*, float*) override;

    // A grey copy of the pixels (1 byte: copied; 3: (r + g + b) / 3), owned by
    // the map; other depths throw "CreateTempGreyValues only supports color
    // depths 1 and 3".
    const unsigned char* CreateTempGreyValues();
    void DestroyTempGreyValues() { greyValues.clear(); }

    // --- Files ---
    // Loads a picture: 3 bytes per pixel, and its transparency (alpha channel
    // or mask colour) into the mask when the picture has any; larger than
    // TVX_MAX_TEXTURE_SIZE it is resized. False (map unchanged) on failure.
    virtual bool ImportFile(const char* name);
    bool ImportFile(const char* name, bool) override { return ImportFile(name); }
    // Saves the composite as it stands (with the mask as alpha when there is
    // one), then marks every block stale without a change notification.
    bool ExportFile(const char* name) override;
    // ExportFile's file made in memory, shown nowhere and written nowhere:
    // false with the warning ExportFile would show. Maps of their own may
    // make theirs at once on several threads; the caller then writes them
    // (KZMWriteEncodedImageFile) and calls InvalidateResolvedMap.
    bool EncodeForExport(const char* name, std::vector<char>& encoded, std::string& warning);

    // --- Text ---
    bool SaveToStream_Text(FILE* file, bool flag) override;
    // The block as TVX_Thingy reads it; then pixels whose size the block set
    // ("Height") and that no pixel block filled take the default colour, so
    // no byte of the map is memory the file never wrote.
    bool LoadFromStream_Text(FILE* file) override;
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override;

    float defaultColor[3] = {1.0f, 1.0f, 1.0f};  // red, green, blue in 0..1: the colour of a new map
    bool relevantToPainting = false;              // set by the map manager for the current viewport
    // The map's size, one byte per texel: 255 under a UV triangle of a
    // polygon painted through the map, 0 elsewhere (rebuilt by the map
    // manager when the map topology changes; empty before that).
    TKZMImageMap overdrawBuffer;

private:
    // The layer images in compositing order (never this map).
    std::vector<TKZMMaterialMapSource*> OrderedLayerImages();
    void ReadPixelsFromPNGBlock(FILE* file);
    void ReadMaskBlock(FILE* file, bool binary);
    bool ReadLayerBlock(FILE* file, const char* layerName);

    std::string mapFileName;                      // no backslash folder
    unsigned char blockStates[kBlockCount] = {};  // 1 = composited and current
    int32_t staleList[kBlockCount];               // block numbers, in the order they went stale
    int32_t staleCount = 0;
    TKZMImageMap alphaMask;                       // 1 byte per pixel, 255 opaque; empty or the map's size
    std::vector<unsigned char> greyValues;        // CreateTempGreyValues
    int32_t pendingWidth = 0;                     // "Width" read, waiting for "Height"
    bool pixelsAwaited = false;                   // while a block is read: sized, no pixel block read since
};
