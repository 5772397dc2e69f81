// What the paint application sets per corner beyond the stroke's colour.
// Its strength: the angle fade of the split normals, the polygon selection,
// the per-pixel fade between 89 and 89.9 degrees from the viewer, the
// back-face test above hardness 0.995 and the brush's CustomizeUVs; each is
// checked against a stroke whose corner strengths were scaled by hand with
// the value the formula gives, on a flat plane whose normals all face +z.
// Its brush-image coordinates from the brush tiling, checked against the
// screen coordinates that a tiling of the same values replaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <set>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "blend/TVX_BlendMembers.h"
#include "core/KZMMath.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMObjReader.h"
#include "mesh/TKZMPolyMesh.h"
#include "paint/TVX_PaintApplication.h"
#include "tools/brushstate/TVX_BrushTileMapping.h"
#include "support/TempFolder.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A 4 x 4-quad plane over -1..1 in x and y at z = 0, counter-clockwise seen
// from +z, mapped onto u, v in 0.1..0.9.
bool LoadPlane(TKZMPolyMesh& mesh)
{
    std::ostringstream obj;
    const int n = 4;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) obj << "v " << (-1.0f + 2.0f * i / n) << " " << (-1.0f + 2.0f * j / n) << " 0\n";
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) obj << "vt " << (0.1f + 0.8f * i / n) << " " << (0.1f + 0.8f * j / n) << "\n";
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = 1 + j * (n + 1) + i, b = a + 1, c = b + n + 1, d = a + n + 1;
            obj << "f " << a << "/" << a << " " << b << "/" << b << " " << c << "/" << c << " " << d << "/" << d << "\n";
        }
    TempFolder folder;
    const std::string path = folder.Write("plane.obj", obj.str());
    return LoadObjData(path.c_str(), &mesh, false, false, false, false);
}

class PaintCornerStrength : public testing::Test {
protected:
    void SetUp() override
    {
        CreateDivideBy255Table();
        KZMMath_InitializeLookupTables();
        TVX_InstallBlendMembers();
        ASSERT_TRUE(LoadPlane(plane));
        ASSERT_GT(plane.vertexNormals.count, 0);
        for (int p = 0; p < plane.GetPolygonCount(); ++p) polygons.push_back(p);
    }

    // A soft stroke over the whole plane, in a 64 x 64 overlay.
    TVX_PaintStroke Stroke()
    {
        TVX_PaintStroke stroke;
        stroke.overlay = overlay.data();
        stroke.overlayWidth = stroke.overlayHeight = 64;
        stroke.color[0] = 0.9f;
        stroke.color[1] = 0.3f;
        stroke.color[2] = 0.1f;
        stroke.color[3] = 0.9f;
        stroke.threadCount = 2;
        return stroke;
    }
    // The layer's bytes after the stroke, from the same start every time.
    std::vector<unsigned char> Paint(const TVX_PaintStroke& stroke, TVX_PaintStatus* status = nullptr)
    {
        TKZMMaterialMapSource map;
        map.SetDimensions(64, 64, 3);
        for (int i = 0; i < 64 * 64 * 3; ++i) map.GetPixels()[i] = static_cast<unsigned char>(40 + i % 7);
        const TVX_PaintResult result = TVX_ApplyPaintToLayer(&plane, polygons, {&map, nullptr}, stroke, nullptr);
        if (status) *status = result.status;
        return {map.GetPixels(), map.GetPixels() + 64 * 64 * 3};
    }
    // The same stroke without the factor under test, every corner's
    // strength scaled by `factor` instead.
    std::vector<unsigned char> PaintScaled(float factor)
    {
        std::vector<float> strengths(static_cast<size_t>(plane.GetVertexCount()), factor);
        TVX_PaintStroke stroke = Stroke();
        stroke.vertexStrength = strengths.data();
        return Paint(stroke);
    }
    std::vector<unsigned char> Unpainted()
    {
        TVX_PaintStroke stroke = Stroke();
        stroke.color[3] = 0.0f;
        return Paint(stroke);
    }
    static void SetView(TVX_PaintStroke& stroke, double degreesFromNormal)
    {
        const double a = degreesFromNormal * kPi / 180.0;
        stroke.viewDirection[0] = static_cast<float>(std::sin(a));
        stroke.viewDirection[1] = 0.0f;
        stroke.viewDirection[2] = static_cast<float>(std::cos(a));
    }

    TKZMPolyMesh plane;
    std::vector<int> polygons;
    std::vector<unsigned char> overlay = std::vector<unsigned char>(64 * 64, 200);
};

TEST(PaintPerPixelFade, ConstantsAndRamp)
{
    EXPECT_NEAR(TVX_MinFalloffForPerPixel, 0.0017453f, 1e-7f);
    EXPECT_NEAR(TVX_MaxFalloffForPerPixel, 0.0174524f, 1e-7f);
    EXPECT_NEAR(TVX_OneDivMaxMinusMinFalloffPerPixel, 63.66f, 0.01f);
    struct Case {
        double degrees;  // between the normal and the view
        float fade;
    } cases[] = {{0.0, 1.0f}, {60.0, 1.0f}, {88.9, 1.0f}, {89.45, 0.5f}, {89.95, 0.0f}, {90.0, 0.0f}, {135.0, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        // Between the ends the ramp is linear in the dot product, which is
        // nearly linear in the angle there.
        EXPECT_NEAR(TVX_PerPixelFacingFade(static_cast<float>(std::cos(c.degrees * kPi / 180.0))), c.fade, 0.001f);
    }
    EXPECT_FALSE(TVX_FaceTurnedAway(static_cast<float>(std::cos(88.9 * kPi / 180.0))));
    EXPECT_TRUE(TVX_FaceTurnedAway(static_cast<float>(std::cos(89.1 * kPi / 180.0))));
}

// Under per-pixel culling at hardness 0.995 or less the corners fade by the
// ramp of their normals' dot product with the view.
TEST_F(PaintCornerStrength, PerPixelFadeScalesTheCorners)
{
    for (double degrees : {0.0, 40.0, 89.2, 89.45, 89.7, 89.95}) {
        SCOPED_TRACE(degrees);
        TVX_PaintStroke stroke = Stroke();
        stroke.facing = TVX_PaintStroke::Facing::Fade;
        SetView(stroke, degrees);
        const float d = stroke.viewDirection[2];  // the normals are +z
        const float fade = std::clamp((d - TVX_MinFalloffForPerPixel) * TVX_OneDivMaxMinusMinFalloffPerPixel, 0.0f, 1.0f);
        EXPECT_EQ(Paint(stroke), PaintScaled(fade));
        if (degrees >= 89.95) {
            EXPECT_EQ(Paint(stroke), Unpainted());
        }
        if (degrees <= 40.0) {
            EXPECT_NE(Paint(stroke), Unpainted());
        }
    }
}

// Above hardness 0.995 a triangle turned more than 89 degrees from the
// viewer paints nothing; one within 89 degrees paints at full strength.
TEST_F(PaintCornerStrength, BackFacesPaintNothing)
{
    struct Case {
        double degrees;
        bool paints;
    } cases[] = {{0.0, true}, {88.9, true}, {89.1, false}, {120.0, false}, {180.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        TVX_PaintStroke stroke = Stroke();
        stroke.facing = TVX_PaintStroke::Facing::BackFace;
        SetView(stroke, c.degrees);
        TVX_PaintStatus status;
        const std::vector<unsigned char> painted = Paint(stroke, &status);
        if (c.paints) {
            EXPECT_EQ(status, TVX_PaintStatus::Painted);
            EXPECT_EQ(painted, PaintScaled(1.0f));
        } else {
            EXPECT_EQ(status, TVX_PaintStatus::NothingPainted);
            EXPECT_EQ(painted, Unpainted());
        }
    }
}

// The angle fade of the split normals: (d^2 - cutoff) / (1 - cutoff) /
// (1 - falloff^3), limited to 0..1, d the normal's dot product with the view.
TEST_F(PaintCornerStrength, AngleFadeScalesTheCorners)
{
    struct Case {
        double degrees;
        float cutoff, falloff;
    } cases[] = {{0.0, 0.05f, 0.8f}, {60.0, 0.05f, 0.8f}, {75.0, 0.05f, 0.8f}, {80.0, 0.05f, 0.8f}, {45.0, 0.3f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        TVX_PaintStroke stroke = Stroke();
        stroke.angleFade = true;
        stroke.fadeCutoff = c.cutoff;
        stroke.fadeFalloff = c.falloff;
        SetView(stroke, c.degrees);
        const float d = stroke.viewDirection[2];
        const float fade =
            std::clamp((d * d - c.cutoff) / (1.0f - c.cutoff) / (1.0f - c.falloff * c.falloff * c.falloff), 0.0f, 1.0f);
        EXPECT_EQ(Paint(stroke), PaintScaled(fade));
    }
    // 60 degrees with the default cutoff and falloff: 0.25 - 0.05 over 0.95,
    // over 1 - 0.512.
    EXPECT_NEAR((0.25f - 0.05f) / 0.95f / 0.488f, 0.4314f, 1e-4f);
}

// With polygons selected in polygon selection mode each polygon's corners
// take its resolved selection value.
TEST_F(PaintCornerStrength, PolygonSelectionScalesTheCorners)
{
    for (float selection : {0.0f, 0.35f, 1.0f}) {
        SCOPED_TRACE(selection);
        for (int p = 0; p < plane.GetPolygonCount(); ++p) plane.polygons[static_cast<size_t>(p)].resolvedSelection = selection;
        TVX_PaintStroke stroke = Stroke();
        stroke.polygonSelection = true;
        EXPECT_EQ(Paint(stroke), PaintScaled(selection));
    }
}

// The brush's CustomizeUVs sees every triangle's options on the paint
// threads (on one thread once each; on several once in each band of rows
// the triangle reaches); a triangle it refuses paints nothing.
TEST_F(PaintCornerStrength, CustomizeUVsRefusesTriangles)
{
    struct Refuse : TVX_PaintUVCustomizer {
        int refusedPolygon = -1;  // -2: every one
        std::atomic<int> calls{0};
        std::mutex mutex;
        std::set<std::pair<int, int>> seen;  // polygon, triangle of the fan
        bool CustomizeUVs(TVX_RasterizeOptions& options) override
        {
            ++calls;
            {
                std::lock_guard<std::mutex> lock(mutex);
                seen.insert({options.polygonIndex, options.triangleIndex});
            }
            return refusedPolygon != -2 && options.polygonIndex != refusedPolygon;
        }
    };
    for (int threads : {1, 2}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        Refuse none;
        TVX_PaintStroke stroke = Stroke();
        stroke.uvCustomizer = &none;
        stroke.threadCount = threads;
        EXPECT_EQ(Paint(stroke), PaintScaled(1.0f));
        EXPECT_EQ(static_cast<int>(none.seen.size()), 2 * plane.GetPolygonCount());  // two triangles per quad
        if (threads == 1) {
            EXPECT_EQ(none.calls.load(), 2 * plane.GetPolygonCount());
        } else {
            EXPECT_GE(none.calls.load(), 2 * plane.GetPolygonCount());
        }
    }
    {
        Refuse all;
        all.refusedPolygon = -2;
        TVX_PaintStroke stroke = Stroke();
        stroke.uvCustomizer = &all;
        TVX_PaintStatus status;
        EXPECT_EQ(Paint(stroke, &status), Unpainted());
        EXPECT_EQ(status, TVX_PaintStatus::NothingPainted);
    }
    {
        // One refused polygon: the stroke still paints, less than in full.
        Refuse one;
        one.refusedPolygon = 5;
        TVX_PaintStroke stroke = Stroke();
        stroke.uvCustomizer = &one;
        const std::vector<unsigned char> painted = Paint(stroke);
        EXPECT_NE(painted, PaintScaled(1.0f));
        EXPECT_NE(painted, Unpainted());
    }
}

// A tiling that maps a position as the identity view maps it to the screen,
// shifted by `shift` in u, and records the centres it was given.
class PlaneTiling : public TVX_BrushTileMapping {
public:
    float shift = 0.0f;
    mutable std::mutex mutex;
    mutable std::vector<std::pair<int, TVX_Vector3>> calls;  // vertex, centre

    void GetTiledUVMapForVertex(const TVX_Viewport*, TVX_Vector3& out, const TVX_Vector3& position,
                                const TVX_Vector3& reference, int vertex) const override
    {
        // The screen path's arithmetic: (sx + offset + 1) / 2 with sx = x.
        out = {(position.x + shift + 1.0f) * 0.5f, (position.y + 0.0f + 1.0f) * 0.5f, (1.0f - 0.0f) * 0.5f};
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back({vertex, reference});
    }
};

// A brush image of a colour ramp, so that where it is sampled shows.
std::vector<unsigned char> RampImage()
{
    std::vector<unsigned char> image(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            unsigned char* p = &image[static_cast<size_t>(y * 32 + x) * 4];
            p[0] = static_cast<unsigned char>(x * 8);
            p[1] = static_cast<unsigned char>(y * 8);
            p[2] = static_cast<unsigned char>((x ^ y) * 8);
            p[3] = 255;
        }
    return image;
}

// The tiling's coordinates replace the screen's: a tiling that gives what
// the screen gives paints the same bytes, and one shifted by 0.25 in u the
// bytes of a brush-image offset of 0.5. Each corner is mapped once, around
// the mean of its polygon's positions.
TEST_F(PaintCornerStrength, TilingGivesTheBrushImageCoordinates)
{
    const std::vector<unsigned char> image = RampImage();
    auto withImage = [&](float offset) {
        TVX_PaintStroke stroke = Stroke();
        stroke.brushImage = image.data();
        stroke.brushImageWidth = stroke.brushImageHeight = 32;
        stroke.brushImageOffset[0] = offset;
        return stroke;
    };
    for (float shift : {0.0f, 0.5f}) {
        SCOPED_TRACE(shift);
        PlaneTiling tiling;
        tiling.shift = shift;
        TVX_PaintStroke tiled = withImage(0.0f);
        tiled.tiling = &tiling;
        const std::vector<unsigned char> painted = Paint(tiled);
        EXPECT_EQ(painted, Paint(withImage(shift)));
        EXPECT_NE(painted, Paint(withImage(shift + 0.5f)));
        // Four corners of each polygon, each around its polygon's centre.
        ASSERT_EQ(tiling.calls.size(), 4u * plane.GetPolygonCount());
        for (const auto& [vertex, centre] : tiling.calls) {
            SCOPED_TRACE(vertex);
            const float* p = plane.resolvedVertices.GetData() + vertex * 3;
            EXPECT_LE(std::fabs(centre.x - p[0]), 0.25f + 1e-6f);
            EXPECT_LE(std::fabs(centre.y - p[1]), 0.25f + 1e-6f);
            EXPECT_FLOAT_EQ(std::fabs(centre.x - p[0]), 0.25f);  // quads of 0.5 a side
        }
    }
    // Without a brush image the tiling is not asked.
    PlaneTiling tiling;
    TVX_PaintStroke stroke = Stroke();
    stroke.tiling = &tiling;
    EXPECT_EQ(Paint(stroke), PaintScaled(1.0f));
    EXPECT_TRUE(tiling.calls.empty());
}

}  // namespace
