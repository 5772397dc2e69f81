/*
 * Backs the brush image's three owned accessory slots and supplies free functions that sample,
 * convert and load raw pixel buffers or test points. The conversions share one pixel count and one
 * grey formula, so an empty size makes their loops do nothing. The loader decodes a file to RGB,
 * converts it and hands the grey buffer to the caller. The triangle test rests on the side test,
 * which compares cross products. Only the slots hold state between calls.
 */
#include "scene/TVX_TextureBrushImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/memory/KZMMemory.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/KZMImageLoader.h"
#include "mesh/TKZMPolygon.h"

namespace {

// Widening before the product matters: 50000 x 50000 is 2.5e9, beyond a 32-bit int.
size_t PixelCount(int width, int height)
{
    return width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
}

// The sum is formed as int, so 3 x 255 does not wrap; the division truncates, so (10, 20, 25)
// gives 55 / 3 = 18.
unsigned char Grey(const unsigned char* p) { return static_cast<unsigned char>((p[0] + p[1] + p[2]) / 3); }

// The warning "Error loading the image %s": the file name put in place of
// the "%s" of the language text, which is never itself used as a format (a
// loaded language file could hold any placeholder).
void WarnLoadFailed(const char* fileName)
{
    std::string text = Lang.GetText(1016);
    const size_t at = text.find("%s");
    // Text without the placeholder is shown unchanged, and a null name becomes an empty one.
    if (at != std::string::npos) text.replace(at, 2, fileName ? fileName : "");
    OS.WarningMessage("%s", text.c_str());
}

void Cross(const float* u, const float* v, double* out)
{
    out[0] = double(u[1]) * v[2] - double(u[2]) * v[1];
    out[1] = double(u[2]) * v[0] - double(u[0]) * v[2];
    out[2] = double(u[0]) * v[1] - double(u[1]) * v[0];
}

}  // namespace

// --- TVX_TextureBrushImage ---

TVX_TextureBrushImage::~TVX_TextureBrushImage()
{
    for (TKZMImageMap*& image : accessory) {
        delete image;
        image = nullptr;
    }
}

void TVX_TextureBrushImage::SetAccessoryImage(int slot, TKZMImageMap* image)
{
    // Ownership has already passed to this call, so a bad slot still deletes the image; the caller
    // must not use it afterwards.
    if (slot < 0 || slot >= 3) {
        delete image;
        return;
    }
    // Setting the image already held must not delete it. Null empties the slot. One image may sit
    // in one slot only, as each slot deletes its own.
    if (accessory[slot] != image) delete accessory[slot];
    accessory[slot] = image;
}

TKZMImageMap* TVX_TextureBrushImage::GetAccessoryImage(int slot) const
{
    return slot >= 0 && slot < 3 ? accessory[slot] : nullptr;
}

// --- Sampling and conversions ---

void GetColorFromMap_RGB_Clamp(unsigned char* out, const unsigned char* rgb, int width, int height, float x, float y)
{
    if (!out || !rgb || width < 1 || height < 1) return;
    // Moves pixel centres onto whole numbers: with width 4, x = 2.25 becomes 1.75, which blends
    // pixels 1 and 2 with fx = 0.75.
    x -= 0.5f;
    y -= 0.5f;
    // Positions far outside the image would overflow the truncation; they
    // clamp to the border either way.
    const float limitX = static_cast<float>(width) + 1.0f, limitY = static_cast<float>(height) + 1.0f;
    x = std::clamp(x, -1.0f, limitX);
    y = std::clamp(y, -1.0f, limitY);
    const int x0 = std::clamp(static_cast<int>(x), 0, width - 1);
    const int x1 = std::clamp(static_cast<int>(x + 1.0f), 0, width - 1);
    const int y0 = std::clamp(static_cast<int>(y), 0, height - 1);
    const int y1 = std::clamp(static_cast<int>(y + 1.0f), 0, height - 1);
    // Beyond the border centres fx or fy can leave 0..1, but both neighbours are then the same
    // pixel and the weights still sum to 1, giving the border colour.
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    auto at = [&](int px, int py) { return rgb + 3 * (static_cast<size_t>(py) * static_cast<size_t>(width) + px); };
    const unsigned char *p00 = at(x0, y0), *p10 = at(x1, y0), *p01 = at(x0, y1), *p11 = at(x1, y1);
    for (int c = 0; c < 3; ++c) {
        const float value = (p00[c] * (1.0f - fx) + p10[c] * fx) * (1.0f - fy) + (p01[c] * (1.0f - fx) + p11[c] * fx) * fy;
        out[c] = static_cast<unsigned char>(std::clamp(value, 0.0f, 255.0f));
    }
}

void ConvertRGBToBWAndCopyIntoAlphaChannel(unsigned char* rgba, unsigned char* grey, const unsigned char* rgbaSource,
                                           int width, int height)
{
    if (!rgba || !grey || !rgbaSource) return;
    // Grey is read before alpha is written and the colour bytes stay untouched, so rgba and
    // rgbaSource may be the same buffer.
    for (size_t i = 0, n = PixelCount(width, height); i < n; ++i) {
        const unsigned char g = Grey(rgbaSource + 4 * i);
        grey[i] = g;
        rgba[4 * i + 3] = g;
    }
}

void ConvertRGBAToBW(unsigned char* grey, const unsigned char* rgba, int width, int height)
{
    if (!grey || !rgba) return;
    for (size_t i = 0, n = PixelCount(width, height); i < n; ++i) grey[i] = Grey(rgba + 4 * i);
}

void ConvertRGBToBW(unsigned char* grey, const unsigned char* rgb, int width, int height)
{
    if (!grey || !rgb) return;
    for (size_t i = 0, n = PixelCount(width, height); i < n; ++i) grey[i] = Grey(rgb + 3 * i);
}

void ConvertBWToRGBA(unsigned char* rgba, const unsigned char* grey, int width, int height)
{
    if (!rgba || !grey) return;
    // The buffers must not overlap: writing pixel 0 would overwrite grey values 1 to 3 before they
    // are read.
    for (size_t i = 0, n = PixelCount(width, height); i < n; ++i) {
        rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = grey[i];
        rgba[4 * i + 3] = 255;
    }
}

// ConvertRGBToBW undoes this exactly, since 3v / 3 = v.
void ConvertBWToRGB(unsigned char* rgb, const unsigned char* grey, int width, int height)
{
    if (!rgb || !grey) return;
    for (size_t i = 0, n = PixelCount(width, height); i < n; ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = grey[i];
}

bool LoadBWMap(const char* fileName, int* width, int* height, unsigned char** grey)
{
    int w = 0, h = 0, depth = 0;
    unsigned char* rgb = fileName ? KZMLoadImageFile(fileName, 3, w, h, depth) : nullptr;
    if (!rgb) {
        WarnLoadFailed(fileName);
        return false;
    }
    // At least one byte is requested, so an empty image does not become a zero-size allocation
    // whose null result would look like a failure.
    auto* out = static_cast<unsigned char*>(KZMalloc(std::max<size_t>(PixelCount(w, h), 1)));
    if (!out) {
        KZMfree(rgb);
        WarnLoadFailed(fileName);
        return false;
    }
    ConvertRGBToBW(out, rgb, w, h);
    KZMfree(rgb);
    if (width) *width = w;
    if (height) *height = h;
    // Each output is optional; without a grey pointer nobody would own the buffer, so it is freed
    // here. The failure paths leave the outputs untouched.
    if (grey) *grey = out;
    else KZMfree(out);
    return true;
}

// --- Point tests ---

bool PointInPolygon(const float* point, const TKZMPolygon* polygon, const float* vertices)
{
    if (!point || !polygon || !vertices || polygon->count < 1 || !polygon->points) return false;
    const int n = polygon->count;
    double angle = 0.0;
    for (int i = 0; i < n; ++i) {
        const float* a = vertices + 3 * static_cast<size_t>(polygon->points[i].v);
        // The modulo closes the outline by joining the last corner to the first.
        const float* b = vertices + 3 * static_cast<size_t>(polygon->points[(i + 1) % n].v);
        const double ax = double(a[0]) - point[0], ay = double(a[1]) - point[1];
        const double bx = double(b[0]) - point[0], by = double(b[1]) - point[1];
        const double lengths = std::sqrt(ax * ax + ay * ay) * std::sqrt(bx * bx + by * by);
        if (lengths <= 1e-30) return true;  // on a corner
        // Rounding can push the cosine just past 1, where acos gives NaN and would spoil the whole
        // sum.
        angle += std::acos(std::clamp((ax * bx + ay * by) / lengths, -1.0, 1.0));
    }
    // The limit is 2 pi less 1e-6 to absorb rounding: from a square's centre four right angles
    // make 2 pi, and a point on an edge also reaches it (pi plus pi).
    return angle > 6.283184307179586;
}

bool SameSide(const float* p1, const float* p2, const float* a, const float* b)
{
    const float edge[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float to1[3] = {p1[0] - a[0], p1[1] - a[1], p1[2] - a[2]};
    const float to2[3] = {p2[0] - a[0], p2[1] - a[1], p2[2] - a[2]};
    double c1[3], c2[3];
    Cross(edge, to1, c1);
    Cross(edge, to2, c2);
    // With the edge from (0,0,0) to (1,0,0), points (0,1,0) and (0,-1,0) give z products 1 and -1,
    // so the dot product is -1 and the sides differ. A point on the line gives 0 and counts as the
    // same side.
    return c1[0] * c2[0] + c1[1] * c2[1] + c1[2] * c2[2] >= 0.0;
}

// Each edge is tested against its opposite corner, so winding does not matter. Points on an edge
// pass, and height above the triangle's plane is not tested.
bool PointInTriangle2(const float* p, const float* a, const float* b, const float* c)
{
    return SameSide(p, a, b, c) && SameSide(p, b, a, c) && SameSide(p, c, a, b);
}
