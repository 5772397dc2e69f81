#include "render/raster/TVX_Viewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "render/raster/TVX_Layer.h"
#include "render/raster/TVX_RenderSetup.h"

namespace {

void ExpectMatrixNear(const float* actual, const float* expected, float tolerance)
{
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

TVX_Vector3 Map(const float* m, const TVX_Vector3& p)
{
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

// What a new viewport holds that no written block shows (the copied
// viewport index, maximized state, display mode and display layer of a new
// viewport are pinned by the viewport block's bytes).
TEST(TVX_Viewport, ConstructionValues)
{
    TVX_Viewport viewport;
    EXPECT_EQ(viewport.RenderedSceneStatus, 2);
    EXPECT_EQ(viewport.ValidationCounter, 0);
    EXPECT_EQ(viewport.GetValidationCounter(), 0);
    EXPECT_EQ(viewport.DrawStamp, 0);
    EXPECT_EQ(viewport.RenderSetup, nullptr);
    EXPECT_EQ(viewport.Loaded, 0);
    EXPECT_EQ(viewport.Current, 0);
    EXPECT_EQ(viewport.MaterialChannelName, "Color");
    EXPECT_FALSE(viewport.IsRenderedImageDisplayed());
    ASSERT_NE(viewport.GetLayer(), nullptr);
    EXPECT_EQ(viewport.ViewportIndex, -1);
    EXPECT_EQ(viewport.Zoom, 1.0f);
    // No frame cached, and none can be grabbed without an OpenGL context.
    EXPECT_FALSE(viewport.IsCachedViewportValid());
    viewport.OnCacheViewport();
    viewport.DrawCachedViewport();
    EXPECT_FALSE(viewport.IsCachedViewportValid());
    // Findable by its id.
    EXPECT_NE(viewport.GetID(), 0u);
    EXPECT_EQ(GetThingyFromID<TVX_Viewport>(viewport.GetID()), &viewport);
}

// The fixed rotations of the six standard views, rows as the views are laid out.
TEST(TVX_Viewport, StandardViewTable)
{
    struct Case {
        TVX_StandardView view;
        void (TVX_Viewport::*set)(bool);
        float rows[9];
        TVX_Vector3 towardsViewer;
    } cases[] = {
        {TVX_StandardView::Front, &TVX_Viewport::SetToFront, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 1}},
        {TVX_StandardView::Back, &TVX_Viewport::SetToBack, {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0, -1}},
        {TVX_StandardView::Left, &TVX_Viewport::SetToLeft, {0, 0, -1, 0, 1, 0, 1, 0, 0}, {-1, 0, 0}},
        {TVX_StandardView::Right, &TVX_Viewport::SetToRight, {0, 0, 1, 0, 1, 0, -1, 0, 0}, {1, 0, 0}},
        {TVX_StandardView::Top, &TVX_Viewport::SetToTop, {1, 0, 0, 0, 0, 1, 0, -1, 0}, {0, 1, 0}},
        {TVX_StandardView::Bottom, &TVX_Viewport::SetToBottom, {1, 0, 0, 0, 0, -1, 0, 1, 0}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.view));
        float expected[16] = {c.rows[0], c.rows[1], c.rows[2], 0, c.rows[3], c.rows[4], c.rows[5], 0,
                              c.rows[6], c.rows[7], c.rows[8], 0, 0,         0,         0,         1};
        float fixed[16];
        TVX_GetStandardViewRotation(c.view, fixed);
        ExpectMatrixNear(fixed, expected, 0.0f);

        TVX_Viewport viewport;
        viewport.CopyViewportIndex = 2;
        (viewport.*c.set)(true);
        EXPECT_EQ(viewport.AutoView, 1);
        EXPECT_EQ(viewport.CopyViewportIndex, -1);
        ExpectMatrixNear(viewport.RotationMatrix, expected, 0.0f);
        ExpectMatrixNear(viewport.DefaultRotationMatrix, expected, 0.0f);
        float transposed[16];
        KZMMatrix_Transpose4x4(transposed, expected);
        ExpectMatrixNear(viewport.InverseRotationMatrix, transposed, 0.0f);

        viewport.SetupMatrix({-1, -1, -1}, {1, 1, 1});
        EXPECT_FLOAT_EQ(viewport.ViewDirection.x, c.towardsViewer.x);
        EXPECT_FLOAT_EQ(viewport.ViewDirection.y, c.towardsViewer.y);
        EXPECT_FLOAT_EQ(viewport.ViewDirection.z, c.towardsViewer.z);
        (viewport.*c.set)(false);
        EXPECT_EQ(viewport.AutoView, 0);
    }
}

// A standard view is the global orientation first, then the view's rotation;
// a navigation-locked viewport keeps its rotation but still learns the default.
TEST(TVX_Viewport, StandardViewsFollowTheGlobalOrientation)
{
    float orientation[16];
    TVX_GetStandardViewRotation(TVX_StandardView::Right, orientation);  // any rotation will do
    TVX_SetGlobalOrientationMatrix(orientation);
    float expected[16], top[16];
    TVX_GetStandardViewRotation(TVX_StandardView::Top, top);
    KZMMatrix_MultiplyMatrix4x4(orientation, top, expected);

    TVX_Viewport viewport;
    viewport.SetToTop(false);
    ExpectMatrixNear(viewport.RotationMatrix, expected, 1e-7f);

    TVX_Viewport locked;
    locked.NavLock();
    locked.SetToTop(true);
    TVX_SetGlobalOrientationMatrix(nullptr);
    EXPECT_TRUE(KZMMatrix_IsIdentity4x4(locked.RotationMatrix, 0.0f));
    ExpectMatrixNear(locked.DefaultRotationMatrix, expected, 1e-7f);

    float plain[16];
    TVX_GetStandardViewMatrix(TVX_StandardView::Top, plain);
    ExpectMatrixNear(plain, top, 0.0f);
}

// Zoom 2 on a 640 x 480 viewport looking at a 2-unit cube around the origin:
// eye-space depth extent after the 1/2 scale is e = 1, so the second pass puts
// the near distance at 1 and the far at 1 + 3e = 4; margins give 0.9 and 4.4.
TEST(TVX_Viewport, SetupMatrixClipDistancesAndProjection)
{
    TVX_Viewport viewport;
    viewport.SetZoom(2.0f);
    viewport.SetupMatrix({-1, -1, -1}, {1, 1, 1});
    EXPECT_FLOAT_EQ(viewport.CameraDistance, 2.5f);
    EXPECT_FLOAT_EQ(viewport.NearDistance, 0.9f);
    EXPECT_FLOAT_EQ(viewport.FarDistance, 4.4f);
    EXPECT_FLOAT_EQ(viewport.SceneRadius, std::sqrt(3.0f));

    float projection[16];
    KZMMatrix_Identity4x4(projection);
    projection[5] = 1.0f / 0.75f;
    projection[10] = -2.0f / 3.5f;
    projection[14] = -5.3f / 3.5f;
    ExpectMatrixNear(viewport.ProjectionMatrix, projection, 1e-6f);

    float inverseProjection[16];
    KZMMatrix_Identity4x4(inverseProjection);
    inverseProjection[5] = 0.75f;
    inverseProjection[10] = -1.75f;
    inverseProjection[14] = -2.65f;
    ExpectMatrixNear(viewport.InverseProjectionMatrix, inverseProjection, 1e-6f);

    // Combined = model-view first, then the projection.
    float combined[16];
    KZMMatrix_MultiplyMatrix4x4(viewport.ModelViewMatrix, viewport.ProjectionMatrix, combined);
    ExpectMatrixNear(viewport.CombinedMatrix, combined, 0.0f);
}

// After SetupMatrix the near distance is 0.9 and the far 1.1 (1 + 3e) for any
// box; a box flat along the view axis gives 0.9 and 1.1.
TEST(TVX_Viewport, ClipDistancesForVariousBoxes)
{
    struct Case {
        const char* what;
        float zoom;
        TVX_Vector3 min, max;
        float e;  // depth extent in eye space after the 1 / zoom scale
    } cases[] = {
        {"flat along the view axis", 1.0f, {-3, -2, 0.5f}, {3, 2, 0.5f}, 0.0f},
        {"deep box, zoom 1", 1.0f, {-1, -1, -4}, {1, 1, 2}, 6.0f},
        {"deep box, zoom 4", 4.0f, {-1, -1, -4}, {1, 1, 2}, 1.5f},
        {"box off the look-at point", 0.5f, {10, 10, 10}, {11, 11, 10.25f}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TVX_Viewport viewport;
        viewport.SetZoom(c.zoom);
        viewport.SetupMatrix(c.min, c.max);
        EXPECT_NEAR(viewport.NearDistance, 0.9f, 1e-5f);
        EXPECT_NEAR(viewport.FarDistance, 1.1f * (1.0f + 3.0f * c.e), 1e-5f * (1.0f + c.e));
    }
}

// Normalised device coordinates and the scene map into each other exactly
// (up to float rounding) through CombinedMatrix and InverseCombinedMatrix.
TEST(TVX_Viewport, ScreenAndSceneRoundTrips)
{
    TVX_Viewport viewport;
    viewport.Resize(0, 0, 800, 400);
    viewport.SetToLeft(false);
    viewport.SetLookAt({1.0f, 2.0f, -3.0f});
    viewport.SetZoom(0.5f);
    viewport.SetupMatrix({-2, 0, -5}, {3, 4, -1});

    float product[16], identity[16];
    KZMMatrix_Identity4x4(identity);
    KZMMatrix_MultiplyMatrix4x4(viewport.CombinedMatrix, viewport.InverseCombinedMatrix, product);
    ExpectMatrixNear(product, identity, 1e-5f);
    KZMMatrix_MultiplyMatrix4x4(viewport.ModelViewMatrix, viewport.InverseModelViewMatrix, product);
    ExpectMatrixNear(product, identity, 1e-5f);
    KZMMatrix_MultiplyMatrix4x4(viewport.ProjectionMatrix, viewport.InverseProjectionMatrix, product);
    ExpectMatrixNear(product, identity, 1e-6f);

    // Screen to scene and back, at the corners, the centre and both depths.
    const TVX_Vector3 screen[] = {{0, 0, 0}, {-1, -1, -1}, {1, 1, 1}, {0.25f, -0.75f, 0.5f}, {-1, 1, -0.2f}};
    for (const TVX_Vector3& s : screen) {
        SCOPED_TRACE(testing::Message() << s.x << "," << s.y << "," << s.z);
        const TVX_Vector3 back = Map(viewport.CombinedMatrix, Map(viewport.InverseCombinedMatrix, s));
        EXPECT_NEAR(back.x, s.x, 1e-5f);
        EXPECT_NEAR(back.y, s.y, 1e-5f);
        EXPECT_NEAR(back.z, s.z, 1e-5f);
    }

    // The look-at point is the centre of the screen; the zoom to the right on
    // screen (world +z in the left view) is the right edge; the top edge is
    // zoom x height / width up.
    TVX_Vector3 centre = Map(viewport.CombinedMatrix, {1.0f, 2.0f, -3.0f});
    EXPECT_NEAR(centre.x, 0.0f, 1e-6f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-6f);
    TVX_Vector3 right = Map(viewport.CombinedMatrix, {1.0f, 2.0f, -2.5f});
    EXPECT_NEAR(right.x, 1.0f, 1e-6f);
    EXPECT_NEAR(right.y, 0.0f, 1e-6f);
    TVX_Vector3 top = Map(viewport.CombinedMatrix, {1.0f, 2.25f, -3.0f});
    EXPECT_NEAR(top.x, 0.0f, 1e-6f);
    EXPECT_NEAR(top.y, 1.0f, 1e-6f);

    // Depth grows away from the viewer (the left view looks along +x), and
    // the whole box lies inside -1..1.
    const TVX_Vector3 nearPoint = Map(viewport.CombinedMatrix, {-2.0f, 2.0f, -3.0f});
    const TVX_Vector3 farPoint = Map(viewport.CombinedMatrix, {3.0f, 2.0f, -3.0f});
    EXPECT_LT(nearPoint.z, farPoint.z);
    EXPECT_GT(nearPoint.z, -1.0f);
    EXPECT_LT(farPoint.z, 1.0f);
}

// View-volume tests on a camera built by SetupMatrix: front view, zoom 2, the
// eye at world z = 5 (camera distance 2.5 times the zoom), far plane at z = -3.8.
TEST(TVX_Viewport, BoxesInFrontBehindAndStraddling)
{
    TVX_Viewport viewport;
    viewport.SetZoom(2.0f);
    viewport.SetupMatrix({-1, -1, -1}, {1, 1, 1});
    struct Case {
        const char* what;
        TVX_Vector3 min, max;
        bool inView;
    } cases[] = {
        {"around the look-at point", {-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}, true},
        {"the scene box", {-1, -1, -1}, {1, 1, 1}, true},
        {"behind the camera", {-1, -1, 8}, {1, 1, 10}, false},
        {"beyond the far plane", {-1, -1, -10}, {1, 1, -5}, false},
        {"off the right edge", {2.5f, -1, -1}, {4, 1, 1}, false},
        {"above the top edge", {-1, 1.6f, -1}, {1, 3, 1}, false},
        {"straddling the whole depth", {-1, -1, -10}, {1, 1, 10}, true},
        {"straddling the right edge", {1.5f, -1, -1}, {3, 1, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(viewport.CubeInView(c.min, c.max, 0.0f), c.inView);
    }
}

TEST(TVX_Viewport, CollapsedViewportKeepsFiniteMatrices)
{
    TVX_Viewport viewport;
    viewport.Resize(0, 0, 0, 0);
    viewport.SetupMatrix({-1, -1, -1}, {1, 1, 1});
    for (float v : viewport.CombinedMatrix) EXPECT_TRUE(std::isfinite(v));
    for (float v : viewport.InverseCombinedMatrix) EXPECT_TRUE(std::isfinite(v));
}

// Zoom 2 on 640 x 480: one world unit spans 1 / 2 horizontally and
// (1 / 2) / 0.75 vertically in normalised units, whatever the rotation.
TEST(TVX_Viewport, UVBuffersForDisplacements)
{
    for (auto set : {&TVX_Viewport::SetToFront, &TVX_Viewport::SetToTop, &TVX_Viewport::SetToRight}) {
        TVX_Viewport viewport;
        (viewport.*set)(false);
        viewport.SetLookAt({3.0f, -1.0f, 2.0f});
        viewport.SetZoom(2.0f);
        viewport.SetupMatrix({-1, -1, -1}, {1, 1, 1});
        for (float length : {1.0f, -1.0f, 3.0f}) {
            SCOPED_TRACE(length);
            float x = 0, y = 0;
            viewport.GetUVBuffersForDisplacements(x, y, length);
            EXPECT_NEAR(x, std::fabs(length) * 0.5f, 1e-5f);
            EXPECT_NEAR(y, std::fabs(length) * 0.5f / 0.75f, 1e-5f);
        }
    }
}

TEST(TVX_Viewport, RenderedSceneStatusOnlyRises)
{
    TVX_Viewport viewport;
    viewport.SetRenderedSceneStatus(1);
    EXPECT_EQ(viewport.RenderedSceneStatus, 2);
    viewport.ClearRenderedSceneStatus();
    EXPECT_EQ(viewport.RenderedSceneStatus, 0);
    viewport.SetRenderedSceneStatus(1);
    EXPECT_EQ(viewport.RenderedSceneStatus, 1);
    viewport.SetRenderedSceneStatus(0);
    EXPECT_EQ(viewport.RenderedSceneStatus, 1);
    viewport.SetRenderedSceneStatus(2);
    EXPECT_EQ(viewport.RenderedSceneStatus, 2);
}

TEST(TVX_Viewport, CloneViewport)
{
    TVX_Viewport source;
    source.ViewportIndex = 2;
    source.SetToTop(false);
    source.SetLookAt({1, 2, 3});
    source.SetZoom(4.0f);

    // Without a source only the auto-view flag and the follow index change.
    TVX_Viewport alone;
    alone.CopyViewportIndex = 3;
    alone.SetZoom(7.0f);
    alone.CloneViewport(nullptr, true);
    EXPECT_EQ(alone.AutoView, 1);
    EXPECT_EQ(alone.CopyViewportIndex, -1);
    EXPECT_EQ(alone.Zoom, 7.0f);
    EXPECT_TRUE(KZMMatrix_IsIdentity4x4(alone.RotationMatrix, 0.0f));

    TVX_Viewport follower;
    follower.CloneViewport(&source, true);
    EXPECT_EQ(follower.CopyViewportIndex, 2);
    EXPECT_TRUE(KZMMatrix_AreEqual4x4(follower.RotationMatrix, source.RotationMatrix, 0.0f));
    EXPECT_EQ(follower.LookAt.z, 3.0f);
    EXPECT_EQ(follower.Zoom, 4.0f);

    // The gated setters refuse a navigation-locked follower.
    TVX_Viewport locked;
    locked.NavLock();
    locked.CloneViewport(&source, true);
    EXPECT_EQ(locked.CopyViewportIndex, 2);
    EXPECT_TRUE(KZMMatrix_IsIdentity4x4(locked.RotationMatrix, 0.0f));
    EXPECT_EQ(locked.Zoom, 1.0f);
    EXPECT_EQ(locked.LookAt.x, 0.0f);
}

TEST(TVX_Viewport, CopyTakesTheViewPastTheLock)
{
    TVX_Viewport source;
    source.Resize(5, 6, 300, 200);
    source.ViewportIndex = 1;
    source.SetToRight(true);
    source.SetLookAt({4, 5, 6});
    source.SetZoom(3.0f);
    source.SetupMatrix({-1, -1, -1}, {1, 1, 1});
    source.ViewLocked = 1;
    source.CopyViewportIndex = 0;
    source.Current = 1;
    source.Maximized = 1;
    source.DisplayMode = 2;
    source.MaterialChannelName = "Bump";
    source.GetLayer()->flags = 8;
    source.GetLayer()->Color[1] = 0.25f;
    source.GetLayer()->Locked = 1;
    source.GetLayer()->SetName("Aux 1");
    source.ScreenOffset[0] = 9.0f;
    source.ScreenOffset[1] = -9.0f;

    TVX_Viewport copy;
    copy.NavLock();
    copy.AutoView = 1;  // navigation-locked for real
    copy.Copy(&source);
    EXPECT_EQ(copy.ViewportX, 5);
    EXPECT_EQ(copy.ViewportY, 6);
    EXPECT_EQ(copy.ViewportWidth, 300);
    EXPECT_EQ(copy.ViewportHeight, 200);
    EXPECT_EQ(copy.Aspect, source.Aspect);
    EXPECT_EQ(copy.ViewportIndex, 1);
    EXPECT_TRUE(KZMMatrix_AreEqual4x4(copy.CombinedMatrix, source.CombinedMatrix, 0.0f));
    EXPECT_TRUE(KZMMatrix_AreEqual4x4(copy.InverseCombinedMatrix, source.InverseCombinedMatrix, 0.0f));
    EXPECT_TRUE(KZMMatrix_AreEqual4x4(copy.RotationMatrix, source.RotationMatrix, 0.0f));
    EXPECT_TRUE(KZMMatrix_AreEqual4x4(copy.InverseRotationMatrix, source.InverseRotationMatrix, 0.0f));
    EXPECT_TRUE(KZMMatrix_AreEqual4x4(copy.DefaultRotationMatrix, source.DefaultRotationMatrix, 0.0f));
    EXPECT_EQ(copy.LookAt.x, 4.0f);
    EXPECT_EQ(copy.LookAt.y, 5.0f);
    EXPECT_EQ(copy.LookAt.z, 6.0f);
    EXPECT_EQ(copy.Zoom, 3.0f);
    EXPECT_EQ(copy.AutoView, 1);
    EXPECT_EQ(copy.ViewLocked, 1);
    EXPECT_EQ(copy.CopyViewportIndex, 0);
    EXPECT_EQ(copy.Current, 1);
    EXPECT_EQ(copy.Maximized, 1);
    EXPECT_EQ(copy.DisplayMode, 2);
    EXPECT_EQ(copy.MaterialChannelName, "Bump");
    EXPECT_EQ(copy.GetLayer()->flags, 8u);
    EXPECT_EQ(copy.GetLayer()->Color[1], 0.25f);
    EXPECT_EQ(copy.GetLayer()->Locked, 1);
    EXPECT_STREQ(copy.GetLayer()->GetName(), "Aux 1");
    EXPECT_EQ(copy.ScreenOffset[0], 9.0f);
    EXPECT_EQ(copy.ScreenOffset[1], -9.0f);
    // Not copied: the matrices the renderer rebuilds and the clip distances.
    EXPECT_TRUE(KZMMatrix_IsIdentity4x4(copy.ModelViewMatrix, 0.0f));
    EXPECT_TRUE(KZMMatrix_IsIdentity4x4(copy.ProjectionMatrix, 0.0f));
    EXPECT_EQ(copy.NearDistance, 0.01f);
    EXPECT_EQ(copy.FarDistance, 10.0f);
    EXPECT_EQ(copy.CameraDistance, 0.0f);
    EXPECT_EQ(copy.Loading, 0);
}

TEST(TVX_Viewport, RenderedPixelInfoComesFromTheRenderSetup)
{
    TVX_Viewport viewport;
    int width = -1, height = -1;
    unsigned char *colour = nullptr, *pixelColour = nullptr, *mask = nullptr;
    int sentinel = 0;
    int* extra = &sentinel;

    // Without a setup: nothing to show.
    viewport.GetRenderedPixelInfo(&width, &height, &colour, &pixelColour, &extra, &mask);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(colour, nullptr);
    EXPECT_EQ(viewport.GetDepthBuffer(), nullptr);
    viewport.GetRenderedPixelInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

    // A new setup holds no frame yet: empty images, a depth buffer of its own.
    TVX_RenderSetup setup;
    viewport.RenderSetup = &setup;
    viewport.GetRenderedPixelInfo(&width, &height, &colour, &pixelColour, &extra, &mask);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(colour, nullptr);
    EXPECT_EQ(pixelColour, nullptr);
    EXPECT_EQ(mask, nullptr);
    ASSERT_EQ(viewport.GetDepthBuffer(), &setup.DepthBuffer);
    EXPECT_EQ(setup.DepthBuffer.GetByteCount(), 0u);
    EXPECT_TRUE(setup.NodeList.empty());

    setup.ColorImage.SetDimensions(8, 6, 4);
    setup.OutputRGBImage.SetDimensions(8, 6, 3);
    setup.PixelColorImage.SetDimensions(8, 6, 3);
    setup.PixelMaskImage.SetDimensions(8, 6, 1);
    viewport.GetRenderedPixelInfo(&width, &height, &colour, &pixelColour, &extra, &mask);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 6);
    EXPECT_EQ(colour, setup.OutputRGBImage.pixels.data());
    EXPECT_EQ(pixelColour, setup.PixelColorImage.pixels.data());
    EXPECT_EQ(mask, setup.PixelMaskImage.pixels.data());
    EXPECT_EQ(extra, &sentinel);  // never written
    EXPECT_EQ(viewport.GetDepthBuffer(), &setup.DepthBuffer);

    // Only non-null outputs are written.
    width = 99;
    viewport.GetRenderedPixelInfo(nullptr, &height, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(width, 99);
}

TEST(TVX_Viewport, RenderedPixelsAndValidationCounter)
{
    TVX_Viewport viewport;
    viewport.RenderedPixels.assign(12, 1);
    viewport.RenderedPixelsWidth = 2;
    viewport.RenderedPixelsHeight = 2;
    EXPECT_TRUE(viewport.IsRenderedImageDisplayed());
    viewport.ClearRenderedPixels();
    EXPECT_FALSE(viewport.IsRenderedImageDisplayed());
    EXPECT_EQ(viewport.RenderedPixelsWidth, 0);
    EXPECT_EQ(viewport.RenderedPixelsHeight, 0);

    viewport.ValidationCounter = 5;
    int seen = 0;
    std::thread reader([&] { seen = viewport.GetValidationCounter(); });
    reader.join();
    EXPECT_EQ(seen, 5);
}

}  // namespace
