#pragma once
// The screen-space samplers of the stroke source images. Coordinates are in
// texel units with pixel centres at +0.5; images are rows bottom-up, no gap.
//
// Threads: pure functions, any thread.

#include <cstdint>

// One byte; x clamped to 0..w-1 and y to 0..h-1.
void GetColorFromMap_Closest_Mask(uint8_t* out, const uint8_t* mask, int w, int h, float x, float y);
// Four channels, bilinear between the texels around (x - 0.5, y - 0.5)
// clamped to the image; at the last column or row the neighbour is the same texel.
void GetColorFromMap_RGBA_Fast(uint8_t out[4], const uint8_t* image, int w, int h, float x, float y);
// As Fast, with x - 0.5 and y - 0.5 first wrapped into 0..w and 0..h.
void GetColorFromMap_RGBA_Repeat(uint8_t out[4], const uint8_t* image, int w, int h, float x, float y);
