#pragma once
// TVX_PaintBrush_BaseV3: the base of every paint tool (the touch-up brush and
// through it every stroke paint brush, the colour and texture pickers). It
// decides for all of them which blend type a stroke uses (the stored type,
// its Alt twin, the Alt+Shift erase override), the brush colour, whether the
// brush image and tiling take part, which culling methods a paint tool
// allows and which one is in force, and which polygons of a mesh lie under a
// finished stroke.
//
// The six brush values are process-wide: every paint tool shares them, so a
// size set in one shows in all.
//
// Ownership: the tool manager creates each concrete paint tool once and
// keeps it; the colours are the application's (not owned).
// Threads: the GUI thread. The polygon flagging runs before the paint
// threads start; they read the affected list it filled without a lock.

#include "tools/TVX_Brush.h"

class TKZMImageMap;
class TVX_Mesh;
class TVX_MeshRoot;
class TVX_Viewport;
struct TVX_BlendContext;
struct TVX_RasterizeOptions;

// The paint values shared by every paint tool.
extern float PaintBrushSize;         // radius, normalised viewport units (1 = half the width); 0.1
extern float PaintBrushNewAspect;    // aspect of the tip; 1
extern float PaintBrushHardness;     // 0..1; 0
extern float PaintBrushStrength;     // 0..1; 1
extern float PaintBrushStepPercent;  // spacing, a fraction of the diameter; 0.1
extern float PaintBrushDensity;      // 0..1; 1
// Cleared whenever a blend type is set; the touch-up brush gives its smudge
// spacing warning once while it is set.
extern bool SmudgeSpacingWarningGiven;

// The erase blend type: the eraser's and that of every brush under Alt+Shift.
inline constexpr int TVX_BlendType_Erase = 45;

// The Alt twin of a stored blend type; the type itself when it has none.
int TVX_PaintBlendTypeAltTwin(int blendType);
// True for the types that read the map around a texel (Blur, Smudge,
// Neutralize, Highlight Remover, EdgeEnhance, Emboss: 2, 3, 29, 30, 41, 42),
// which need the hidden surface culled per vertex.
bool TVX_PaintBlendTypeReadsNeighbours(int blendType);

class TVX_PaintBrush_BaseV3 : public TVX_PaintBrushKind {
public:
    // Named "Paint Brush", icon "Paint", symmetry-capable; clears
    // SmudgeSpacingWarningGiven.
    TVX_PaintBrush_BaseV3();

    // ---- What the paint engine asks of a paint tool ----
    // True: the preview shows the plain overlay, not a blended preview.
    virtual bool DoDrawGenericOverlayToolSpecific() { return true; }
    virtual bool OverlayImageRequired() { return true; }
    // True for Blur and Smudge; else false on a double-sided object; else
    // whether a culling method is in force.
    virtual bool DoBackfaceCulling(TVX_MeshRoot* mesh);
    // The method in force is PerVertex or PerPolygon.
    virtual bool DoPerVertexCulling();
    virtual bool CanDrawPath() { return true; }
    // The effective type: 45 under the erase override, else the Alt twin
    // when Alt was held at the last press, else the stored type.
    int GetBlendType() override;
    virtual int GetMinBlendType() { return minBlendType; }
    virtual int GetMaxBlendType() { return maxBlendType; }
    // Stores the type and clears SmudgeSpacingWarningGiven.
    virtual void SetBlendType(int type);
    virtual void SetMinBlendType(int type) { minBlendType = type; }
    virtual void SetMaxBlendType(int type) { maxBlendType = type; }
    // The stored type, without substitutions.
    virtual int GetTrueBlendType() { return blendType; }
    virtual int* GetBlendTypePtr() { return &blendType; }
    // The primary colour and, fourth, GetStrength().
    virtual void GetBrushColor4(float out[4]);
    // Paints one triangle of a stroke (the paint application fills the
    // options; `context` carries the stroke's strength and Lock Alpha Mask);
    // true when some texel got a non-zero alpha. The base paints nothing (the
    // touch-up brush dispatches to the blend modes). Called on the paint
    // threads, many at once: an override reads only what the stroke does not
    // change.
    virtual bool RasterizeTriangle(const TVX_RasterizeOptions&, const TVX_BlendContext&) { return false; }
    // Whether RasterizeTriangle leaves a texel as it was, colour and mask,
    // where the triangle's alpha is 0 (on a layer without an alpha mask),
    // reaches no texel beyond the paint tiles' reach of its corners, and
    // reports no paint for a triangle whose alpha is 0 everywhere. The paint
    // application then leaves out the triangles that cannot paint and meet
    // no texel of one that can. A brush that overrides RasterizeTriangle or
    // CustomizeUVs overrides this too. The base: false.
    virtual bool KeepsTexelsWithoutAlpha() { return false; }
    // The brush tile manager's colourised brush image; null without one.
    virtual TKZMImageMap* GetBrushImage();
    virtual bool CustomizeUVs(TVX_RasterizeOptions&) { return true; }

    // ---- Tool and brush overrides ----
    bool CanActOnSelectionOnly() override { return true; }
    bool DirectionIsEnabled() override { return true; }
    bool IsDirectionEverUsed() override { return true; }
    bool CanUsePerPixelCulling() override { return true; }
    bool CanUsePerVertexCulling() override { return true; }
    bool RequiredCullingCalculations() override { return true; }
    // False for the types that read neighbouring texels.
    bool CanUseNoCulling() override;
    bool CanUseBackfaceCulling() override;
    // The user's method; SmartCulling becomes PerPixel; quick render forces
    // PerVertex; neighbour-reading types raise None..PerVertex to PerVertex.
    TCullingMethod GetEffectiveCullingMethod() override;
    float GetSize() override { return PaintBrushSize; }
    float GetNewAspect() override { return PaintBrushNewAspect; }
    float GetHardness() override { return PaintBrushHardness; }
    float GetStrength() override { return PaintBrushStrength; }
    float GetStepPercent() override { return PaintBrushStepPercent; }
    float GetDensity() override { return PaintBrushDensity; }
    float* GetSizePtr() override { return &PaintBrushSize; }
    float* GetNewAspectPtr() override { return &PaintBrushNewAspect; }
    float* GetHardnessPtr() override { return &PaintBrushHardness; }
    float* GetStrengthPtr() override { return &PaintBrushStrength; }
    float* GetStepPercentPtr() override { return &PaintBrushStepPercent; }
    float* GetDensityPtr() override { return &PaintBrushDensity; }
    float GetEffectiveSize() override { return GetSize(); }
    // The brush's three sliders with the paint hint (text 435) on Strength.
    void UpdateParameters() override;
    // The tool base's start, then the erase override from the Alt and Shift
    // states of the last input event; clears the stroke-in-progress flag.
    void BeforeUse() override;
    // Frees the path, then clears the tool manager's painting flag.
    void OnClearFocus() override;
    // While the current viewport is the one under the pointer.
    bool DrawsOwnMouseCursor() override;
    // Strictly inside GetSize() with vertical distances scaled by height / width.
    bool IsPointWithinBrushRange(TVX_Viewport* viewport, float fx, float fy, const TVX_Vector2& point) override;

    // Empties nothing: appends to AffectedList every polygon of `mesh` the
    // finished stroke (strokeMin..strokeMax on screen) may paint, and clears
    // the untouched mark of the maps it may change (every map of the mesh
    // starts marked untouched with an empty painted rectangle). The caller
    // prepared and emptied the list. GUI thread.
    void FlagPolygonsThatAreInAffectedUVRangeViaOctree(TVX_Mesh* mesh, TVX_Viewport* viewport);

    // ---- Fields ----
    bool geometricStroke = false;   // shape, line and flood fill: the overlay comes from a shape
    bool eraseOverride = false;     // Alt+Shift at the start of this use: blend type 45
    float strokeMin[2] = {2.0f, 2.0f};    // screen box of the finished stroke (empty: min > max)
    float strokeMax[2] = {-2.0f, -2.0f};
    bool strokeInProgress = false;  // set by the touch-up brush when a stroke starts
    int blendType = 0;              // stored blend type
    int minBlendType = 0;           // first id of the tool's Type list
    int maxBlendType = 0;           // last id
    float paintedUVMin[2] = {2.0f, 2.0f};   // texture box the stroke painted (kept by the application step)
    float paintedUVMax[2] = {-2.0f, -2.0f};
    float paintedObjectMin[3] = {};         // object-space box the stroke painted, from (2r, 2r, 2r) ..
    float paintedObjectMax[3] = {};         // (-2r, -2r, -2r), r the mesh's bounding radius (kept by the application step)
    float* primaryColor;            // the application's primary colour (R, G, B 0..1); not owned
    float* secondaryColor;          // the application's secondary colour; not owned
};
