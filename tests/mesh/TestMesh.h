#pragma once
// A small polygon mesh built directly on TVX_MeshRoot for the root's tests:
// polygons as corner lists, a hidden and a custom flag per polygon, visible
// lookups built the plain way (visible polygons = not hidden, in index order;
// visible vertices = vertices of visible polygons, in index order), and a
// displacement source per material.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/threads/TThreadCruncher.h"
#include "mesh/TVX_MeshRoot.h"
#include "support/ScopedPool.h"

// A visible list as a plain vector, to compare with the tests' own lists.
inline std::vector<int32_t> Listed(const TKZMLargeVector<int32_t>& list) { return {list.begin(), list.end()}; }

struct TestPolygon {
    TestPolygon() = default;
    TestPolygon(std::vector<int> corners, std::vector<int> textureCorners = {}, int materialIndex = -1,
                bool isHidden = false)
        : v(std::move(corners)), vt(std::move(textureCorners)), material(materialIndex), hidden(isHidden)
    {
    }
    std::vector<int> v;   // vertex of each corner
    std::vector<int> vt;  // texture vertex of each corner (-1 none); empty = all -1
    int material = -1;
    bool hidden = false;
};

class TestMesh : public TVX_MeshRoot {
public:
    // Sizes the mesh, stores positions (3 floats each) and polygons, and
    // makes it ready the way a loader would (AfterRawBuild, bounds).
    void Build(const std::vector<float>& positions, std::vector<TestPolygon> polygonList, int textureVertexCount = 0)
    {
        polygons = std::move(polygonList);
        custom.assign(polygons.size(), 0);
        SetVertexCount(static_cast<int>(positions.size() / 3));
        SetPolygonCount(static_cast<int>(polygons.size()));
        SetTVertexCount(textureVertexCount);
        std::copy(positions.begin(), positions.end(), baseVertices.data);
        AfterRawBuild();
        CalculateBounds();
    }

    void CalculateBounds()
    {
        const int n = GetVertexCount();
        for (int axis = 0; axis < 3; ++axis) {
            boundsMin[axis] = boundsMax[axis] = 0.0f;
            for (int v = 0; v < n; ++v) {
                const float x = baseVertices.Element(v)[axis];
                if (v == 0 || x < boundsMin[axis]) boundsMin[axis] = x;
                if (v == 0 || x > boundsMax[axis]) boundsMax[axis] = x;
            }
        }
        const float d[3] = {boundsMax[0] - boundsMin[0], boundsMax[1] - boundsMin[1], boundsMax[2] - boundsMin[2]};
        boundsDiagonal = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }

    int vGetPolyV(int p, int c) const override { return polygons[p].v[c]; }
    int vGetPolyVT(int p, int c) const override
    {
        return polygons[p].vt.empty() ? -1 : polygons[p].vt[c];
    }
    int vGetPolyVN(int p, int c) const override { return polygons[p].v[c]; }
    int vGetPolyM(int p) const override { return polygons[p].material; }
    int vGetPolyN(int p) const override { return static_cast<int>(polygons[p].v.size()); }
    bool IsPolyHidden(int p) const override { return polygons[p].hidden; }
    void SetCustomPFlagToTrue(int p) override { custom[p] = 1; }
    void SetCustomPFlagToFalse(int p) override { custom[p] = 0; }
    bool GetCustomPFlag(int p) const override { return custom[p] != 0; }

    void BuildVisiblePolygons(bool force) override
    {
        ++visibleBuilds;
        visiblePolygons.clear();
        visibleVertices.clear();
        std::vector<uint8_t> used(static_cast<size_t>(GetVertexCount()), 0);
        for (int p = 0; p < GetPolygonCount() && p < static_cast<int>(polygons.size()); ++p) {
            if (polygons[p].hidden && !force) continue;
            visiblePolygons.push_back(p);
            for (int v : polygons[p].v)
                if (v >= 0 && v < GetVertexCount()) used[v] = 1;
        }
        for (int v = 0; v < GetVertexCount(); ++v)
            if (used[v]) visibleVertices.push_back(v);
        TVX_MeshRoot::BuildVisiblePolygons(force);
    }

    int GetMaterialCount() const override { return static_cast<int>(materials.size()); }
    bool GetDisplacementSource(int m, TVX_DisplacementSource& source) const override
    {
        if (m < 0 || m >= static_cast<int>(materials.size())) return false;
        source = materials[m];
        return true;
    }

    std::vector<TestPolygon> polygons;
    std::vector<uint8_t> custom;
    std::vector<TVX_DisplacementSource> materials;
    int visibleBuilds = 0;
};

// A grid of nx x ny quads in the z = 0 plane, vertices (i, j, 0).
inline void BuildGrid(TestMesh& mesh, int nx, int ny)
{
    std::vector<float> positions;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) positions.insert(positions.end(), {float(i), float(j), 0.0f});
    std::vector<TestPolygon> polygons;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int a = j * (nx + 1) + i;
            polygons.push_back(TestPolygon({a, a + 1, a + nx + 2, a + nx + 1}));
        }
    mesh.Build(positions, std::move(polygons));
}

// Random positions in a box and random polygons of 3 to 6 corners (a vertex
// may repeat inside a polygon), some hidden, some vertices unused.
inline void BuildRandom(TestMesh& mesh, uint32_t seed, int vertexCount, int polygonCount, float hiddenShare = 0.1f)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(-5.0f, 5.0f);
    std::uniform_int_distribution<int> corners(3, 6);
    std::uniform_int_distribution<int> vertex(0, vertexCount - 1);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> positions(static_cast<size_t>(vertexCount) * 3);
    for (float& x : positions) x = coordinate(random);
    std::vector<TestPolygon> polygons(static_cast<size_t>(polygonCount));
    for (TestPolygon& polygon : polygons) {
        polygon.v.resize(static_cast<size_t>(corners(random)));
        for (int& v : polygon.v) v = vertex(random);
        polygon.hidden = unit(random) < hiddenShare;
    }
    mesh.Build(positions, std::move(polygons));
}
