#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "core/memory/KZMMemory.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/kinds/TVX_TileSetupTool.h"
#include "tools/brushstate/TVX_ToolMath.h"
#include "tools/TileSetupFixture.h"
#include "tools/ToolsGLFixture.h"

namespace {

struct TileGizmos : ToolsGLTest {
    void SetUp() override
    {
        ToolsGLTest::SetUp();
        tiles = PrepareTiling();
        ASSERT_NE(tiles, nullptr);
        TVX_ToolMath_Identity(tiles->TileRotationMatrix);
        tiles->TileCentre[0] = tiles->TileCentre[1] = tiles->TileCentre[2] = 0.0f;
        viewport->SetLookAt({0, 0, 0});
        viewport->SetZoom(2.0f);
        tiles->SetTileWidth(1.0f);
        tiles->SetTileHeight(1.0f);
        tool = dynamic_cast<TVX_TileSetupTool*>(Tools()->tileSetupTool);
        ASSERT_NE(tool, nullptr);
    }
    // Draws the tile reference as the viewports' guides do (another tool current).
    int Draw(ePaintMappingStyle style)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        tiles->SetPaintMappingStyle(style);
        tool->OnDraw(nullptr, viewport, 0.0f, 0.0f);
        glFinish();
        const std::vector<unsigned char> all = GLTestReadRGB(0, 0, W, H);
        int changed = 0;
        for (size_t i = 0; i < all.size(); i += 3) changed += all[i] != grey[0];
        return changed;
    }
    // The canvas pixel of a world point.
    std::vector<unsigned char> PixelAt(TVX_Vector3 p)
    {
        const TVX_Vector3 q = TVX_ToolMath_Transform(viewport->CombinedMatrix, p);
        return Pixel(static_cast<int>((q.x + 1.0f) * W / 2), static_cast<int>((q.y + 1.0f) * H / 2));
    }
    TVX_BrushTileManager* tiles = nullptr;
    TVX_TileSetupTool* tool = nullptr;
};

// Each style draws its translucent shape (a darker underlay shows on the
// grey canvas); the Viewport Plane style and a missing brush image draw nothing.
TEST_F(TileGizmos, ShapesAreDrawnOnlyForTheirStyles)
{
    EXPECT_EQ(Draw(ePaintMapping_ViewportPlane), 0);
    for (ePaintMappingStyle style : {ePaintMapping_FixedPlane, ePaintMapping_Cylindrical, ePaintMapping_Spherical}) {
        SCOPED_TRACE(int(style));
        EXPECT_GT(Draw(style), 100);
    }
    tiles->HasBrushImage = false;
    EXPECT_EQ(Draw(ePaintMapping_Spherical), 0);
}

// The plane's outline runs through its corners' projections: the middle of
// its lower edge is darkened by the black underlay, the plane's inside is not.
TEST_F(TileGizmos, PlaneOutlineLiesOnTheTileEdges)
{
    Draw(ePaintMapping_FixedPlane);
    const std::vector<unsigned char> edge = PixelAt({0.0f, -0.5f, 0.0f});
    EXPECT_LT(edge[0], grey[0]);
    EXPECT_EQ(PixelAt({0.25f, 0.2f, 0.0f}), grey);
}

// The sphere's outline is a circle of radius r / zoom around the projected centre.
TEST_F(TileGizmos, SphereOutlineIsACircleAroundTheCentre)
{
    Draw(ePaintMapping_Spherical);
    const TVX_Vector3 c = TVX_ToolMath_Transform(viewport->CombinedMatrix, {0, 0, 0});
    const float r = 0.5f / viewport->GetZoom();
    const int x = static_cast<int>((c.x + r + 1.0f) * W / 2), y = static_cast<int>((c.y + 1.0f) * H / 2);
    EXPECT_LT(Pixel(x, y)[0], grey[0]);
    EXPECT_EQ(Pixel(static_cast<int>((c.x + 2.5f * r + 1.0f) * W / 2), y), grey);
}

// What a drawing sends to OpenGL, caught in feedback mode: each point and
// line segment with its corners in window coordinates and their colours.
struct Primitive {
    int corners;                           // 1 point, 2 line segment
    std::array<std::array<float, 7>, 2> v; // x, y, z, r, g, b, a
};

std::vector<Primitive> Feedback(const std::function<void()>& draw)
{
    std::vector<GLfloat> buffer(1 << 18);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    std::vector<Primitive> out;
    for (GLint i = 0; i < used;) {
        const GLint token = static_cast<GLint>(buffer[size_t(i++)]);
        if (token == GL_PASS_THROUGH_TOKEN) {
            ++i;
            continue;
        }
        Primitive p{};
        p.corners = token == GL_POINT_TOKEN ? 1 : 2;
        EXPECT_TRUE(token == GL_POINT_TOKEN || token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) << token;
        for (int c = 0; c < p.corners; ++c)
            for (int k = 0; k < 7; ++k) p.v[size_t(c)][size_t(k)] = buffer[size_t(i++)];
        out.push_back(p);
    }
    EXPECT_GT(used, 0) << "the feedback buffer overflowed or nothing was drawn";
    return out;
}

// The cylinder by geometry: every segment and point lies where the tile
// frame puts it, (-r sin t, y, -r cos t) about the tile's v axis, projected
// through the viewport's combined matrix; the stippled axis and seven
// surface lines, the spokes and seam, the two rings of 360 corners at steps
// of 3.14159 / 180 and the two centres, each first black and then white,
// the spokes and seam in the white pass shaded by the way they face the
// viewer. With the v axis at the viewer the top spoke is white and the
// bottom one 0.25 grey.
TEST_F(TileGizmos, CylinderLiesOnTheTileFrame)
{
    viewport->SetupMatrix({-1, -1, -1}, {1, 1, 1});
    const TVX_Vector3 view = viewport->ViewDirection;
    // A frame with v = the view direction: u and w across it.
    const double vx = view.x, vy = view.y, vz = view.z;
    double ux = vy * 0 - vz * 1, uy = vz * 0 - vx * 0, uz = vx * 1 - vy * 0;  // v x (0, 1, 0)
    double length = std::sqrt(ux * ux + uy * uy + uz * uz);
    if (length < 1e-6) ux = 1, uy = 0, uz = 0, length = 1;
    ux /= length, uy /= length, uz /= length;
    const double wx = uy * vz - uz * vy, wy = uz * vx - ux * vz, wz = ux * vy - uy * vx;
    // A general turn: 40 degrees about x, then 25 about z.
    const double a = 40 * M_PI / 180, b = 25 * M_PI / 180;
    const double turn[9] = {std::cos(b), -std::sin(b) * std::cos(a), std::sin(b) * std::sin(a),
                            std::sin(b), std::cos(b) * std::cos(a), -std::cos(b) * std::sin(a),
                            0, std::sin(a), std::cos(a)};
    const double facing[9] = {ux, vx, wx, uy, vy, wy, uz, vz, wz};
    for (const double* columns : {turn, facing}) {
        SCOPED_TRACE(columns == turn ? "turned" : "v axis at the viewer");
        float* m = tiles->TileRotationMatrix;
        TVX_ToolMath_Identity(m);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) m[4 * r + c] = static_cast<float>(columns[3 * r + c]);
        tiles->TileCentre[0] = 0.1f, tiles->TileCentre[1] = -0.05f, tiles->TileCentre[2] = 0.2f;
        tiles->SetTileWidth(0.8f);
        tiles->SetTileHeight(0.6f);
        tiles->SetPaintMappingStyle(ePaintMapping_Cylindrical);
        const double r = 0.4, h = 0.3;
        // A local point of the tile frame, in window coordinates.
        const auto at = [&](double x, double y, double z) {
            double p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = tiles->TileCentre[k] + x * m[4 * k] + y * m[4 * k + 1] + z * m[4 * k + 2] + m[4 * k + 3];
            const float* C = viewport->CombinedMatrix;
            const double qx = p[0] * C[0] + p[1] * C[4] + p[2] * C[8] + C[12];
            const double qy = p[0] * C[1] + p[1] * C[5] + p[2] * C[9] + C[13];
            return std::array<double, 2>{(qx + 1) * W / 2, (qy + 1) * H / 2};
        };
        const auto surface = [&](double theta, double y) { return at(-r * std::sin(theta), y, -r * std::cos(theta)); };
        const auto shade = [&](double x, double y, double z) {
            double d[3];
            for (int k = 0; k < 3; ++k) d[k] = x * m[4 * k] + y * m[4 * k + 1] + z * m[4 * k + 2] + m[4 * k + 3];
            const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            return 0.25 + 0.75 * (1 + (d[0] * view.x + d[1] * view.y + d[2] * view.z) / n) / 2;
        };
        struct Want {
            std::array<double, 2> from, to;
            double grey;  // the colour of both corners
        };
        std::vector<Want> lines, points;
        for (const double grey : {0.0, 1.0}) {
            lines.push_back({at(0, h, 0), at(0, -h, 0), grey});
            for (int j = 1; j <= 7; ++j) {
                const double theta = static_cast<float>(j * 2.0 * M_PI / 8);
                lines.push_back({surface(theta, -h), surface(theta, h), grey});
            }
        }
        for (const double grey : {0.0, 1.0}) {
            lines.push_back({at(0, -h, 0), surface(0, -h), grey ? shade(0, -1, 0) : 0.0});
            lines.push_back({at(0, h, 0), surface(0, h), grey ? shade(0, 1, 0) : 0.0});
            lines.push_back({surface(0, -h), surface(0, h), grey ? shade(0, 0, -1) : 0.0});
            for (const double y : {-h, h})
                for (int t = 0; t < 360; ++t) {
                    const double t0 = static_cast<float>(t * double(3.14159f) / 180.0);
                    const double t1 = static_cast<float>(((t + 1) % 360) * double(3.14159f) / 180.0);
                    lines.push_back({surface(t0, y), surface(t1, y), grey});
                }
        }
        for (const double grey : {0.0, 1.0})
            for (const double y : {-h, h}) points.push_back({at(0, y, 0), at(0, y, 0), grey});
        const std::vector<Primitive> drawn = Feedback([&] { tool->OnDraw(nullptr, viewport, 0.0f, 0.0f); });
        std::vector<Primitive> segments, dots;
        for (const Primitive& p : drawn) (p.corners == 2 ? segments : dots).push_back(p);
        ASSERT_EQ(segments.size(), lines.size());
        ASSERT_EQ(dots.size(), points.size());
        const auto expectCorner = [](const std::array<float, 7>& got, const std::array<double, 2>& want, double grey) {
            EXPECT_NEAR(got[0], want[0], 2e-3);
            EXPECT_NEAR(got[1], want[1], 2e-3);
            for (int k = 3; k < 6; ++k) EXPECT_NEAR(got[size_t(k)], grey, 1e-5);
            EXPECT_FLOAT_EQ(got[6], 0.15f);
        };
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "segment " << i);
            expectCorner(segments[i].v[0], lines[i].from, lines[i].grey);
            expectCorner(segments[i].v[1], lines[i].to, lines[i].grey);
            if (testing::Test::HasFailure()) break;
        }
        for (size_t i = 0; i < points.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "point " << i);
            expectCorner(dots[i].v[0], points[i].from, points[i].grey);
        }
        if (columns == facing) {
            EXPECT_NEAR(shade(0, 1, 0), 1.0, 1e-6);
            EXPECT_NEAR(shade(0, -1, 0), 0.25, 1e-6);
        }
    }
}

}  // namespace
