#pragma once
// The colour theme of the widget kit: global colours (red, green, blue in
// 0..1) that nodes copy when they are built or read when they draw, and the
// interface brightness that scales every widget colour. The application
// picks the blue theme before it builds any widget, so a theme change
// affects only nodes built afterwards.
//
// GUI thread only; plain variables without locks.

extern float KZMglutWigits_DefaultBackgroundColor[3];   // a new node's background
extern float KZMglutWigits_DefaultBackgroundColorB[3];  // a new node's second background (gradients)
extern float KZMglutWigits_DefaultBackgroundColorC[3];  // third shade (slider handles and arrows)
extern float KZMglutWigits_DefaultTextColor[3];         // a new node's text; enabled arrows
extern float KZMglutWigits_DefaultTextColorOnLightBackground[3];  // text on light surfaces
extern float KZMglutWigits_DefaultLightBackgroundColor[3];        // menus, lists, edit fields, gauges
extern float KZMglutWigits_DefaultButtonColor[3];       // buttons
extern float KZMglutWigits_GaugeColorMin[3];            // gauge bar at the minimum
extern float KZMglutWigits_GaugeColorMax[3];            // gauge bar at the maximum
extern float KZMglutWigits_TitleBarColorA[3];           // title bars, left
extern float KZMglutWigits_TitleBarColorB[3];           // title bars, right
extern float KZMglutWigits_DefaultMenuTextColor[3];     // menu items
extern float KZMglutWigits_DefaultDisabledTextColor[3]; // a new node's disabled text
extern float KZMglutWigits_DefaultBevelLightColor[3];   // light bevel edges
extern float KZMglutWigits_DefaultBevelDarkColor[3];    // dark bevel edges
// 0..1, a user setting saved with the application settings: widget colours
// are scaled by 0.75 + 0.25 x brightness.
extern float KZMglutWigits_InterfaceBrightness;
// The yellow-to-red title style; true until a theme is chosen.
extern bool KZMglut_FireTheme;

void KZMglutWigits_SetThemeToBlue();
void KZMglutWigits_SetThemeToGrey();
// Kept for callers of the old black theme: changes nothing.
void KZMglutWigits_SetThemeToBlack();

// Plain white, which no theme changes: highlighted text, and the colour that
// leaves a bound texture as it is.
inline constexpr float kGuiWhite[3] = {1, 1, 1};
