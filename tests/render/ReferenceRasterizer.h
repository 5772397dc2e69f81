#pragma once
// A plain triangle fill, one pixel at a time, written from the rasterizer's
// rules alone: what the software views' plain fills (RGBA pixels replaced,
// float depth; strips of rows, bands of locks, four- eight- and
// sixteen-pixel kernels) must give byte for byte.
//
// Coverage: the corners rounded to 1/256 pixel; pixels sampled at their
// integer points; a point belongs to the triangle when every edge function
// (corners ordered so the area is positive) is positive, or zero on an edge
// the triangle owns: one going down (dy < 0), or level and going right.
// A triangle of zero rounded area covers nothing.
//
// Weights: with D = (x0 - x2)(y1 - y2) - (x1 - x2)(y0 - y2) and its inverse
// (0 for |D| <= 1e-30), the weights of a row's first covered pixel
//   l0 = ((x - x2)(y1 - y2) - (y - y2)(x1 - x2)) / D,
//   l1 = ((x0 - x2)(y - y2) - (x - x2)(y0 - y2)) / D,
// then stepped by (y1 - y2) / D and (y2 - y0) / D per pixel to the right.
// Each pixel limits l0 and l1 to [-0.3, 1.3] (l2 = 1 - l0 - l1) and clamps
// them to 0..1 for c0, c1. A corner value is interpolated as
// p2 + c0 (p0 - p2) + c1 (p1 - p2) (the "c-weighted" value below), so equal
// corners give exactly their value.
//
// Per pixel: depth z, c-weighted, limited to the corners' range
// and to 0..1, the pixel skipped where the stored depth is greater; colour
// from the map (bilinear, clamped, texel centres at half-integers, at
// (l0 u0 + l1 u1 + l2 u2) x map width and likewise for v), else from the
// vertex colours (truncate(255 x the c-weighted sum), limited to 0..255),
// else white; alpha truncate(255 x the c-weighted vertex alpha limited to
// 0..1), or 255 without vertex colours; the pixel becomes colour and alpha,
// the depth z unless read-only.
//
// Only for corners within 2^21 pixels and triangles of area at least 1e-30
// (the exact coverage path); the arithmetic is single precision in the
// order written above.

struct ReferenceFillTarget {
    int width = 0, height = 0;
    unsigned char* pixels = nullptr;  // RGBA, width x height
    float* depth = nullptr;           // width x height
    bool depthTest = false;
    bool depthReadOnly = false;
    const unsigned char* map = nullptr;  // null: no map
    int mapWidth = 0, mapHeight = 0, mapChannels = 3;
    bool vertexColors = false;  // alpha, and the colour without a map, from the corners
};

struct ReferenceTriangle {
    float position[3][3] = {};  // x, y in pixels, z depth (larger is nearer)
    float uv[3][2] = {};        // 0..1 across the map
    float color[3][4] = {};     // r, g, b, a
};

void ReferenceFillTriangle(const ReferenceFillTarget& target, const ReferenceTriangle& triangle);
