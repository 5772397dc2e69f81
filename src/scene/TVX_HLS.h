#pragma once
// Byte colour conversions between RGB and HLS, and the contrast and
// saturation tables of the layer blend modes. Pure functions, safe on any
// thread; ContrastTable is built before main() runs and read-only
// afterwards.
//
// HLS bytes: hue H, lightness L, saturation S, each 0..255; H = 255 stands
// for 360 degrees.

// out = (H, L, S) of the colour rgb. L = (max + min) / 2 in whole numbers;
// a hue that falls below 0 (red maximum with blue above green) wraps to the
// top of the byte range.
void RGBToHLS(unsigned char* out, const unsigned char* rgb);
// rgb = the colour of the HLS triple hls: L = 255 is white, L = 0 black,
// S = 0 grey; otherwise computed in single precision and rounded half up.
void HlsToRgb3(unsigned char* rgb, const unsigned char* hls);
// One channel of the HLS to RGB conversion, hue in degrees (-360..720).
float QqhToRgb3(float m1, float m2, float hue);

// The two conversions over `count` colours held in planes (one array per
// channel), equal to RGBToHLS and HlsToRgb3 colour for colour and several
// colours at a time on the vector units: the layer mixers convert a run of
// pixels with them. Inputs and outputs must not overlap.
void RGBToHLSPlanes(unsigned char* h, unsigned char* l, unsigned char* s, const unsigned char* r,
                    const unsigned char* g, const unsigned char* b, int count);
void HlsToRgb3Planes(unsigned char* r, unsigned char* g, unsigned char* b, const unsigned char* h,
                     const unsigned char* l, const unsigned char* s, int count);

// 256 rows (contrast index; 127 leaves values alone, higher rows raise
// contrast, lower ones lower it) of 256 columns (input value).
constexpr int kContrastTableSize = 256 * 256;
extern unsigned char ContrastTable[kContrastTableSize];
// Fills ContrastTable. Runs during static initialisation; later calls
// change nothing (so nothing rewrites the table while a thread reads it).
void CreateContrastTable();

// How far the Saturation modes may raise a saturation byte, for the low
// cutoff x (0..1): entries below f = (x > 0.0001 ? 1 : 0) are 0, entry
// f + k below e = trunc(f + 254 x) (limited to 0..255) is 255 k / (e - f),
// entries e to 255 are 255 (a non-number counts as 0). The 256 entries of
// one cutoff are built at its first request and never rewritten, so any
// thread may read a table while others ask for other cutoffs; the pointer
// stays valid to the end of the program. Any thread.
const unsigned char* TVX_SaturationUpTable(float cutoff);
// The cutoff of layer compositing: every entry 255.
constexpr float kTVX_CompositingSaturationCutoff = 0.0f;
