#include <cmath>
#include <cstring>
#include <vector>

#include "core/KZMMemory.h"
#include "tools/TVX_BrushTileManager.h"
#include "tools/TVX_TileSetupTool.h"
#include "tools/TVX_ToolMath.h"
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

}  // namespace
