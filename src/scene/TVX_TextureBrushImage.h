#pragma once
// Small image facilities of the brushes and renderers: the texture brush
// image (an image map serving as a brush stamp or tile, owned by the brush
// tile manager and the brush libraries), the clamped bilinear colour sample
// of an RGB image, grey conversions and two point tests.
//
// RGB images here: 3 bytes per pixel, rows of `width` pixels one after
// another, row 0 first. Every function is safe on any thread on buffers the
// caller owns; LoadBWMap belongs to the GUI thread (it reads a file).

#include <string>

#include "mesh/TKZMImageMap.h"

struct TKZMPolygon;

class TVX_TextureBrushImage : public TKZMImageMap {
public:
    TVX_TextureBrushImage() = default;
    // Deletes the accessory images that are present, then the image map.
    ~TVX_TextureBrushImage() override;

    // Takes ownership of an accessory image (slot 0..2), deleting the one it
    // replaces; not listed by GetListOfAllAccessoryImageMaps.
    void SetAccessoryImage(int slot, TKZMImageMap* image);
    TKZMImageMap* GetAccessoryImage(int slot) const;

    std::string brushName;   // the brush image's own name in its library
    int32_t extra = 0;

private:
    TKZMImageMap* accessory[3] = {nullptr, nullptr, nullptr};  // owned
};

// The bilinearly filtered colour of `rgb` (width x height) at the continuous
// position (x, y), pixel centres at half-integers, clamped at the borders,
// truncated; written to out[0..2]. Nothing for a null image or an empty size.
void GetColorFromMap_RGB_Clamp(unsigned char* out, const unsigned char* rgb, int width, int height, float x,
                               float y);

// Per pixel g = (r + g + b) / 3 of the 4-byte source: grey[i] = g, and the
// alpha byte of the 4-byte pixel of `rgba` = g.
void ConvertRGBToBWAndCopyIntoAlphaChannel(unsigned char* rgba, unsigned char* grey, const unsigned char* rgbaSource,
                                           int width, int height);
// Grey = (r + g + b) / 3 of 4-byte and of 3-byte pixels.
void ConvertRGBAToBW(unsigned char* grey, const unsigned char* rgba, int width, int height);
void ConvertRGBToBW(unsigned char* grey, const unsigned char* rgb, int width, int height);
// (v, v, v, 255) and (v, v, v) per grey value.
void ConvertBWToRGBA(unsigned char* rgba, const unsigned char* grey, int width, int height);
void ConvertBWToRGB(unsigned char* rgb, const unsigned char* grey, int width, int height);
// Loads an image file and gives a new grey image (KZMalloc; the caller frees
// it) of (r + g + b) / 3 and its size. False, after the warning "Error
// loading the image %s" (language text 1016), when the file cannot be loaded.
bool LoadBWMap(const char* fileName, int* width, int* height, unsigned char** grey);

// True when the point lies within 1e-30 of a corner of the polygon, or when
// the angles its closed outline subtends at the point (x and y only) add up
// to more than 6.283184307179586. `vertices` holds 3 floats per vertex.
bool PointInPolygon(const float* point, const TKZMPolygon* polygon, const float* vertices);
// p lies on the inner side of all three edges of the triangle a, b, c.
bool PointInTriangle2(const float* p, const float* a, const float* b, const float* c);
// (b - a) x (p1 - a) and (b - a) x (p2 - a) do not point against each other.
bool SameSide(const float* p1, const float* p2, const float* a, const float* b);
