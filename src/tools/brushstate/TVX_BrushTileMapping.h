#pragma once
// TVX_BrushTileMapping: which point of the brush image falls on which point
// of the model. Four styles ("Viewport Plane", "Fixed Plane", "Cylindrical",
// "Spherical") or a brush's own custom matrix map a world position to
// brush-image coordinates (u, v, w), u and v in image widths and heights,
// repeating beyond 0..1.
//
// The brush tile manager is one (it derives from this class and prepares
// the frame for every rendered frame and every stroke); a paint stroke keeps
// a copy taken at its press, so the frames drawn before its release, which
// prepare the manager's frame for their own viewports and clear its custom
// mapping, do not change where the brush image lands. A plain value: copy it
// to snapshot it.
//
// Threads: the mapping operations only read this object, the viewport and
// the mesh, and are called from render node threads and paint threads at
// once; whoever writes the fields does so on the GUI thread while none of
// them runs.

#include <cstdint>

#include "core/KZMMath.h"

class TVX_MeshRoot;
class TVX_Viewport;

enum ePaintMappingStyle : int32_t {
    ePaintMapping_ViewportPlane = 0,
    ePaintMapping_FixedPlane = 1,
    ePaintMapping_Cylindrical = 2,
    ePaintMapping_Spherical = 3,
};

class TVX_BrushTileMapping {
public:
    // Identity frame and custom matrix, tile 1 x 1, repeat 1, viewport plane.
    TVX_BrushTileMapping();
    virtual ~TVX_BrushTileMapping() = default;
    TVX_BrushTileMapping(const TVX_BrushTileMapping&) = default;
    TVX_BrushTileMapping& operator=(const TVX_BrushTileMapping&) = default;

    ePaintMappingStyle GetPaintMappingStyle() const { return PaintMappingStyle; }
    // Stores any value; a style outside 0..3 maps nothing.
    void SetPaintMappingStyle(ePaintMappingStyle style) { PaintMappingStyle = style; }
    // Store the size and its reciprocal (0 when the size is within 1e-30 of 0).
    void SetTileWidth(float width);
    void SetTileHeight(float height);

    // ---- Mapping (any thread, read only) ----
    // The viewport-plane mapping of one point, through the viewport's
    // world-to-screen matrix (the position itself without a viewport).
    void VectorToBrushSpace(const TVX_Viewport* viewport, TVX_Vector3& out, const TVX_Vector3& position) const;
    // One point; `reference` is the seam reference (the centre of the polygon
    // being drawn); `vertex` is not used. An unknown style writes nothing.
    // Virtual so that a test can see what the paint engine asks.
    virtual void GetTiledUVMapForVertex(const TVX_Viewport* viewport, TVX_Vector3& out, const TVX_Vector3& position,
                                        const TVX_Vector3& reference, int vertex) const;
    // Three corners with one seam reference; the vertex indices are not used.
    void GetTiledUVMapForTriangle(const TVX_Viewport* viewport, TVX_Vector3& outA, TVX_Vector3& outB,
                                  TVX_Vector3& outC, const TVX_Vector3& a, const TVX_Vector3& b,
                                  const TVX_Vector3& c, const TVX_Vector3& reference, int, int, int) const;
    // The triangle of three mesh vertices at their resolved positions
    // (TilingPosition), so that under brush-image symmetry a mirrored triangle
    // reads the brush image where its source does.
    void GetTiledUVMapForTriangle_ConsiderSymmetry_etc(TVX_MeshRoot* mesh, const TVX_Viewport* viewport, int vertexA,
                                                       int vertexB, int vertexC, TVX_Vector3& outA,
                                                       TVX_Vector3& outB, TVX_Vector3& outC,
                                                       const TVX_Vector3& reference) const;
    // The resolved position the mapping reads for `vertex`: that of its
    // source through the mesh's active symmetry map when the application's
    // "Brush Image Symmetry" is on and the symmetry manager uses symmetry on
    // the mesh (a source out of range: the vertex's own), else its own.
    TVX_Vector3 TilingPosition(TVX_MeshRoot* mesh, int vertex) const;
    // Angle about the frame's y axis (0 along -z, pi along +z, the side of
    // negative x carrying 0..pi), height above half a tile and distance from
    // the axis of a point in the tiling frame; false on the axis (angle 0).
    bool GetCylindricalCoordsFromPoint(float& angle, float& height, float& radius, const TVX_Vector3& point) const;
    // The cylindrical coordinates of a world point, kept on the reference's
    // turn of the cylinder; `radius` receives the distance from the axis when
    // not null. False for a point on the axis.
    bool ConvertVertexToCylindricalCoordinates(TVX_Vector3& out, const TVX_Vector3& point,
                                               const TVX_Vector3& reference, float* radius) const;
    // False for the frame's origin.
    bool GetSphericalCoordsFromPoint(float& angle, float& elevation, float& radius, const TVX_Vector3& point) const;
    bool ConvertVertexToSphericalCoordinates(TVX_Vector3& out, const TVX_Vector3& point,
                                             const TVX_Vector3& reference) const;

    // ---- Fields ----
    float TileWidth = 1.0f, TileHeight = 1.0f;
    float InverseTileWidth = 1.0f, InverseTileHeight = 1.0f;
    // Scales of the screen coordinates in the viewport-plane style, for the
    // brush image's proportions and the viewport's aspect.
    float PlaneAspectX = 1.0f, PlaneAspectY = 1.0f;
    ePaintMappingStyle PaintMappingStyle = ePaintMapping_ViewportPlane;
    float TileProjectionMatrix[16];  // world to tiling frame
    float TileRepeat = 1.0f;
    bool UseCustomMapping = false;   // CustomMappingMatrix replaces the style
    float CustomMappingMatrix[16];   // a brush's own mapping for one stroke

protected:
    // Point p in the tiling frame.
    TVX_Vector3 ToFrame(const TVX_Vector3& p) const;
};
