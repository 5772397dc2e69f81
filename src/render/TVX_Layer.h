#pragma once
// A small set of display options: draw-mode flags, a lock and a colour. Every
// viewport owns one (what it shows), and the layer manager keeps 32 as the
// scene's display groups (the group's colour, visibility and lock).
//
// GUI thread only.

#include "core/TKZMThingy.h"

// Bits of TVX_Layer::flags; each is stored under the key of the same name.
enum : unsigned int {
    TVX_Layer_UseViewportDefault = 1,  // defer to the main viewport's options ("Use Main Viewport Settings")
    TVX_Layer_Textured = 2,
    TVX_Layer_Stippled = 4,
    TVX_Layer_WireFrame = 8,
    TVX_Layer_Hidden = 32,             // display groups
    TVX_Layer_Smooth = 64,             // clear: flat shading
    TVX_Layer_Filter = 128,            // filter textures
    TVX_Layer_WireFrameOverlay = 256,
    TVX_Layer_VertexOverlay = 512,
    TVX_Layer_UseLighting = 1024,
};

inline constexpr unsigned int TVX_Layer_DefaultFlags =
    TVX_Layer_UseViewportDefault | TVX_Layer_Textured | TVX_Layer_Smooth | TVX_Layer_UseLighting;  // 1091

class TVX_Layer : public virtual TKZMThingy {
public:
    TVX_Layer() = default;
    ~TVX_Layer() override = default;

    // All six fields back to their defaults.
    void Init();
    // Takes flags, Locked and Color, then the source's name and enabled
    // state. IsMainViewportLayer, IsSystemGroup and DisplayGroupNumber stay.
    void Copy(const TVX_Layer* source);

    bool HasFlag(unsigned int bit) const { return (flags & bit) != 0; }
    void SetFlag(unsigned int bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

    unsigned int flags = TVX_Layer_DefaultFlags;  // draw-mode bits (above)
    unsigned char Locked = 0;                     // display groups: their polygons cannot be edited
    float Color[3] = {0.7f, 0.7f, 0.8f};          // red, green, blue in 0..1
    unsigned char IsMainViewportLayer = 0;        // belongs to the main viewport, which defers to nobody
    unsigned char IsSystemGroup = 0;              // a built-in display group that takes no selections
    int DisplayGroupNumber = 0;                   // set by the layer manager
};
