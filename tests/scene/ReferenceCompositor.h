#pragma once
// A plain compositor of paint layers, pixel by pixel, written from the blend
// shaders and the compositing rules alone: what the map source's compositing
// (stale blocks merged into runs, bands on several workers, empty mask rows
// skipped, the vector mixers) must give byte for byte.
//
//   1. Every pixel starts black with coverage 0.
//   2. Each visible map layer that has an image, bottom to top (ascending
//      layer order number, equal numbers in ascending layer id), through the
//      shader of its blend type at its strength, weighted by the image's mask
//      (an image without a mask is opaque): with the effective alpha a of
//      the mask byte, a pixel with a != 0 moves its colour by the shader and
//      its coverage A to A + D((255 - A) a).
//   3. The finish: colour c x 255 / A, limited to 255 (black where A is 0);
//      for display then laid over the checkerboard of 4 x 4 cells (the first
//      colour where x div 4 + y div 4 is odd): b + D((c - b) A).
//
// The shaders read the saturation tables and the divide-by-255 table, which
// must be built (CreateDivideBy255Table and
// Create_Adjust_Saturation_Before_Lightness_To_Target_Table); the composite
// rebuilds the saturation-up table with cutoff 0 first, as compositing does.

#include <vector>

class TKZMMaterialMapSource;
class TVX_LayerGroup;

// Mixes a layer onto a result pixel by pixel over columns x0 <= x < x1 and
// rows y0 <= y < y1, with the shader of blend type `mode` (Normal outside
// 0..29) at `strength`. Planes as the mix functions take them: RGB 3 bytes
// and alpha 1 byte per pixel, all with row length `width`.
void ReferenceMix(int mode, float strength, unsigned char* resultRGB, unsigned char* resultAlpha,
                  const unsigned char* layerRGB, const unsigned char* layerAlpha, int x0, int y0, int x1, int y1,
                  int width);

// One layer as compositing takes it (pointers not owned).
struct ReferenceLayerImage {
    int mode = 0;
    float strength = 1.0f;
    const unsigned char* rgb = nullptr;   // width x height x 3
    const unsigned char* mask = nullptr;  // width x height; null: opaque
};

// A composite: RGB (3 bytes a pixel) and coverage (1 byte a pixel).
struct ReferencePicture {
    std::vector<unsigned char> rgb, alpha;
};

// The visible layers of `tree` (its items and those of its sub-groups) that
// have an image in `map` of the map's size, in compositing order, bottom
// first.
std::vector<ReferenceLayerImage> ReferenceLayersOf(TKZMMaterialMapSource& map, TVX_LayerGroup& tree);

// The composite of `layers` (bottom first) on a width x height map: for
// export (plain colour) when `first` and `second` are null, else for display
// over the checkerboard of those two colours.
ReferencePicture ReferenceComposite(int width, int height, const std::vector<ReferenceLayerImage>& layers,
                                    const unsigned char* first = nullptr, const unsigned char* second = nullptr);
