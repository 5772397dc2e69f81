#include "scene/TVX_SymmetryCalculator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "mesh/TKZMObjReader.h"
#include "mesh/TKZMParallel.h"
#include "mesh/TKZMPolyMesh.h"
#include "mesh/TestMesh.h"
#include "scene/SymmetricMeshes.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_SceneHooks.h"

namespace {

std::vector<int32_t> Copy(const int32_t* values, int n) { return values ? std::vector<int32_t>(values, values + n) : std::vector<int32_t>{}; }

struct SideMaps {
    std::vector<int32_t> positiveVertices, negativeVertices, positivePolygons, negativePolygons;
    std::vector<uint8_t> onPlane;
    bool operator==(const SideMaps&) const = default;
};

SideMaps ReadMaps(const TKZMPolyMesh& mesh)
{
    SideMaps maps;
    maps.positiveVertices = Copy(mesh.GetPositiveVertexMap(), mesh.GetVertexCount());
    maps.negativeVertices = Copy(mesh.GetNegativeVertexMap(), mesh.GetVertexCount());
    maps.positivePolygons = Copy(mesh.GetPositivePolygonMap(), mesh.GetPolygonCount());
    maps.negativePolygons = Copy(mesh.GetNegativePolygonMap(), mesh.GetPolygonCount());
    for (int v = 0; v < mesh.GetVertexCount(); ++v)
        maps.onPlane.push_back((mesh.VertexFlags(v) & TVX_Vertex_OnSymmetryPlane) != 0);
    return maps;
}

// The twin a vertex was given: its positive-side twin, else its negative-side one.
int TwinOf(const SideMaps& maps, int v)
{
    return maps.positiveVertices[v] != v ? maps.positiveVertices[v] : maps.negativeVertices[v];
}

// For every vertex the vertex nearest to its x = 0 mirror image, by trying
// every vertex (the lowest index on equal distances); and that distance.
void BruteForceMirrorPartners(const TKZMPolyMesh& mesh, std::vector<int>& partner, std::vector<float>& distance)
{
    const int n = mesh.GetVertexCount();
    partner.assign(static_cast<size_t>(n), -1);
    distance.assign(static_cast<size_t>(n), 0.0f);
    const float* p = mesh.baseVertices.data;
    TKZMForEachRange(n, [&](int first, int end) {
        for (int v = first; v < end; ++v) {
            const float mx = -p[3 * v], my = p[3 * v + 1], mz = p[3 * v + 2];
            float best = std::numeric_limits<float>::infinity();
            int bestIndex = -1;
            for (int w = 0; w < n; ++w) {
                const float dx = p[3 * w] - mx, dy = p[3 * w + 1] - my, dz = p[3 * w + 2] - mz;
                const float d = dx * dx + dy * dy + dz * dz;
                if (d < best) {
                    best = d;
                    bestIndex = w;
                }
            }
            partner[static_cast<size_t>(v)] = bestIndex;
            distance[static_cast<size_t>(v)] = std::sqrt(best);
        }
    });
}

// Polygons by their sorted corner lists.
std::map<std::vector<int>, int> PolygonsByCorners(const TKZMPolyMesh& mesh)
{
    std::map<std::vector<int>, int> polygons;
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        std::vector<int> corners;
        for (int c = 0; c < mesh.vGetPolyN(p); ++c) corners.push_back(mesh.vGetPolyV(p, c));
        std::sort(corners.begin(), corners.end());
        polygons.emplace(corners, p);
    }
    return polygons;
}

// Checks the maps against known mirror partners: a vertex with x > 0 has its
// partner in the positive-side map, one with x < 0 in the negative-side map,
// one on the plane (its own partner) maps to itself both ways and carries the
// on-plane flag; the polygon maps name the polygon made of the partners.
void ExpectMirrorMaps(const TKZMPolyMesh& mesh, const SideMaps& maps, const std::vector<int>& partner)
{
    const int n = mesh.GetVertexCount();
    int wrong = 0;
    for (int v = 0; v < n && wrong < 10; ++v) {
        const float x = mesh.baseVertices.Element(v)[0];
        const int expectedPositive = x > 0.0f ? partner[static_cast<size_t>(v)] : v;
        const int expectedNegative = x < 0.0f ? partner[static_cast<size_t>(v)] : v;
        const bool expectedOnPlane = partner[static_cast<size_t>(v)] == v;
        if (maps.positiveVertices[static_cast<size_t>(v)] != expectedPositive ||
            maps.negativeVertices[static_cast<size_t>(v)] != expectedNegative ||
            (maps.onPlane[static_cast<size_t>(v)] != 0) != expectedOnPlane) {
            ADD_FAILURE() << "vertex " << v << " at x = " << x << ": maps " << maps.positiveVertices[static_cast<size_t>(v)]
                          << " / " << maps.negativeVertices[static_cast<size_t>(v)] << ", partner "
                          << partner[static_cast<size_t>(v)];
            ++wrong;
        }
    }
    const auto byCorners = PolygonsByCorners(mesh);
    for (int p = 0; p < mesh.GetPolygonCount() && wrong < 10; ++p) {
        std::vector<int> mirrored;
        bool positive = false, negative = false;
        for (int c = 0; c < mesh.vGetPolyN(p); ++c) {
            const int v = mesh.vGetPolyV(p, c);
            mirrored.push_back(partner[static_cast<size_t>(v)]);
            positive = positive || mesh.baseVertices.Element(v)[0] > 0.0f;
            negative = negative || mesh.baseVertices.Element(v)[0] < 0.0f;
        }
        std::sort(mirrored.begin(), mirrored.end());
        const auto found = byCorners.find(mirrored);
        ASSERT_NE(found, byCorners.end()) << "polygon " << p << " has no mirror image in the mesh";
        const int expectedPositive = positive ? found->second : p;
        const int expectedNegative = negative ? found->second : p;
        if (maps.positivePolygons[static_cast<size_t>(p)] != expectedPositive ||
            maps.negativePolygons[static_cast<size_t>(p)] != expectedNegative) {
            ADD_FAILURE() << "polygon " << p << ": maps " << maps.positivePolygons[static_cast<size_t>(p)] << " / "
                          << maps.negativePolygons[static_cast<size_t>(p)] << ", mirror image " << found->second;
            ++wrong;
        }
    }
}

std::vector<int> SpherePartners(const symmetric_meshes::SphereLayout& layout)
{
    std::vector<int> partner(static_cast<size_t>(layout.VertexCount()));
    for (int v = 0; v < layout.VertexCount(); ++v)
        partner[static_cast<size_t>(v)] = symmetric_meshes::SymmetricSpherePartner(layout, v);
    return partner;
}

}  // namespace

// ---- The base figure ------------------------------------------------------------------

// The figure of ../shared/data is mirror-symmetric across x = 0: every vertex
// must get the vertex at its mirror image (found by trying all of them) and
// every polygon the polygon of those vertices.
TEST(SymmetryCalculator, TheBaseFigurePairsEveryVertexWithItsMirrorImage)
{
    const std::string path = std::string(TARVIX_SHARED_DATA) + "/makehuman/base.obj";
    TKZMPolyMesh mesh;
    ASSERT_TRUE(LoadObjData(path.c_str(), &mesh, false, false, false, false)) << path;
    ASSERT_EQ(mesh.GetVertexCount(), 19158);
    std::vector<int> partner;
    std::vector<float> distance;
    BruteForceMirrorPartners(mesh, partner, distance);
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        ASSERT_EQ(distance[static_cast<size_t>(v)], 0.0f) << "vertex " << v << " has no exact mirror image";
        ASSERT_GT(mesh.GetVertexPolygonCount(v), 0) << "vertex " << v << " is unused";
    }

    TVX_SymmetryCalculator calculator;
    ASSERT_TRUE(calculator.Restart(&mesh, 0));
    EXPECT_TRUE(calculator.IsValid());
    EXPECT_EQ(mesh.SymmetryAxis, 0);
    ExpectMirrorMaps(mesh, ReadMaps(mesh), partner);
}

// ---- Pairing against a brute-force search -------------------------------------------------------

// The reference, written from the rules alone: a used vertex within the
// tolerance of x = 0 is its own twin; any other takes, of all used vertices
// not on its own side (those on the plane included), the one whose mirror
// image is nearest to it (the lowest index of equals), and keeps it only
// when that vertex took it too. For closed meshes whose only vertices near
// the plane lie on it.
std::vector<int> BruteForceTwins(const std::vector<float>& positions, const std::vector<bool>& used, float tolerance)
{
    const int n = static_cast<int>(positions.size() / 3);
    auto side = [&](int v) {
        const float x = positions[3 * static_cast<size_t>(v)];
        return x > tolerance ? 1 : x < -tolerance ? 2 : 12;
    };
    std::vector<int> best(static_cast<size_t>(n));
    TKZMForEachRange(n, [&](int first, int end) {
        for (int v = first; v < end; ++v) {
            best[static_cast<size_t>(v)] = v;
            if (!used[static_cast<size_t>(v)] || side(v) == 12) continue;
            const float* p = &positions[3 * static_cast<size_t>(v)];
            double nearest = std::numeric_limits<double>::infinity();
            for (int w = 0; w < n; ++w) {
                if (w == v || !used[static_cast<size_t>(w)] || side(w) == side(v)) continue;
                const float* q = &positions[3 * static_cast<size_t>(w)];
                const double dx = double(p[0]) + q[0], dy = double(p[1]) - q[1], dz = double(p[2]) - q[2];
                const double d = dx * dx + dy * dy + dz * dz;
                if (d < nearest) {
                    nearest = d;
                    best[static_cast<size_t>(v)] = w;
                }
            }
        }
    });
    std::vector<int> twins(static_cast<size_t>(n));
    for (int v = 0; v < n; ++v) {
        const int w = best[static_cast<size_t>(v)];
        twins[static_cast<size_t>(v)] = best[static_cast<size_t>(w)] == v ? w : v;
    }
    return twins;
}

struct PairingCase {
    const char* name;
    float precision;
    float nudge;        // random shift of every positive-side vertex along y, up to this many tolerances
    float moved;        // one vertex's shift along y, in tolerances
    float scale;        // or its position scaled by this (1: not scaled)
    bool patch;         // two quads far out, one on each side, each the other's nearest candidate
};

void PrintTo(const PairingCase& c, std::ostream* out) { *out << c.name; }

class SymmetryPairing : public testing::TestWithParam<PairingCase> {};

// The maps agree with the brute-force pairing on a sphere with nudged,
// moved and far-away vertices and with asymmetric parts. Nothing limits the
// distance of a twin: a vertex moved by 1000 tolerances still pairs with its
// partner, the nearest candidate there is.
TEST_P(SymmetryPairing, TwinsAreTheMutualNearestMirrorImages)
{
    const PairingCase& c = GetParam();
    TKZMPolyMesh sphere;
    const symmetric_meshes::SphereLayout layout = symmetric_meshes::BuildSymmetricSphere(sphere, 15, 24);
    std::vector<float> positions;
    std::vector<std::vector<int>> faces;
    symmetric_meshes::ExtractMesh(sphere, positions, faces);
    const float diagonal = 2.0f * std::sqrt(3.0f);  // the sphere's box, unless a vertex widens it
    const float baseTolerance = std::pow(10.0f, -c.precision) * diagonal;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (size_t v = 0; v < positions.size() / 3; ++v)
        if (positions[3 * v] > 0.1f) positions[3 * v + 1] += c.nudge * baseTolerance * unit(random);
    const int moved = layout.Ring(8, 3);
    float* p = &positions[3 * static_cast<size_t>(moved)];
    p[1] += c.moved * baseTolerance;
    for (int a = 0; a < 3; ++a) p[a] *= c.scale;
    if (c.patch) {
        // A quad at x = 2.5 .. 2.6 and one at x = -2.6 .. -2.5 lifted by 1
        // in y: neither is the other's mirror image.
        const int first = static_cast<int>(positions.size() / 3);
        positions.insert(positions.end(), {2.5f, 0.0f, 0.0f, 2.6f, 0.0f, 0.0f, 2.6f, 0.1f, 0.0f, 2.5f, 0.1f, 0.0f});
        positions.insert(positions.end(), {-2.5f, 1.0f, 0.0f, -2.5f, 1.1f, 0.0f, -2.6f, 1.1f, 0.0f, -2.6f, 1.0f, 0.0f});
        faces.push_back({first, first + 1, first + 2, first + 3});
        faces.push_back({first + 4, first + 5, first + 6, first + 7});
    }
    TKZMPolyMesh mesh;
    symmetric_meshes::BuildPolyMesh(mesh, positions, faces);
    mesh.SymmetryPrecision = c.precision;
    TVX_SymmetryCalculator calculator;
    ASSERT_TRUE(calculator.Restart(&mesh, 0));
    const SideMaps maps = ReadMaps(mesh);

    // The tolerance from the box of the used vertices, measured here.
    const int n = mesh.GetVertexCount();
    std::vector<bool> used(static_cast<size_t>(n));
    float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
    for (int v = 0; v < n; ++v) {
        used[static_cast<size_t>(v)] = mesh.GetVertexPolygonCount(v) > 0;
        for (int a = 0; a < 3 && used[static_cast<size_t>(v)]; ++a) {
            low[a] = std::min(low[a], positions[3 * static_cast<size_t>(v) + a]);
            high[a] = std::max(high[a], positions[3 * static_cast<size_t>(v) + a]);
        }
    }
    const double box = std::sqrt(double(high[0] - low[0]) * (high[0] - low[0]) + double(high[1] - low[1]) * (high[1] - low[1]) +
                                 double(high[2] - low[2]) * (high[2] - low[2]));
    const float tolerance = static_cast<float>(std::pow(10.0, -double(c.precision)) * box);
    EXPECT_FLOAT_EQ(calculator.GetTolerance(), tolerance);
    const std::vector<int> expected = BruteForceTwins(positions, used, tolerance);
    int paired = 0;
    for (int v = 0; v < n; ++v) {
        ASSERT_EQ(TwinOf(maps, v), expected[static_cast<size_t>(v)]) << "vertex " << v;
        const float x = positions[3 * static_cast<size_t>(v)];
        EXPECT_EQ(maps.onPlane[static_cast<size_t>(v)] != 0, std::fabs(x) <= tolerance) << "vertex " << v;
        paired += expected[static_cast<size_t>(v)] != v;
    }
    EXPECT_GT(paired, n / 2);  // the comparison is not between two empty maps
    if (c.moved != 0.0f) {
        EXPECT_EQ(TwinOf(maps, moved), symmetric_meshes::SymmetricSpherePartner(layout, moved));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SymmetryPairing,
    testing::Values(PairingCase{"the sphere", 6.0f, 0.0f, 0.0f, 1.0f, false},
                    PairingCase{"nudged within the tolerance", 4.0f, 0.5f, 0.0f, 1.0f, false},
                    PairingCase{"nudged by 10 tolerances", 6.0f, 0.0f, 10.0f, 1.0f, false},
                    PairingCase{"moved by 1000 tolerances", 6.0f, 0.0f, 1000.0f, 1.0f, false},
                    PairingCase{"a vertex thrown far away", 6.0f, 0.0f, 0.0f, 50.0f, false},
                    PairingCase{"an asymmetric patch pair", 6.0f, 0.0f, 0.0f, 1.0f, true},
                    PairingCase{"patches and a vertex far away", 4.0f, 0.0f, 0.0f, 150.0f, true}),
    [](const testing::TestParamInfo<PairingCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// ---- Tolerance, flat meshes, planes and open edges ---------------------------------------------

// Tolerance = 10^-precision x box diagonal; the restart clamps the mesh's
// precision into 3 .. 10.
TEST(SymmetryCalculator, ToleranceFollowsPrecisionAndDiagonal)
{
    TKZMPolyMesh mesh;
    // A quad whose box runs from (-30, -40, 0) to (30, 40, 0): diagonal 100.
    symmetric_meshes::BuildPolyMesh(mesh, {-30, -40, 0, 30, -40, 0, 30, 40, 0, -30, 40, 0}, {{0, 1, 2, 3}});
    TVX_SymmetryCalculator calculator;
    calculator.Setup(&mesh, 0, 6.0f);
    EXPECT_FLOAT_EQ(calculator.GetDiagonal(), 100.0f);
    EXPECT_FLOAT_EQ(calculator.GetTolerance(), 1e-4f);
    // The grid: 4 cells along x for the quad's 4 vertices, the second axis y
    // (extent 80; z has none).
    EXPECT_EQ(calculator.GetBinsX(), 4);
    EXPECT_EQ(calculator.GetSecondAxis(), 1);
    struct Row {
        float setting;
        float tolerance;
    };
    for (const Row row : {Row{1.0f, 1e-1f}, Row{3.0f, 1e-1f}, Row{7.0f, 1e-5f}, Row{12.0f, 1e-8f}}) {
        SCOPED_TRACE(row.setting);
        mesh.SymmetryPrecision = row.setting;
        ASSERT_TRUE(calculator.Restart(&mesh, 0));
        EXPECT_FLOAT_EQ(calculator.GetTolerance(), row.tolerance);
    }
}

// At the finest precision the tolerance is far below a float step of large
// coordinates: mirror images that differ by a step of rounding still pair.
TEST(SymmetryCalculator, MirrorImagesUpToRoundingPairAtTheFinestPrecision)
{
    TKZMPolyMesh sphere;
    const symmetric_meshes::SphereLayout layout = symmetric_meshes::BuildSymmetricSphere(sphere, 10, 16, 1000.0f);
    std::vector<float> positions;
    std::vector<std::vector<int>> faces;
    symmetric_meshes::ExtractMesh(sphere, positions, faces);
    for (size_t v = 0; v < positions.size() / 3; ++v) {
        if (positions[3 * v] <= 0.0f) continue;
        for (int a = 0; a < 3; ++a) positions[3 * v + a] = std::nextafter(positions[3 * v + a], 1e30f);
        positions[3 * v + 2] += 5000.0f;  // far from the origin, where the steps are coarse
    }
    for (size_t v = 0; v < positions.size() / 3; ++v)
        if (positions[3 * v] <= 0.0f) positions[3 * v + 2] += 5000.0f;
    TKZMPolyMesh mesh;
    symmetric_meshes::BuildPolyMesh(mesh, positions, faces);
    mesh.SymmetryPrecision = 10.0f;
    TVX_SymmetryCalculator calculator;
    ASSERT_TRUE(calculator.Restart(&mesh, 0));
    const SideMaps maps = ReadMaps(mesh);
    for (int v = 0; v < layout.VertexCount(); ++v)
        EXPECT_EQ(TwinOf(maps, v), symmetric_meshes::SymmetricSpherePartner(layout, v)) << v;
}

// A mesh lying in the plane has nothing to mirror: it completes at set-up
// and its maps stay as they were.
TEST(SymmetryCalculator, AMeshFlatOnThePlaneWritesNoMaps)
{
    TKZMPolyMesh mesh;
    symmetric_meshes::BuildPolyMesh(mesh, {0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0, 2, 1},
                                    {{0, 1, 2, 3}, {1, 4, 5, 2}});
    int32_t* positive = mesh.GetPositiveVertexMap();
    for (int v = 0; v < 6; ++v) positive[v] = 5 - v;
    TVX_SymmetryCalculator calculator;
    calculator.Setup(&mesh, 0, 6.0f);
    EXPECT_TRUE(calculator.AreCalculationsComplete());
    ASSERT_TRUE(calculator.Restart(&mesh, 0));
    EXPECT_TRUE(calculator.IsValid());
    EXPECT_EQ(Copy(mesh.GetPositiveVertexMap(), 6), (std::vector<int32_t>{5, 4, 3, 2, 1, 0}));
}

// The sphere's poles and the vertices of its meridians at x = 0 touch
// polygons of both sides: their own twins, flagged; no other vertex is.
TEST(SymmetryCalculator, VerticesSharedByBothSidesAreTheirOwnTwinsAndFlagged)
{
    TKZMPolyMesh mesh;
    const symmetric_meshes::SphereLayout layout = symmetric_meshes::BuildSymmetricSphere(mesh, 6, 8);
    for (int v = 0; v < layout.VertexCount(); ++v) mesh.vertexInfo[static_cast<size_t>(v)].flags |= TVX_Vertex_OnSymmetryPlane;
    TVX_SymmetryCalculator calculator;
    ASSERT_TRUE(calculator.Restart(&mesh, 0));
    const SideMaps maps = ReadMaps(mesh);
    ExpectMirrorMaps(mesh, maps, SpherePartners(layout));
    int flagged = 0;
    for (uint8_t on : maps.onPlane) flagged += on;
    EXPECT_EQ(flagged, 2 * layout.rings + 2);  // the poles and the two meridians at x = 0
    EXPECT_TRUE(maps.onPlane[0]);
    EXPECT_TRUE(maps.onPlane[static_cast<size_t>(layout.Bottom())]);
}

// Two quads that meet at x = 0 through separate (unwelded) vertices: those
// lie on open edges within the tolerance of the plane and are their own
// twins, although each has a candidate at distance 0 on the other side.
TEST(SymmetryCalculator, OpenEdgeVerticesOnThePlaneAreTheirOwnTwins)
{
    TKZMPolyMesh mesh;
    using symmetric_meshes::BuildPolyMesh;
    BuildPolyMesh(mesh,
                  {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0,          // positive quad, vertices 0..3
                   0, 0, 0, 0, 1, 0, -1, 1, 0, -1, 0, 0},       // negative quad, vertices 4..7
                  {{0, 1, 2, 3}, {4, 5, 6, 7}});
    TVX_SymmetryCalculator calculator;
    ASSERT_TRUE(calculator.Restart(&mesh, 0));
    const SideMaps maps = ReadMaps(mesh);
    for (int v : {0, 3, 4, 5}) {
        EXPECT_EQ(maps.positiveVertices[static_cast<size_t>(v)], v) << v;
        EXPECT_EQ(maps.negativeVertices[static_cast<size_t>(v)], v) << v;
        EXPECT_TRUE(maps.onPlane[static_cast<size_t>(v)]) << v;
    }
    EXPECT_EQ(maps.positiveVertices[1], 7);
    EXPECT_EQ(maps.positiveVertices[2], 6);
    EXPECT_EQ(maps.negativeVertices[6], 2);
    EXPECT_EQ(maps.negativeVertices[7], 1);
    // The quads share no plane vertex, so neither's corners map onto the
    // other's: each stays its own twin polygon.
    EXPECT_EQ(maps.positivePolygons, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(maps.negativePolygons, (std::vector<int32_t>{0, 1}));
}

// An open-edge vertex away from the plane with two candidates at the same
// distance from its mirror image: the one whose polygons mirror its own
// wins, although the other has the lower index (which wins a plain tie).
TEST(SymmetryCalculator, OpenEdgeVerticesWeighTheirPolygonsAverage)
{
    TKZMPolyMesh mesh;
    const float e = 0.01f;
    using symmetric_meshes::BuildPolyMesh;
    BuildPolyMesh(mesh,
                  {-1, -e, 0, -1, -1, 0, -2, -1, 0, -2, -e, 0,   // 0..3: a quad below y = 0 (the wrong one)
                   -1, e, 0, -2, e, 0, -2, 1, 0, -1, 1, 0,       // 4..7: a quad above, mirroring the positive one
                   1, 0, 0, 1, 1, 0, 2, 1, 0, 2, 0, 0},          // 8..11: the positive quad
                  {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}});
    mesh.SymmetryPrecision = 3.0f;
    TVX_SymmetryCalculator calculator;
    ASSERT_TRUE(calculator.Restart(&mesh, 0));
    const SideMaps maps = ReadMaps(mesh);
    EXPECT_EQ(maps.positiveVertices[8], 4);
    EXPECT_EQ(maps.positiveVertices[11], 5);
    EXPECT_EQ(maps.negativeVertices[4], 8);
    EXPECT_EQ(maps.negativeVertices[0], 0);
}

// ---- Polygons ---------------------------------------------------------------------------------

// A triangle whose mirrored corners form a triangle gets it as twin; one whose
// mirrored corners lie on a quad keeps itself.
TEST(SymmetryCalculator, PolygonsTwinOnlyWithAPolygonOfTheirMirroredCorners)
{
    TKZMPolyMesh mesh;
    using symmetric_meshes::BuildPolyMesh;
    BuildPolyMesh(mesh,
                  {1, 0, 0, 2, 0, 0, 1, 1, 0,          // 0..2 positive triangle
                   -1, 0, 0, -1, 1, 0, -2, 0, 0,       // 3..5 its mirror triangle
                   1, 0, 5, 2, 0, 5, 1, 1, 5,          // 6..8 positive triangle
                   -1, 0, 5, -1, 1, 5, -2, 0, 5, -3, 3, 5},  // 9..12 a quad through their mirrors
                  {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 12, 11, 10}});
    mesh.SymmetryPrecision = 3.0f;
    TVX_SymmetryCalculator calculator;
    ASSERT_TRUE(calculator.Restart(&mesh, 0));
    const SideMaps maps = ReadMaps(mesh);
    EXPECT_EQ(maps.positivePolygons, (std::vector<int32_t>{1, 1, 2, 3}));
    EXPECT_EQ(maps.negativePolygons, (std::vector<int32_t>{0, 0, 2, 3}));
    EXPECT_EQ(maps.positiveVertices[6], 9);  // the vertices themselves are paired
}

// Only mutual pairs survive, in ascending order and in place.
TEST(SymmetryCalculator, FixNonMatchingKeepsOnlyMutualPairs)
{
    struct Row {
        const char* name;
        std::vector<int> positive, negative, expectedPositive, expectedNegative;
    };
    const Row rows[] = {
        {"a mutual pair", {1, 1}, {0, 0}, {1, 1}, {0, 0}},
        {"two claim the same twin", {1, 1, 1}, {0, 0, 2}, {1, 1, 2}, {0, 0, 2}},
        {"a one-sided claim", {2, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}},
        {"later vertices see earlier fixes", {1, 1, 2, 2}, {0, 2, 2, 2}, {0, 1, 2, 3}, {0, 1, 2, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<int> positive = row.positive, negative = row.negative;
        FixNonMatchingSymmetricVertices(static_cast<int>(positive.size()), positive.data(), negative.data());
        EXPECT_EQ(positive, row.expectedPositive);
        EXPECT_EQ(negative, row.expectedNegative);
    }
}

// The average over the polygons around a vertex counts a polygon once per
// corner at the vertex; a vertex without polygons gives its own position.
TEST(SymmetryCalculator, AverageOfAttachedPolygons)
{
    TKZMPolyMesh mesh;
    symmetric_meshes::BuildPolyMesh(mesh, {0, 0, 0, 4, 0, 0, 0, 4, 0, 7, 8, 9}, {{0, 1, 2}, {0, 1, 0, 2}});
    mesh.EnsureVertexPolygons();
    float average[3];
    // Vertex 0: triangle once (corners 0, 1, 2), the quad twice (0, 1, 0, 2 each time).
    GetAverageBasePositionForAllAttachedPolygons(average, &mesh, 0);
    EXPECT_FLOAT_EQ(average[0], 12.0f / 11.0f);
    EXPECT_FLOAT_EQ(average[1], 12.0f / 11.0f);
    GetAverageBasePositionForAllAttachedPolygons(average, &mesh, 3);
    EXPECT_EQ(std::vector<float>(average, average + 3), (std::vector<float>{7, 8, 9}));
    float a[3] = {1, 2, 3}, b[3] = {4, 6, 3};
    EXPECT_FLOAT_EQ(tVec_DifferenceModulus3(a, b), 5.0f);
}

// ---- Search order ---------------------------------------------------------------------------

TEST(SymmetryCalculator, CentreFirstOrderStartsAtTheCentre)
{
    KZMList<TVX_CentreFirst_Point> list;
    CentreFirst_Init(list, 1, 1, 0);
    ASSERT_EQ(list.Count(), 9);
    EXPECT_EQ(list[0], (TVX_CentreFirst_Point{0, 0, 0}));
    for (int i = 1; i < 9; ++i) EXPECT_EQ(CentreFirst_DistanceFunction(list[i]), 1) << i;
    CentreFirst_Init(list, 2, 1, 1);
    ASSERT_EQ(list.Count(), 5 * 3 * 3);
    EXPECT_EQ(list[0], (TVX_CentreFirst_Point{0, 0, 0}));
    for (int i = 1; i < list.Count(); ++i)
        EXPECT_LE(CentreFirst_DistanceFunction(list[i - 1]), CentreFirst_DistanceFunction(list[i])) << i;
    // Equal distances keep the order of the loops (a innermost).
    EXPECT_EQ(list[1], (TVX_CentreFirst_Point{-1, -1, -1}));
    EXPECT_EQ(list[2], (TVX_CentreFirst_Point{0, -1, -1}));
}

// ---- Pre-smoothing ---------------------------------------------------------------------------

// The smoothing hook gets every vertex once with amount 0.001 and its output
// is what the search sees; without SymmetryPreSmooth it is not called. The
// mesh's own positions are never touched.
TEST(SymmetryCalculator, PreSmoothingGoesThroughTheSculptingHook)
{
    TKZMPolyMesh mesh;
    const symmetric_meshes::SphereLayout layout = symmetric_meshes::BuildSymmetricSphere(mesh, 8, 12);
    const int shifted = layout.Ring(4, 2);
    std::atomic<int> calls{0};
    std::atomic<bool> otherAmount{false};
    TVX_AssignSmoothVertex([&](TVX_MeshRoot* target, int v, float amount, const float* source, float* destination) {
        EXPECT_EQ(target, &mesh);
        ++calls;
        if (amount != 0.001f) otherAmount = true;
        for (int a = 0; a < 3; ++a) destination[3 * v + a] = source[3 * v + a] + (v == shifted && a == 1 ? 0.2f : 0.0f);
    });
    const std::vector<float> before(mesh.baseVertices.data, mesh.baseVertices.data + 3 * layout.VertexCount());

    TVX_SymmetryCalculator calculator;
    ASSERT_TRUE(calculator.Restart(&mesh, 0));
    EXPECT_EQ(calls.load(), layout.VertexCount());
    EXPECT_FALSE(otherAmount.load());
    SideMaps maps = ReadMaps(mesh);
    EXPECT_EQ(TwinOf(maps, shifted), shifted);
    const int partner = symmetric_meshes::SymmetricSpherePartner(layout, shifted);
    EXPECT_EQ(TwinOf(maps, partner), partner);
    EXPECT_EQ(std::vector<float>(mesh.baseVertices.data, mesh.baseVertices.data + before.size()), before);

    calls = 0;
    mesh.SymmetryPreSmooth = false;
    ASSERT_TRUE(calculator.Restart(&mesh, 0));
    EXPECT_EQ(calls.load(), 0);
    ExpectMirrorMaps(mesh, ReadMaps(mesh), SpherePartners(layout));
}

// ---- Lifetime ------------------------------------------------------------------------------------

// A job whose mesh changed its vertex count before the result was published
// writes nothing and is not valid.
TEST(SymmetryCalculator, AChangedVertexCountLeavesTheMapsAlone)
{
    TKZMPolyMesh mesh;
    symmetric_meshes::BuildSymmetricSphere(mesh, 6, 8);
    TVX_SymmetryCalculator calculator;
    ASSERT_TRUE(calculator.Start(&mesh, 0, 6.0f));
    calculator.WaitForCompletion();
    mesh.SetVertexCount(mesh.GetVertexCount() + 1);
    const SideMaps before = ReadMaps(mesh);
    EXPECT_TRUE(calculator.FinishWorkIfNecessary());
    EXPECT_FALSE(calculator.IsValid());
    EXPECT_TRUE(ReadMaps(mesh) == before);
}

// A lean mesh keeps no maps, but its on-plane flags are still set.
TEST(SymmetryCalculator, ALeanMeshGetsFlagsOnly)
{
    TKZMPolyMesh mesh;
    const symmetric_meshes::SphereLayout layout = symmetric_meshes::BuildSymmetricSphere(mesh, 6, 8);
    mesh.SetLeanAndMean(true);
    TVX_SymmetryCalculator calculator;
    ASSERT_TRUE(calculator.Restart(&mesh, 0));
    EXPECT_EQ(mesh.GetPositiveVertexMap(), nullptr);
    EXPECT_NE(mesh.VertexFlags(0) & TVX_Vertex_OnSymmetryPlane, 0u);
    EXPECT_NE(mesh.VertexFlags(layout.Bottom()) & TVX_Vertex_OnSymmetryPlane, 0u);
    EXPECT_EQ(mesh.VertexFlags(1) & TVX_Vertex_OnSymmetryPlane, 0u);
}

// Other axes work the same way: the sphere turned so that its mirror plane is z = 0.5.
TEST(SymmetryCalculator, AnyAxisAndPlaneOffset)
{
    TKZMPolyMesh mesh;
    const symmetric_meshes::SphereLayout layout = symmetric_meshes::BuildSymmetricSphere(mesh, 6, 12);
    for (int v = 0; v < layout.VertexCount(); ++v) {
        float* p = mesh.baseVertices.Element(v);
        std::swap(p[0], p[2]);
        p[2] += 0.5f;
    }
    mesh.AfterRawBuild();
    mesh.SymmetryOffset = 0.5f;
    TVX_SymmetryCalculator calculator;
    ASSERT_TRUE(calculator.Restart(&mesh, 2));
    EXPECT_EQ(mesh.SymmetryAxis, 2);
    const SideMaps maps = ReadMaps(mesh);
    for (int v = 0; v < layout.VertexCount(); ++v)
        EXPECT_EQ(TwinOf(maps, v), symmetric_meshes::SymmetricSpherePartner(layout, v)) << v;
}

// ---- Pools and cancellation ----------------------------------------------------------------------

// The same maps for 1, 2 and 8 worker slots, on a sphere with holes (open
// edges), nudged vertices and a patch.
TEST(SymmetryCalculator, SameMapsForAnyPoolSize)
{
    auto build = [](TKZMPolyMesh& mesh) {
        TKZMPolyMesh sphere;
        symmetric_meshes::BuildSymmetricSphere(sphere, 60, 80);
        std::vector<float> positions;
        std::vector<std::vector<int>> faces;
        symmetric_meshes::ExtractMesh(sphere, positions, faces);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> nudge(-3e-4f, 3e-4f);
        for (size_t i = 0; i < positions.size(); i += 37) positions[i] += nudge(random);
        for (size_t i = 1; i < positions.size(); i += 1501) positions[i] += 0.1f;
        std::vector<std::vector<int>> kept;
        for (size_t f = 0; f < faces.size(); ++f)
            if (f % 53 != 0) kept.push_back(faces[f]);  // holes: open edges
        symmetric_meshes::BuildPolyMesh(mesh, positions, kept);
        mesh.SymmetryPrecision = 4.0f;
    };
    SideMaps reference;
    for (int slots : {1, 2, 8}) {
        SCOPED_TRACE(slots);
        ScopedPool pool(slots);
        TKZMPolyMesh mesh;
        build(mesh);
        TVX_SymmetryCalculator calculator;
        ASSERT_TRUE(calculator.Restart(&mesh, 0));
        const SideMaps maps = ReadMaps(mesh);
        if (slots == 1) {
            reference = maps;
            int paired = 0;
            for (int v = 0; v < mesh.GetVertexCount(); ++v) paired += TwinOf(maps, v) != v;
            EXPECT_GT(paired, mesh.GetVertexCount() / 2);
            EXPECT_LT(paired, mesh.GetVertexCount());
        } else {
            EXPECT_TRUE(maps == reference);
        }
    }
}

// Cancelling mid-run on a large mesh: the job stops within a thousand
// vertices per worker of the request, publishes nothing and is not valid.
TEST(SymmetryCalculator, CancellingStopsTheSearchPromptly)
{
    TKZMPolyMesh mesh;
    symmetric_meshes::BuildSymmetricSphere(mesh, 300, 400);
    const int total = mesh.GetVertexCount();
    for (int slots : {1, 8}) {
        SCOPED_TRACE(slots);
        ScopedPool pool(slots);
        const SideMaps before = ReadMaps(mesh);
        TVX_SymmetryCalculator calculator;
        std::atomic<int64_t> cancelledAt{-1};
        calculator.SetPollObserver([&](int64_t searched) {
            int64_t expected = -1;
            if (searched >= 20000 && cancelledAt.compare_exchange_strong(expected, searched))
                calculator.CancelThread(false);
        });
        ASSERT_TRUE(calculator.Start(&mesh, 0, 6.0f));
        calculator.WaitForCompletion();
        EXPECT_FALSE(calculator.FinishWorkIfNecessary());
        ASSERT_GE(cancelledAt.load(), 20000);
        EXPECT_LE(calculator.GetSearchedVertexCount(), cancelledAt.load() + slots * 1000);
        EXPECT_LT(calculator.GetSearchedVertexCount(), total);
        EXPECT_FALSE(calculator.AreCalculationsComplete());
        EXPECT_FALSE(calculator.IsValid());
        EXPECT_TRUE(ReadMaps(mesh) == before);
    }
}

// A new start cancels the running job first; the destructor does too.
TEST(SymmetryCalculator, RestartAndDestructionCancelARunningJob)
{
    TKZMPolyMesh mesh;
    const symmetric_meshes::SphereLayout layout = symmetric_meshes::BuildSymmetricSphere(mesh, 100, 200);
    {
        TVX_SymmetryCalculator calculator;
        ASSERT_TRUE(calculator.Start(&mesh, 0, 6.0f));
        ASSERT_TRUE(calculator.Restart(&mesh, 0));
        ExpectMirrorMaps(mesh, ReadMaps(mesh), SpherePartners(layout));
        ASSERT_TRUE(calculator.Start(&mesh, 0, 6.0f));
    }  // destroyed while it may still run
    SUCCEED();
}
