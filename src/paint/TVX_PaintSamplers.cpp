/*
 * Looks up the colour or mask value of an image at a fractional position. The mask lookup takes
 * the one texel that contains the point, while the two RGBA lookups shift by half a texel, bring
 * the position into the image by clamping or wrapping, and leave the blending to a shared bilinear
 * helper. An image with no width or height leaves the output bytes untouched, so callers must set
 * them beforehand.
 */
#include "paint/TVX_PaintSamplers.h"

#include <algorithm>
#include <cmath>

namespace paint_samplers {

// Bilinear blend of the four texels around (fx, fy), both already in 0..w-1 and 0..h-1.
void Bilinear(uint8_t out[4], const uint8_t* image, int w, int h, float fx, float fy)
{
    const int x0 = std::clamp(static_cast<int>(fx), 0, w - 1);
    const int y0 = std::clamp(static_cast<int>(fy), 0, h - 1);
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const float ax = std::clamp(fx - x0, 0.0f, 1.0f), ay = std::clamp(fy - y0, 0.0f, 1.0f);
    const uint8_t* p00 = image + (static_cast<size_t>(y0) * w + x0) * 4;
    const uint8_t* p10 = image + (static_cast<size_t>(y0) * w + x1) * 4;
    const uint8_t* p01 = image + (static_cast<size_t>(y1) * w + x0) * 4;
    const uint8_t* p11 = image + (static_cast<size_t>(y1) * w + x1) * 4;
    for (int c = 0; c < 4; ++c) {
        const float bottom = p00[c] + (p10[c] - p00[c]) * ax;
        const float top = p01[c] + (p11[c] - p01[c]) * ax;
        // Truncates rather than rounds: a blend of 10 and 13 at ax = 0.5 is 11.5 and is stored as
        // 11.
        out[c] = static_cast<uint8_t>(std::clamp(bottom + (top - bottom) * ay, 0.0f, 255.0f));
    }
}

}  // namespace paint_samplers

void GetColorFromMap_Closest_Mask(uint8_t* out, const uint8_t* mask, int w, int h, float x, float y)
{
    if (w <= 0 || h <= 0) return;
    const int ix = std::clamp(static_cast<int>(std::floor(x)), 0, w - 1);
    const int iy = std::clamp(static_cast<int>(std::floor(y)), 0, h - 1);
    *out = mask[static_cast<size_t>(iy) * w + ix];
}

void GetColorFromMap_RGBA_Fast(uint8_t out[4], const uint8_t* image, int w, int h, float x, float y)
{
    if (w <= 0 || h <= 0) return;
    const float fx = std::clamp(x - 0.5f, 0.0f, static_cast<float>(w - 1));
    const float fy = std::clamp(y - 0.5f, 0.0f, static_cast<float>(h - 1));
    paint_samplers::Bilinear(out, image, w, h, fx, fy);
}

void GetColorFromMap_RGBA_Repeat(uint8_t out[4], const uint8_t* image, int w, int h, float x, float y)
{
    if (w <= 0 || h <= 0) return;
    // fmod keeps the sign of its input, so negative positions need one more width added: with w =
    // 4, x = -0.5 gives -1, then 3, the last column.
    float fx = std::fmod(x - 0.5f, static_cast<float>(w));
    float fy = std::fmod(y - 0.5f, static_cast<float>(h));
    if (fx < 0.0f) fx += w;
    if (fy < 0.0f) fy += h;
    fx = std::clamp(fx, 0.0f, static_cast<float>(w - 1));
    fy = std::clamp(fy, 0.0f, static_cast<float>(h - 1));
    paint_samplers::Bilinear(out, image, w, h, fx, fy);
}
