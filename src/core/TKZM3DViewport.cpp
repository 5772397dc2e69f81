/*
 * Keeps a camera's state and derives pixel conversions, clip distances and visibility tests from
 * it. The gated setters ask IsNavLocked first, and the loading forms run the same setters with
 * Loading raised so that this check lets them through. Visibility tests read only the stored
 * planes, so calcViewVolumePlanes has to run after ModelViewMatrix or ProjectionMatrix changes and
 * before the next test. Neither the setters nor Resize do that themselves.
 */
#include "core/TKZM3DViewport.h"

#include <algorithm>
#include <cmath>

namespace {

// Width or height as a divisor: a collapsed rectangle counts as one pixel.
float PixelDivisor(int size) { return size > 0 ? static_cast<float>(size) : 1.0f; }

// Each bit of the index picks the low or high side of one axis: corner 5 (binary 101) has high x,
// low y and high z. A grow of 0 gives the box itself.
void BoxCorners(const TVX_Vector3& min, const TVX_Vector3& max, float grow, TVX_Vector3 corners[8])
{
    const float lo[3] = {min.x - grow, min.y - grow, min.z - grow};
    const float hi[3] = {max.x + grow, max.y + grow, max.z + grow};
    for (int i = 0; i < 8; ++i) {
        corners[i].x = (i & 1) ? hi[0] : lo[0];
        corners[i].y = (i & 2) ? hi[1] : lo[1];
        corners[i].z = (i & 4) ? hi[2] : lo[2];
    }
}

float PlaneDistance(const float* plane, const TVX_Vector3& p)
{
    return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
}

// x and y of the point rotated (and translated) by m, as the pan keeps them.
void RotatedXY(const float* m, const TVX_Vector3& p, float& x, float& y)
{
    x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
}

}  // namespace

// The planes come last because they are computed from the matrices set above. With identities they
// bound the cube from -1 to 1 on each axis.
TKZM3DViewport::TKZM3DViewport()
{
    KZMMatrix_Identity4x4(RotationMatrix);
    KZMMatrix_Identity4x4(InverseRotationMatrix);
    KZMMatrix_Identity4x4(ProjectionMatrix);
    KZMMatrix_Identity4x4(ModelViewMatrix);
    KZMMatrix_Identity4x4(CombinedMatrix);
    KZMMatrix_Identity4x4(DefaultRotationMatrix);
    KZMMatrix_Identity4x4(InverseCombinedMatrix);
    KZMMatrix_Identity4x4(OldMatrix);
    calcViewVolumePlanes();
}

bool TKZM3DViewport::IsLocked() const { return Loading ? false : ViewLocked != 0; }

bool TKZM3DViewport::IsNavLocked() const
{
    // Tested before the locks, so a value being loaded gets through whatever they say.
    if (Loading) return false;
    if (ViewLocked && !AutoView) return false;
    return NavLocked != 0;
}

void TKZM3DViewport::SetZoom(float zoom)
{
    if (IsNavLocked()) return;
    Zoom = zoom;
}

void TKZM3DViewport::SetRotationMatrix(const float* m)
{
    if (IsNavLocked()) return;
    Vector_Copy(RotationMatrix, m, 16);
    // The transpose equals the inverse only for a pure rotation, so a matrix with scale or shear
    // would make InverseRotationMatrix wrong.
    KZMMatrix_Transpose4x4(InverseRotationMatrix, RotationMatrix);
}

void TKZM3DViewport::SetLookAt(const TVX_Vector3& point, const TVX_Vector3*, float, bool)
{
    if (IsNavLocked()) return;
    float oldX, oldY, newX, newY;
    // The old position must be taken before LookAt is overwritten. Any translation in the matrix
    // cancels in the difference. With an identity rotation, moving from (0, 0, 0) to (3, 0, 0)
    // adds 3 to ScreenOffset[0] and leaves ScreenOffset[1] alone.
    RotatedXY(RotationMatrix, LookAt, oldX, oldY);
    LookAt = point;
    RotatedXY(RotationMatrix, LookAt, newX, newY);
    ScreenOffset[0] += newX - oldX;
    ScreenOffset[1] += newY - oldY;
}

void TKZM3DViewport::SetRotationMatrixForLoadingOnly(const float* m)
{
    // Loading is raised only for the duration of this call, and afterwards the locks apply again.
    SetLoading(true);
    SetRotationMatrix(m);
    SetLoading(false);
}

void TKZM3DViewport::SetLookAtForLoadingOnly(const TVX_Vector3& point)
{
    SetLoading(true);
    SetLookAt(point);
    SetLoading(false);
}

void TKZM3DViewport::SetZoomForLoadingOnly(float zoom)
{
    SetLoading(true);
    SetZoom(zoom);
    SetLoading(false);
}

// Larger negative values keep their sign, while a tiny one such as -1e-31 reads as plus 1e-30.
float TKZM3DViewport::GetZoom() const { return std::fabs(Zoom) <= 1e-30f ? 1e-30f : Zoom; }

float TKZM3DViewport::GetZoomFactor() const
{
    // The lower bound scales with the last framing: with a DefaultZoomFactor of 1, a Zoom of 0
    // gives 1e-6. The fixed 1e-10 takes over when that default is itself very small or not
    // positive.
    return std::max(std::max(Zoom, DefaultZoomFactor * 1e-6f), 1e-10f);
}

void TKZM3DViewport::Get_fx_and_fy(int px, int py, float& fx, float& fy) const
{
    // In a 640 by 480 viewport, pixel (320, 0) gives fx = 0 and fy = 1, and py = 480 gives fy =
    // -1.
    fx = 2.0f * static_cast<float>(px) / PixelDivisor(ViewportWidth) - 1.0f;
    fy = 2.0f * (1.0f - static_cast<float>(py) / PixelDivisor(ViewportHeight)) - 1.0f;
}

// XtoU and UtoX undo each other, as do YtoV and VtoY, because each pair shares one divisor. At
// width 640, x = 160 gives u = -0.5, and back (-0.5 + 1) * 640 * 0.5 = 160.
float TKZM3DViewport::XtoU(float x) const { return 2.0f * x / PixelDivisor(ViewportWidth) - 1.0f; }
float TKZM3DViewport::UtoX(float u) const { return (u + 1.0f) * PixelDivisor(ViewportWidth) * 0.5f; }
float TKZM3DViewport::YtoV(float y) const { return 1.0f - 2.0f * y / PixelDivisor(ViewportHeight); }
float TKZM3DViewport::VtoY(float v) const { return (1.0f - v) * PixelDivisor(ViewportHeight) * 0.5f; }

void TKZM3DViewport::Resize(int x, int y, int width, int height)
{
    ViewportX = x;
    ViewportY = y;
    ViewportWidth = width;
    ViewportHeight = height;
    Aspect = width > 0 ? static_cast<float>(height) / static_cast<float>(width) : 0.0f;
    NeedsUpdate = true;
}

void TKZM3DViewport::calcViewVolumePlanes()
{
    float c[16];
    // The model-view matrix goes first, so the product takes world points straight to clip space
    // and the planes apply to world coordinates.
    KZMMatrix_MultiplyMatrix4x4(ModelViewMatrix, ProjectionMatrix, c);
    // Column j of the array holds the coefficients of output component j
    // (x, y, z, w); -w <= x, y, z <= w bounds the volume.
    auto column = [&](int j, float* out) {
        out[0] = c[j];
        out[1] = c[4 + j];
        out[2] = c[8 + j];
        out[3] = c[12 + j];
    };
    float x[4], y[4], z[4], w[4];
    column(0, x);
    column(1, y);
    column(2, z);
    column(3, w);
    for (int k = 0; k < 4; ++k) {
        // Each inequality becomes one plane: x <= w turns into w - x >= 0, the right side. The
        // order is right, left, bottom, top, then the two z bounds. The coefficients are not
        // normalised, so a distance is scaled by the length of the plane's normal.
        ViewVolumePlanes[0][k] = w[k] - x[k];
        ViewVolumePlanes[1][k] = w[k] + x[k];
        ViewVolumePlanes[2][k] = w[k] + y[k];
        ViewVolumePlanes[3][k] = w[k] - y[k];
        ViewVolumePlanes[4][k] = w[k] + z[k];
        ViewVolumePlanes[5][k] = w[k] - z[k];
    }
}

bool TKZM3DViewport::CubeInView(const TVX_Vector3& min, const TVX_Vector3& max, float margin) const
{
    TVX_Vector3 corners[8];
    // The margin widens the box in world units here, and its sign does not matter. The two tests
    // below compare it with plane distances instead.
    BoxCorners(min, max, std::fabs(margin), corners);
    for (const auto& plane : ViewVolumePlanes) {
        bool allOutside = true;
        for (const auto& corner : corners) {
            // One corner on or inside the plane is enough to stop, as this plane can then no
            // longer reject the box.
            if (!(PlaneDistance(plane, corner) < 0.0f)) {
                allOutside = false;
                break;
            }
        }
        if (allOutside) return false;
    }
    return true;
}

bool TKZM3DViewport::CubeFullyInView(const TVX_Vector3& min, const TVX_Vector3& max, float margin) const
{
    TVX_Vector3 corners[8];
    BoxCorners(min, max, 0.0f, corners);
    // The volume is convex, so a box whose corners are all inside lies inside as a whole. A
    // positive margin tolerates some overhang, and a negative one demands clearance.
    for (const auto& plane : ViewVolumePlanes)
        for (const auto& corner : corners)
            if (PlaneDistance(plane, corner) < -margin) return false;
    return true;
}

bool TKZM3DViewport::PointInView(const float* point, float margin) const
{
    const TVX_Vector3 p{point[0], point[1], point[2]};
    for (const auto& plane : ViewVolumePlanes)
        if (PlaneDistance(plane, p) < -margin) return false;
    return true;
}

void TKZM3DViewport::CalculateNearAndFar(const TVX_Vector3& min, const TVX_Vector3& max)
{
    const TVX_Vector3 diagonal = max - min;
    SceneRadius = 0.5f * Vector_Modulus3(diagonal.Data());
    TVX_Vector3 eyeMin, eyeMax;
    // The box is measured in eye space, so the depth range depends on the current ModelViewMatrix
    // and has to be computed again when the view turns.
    AdjustMinMaxWithMatrix(eyeMin, eyeMax, ModelViewMatrix, false, &min, &max);
    // The camera looks along -z: the nearest point has the largest z.
    const float nearest = -eyeMax.z;
    const float farthest = -eyeMin.z;
    const float depth = farthest - nearest;
    // One box depth is added at both ends: a box from 10 to 14 in front of the eye has depth 4 and
    // gives near 6 and far 18.
    NearDistance = nearest - depth;
    FarDistance = farthest + depth;
}

void TKZM3DViewport::InvalidateOldMatrix()
{
    for (float& value : OldMatrix) value = 69.69f;
}

void TKZM3DViewport::ResetRotationMatrix()
{
    // Written directly, without asking the navigation lock. ModelViewMatrix and the planes keep
    // their values.
    KZMMatrix_Identity4x4(RotationMatrix);
    KZMMatrix_Identity4x4(InverseRotationMatrix);
    KZMMatrix_Identity4x4(CombinedMatrix);
}

void TKZM3DViewport::ClipPointInWorldRange(TVX_Vector3& point, const TVX_Vector3& centre, float range) const
{
    float* p = point.Data();
    const float* c = centre.Data();
    const float* eye = LookAt.Data();
    for (int face = 0; face < 6; ++face) {
        // Faces 0 to 5 map to axes x, x, y, y, z, z, with even faces on the positive side.
        const int axis = face / 2;
        const bool positive = (face % 2) == 0;
        const float bound = positive ? c[axis] + range : c[axis] - range;
        const bool outside = positive ? p[axis] > bound : p[axis] < bound;
        if (!outside) continue;
        const float denominator = p[axis] - eye[axis];
        if (std::fabs(denominator) <= 1e-30f) continue;
        // t is the fraction of the way from LookAt to the point at which the plane is met. With
        // LookAt and centre at the origin and range 10, the point (20, 5, 0) gives t = 0.5 and
        // moves to (10, 2.5, 0). Later faces test the moved point.
        const float t = (bound - eye[axis]) / denominator;
        TVX_Vector3 moved;
        for (int k = 0; k < 3; ++k) moved.Data()[k] = eye[k] + t * (p[k] - eye[k]);
        point = moved;
    }
}
