// The brush tiling a stroke paints with is the one of its press: frames of
// other viewports drawn before the release (each prepares the brush tile
// manager for its own viewport and clears its custom mapping) change nothing
// of what the release paints. And under brush-image symmetry the corners
// read the brush image at their symmetry sources' positions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "PaintSheetTest.h"
#include "app/TVX_Application.h"
#include "paint/TVX_PaintApplication.h"
#include "render/TVX_Renderer4.h"
#include "render/raster/TVX_RenderSetup.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/TVX_ToolInput.h"

namespace paint_tiling_test {

constexpr int kMap = 128;   // texels per side of the sheet's colour map
constexpr int kImage = 64;  // brush image side
constexpr int kCell = 8;    // brush image checker cell

// A brush that maps the brush image its own way for its stroke, as the
// geometric brushes do: at its press it sets the stroke's custom mapping.
struct OwnMappingBrush : TVX_TouchupBrush {
    bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y) override
    {
        const bool accepted = TVX_TouchupBrush::OnMouse(mesh, viewport, button, state, x, y);
        if (accepted && state == 0) {
            pressSnapshot.tiling.UseCustomMapping = true;
            std::copy(matrix, matrix + 16, pressSnapshot.tiling.CustomMappingMatrix);
        }
        return accepted;
    }
    float matrix[16] = {};
};

struct PaintTiling : PaintSheetTest {
    void SetUp() override
    {
        PaintSheetTest::SetUp();
        sheet.colour->SetDimensions(kMap, kMap, 3);
        unsigned char* p = sheet.colour->GetPixels();
        for (int i = 0; i < kMap * kMap * 3; ++i) p[i] = static_cast<unsigned char>((i * 37) >> 3);
        original = Colour();
        tiles = TVX_GetBrushTileManager();
        tiles->UseDefaultSettings();
        LoadCheckerBrushImage(kImage, kCell);
        // The other viewport: twice as wide as high.
        other = viewports->Viewport(1);
        other->Resize(0, 0, 200, 100);
        other->SetLookAtForLoadingOnly({0.5f, 0.5f, 0.0f});
        other->SetupMatrix({0, 0, 0}, {1, 1, 0});
    }
    void Restore() { std::memcpy(sheet.colour->GetPixels(), original.data(), original.size()); }
    // The frame renderer's software frame of `viewport`: its viewport set-up
    // prepares the brush tiling for that viewport, as every drawn frame does.
    void DrawFrame(TVX_Viewport* viewport)
    {
        TVX_RenderSetup setup;
        setup.InitializeDefaults(viewport);
        setup.RenderType = TVX_RenderType_Software;
        setup.ThreadCount = 1;
        TVX_Renderer4 renderer;
        renderer.RenderImage(&setup);
        renderer.WaitForCompletion();
    }
    // A stroke of `brush` across the sheet in viewport 0, with a frame of
    // `between` drawn after the last motion when it is given; the layer
    // after the release.
    std::vector<unsigned char> Stroke(TVX_TouchupBrush& brush, TVX_Viewport* between)
    {
        Restore();
        Tools()->ChangeTool(nullptr, nullptr, &brush);
        EXPECT_TRUE(Tools()->Input().Press(&brush, sheet.mesh, sheet.viewport, 0, -0.3f, -0.2f, false, false));
        for (int k = 1; k <= 6; ++k) Tools()->Input().Motion(sheet.viewport, -0.3f + 0.1f * k, -0.2f + 0.05f * k);
        if (between) DrawFrame(between);
        Tools()->Input().Release(0.3f, 0.1f);
        return Colour();
    }

    TVX_BrushTileManager* tiles = nullptr;
    TVX_Viewport* other = nullptr;
    std::vector<unsigned char> original;
};

// The tiled brush image in the viewport-plane style keeps square brush
// pixels for the painting viewport (aspect 1). A frame of a viewport twice
// as wide as high drawn before the release prepares the manager for that
// viewport (half the vertical scale), yet the release paints the very bytes
// of the same stroke without that frame.
TEST_F(PaintTiling, FrameOfAnotherViewportBeforeTheReleaseChangesNothing)
{
    TVX_TouchupBrush& brush = Make<TVX_TouchupBrush>();
    ASSERT_TRUE(brush.UseBrushTiling());
    const std::vector<unsigned char> alone = Stroke(brush, nullptr);
    ASSERT_NE(alone, original);
    EXPECT_FLOAT_EQ(brush.pressSnapshot.tiling.PlaneAspectY, 1.0f);

    const std::vector<unsigned char> withFrame = Stroke(brush, other);
    EXPECT_FLOAT_EQ(tiles->PlaneAspectY, 0.5f);  // the frame prepared the manager for its viewport
    EXPECT_EQ(withFrame, alone);
}

// A brush's own mapping for its stroke survives the frames drawn before the
// release, which clear the manager's custom mapping: a mapping that sends
// every position to the middle of checker cell (2, 5) paints that cell's
// colour into every texel the stroke changes (the tip is hard), and nothing
// of any other cell.
TEST_F(PaintTiling, StrokesOwnCustomMappingOutlivesTheFrames)
{
    OwnMappingBrush& own = Make<OwnMappingBrush>();
    const float u = (2 * kCell + kCell / 2) / float(kImage), v = (5 * kCell + kCell / 2) / float(kImage);
    std::fill(own.matrix, own.matrix + 16, 0.0f);
    own.matrix[12] = u;
    own.matrix[13] = v;
    own.matrix[15] = 1.0f;
    const std::vector<unsigned char> painted = Stroke(own, other);
    EXPECT_FALSE(tiles->UseCustomMapping);  // the frame cleared the manager's
    EXPECT_TRUE(own.pressSnapshot.tiling.UseCustomMapping);
    unsigned char cell[3];
    CheckerCellColour(2, 5, cell);
    int ofCell = 0, changed = 0;
    for (int t = 0; t < kMap * kMap; ++t) {
        const unsigned char* texel = &painted[static_cast<size_t>(t) * 3];
        if (std::memcmp(texel, &original[static_cast<size_t>(t) * 3], 3) == 0) continue;
        ++changed;
        ofCell += std::memcmp(texel, cell, 3) == 0;
    }
    EXPECT_GT(changed, 300);
    EXPECT_EQ(ofCell, changed);
}

// Under brush-image symmetry (the application's switch, with the symmetry
// manager using symmetry on the mesh) a corner reads the brush image at its
// symmetry source's position. With a map that sends each vertex of the sheet
// to its mirror across x = 0.5, a mapping u = x paints what the mapping
// u = 1 - x paints at the corners' own positions; without symmetry it does
// not.
TEST_F(PaintTiling, BrushImageSymmetryMapsTheSourcePositions)
{
    std::vector<std::int32_t> mirror(25);
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) mirror[static_cast<size_t>(j * 5 + i)] = j * 5 + (4 - i);
    TVX_TouchupBrush& brush = Make<TVX_TouchupBrush>();
    TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager();
    ASSERT_NE(symmetry, nullptr);
    const std::vector<unsigned char> overlay(100 * 100, 255);
    auto paint = [&](float scale, float offset, bool imageSymmetry, bool useSymmetry) {
        Restore();
        TVX_BrushTileMapping mapping;
        mapping.UseCustomMapping = true;
        mapping.CustomMappingMatrix[0] = scale;  // u = scale x + offset, v = y
        mapping.CustomMappingMatrix[12] = offset;
        App->BrushImageSymmetry = imageSymmetry;
        symmetry->UseSymmetry = useSymmetry;
        TKZMImageMap* image = tiles->GetCurrentColorizeTextureBrushImage();
        TVX_PaintStroke stroke;
        stroke.overlay = overlay.data();
        stroke.overlayWidth = stroke.overlayHeight = 100;
        std::memcpy(stroke.viewMatrix, sheet.viewport->CombinedMatrix, sizeof stroke.viewMatrix);
        stroke.brushImage = image->GetPixels();
        stroke.brushImageWidth = image->GetWidth();
        stroke.brushImageHeight = image->GetHeight();
        stroke.color[3] = 1.0f;
        stroke.tiling = &mapping;
        brush.strokeMin[0] = brush.strokeMin[1] = -1.0f;
        brush.strokeMax[0] = brush.strokeMax[1] = 1.0f;
        sheet.mesh->activeVertexMap = mirror.data();
        EXPECT_TRUE(TVX_ApplyPaint(brush, sheet.mesh, sheet.viewport, stroke, nullptr));
        sheet.mesh->activeVertexMap = nullptr;
        symmetry->UseSymmetry = false;
        App->BrushImageSymmetry = true;
        return Colour();
    };
    const std::vector<unsigned char> sources = paint(1.0f, 0.0f, true, true);
    EXPECT_EQ(sources, paint(-1.0f, 1.0f, false, true));
    EXPECT_NE(sources, paint(1.0f, 0.0f, false, true));
    // Without the symmetry manager's symmetry the switch changes nothing.
    EXPECT_EQ(paint(1.0f, 0.0f, true, false), paint(1.0f, 0.0f, false, true));
}

}  // namespace paint_tiling_test
