#include "core/TKZM3DViewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

namespace {

// A rotation of 90 degrees about y (x goes to -z), in the array convention.
const float kTurnY[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};

// Eye at z = 5 looking down -z, orthographic box x, y in -2..2, near 1, far 9:
// the volume holds world z from 4 down to -4.
void SetSimpleCamera(TKZM3DViewport& camera)
{
    KZMMatrix_CreateTranslation4x4(camera.ModelViewMatrix, 0.0f, 0.0f, -5.0f);
    float* p = camera.ProjectionMatrix;
    KZMMatrix_Identity4x4(p);
    const float n = 1.0f, f = 9.0f;
    p[0] = 0.5f;
    p[5] = 0.5f;
    p[10] = -2.0f / (f - n);
    p[14] = -(f + n) / (f - n);
    camera.calcViewVolumePlanes();
}

TEST(TKZM3DViewport, ConstructionValues)
{
    TKZM3DViewport camera;
    EXPECT_EQ(camera.LookAt.x, 0.0f);
    EXPECT_EQ(camera.LookAt.y, 0.0f);
    EXPECT_EQ(camera.LookAt.z, 0.0f);
    EXPECT_EQ(camera.Zoom, 1.0f);
    EXPECT_EQ(camera.DefaultZoomFactor, 1.0f);
    EXPECT_EQ(camera.NearDistance, 0.01f);
    EXPECT_EQ(camera.FarDistance, 10.0f);
    EXPECT_EQ(camera.ViewportX, 0);
    EXPECT_EQ(camera.ViewportY, 0);
    EXPECT_EQ(camera.ViewportWidth, 640);
    EXPECT_EQ(camera.ViewportHeight, 480);
    EXPECT_EQ(camera.ViewportIndex, -1);
    EXPECT_EQ(camera.NavLocked, 0);
    EXPECT_EQ(camera.ViewLocked, 0);
    EXPECT_EQ(camera.AutoView, 0);
    EXPECT_EQ(camera.Loading, 0);
    EXPECT_EQ(camera.ScreenOffset[0], 0.0f);
    EXPECT_EQ(camera.ScreenOffset[1], 0.0f);
    EXPECT_EQ(camera.Shown, 1);
    EXPECT_TRUE(camera.NeedsUpdate);
    EXPECT_EQ(camera.ViewDirection.z, 1.0f);
    for (const float* m : {camera.RotationMatrix, camera.InverseRotationMatrix, camera.ProjectionMatrix,
                           camera.ModelViewMatrix, camera.CombinedMatrix, camera.DefaultRotationMatrix,
                           camera.InverseCombinedMatrix, camera.OldMatrix})
        EXPECT_TRUE(KZMMatrix_IsIdentity4x4(m, 0.0f));
}

// The navigation gate: a view-locked viewport that follows no other view is
// never navigation-locked; with auto view it follows NavLocked; loading
// always passes.
TEST(TKZM3DViewport, NavigationGateTable)
{
    struct Case {
        int navLocked, viewLocked, autoView, loading;
        bool navLockedResult, lockedResult;
    } cases[] = {
        {0, 0, 0, 0, false, false}, {1, 0, 0, 0, true, false}, {1, 1, 0, 0, false, true},
        {1, 1, 1, 0, true, true},   {0, 1, 1, 0, false, true}, {1, 0, 1, 0, true, false},
        {1, 0, 0, 1, false, false}, {1, 1, 1, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "nav " << c.navLocked << " view " << c.viewLocked << " auto "
                                        << c.autoView << " loading " << c.loading);
        TKZM3DViewport camera;
        camera.NavLocked = c.navLocked;
        camera.ViewLocked = c.viewLocked;
        camera.AutoView = c.autoView;
        camera.Loading = c.loading;
        EXPECT_EQ(camera.IsNavLocked(), c.navLockedResult);
        EXPECT_EQ(camera.IsLocked(), c.lockedResult);
    }
}

TEST(TKZM3DViewport, LockAccessors)
{
    TKZM3DViewport camera;
    camera.Lock();
    EXPECT_TRUE(camera.IsLocked());
    camera.Unlock();
    EXPECT_FALSE(camera.IsLocked());
    camera.NavLock();
    EXPECT_TRUE(camera.IsNavLocked());
    camera.NavUnlock();
    EXPECT_FALSE(camera.IsNavLocked());
    camera.SetAutoView(true);
    EXPECT_TRUE(camera.GetAutoView());
    EXPECT_EQ(camera.AutoView, 1);
}

// While navigation is locked the gated setters change nothing; the loading
// forms still do, and leave the loading flag clear afterwards.
TEST(TKZM3DViewport, GatedSettersAndLoadingForms)
{
    TKZM3DViewport camera;
    camera.NavLock();
    camera.SetZoom(3.0f);
    camera.SetRotationMatrix(kTurnY);
    camera.SetLookAt({1.0f, 2.0f, 3.0f});
    EXPECT_EQ(camera.Zoom, 1.0f);
    EXPECT_TRUE(KZMMatrix_IsIdentity4x4(camera.RotationMatrix, 0.0f));
    EXPECT_EQ(camera.LookAt.x, 0.0f);
    EXPECT_EQ(camera.ScreenOffset[0], 0.0f);

    camera.SetZoomForLoadingOnly(3.0f);
    camera.SetRotationMatrixForLoadingOnly(kTurnY);
    camera.SetLookAtForLoadingOnly({1.0f, 2.0f, 3.0f});
    EXPECT_EQ(camera.Zoom, 3.0f);
    EXPECT_TRUE(KZMMatrix_AreEqual4x4(camera.RotationMatrix, kTurnY, 0.0f));
    float transposed[16];
    KZMMatrix_Transpose4x4(transposed, kTurnY);
    EXPECT_TRUE(KZMMatrix_AreEqual4x4(camera.InverseRotationMatrix, transposed, 0.0f));
    EXPECT_EQ(camera.LookAt.x, 1.0f);
    EXPECT_EQ(camera.LookAt.y, 2.0f);
    EXPECT_EQ(camera.LookAt.z, 3.0f);
    EXPECT_EQ(camera.Loading, 0);
    EXPECT_TRUE(camera.IsNavLocked());

    // The camera lock alone refuses nothing, and the loading form works on it too.
    TKZM3DViewport locked;
    locked.Lock();
    locked.SetZoomForLoadingOnly(5.0f);
    EXPECT_EQ(locked.Zoom, 5.0f);
    locked.SetZoom(6.0f);
    EXPECT_EQ(locked.Zoom, 6.0f);
}

TEST(TKZM3DViewport, SetLookAtShiftsPanByRotatedDistance)
{
    TKZM3DViewport camera;
    camera.SetLookAt({1.0f, 2.0f, 3.0f});
    EXPECT_EQ(camera.ScreenOffset[0], 1.0f);
    EXPECT_EQ(camera.ScreenOffset[1], 2.0f);
    camera.SetLookAt({-0.5f, 4.0f, -7.0f});
    EXPECT_FLOAT_EQ(camera.ScreenOffset[0], -0.5f);
    EXPECT_FLOAT_EQ(camera.ScreenOffset[1], 4.0f);

    // Turned 90 degrees about y, screen x follows world z.
    TKZM3DViewport turned;
    turned.SetRotationMatrix(kTurnY);
    turned.SetLookAt({5.0f, 1.0f, 2.0f});
    EXPECT_FLOAT_EQ(turned.ScreenOffset[0], 2.0f);
    EXPECT_FLOAT_EQ(turned.ScreenOffset[1], 1.0f);
}

TEST(TKZM3DViewport, ZoomReaders)
{
    TKZM3DViewport camera;
    camera.SetZoom(0.0f);
    EXPECT_EQ(camera.GetZoom(), 1e-30f);
    camera.SetZoom(-1e-31f);
    EXPECT_EQ(camera.GetZoom(), 1e-30f);
    camera.SetZoom(-2.0f);
    EXPECT_EQ(camera.GetZoom(), -2.0f);

    struct Case {
        float zoom, defaultZoom, factor;
    } cases[] = {
        {2.0f, 1.0f, 2.0f},
        {1e-8f, 1.0f, 1e-6f},      // the default zoom's millionth wins
        {0.0f, 1e-6f, 1e-10f},     // never below 1e-10
        {-3.0f, 0.0f, 1e-10f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        camera.Zoom = c.zoom;
        camera.DefaultZoomFactor = c.defaultZoom;
        EXPECT_FLOAT_EQ(camera.GetZoomFactor(), c.factor);
        EXPECT_EQ(camera.GetDefaultZoomFactor(), c.defaultZoom);
    }
}

TEST(TKZM3DViewport, PixelConversions)
{
    TKZM3DViewport camera;
    EXPECT_EQ(camera.XtoU(320), 0.0f);
    EXPECT_EQ(camera.XtoU(0), -1.0f);
    EXPECT_EQ(camera.XtoU(640), 1.0f);
    EXPECT_EQ(camera.YtoV(0), 1.0f);
    EXPECT_EQ(camera.YtoV(480), -1.0f);
    EXPECT_EQ(camera.YtoV(240), 0.0f);
    // Round trips lose the rounding of u near -1 (a few millionths of the
    // width); a thousandth of a pixel is far below anything visible.
    for (float x : {0.0f, 1.0f, 17.0f, 320.0f, 639.0f}) EXPECT_NEAR(camera.UtoX(camera.XtoU(x)), x, 1e-3f);
    for (float y : {0.0f, 3.0f, 240.0f, 479.0f}) EXPECT_NEAR(camera.VtoY(camera.YtoV(y)), y, 1e-3f);
    EXPECT_EQ(camera.UtoX(-1.0f), 0.0f);
    EXPECT_EQ(camera.VtoY(1.0f), 0.0f);
    EXPECT_EQ(camera.VtoY(-1.0f), 480.0f);

    float fx, fy;
    camera.Get_fx_and_fy(160, 120, fx, fy);
    EXPECT_FLOAT_EQ(fx, -0.5f);
    EXPECT_FLOAT_EQ(fy, 0.5f);
    camera.Get_fx_and_fy(640, 480, fx, fy);
    EXPECT_FLOAT_EQ(fx, 1.0f);
    EXPECT_FLOAT_EQ(fy, -1.0f);
}

TEST(TKZM3DViewport, ResizeSetsAspectAndUpdate)
{
    TKZM3DViewport camera;
    camera.NeedsUpdate = false;
    camera.Resize(10, 20, 800, 200);
    EXPECT_EQ(camera.ViewportX, 10);
    EXPECT_EQ(camera.ViewportY, 20);
    EXPECT_EQ(camera.ViewportWidth, 800);
    EXPECT_EQ(camera.ViewportHeight, 200);
    EXPECT_EQ(camera.Aspect, 0.25f);
    EXPECT_TRUE(camera.NeedsUpdate);
    EXPECT_EQ(camera.XtoU(400), 0.0f);

    // A collapsed viewport (a minimised window) gives finite numbers.
    camera.Resize(0, 0, 0, 0);
    EXPECT_EQ(camera.Aspect, 0.0f);
    EXPECT_TRUE(std::isfinite(camera.XtoU(5)));
    EXPECT_TRUE(std::isfinite(camera.YtoV(5)));
}

// With no matrices yet the volume is the cube -1..1.
TEST(TKZM3DViewport, IdentityVolumeIsUnitCube)
{
    TKZM3DViewport camera;
    const float expected[6][4] = {{-1, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1},
                                  {0, -1, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 1}};
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(camera.ViewVolumePlanes[i][k], expected[i][k]) << i << "," << k;
}

// Boxes in front, behind, beside and straddling the volume of a known camera.
TEST(TKZM3DViewport, CubeInViewTable)
{
    TKZM3DViewport camera;
    SetSimpleCamera(camera);
    struct Case {
        const char* what;
        TVX_Vector3 min, max;
        float margin;
        bool inView, fullyInView;
    } cases[] = {
        {"around the look-at point", {-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}, 0.0f, true, true},
        {"behind the camera", {-1, -1, 6}, {1, 1, 8}, 0.0f, false, false},
        {"between eye and near plane", {-1, -1, 4.2f}, {1, 1, 4.8f}, 0.0f, false, false},
        {"beyond the far plane", {-1, -1, -9}, {1, 1, -5}, 0.0f, false, false},
        {"off to the right", {3, -1, -1}, {4, 1, 1}, 0.0f, false, false},
        {"off to the right, grown by a margin", {3, -1, -1}, {4, 1, 1}, 1.5f, true, false},
        {"negative margin grows as well", {3, -1, -1}, {4, 1, 1}, -1.5f, true, false},
        {"straddling the near plane", {-1, -1, 0}, {1, 1, 8}, 0.0f, true, false},
        {"straddling a corner of the volume", {1.5f, 1.5f, -1}, {3, 3, 1}, 0.0f, true, false},
        {"bigger than the volume", {-10, -10, -10}, {10, 10, 10}, 0.0f, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(camera.CubeInView(c.min, c.max, c.margin), c.inView);
        EXPECT_EQ(camera.CubeFullyInView(c.min, c.max, 0.0f), c.fullyInView);
    }
    // The full test's margin lets corners lie a little outside.
    EXPECT_FALSE(camera.CubeFullyInView({-1, -1, -1}, {2.2f, 1, 1}, 0.0f));
    EXPECT_TRUE(camera.CubeFullyInView({-1, -1, -1}, {2.2f, 1, 1}, 0.11f));
}

TEST(TKZM3DViewport, PointInView)
{
    TKZM3DViewport camera;
    SetSimpleCamera(camera);
    const float inside[3] = {1.9f, -1.9f, 3.9f};
    const float behind[3] = {0.0f, 0.0f, 6.0f};
    const float justRight[3] = {2.2f, 0.0f, 0.0f};
    EXPECT_TRUE(camera.PointInView(inside, 0.0f));
    EXPECT_FALSE(camera.PointInView(behind, 0.0f));
    EXPECT_FALSE(camera.PointInView(justRight, 0.0f));
    // Plane distances are in clip units: 2.2 lies 0.1 outside there.
    EXPECT_TRUE(camera.PointInView(justRight, 0.11f));
}

// A perspective camera turned off the axes, on an 800 x 600 viewport: the
// eye at the origin of eye space looks down -z through a frustum of half
// sizes 1 x 0.75 at the near distance 2, far distance 20.
struct PerspectiveCamera {
    TKZM3DViewport camera;
    float inverse[16];

    PerspectiveCamera()
    {
        float axisY[3] = {0, 1, 0}, axisX[3] = {1, 0, 0};
        float turnY[16], turnX[16], turned[16], back[16];
        QuaternionToMatrix(QuaternionFromAxisAngle(axisY, 45.0f), turnY);
        QuaternionToMatrix(QuaternionFromAxisAngle(axisX, 30.0f), turnX);
        KZMMatrix_MultiplyMatrix4x4(turnY, turnX, turned);
        KZMMatrix_CreateTranslation4x4(back, 0.0f, 0.0f, -6.0f);
        KZMMatrix_MultiplyMatrix4x4(turned, back, camera.ModelViewMatrix);
        const float n = 2.0f, f = 20.0f;
        float* p = camera.ProjectionMatrix;
        for (int i = 0; i < 16; ++i) p[i] = 0.0f;
        p[0] = n / 1.0f;
        p[5] = n / 0.75f;
        p[10] = -(f + n) / (f - n);
        p[11] = -1.0f;
        p[14] = -2.0f * f * n / (f - n);
        KZMMatrix_MultiplyMatrix4x4(camera.ModelViewMatrix, camera.ProjectionMatrix, camera.CombinedMatrix);
        EXPECT_TRUE(KZMMatrix_Invert4x4(inverse, camera.CombinedMatrix));
        camera.Resize(0, 0, 800, 600);
        camera.calcViewVolumePlanes();
    }

    // The scene point under pixel (px, py) at normalised depth z (-1 near, 1 far).
    TVX_Vector3 SceneAt(float px, float py, float z) const
    {
        double v[4] = {camera.XtoU(px), camera.YtoV(py), z, 1.0};
        KZMMatrix_MultiplyVector4(inverse, v);
        return {float(v[0] / v[3]), float(v[1] / v[3]), float(v[2] / v[3])};
    }
    // The pixel and normalised depth of a scene point.
    void ScreenOf(const TVX_Vector3& point, float& px, float& py, float& z) const
    {
        double v[4] = {point.x, point.y, point.z, 1.0};
        KZMMatrix_MultiplyVector4(camera.CombinedMatrix, v);
        px = camera.UtoX(float(v[0] / v[3]));
        py = camera.VtoY(float(v[1] / v[3]));
        z = float(v[2] / v[3]);
    }
};

// Pixel -> scene -> pixel, over the viewport and the depth range: the pixel
// and normalised-coordinate conversions and the view volume must agree with
// the matrices the viewport renders with.
TEST(TKZM3DViewport, ScreenAndSceneRoundTrips)
{
    PerspectiveCamera view;
    const TKZM3DViewport& camera = view.camera;
    for (float px : {0.5f, 1.0f, 200.0f, 400.0f, 777.25f, 799.5f}) {
        for (float py : {0.5f, 150.0f, 300.0f, 599.5f}) {
            for (float z : {-0.999f, -0.5f, 0.0f, 0.9f}) {
                SCOPED_TRACE(std::to_string(px) + ", " + std::to_string(py) + ", " + std::to_string(z));
                const TVX_Vector3 point = view.SceneAt(px, py, z);
                float backX, backY, backZ;
                view.ScreenOf(point, backX, backY, backZ);
                // Floats through a perspective divide: far below a pixel.
                EXPECT_NEAR(backX, px, 0.01f);
                EXPECT_NEAR(backY, py, 0.01f);
                EXPECT_NEAR(backZ, z, 1e-3f);
                // Every point seen on screen lies in the view volume.
                EXPECT_TRUE(camera.PointInView(point.Data(), 0.0f));
                EXPECT_TRUE(camera.CubeInView(point, point, 0.0f));
            }
        }
    }
    // Anchors of the orientation: the frustum's top-right and bottom-left
    // corners at the near distance land on those corners of the viewport
    // (pixel y counted downwards).
    float inverseView[16];
    ASSERT_TRUE(KZMMatrix_Invert4x4(inverseView, camera.ModelViewMatrix));
    const struct {
        double eyeX, eyeY;
        float px, py;
    } corners[] = {{1.0, 0.75, 800.0f, 0.0f}, {-1.0, -0.75, 0.0f, 600.0f}, {0.5, 0.0, 600.0f, 300.0f}};
    for (const auto& c : corners) {
        double scene[4] = {c.eyeX, c.eyeY, -2.0, 1.0};
        KZMMatrix_MultiplyVector4(inverseView, scene);
        float px, py, z;
        view.ScreenOf({float(scene[0]), float(scene[1]), float(scene[2])}, px, py, z);
        EXPECT_NEAR(px, c.px, 0.01f);
        EXPECT_NEAR(py, c.py, 0.01f);
        EXPECT_NEAR(z, -1.0f, 1e-4f);
    }
    // The middle of the viewport is the view axis: its scene points stay on
    // the eye-space z axis at the depths the projection gives them.
    for (float z : {-1.0f, 1.0f}) {
        TVX_Vector3 point = view.SceneAt(400.0f, 300.0f, z);
        double eye[4] = {point.x, point.y, point.z, 1.0};
        KZMMatrix_MultiplyVector4(camera.ModelViewMatrix, eye);
        EXPECT_NEAR(eye[0], 0.0, 1e-4);
        EXPECT_NEAR(eye[1], 0.0, 1e-4);
        EXPECT_NEAR(eye[2], z < 0 ? -2.0 : -20.0, 2e-3);
    }
    // Just past each edge of the viewport, and before the near plane, is out of view.
    const struct {
        float px, py, z;
    } outside[] = {{-8, 300, 0}, {808, 300, 0}, {400, -8, 0}, {400, 608, 0}, {400, 300, -1.02f}};
    for (const auto& o : outside) {
        SCOPED_TRACE(std::to_string(o.px) + ", " + std::to_string(o.py));
        TVX_Vector3 point = view.SceneAt(o.px, o.py, o.z);
        EXPECT_FALSE(camera.PointInView(point.Data(), 0.0f));
        EXPECT_FALSE(camera.CubeInView(point, point, 0.0f));
    }
}

// The box test of a perspective view: in front, behind the eye, beyond the
// far plane, and straddling the near plane or a side of the frustum.
TEST(TKZM3DViewport, PerspectiveCubeInView)
{
    PerspectiveCamera view;
    const TKZM3DViewport& camera = view.camera;
    // Boxes given around scene points found through the screen, so they sit
    // where the case says whatever the camera's turn.
    auto around = [](const TVX_Vector3& c, float half) {
        return std::pair<TVX_Vector3, TVX_Vector3>{{c.x - half, c.y - half, c.z - half}, {c.x + half, c.y + half, c.z + half}};
    };
    // The eye in scene coordinates, and a point 3 units behind it along the view axis.
    double eyeH[4] = {0, 0, 0, 1}, behindH[4] = {0, 0, 3, 1};
    float inverseView[16];
    ASSERT_TRUE(KZMMatrix_Invert4x4(inverseView, camera.ModelViewMatrix));
    KZMMatrix_MultiplyVector4(inverseView, eyeH);
    KZMMatrix_MultiplyVector4(inverseView, behindH);
    const TVX_Vector3 eye{float(eyeH[0]), float(eyeH[1]), float(eyeH[2])};
    const TVX_Vector3 behind{float(behindH[0]), float(behindH[1]), float(behindH[2])};
    const TVX_Vector3 middle = view.SceneAt(400, 300, 0.5f);
    const TVX_Vector3 nearMiddle = view.SceneAt(400, 300, -1.0f);
    const TVX_Vector3 leftEdge = view.SceneAt(0, 300, 0.5f);
    const TVX_Vector3 farBeyond = view.SceneAt(400, 300, 0.9999f) + (view.SceneAt(400, 300, 0.9999f) - eye) * 0.5f;
    struct Case {
        const char* what;
        std::pair<TVX_Vector3, TVX_Vector3> box;
        bool inView;
    } cases[] = {
        {"in front, in the middle", around(middle, 0.1f), true},
        {"behind the eye", around(behind, 0.5f), false},
        {"around the eye, short of the near plane", around(eye, 0.5f), false},
        {"around the eye, reaching past the near plane", around(eye, 3.0f), true},
        {"straddling the near plane in the middle", around(nearMiddle, 0.2f), true},
        {"straddling the left side", around(leftEdge, 0.2f), true},
        {"beyond the far plane", around(farBeyond, 0.5f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(camera.CubeInView(c.box.first, c.box.second, 0.0f), c.inView);
    }
}

TEST(TKZM3DViewport, CalculateNearAndFar)
{
    TKZM3DViewport camera;
    KZMMatrix_CreateTranslation4x4(camera.ModelViewMatrix, 0.0f, 0.0f, -5.0f);
    // Eye-space z from -6 to -4: nearest 4, farthest 6, depth 2.
    camera.CalculateNearAndFar({-3.0f, 0.0f, -1.0f}, {3.0f, 8.0f, 1.0f});
    EXPECT_FLOAT_EQ(camera.SceneRadius, 0.5f * std::sqrt(36.0f + 64.0f + 4.0f));
    EXPECT_FLOAT_EQ(camera.NearDistance, 2.0f);
    EXPECT_FLOAT_EQ(camera.FarDistance, 8.0f);

    // Not clamped: a box around the eye gives a negative near distance.
    KZMMatrix_Identity4x4(camera.ModelViewMatrix);
    camera.CalculateNearAndFar({-1, -1, -1}, {1, 1, 1});
    EXPECT_FLOAT_EQ(camera.NearDistance, -3.0f);
    EXPECT_FLOAT_EQ(camera.FarDistance, 3.0f);
}

TEST(TKZM3DViewport, OldMatrixAndRotationReset)
{
    TKZM3DViewport camera;
    camera.InvalidateOldMatrix();
    for (float v : camera.OldMatrix) EXPECT_EQ(v, 69.69f);
    float identity[16];
    KZMMatrix_Identity4x4(identity);
    EXPECT_FALSE(KZMMatrix_AreEqual4x4(camera.OldMatrix, identity, 1.0f));

    camera.SetRotationMatrix(kTurnY);
    camera.CombinedMatrix[12] = 4.0f;
    camera.ModelViewMatrix[12] = 4.0f;
    camera.ResetRotationMatrix();
    EXPECT_TRUE(KZMMatrix_IsIdentity4x4(camera.RotationMatrix, 0.0f));
    EXPECT_TRUE(KZMMatrix_IsIdentity4x4(camera.InverseRotationMatrix, 0.0f));
    EXPECT_TRUE(KZMMatrix_IsIdentity4x4(camera.CombinedMatrix, 0.0f));
    EXPECT_EQ(camera.ModelViewMatrix[12], 4.0f);
}

TEST(TKZM3DViewport, ClipPointInWorldRange)
{
    TKZM3DViewport camera;
    struct Case {
        const char* what;
        TVX_Vector3 point, expected;
    } cases[] = {
        {"inside stays", {0.5f, -0.5f, 0.9f}, {0.5f, -0.5f, 0.9f}},
        {"beyond +x moves along the ray from the look-at point", {4.0f, 2.0f, 0.0f}, {1.0f, 0.5f, 0.0f}},
        {"beyond -z", {0.0f, 1.0f, -2.0f}, {0.0f, 0.5f, -1.0f}},
        {"beyond two faces: clipped face after face", {2.0f, 4.0f, 0.0f}, {0.5f, 1.0f, 0.0f}},
    };
    // The look-at point sits at the origin, the cube is 1 around it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TVX_Vector3 p = c.point;
        camera.ClipPointInWorldRange(p, {0.0f, 0.0f, 0.0f}, 1.0f);
        EXPECT_FLOAT_EQ(p.x, c.expected.x);
        EXPECT_FLOAT_EQ(p.y, c.expected.y);
        EXPECT_FLOAT_EQ(p.z, c.expected.z);
    }
    // A ray parallel to the face it crosses cannot meet it: the point stays.
    camera.LookAt = {0.0f, 5.0f, 0.0f};
    TVX_Vector3 p{0.5f, 5.0f, 0.0f};
    camera.ClipPointInWorldRange(p, {0.0f, 0.0f, 0.0f}, 1.0f);
    EXPECT_EQ(p.x, 0.5f);
    EXPECT_EQ(p.y, 5.0f);
    EXPECT_EQ(p.z, 0.0f);
}

}  // namespace
