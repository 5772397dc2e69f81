#pragma once
// TVX_PaintImage: a plain screen-space image of a paint stroke (the stamping
// thread's copies, the stroke's source images): 1, 3 or 4 bytes per pixel,
// rows bottom-up, no gap. A value type with no registry id, so a stroke can
// copy and swap its images freely.
//
// Threads: whoever owns it; the owners say which lock guards it.

#include <algorithm>
#include <cstdint>
#include <vector>

// A colour component of 0..1 (clamped) as a byte, truncated.
inline uint8_t TVX_ColourByte(float c) { return static_cast<uint8_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f); }

struct TVX_PaintImage {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 1;
    std::vector<uint8_t> pixels;  // width x height x bytesPerPixel

    // Zero-filled; a negative or zero side gives an empty image.
    void Resize(int w, int h, int bpp)
    {
        width = std::max(w, 0);
        height = std::max(h, 0);
        if (width == 0 || height == 0) width = height = 0;
        bytesPerPixel = bpp;
        pixels.assign(static_cast<size_t>(width) * height * bpp, 0);
    }
    bool HasPixels() const { return !pixels.empty(); }
    bool SameShape(const TVX_PaintImage& other) const
    {
        return width == other.width && height == other.height && bytesPerPixel == other.bytesPerPixel;
    }
    uint8_t* At(int x, int y) { return pixels.data() + (static_cast<size_t>(y) * width + x) * bytesPerPixel; }
    const uint8_t* At(int x, int y) const
    {
        return pixels.data() + (static_cast<size_t>(y) * width + x) * bytesPerPixel;
    }
};

// A read-only view of an image: 1, 3 or 4 bytes per pixel, rows bottom-up.
struct TVX_PaintImageView {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
};
