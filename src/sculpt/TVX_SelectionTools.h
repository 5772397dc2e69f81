#pragma once
// The selection tools of the "Selection Tools" list, one file each:
//
//   TVX_SelectionBrushBase.cpp      the older selection tools' press, release,
//                                   undo point, culling and vertex write, with
//                                   the octree walk every one of them uses
//   TVX_DefaultBrush.cpp            the two-pass normalised selection walk
//   TVX_PathSelectionBrush.cpp      the shape tools' vertex test and mirrored passes
//   TVX_BoxSelectionBrush.cpp       "Box Select": a dragged rectangle
//   TVX_FreeHandSelectionBrush.cpp  "Lasso Select": a freehand or clicked polygon
//   TVX_Picker.cpp                  "Picker": a whole object, material, map,
//                                   group or (UV) element with one click
//   TVX_SelectionBrushBase_v4.cpp   the stroke selection brushes' stroke start
//                                   and end and their selection mode
//   TVX_BasicSelectionBrush_v4.cpp  "Selection Brush": the per-dab mixing rule
//   TVX_EraserSelectionBrush_v4.cpp "Selection Eraser": always subtracts
//   TVX_TouchupSelectionBrush_v4.cpp "Selection Touch-up": nine touch-up modes
//
// Selection values are one float per vertex and one per polygon, 0 (not
// selected) to 1 (fully selected); the application's selection type decides
// which of the two the tools write. Every tool acts on every object of the
// scene, and every use records one selection undo entry (kind 1001) on every
// object before it changes a value, so one undo brings back the selection of
// every object as it was before the press.
//
// The tool framework's tags TVX_SelectionBrush and TVX_SelectionBrush_v4
// (tools floor) are the bases, so the framework tells a selection tool from
// other tools; the behaviour of the families lives here.
//
// Coordinates are normalised viewport coordinates (-1..1 across the width and
// the height, y up); a vertex comes into them through the viewport's combined
// matrix without a perspective divide.
//
// Threads: the GUI thread.

#include <cstdint>
#include <vector>

#include "scene/TVX_Freehand.h"
#include "tools/TVX_Brush.h"
#include "tools/TVX_Brush_V4.h"

class KZMEvent;
class TVX_Mesh;
class TVX_MeshRoot;
class TVX_Object;
class TVX_Thingy;
class TVX_TopTreeGroup;
class TVX_TreeGroup;
class TVX_Viewport;

// ==== The older selection tools ===========================================================

// The press and release handling the older selection tools share: the mode
// (Shift adds, Alt subtracts, a plain press replaces), the undo point, the
// affected rectangle around the pointer, the culling rule and the write of
// one vertex's value.
class TVX_SelectionBrushBase : public TVX_SelectionBrush {
public:
    enum Mode : int { Replace = 0, Add = 1, Subtract = 2 };

    // Flags Symmetry and 0x10000 set, 0x20 cleared; cursor image
    // "AdditionalSelectionBrushes".
    TVX_SelectionBrushBase();

    bool CanUseExtraSoft() override { return true; }
    bool RequiredCullingCalculations() override { return true; }
    // The walk over every vertex, the recount and the replace press's clearing.
    bool RunsPassesBackToBack() override { return true; }
    // The user's method as the brush family can use it: per-pixel methods
    // and smart culling become per-vertex culling.
    TCullingMethod GetEffectiveCullingMethod() override;

    // Left-button press: the mode from the keys, the undo point "the tool's
    // name" on every object (opened before anything changes), then, in
    // replace mode, every object's selection cleared; the first press of the
    // run also prints warning 1672. Release: the selecting flag cleared, the
    // whole surface marked changed. False for a press taken by a brush
    // adjustment and for the right button; true (nothing done) for others.
    bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y) override;
    // The tool base's motion; with the left button held the affected
    // rectangle follows the pointer.
    bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    // The tool base's after-use, then the selection manager's AfterSelect.
    void AfterUse() override;

    // Per-mesh set-up before a vertex walk: the vertex weights of `mesh`
    // (culling and fade by angle, not the selection) and the affected list.
    virtual void BeforeSelectingVertices(TVX_Mesh* mesh, TVX_Viewport* viewport);
    virtual void AfterSelectedVertices(TVX_Mesh*, TVX_Viewport*) {}
    // The affected rectangle: the brush size around (x, y), its height
    // divided by the viewport's aspect.
    virtual void SetMinMaxAffectedUV(TVX_Viewport* viewport, float x, float y);

    // Stores `value` as the vertex's selection; in the polygon selection type
    // each free polygon of the vertex is raised to it (lowered to it in
    // subtract mode), clamped to 0..1.
    void SetVSelect(TVX_Mesh* mesh, int vertex, float value);
    // The shape factor of a vertex, 0..1: 0 outside the path polygon
    // (FreeHandPolygon); inside, with d the distance to its nearest edge and
    // H half the affected rectangle's diagonal, s sin(pi d / H)^(1 - h) for
    // d < H and s beyond (s the strength, h the hardness).
    float GetSelectionValueInsidePath(TVX_Mesh* mesh, TVX_Viewport* viewport, int vertex);
    // The same for a vertex already projected to (sx, sy).
    float GetSelectionValueInsidePath(float sx, float sy);

    bool measuring = false;      // the measuring pass of a normalised selection is running
    float maximumFactor = 0.0f;  // largest factor the measuring pass met
    float normaliser = 0.0f;     // strength / maximum factor, for the applying pass
    int mode = Replace;          // decided at each press
};

// The walk over the vertices of every object that the older selection tools
// share: the measuring pass finds the largest factor, the applying pass
// scales every factor so that the largest becomes the strength.
class TVX_DefaultBrush : public TVX_SelectionBrushBase {
public:
    TVX_DefaultBrush();

    // The two passes; false (nothing written) when no vertex inside the
    // shape has a factor above 1e-30.
    // `mesh` (the current object's) is not used: every object is walked.
    virtual bool SelectVertices_Normalized(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y);
    // One walk over every object's vertices (always true).
    virtual bool SelectVertices(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y);
    // In the polygon selection type: every free polygon of the walked leaves
    // keeps its value clamped to 0..1 and marks its leaf as holding a selection.
    void AfterSelectedVertices(TVX_Mesh* mesh, TVX_Viewport* viewport) override;
};

// The shape tools: the vertex test of a path polygon, with the mirrored
// passes that the tool manager's mirror options ask for.
class TVX_PathSelectionBrush : public TVX_DefaultBrush {
public:
    bool DirectionIsEnabled() override { return false; }
    bool IsDirectionEverUsed() override { return false; }
    // The vertex (its master under an active symmetry map) projected; false
    // outside the affected rectangle (its bounds inside), for a locked vertex
    // or a factor below 1e-30. The factor is the shape factor times the
    // vertex weight; the measuring pass records the largest, the applying
    // pass adds factor x normaliser (at most the strength; subtracted in
    // subtract mode) to the value, clamped to 0..1.
    bool ConsiderSelectingVertex(TVX_Mesh* mesh, TVX_Viewport* viewport, int vertex, float x, float y,
                                 bool flag) override;
    // The two passes of the normalised walk over the same vertices, the same
    // values and marks as the walk through ConsiderSelectingVertex, with each
    // vertex's factor computed once, on the worker pool (the weights of the
    // walked meshes are validated first, on this thread).
    bool SelectVertices_Normalized(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    // With the mirror options on (and flags Mirror and NoMirrorRepeat), the
    // rectangle made symmetric about the centre and one more normalised
    // selection for each mirrored copy of FreeHandPolygon (x, y, both).
    void PerformMirroredPasses(TVX_Mesh* mesh, TVX_Viewport* viewport);
    // Alternating black and white dots along the points' chain (closed: back
    // to the first), in the viewport's pixels. Needs a GL context (nothing without).
    static void DrawMarqueeChain(TVX_Viewport* viewport, const std::vector<TVX_FreehandPoint>& points, bool closed);

private:
    // The normalised walk's vertices (every walked mesh's, one after the
    // other) and their factors, kept from walk to walk so that a big mesh's
    // arrays are not made anew each time.
    std::vector<int32_t> walkVertices;
    std::vector<float> walkFactors;
};

// "Box Select": the rectangle between the press and the release.
class TVX_BoxSelectionBrush : public TVX_PathSelectionBrush {
public:
    // Name text 865, hint 866, cursor "SelectMarquee", flags 0x20400.
    TVX_BoxSelectionBrush();
    bool ActingAsABrush() override { return false; }
    // Strength and hardness.
    void UpdateParameters() override;
    // The base's press and release; the release selects inside the box (and
    // its mirrored copies).
    bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y) override;
    bool OnMotion(TVX_Mesh*, TVX_Viewport*, float, float) override { return true; }
    // The cursor image, and the box as a marquee while the button is down.
    void OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    // The rectangle between the press point and (x, y); ends any measuring.
    void SetMinMaxAffectedUV(TVX_Viewport* viewport, float x, float y) override;
};

// "Lasso Select": a path polygon collected from the dragged pointer
// (freehand) or from single clicks ended by ENTER (click mode; ESC drops
// the points). The points are the brush's stroke path.
class TVX_FreeHandSelectionBrush : public TVX_PathSelectionBrush {
public:
    // Name text 867, hint 868, cursor "SelectionFreehand", flags 0x20400.
    TVX_FreeHandSelectionBrush();
    bool ActingAsABrush() override { return false; }
    // Strength, hardness and "Freehand" (text 1468).
    void UpdateParameters() override;
    bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y) override;
    // Freehand: a drag adds the pointer to the path. Click mode: nothing.
    bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    // The path as an open chain: while the button is down (freehand), always (clicks).
    void OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    // Click mode: ENTER (13) selects inside the path, ESC (27) drops it.
    void OnKeyPress(TVX_Mesh* mesh, char key) override;
    // Both only drop the path (the culling starts at the first use).
    void OnActivate() override;
    void OnDeactivate() override;
    // The bounding box of the path's points (x and y are not used).
    void SetMinMaxAffectedUV(TVX_Viewport* viewport, float x, float y) override;
    // Selects inside the path (fewer than two points: nothing, the path
    // stays), then drops it.
    void PerformSelection(TVX_Mesh* mesh);

    bool freehand = true;  // false: click mode

private:
    void AddPoint(float x, float y);
};

// "Picker": a left click selects the whole thing of the chosen type under
// the pointer at the strength (Alt on a thing already picked: unpicks it, 0);
// without Shift or Alt every other selection is cleared first. With the
// mirror options the mirrored positions are picked too, in the same undo
// action. A read-only object gives warning 1193 and nothing else: no
// message, no highlight, no value. With "Expose In Manager" the picked item
// is highlighted in its manager tree and the tree brought into view.
class TVX_Picker : public TVX_SelectionBrushBase {
public:
    enum Type : int { Object, Material, Map, Group, Element, UVElement, TypeCount };

    // Name text 1205, hint 1206, cursor "Picker"; flags Mirror, Symmetry
    // and NoMirrorRepeat set, AngleFade cleared.
    TVX_Picker();
    bool ActingAsABrush() override { return false; }
    bool DirectionIsEnabled() override { return false; }
    // "Type", "Strength" and "Expose In Manager" (greyed out for the element types).
    void UpdateParameters() override;
    // A left press picks at the pointer and its mirrored positions, then the
    // selection manager's full-selection update with the flash. False only
    // for a press taken by a brush adjustment.
    bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y) override;

    // One pick at (x, y); false when no object's polygon lies there.
    bool PickThingAtPoint(TVX_Viewport* viewport, float x, float y);
    void PickObject(TVX_Object* object);
    void PickMaterial(TVX_Object* object, int polygon);
    void PickMap(TVX_Viewport* viewport, TVX_Object* object, int polygon);
    void PickGroup(TVX_Object* object, int polygon);
    void PickElement(TVX_Object* object, int polygon);
    void PickUVElement(TVX_Object* object, int polygon);
    // Every point of every free polygon of that material (group) is at least
    // 0.999999; a material (group) without such a polygon counts as picked
    // while the mesh has any visible polygon.
    bool IsMaterialFullySelected(TVX_Object* object, int material);
    bool IsGroupFullySelected(TVX_Object* object, int group);
    // The same over every object's polygons whose material shows the map
    // source in the viewport's channel; false when there is none.
    bool IsMapFullySelected(TVX_Viewport* viewport, uint32_t mapSourceID);
    // Breadth first from the vertex (and, by texture, its texture vertex)
    // over the polygons connected through shared vertices (texture
    // vertices): free vertices take `value` (vertex type), reached polygons
    // take it clamped (polygon type). Hidden and locked vertices are passed
    // through unwritten. The number of vertices written; 0 for a start
    // outside the mesh. Uses the mesh's scratch flag channel 1.
    int SelectElementNonRecursively(TVX_Mesh* mesh, int vertex, int textureVertex, float value, bool byTexture);
    // With `expose`: the other trees' highlights cleared (all of them
    // without Shift or Alt and outside a mirrored pass), the item's set (off
    // for an unpick), its folders opened and left unhighlighted, and the
    // manager tree brought into view (commands 15009, 15010).
    void HandleHighlightInManager(bool expose, bool unpick, TVX_TopTreeGroup* tree, TVX_Thingy* item);
    // The group's and every sub-group's own highlight cleared.
    static void UnhighlightAllGroups(TVX_TreeGroup* tree);
    // The "Type" list; setting it queues the tool interface refresh 12015.
    static bool TypeListFunc(KZMEvent* event);

    int type = Object;
    bool exposeInManager = false;

private:
    // Warning 1193 for a read-only object (true: nothing more to do).
    static bool RefuseReadOnly(TVX_Object* object);
    // The undo point `name` and, without Shift or Alt, every selection
    // cleared; nothing in a mirrored pass.
    void OpenPick(const char* name);
    // The vertex write of a pick (an unpick lowers the vertex's polygons).
    void WriteVertex(TVX_Mesh* mesh, int vertex, float value, bool unpick);

    bool mirroredPass = false;  // the pick at a mirrored position is running
};

// The path polygon of the shape being applied (closed implicitly), in
// normalised viewport coordinates; it holds points only while a shape is
// applied. One shape at a time.
extern std::vector<TVX_FreehandPoint> FreeHandPolygon;

// The octree walk of one mesh for a selection tool: every free vertex of the
// leaves in the view, facing the viewer when culling applies, whose screen
// box meets the tool's affected rectangle goes to the tool's
// ConsiderSelectingVertex; a changed value marks its polygons changed.
void SelectVertices_OctreeParsing(TVX_SelectableTool* tool, TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y);
// Marks what must be drawn again after the vertex's value changed: its
// visible polygons (changed flag), the mesh, and the octree leaves holding
// them with their ancestors (display lists dropped).
void OnVertexSelected(int vertex, TVX_Mesh* mesh);
// Set by the first press of a selection tool in the run (warning 1672);
// tests clear it.
extern bool SelectionHotViewHintShown;

// ==== The stroke selection brushes =========================================================

// The stroke start and end of the stroke selection brushes and their mode.
// The mode and the clearing of replace mode are decided once per stroke:
// the mirrored repeats of a press (IsMirrorStroke) do not start the stroke
// again, so they never clear what the first press's dab selected.
class TVX_SelectionBrushBase_v4 : public TVX_SelectionBrush_v4 {
public:
    enum Mode : int { Replace = 0, Add = 1, Subtract = 2 };

    TVX_SelectionBrushBase_v4() = default;

    bool IsDirectionEverUsed() override { return true; }
    bool DirectionIsEnabled() override { return true; }
    bool DepthIsEnabled() override { return false; }
    bool CanActOnSelectionOnly() override { return false; }
    // Whether the tool works in the polygon selection type.
    virtual bool CanDoPolygonSelections() { return true; }
    // Whether replace mode clears every object's selection at the stroke's start.
    virtual bool CanClearSelecionOnMouseDown() { return false; }
    // Shift: add (also with Alt); else Alt: subtract; else replace, clearing
    // every object's selection when the tool says so.
    virtual void SetSelectionMode();

    // The undo point (the tool's name), the switch to vertex selections with
    // warning 1671 for a tool that cannot do polygons, then the mode.
    void BeforeFirstIteration() override;
    // Counts the mesh and lets it bring its selection data up to date.
    void OnFinishedStrokeForMesh(TVX_MeshRoot* mesh) override;
    // The framework's stroke end, then the selection manager's AfterSelect
    // (or, when no mesh was touched, its full-selection update).
    void OnFinishedStroke() override;

    int selectionMode = Replace;  // set at each stroke's start
};

// "Selection Brush": each dab raises (lowers in subtract mode) the value of
// every vertex under the brush by t x k with t = (S w)^2 and k = (1 - t)(1 - w)
// + t, S the strength and w the dab's weight of the vertex.
class TVX_BasicSelectionBrush_v4 : public TVX_SelectionBrushBase_v4 {
public:
    // Name text 885, hint 886, icon "Selection", flag PresetHiddenSurface.
    TVX_BasicSelectionBrush_v4();

    bool CanClearSelecionOnMouseDown() override { return true; }
    // One dab on one base mesh: the mirror partners of the listed entries
    // are listed too when symmetry is in use, then SelectAffectedVertices.
    void PerformIterationOnMesh(TVX_MeshRoot* mesh) override;
    // Applies the dab's list to the mesh's vertex values (and, in the
    // polygon selection type, polygon values).
    virtual void SelectAffectedVertices(TVX_MeshRoot* mesh);
    // The mixing rule: min(old + step, 1) in replace and add mode,
    // max(old - step, 0) in subtract mode, 0 in any other.
    virtual float GetSelectionMixValue(float old, float weight, float strength);
};

// "Selection Eraser": the basic brush that always subtracts and never clears.
class TVX_EraserSelectionBrush_v4 : public TVX_BasicSelectionBrush_v4 {
public:
    // Name text 902, hint 903, icon "SelectionEraser".
    TVX_EraserSelectionBrush_v4();
    void SetSelectionMode() override { selectionMode = Subtract; }
};

// "Selection Touch-up": reworks the vertex selection under the brush with
// one of nine modes. For every listed vertex v with weight w, a = s w (s the
// strength, times the tablet pressure when pressure varies the strength),
// and the value moves from old toward a target T: old + (T - old) a.
//   0 Soften  T = the mean over every corner of every polygon around v (v
//             once per polygon); a vertex without polygons keeps its value
//   1 Harden  T = 1 above 0.299, else 0
//   2 Grow    T = the largest of v's value and those corners
//   3 Shrink  T = the smallest of them
//   4 Random  old + a y, y = x |x| with x = KZMrandom(2000) / 1000 - 1, clamped
//   5 Open Vertices        T = 1 on an open edge (vertex flag 0x80), else old
//   6 Open Texture Seams   T = 1 on a texture seam (vertex flag 0x4000), else old
//   7 Sharp     T = old + the sharpness above the Low Cutoff L, rescaled:
//               sharpness = 2 acos(d) / pi, d the smallest cosine between
//               v's normal and the normals of its polygons
//   8 Artifacts T = old + the artifact measure above L, rescaled: how much
//               the largest angle between v's normal and its polygons'
//               normals changed against the mesh without morphs
// Targets of one dab are all computed from the values before it. Alt
// subtracts with the selection brush's rule whatever the type; the modes 4
// to 8 select afresh: a replace stroke clears every selection first. Works
// on vertex selections only.
class TVX_TouchupSelectionBrush_v4 : public TVX_BasicSelectionBrush_v4 {
public:
    enum Type : int { Soften, Harden, Grow, Shrink, Random, OpenVertices, OpenUVs, Sharp, Artifacts, TypeCount };

    // Name text 1292, hint 1293, icon "SelectionTouchup".
    TVX_TouchupSelectionBrush_v4();

    bool CanClearSelecionOnMouseDown() override { return type >= Random && type <= Artifacts; }
    bool CanDoPolygonSelections() override { return false; }
    // The type's rule; in subtract mode the selection brush's rule.
    void SelectAffectedVertices(TVX_MeshRoot* mesh) override;
    // The framework's size, strength and hardness, "Low Cutoff" (enabled for
    // Sharp and Artifacts) and the "Type" list right after the header.
    void UpdateParameters() override;
    // The tool base's after-use, then the artifacts cache of every object dropped.
    void AfterUse() override;
    // The "Type" list; setting it queues the tool interface refresh 12015.
    static bool TouchupType_ListFunc(KZMEvent* event);
    // Frees both artifacts cache arrays of every object.
    static void CleanAllArtifactsTempData();

    float lowCutoff = 0.5f;  // 0..0.99: the threshold of Sharp and Artifacts
    int type = Soften;
};

// The artifact measure of a vertex, 0..1: |A1 - A0| with A the largest angle
// (radians) between the vertex's normal and the normals of its polygons, A0
// from the unmorphed normals given, A1 from the mesh's current ones.
float GetArtifactValue(TVX_Mesh* mesh, int vertex, const float* origNormals, const float* origPolyNormals);
// Frees the two arrays (KZMfree) and fills new ones (KZMalloc, three floats
// per vertex and per polygon) with the normals of the mesh without morphs;
// the mesh's positions and normals are as before afterwards. False (both
// null) when the memory cannot be had.
bool GetDataForSelectArtifacts(TVX_Mesh* mesh, float*& origNormals, float*& origPolyNormals);

// The number of meshes whose end-of-stroke step ran in the current stroke's end.
extern int OnFinishedStrokeMeshCount;
