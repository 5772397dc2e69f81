/*
 * Checks the per-frame settings object and the pixel buffer that goes with it, with no renderer
 * involved. The two reset tests share a pair of helpers: one moves the defaulted fields off their
 * defaults, InitializeDefaults runs, and the other helper checks that they came back. The
 * remaining tests follow the state across the end of a frame, cancelled or completed, and the
 * image buffer through repeated resizing. Each test builds its own objects, so none depends on
 * another having run.
 */
#include "render/raster/TVX_RenderSetup.h"

#include <gtest/gtest.h>

#include "core/TOS.h"
#include "render/raster/TVX_Layer.h"

namespace {

// Every field with a default, as InitializeDefaults leaves it (and the
// constructor, which ends with it).
void ExpectDefaults(const TVX_RenderSetup& s)
{
    EXPECT_FALSE(s.Rendering);
    EXPECT_FALSE(s.IsRendering());
    EXPECT_FALSE(s.RenderSubDs);
    EXPECT_FALSE(s.UseLighting);
    EXPECT_FALSE(s.WireFrameOverlay);
    EXPECT_FALSE(s.VertexOverlay);
    EXPECT_FALSE(s.FlatShading);
    EXPECT_TRUE(s.Filter);
    EXPECT_FALSE(s.ShadeSelection);
    // The count must equal the machine's CPU count and also lie in 1 to 32, so the CPU query
    // itself has to answer within that range.
    EXPECT_EQ(s.ThreadCount, OS.GetNumberOfCPUs());
    EXPECT_GE(s.ThreadCount, 1);
    EXPECT_LE(s.ThreadCount, 32);
    EXPECT_FALSE(s.ShowMissingMapPatterns);
    EXPECT_FALSE(s.KeepPixelInfo);
    EXPECT_TRUE(s.BackfaceCulling);
    EXPECT_TRUE(s.CullNodesByNormals);
    EXPECT_FALSE(s.SplitOutput);
    EXPECT_FALSE(s.BackgroundValid);
    EXPECT_EQ(s.RenderType, 1);
    EXPECT_EQ(s.View, 4);
    EXPECT_EQ(s.RenderFlags, 0u);
    EXPECT_TRUE(s.UseDisplayLists);
    EXPECT_TRUE(s.CallDisplayLists);
    EXPECT_TRUE(s.CompileDisplayLists);
    EXPECT_FALSE(s.Cancel);
    EXPECT_FALSE(s.DrawBackgroundWithGL);
    EXPECT_EQ(s.OnFinished, nullptr);
    EXPECT_EQ(s.OnFinishedData, nullptr);
}

// Sets every field with a default to something else.
void Scramble(TVX_RenderSetup& s)
{
    // A new setup already holds the defaults, so without this step the reset tests would pass even
    // if InitializeDefaults did nothing. A field added to the defaults needs a line here and one
    // in ExpectDefaults.
    s.Rendering = s.RenderSubDs = s.UseLighting = s.WireFrameOverlay = s.VertexOverlay = true;
    s.FlatShading = s.ShadeSelection = s.ShowMissingMapPatterns = s.KeepPixelInfo = s.SplitOutput = true;
    s.Filter = s.BackfaceCulling = s.CullNodesByNormals = false;
    s.UseDisplayLists = s.CallDisplayLists = s.CompileDisplayLists = false;
    s.BackgroundValid = s.Cancel = s.DrawBackgroundWithGL = true;
    // Outside the 1 to 32 that ExpectDefaults accepts, so a stale value can't pass on any machine.
    s.ThreadCount = 77;
    s.RenderType = 0;
    s.View = 9;
    s.RenderFlags = TVX_Render_ChangedNodesOnly | TVX_Render_NoObjects;
    s.OnFinished = [](void*) {};
    s.OnFinishedData = &s;
}

TEST(TVX_RenderSetup, InitializeDefaultsWithoutViewportKeepsTheCopy)
{
    TVX_RenderSetup setup;
    setup.Viewport.SetZoom(3.0f);
    setup.Viewport.ViewportIndex = 2;
    // Differs from the 4 a new setup starts with, so finding 8 afterwards proves the reset left
    // the field alone.
    setup.PreviousView = 8;
    setup.DisplayBoxMax = {1, 2, 3};
    Scramble(setup);
    setup.InitializeDefaults(nullptr);
    ExpectDefaults(setup);
    EXPECT_EQ(setup.Viewport.Zoom, 3.0f);
    EXPECT_EQ(setup.Viewport.ViewportIndex, 2);
    // Fields without a default are the caller's and the renderer's.
    EXPECT_EQ(setup.PreviousView, 8);
    EXPECT_EQ(setup.DisplayBoxMax.z, 3.0f);
}

TEST(TVX_RenderSetup, InitializeDefaultsCopiesTheViewport)
{
    TVX_Viewport viewport;
    viewport.ViewportIndex = 1;
    viewport.Resize(0, 0, 320, 240);
    viewport.SetToTop(false);
    viewport.SetLookAt({1, 1, 1});
    viewport.SetZoom(5.0f);
    viewport.DisplayMode = 4;
    viewport.GetLayer()->flags = TVX_Layer_WireFrame;

    TVX_RenderSetup setup;
    Scramble(setup);
    setup.InitializeDefaults(&viewport);
    ExpectDefaults(setup);
    EXPECT_EQ(setup.Viewport.ViewportIndex, 1);
    EXPECT_EQ(setup.Viewport.ViewportWidth, 320);
    EXPECT_EQ(setup.Viewport.Zoom, 5.0f);
    EXPECT_EQ(setup.Viewport.LookAt.y, 1.0f);
    // Zero tolerance: the matrix must arrive as an exact copy, not be recomputed with rounding.
    EXPECT_TRUE(KZMMatrix_AreEqual4x4(setup.Viewport.RotationMatrix, viewport.RotationMatrix, 0.0f));
    EXPECT_EQ(setup.Viewport.DisplayMode, 4);
    EXPECT_EQ(setup.Viewport.GetLayer()->flags, static_cast<unsigned>(TVX_Layer_WireFrame));
    // A copy, not the viewport itself.
    EXPECT_NE(setup.Viewport.GetID(), viewport.GetID());
}

TEST(TVX_RenderSetup, InvalidateBackgroundGrid)
{
    TVX_RenderSetup setup;
    // A new setup starts with false here, so the flag is raised first to make the call's effect
    // visible.
    setup.BackgroundValid = true;
    setup.InvalidateBackgroundGrid();
    EXPECT_FALSE(setup.BackgroundValid);
}

// A cancelled frame never calls its completion callback and does not become
// the previous frame; a completed one does both. A new setup is ready for
// its first frame as it stands: not cancelled, without a callback, drawing
// the recommended type (OpenGL) in view 4, which is also the previous frame
// it starts with.
TEST(TVX_RenderSetup, FinishFrame)
{
    {
        TVX_RenderSetup fresh;
        EXPECT_EQ(fresh.PreviousRenderType, TVX_RenderSetup::GetRecommendedRenderingType());
        EXPECT_EQ(fresh.PreviousView, 4);
        fresh.Rendering = true;
        fresh.View = 6;
        fresh.FinishFrame();
        EXPECT_FALSE(fresh.IsRendering());
        EXPECT_EQ(fresh.PreviousRenderType, TVX_RenderType_OpenGL);
        EXPECT_EQ(fresh.PreviousView, 6) << "not cancelled";
        EXPECT_EQ(TVX_RenderSetup::GetRecommendedRenderingType(), TVX_RenderType_OpenGL);
    }

    int calls = 0;
    TVX_RenderSetup setup;
    // A lambda without captures converts to a plain function pointer, so the counter has to travel
    // through OnFinishedData.
    setup.OnFinished = [](void* data) { ++*static_cast<int*>(data); };
    setup.OnFinishedData = &calls;
    // Type 0 and view 6 both differ from the starting previous frame (1 and 4), which tells a
    // skipped update from a performed one.
    setup.RenderType = 0;
    setup.View = 6;

    setup.Rendering = true;
    setup.Cancel = true;
    setup.FinishFrame();
    // Rendering ends on the cancelled path too; only the callback and the previous-frame update
    // are skipped.
    EXPECT_FALSE(setup.IsRendering());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(setup.PreviousRenderType, 1);
    EXPECT_EQ(setup.PreviousView, 4);

    setup.Rendering = true;
    setup.Cancel = false;
    setup.FinishFrame();
    EXPECT_FALSE(setup.IsRendering());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(setup.PreviousRenderType, 0);
    EXPECT_EQ(setup.PreviousView, 6);

    setup.OnFinished = nullptr;  // no callback: nothing to call
    setup.View = 9;
    setup.FinishFrame();
    EXPECT_EQ(setup.PreviousView, 9);
}

TEST(TVX_RenderImage, SetDimensions)
{
    TVX_RenderImage image;
    EXPECT_EQ(image.GetPixels(), nullptr);
    image.SetDimensions(4, 3, 3);
    ASSERT_NE(image.GetPixels(), nullptr);
    // 4 x 3 pixels x 3 bytes = 36.
    EXPECT_EQ(image.pixels.size(), 36u);
    for (unsigned char b : image.pixels) EXPECT_EQ(b, 0);
    image.pixels[5] = 9;
    image.SetDimensions(4, 3, 3);  // unchanged: the pixels stay
    EXPECT_EQ(image.pixels[5], 9);
    // Same width and height, but one byte per pixel: 4 x 3 x 1 = 12. Index 5 is still inside the
    // smaller buffer, so reading 0 there shows the old 9 was cleared.
    image.SetDimensions(4, 3, 1);
    EXPECT_EQ(image.pixels.size(), 12u);
    EXPECT_EQ(image.pixels[5], 0);
    // One zero dimension empties the whole image: the stored sizes drop to 0 as well, even the
    // bytes per pixel passed as 1.
    image.SetDimensions(0, 3, 1);
    EXPECT_EQ(image.GetPixels(), nullptr);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.bytesPerPixel, 0);
    // The product, -2 x -2 x 4 = 16, is positive, so testing the total size alone would let this
    // through; the sign of the dimensions has to count.
    image.SetDimensions(-2, -2, 4);
    EXPECT_EQ(image.GetPixels(), nullptr);
}

}  // namespace
