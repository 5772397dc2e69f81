#pragma once
// HLS to RGB, for selection colours and the hue gauge. Pure functions, safe
// on any thread.

// hue in degrees, lightness and saturation 0..1; results 0..1 for inputs in
// range. Saturation exactly 0 gives grey at `lightness`.
void HlsToRgb(float hue, float lightness, float saturation, float& red, float& green, float& blue);

// One channel of HlsToRgb: `hue` is brought into range by one step of 360
// (above 360 down, below 0 up), then ramps from q1 to q2 over 0..60, holds q2
// to 180, ramps back to q1 over 180..240 and stays at q1.
float QqhToRgb(float q1, float q2, float hue);
