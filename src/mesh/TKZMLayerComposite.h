#pragma once
// The steps of compositing a map's paint layers that belong to the map
// itself, whatever the layers' blend modes: the type of a layer's mix
// function (a layer definition gives its own, TVX_LayerBinding.h), the fill
// that clears the composite, and the finish that turns the coverage-weighted
// sum back into plain colour.
//
// All are pure over their pixels, so disjoint rectangles may run on several
// threads at once.

// Blends a layer onto a result over the rectangle. Planes: RGB 3 bytes per
// pixel, alpha 1 byte per pixel, all with row length `width` (pixel (x, y) at
// y * width + x); `height` is not read. `strength` is the layer's strength
// (0..1): the strength byte is trunc(255 strength) limited to 0..255.
using TVX_MixMapLayersFunction = void (*)(float strength, unsigned char* resultRGB, unsigned char* resultAlpha,
                                          const unsigned char* layerRGB, const unsigned char* layerAlpha, int x0,
                                          int y0, int x1, int y1, int width, int height);

// Sets RGB and alpha of every pixel of the rectangle to 0 (colours unused).
void MixMapLayers_FillInBlack(unsigned char* resultRGB, unsigned char* resultAlpha, int x0, int y0, int x1, int y1,
                              int width, int height, const unsigned char* colorA, const unsigned char* colorB);
// A checkerboard of 4 x 4 cells: colorA (3 bytes) where bit 2 of the row
// differs from bit 2 of the column, colorB elsewhere; alpha 0.
void MixMapLayers_FillInGrid(unsigned char* resultRGB, unsigned char* resultAlpha, int x0, int y0, int x1, int y1,
                             int width, int height, const unsigned char* colorA, const unsigned char* colorB);

// The last step of compositing, on `count` pixels of a row: the colour
// back from coverage-weighted to plain (c x 255 / a, limited to 255: a
// colour sum that outgrew its coverage, as Lighten and RGB Up make, must
// saturate rather than wrap; 0 where a is 0), then, when `background` is
// given (3 bytes a pixel, such as the checkerboard), laid over it by the
// coverage: b + D((c - b) a). Pure over its pixels.
void MixMapLayers_PostMixRow(unsigned char* rgb, const unsigned char* alpha, const unsigned char* background,
                             int count);
