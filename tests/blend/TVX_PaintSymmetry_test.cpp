// The paint application under the mesh's active symmetry maps: a mirrored
// corner takes its twin vertex's position, weight and normal, a mirrored
// polygon its twin's corner normals, and its face normal is reversed (the
// twins of its corners wind the other way round). Each is checked exactly
// against the same stroke on a copy of the plane whose negative side holds
// its twins' data and that has no symmetry maps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "blend/TVX_BlendMembers.h"
#include "core/KZMMath.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMObjReader.h"
#include "mesh/TKZMPolyMesh.h"
#include "paint/TVX_PaintApplication.h"
#include "support/TempFolder.h"
#include "SymmetricPlane.h"

namespace paint_symmetry_test {

constexpr int kQuads = 8;          // per side of the plane
constexpr int kMap = 64;           // texels per side of the layer
constexpr int kColumns = kQuads + 1;  // vertices per row

bool LoadPlane(TKZMPolyMesh& mesh)
{
    TempFolder folder;
    const std::string path = folder.Write("plane.obj", SymmetricPlaneObj(kQuads));
    return LoadObjData(path.c_str(), &mesh, false, false, false, false);
}

// Sets vertex v's normal, also in the split normals of its corners.
void SetNormal(TKZMPolyMesh& mesh, int v, TVX_Vector3 n)
{
    mesh.vertexNormals.begin_Vector_Writeable()[v] = n;
    for (int p = 0; p < mesh.GetPolygonCount(); ++p)
        for (int k = 0; k < mesh.vGetPolyN(p); ++k) {
            const int split = mesh.vGetDiscontinuousPolyVN(p, k);
            if (mesh.vGetPolyV(p, k) == v && split >= 0 && split < mesh.splitNormals.count)
                mesh.splitNormals.begin_Vector_Writeable()[split] = n;
        }
}

// Normals tilted about y by 0.3 x radians: mirror-symmetric, so the two
// sides meet a view from off the centre line at different angles.
void TiltNormals(TKZMPolyMesh& mesh)
{
    const float* p = mesh.resolvedVertices.GetData();
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        const float a = 0.3f * p[v * 3];
        SetNormal(mesh, v, {std::sin(a), 0.0f, std::cos(a)});
    }
}

// Two layers as the count of texels that differ, with the first few named
// (a plain comparison of the byte vectors prints thousands of bytes).
testing::AssertionResult SameLayer(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    if (a.size() != b.size()) return testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    int differing = 0;
    testing::AssertionResult failure = testing::AssertionFailure();
    for (size_t i = 0; i < a.size() / 3; ++i)
        if (std::memcmp(&a[i * 3], &b[i * 3], 3) != 0 && differing++ < 4)
            failure << "texel " << i % kMap << ", " << i / kMap << ": " << int(a[i * 3]) << " " << int(a[i * 3 + 1]) << " "
                    << int(a[i * 3 + 2]) << " vs " << int(b[i * 3]) << " " << int(b[i * 3 + 1]) << " " << int(b[i * 3 + 2])
                    << "; ";
    if (differing == 0) return testing::AssertionSuccess();
    return failure << differing << " texels differ";
}

class PaintSymmetry : public testing::Test {
protected:
    void SetUp() override
    {
        CreateDivideBy255Table();
        KZMMath_InitializeLookupTables();
        TVX_InstallBlendMembers();
        for (TKZMPolyMesh* m : {&mesh, &twinned}) {
            ASSERT_TRUE(LoadPlane(*m));
            ASSERT_GT(m->vertexNormals.count, 0);
            TiltNormals(*m);
        }
        for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
            all.push_back(p);
            (p % kQuads < kQuads / 2 ? left : right).push_back(p);
        }
        // The reference: every vertex holds its twin's position and normal.
        for (int v = 0; v < twinned.GetVertexCount(); ++v) {
            const int t = maps.vertices[static_cast<size_t>(v)];
            std::memcpy(twinned.resolvedVertices.GetData() + v * 3, mesh.resolvedVertices.GetData() + t * 3, 3 * sizeof(float));
            SetNormal(twinned, v, mesh.vertexNormals.begin_Vector()[t]);
        }
    }
    void TearDown() override
    {
        mesh.activeVertexMap = mesh.activePolygonMap = nullptr;
    }
    void UseMaps(bool vertices, bool polygons)
    {
        mesh.activeVertexMap = vertices ? maps.vertices.data() : nullptr;
        mesh.activePolygonMap = polygons ? maps.polygons.data() : nullptr;
    }

    // A stroke over the whole plane (identity view) with a uniform overlay.
    TVX_PaintStroke Stroke()
    {
        TVX_PaintStroke stroke;
        stroke.overlay = uniform.data();
        stroke.overlayWidth = stroke.overlayHeight = 64;
        stroke.color[0] = 0.9f;
        stroke.color[1] = 0.3f;
        stroke.color[2] = 0.1f;
        stroke.color[3] = 0.9f;
        stroke.threadCount = 3;
        return stroke;
    }
    // The layer after the stroke, from the same start every time.
    static std::vector<unsigned char> Paint(TKZMPolyMesh& m, const std::vector<int>& polygons, const TVX_PaintStroke& stroke)
    {
        TKZMMaterialMapSource map;
        map.SetDimensions(kMap, kMap, 3);
        for (int i = 0; i < kMap * kMap * 3; ++i) map.GetPixels()[i] = static_cast<unsigned char>(40 + i % 7);
        TVX_ApplyPaintToLayer(&m, polygons, {&map, nullptr}, stroke, nullptr);
        return {map.GetPixels(), map.GetPixels() + kMap * kMap * 3};
    }
    static void ViewFromX(TVX_PaintStroke& stroke, double degrees)
    {
        const double a = degrees * 3.14159265358979323846 / 180.0;
        stroke.viewDirection[0] = static_cast<float>(std::sin(a));
        stroke.viewDirection[1] = 0.0f;
        stroke.viewDirection[2] = static_cast<float>(std::cos(a));
    }

    TKZMPolyMesh mesh, twinned;
    SymmetricPlaneMaps maps{kQuads};
    std::vector<int> all, left, right;
    std::vector<unsigned char> uniform = std::vector<unsigned char>(64 * 64, 200);
};

// The back-face test of a mirrored polygon: its twins' positions wind the
// other way round, so it is turned away by the reversed normal. With both
// maps the negative side paints as with no test at all; with the vertex map
// alone (no polygon known to be mirrored) it faces away and paints nothing.
TEST_F(PaintSymmetry, MirroredPolygonsFaceNormalIsReversed)
{
    TVX_PaintStroke off = Stroke(), backFace = Stroke();
    backFace.facing = TVX_PaintStroke::Facing::BackFace;
    UseMaps(true, true);
    const std::vector<unsigned char> everything = Paint(mesh, all, off);
    EXPECT_TRUE(SameLayer(Paint(mesh, all, backFace), everything));
    UseMaps(true, false);
    const std::vector<unsigned char> rightOnly = Paint(mesh, right, off);
    EXPECT_TRUE(SameLayer(Paint(mesh, all, backFace), rightOnly));
    EXPECT_FALSE(SameLayer(rightOnly, everything));
    // Seen from behind, the mirrored side is turned away like the other.
    UseMaps(true, true);
    ViewFromX(backFace, 180.0);
    EXPECT_TRUE(SameLayer(Paint(mesh, all, backFace), Paint(mesh, {}, off)));
}

// The fades of a mirrored corner use its twin polygon's normal at the twin
// vertex: the plane with its twins' normals in place and no maps paints the
// same bytes, which differ from what its own normals give.
TEST_F(PaintSymmetry, MirroredCornersFadeByTheirTwinsNormals)
{
    struct Case {
        const char* name;
        bool angleFade;
        TVX_PaintStroke::Facing facing;
        double degrees;  // view from +z towards +x
    } cases[] = {{"angle fade", true, TVX_PaintStroke::Facing::Off, 50.0},
                 {"per-pixel fade", false, TVX_PaintStroke::Facing::Fade, 89.3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVX_PaintStroke stroke = Stroke();
        stroke.angleFade = c.angleFade;
        stroke.facing = c.facing;
        ViewFromX(stroke, c.degrees);
        UseMaps(false, false);
        const std::vector<unsigned char> own = Paint(mesh, all, stroke);
        UseMaps(true, true);
        const std::vector<unsigned char> mirrored = Paint(mesh, all, stroke);
        EXPECT_TRUE(SameLayer(mirrored, Paint(twinned, all, stroke)));
        EXPECT_FALSE(SameLayer(mirrored, own));
        // The positive side maps to itself and keeps its bytes.
        const std::vector<unsigned char> rightMirrored = Paint(mesh, right, stroke);
        UseMaps(false, false);
        EXPECT_TRUE(SameLayer(rightMirrored, Paint(mesh, right, stroke)));
    }
}

// A mirrored corner reads the overlay where its twin lies and takes its
// twin's weight: a stroke on the positive side only, with weights that are
// not symmetric, paints the negative side as the plane with its twins'
// positions and weights in place does, on 1 and 8 threads; without the maps
// the negative side stays as it was.
TEST_F(PaintSymmetry, MirroredCornersTakeTheirTwinsPositionsAndWeights)
{
    // A disc on the positive side (x > 0 is overlay column 32 up).
    std::vector<unsigned char> disc(64 * 64, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float q = (std::pow(x + 0.5f - 48.0f, 2.0f) + std::pow(y + 0.5f - 30.0f, 2.0f)) / (12.0f * 12.0f);
            if (q < 1.0f) disc[static_cast<size_t>(y) * 64 + x] = static_cast<unsigned char>(250.0f * (1.0f - q));
        }
    std::vector<float> weights(static_cast<size_t>(mesh.GetVertexCount())), twinWeights(weights.size());
    for (size_t v = 0; v < weights.size(); ++v) weights[v] = 0.3f + 0.7f * static_cast<float>((v * 7) % 11) / 10.0f;
    for (size_t v = 0; v < weights.size(); ++v) twinWeights[v] = weights[static_cast<size_t>(maps.vertices[v])];
    TVX_PaintStroke stroke = Stroke();
    stroke.overlay = disc.data();
    stroke.vertexStrength = weights.data();
    stroke.angleFade = true;
    ViewFromX(stroke, 30.0);
    TVX_PaintStroke reference = stroke;
    reference.vertexStrength = twinWeights.data();
    const std::vector<unsigned char> expected = Paint(twinned, all, reference);
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        stroke.threadCount = reference.threadCount = threads;
        UseMaps(true, true);
        const std::vector<unsigned char> mirrored = Paint(mesh, all, stroke);
        EXPECT_TRUE(SameLayer(mirrored, expected));
        UseMaps(false, false);
        const std::vector<unsigned char> plain = Paint(mesh, all, stroke);
        EXPECT_FALSE(SameLayer(mirrored, plain));
        // Without the maps only the positive side (u > 0.5) is painted; with
        // them the negative side too.
        const std::vector<unsigned char> unpainted = Paint(mesh, {}, stroke);
        int changed[2][2] = {};  // [with maps][side]
        for (int y = 0; y < kMap; ++y)
            for (int x = 0; x < kMap; ++x) {
                const size_t i = (static_cast<size_t>(y) * kMap + x) * 3;
                changed[0][x >= kMap / 2] += std::memcmp(&plain[i], &unpainted[i], 3) != 0;
                changed[1][x >= kMap / 2] += std::memcmp(&mirrored[i], &unpainted[i], 3) != 0;
            }
        EXPECT_EQ(changed[0][0], 0);
        EXPECT_GT(changed[0][1], 100);
        EXPECT_GT(changed[1][0], 100);
        EXPECT_EQ(changed[1][1], changed[0][1]);
    }
}

}  // namespace paint_symmetry_test
