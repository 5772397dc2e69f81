/*
 * Holds the kit's shared colours with their starting values, and the functions that overwrite them
 * in place to switch theme. A theme replaces only part of the set: the menu text, disabled text
 * and bevel colours and the brightness keep their values under both blue and grey. No node is told
 * of a switch.
 */
#include "glkit/TGui_Theme.h"

float KZMglutWigits_DefaultBackgroundColor[3] = {0, 0, 0};
float KZMglutWigits_DefaultBackgroundColorB[3] = {0, 0, 0};
float KZMglutWigits_DefaultBackgroundColorC[3] = {0, 0, 0};
float KZMglutWigits_DefaultTextColor[3] = {0.7f, 0.7f, 0.7f};
float KZMglutWigits_DefaultTextColorOnLightBackground[3] = {0, 0, 0};
float KZMglutWigits_DefaultLightBackgroundColor[3] = {0.6f, 0.6f, 0.6f};
float KZMglutWigits_DefaultButtonColor[3] = {0.1f, 0.1f, 0.1f};
float KZMglutWigits_GaugeColorMin[3] = {1, 0, 0};
float KZMglutWigits_GaugeColorMax[3] = {1, 1, 0};
float KZMglutWigits_TitleBarColorA[3] = {1, 1, 1};
float KZMglutWigits_TitleBarColorB[3] = {0.68f, 0.68f, 1.0f};
float KZMglutWigits_DefaultMenuTextColor[3] = {0, 0, 0};
float KZMglutWigits_DefaultDisabledTextColor[3] = {0.7f, 0.7f, 0.7f};
float KZMglutWigits_DefaultBevelLightColor[3] = {0.6f, 0.6f, 0.7f};
float KZMglutWigits_DefaultBevelDarkColor[3] = {0.4f, 0.4f, 0.5f};
float KZMglutWigits_InterfaceBrightness = 1.0f;
bool KZMglut_FireTheme = true;

namespace {

// The arrays arrive as bare pointers, so the compiler does not check their length: `target` must
// have room for three floats.
void Set(float* target, float r, float g, float b)
{
    target[0] = r;
    target[1] = g;
    target[2] = b;
}

}  // namespace

void KZMglutWigits_SetThemeToBlue()
{
    Set(KZMglutWigits_DefaultBackgroundColor, 0.98f, 0.96f, 1.0f);
    Set(KZMglutWigits_DefaultBackgroundColorB, 0.735f, 0.72f, 1.0f);
    Set(KZMglutWigits_DefaultBackgroundColorC, 0.637f, 0.624f, 1.0f);
    Set(KZMglutWigits_DefaultTextColor, 0, 0, 0);
    Set(KZMglutWigits_DefaultTextColorOnLightBackground, 0, 0, 0);
    Set(KZMglutWigits_DefaultLightBackgroundColor, 0.882f, 0.864f, 0.9f);
    Set(KZMglutWigits_DefaultButtonColor, 0.98f, 0.96f, 1.0f);
    Set(KZMglutWigits_GaugeColorMin, 0.98f, 0.192f, 0.2f);
    Set(KZMglutWigits_GaugeColorMax, 0.98f, 0.96f, 0.2f);
    Set(KZMglutWigits_TitleBarColorA, 0.98f, 0.96f, 1.0f);
    Set(KZMglutWigits_TitleBarColorB, 0.833f, 0.816f, 1.0f);
    // TGui_TitleBar::Draw reads this flag each time it draws, so title bars that already exist
    // lose their flame too.
    KZMglut_FireTheme = false;
}

// Leaves the B and C backgrounds as they were: black from the start values, or the blue theme's
// shades if that ran first.
void KZMglutWigits_SetThemeToGrey()
{
    Set(KZMglutWigits_DefaultBackgroundColor, 0.686f, 0.672f, 0.7f);
    Set(KZMglutWigits_DefaultTextColor, 0, 0, 0);
    Set(KZMglutWigits_DefaultTextColorOnLightBackground, 0, 0, 0);
    Set(KZMglutWigits_DefaultLightBackgroundColor, 0.882f, 0.864f, 0.9f);
    Set(KZMglutWigits_DefaultButtonColor, 0.588f, 0.576f, 0.6f);
    Set(KZMglutWigits_GaugeColorMin, 0.392f, 0.384f, 1.0f);
    Set(KZMglutWigits_GaugeColorMax, 0.784f, 0.768f, 1.0f);
    Set(KZMglutWigits_TitleBarColorA, 0.882f, 0.864f, 0.9f);
    Set(KZMglutWigits_TitleBarColorB, 0.392f, 0.384f, 0.4f);
    KZMglut_FireTheme = false;
}

// The flame flag stays as well, so a program that calls only this keeps the flame titles.
void KZMglutWigits_SetThemeToBlack() {}
