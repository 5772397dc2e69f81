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

#include <string>

#include "core/KZMHook.h"
#include "render/raster/TVX_RasterizeOptions.h"

inline constexpr int TVX_BLEND_TYPE_COUNT = 46;  // ids 0..45
inline constexpr int TVX_BLEND_REPLACE = 0;
inline constexpr int TVX_BLEND_CLONE = 44;
inline constexpr int TVX_BLEND_ERASE = 45;

// What a member reads beside the options record, fixed by the caller for the
// call (the brush's strength, the tool manager's "Lock Alpha Mask").
struct TVX_BlendContext {
    float strength = 1.0f;       // the brush's GetStrength(), any float (members clamp)
    bool lockAlphaMask = false;  // true: members never write the alpha mask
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
