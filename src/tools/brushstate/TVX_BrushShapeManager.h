#pragma once
// TVX_BrushShapeManager: the brush shape, a greyscale image that gives every
// brush its footprint, and what is derived from it for the current viewport,
// size and hardness: the brush tips the stamper, the brushes and the
// footprint culler read, the outline drawn as the cursor, and the
// viewport-sized stroke overlay the paint engine stamps into. Derived images
// are rebuilt lazily after InvalidateOverlay or a change of viewport size,
// size or hardness.
//
// Images are one byte per pixel, rows bottom-up, no gap.
//
// Threads: the GUI thread. The overlay is written by the paint engine's
// stamping thread during a stroke; while the tool manager's painting flag is
// set, a set-up neither resizes nor clears the overlay.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/TVX_Manager.h"
#include "app/TVX_ManagerServices.h"

class TVX_Viewport;

// A greyscale image, rows bottom-up.
struct TVX_ByteImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width x height

    void Resize(int w, int h);
    void Clear() { std::fill(pixels.begin(), pixels.end(), 0); }
    uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    uint8_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

class TVX_BrushShapeManager : public virtual TVX_Manager, public TVX_BrushShapeServices {
public:
    TVX_BrushShapeManager();
    ~TVX_BrushShapeManager() override;

    // Loads "<install>BrushShapes/01-Simple/Simple-0001.png" unless a shape
    // exists and `force` is false. A missing or unreadable file gives the
    // built-in round tip and a warning; the program goes on.
    void InitializeDefaultBrushShape(bool force) override;
    // The shape and its filled simplification (non-zero inside) from a
    // greyscale buffer of w x h; the derived images are invalidated.
    void SetBrushShape(const uint8_t* pixels, int w, int h);
    // A soft round tip of `size` pixels, used when no shape file can be read.
    void UseBuiltInRoundShape(int size = 64);
    void InvalidateOverlay() { valid = false; }
    // False without a current viewport or current tool, or when the overlay
    // size, the tool's size or hardness moved from the set-up.
    bool IsOverlayValid();
    bool IsBrushShapeValid() { return IsOverlayValid(); }
    // Rebuilds every derived image for the viewport.
    void SetupOverlayAndBrushShape(TVX_Viewport* viewport, float size, float hardness);
    // The same for a viewport of w x h pixels (what the set-up computes).
    void SetupForSize(int w, int h, float size, float hardness);
    void MirrorOverlay();
    void GrowOverlayAlphaMap(int pixels);
    // Draws the outline points (or, during a brush adjustment, the tip) at
    // the pointer; nothing without a GL context.
    void DrawBrushShape(class TVX_Tool* tool, TVX_Viewport* viewport, float x, float y, float* matrix);

    // The preview of the brush image masked by the tip: with a colourised
    // brush image, previewPixels is made (ComputePreviewBrushImageTip) and,
    // with a GL context, uploaded to previewTexture (named once). Without a
    // colourised image nothing changes.
    void CreatePreviewBrushImageTip();
    // The preview's RGBA bytes, tw x th texels: tw and th the largest powers
    // of two not above the image's width and height, at most 512. Texel
    // (c, r) takes the image's colour bilinearly at (c / tw x W, r / th x H)
    // (indices clamped) and alpha 127 where the tip at (c / tw x tip width,
    // r / th x tip height) is non-zero, else 0. `rgba` is W x H x 4 bytes.
    static void ComputePreviewBrushImageTip(const uint8_t* rgba, int W, int H, const TVX_ByteImage& tip,
                                            std::vector<uint8_t>& out, int& tw, int& th);
    // The largest power of two not above n (n itself for 1 and 2), at most 512.
    static int PreviewSide(int n);

    // boost = int(hardness^6 x 255) in a byte.
    static uint8_t HardnessBoost(float hardness);
    // Bilinear sample at (x, y) source pixels (pixel centres at +0.5); 0
    // outside the image.
    static uint8_t GetColorFromMap_A(const TVX_ByteImage& image, float x, float y);

    float setupSize = -1.0f;
    float setupHardness = -1.0f;
    bool valid = false;
    uint32_t previewTexture = 0;          // GL name of the preview; 0 until first made
    std::vector<uint8_t> previewPixels;   // RGBA, previewWidth x previewHeight
    int previewWidth = 0, previewHeight = 0;
    TVX_ByteImage brushShape;
    TVX_ByteImage hardenedShape;
    TVX_ByteImage simplifiedShape;
    TVX_ByteImage strokeOverlay;
    TVX_ByteImage brushTip;
    TVX_ByteImage simplifiedTip;
    TVX_ByteImage hardTip;
    TVX_ByteImage illustratedTip;
    std::vector<std::pair<int, int>> outlinePoints;  // pixel offsets from the tip centre
    std::string shapePath;                           // the file the shape came from; empty for the built-in tip

private:
    void BuildOutline();
    void IllustrateTip();
};

// The hub's brush shape manager; null while there is none.
TVX_BrushShapeManager* TVX_GetBrushShapeManager();
