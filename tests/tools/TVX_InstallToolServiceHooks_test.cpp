// What the tool floor answers to the floors below: the morph commands'
// BeforeDeform and the brush pictures the import/export manager loads.
#include "tools/ToolsFixture.h"

#include "app/TVX_AppHooks.h"
#include "app/undo/TVX_UndoManager.h"
#include "io/TVX_IOHooks.h"
#include "mesh/TKZMImageMap.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/brushstate/TVX_SymmetryManager.h"

namespace {

using ToolServiceHooks = ToolsTest;

// A loaded shape and its outline become the brush-shape manager's shape and
// filled simplification; a brush image the brush-tile manager's, and none clears it.
TEST_F(ToolServiceHooks, BrushPicturesReachTheBrushManagers)
{
    TKZMImageMap shape, outline;
    ASSERT_TRUE(shape.SetDimensions(3, 2, 1));
    ASSERT_TRUE(outline.SetDimensions(3, 2, 1));
    const unsigned char grey[6] = {0, 10, 20, 30, 40, 0}, filled[6] = {0, 255, 255, 255, 255, 255};
    std::copy(grey, grey + 6, shape.GetPixels());
    std::copy(filled, filled + 6, outline.GetPixels());
    TVX_CallSetBrushShape(shape, outline);
    TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
    ASSERT_NE(shapes, nullptr);
    EXPECT_EQ(shapes->brushShape.width, 3);
    EXPECT_EQ(shapes->brushShape.pixels, std::vector<uint8_t>(grey, grey + 6));
    EXPECT_EQ(shapes->simplifiedShape.pixels, std::vector<uint8_t>(filled, filled + 6));

    TKZMImageMap image;
    ASSERT_TRUE(image.SetDimensions(2, 2, 4));
    std::fill(image.GetPixels(), image.GetPixels() + 16, 90);
    TVX_CallSetBrushImage(&image, 2.0f);
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    ASSERT_NE(tiles, nullptr);
    EXPECT_TRUE(tiles->HasBrushImage);
    EXPECT_FLOAT_EQ(tiles->BrushTextureAspect, 2.0f);
    EXPECT_EQ(tiles->BrushImage.GetWidth(), 2);
    EXPECT_EQ(tiles->BrushImage.GetPixels()[5], 90);
    TVX_CallSetBrushImage(nullptr, 1.0f);
    EXPECT_FALSE(tiles->HasBrushImage);
}

// The morph manager's BeforeDeform reaches the tool manager: with nothing
// selected it records nothing (and does not fail without objects).
TEST_F(ToolServiceHooks, BeforeDeformReachesTheToolManager)
{
    TVX_CallBeforeDeform("Make Symmetric - Right To Left for morph", true, false);
    EXPECT_FALSE(App->GetWorkerManager()->UndoManager()->UndoAvailable());
}

// The project's settings of the tool, brush-tile, symmetry and viewport
// managers are read from them and written back into them.
TEST_F(ToolServiceHooks, ProjectSettingsComeFromAndGoToTheManagers)
{
    ASSERT_TRUE(TVX_ProjectHostSettingsInstalled());
    TVX_ToolManager* tools = Tools();
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager();
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    ASSERT_TRUE(tools && tiles && symmetry && viewports);
    tools->MirrorY = true;
    tiles->TileRepeat = 3.5f;
    tiles->FlipBrushTextureX = true;
    symmetry->FlipSymmetry = true;
    viewports->SetConfiguration(eViewportConfig_Grid);
    viewports->WireframeColor[1] = 0.5f;
    TVX_ProjectHostSettings read;
    TVX_CallGetProjectHostSettings(read);
    EXPECT_TRUE(read.MirrorY);
    EXPECT_FALSE(read.MirrorX);
    EXPECT_FLOAT_EQ(read.TileRepeat, 3.5f);
    EXPECT_TRUE(read.FlipBrushTextureX);
    EXPECT_TRUE(read.FlipSymmetry);
    EXPECT_EQ(read.ViewportConfiguration, 4);
    EXPECT_FLOAT_EQ(read.WireframeColor[1], 0.5f);

    TVX_ProjectHostSettings loaded;
    loaded.MirrorX = true;
    loaded.ExtraSoftBrushStrokes = true;
    loaded.TileRepeat = 0.25f;
    loaded.TileBrushTexture = false;
    loaded.AutoAlignTilingWithViewport = true;
    loaded.UseSymmetry = true;
    loaded.ViewportConfiguration = 1;
    TVX_CallSetProjectHostSettings(loaded);
    EXPECT_TRUE(tools->MirrorX);
    EXPECT_FALSE(tools->MirrorY);
    EXPECT_TRUE(tools->ExtraSoftBrushStrokes);
    EXPECT_FLOAT_EQ(tiles->TileRepeat, 0.25f);
    EXPECT_FALSE(tiles->TileBrushTexture);
    EXPECT_TRUE(tiles->AutoAlignTilingWithViewport);
    EXPECT_TRUE(symmetry->UseSymmetry);
    EXPECT_FALSE(symmetry->FlipSymmetry);
    EXPECT_EQ(viewports->Configuration(), eViewportConfig_SideBySide);
    EXPECT_FLOAT_EQ(viewports->WireframeColor[1], 0.0f);

    TVX_CallSetCurrentViewport(2);
    EXPECT_EQ(viewports->CurrentViewport(), viewports->Viewport(2));
}

}  // namespace
