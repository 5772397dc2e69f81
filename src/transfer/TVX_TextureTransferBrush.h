#pragma once
// The "Texture Transfer Brush": paints like the colour brush, but the colour
// a stroke lays down comes from another object of the scene with the same
// polygons and vertices, sampled at that object's texture coordinates of the
// very same polygon. A stroke thus copies texture from one UV layout of a
// figure onto another, wherever the user strokes.
//
// Its commands: subdivide a target object and bake onto its maps the
// colours of the closest points of a source object, transfer all textures
// from a source object onto a target object with the transfer engine (create
// mode), and write or read the current morph as a morph-delta file.
//
// Object roles of the commands: in object-tree order, the target is the last
// object whose mesh has a selected vertex, the source the last whose mesh has
// none.
//
// Threads: CustomizeUVs and RasterizeTriangle run on the paint threads and
// only read the object list and the other object's mesh and map; the
// commands run on the GUI thread.

#include <vector>

#include "paint/TVX_ColorBrush.h"

class KZMEvent;
class TVX_Mesh;
class TVX_Object;
class TVX_Viewport;

class TVX_TextureTransferBrush : public TVX_ColorBrush {
public:
    // Named and hinted "Texture Transfer Brush".
    TVX_TextureTransferBrush();

    bool CanUseNoCulling() override { return true; }
    bool CanUseBackfaceCulling() override { return true; }
    bool DoDrawGenericOverlayToolSpecific() override { return true; }
    // The Replace rasterizer reading the other object's map as three bytes a texel.
    bool RasterizeTriangle(const TVX_RasterizeOptions& options, const TVX_BlendContext& context) override;
    // The triangle's texture coordinates and texture from the other object
    // (the last object whose mesh is not the painted one). False - the
    // triangle then paints nothing - without such an object, for another
    // polygon or vertex count, a polygon of fewer than three points or beyond
    // the other mesh, a negative texture-vertex index, no map of the viewport's
    // channel, or a map that is not three bytes a texel.
    bool CustomizeUVs(TVX_RasterizeOptions& options) override;
    // Its own rasterizer and texture coordinates: never claimed.
    bool KeepsTexelsWithoutAlpha() override { return false; }
    // A stroke that painted nothing because no mesh it met has a source to
    // copy from warns what is missing, for the first such mesh with a map in
    // the viewport's channel: no other object; the other object (the last
    // one) without the same polygons and vertices; or that object without an
    // RGB map in that channel. Silent when some mesh with a map has its
    // source (the stroke missed it).
    void OnStrokeChangedNothing(const std::vector<TVX_Mesh*>& meshes, TVX_Viewport* viewport) override;

    // The commands (the GUI thread).
    // Builds level 0 of the target's subdivision with every vertex matched
    // to its closest point on the source, bakes it into a new object that
    // replaces the target (and becomes current), and paints every map of the
    // baked object: each fan triangle blends its corners' colours, sampled
    // from the source's colour map at the matches (blue: no match; cyan:
    // matched but nothing to sample). Corners on the map's border, or within
    // half a texel outside it, are clamped onto it (u = 1 paints the last
    // column); a triangle with a corner farther out is left alone.
    // Nothing happens without a target or a source, or for a source without
    // vertices; a target without texture coordinates gets the subdivision's
    // warning and stays as it was.
    void SubdivideTarget();
    // Create mode from the source onto the target with the configuration that
    // pairs them (else the user's SkinshiftData folder "<source>_to_<target>");
    // the maps go into the export folder, or one the user chooses.
    void TransferTextures();
    void ExportMorphDeltas();
    void ImportMorphDeltas();
    // Button callbacks: the event's owner id names a parameter of a texture
    // transfer brush; false when the parameter, its tool or the brush is missing.
    static bool SubdivideTargetCB(KZMEvent* event);
    static bool TransferTexturesCB(KZMEvent* event);
    static bool ExportMorphDeltasCB(KZMEvent* event);
    static bool ImportMorphDeltasCB(KZMEvent* event);

    // The target and source of the commands; null when missing.
    static TVX_Object* FindTarget();
    static TVX_Object* FindSource();
};

struct TVX_MatchingSourcePoint;

// The colour bake of SubdivideTarget on its own: paints every map of `baked`
// (whose vertex i is matched by matches[i]) from the colour maps of `source`.
void TVX_PaintMatchedColours(TVX_Mesh* baked, TVX_Mesh* source, const std::vector<TVX_MatchingSourcePoint>& matches);
