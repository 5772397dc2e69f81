#pragma once
// The shared human figure in its two UV layouts (base.obj and a7.mhuv of the
// shared data: the same vertices and faces, different texture vertices),
// restricted to the "body" faces, as OBJ text with one material "body"; and
// an independent baker that rasterises a layout at texel centres.

#include <array>
#include <functional>
#include <string>
#include <vector>

struct FigureLayouts {
    std::string baseObj;  // base.obj's body faces with their own texture vertices
    std::string a7Obj;    // the same faces with a7.mhuv's texture vertices
};
// Read once per test program.
const FigureLayouts& BodyLayouts();

// One layout as plain arrays (read back from the OBJ text of BodyLayouts).
struct PlainLayout {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 2>> uvs;
    // Per face: its corners' position and texture indices.
    std::vector<std::vector<std::array<int, 2>>> faces;
};
PlainLayout ParsePlainLayout(const std::string& objText);

// Calls `hit(x, y, face, corners of the fan triangle, barycentric weights)`
// for every texel centre ((x + 0.5) / size, (y + 0.5) / size) inside a fan
// triangle of a face (the first triangle that holds it wins).
using TexelHit = std::function<void(int x, int y, int face, const std::array<int, 3>& corners,
                                    const std::array<float, 3>& weights)>;
void RasterizeLayout(const PlainLayout& layout, int size, const TexelHit& hit);

// A smooth colour of a 3D point of the figure (each channel 0..255).
std::array<float, 3> SurfaceColour(const std::array<float, 3>& p);

// The colour function baked into `size` x `size` RGB texels of the layout,
// with a coverage mask; uncovered texels take the colour of a covered
// neighbour for `bleed` rings (so bilinear sampling at island edges stays on
// the surface's colours).
struct Baked {
    std::vector<unsigned char> rgb;
    std::vector<unsigned char> covered;
};
Baked BakeLayout(const PlainLayout& layout, int size, int bleed);

// Colour error of `result` (RGB, the bake's size) against a bake, over the
// bake's covered texels: mean and 99.9th percentile of the channel differences.
struct ErrorFigures {
    double mean = 0;
    double p999 = 0;
    size_t texels = 0;
};
ErrorFigures CompareWithBake(const unsigned char* result, const Baked& expected);

// One record of a correspondence: a point of the source figure given by a
// source polygon and a texture coordinate in the source layout.
struct SourcePoint {
    float u = 0, v = 0;
    int polygon = -1;
};
// How far correspondence records lie from the exact correspondence of two
// layouts of one figure, over the texel centres of a `size` x `size`
// destination map that the destination layout covers: the 3D distance
// between the texel's own surface point and the record's source point (its
// polygon's fan triangle holding its (u, v) in the source layout, or the
// nearest one). Records without source are counted apart.
struct CorrespondenceFigures {
    double mean = 0;   // figure units
    double p999 = 0;
    double maximum = 0;
    size_t texels = 0;   // covered texels with a source
    size_t missing = 0;  // covered texels without one
};
CorrespondenceFigures CompareCorrespondence(const std::vector<SourcePoint>& records, const PlainLayout& destination,
                                            const PlainLayout& source, int size);

