#pragma once
// A small set of display options: draw-mode flags, a lock and a colour. Every
// viewport owns one (what it shows), and the layer manager keeps 32 as the
// scene's display groups (the group's colour, visibility and lock).
//
// Stored as the "layer" text block (project file, display-group sets), or
// inline in a viewport's block:
//     layer<TAB>name / { / the basic item keys / Color<TAB>r g b /
//     one key per flag (0 or 1) / Locked<TAB>0 or 1 / }
//
// GUI thread only.

#include <cstdio>

#include "core/TVX_Thingy.h"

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

// The flag keys in the order the blocks write them.
struct TVX_LayerFlagKey {
    const char* key;
    unsigned int bit;
};
inline constexpr TVX_LayerFlagKey TVX_Layer_FlagKeys[] = {
    {"UseViewportDefault", TVX_Layer_UseViewportDefault},
    {"Textured", TVX_Layer_Textured},
    {"Stippled", TVX_Layer_Stippled},
    {"WireFrame", TVX_Layer_WireFrame},
    {"WireFrameOverlay", TVX_Layer_WireFrameOverlay},
    {"VertexOverlay", TVX_Layer_VertexOverlay},
    {"Hidden", TVX_Layer_Hidden},
    {"Smooth", TVX_Layer_Smooth},
    {"Filter", TVX_Layer_Filter},
    {"UseLighting", TVX_Layer_UseLighting},
};

class TVX_Layer : public virtual TVX_Thingy {
public:
    TVX_Layer() = default;
    ~TVX_Layer() override = default;

    // Writes the layer at the current depth: with `asBlock` as a "layer"
    // block, without it as plain key lines of the enclosing block. False when
    // a write failed.
    bool SaveToStream_Text(FILE* file, bool asBlock) override;
    // Takes one of the layer's keys (case-sensitive): "Color" (up to three
    // numbers; components that cannot be read keep their values), a flag key
    // (set for a non-zero integer, cleared otherwise) or "Locked". False for
    // any other key.
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override;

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
