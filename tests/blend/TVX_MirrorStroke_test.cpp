// A mirrored stroke on a mirror-symmetric figure gives a mirror-symmetric
// layer: the plane, its UV layout and its triangulation are symmetric about
// x = 0 (u = 0.5), the overlay is symmetric about the viewport's centre
// line (or lies on one side, with the plane's symmetry maps active), so
// every texel must equal its mirror texel, in colour and mask.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/undo/TVX_Undo.h"
#include "blend/TVX_BlendMembers.h"
#include "core/KZMMath.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMObjReader.h"
#include "mesh/TKZMPolyMesh.h"
#include "paint/TVX_PaintApplication.h"
#include "support/TempFolder.h"
#include "SymmetricPlane.h"

namespace {

std::vector<int> AllPolygons(const TVX_MeshRoot& mesh)
{
    std::vector<int> all(static_cast<size_t>(mesh.GetPolygonCount()));
    for (int i = 0; i < mesh.GetPolygonCount(); ++i) all[static_cast<size_t>(i)] = i;
    return all;
}

// The rasterizer samples texel x at u = x / M, so the mirror of texel x
// about u = 0.5 is texel M - x. Where a texel's sample falls within a hair
// of an overlay pixel's edge, the nearest pixel and its mirror's can differ
// by float rounding (or by the edge rule itself, when it lies exactly on
// one); those texels are exempt. The overlay position of texel (x, y) is the
// plane's affine map: island 0 (u < 0.5) spans x = -1..0, island 1 0..1.
bool NearAPixelEdge(int x, int y, int M, int W, int H)
{
    const double u = static_cast<double>(x) / M, v = static_cast<double>(y) / M;
    const double sx = u < 0.5 ? -1.0 + (u - 0.05) / 0.4 : (u - 0.55) / 0.4;
    const double sy = -1.0 + 2.0 * (v - 0.05) / 0.9;
    const double px = (sx + 1.0) * 0.5 * W, py = (sy + 1.0) * 0.5 * H;
    const auto near = [](double p) { return std::fabs(p - std::round(p)) < 2e-3; };
    return near(px) || near(py);
}

class MirrorStroke : public testing::Test {
protected:
    void SetUp() override
    {
        CreateDivideBy255Table();
        KZMMath_InitializeLookupTables();
        TVX_InstallBlendMembers();
        TempFolder folder;
        const std::string path = folder.Write("plane.obj", SymmetricPlaneObj(8));
        ASSERT_TRUE(LoadObjData(path.c_str(), &mesh, false, false, false, false));
    }

    TKZMPolyMesh mesh;
};

// Soft discs off the centre line on the left, made symmetric the way mirror
// painting does it (each pixel pair keeps the larger value); `rightOnly`
// then clears the left half, for a stroke that the symmetry maps mirror.
std::vector<unsigned char> MirroredOverlay(int w, int h, bool rightOnly = false)
{
    std::vector<unsigned char> overlay(static_cast<size_t>(w) * h, 0);
    const float discs[3][3] = {{0.3f, 0.4f, 0.12f}, {0.42f, 0.62f, 0.2f}, {0.1f, 0.3f, 0.08f}};  // x, y, r (fractions)
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (const auto& d : discs) {
                const float dx = (x + 0.5f) / w - d[0], dy = (y + 0.5f) / h - d[1];
                const float q = (dx * dx + dy * dy) / (d[2] * d[2]);
                if (q < 1.0f) {
                    unsigned char& o = overlay[static_cast<size_t>(y) * w + x];
                    o = std::max(o, static_cast<unsigned char>(255.0f * (1.0f - q)));
                }
            }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) {
            unsigned char& a = overlay[static_cast<size_t>(y) * w + x];
            unsigned char& b = overlay[static_cast<size_t>(y) * w + (w - 1 - x)];
            a = b = std::max(a, b);
            if (rightOnly) a = 0;
        }
    return overlay;
}

// The layer and mask after the stroke equal their mirror images, for the
// blends that paint colour and the one that paints the mask, on 1 and 8
// threads, and the stroke reaches both halves.
TEST_F(MirrorStroke, MirroredStrokeGivesASymmetricLayer)
{
    const int W = 150, H = 120, M = 128;
    const std::vector<unsigned char> overlays[2] = {MirroredOverlay(W, H), MirroredOverlay(W, H, true)};
    // Symmetry on: the stroke on the right half only, the negative side's
    // vertices and quads mapped to their twins.
    SymmetricPlaneMaps maps(8);
    struct Case {
        int blend;
        int threads;
        bool symmetry;
    };
    const Case cases[] = {{TVX_BLEND_REPLACE, 1, false}, {TVX_BLEND_REPLACE, 8, false}, {TVX_BLEND_ERASE, 8, false},
                          {TVX_BLEND_REPLACE, 1, true},  {TVX_BLEND_REPLACE, 8, true},  {TVX_BLEND_ERASE, 8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "blend " << c.blend << ", " << c.threads << " threads"
                                        << (c.symmetry ? ", symmetry maps" : ", mirrored overlay"));
        const std::vector<unsigned char>& overlay = overlays[c.symmetry];
        mesh.activeVertexMap = c.symmetry ? maps.vertices.data() : nullptr;
        mesh.activePolygonMap = c.symmetry ? maps.polygons.data() : nullptr;
        TKZMMaterialMapSource map;
        map.SetDimensions(M, M, 3);
        // A starting layer and mask symmetric about u = 0.5.
        for (int y = 0; y < M; ++y)
            for (int x = 0; x < M; ++x) {
                const int k = std::abs(x - M / 2);
                for (int ch = 0; ch < 3; ++ch)
                    map.GetPixels()[(static_cast<size_t>(y) * M + x) * 3 + ch] = static_cast<unsigned char>(k * 3 + y + ch * 40);
            }
        map.GetAlphaMask().SetDimensions(M, M, 1);
        for (int y = 0; y < M; ++y)
            for (int x = 0; x < M; ++x)
                map.GetAlphaMaskPixels()[static_cast<size_t>(y) * M + x] = static_cast<unsigned char>(200 + std::abs(x - M / 2) % 50);
        const std::vector<unsigned char> beforeMask(map.GetAlphaMaskPixels(), map.GetAlphaMaskPixels() + M * M);
        const std::vector<unsigned char> before(map.GetPixels(), map.GetPixels() + M * M * 3);

        TVX_PaintStroke stroke;
        stroke.overlay = overlay.data();
        stroke.overlayWidth = W;
        stroke.overlayHeight = H;
        stroke.color[0] = 0.8f;  // x 255: 204, 153, 51, whole bytes
        stroke.color[1] = 0.6f;
        stroke.color[2] = 0.2f;
        stroke.color[3] = 0.8f;
        stroke.blendType = c.blend;
        stroke.threadCount = c.threads;
        TVX_Undo_Node_Paint undo;
        const TVX_PaintResult result = TVX_ApplyPaintToLayer(&mesh, AllPolygons(mesh), {&map, nullptr}, stroke, &undo);
        ASSERT_EQ(result.status, TVX_PaintStatus::Painted);

        const unsigned char* p = map.GetPixels();
        const unsigned char* m = map.GetAlphaMaskPixels();
        int asymmetric = 0, ties = 0, pairs = 0, changedLeft = 0, changedRight = 0;
        for (int y = 0; y < M; ++y)
            for (int x = 1; x < M / 2; ++x) {
                const size_t i = static_cast<size_t>(y) * M + x, j = static_cast<size_t>(y) * M + (M - x);
                const bool changed[2] = {std::memcmp(p + i * 3, &before[i * 3], 3) != 0 || m[i] != beforeMask[i],
                                         std::memcmp(p + j * 3, &before[j * 3], 3) != 0 || m[j] != beforeMask[j]};
                changedLeft += changed[0];
                changedRight += changed[1];
                if (!changed[0] && !changed[1]) continue;
                ++pairs;
                if (NearAPixelEdge(x, y, M, W, H)) {
                    ++ties;
                    continue;
                }
                if (std::memcmp(p + i * 3, p + j * 3, 3) != 0 || m[i] != m[j])
                    if (asymmetric++ < 5)
                        ADD_FAILURE() << "texel " << x << ", " << y << ": " << int(p[i * 3]) << "/" << int(m[i])
                                      << " vs " << int(p[j * 3]) << "/" << int(m[j]);
            }
        mesh.activeVertexMap = mesh.activePolygonMap = nullptr;
        EXPECT_EQ(asymmetric, 0);
        EXPECT_GT(changedLeft, 1000);
        EXPECT_LT(ties * 20, pairs) << ties << " of " << pairs;  // the exemption covers few texels
    }
}

}  // namespace
