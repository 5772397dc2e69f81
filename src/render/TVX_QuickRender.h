#pragma once
// Quick Render (view 8): an OpenGL preview of the painted and sculpted figure
// with its colour, ambient, specular, bump, displacement and transparency
// maps, shaded per quad on the processor. Each polygon is split into a fan of
// quads and each quad subdivided on the fly until its edges are small on
// screen or within a texel of every sampled map; the quads are displaced by
// the displacement map and shaded from the maps sampled at their centres.
// Opaque quads go to OpenGL at once; transparent ones wait in 10000 depth
// buckets and are drawn back to front after all nodes
// (QuickRender_PostRenderGL).
//
// Memory: transparent quads live in pools of 10000 fragments, kept from
// frame to frame until QuickRender_Clean. A pool that cannot be had skips the
// frame (with a warning): its nodes stop and its fragments are not drawn. A
// fragment is valid until the next frame starts (QuickRender_Init); in
// address-sanitizer builds a read of it after that is reported.
//
// Threads: the GUI thread only (OpenGL frames); the pools, buckets and tables
// are process-wide and have no lock.

#include <cstdint>

class TKZMMaterial;
class TKZMMaterialChannel;
class TKZMMaterialMapSource;
class TVX_RenderSetup;

// One map slot (48 bytes).
struct TVX_QuickRenderDataTextureData {
    const unsigned char* pixels;  // RGB, 3 bytes a pixel, rows bottom-up; null without map
    int32_t width, height;        // 0 without map
    float strength;               // the channel's strength
    float scale;                  // set by the slot's user (displacement and bump)
    float offset;                 // the channel's offset
    float uStep, vStep;           // a texel in texture units: factor / width, factor / height; 1e10 without map
    uint8_t strengthByte;         // clamp((int)(strength x 255), 0, 255)
    uint8_t colour[3];            // the channel's colour, each (int)(component x 255)

    // All zero, steps 1e10.
    void Init();
    // The source's pixels and size, steps factor / size. Without a source the
    // steps stay 1e10; a source without RGB pixels leaves no pixels.
    void AssignMap(TKZMMaterialMapSource* source, float factor);
    // Init, then strength, offset and colour from the channel and its map
    // (AssignMap); a missing channel leaves the slot cleared.
    void OnMaterialChanged(const TKZMMaterialChannel* channel, float factor);
    // With pixels the bilinear clamped RGB sample at (u x width, v x height),
    // else the slot's colour.
    void GetColorFromVT(unsigned char* out, const float* uv) const;
    // With pixels the bilinear sample of the first byte of each pixel, else `otherwise`.
    void GetValueFromVT(unsigned char& out, const float* uv, unsigned char otherwise) const;
};

enum TVX_QuickRenderSlot : int {
    QR_Color = 0,
    QR_Ambient = 1,
    QR_Specular = 2,
    QR_Bump = 3,
    QR_Displacement = 4,
    QR_Transparency = 5,
};

// The working record of one node.
struct TVX_QuickRenderData {
    float matrix[16];           // the viewport's combined matrix
    float viewDirection[3];
    bool cull;                  // the setup's BackfaceCulling
    bool useLighting;           // the viewport's display layer lights the surface
    bool mixColors;             // the render manager's RenderMixColors: the map tinted by the channel's colour
    float inverseZoom;          // 1 / zoom factor squared
    float edgeThreshold;        // (4 / q) squared
    int maximumDepth;           // 10
    TVX_QuickRenderDataTextureData slots[6];
    TVX_QuickRenderDataTextureData* slotTable[6];

    TVX_QuickRenderData();
    // Everything zero, the matrix the identity, the view direction (0, 0, 1),
    // the maximum depth 10, the slots cleared.
    void Init();
    void ClearMaps();
};

// One transparent quad (64 bytes).
struct TVX_QuadFragment {
    uint8_t colour[4];      // R, G, B, A
    float corners[4][3];
    TVX_QuadFragment* next;  // the next fragment of its bucket
};

inline constexpr int kQuickRenderPoolSize = 10000;
inline constexpr int kQuickRenderBuckets = 10000;

// The render manager's settings that Quick Render reads, and the viewport
// manager's navigation flag, taken when a frame starts.
struct TVX_QuickRenderSettings {
    float quality = 0.8f;               // RenderQuality; 0 while navigating
    float displacementStrength = 1.0f;  // GlobalDisplacementStrength
    float bumpStrength = 1.0f;          // GlobalBumpStrength
    bool mixColors = false;
    bool colourMaps = true, bumpMaps = true, transparencyMaps = true, displacementMaps = true;
    bool specularMaps = true, ambientMaps = true;
    bool navigating = false;
};
// Those of the application's managers (the defaults without them). GUI thread.
TVX_QuickRenderSettings QuickRender_ReadSettings();
const TVX_QuickRenderSettings& QuickRender_Settings();

// The start of a Quick Render frame: the buckets emptied, the pools reused
// from the first (which is made when missing: false, with a warning, when it
// cannot be), the render manager's settings read.
bool QuickRender_Init();
// The same with the settings given (tests).
bool QuickRender_Init(const TVX_QuickRenderSettings& settings);
// The next free fragment; a further pool when the current one is full. Null
// when no pool can be had (the frame is then to be skipped).
TVX_QuadFragment* GetNewQuadFragment();
// A new fragment at the head of the bucket of normalised device depth z:
// clamp((int)((1 - z) x 0.5 x 10000), 0, 9999). Null as GetNewQuadFragment.
TVX_QuadFragment* GetNewQuadFragmentFromUVsDepth(float z);
// The bucket of a depth (for tests).
int QuickRender_Bucket(float z);
// Draws the collected fragments, farthest bucket first, newest first within
// a bucket, as one quads primitive with blending and no depth writes.
// Nothing when the frame was skipped.
void QuickRender_PostRenderGL();
// Frees every pool.
void QuickRender_Clean();
// Fragments stored in this frame, and pools held.
int QuickRender_FragmentCount();
int QuickRender_PoolCount();
// Whether this frame was skipped for want of memory.
bool QuickRender_FrameSkipped();

// The specular table's entry (made on first use): row 0 all 0; row s,
// column i: clamp((int)(255 (i / 255)^e), 0, 255), e = 1 / (s / 255)^2.
uint8_t QuickRender_Specular(int row, int column);

// The shading of one leaf quad. Q: the displaced corners, UV their texture
// coordinates (a triangle repeats its third corner). Returns false when the
// leaf faces away (with culling). Otherwise the RGB colour and the opacity.
// Every normalisation guards zero lengths (collapsed texture coordinates,
// degenerate quads): no direction that is not a number reaches the shading.
bool QuickRender_ShadeLeaf(const TVX_QuickRenderData& data, const float Q[4][3], const float UV[4][2],
                           uint8_t colour[3], uint8_t& alpha);
