#pragma once
// Sculpted-prim maps for a virtual world that rebuilds a shape from an
// image: a 32 x 32 RGB map (enlarged to 64 x 64 by default, each texel a
// 2 x 2 block) whose texel colours are the x, y and z of the surface point
// whose texture coordinates fall on that texel, measured inside the shape's
// bounding box scaled so that its longest side runs from 0 to 1.
//
// It suits a shape that began as a 32 x 32 sphere with spherical texture
// coordinates and was reshaped: the texture coordinates say where a vertex
// goes in the map, the resolved (morphed) positions what it holds. Only the
// polygons' points are drawn; texels no point reaches are filled from their
// neighbours.
//
// Maps: 3 bytes per texel, texel (x, y) at byte (y x width + x) x 3, row 0
// the bottom row (as TKZMImageMap keeps its pixels).
//
// Threads: GUI thread for the exports (dialogs, messages); the drawing
// functions on any thread for their own buffers.

#include <string>
#include <vector>

class KZMEvent;
class TKZMPolyMesh;

inline constexpr int TVX_SculptedPrimSide = 32;

// Writes one point under a depth test. `texel` is x and y in texels (cut
// toward zero; outside the map nothing happens) and the point's depth;
// `colour` red, green, blue in 0..1. A point is drawn unless the texel holds
// a greater depth; its bytes are each colour x 255 cut toward zero.
void RenderSinglePoint(const float* texel, unsigned char* pixels, const float* colour, int width, int height,
                       float* depth);

// Fills the empty texels (depth at most 1e-30) pass by pass: each pass gives
// every empty texel the average (whole-number division) of the filled texels
// of its 3 x 3 neighbourhood as they were at the start of the pass, until a
// pass meets no empty texel or fills none. Leaves 1 (filled) or 0 in `depth`.
void BlurEmptyRegionsInSculpty(unsigned char* pixels, int width, int height, float* depth);

enum class TVX_SculptedPrimDraw {
    Drawn,
    NoTextureVertices,  // nothing to place the points by
    Degenerate,         // every point at the same place
};

// Draws the mesh into a 32 x 32 map (`pixels` 32 x 32 x 3 bytes, `depth` 32 x
// 32 floats; both cleared first) and fills its empty texels. Every polygon is
// cut into the fan triangles of its point 0; every point of every triangle
// is drawn at its texture coordinates (u = 0 in the middle of texel 0, u = 1
// in the middle of texel 31), coloured by its resolved position inside the
// box, with the depth its distance from the box minimum / 1.73206.
TVX_SculptedPrimDraw TVX_DrawSculptedPrim(const TKZMPolyMesh& mesh, unsigned char* pixels, float* depth);

// One object's export: the warnings of a mesh without texture vertices or of
// invalid geometry (nothing written, false) and of a polygon count other
// than 1024 (written all the same), the map drawn and written to `path` in
// the format its extension names, 64 x 64 with `doubleSize`, and "Exported
// the sculpted prim file %s". `objectName` names the object in the warnings.
// False when nothing was written: a map that could not be made or written
// gives "The sculpted prim file %s was not exported" (after the image
// writer's own warning when it was the write that failed).
bool TVX_ExportSculptedPrimMap(const TKZMPolyMesh& mesh, const std::string& objectName, const std::string& path,
                               bool doubleSize);

// An object offered to the sculpted-prim export.
struct TVX_SculptedPrimItem {
    std::string name;                   // the object's name
    const TKZMPolyMesh* mesh = nullptr;  // not owned; its resolved positions are used
};

// The export command: asks whether to go on with this experimental export,
// then for each object a save dialog (all image types of `wildcard`, in and
// updating `exportFolder`, proposing "<name without extension>-Sculpt.<ext>",
// the extension being the one chosen last, "PNG" at first) and the export
// of its map. A cancelled dialog ends the export (maps written stay); a map
// that is not written leaves the others to be offered. True when the
// question was answered Yes, no dialog was cancelled and every map offered
// was written.
bool TVX_ExportSculptedPrims(const std::vector<TVX_SculptedPrimItem>& objects, bool doubleSize,
                             const std::string& wildcard, std::string& exportFolder);

// The export of the scene's objects as a command event. Command 0: the
// question above, then the objects the utility manager's check chooses (the
// current object when the scene holds one, else the highlighted ones; with
// none highlighted the warning "Please highlight at least one object in the
// manager.", the object tree opened, the manager panel flashed (1007) and
// the manager views refreshed (12022), and false), each exported in tree
// order as TVX_ExportSculptedPrims does, in and updating the application's
// ExportPath. The event carries the settings: integer slot 0 non-zero for
// 64 x 64 maps, string slot 0 the file filter of every image export type.
// Any other command does nothing. True when every chosen object was
// offered, no dialog was cancelled and every map offered was written. GUI
// thread.
bool TVX_SecondLifeEvents(KZMEvent* event);

// Builds that event (command 0, `doubleSize`, `wildcard`) and dispatches it
// at once (KZMProcessEventNow); the handler's answer. What the import/export
// manager's ExportSculptedPrim runs, with its SculptedPrimDoubleSize option.
bool TVX_ExportSculptedPrim(bool doubleSize, const std::string& wildcard);
