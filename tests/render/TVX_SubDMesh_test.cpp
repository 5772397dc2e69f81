// Subdivision levels: level 0 from n-gons, the polygon limit, the vertex
// numbering and parent table against a plain walk over the polygons, the
// carrying of per-vertex values through several levels, smoothing, normals
// and a level that cannot get its memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "core/memory/KZMMemory.h"
#include "core/KZMTimer.h"
#include "render/subd/TVX_SubDController.h"
#include "render/subd/TVX_SubDMesh.h"
#include "scene/SceneFixtures.h"
#include "support/ScopedPool.h"

namespace subd_mesh_test {

struct SubDMeshTest : SceneTest {
    // An editable mesh from `spec`, with normals, owned by the test.
    TVX_Mesh* Make(const MeshSpec& spec)
    {
        meshes.push_back(std::make_unique<TVX_Mesh>(nullptr));
        TVX_Mesh* mesh = meshes.back().get();
        BuildMesh(*mesh, spec);
        mesh->RecalculateNormals(false);
        return mesh;
    }
    // Levels 0..top of `mesh` with `controller`, stored in the mesh.
    std::vector<TVX_SubDMesh*> Levels(TVX_Mesh* mesh, int top, TVX_SubDController& controller)
    {
        std::vector<TVX_SubDMesh*> levels;
        auto* base = new TVX_SubDMesh;
        EXPECT_TRUE(base->CreateFromMesh(mesh));
        mesh->SetSubD(0, base);
        levels.push_back(base);
        for (int l = 1; l <= top; ++l) {
            auto* next = new TVX_SubDMesh;
            EXPECT_TRUE(next->Subdivide(levels.back(), 100000000, controller));
            mesh->SetSubD(l, next);
            levels.push_back(next);
        }
        mesh->maxSubDLevel = top;
        return levels;
    }
    std::vector<std::unique_ptr<TVX_Mesh>> meshes;
};

// Splits the edges whose ends' indices sum to a number not divisible by 3:
// both polygons of an edge agree, and some polygons split some edges only.
struct PartialController : TVX_SubDController {
    bool DoSubDEdge(const TVX_SubDMesh* level, int polygon, int a, int b) const override
    {
        return (level->vGetPolyV(polygon, a) + level->vGetPolyV(polygon, b)) % 3 != 0;
    }
    void OnCreateNewVertex(TVX_SubDMesh*, int vertex) override { made.push_back(vertex); }
    void OnFinishIteration(TVX_SubDMesh* previous) override
    {
        ++finished;
        TVX_SubDController::OnFinishIteration(previous);
    }
    std::vector<int> made;
    int finished = 0;
};

// ---- Level 0 -------------------------------------------------------------------------------

// Each n-gon becomes the fan of quads (p0, p(2k+1), p(2k+2), p(2k+3)), an odd
// one ending in a triangle that repeats its last corner; texture corners
// alike, each quad naming its polygon.
TEST_F(SubDMeshTest, LevelZeroTurnsNGonsIntoQuads)
{
    MeshSpec spec;
    for (int v = 0; v < 12; ++v) spec.positions.insert(spec.positions.end(), {float(v), float(v * v % 5), 0.0f});
    for (int t = 0; t < 12; ++t) spec.textureVertices.insert(spec.textureVertices.end(), {t / 12.0f, 0.5f});
    spec.polygons = {{0, 1, 2, 3}, {3, 2, 4}, {4, 5, 6, 7, 8}, {8, 9, 10, 11, 0, 1}};
    spec.textureCorners = {{11, 10, 9, 8}, {8, 9, 7}, {7, 6, 5, 4, 3}, {3, 2, 1, 0, 11, 10}};
    TVX_Mesh* mesh = Make(spec);
    TVX_SubDMesh level;
    ASSERT_TRUE(level.CreateFromMesh(mesh));
    struct Expected {
        int v[4], vt[4], base, n;
    };
    const Expected expected[] = {
        {{0, 1, 2, 3}, {11, 10, 9, 8}, 0, 4},  {{3, 2, 4, 4}, {8, 9, 7, 7}, 1, 3},
        {{4, 5, 6, 7}, {7, 6, 5, 4}, 2, 4},    {{4, 7, 8, 8}, {7, 4, 3, 3}, 2, 3},
        {{8, 9, 10, 11}, {3, 2, 1, 0}, 3, 4},  {{8, 11, 0, 1}, {3, 0, 11, 10}, 3, 4},
    };
    ASSERT_EQ(level.GetPolygonCount(), 6);
    ASSERT_EQ(level.GetVertexCount(), 12);
    ASSERT_EQ(level.GetTVertexCount(), 12);
    for (int q = 0; q < 6; ++q) {
        SCOPED_TRACE(q);
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(level.vGetPolyV(q, c), expected[q].v[c]);
            EXPECT_EQ(level.vGetPolyVT(q, c), expected[q].vt[c]);
        }
        EXPECT_EQ(level.GetOwnerIP(q), expected[q].base);
        EXPECT_EQ(level.vGetPolyN(q), expected[q].n);
    }
    for (int v = 0; v < 12; ++v)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(level.baseVertices.Element(v)[k], mesh->resolvedVertices.Element(v)[k]);
    EXPECT_EQ(level.GetParentTable(), nullptr);
}

// Without texture vertices a level gets one, (0, 0), used by every corner.
TEST_F(SubDMeshTest, LevelZeroOfAMeshWithoutTextureVertices)
{
    TVX_Mesh* mesh = Make(GridSpec(2, 1));
    TVX_SubDMesh level;
    ASSERT_TRUE(level.CreateFromMesh(mesh));
    ASSERT_EQ(level.GetTVertexCount(), 1);
    EXPECT_EQ(level.textureVertices.Element(0)[0], 0.0f);
    EXPECT_EQ(level.textureVertices.Element(0)[1], 0.0f);
    for (int q = 0; q < 2; ++q)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(level.vGetPolyVT(q, c), 0);
    // Splitting it makes one texture midpoint and a centre per polygon.
    TVX_SubDController uniform;
    TVX_SubDMesh next;
    ASSERT_TRUE(next.Subdivide(&level, 100, uniform));
    EXPECT_EQ(next.GetTVertexCount(), 1 + 1 + 2);
}

// ---- The polygon limit -----------------------------------------------------------------------

// A level whose polygon bound (4 per split polygon) passes the limit is not
// built, and the controller still hears the iteration's end; at the limit it is.
TEST_F(SubDMeshTest, ThePolygonLimitRefusesALevel)
{
    TVX_Mesh* mesh = Make(GridSpec(2, 2, true));
    TVX_SubDMesh base;
    ASSERT_TRUE(base.CreateFromMesh(mesh));
    struct Uniform : PartialController {
        bool DoSubDEdge(const TVX_SubDMesh*, int, int, int) const override { return true; }
    } uniform;
    TVX_SubDMesh refused;
    EXPECT_FALSE(refused.Subdivide(&base, 15, uniform));
    EXPECT_EQ(uniform.finished, 1);
    EXPECT_TRUE(uniform.made.empty());
    TVX_SubDMesh built;
    EXPECT_TRUE(built.Subdivide(&base, 16, uniform));
    EXPECT_EQ(uniform.finished, 2);
    EXPECT_EQ(built.GetPolygonCount(), 16);
    EXPECT_EQ(built.GetLevel(), 1);
    // A controller that splits nothing builds nothing.
    struct None : TVX_SubDController {
        bool DoSubDEdge(const TVX_SubDMesh*, int, int, int) const override { return false; }
    } none;
    TVX_SubDMesh nothing;
    EXPECT_FALSE(nothing.Subdivide(&base, 1000, none));
}

// ---- Numbering and parents against a plain walk ------------------------------------------------

// The level as a walk over the polygons in order builds it, with ordered maps
// for the midpoint tables: what Subdivide must give, index for index.
struct ReferenceLevel {
    std::vector<SubDQuad> quads;
    std::vector<SubDQuadUVs> uvs;
    std::vector<float> positions, textures;
    std::vector<int32_t> parents;
};

ReferenceLevel Walk(const TVX_SubDMesh& below, const TVX_SubDController& controller)
{
    ReferenceLevel out;
    out.positions.assign(below.baseVertices.data, below.baseVertices.data + 3 * below.GetVertexCount());
    out.textures.assign(below.textureVertices.data, below.textureVertices.data + 2 * below.GetTVertexCount());
    for (int v = 0; v < below.GetVertexCount(); ++v) out.parents.insert(out.parents.end(), {v, v, v, v});
    std::map<std::pair<int, int>, int> vertexMid, textureMid;
    for (int p = 0; p < below.GetPolygonCount(); ++p) {
        const int n = below.vGetPolyN(p);
        std::vector<int> ringV, ringT;
        bool split = false;
        for (int c = 0; c < n; ++c) {
            const int d = (c + 1) % n;
            const int a = below.vGetPolyV(p, c), b = below.vGetPolyV(p, d);
            const int ta = below.vGetPolyVT(p, c), tb = below.vGetPolyVT(p, d);
            ringV.push_back(a);
            ringT.push_back(ta);
            if (!controller.DoSubDEdge(&below, p, c, d)) continue;
            split = true;
            auto [vi, newV] = vertexMid.try_emplace({std::min(a, b), std::max(a, b)}, int(out.positions.size() / 3));
            if (newV) {
                for (int k = 0; k < 3; ++k) out.positions.push_back((out.positions[3 * a + k] + out.positions[3 * b + k]) * 0.5f);
                out.parents.insert(out.parents.end(), {a, b, vi->second, vi->second});
            }
            auto [ti, newT] = textureMid.try_emplace({std::min(ta, tb), std::max(ta, tb)}, int(out.textures.size() / 2));
            if (newT)
                for (int k = 0; k < 2; ++k) out.textures.push_back((out.textures[2 * ta + k] + out.textures[2 * tb + k]) * 0.5f);
            ringV.push_back(vi->second);
            ringT.push_back(ti->second);
        }
        if (!split) {
            out.quads.push_back(below.GetQuads()[p]);
            out.uvs.push_back(below.GetQuadUVs()[p]);
            continue;
        }
        const int cv = int(out.positions.size() / 3), ct = int(out.textures.size() / 2);
        float sum[3] = {0, 0, 0}, uv[2] = {0, 0};
        for (int c = 0; c < n; ++c) {
            for (int k = 0; k < 3; ++k) sum[k] += out.positions[3 * below.vGetPolyV(p, c) + k];
            for (int k = 0; k < 2; ++k) uv[k] += out.textures[2 * below.vGetPolyVT(p, c) + k];
        }
        for (int k = 0; k < 3; ++k) out.positions.push_back(sum[k] / float(n));
        for (int k = 0; k < 2; ++k) out.textures.push_back(uv[k] / float(n));
        out.parents.insert(out.parents.end(), {below.vGetPolyV(p, 0), below.vGetPolyV(p, 1), below.vGetPolyV(p, 2),
                                               n == 3 ? cv : below.vGetPolyV(p, 3)});
        const int k = int(ringV.size());
        for (int i = 0, a = k - 1; i < k; i += 2, a = (a + 2) % k) {
            const int b = (a + 1) % k, c = i + 2 > k ? b : (a + 2) % k;
            out.quads.push_back({{cv, ringV[a], ringV[b], ringV[c]}, below.GetOwnerIP(p)});
            out.uvs.push_back({{ct, ringT[a], ringT[b], ringT[c]}});
        }
    }
    return out;
}

// A mesh that has it all: quads, triangles, a pentagon, a texture seam down
// the middle, and texture vertices shared by edges of different vertices.
MeshSpec MixedSpec(int n)
{
    MeshSpec spec = GridSpec(n, n, true);
    // The right half's texture vertices are copies: a seam at column n / 2.
    const int textures = int(spec.textureVertices.size() / 2);
    for (int t = 0; t < textures; ++t)
        spec.textureVertices.insert(spec.textureVertices.end(), {spec.textureVertices[2 * t], spec.textureVertices[2 * t + 1]});
    for (size_t p = 0; p < spec.polygons.size(); ++p)
        if (int(p) % n >= n / 2)
            for (int& t : spec.textureCorners[p]) t += textures;
    // Split some quads into two triangles, merge a quad and a triangle into a pentagon.
    const size_t quads = spec.polygons.size();
    for (size_t p = 0; p < quads; p += 7) {
        const std::vector<int> q = spec.polygons[p], t = spec.textureCorners[p];
        spec.polygons[p] = {q[0], q[1], q[2]};
        spec.textureCorners[p] = {t[0], t[1], t[2]};
        spec.polygons.push_back({q[0], q[2], q[3]});
        spec.textureCorners.push_back({t[0], t[2], t[3]});
    }
    spec.polygons[3] = {spec.polygons[3][0], spec.polygons[3][1], spec.polygons[3][2], spec.polygons[3][3], spec.polygons[3][0] == 0 ? 1 : 0};
    spec.textureCorners[3].push_back(0);
    return spec;
}

void ExpectSameLevel(const TVX_SubDMesh& level, const ReferenceLevel& reference)
{
    ASSERT_EQ(level.GetPolygonCount(), int(reference.quads.size()));
    ASSERT_EQ(level.GetVertexCount(), int(reference.positions.size() / 3));
    ASSERT_EQ(level.GetTVertexCount(), int(reference.textures.size() / 2));
    for (int q = 0; q < level.GetPolygonCount(); ++q) {
        const SubDQuad& got = level.GetQuads()[q];
        const SubDQuad& want = reference.quads[size_t(q)];
        ASSERT_TRUE(std::equal(got.v, got.v + 4, want.v) && got.basePolygon == want.basePolygon) << "quad " << q;
        ASSERT_TRUE(std::equal(level.GetQuadUVs()[q].vt, level.GetQuadUVs()[q].vt + 4, reference.uvs[size_t(q)].vt))
            << "texture corners of quad " << q;
    }
    ASSERT_TRUE(std::equal(reference.positions.begin(), reference.positions.end(), level.baseVertices.data));
    ASSERT_TRUE(std::equal(reference.textures.begin(), reference.textures.end(), level.textureVertices.data));
    ASSERT_TRUE(std::equal(reference.parents.begin(), reference.parents.end(), level.GetParentTable()));
    EXPECT_EQ(level.PropertyPtr(TVX_SubDMesh::kParentProperty), level.GetParentTable());
}

// Levels made on 1, 2 and 8 worker slots, with every edge split or only
// some, are the plain walk's index for index: every lower-level vertex and
// texture vertex stays in place, each new one follows in the order the walk
// makes it, shared edges share their midpoint and a seam gets two texture
// midpoints; and the controller hears every new vertex in that order.
TEST_F(SubDMeshTest, LevelsAreThePlainWalkOnAnyNumberOfSlots)
{
    TVX_Mesh* mesh = Make(MixedSpec(100));
    TVX_SubDMesh base;
    ASSERT_TRUE(base.CreateFromMesh(mesh));
    struct Uniform : PartialController {
        bool DoSubDEdge(const TVX_SubDMesh*, int, int, int) const override { return true; }
    };
    for (bool partial : {false, true}) {
        PartialController some;
        Uniform every;
        PartialController& controller = partial ? some : static_cast<PartialController&>(every);
        const ReferenceLevel reference = Walk(base, controller);
        for (int slots : {1, 2, 8}) {
            SCOPED_TRACE(testing::Message() << (partial ? "some edges" : "every edge") << ", slots " << slots);
            ScopedPool pool(slots);
            controller.made.clear();
            TVX_SubDMesh level;
            ASSERT_TRUE(level.Subdivide(&base, 100000000, controller));
            ExpectSameLevel(level, reference);
            std::vector<int> expectedMade;
            for (int v = base.GetVertexCount(); v < level.GetVertexCount(); ++v) expectedMade.push_back(v);
            EXPECT_EQ(controller.made, expectedMade);
            // A second level from this one as well.
            const ReferenceLevel second = Walk(level, controller);
            TVX_SubDMesh next;
            ASSERT_TRUE(next.Subdivide(&level, 100000000, controller));
            ExpectSameLevel(next, second);
        }
    }
}

// Whether any vertex or polygon normal of `level` was written (a level's
// arrays start as zeros).
bool NormalsWritten(const TVX_SubDMesh& level)
{
    const auto written = [](const TVX_VertexMap3D& map) {
        return std::any_of(map.data, map.data + size_t(map.count) * 3, [](float x) { return x != 0.0f; });
    };
    return written(level.vertexNormals) || written(level.polygonNormals);
}

// A level made only to be baked is the full level bit for bit (quads,
// texture corners, positions, texture vertices, parent table), two levels
// up, with every edge split and with only some, with Smooth Vertices and
// without, on 1 and 8 slots; but the drawing's tables are never made: no
// normal pass, no octree, no visible lists, and the vertex-to-polygons
// table only where smoothing reads it.
TEST_F(SubDMeshTest, BakeOnlyLevelsAreTheFullLevelsWithoutTheirDrawingTables)
{
    TVX_Mesh* mesh = Make(MixedSpec(60));
    struct Uniform : PartialController {
        bool DoSubDEdge(const TVX_SubDMesh*, int, int, int) const override { return true; }
    };
    const auto sameLevel = [](const TVX_SubDMesh& got, const TVX_SubDMesh& want) {
        ASSERT_EQ(got.GetPolygonCount(), want.GetPolygonCount());
        ASSERT_EQ(got.GetVertexCount(), want.GetVertexCount());
        ASSERT_EQ(got.GetTVertexCount(), want.GetTVertexCount());
        const size_t quads = size_t(got.GetPolygonCount());
        EXPECT_EQ(std::memcmp(got.GetQuads(), want.GetQuads(), quads * sizeof(SubDQuad)), 0);
        EXPECT_EQ(std::memcmp(got.GetQuadUVs(), want.GetQuadUVs(), quads * sizeof(SubDQuadUVs)), 0);
        EXPECT_EQ(std::memcmp(got.baseVertices.data, want.baseVertices.data, want.baseVertices.GetByteSize()), 0);
        EXPECT_EQ(std::memcmp(got.textureVertices.data, want.textureVertices.data, want.textureVertices.GetByteSize()),
                  0);
        if (want.GetLevel() > 0) {
            EXPECT_EQ(std::memcmp(got.GetParentTable(), want.GetParentTable(), size_t(want.GetVertexCount()) * 16), 0);
        }
    };
    for (bool smooth : {false, true})
        for (bool partial : {false, true}) {
            mesh->smoothSubDLevels = smooth;
            PartialController some;
            Uniform every;
            PartialController& controller = partial ? some : static_cast<PartialController&>(every);
            TVX_SubDMesh full[3];
            ASSERT_TRUE(full[0].CreateFromMesh(mesh));
            for (int l = 1; l < 3; ++l) ASSERT_TRUE(full[l].Subdivide(&full[l - 1], 100000000, controller));
            for (int slots : {1, 8}) {
                SCOPED_TRACE(testing::Message() << (smooth ? "smoothed, " : "") << (partial ? "some edges" : "every edge")
                                                << ", slots " << slots);
                ScopedPool pool(slots);
                TVX_SubDMesh bare[3];
                for (TVX_SubDMesh& level : bare) level.SetBakeOnly(true);
                ASSERT_TRUE(bare[0].CreateFromMesh(mesh));
                for (int l = 1; l < 3; ++l) ASSERT_TRUE(bare[l].Subdivide(&bare[l - 1], 100000000, controller));
                for (int l = 0; l < 3; ++l) {
                    SCOPED_TRACE(l);
                    sameLevel(bare[l], full[l]);
                    EXPECT_FALSE(NormalsWritten(bare[l]));
                    EXPECT_TRUE(NormalsWritten(full[l]));
                    EXPECT_FALSE(bare[l].IsOctreeValid());
                    EXPECT_TRUE(bare[l].visiblePolygons.empty());
                    EXPECT_EQ(bare[l].AreVertexPolygonsCurrent(), smooth && l > 0);
                }
            }
        }
    mesh->smoothSubDLevels = false;
}

// The counts of a small case worked by hand: two quads sharing an edge, all
// split: 6 + 7 midpoints + 2 centres, the shared edge's midpoint once.
TEST_F(SubDMeshTest, TwoQuadsShareTheirEdgesMidpoint)
{
    TVX_Mesh* mesh = Make(GridSpec(2, 1, true));
    TVX_SubDMesh base;
    ASSERT_TRUE(base.CreateFromMesh(mesh));
    TVX_SubDController uniform;
    TVX_SubDMesh level;
    ASSERT_TRUE(level.Subdivide(&base, 100, uniform));
    EXPECT_EQ(level.GetVertexCount(), 6 + 7 + 2);
    EXPECT_EQ(level.GetTVertexCount(), 6 + 7 + 2);
    EXPECT_EQ(level.GetPolygonCount(), 8);
    // Quad 0 is (0, 1, 4, 3): midpoints 6 (0-1), 7 (1-4), 8 (4-3), 9 (3-0),
    // centre 10; quad 1 (1, 2, 5, 4) reuses 7 for its edge 4-1.
    const int32_t* parents = level.GetParentTable();
    const int32_t expected[][4] = {{0, 1, 6, 6}, {1, 4, 7, 7}, {4, 3, 8, 8}, {3, 0, 9, 9}, {0, 1, 4, 3},
                                   {1, 2, 11, 11}, {2, 5, 12, 12}, {5, 4, 13, 13}, {1, 2, 5, 4}};
    for (int v = 6; v < 15; ++v) {
        SCOPED_TRACE(v);
        EXPECT_TRUE(std::equal(parents + 4 * v, parents + 4 * v + 4, expected[v - 6]));
    }
    // Polygon 1's quads start at the ring's last place: (14, 7, 1, 11) ...
    // (14, 13, 4, 7).
    EXPECT_EQ(level.GetQuads()[4].v[1], 7);
    EXPECT_EQ(level.GetQuads()[7].v[3], 7);
    const float* centre = level.baseVertices.Element(10);
    EXPECT_EQ(centre[0], 0.5f);
    EXPECT_EQ(centre[1], 0.5f);
}

// ---- Carrying values up -------------------------------------------------------------------------

// Values on the base vertices carried up three levels equal an independent
// reference: every level-0 polygon fan subdivided recursively in double
// precision, each new point's value the mean of its edge's ends or of its
// quad's corners, matched to the level's vertices by position.
TEST_F(SubDMeshTest, InterpolatedValuesFollowRecursiveMidpoints)
{
    MeshSpec spec;
    spec.positions = {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0, 8, 0, 0, 8, 4, 0, 6, 8, 0};
    spec.textureVertices = {0, 0, 1, 0, 1, 1, 0, 1};
    spec.polygons = {{0, 1, 2, 3}, {1, 4, 5, 6, 2}};
    spec.textureCorners = {{0, 1, 2, 3}, {0, 1, 2, 3, 3}};
    TVX_Mesh* mesh = Make(spec);
    TVX_SubDController uniform;
    std::vector<TVX_SubDMesh*> levels = Levels(mesh, 3, uniform);
    const float values[] = {1, -2, 5, 7, 11, 3, -4};
    std::vector<float> source, carried(size_t(levels[3]->GetVertexCount()) * 3);
    for (float value : values) source.insert(source.end(), {value, 2 * value, -value});
    TVX_SubDMesh::Interpolate_VArray_From_Base(mesh, 3, source.data(), carried.data(), 3, 0);

    // Reference: points keyed by their position.
    struct Point {
        double x, y, value;
    };
    std::map<std::pair<long, long>, double> reference;
    const auto key = [](double x, double y) { return std::make_pair(std::lround(x * 1e4), std::lround(y * 1e4)); };
    const auto mean = [](std::initializer_list<Point> points) {
        Point m{0, 0, 0};
        for (const Point& p : points) {
            m.x += p.x / double(points.size());
            m.y += p.y / double(points.size());
            m.value += p.value / double(points.size());
        }
        return m;
    };
    std::function<void(Point, Point, Point, Point, int)> recurse = [&](Point a, Point b, Point c, Point d, int depth) {
        for (const Point& p : {a, b, c, d}) reference[key(p.x, p.y)] = p.value;
        if (depth == 0) return;
        const bool triangle = c.x == d.x && c.y == d.y;
        const Point ab = mean({a, b}), bc = mean({b, c}), ca = mean({c, a}), cd = mean({c, d}), da = mean({d, a});
        if (triangle) {
            const Point m = mean({a, b, c});
            recurse(m, ca, a, ab, depth - 1);
            recurse(m, ab, b, bc, depth - 1);
            recurse(m, bc, c, ca, depth - 1);
        } else {
            const Point m = mean({a, b, c, d});
            recurse(m, da, a, ab, depth - 1);
            recurse(m, ab, b, bc, depth - 1);
            recurse(m, bc, c, cd, depth - 1);
            recurse(m, cd, d, da, depth - 1);
        }
    };
    const auto corner = [&](int v) { return Point{spec.positions[3 * v], spec.positions[3 * v + 1], values[v]}; };
    recurse(corner(0), corner(1), corner(2), corner(3), 3);
    recurse(corner(1), corner(4), corner(5), corner(6), 3);
    recurse(corner(1), corner(6), corner(2), corner(2), 3);
    const TVX_SubDMesh& top = *levels[3];
    int matched = 0;
    for (int v = 0; v < top.GetVertexCount(); ++v) {
        const float* p = top.baseVertices.Element(v);
        auto found = reference.find(key(p[0], p[1]));
        ASSERT_NE(found, reference.end()) << "vertex " << v;
        SCOPED_TRACE(v);
        EXPECT_NEAR(carried[3 * size_t(v)], found->second, 1e-4);
        EXPECT_NEAR(carried[3 * size_t(v) + 1], 2 * found->second, 2e-4);
        EXPECT_NEAR(carried[3 * size_t(v) + 2], -found->second, 1e-4);
        ++matched;
    }
    EXPECT_EQ(matched, int(reference.size()));
    // The positions themselves carried up are the levels' own, bit for bit.
    std::vector<float> positions(size_t(top.GetVertexCount()) * 3);
    TVX_SubDMesh::Interpolate_VArray_From_Base(mesh, 3, mesh->resolvedVertices.data, positions.data(), 3, 0);
    EXPECT_TRUE(std::equal(positions.begin(), positions.end(), top.baseVertices.data));
}

// Carrying stops quietly at a missing level.
TEST_F(SubDMeshTest, InterpolationOfAMissingLevelDoesNothing)
{
    TVX_Mesh* mesh = Make(GridSpec(1, 1, true));
    std::vector<float> source(12, 1.0f), carried(12, -3.0f);
    TVX_SubDMesh::Interpolate_VArray_From_Base(mesh, 2, source.data(), carried.data(), 3, 0);
    EXPECT_EQ(carried, std::vector<float>(12, -3.0f));
}

// ---- Smoothing and normals ----------------------------------------------------------------------

// The cube of side 2 subdivided once with smoothing on: each vertex moves to
// the mean of its quads' centroids, worked out by hand: a corner to 2/3 of
// the way along each axis, an edge midpoint (1, 1, 0) to (3/4, 3/4, 0), a face
// centre stays.
TEST_F(SubDMeshTest, SmoothVerticesOnACube)
{
    MeshSpec spec;
    for (int i = 0; i < 8; ++i)
        spec.positions.insert(spec.positions.end(), {i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    spec.textureVertices = {0, 0};
    spec.polygons = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    spec.textureCorners.assign(6, {0, 0, 0, 0});
    TVX_Mesh* mesh = Make(spec);
    mesh->smoothSubDLevels = true;
    TVX_SubDMesh base;
    ASSERT_TRUE(base.CreateFromMesh(mesh));
    TVX_SubDController uniform;
    TVX_SubDMesh level;
    ASSERT_TRUE(level.Subdivide(&base, 100, uniform));
    ASSERT_EQ(level.GetVertexCount(), 8 + 12 + 6);
    const auto find = [&](float x, float y, float z) {
        for (int v = 0; v < level.GetVertexCount(); ++v) {
            const float* r = level.resolvedVertices.Element(v);  // the unsmoothed positions
            if (r[0] == x && r[1] == y && r[2] == z) return v;
        }
        return -1;
    };
    struct Case {
        float at[3], smoothed[3];
    };
    const Case cases[] = {{{1, 1, 1}, {2 / 3.0f, 2 / 3.0f, 2 / 3.0f}},
                          {{-1, 1, -1}, {-2 / 3.0f, 2 / 3.0f, -2 / 3.0f}},
                          {{1, 1, 0}, {0.75f, 0.75f, 0}},
                          {{0, -1, -1}, {0, -0.75f, -0.75f}},
                          {{0, 0, 1}, {0, 0, 1}},
                          {{-1, 0, 0}, {-1, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at[0] << " " << c.at[1] << " " << c.at[2]);
        const int v = find(c.at[0], c.at[1], c.at[2]);
        ASSERT_GE(v, 0);
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(level.baseVertices.Element(v)[k], c.smoothed[k]);
    }
}

// A flat grid's level faces +z everywhere; the polygon normal of a quad and
// of a triangle (its repeated corner adding nothing) alike.
TEST_F(SubDMeshTest, NormalsOfALevel)
{
    MeshSpec spec = GridSpec(3, 2, true);
    spec.polygons.push_back({0, 1, 5});
    spec.textureCorners.push_back({0, 1, 5});
    TVX_Mesh* mesh = Make(spec);
    TVX_SubDMesh base;
    ASSERT_TRUE(base.CreateFromMesh(mesh));
    TVX_SubDController uniform;
    TVX_SubDMesh level;
    ASSERT_TRUE(level.Subdivide(&base, 1000, uniform));
    for (int v = 0; v < level.GetVertexCount(); ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(level.vertexNormals.Element(v)[2], 1.0f);
    }
    for (int p = 0; p < level.GetPolygonCount(); ++p) {
        level.polygonNormals.Element(p)[2] = 0.0f;
        level.RecalculatePolyNormal(p);
        EXPECT_EQ(level.polygonNormals.Element(p)[2], 1.0f);
    }
}

// ---- Memory ------------------------------------------------------------------------------------

void* Refuse(size_t) { return nullptr; }
float fastClock = 0.0f;
float FastClock() { return fastClock += 1.0f; }

// A level whose records cannot be had is not built: a warning, false, and
// the controller hears the end of the iteration; the level below is intact.
TEST_F(SubDMeshTest, ALevelWithoutMemoryIsNotBuilt)
{
    TVX_Mesh* mesh = Make(GridSpec(4, 4, true));
    TVX_SubDMesh base;
    ASSERT_TRUE(base.CreateFromMesh(mesh));
    PartialController controller;
    TVX_SubDMesh level;
    KZMSetTimeSource(FastClock);  // the allocator's retries pass at once
    KZMSetAllocator(Refuse);
    const bool built = level.Subdivide(&base, 1000, controller);
    KZMSetAllocator(nullptr);
    KZMSetTimeSource(nullptr);
    EXPECT_FALSE(built);
    EXPECT_EQ(controller.finished, 1);
    EXPECT_TRUE(Warned("Not enough memory to build subdivision level 1"));
    EXPECT_EQ(base.GetPolygonCount(), 16);
    TVX_SubDMesh zero;
    KZMSetTimeSource(FastClock);
    KZMSetAllocator(Refuse);
    const bool made = zero.CreateFromMesh(mesh);
    KZMSetAllocator(nullptr);
    KZMSetTimeSource(nullptr);
    EXPECT_FALSE(made);
    EXPECT_TRUE(Warned("Not enough memory to build subdivision level 0"));
}

// Making a level reports progress once per 1000 polygons of the level below
// (at polygons 0, 1000, 2000, ...), past the batches the pool takes too; a
// clock that runs a second per reading lets every report through.
TEST_F(SubDMeshTest, MakingALevelReportsProgressEveryThousandPolygons)
{
    struct Row {
        int columns, rows, reports;
    };
    TVX_SubDController uniform;
    for (const Row& row : {Row{37, 27, 1}, Row{40, 25, 1}, Row{77, 13, 2}, Row{260, 260, 68}}) {
        SCOPED_TRACE(testing::Message() << row.columns * row.rows << " polygons");
        TVX_Mesh* mesh = Make(GridSpec(row.columns, row.rows, true));
        TVX_SubDMesh base;
        ASSERT_TRUE(base.CreateFromMesh(mesh));
        int reports = 0;
        OS.AssignOnDoProgress([&] { ++reports; });
        KZMSetTimeSource(FastClock);
        OS.InProgress();
        TVX_SubDMesh level;
        const bool built = level.Subdivide(&base, 100000000, uniform);
        const int during = reports;
        OS.NotInProgress();
        KZMSetTimeSource(nullptr);
        OS.AssignOnDoProgress(nullptr);
        ASSERT_TRUE(built);
        EXPECT_EQ(level.GetPolygonCount(), 4 * row.columns * row.rows);
        EXPECT_EQ(during, row.reports);
    }
}

}  // namespace subd_mesh_test
