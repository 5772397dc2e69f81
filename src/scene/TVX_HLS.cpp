#include "scene/TVX_HLS.h"

#include <algorithm>
#include <cmath>

unsigned char ContrastTable[kContrastTableSize];

namespace {

// Quotient rounded toward minus infinity: a hue just below 0 must land at the
// top of the byte range, not at 0.
int FloorDivide(int numerator, int denominator)
{
    const int quotient = numerator / denominator;
    return (numerator % denominator != 0 && numerator < 0) ? quotient - 1 : quotient;
}

unsigned char RoundHalfUp(float channel)
{
    const float v = 255.0f * channel;
    const float whole = std::trunc(v);
    const int result = static_cast<int>(whole) + (v - whole >= 0.5f ? 1 : 0);
    return static_cast<unsigned char>(std::clamp(result, 0, 255));
}

// Fills the table before anything can resolve a map.
struct TCreateContrast {
    TCreateContrast() { CreateContrastTable(); }
};
const TCreateContrast createContrast;

}  // namespace

void RGBToHLS(unsigned char* out, const unsigned char* rgb)
{
    const int r = rgb[0], g = rgb[1], b = rgb[2];
    const int maximum = std::max({r, g, b});
    const int minimum = std::min({r, g, b});
    const int lightness = (maximum + minimum) / 2;
    int hue = 0;
    int saturation = 0;
    if (maximum != minimum) {
        const int delta = maximum - minimum;
        saturation = lightness <= 127 ? delta * 255 / (maximum + minimum) : delta * 255 / (510 - maximum - minimum);
        int hue6 = 0;
        // Later rules override earlier ones: a tie of red and green takes the
        // green rule, any tie with blue the blue rule.
        if (r == maximum) hue6 = (g - b) * 255 / delta;
        if (g == maximum) hue6 = (b - r) * 255 / delta + 510;
        if (b == maximum) hue6 = (r - g) * 255 / delta + 1020;
        hue = FloorDivide(hue6, 6);
    }
    if (lightness == 255) hue = saturation = 0;
    out[0] = static_cast<unsigned char>(hue & 255);
    out[1] = static_cast<unsigned char>(lightness);
    out[2] = static_cast<unsigned char>(saturation);
}

float QqhToRgb3(float m1, float m2, float hue)
{
    if (hue > 360.0f) hue -= 360.0f;
    if (hue < 0.0f) hue += 360.0f;
    if (hue < 60.0f) return m1 + (m2 - m1) * hue / 60.0f;
    if (hue < 180.0f) return m2;
    if (hue < 240.0f) return m1 + (m2 - m1) * (240.0f - hue) / 60.0f;
    return m1;
}

void HlsToRgb3(unsigned char* rgb, const unsigned char* hls)
{
    const int h = hls[0], l = hls[1], s = hls[2];
    if (l == 255 || l == 0 || s == 0) {
        const unsigned char grey = l == 255 ? 255 : l == 0 ? 0 : static_cast<unsigned char>(l);
        rgb[0] = rgb[1] = rgb[2] = grey;
        return;
    }
    const float lf = static_cast<float>(l) / 255.0f;
    const float sf = static_cast<float>(s) / 255.0f;
    const float m2 = lf <= 0.5f ? lf * (1.0f + sf) : lf + sf - lf * sf;
    const float m1 = 2.0f * lf - m2;
    const float hue = static_cast<float>(h) / 255.0f * 360.0f;
    rgb[0] = RoundHalfUp(QqhToRgb3(m1, m2, hue + 120.0f));
    rgb[1] = RoundHalfUp(QqhToRgb3(m1, m2, hue));
    rgb[2] = RoundHalfUp(QqhToRgb3(m1, m2, hue - 120.0f));
}

void CreateContrastTable()
{
    for (int i = 0; i < 256; ++i) {
        const float a = static_cast<float>(i - 127) * 0.0078125f;
        const float factor =
            static_cast<float>(std::pow(32.0, static_cast<double>(a) * std::fabs(static_cast<double>(a))));
        for (int j = 0; j < 256; ++j) {
            float v = (static_cast<float>(j) / 255.0f - 0.5f) * factor + 0.5f;
            v = std::clamp(v, 0.0f, 1.0f);
            ContrastTable[i * 256 + j] = static_cast<unsigned char>(v * 255.0f);
        }
    }
}
