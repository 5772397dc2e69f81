#pragma once
// The blend dispatch of the touch-up paint engine: the 46 blend types (ids 0
// to 45), their labels and hints in the brushes' "Type" list, and the call
// that sends one triangle of a finished stroke to the member that paints it
// in its type.
//
// The members live in the blend floor (src/blend), above this one: the
// dispatch reaches them through the hook TVX_BlendMemberHook, which the blend
// floor fills with TVX_InstallBlendMembers (blend/TVX_BlendMembers.h). Until
// then, and for ids without a member (the list separators 1, 5, 6, 17, 21,
// 31, 38, 43, the types later work adds, and anything outside 0..45), a
// triangle is refused: nothing is painted and the call answers false.
//
// Threads: the table lookups are pure. TVX_DispatchBlendTriangle runs on the
// paint threads, many at once; everything it reads besides the texels under
// the lock table is read-only while a map is painted. Install the hook on the
// GUI thread while no stroke is being applied.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/KZMHook.h"
#include "render/raster/TVX_RasterizeOptions.h"

inline constexpr int TVX_BLEND_TYPE_COUNT = 46;  // ids 0..45
inline constexpr int TVX_BLEND_REPLACE = 0;
inline constexpr int TVX_BLEND_BLUR = 2;
inline constexpr int TVX_BLEND_SMUDGE = 3;
inline constexpr int TVX_BLEND_PIXEL_BLUR = 4;
inline constexpr int TVX_BLEND_COLORIZE = 7;
inline constexpr int TVX_BLEND_MULTIPLY = 8;
inline constexpr int TVX_BLEND_OVERLAY = 9;
inline constexpr int TVX_BLEND_SCREEN = 10;
inline constexpr int TVX_BLEND_RGB_UP = 11;
inline constexpr int TVX_BLEND_SATURATION_UP = 12;
inline constexpr int TVX_BLEND_HUE_UP = 13;
inline constexpr int TVX_BLEND_SATURATION_TO_TARGET = 14;
inline constexpr int TVX_BLEND_HUE_TO_TARGET = 15;
inline constexpr int TVX_BLEND_TONE_DRIFT = 16;
inline constexpr int TVX_BLEND_RGB_DOWN = 18;
inline constexpr int TVX_BLEND_SATURATION_DOWN = 19;
inline constexpr int TVX_BLEND_HUE_DOWN = 20;
inline constexpr int TVX_BLEND_LIGHTEN = 22;
inline constexpr int TVX_BLEND_LIGHTEN_ONLY = 23;
inline constexpr int TVX_BLEND_LIGHTNESS_TO_TARGET = 24;
inline constexpr int TVX_BLEND_DODGE = 25;
inline constexpr int TVX_BLEND_CONTRAST_UP = 26;
inline constexpr int TVX_BLEND_NATURAL_CONTRAST_UP = 27;
inline constexpr int TVX_BLEND_HIGHLIGHT = 28;
inline constexpr int TVX_BLEND_NEUTRALIZE = 29;
inline constexpr int TVX_BLEND_HIGHLIGHT_REMOVER = 30;
inline constexpr int TVX_BLEND_DARKEN = 32;
inline constexpr int TVX_BLEND_DARKEN_ONLY = 33;
inline constexpr int TVX_BLEND_BURN = 34;
inline constexpr int TVX_BLEND_CONTRAST_DOWN = 35;
inline constexpr int TVX_BLEND_NATURAL_CONTRAST_DOWN = 36;
inline constexpr int TVX_BLEND_SHADE = 37;
inline constexpr int TVX_BLEND_NOISE = 39;
inline constexpr int TVX_BLEND_DESPECKLE = 40;
inline constexpr int TVX_BLEND_EDGE_ENHANCE = 41;
inline constexpr int TVX_BLEND_EMBOSS = 42;
inline constexpr int TVX_BLEND_CLONE = 44;
inline constexpr int TVX_BLEND_ERASE = 45;

// Tables that the members of one stroke build on first use from what all of
// the stroke's calls read alike (the window sums of the brush image), once,
// on one paint thread while the others that want them wait, and then share.
// The entries are the blend floor's; this floor only keeps them. An entry
// lives as long as the tables, and what it was built from must not change
// meanwhile: the tables serve one stroke. A copy starts empty.
class TVX_BlendStrokeTables {
public:
    struct Entry {
        virtual ~Entry() = default;
    };
    TVX_BlendStrokeTables() = default;
    TVX_BlendStrokeTables(const TVX_BlendStrokeTables&) {}
    TVX_BlendStrokeTables& operator=(const TVX_BlendStrokeTables&) { return *this; }

    // The first entry that `matches` accepts; when none does, the entry
    // `build` makes (kept, unless null). Any thread, many at once.
    const Entry* Find(const std::function<bool(const Entry&)>& matches,
                      const std::function<std::unique_ptr<Entry>()>& build) const;

private:
    mutable std::mutex building;
    mutable std::atomic<const Entry*> latest{nullptr};  // the last entry found or built
    mutable std::vector<std::unique_ptr<Entry>> entries;
};

// What a member reads beside the options record, fixed by the caller for the
// stroke: the brush's strength and its settings of single modes, the tool
// manager's "Lock Alpha Mask", and the stroke's random seed. Members read it
// on many paint threads at once and never write it (the tables excepted).
struct TVX_BlendContext {
    float strength = 1.0f;       // the brush's GetStrength(), any float (members clamp)
    bool lockAlphaMask = false;  // true: members never write the alpha mask
    // "Low Saturation Cutoff" (0..1) of Saturation Up (12) and Saturation To
    // Target (14): the rate table of the saturation modes.
    float saturationCutoff = 0.1f;
    // "Edge Thickness" (0.01..0.2) of EdgeEnhance (41) and Emboss (42): a
    // window of radius max(trunc(100 x thickness), 1) brush-image pixels.
    float edgeThickness = 0.01f;
    // "Lightness" (0..1) and "Sample Radius" (0.01..0.2) of Neutralize (29)
    // and Highlight Remover (30).
    float neutralizeLightness = 0.6f;
    float neutralizeSampleRadius = 0.1f;
    // The brush colours (0..1) from which Tone Drift (16) takes its drift.
    float primaryColor[3] = {0.0f, 0.0f, 0.0f};
    float secondaryColor[3] = {1.0f, 1.0f, 1.0f};
    // The stroke's seed, drawn by the paint application on its own thread's
    // generator: Noise (39) draws each texel's number from it and the texel
    // alone, so a stroke gives the same bytes on any number of threads.
    int randomSeed = 0;
    TVX_BlendStrokeTables tables;
};

// One member: paints the triangle of `options` into its layer and answers
// whether some texel got a non-zero alpha byte.
//
// The options record of a touch-up triangle (filled by the paint
// application):
//   vertexPosition        texture-space corners (u x width, v x height, 1)
//   textureCoordinate     brush-image coordinates (u, v)
//   vertexColor           the stroke colour, alpha times the corner's strength
//   alphaCoordinate       overlay pixel position and depth (1 - z) / 2
//   vertexShade           corner strength factors (1, 1, 1)
//   targetPixels, targetWidth, targetStride, targetHeight, targetBytesPerPixel
//                         the layer; at least 3 bytes per texel, only bytes
//                         0..2 of a texel are written
//   sourcePixels          the stroke backup of the layer: 3 bytes per texel,
//                         whatever the layer's own stride, same texel index
//   coveragePixels        the map's alpha mask (written), null without one
//   maskPixels            the mask backup (read), null without a mask
//   colorMapPixels ...    the brush image, 4 bytes per pixel, or null
//   alphaMapPixels ...    the stroke overlay, 1 byte per pixel
//   dilate                the 2-texel margin (always on from the paint threads)
//   protectedPixels       the UV overdraw buffer (255 on UV islands)
//   lockTable             &paintAtomicHashTable, or null (one thread)
//   depthPixels           the stroke coverage buffer, 1 byte per texel
//   depthOwnerPixels, depthOwnerKey
//                         the coverage owners and this triangle's key, so
//                         that equal coverage resolves the same on any
//                         number of threads (larger key wins)
//   softDepthPixels ...   the viewport depth buffer for per-pixel culling, or null
using TVX_BlendMember = bool (*)(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);

// The member of a blend id, or null (refused). Installed by the blend floor.
extern KZMHook<TVX_BlendMember(int blend)> TVX_BlendMemberHook;

// Whether the member of a blend id leaves a texel as it was (colour and
// mask) where its alpha is 0 and reports no paint for a triangle whose alpha
// is 0 everywhere; false while nothing is installed. Installed by the blend
// floor with the members.
extern KZMHook<bool(int blend)> TVX_BlendKeepsTexelsHook;
bool TVX_BlendTypeKeepsTexelsWithoutAlpha(int blend);

// Paints one stroke triangle with the member of `blend`. False, with nothing
// written, for an id outside 0..45 or without a member (or a member not yet
// installed). Any thread.
bool TVX_DispatchBlendTriangle(int blend, const TVX_RasterizeOptions& options, const TVX_BlendContext& context);

// Whether `blend` names one of the 38 members of the table (whether or not it
// is installed yet).
bool TVX_BlendTypeHasMember(int blend);

// The "Type" list's label of a blend id: the language text or literal of the
// table, "ERROR" for ids without a label, for ids above 44 and outside 0..45.
std::string TVX_BlendTypeLabel(int blend);
// The list's hint of a blend id; empty when it has none.
std::string TVX_BlendTypeHint(int blend);

// The one lock table of the paint engine's texel writes: lock (x + y) mod
// 1024 of texel (x, y), held across a texel's coverage test, layer write and
// mask write. It is its own table, not the renderer's, so painting never
// waits on a frame being rendered. Allocated and zeroed at start
// (static storage); the pointer never changes.
extern TVX_PixelLockTable* paintAtomicHashTable;

class KZMEvent;

// The list callback of a paint brush's "Type" parameter (text 837). The
// event's owner id is the parameter's id; the parameter's tool must be a
// paint brush, else false. Its list covers the brush's ids min..max:
//   command 4: intParams[0] = max - min + 1 (the item count)
//   command 0: string slot 0 = the label of id min + index
//   command 1: string slot 0 = the hint of id min + index
//   command 2: index = the stored blend type - min (not its ALT twin)
//   command 3: SetBlendType(min + index), the brush overlay rebuilt, the
//              tool panel (12015) and all viewports (7033) refreshed
// Any other command: false. GUI thread.
bool TVX_BlendType_ListFunc(KZMEvent* event);
