#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMObjReader.h"
#include "transfer/TVX_AutoUVMap.h"
#include "transfer/TransferFixtures.h"

namespace {

using AutoUVMap = TransferTest;

struct SettingsGuard {
    ~SettingsGuard()
    {
        QualityForUVMap = 0.8f;
        SelectionMagnifierForUVMap = 1.0f;
        MinimumWidthForAutoUVMap = 1024;
        MinimumHeightForAutoUVMap = 1024;
    }
};

void ExpectVector(const TVX_Vector3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

// The charts of a whole mesh, every polygon taking part.
void Chop(TVX_PolyChopper& chopper, TVX_Mesh& mesh)
{
    chopper.Init();
    chopper.AssignMesh(&mesh);
    std::fill(chopper.Participation().begin(), chopper.Participation().end(), uint8_t{1});
    chopper.Execute();
}

std::vector<int> Polygons(const TVX_AutoMapNode& chart)
{
    std::vector<int> list;
    for (int i = 0; i < chart.polygons.Count(); ++i) list.push_back(chart.polygons[i]);
    return list;
}

// Charts and projection frames at quality 0.8 (cut-off 0.68). Cube: the
// neighbours of every face are at 90 degrees, so each face is a chart with an
// axis frame. Cylinder of 8 sides: neighbours at 45 degrees pass, the caps
// fail, so a ring stops after its first step. Plane with a hole: one chart.
TEST_F(AutoUVMap, ChartsAndProjectionFramesOfTheFixtures)
{
    struct Frame {
        std::vector<int> polygons;
        TVX_Vector3 normal, u, v;
    };
    const float h = std::sqrt(0.5f), c = std::cos(float(M_PI) / 8), s = std::sin(float(M_PI) / 8);
    struct Case {
        const char* name;
        std::string obj;
        std::vector<Frame> frames;
    } cases[] = {
        {"cube", CubeObj(),
         {{{0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
          {{1}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
          {{2}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
          {{3}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
          {{4}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
          {{5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
        {"cylinder", CylinderObj(),
         {{{0, 1, 7}, {c, s, 0}, {-s, c, 0}, {0, 0, 1}},
          {{2, 3}, {-h, h, 0}, {0, 0, 1}, {h, h, 0}},
          {{4, 5}, {-h, -h, 0}, {0, 0, 1}, {-h, h, 0}},
          {{6}, {s, -c, 0}, {0, 0, 1}, {-c, -s, 0}},
          {{8}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
          {{9}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}}}},
        {"plane with a hole", PlaneWithHoleObj(),
         {{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TVX_Mesh mesh(nullptr);
        LoadObjText(mesh, test.obj);
        TVX_PolyChopper chopper;
        Chop(chopper, mesh);
        ASSERT_EQ(chopper.ChartCount(), int(test.frames.size()));
        for (int k = 0; k < chopper.ChartCount(); ++k) {
            SCOPED_TRACE(k);
            TVX_AutoMapNode& chart = *chopper.Chart(k);
            EXPECT_EQ(Polygons(chart), test.frames[size_t(k)].polygons);
            EXPECT_EQ(chopper.GetNodeFromPolygonIndex(test.frames[size_t(k)].polygons[0]), &chart);
            TVX_AutoMapFrameAndAngle(mesh, chart);
            const Frame& f = test.frames[size_t(k)];
            ExpectVector(chart.planeNormal, f.normal.x, f.normal.y, f.normal.z);
            ExpectVector(chart.uAxis, f.u.x, f.u.y, f.u.z);
            ExpectVector(chart.vAxis, f.v.x, f.v.y, f.v.z);
            EXPECT_EQ(chart.scale, 1.0f);
        }
        EXPECT_EQ(chopper.GetNodeIndexFromPolygonIndex(-1), -1);
        EXPECT_EQ(chopper.GetNodeIndexFromPolygonIndex(mesh.GetPolygonCount()), -1);
    }
}

// A 2 x 1 rectangle turned by 30 degrees about z: of the 24 steps of 3.75
// degrees, step 8 lines it up with the axes and gives the smallest box.
TEST_F(AutoUVMap, AngleSearchTurnsARectangleBackToTheAxes)
{
    const double a = M_PI / 6;
    auto vertex = [&](double x, double y) {
        char line[128];
        std::snprintf(line, sizeof line, "v %.9f %.9f 0\n", x * std::cos(a) - y * std::sin(a),
                      x * std::sin(a) + y * std::cos(a));
        return std::string(line);
    };
    TVX_Mesh mesh(nullptr);
    LoadObjText(mesh, vertex(0, 0) + vertex(2, 0) + vertex(2, 1) + vertex(0, 1) + "f 1 2 3 4\n");
    TVX_PolyChopper chopper;
    Chop(chopper, mesh);
    ASSERT_EQ(chopper.ChartCount(), 1);
    TVX_AutoMapFrameAndAngle(mesh, *chopper.Chart(0));
    EXPECT_EQ(chopper.Chart(0)->angle, static_cast<float>(8 * (M_PI / 2.0) / 24));
}

// The projection of a vertex: onto the plane, then by the row-major matrix and the scale.
TEST_F(AutoUVMap, PlanarProjectionOfOneVertex)
{
    TVX_Mesh mesh(nullptr);
    LoadObjText(mesh, "v 1 2 3\nv 0 0 0\nv 1 0 0\nf 1 2 3\n");
    const float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    TVX_Vector3 out;
    TransformPointIntoPlanarProjection(out, &mesh, 0, {0, 0, 5}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, m, 2.0f);
    // p' = (1, 2, 5): a = 1, b = 2; x = (a*0 + b*-1 + 10) * 2, y = (a*1 + 0 + 20) * 2, z = 30 * 2.
    ExpectVector(out, 16, 42, 60);
}

// Quality maps linearly onto both cut-offs, unclamped.
TEST_F(AutoUVMap, QualitySetsTheCutOffs)
{
    TVX_PolyChopper chopper;
    for (auto [q, a, b] : {std::array<float, 3>{0, 0.2f, 0.1f}, {1, 0.8f, 0.9f}, {0.8f, 0.68f, 0.74f}}) {
        SCOPED_TRACE(q);
        chopper.SetQuality(q);
        EXPECT_FLOAT_EQ(AutoUV_CutoffCosThetaA, a);
        EXPECT_FLOAT_EQ(AutoUV_CutoffCosThetaB, b);
    }
    chopper.Init();
    EXPECT_FLOAT_EQ(AutoUV_CutoffCosThetaA, 0.68f);
}

// Whole mappings of the fixtures: every polygon mapped inside the square
// minus the margin, no texel of two charts, seams only between charts
// (corners of one chart that share a vertex share a texture vertex).
TEST_F(AutoUVMap, FixturesMapInsideTheMarginWithoutOverlap)
{
    SettingsGuard guard;
    struct Case {
        const char* name;
        std::string obj;
        int charts;
        int textureVertices;
    } cases[] = {
        {"quad", "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\nf 1 2 3 4\n", 1, 4},
        {"cube", CubeObj(), 6, 24},
        {"cylinder", CylinderObj(), 6, 8 + 6 + 6 + 4 + 8 + 8},
        {"plane with a hole", PlaneWithHoleObj(), 1, 24},
    };
    const float m = 3.0f / 1024.0f;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TVX_Mesh mesh(nullptr);
        LoadObjText(mesh, test.obj);
        SelectAll(mesh);
        ASSERT_EQ(TestAutoUVMap(&mesh), TVX_AutoUVResult::Mapped);
        EXPECT_EQ(mesh.GetTVertexCount(), test.textureVertices);
        const UVLayoutReport report = CheckUVLayout(mesh, 1024);
        EXPECT_EQ(report.charts, test.charts);
        EXPECT_EQ(report.overlaps, 0);
        EXPECT_FLOAT_EQ(report.minimum[0], m);
        EXPECT_FLOAT_EQ(report.minimum[1], m);
        EXPECT_FLOAT_EQ(report.maximum[0], 1.0f - m);
        EXPECT_FLOAT_EQ(report.maximum[1], 1.0f - m);
        for (int p = 0; p < mesh.GetPolygonCount(); ++p)
            for (int c = 0; c < mesh.vGetPolyN(p); ++c) ASSERT_GE(mesh.vGetPolyVT(p, c), 0);
        EXPECT_TRUE(mesh.GetMaterial(0)->flagByte);
    }
}

// Texture coordinates of every corner, in polygon and corner order.
std::vector<std::array<float, 2>> CornerUVs(const TVX_Mesh& mesh)
{
    std::vector<std::array<float, 2>> uvs;
    for (int p = 0; p < mesh.GetPolygonCount(); ++p)
        for (int c = 0; c < mesh.vGetPolyN(p); ++c) {
            const float* uv = mesh.textureVertices.Element(mesh.vGetPolyVT(p, c));
            uvs.push_back({uv[0], uv[1]});
        }
    return uvs;
}

// Eight vertices and texture vertices for three quads in a row, and the faces.
std::string ThreeQuads(const char* faces)
{
    std::string text = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\nv 3 0 0\nv 3 1 0\n"
    "vt 0.1 0.1\nvt 0.2 0.1\nvt 0.2 0.2\nvt 0.1 0.2\nvt 0.3 0.1\nvt 0.3 0.2\nvt 0.4 0.1\nvt 0.4 0.2\n";
    return text.append(faces);
}

// A material used by a selected and an unselected polygon is left out: the
// warning names the object, the count and the material, the polygon keeps
// its coordinates and the material gets no maps. Polygons without a material
// (faces before the first "usemtl") share a mark of their own the same way
// and never index the material list.
TEST_F(AutoUVMap, PolygonsSharingAMaterialWithUnselectedOnesAreLeftOut)
{
    struct Case {
        const char* name;
        std::string faces;
        std::string warning;
        bool aMarked;
    } cases[] = {
        {"shared material", "usemtl A\nf 1/1 2/2 3/3 4/4\nf 2/2 5/5 6/6 3/3\nusemtl B\nf 5/5 7/7 8/8 6/6\n",
         "In the object \"\", 1 polygons have been omitted since they share the same materials as locked, hidden "
         "or unselected polygons. The affected materials are...\n-A",
         false},
        {"no material", "f 1/1 2/2 3/3 4/4\nf 2/2 5/5 6/6 3/3\nusemtl B\nf 5/5 7/7 8/8 6/6\n",
         "In the object \"\", 1 polygons have been omitted since they share the same materials as locked, hidden "
         "or unselected polygons. The affected materials are...\n-",
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        warnings.clear();
        TVX_Mesh mesh(nullptr);
        LoadObjText(mesh, ThreeQuads(test.faces.c_str()));
        const int b = mesh.FindMaterialIndex("B");
        ASSERT_GE(b, 0);
        mesh.SetPSelect(0, 1.0f);
        mesh.SetPSelect(2, 1.0f);
        mesh.OnSelectionChanged();
        const auto before = CornerUVs(mesh);
        ASSERT_EQ(TestAutoUVMap(&mesh), TVX_AutoUVResult::Mapped);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], test.warning);
        const auto after = CornerUVs(mesh);
        for (int k = 0; k < 8; ++k) EXPECT_EQ(after[size_t(k)], before[size_t(k)]) << k;  // quads 0 and 1 kept
        for (int k = 8; k < 12; ++k) EXPECT_NE(after[size_t(k)], before[size_t(k)]) << k;  // quad 2 mapped
        EXPECT_TRUE(mesh.GetMaterial(b)->flagByte);
        const int a = mesh.FindMaterialIndex("A");
        if (a >= 0) {
            EXPECT_EQ(mesh.GetMaterial(a)->flagByte, test.aMarked);
        }
    }
}

// Nothing selected, or everything selected hidden: no coordinate changes
// and no material is marked.
TEST_F(AutoUVMap, NothingToMapChangesNothing)
{
    TVX_Mesh mesh(nullptr);
    LoadObjText(mesh, ThreeQuads("f 1/1 2/2 3/3 4/4\nf 2/2 5/5 6/6 3/3\n"));
    const auto before = CornerUVs(mesh);
    mesh.GetMaterial(0)->flagByte = true;
    EXPECT_EQ(TestAutoUVMap(&mesh), TVX_AutoUVResult::NothingMapped);
    SelectAll(mesh);
    for (int p = 0; p < 2; ++p) mesh.polygonFlags[size_t(p)] |= TKZMPolygon_Hidden;
    EXPECT_EQ(TestAutoUVMap(&mesh), TVX_AutoUVResult::NothingMapped);
    EXPECT_EQ(CornerUVs(mesh), before);
    EXPECT_FALSE(mesh.GetMaterial(0)->flagByte);
    EXPECT_TRUE(warnings.empty());
}

// When the charts cannot be packed (here margins of 1.5 on a 2 x 2 map leave
// no room), the old coordinates stay, the user is told, and
// no material is marked for maps.
TEST_F(AutoUVMap, PackingThatFailsKeepsTheOldCoordinatesAndWarns)
{
    SettingsGuard guard;
    TVX_Mesh mesh(nullptr);
    LoadObjText(mesh, ThreeQuads("f 1/1 2/2 3/3 4/4\nf 2/2 5/5 6/6 3/3\nf 5/5 7/7 8/8 6/6\n"));
    for (int v = 0; v < 2; ++v) mesh.baseVertices.Element(v)[2] = 1.0f;  // quad 0 stands upright: two charts
    mesh.CopyBaseVerticesToResolvedVertices();
    mesh.RecalculateNormals(false);
    SelectAll(mesh);
    const auto before = CornerUVs(mesh);
    const int textureVertices = mesh.GetTVertexCount();
    MinimumWidthForAutoUVMap = MinimumHeightForAutoUVMap = 2;
    EXPECT_EQ(TestAutoUVMap(&mesh), TVX_AutoUVResult::PackingFailed);
    EXPECT_EQ(CornerUVs(mesh), before);
    EXPECT_EQ(mesh.GetTVertexCount(), textureVertices);
    EXPECT_FALSE(mesh.GetMaterial(0)->flagByte);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "The charts of \"\" do not fit into a 2 x 2 map with their margins: its texture "
                           "coordinates were kept.");
}

// A map size of 0 texels or fewer (a width of -5 set by hand, or replayed)
// gives a margin of 0, below 0 or beyond any number: the layout would spill
// out of the square and over itself. The mapping refuses it before anything
// changes: no coordinate moves, no material is marked, the caller's
// before-change step is never called.
TEST_F(AutoUVMap, MapSizesThatLeaveNoMarginAreRefused)
{
    SettingsGuard guard;
    const int sizes[][2] = {{-5, 1024}, {0, 1024}, {1024, -5}, {1024, 0}, {-5, -5}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        warnings.clear();
        TVX_Mesh mesh(nullptr);
        LoadObjText(mesh, ThreeQuads("usemtl A\nf 1/1 2/2 3/3 4/4\nf 2/2 5/5 6/6 3/3\nf 5/5 7/7 8/8 6/6\n"));
        SelectAll(mesh);
        const auto before = CornerUVs(mesh);
        const int textureVertices = mesh.GetTVertexCount();
        mesh.GetMaterial(0)->flagByte = true;
        MinimumWidthForAutoUVMap = size[0];
        MinimumHeightForAutoUVMap = size[1];
        int changes = 0;
        EXPECT_EQ(TestAutoUVMap(&mesh, [&] { ++changes; }), TVX_AutoUVResult::Refused);
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(CornerUVs(mesh), before);
        EXPECT_EQ(mesh.GetTVertexCount(), textureVertices);
        EXPECT_FALSE(mesh.GetMaterial(0)->flagByte);
        EXPECT_EQ(warnings, std::vector<std::string>{"\"\" was not UV-mapped: a " + std::to_string(size[0]) + " x " +
                                                     std::to_string(size[1]) +
                                                     " map leaves no margin around the charts."});
    }
    // The smallest map that has texels still maps, inside the square.
    TVX_Mesh mesh(nullptr);
    LoadObjText(mesh, ThreeQuads("usemtl A\nf 1/1 2/2 3/3 4/4\n"));
    SelectAll(mesh);
    MinimumWidthForAutoUVMap = MinimumHeightForAutoUVMap = 8;
    ASSERT_EQ(TestAutoUVMap(&mesh), TVX_AutoUVResult::Mapped);
    for (const auto& uv : CornerUVs(mesh))
        for (float x : uv) EXPECT_TRUE(x >= 3.0f / 8.0f && x <= 5.0f / 8.0f) << x;
}

// The real figure, all polygons selected at the default quality: every
// texture vertex inside the square minus the margin, no texel of a
// 1024 x 1024 map under two charts.
TEST_F(AutoUVMap, WholeFigureMapsWithoutOverlap)
{
    TVX_Mesh mesh(nullptr);
    ASSERT_TRUE(LoadObjData(TARVIX_SHARED_DATA "/makehuman/base.obj", &mesh, false, false, false, false));
    SelectAll(mesh);
    ASSERT_EQ(TestAutoUVMap(&mesh), TVX_AutoUVResult::Mapped);
    const float m = 3.0f / 1024.0f;
    for (int t = 0; t < mesh.GetTVertexCount(); ++t)
        for (int a = 0; a < 2; ++a) {
            const float x = mesh.textureVertices.Element(t)[a];
            ASSERT_TRUE(x >= m && x <= 1.0f - m) << t << " " << x;
        }
    const UVLayoutReport report = CheckUVLayout(mesh, 1024);
    EXPECT_EQ(report.overlaps, 0);
    std::printf("base.obj: %d charts, %.1f %% of the square covered, %d texture vertices\n", report.charts,
                100.0 * report.coverage, mesh.GetTVertexCount());
}

}  // namespace
