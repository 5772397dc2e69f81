#pragma once
// Polygon meshes for the symmetry and culling tests and benchmarks: a closed
// sphere that is mirror-symmetric across x = 0 bit for bit, with the
// partner of every vertex known from its construction, and a small builder
// from corner lists. Self-contained (only src/ headers), so the benchmarks
// include it too.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "mesh/TKZMPolyMesh.h"

namespace symmetric_meshes {

// Sizes `mesh`, stores positions (3 floats each) and polygons (corner lists)
// and runs AfterRawBuild, as a reader does.
inline void BuildPolyMesh(TKZMPolyMesh& mesh, const std::vector<float>& positions,
                          const std::vector<std::vector<int>>& faces)
{
    const int vertexCount = static_cast<int>(positions.size() / 3);
    mesh.Create(vertexCount, 0, vertexCount, static_cast<int>(faces.size()));
    std::copy(positions.begin(), positions.end(), mesh.baseVertices.data);
    for (size_t f = 0; f < faces.size(); ++f) {
        TKZMPolygon& polygon = mesh.GetPolygon(static_cast<int>(f));
        polygon.SetCount(static_cast<int>(faces[f].size()));
        for (size_t c = 0; c < faces[f].size(); ++c) polygon.points[c].v = faces[f][c];
    }
    mesh.AfterRawBuild();
}

// A sphere of `rings` latitude rings of `segments` vertices each (segments
// a multiple of 4) between two poles, radius `radius`, y up: vertex 0 the
// top pole, vertex 1 + (i - 1) x segments + j ring i's j-th vertex
// (longitude 2 pi j / segments, x = 0 exactly at j = segments / 4 and
// 3 segments / 4, so no polygon crosses the plane), the last vertex the
// bottom pole. Quads between rings, triangle fans at the poles, all wound
// outwards. The x = 0 mirror image of ring vertex j is ring vertex
// (segments / 2 - j) mod segments of the same ring, with exactly the negated
// x; the poles and the vertices at x = 0 are their own images
// (SymmetricSpherePartner).
struct SphereLayout {
    int rings = 0;
    int segments = 0;
    int VertexCount() const { return rings * segments + 2; }
    int PolygonCount() const { return (rings + 1) * segments; }
    int Ring(int i, int j) const { return 1 + (i - 1) * segments + ((j % segments) + segments) % segments; }
    int Bottom() const { return rings * segments + 1; }
};

inline int SymmetricSpherePartner(const SphereLayout& layout, int vertex)
{
    if (vertex == 0 || vertex == layout.Bottom()) return vertex;
    const int ring = (vertex - 1) / layout.segments + 1;
    const int j = (vertex - 1) % layout.segments;
    return layout.Ring(ring, layout.segments / 2 - j);
}

inline SphereLayout BuildSymmetricSphere(TKZMPolyMesh& mesh, int rings, int segments, float radius = 1.0f)
{
    if (segments % 4 != 0 || segments <= 0 || rings <= 0) throw std::invalid_argument("sphere: segments % 4 != 0");
    const SphereLayout layout{rings, segments};
    const double pi = 3.14159265358979323846;
    // cos and sin of each longitude; the half with negative cosine takes its
    // partner's values with the cosine negated, so images are exact.
    std::vector<float> cosines(static_cast<size_t>(segments)), sines(static_cast<size_t>(segments));
    for (int j = 0; j < segments; ++j) {
        const double phi = 2.0 * pi * j / segments;
        cosines[static_cast<size_t>(j)] = static_cast<float>(std::cos(phi));
        sines[static_cast<size_t>(j)] = static_cast<float>(std::sin(phi));
    }
    cosines[static_cast<size_t>(segments / 4)] = 0.0f;
    sines[static_cast<size_t>(segments / 4)] = 1.0f;
    cosines[static_cast<size_t>(3 * segments / 4)] = 0.0f;
    sines[static_cast<size_t>(3 * segments / 4)] = -1.0f;
    for (int j = 0; j < segments; ++j) {
        if (cosines[static_cast<size_t>(j)] >= 0.0f) continue;
        const int partner = ((segments / 2 - j) % segments + segments) % segments;
        cosines[static_cast<size_t>(j)] = -cosines[static_cast<size_t>(partner)];
        sines[static_cast<size_t>(j)] = sines[static_cast<size_t>(partner)];
    }
    mesh.Create(layout.VertexCount(), 0, layout.VertexCount(), layout.PolygonCount());
    float* p = mesh.baseVertices.data;
    auto put = [&](int v, float x, float y, float z) {
        p[3 * static_cast<size_t>(v)] = x;
        p[3 * static_cast<size_t>(v) + 1] = y;
        p[3 * static_cast<size_t>(v) + 2] = z;
    };
    put(0, 0.0f, radius, 0.0f);
    put(layout.Bottom(), 0.0f, -radius, 0.0f);
    for (int i = 1; i <= rings; ++i) {
        const double theta = pi * i / (rings + 1);
        const float s = static_cast<float>(std::sin(theta)) * radius;
        const float y = static_cast<float>(std::cos(theta)) * radius;
        for (int j = 0; j < segments; ++j)
            put(layout.Ring(i, j), s * cosines[static_cast<size_t>(j)], y, s * sines[static_cast<size_t>(j)]);
    }
    int f = 0;
    auto face = [&](std::initializer_list<int> corners) {
        TKZMPolygon& polygon = mesh.GetPolygon(f++);
        polygon.SetCount(static_cast<int>(corners.size()));
        int c = 0;
        for (int v : corners) polygon.points[c++].v = v;
    };
    for (int j = 0; j < segments; ++j) face({0, layout.Ring(1, j + 1), layout.Ring(1, j)});
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < segments; ++j)
            face({layout.Ring(i, j), layout.Ring(i, j + 1), layout.Ring(i + 1, j + 1), layout.Ring(i + 1, j)});
    for (int j = 0; j < segments; ++j) face({layout.Ring(rings, j), layout.Ring(rings, j + 1), layout.Bottom()});
    mesh.AfterRawBuild();
    return layout;
}

// The positions and corner lists of a mesh, to change and build again.
inline void ExtractMesh(const TKZMPolyMesh& mesh, std::vector<float>& positions, std::vector<std::vector<int>>& faces)
{
    positions.assign(mesh.baseVertices.data, mesh.baseVertices.data + 3 * static_cast<size_t>(mesh.GetVertexCount()));
    faces.clear();
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        faces.emplace_back();
        for (int c = 0; c < mesh.vGetPolyN(p); ++c) faces.back().push_back(mesh.vGetPolyV(p, c));
    }
}

}  // namespace symmetric_meshes
