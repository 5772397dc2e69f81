#pragma once
// The stroke preview's pictures, computed apart from their drawing: the
// generic preview (the overlay through an alpha ramp and the selection
// colours) and the blended preview (per covered foreground pixel, the colour
// the blend type would give, from the viewport's unlit render, light,
// coverage and the background grid). The touch-up brush draws the results
// as OpenGL points (TVX_TouchupBrush_Preview.cpp).
//
// Every input is a view with its own size; a computation reads nothing of an
// input whose size is not the preview's (it refuses instead), so a viewport
// resized during a stroke can never make it read past an image.
//
// Threads: pure functions, any thread.

#include <cstdint>
#include <vector>

#include "paint/TVX_PaintImage.h"

class TVX_Viewport;

// The generic preview's alpha for each overlay value: rises to 255 at 127
// and falls to 63 at 255.
void TVX_PreviewAlphaRamp(uint8_t ramp[256]);

// One point of a preview: pixel (x, y) of the viewport, rows bottom-up.
struct TVX_PreviewPoint {
    int x = 0;
    int y = 0;
    uint8_t rgba[4] = {0, 0, 0, 255};
};

// The generic preview of a w x h overlay: one point per pixel whose ramp
// value a is not 0, coloured colours[a] with alpha a.
void TVX_ComputeGenericPreview(const uint8_t* overlay, int w, int h, const uint8_t colours[256][3],
                               std::vector<TVX_PreviewPoint>& points);

// What the blended preview computes from.
struct TVX_BlendedPreviewInputs {
    int width = 0, height = 0;   // the viewport's rendered size
    TVX_PaintImageView overlay;  // O, 1 byte
    TVX_PaintImageView source;   // S, 4 bytes
    TVX_PaintImageView unlit;    // U, 3 bytes
    TVX_PaintImageView light;    // L, 1 byte
    TVX_PaintImageView coverage; // C, 1 byte
    TVX_PaintImageView grid;     // G, 4 bytes
    const float* depth = nullptr;  // D, width x height; 0 = background
    int depthWidth = 0, depthHeight = 0;
    int blend = 0;               // the effective blend type
    uint8_t alphaFactor = 255;   // A = int(255 x GetBrushColor4's alpha)
    uint8_t strength = 255;      // k = int(255 x GetStrength())
    bool useBrushImage = false;  // UseBrushImage() of the brush
    bool eraseMaskPresent = false;  // Erase over a map with an alpha mask (blend 45)
    uint8_t secondary[3] = {255, 255, 255};  // the secondary brush colour in bytes
};

// One pixel's colour (RGB) under the blend type's rule.
void TVX_BlendedPreviewPixel(const TVX_BlendedPreviewInputs& in, const uint8_t* S, const uint8_t* U, uint8_t L,
                             uint8_t C, const uint8_t* G, uint8_t O, uint8_t out[3]);
// Every covered foreground pixel (D != 0, O != 0). False, with no point,
// when an input has another size than width x height or the pixel size its
// role needs.
bool TVX_ComputeBlendedPreview(const TVX_BlendedPreviewInputs& in, std::vector<TVX_PreviewPoint>& points);

// The checkerboard behind transparent paint: 4 x 4-pixel squares, P where
// (i >> 2) + (j >> 2) is odd, Q where it is even, alpha 255.
void TVX_BuildBackgroundGrid(TVX_PaintImage& grid, int w, int h, const uint8_t P[3], const uint8_t Q[3]);
// The grid image at the viewport's size (built when the size changed),
// with the application's two grid colours.
const TVX_PaintImage& GetBackroundGridOverlayPixels(TVX_Viewport* viewport);

// The highest path index the stamping thread had stamped at the last fetch.
extern int LastPointProcessed;
