/*
 * Derives a low and a high channel level from lightness and saturation, then reads all three
 * colours off one ramp, 120 degrees apart.
 */
#include "core/KZMColorConversion.h"

float QqhToRgb(float q1, float q2, float hue)
{
    if (hue > 360.0f)
        hue -= 360.0f;
    else if (hue < 0.0f)
        hue += 360.0f;
    if (hue < 60.0f) return q1 + (q2 - q1) * hue / 60.0f;
    if (hue < 180.0f) return q2;
    if (hue < 240.0f) return q1 + (q2 - q1) * (240.0f - hue) / 60.0f;
    return q1;
}

void HlsToRgb(float hue, float lightness, float saturation, float& red, float& green, float& blue)
{
    if (saturation == 0.0f) {
        red = green = blue = lightness;
        return;
    }
    const float m2 = lightness <= 0.5f ? lightness * (1.0f + saturation) : lightness + saturation - lightness * saturation;
    // Lightness 0.5 and saturation 1 give m2 = 1 and m1 = 0; hue 0 then yields red 1, green 0,
    // blue 0.
    const float m1 = 2.0f * lightness - m2;
    red = QqhToRgb(m1, m2, hue + 120.0f);
    green = QqhToRgb(m1, m2, hue);
    blue = QqhToRgb(m1, m2, hue - 120.0f);
}
