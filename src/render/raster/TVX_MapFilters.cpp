/*
 * Compiles the shared nearest-texel filters and computes a test colour from the texel position
 * alone, without reading the map.
 */
#include "render/raster/TVX_MapFilters.h"

namespace {

// The texel index of a position, truncated toward zero and limited to
// 0..size - 1 (computed in float first, so far-off positions cannot overflow).
int ClampedTexel(float v, int size)
{
    return static_cast<int>(TVX_MapFilterDetail::ClampPosition(v, static_cast<float>(size - 1)));
}

}  // namespace

// These pair with the extern template declarations in the header; one added there needs its
// definition here.
template struct MapFilter_Closest_Clamp<3, false>;
template struct MapFilter_Closest_Clamp<1, false>;
template struct MapFilter_Closest_Clamp<1, true>;

void MapFilter_ResolutionVisualizer::GetColor(unsigned char* out, const unsigned char*, int width, int height,
                                              float x, float y)
{
    const int i = ClampedTexel(x, width);
    const int j = ClampedTexel(y, height);
    // Each share stays below 1, so the bytes fit: at width 256, texel 0 gives red 255/256, stored
    // as 254.
    float r = static_cast<float>(width - 1 - i) / static_cast<float>(width);
    float g = static_cast<float>(i) / static_cast<float>(width);
    float b = static_cast<float>(j) / static_cast<float>(height);
    auto scale = [&](float factor) {
        r *= factor;
        g *= factor;
        b *= factor;
    };
    if (i % 64 == 0 || j % 64 == 0) scale(0.5f);
    const bool cell = ((j / 8) + (i / 8)) % 2 == 1;
    const bool parity = (i + j) % 2 == 1;
    // Light cells use factors 1 and 0.8, dark ones 0.8 and 0.64, with the darker parity swapped
    // between them.
    if (cell) {
        scale(0.8f);
        if (parity) scale(0.8f);
    } else if (!parity) {
        scale(0.8f);
    }
    out[0] = static_cast<unsigned char>(255.0f * r);
    out[1] = static_cast<unsigned char>(255.0f * g);
    out[2] = static_cast<unsigned char>(255.0f * b);
}
