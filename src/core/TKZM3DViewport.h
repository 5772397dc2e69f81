#pragma once
// The camera state of one 3D viewport: the point it looks at and turns around,
// its zoom and rotation, its matrices, the pixel rectangle it occupies, the
// clip distances and the six planes of its view volume. The viewport class of
// the renderer derives from it and adds everything that draws; navigation
// tools, presets and the project file set and read the camera through the
// operations below.
//
// Two locks: `NavLocked` freezes the view against navigation, `ViewLocked` is
// the camera lock that viewport presets use. A viewport that is view-locked
// but does not follow another one (auto view off) is never navigation-locked.
// Values loaded from a project or preset bypass both (the ...ForLoadingOnly
// setters).
//
// Matrices are 16 floats in the order of core/KZMMath.h. Pixel positions
// count y downwards from the top of the viewport; normalised positions (u, v)
// run from -1 to 1 across it with v upwards.
//
// Plain class without virtual operations; one thread (the GUI thread) changes
// it, workers only read a camera that nobody changes meanwhile.

#include "core/KZMMath.h"

class TKZM3DViewport {
public:
    TKZM3DViewport();

    // --- Locks ---
    void Lock() { ViewLocked = 1; }
    void Unlock() { ViewLocked = 0; }
    // ViewLocked; false while a value is being loaded.
    bool IsLocked() const;
    void NavLock() { NavLocked = 1; }
    void NavUnlock() { NavLocked = 0; }
    // True exactly when the gated setters refuse: not loading, NavLocked set,
    // and either ViewLocked clear or AutoView set.
    bool IsNavLocked() const;
    void SetAutoView(bool value) { AutoView = value ? 1 : 0; }
    bool GetAutoView() const { return AutoView != 0; }

    // --- Setters gated by the navigation lock (each does nothing while IsNavLocked()) ---
    void SetZoom(float zoom);
    // Copies the 16 values into RotationMatrix and their transpose into InverseRotationMatrix.
    void SetRotationMatrix(const float* m);
    // Moves the look-at point and shifts ScreenOffset by the change of the
    // point's rotated x and y, so the view stays put on screen. The last three
    // arguments are accepted for the navigation tools and not used.
    void SetLookAt(const TVX_Vector3& point, const TVX_Vector3* centre = nullptr, float radius = 0.0f,
                   bool flag = false);

    // --- Loading forms: the gated setters with both locks ignored ---
    void SetRotationMatrixForLoadingOnly(const float* m);
    void SetLookAtForLoadingOnly(const TVX_Vector3& point);
    void SetZoomForLoadingOnly(float zoom);

    // --- Readers ---
    // Zoom, except that a magnitude of 1e-30 or less reads 1e-30 (callers divide by it).
    float GetZoom() const;
    // max(Zoom, DefaultZoomFactor x 1e-6), and at least 1e-10.
    float GetZoomFactor() const;
    float GetDefaultZoomFactor() const { return DefaultZoomFactor; }
    // The point itself (its address is the camera's first member).
    const TVX_Vector3& GetLookAt() const { return LookAt; }
    void GetLookAt(TVX_Vector3& out) const { out = LookAt; }

    // --- Pixels and normalised coordinates ---
    // A rectangle with no width or height converts as if it were one pixel
    // across, so a minimised window gives finite numbers.
    void Get_fx_and_fy(int px, int py, float& fx, float& fy) const;
    float XtoU(float x) const;  // 2 x / width - 1
    float UtoX(float u) const;  // (u + 1) width / 2
    float YtoV(float y) const;  // 1 - 2 y / height
    float VtoY(float v) const;  // (1 - v) height / 2
    // Stores the rectangle, Aspect = height / width (0 for a width of 0 or
    // less) and sets NeedsUpdate.
    void Resize(int x, int y, int width, int height);

    // --- View volume ---
    // Recomputes the planes from ModelViewMatrix and ProjectionMatrix.
    void calcViewVolumePlanes();
    // False when the box, grown by |margin| on every side, lies wholly on the
    // outer side of one plane; true otherwise (boxes straddling a corner of the
    // volume count as in view).
    bool CubeInView(const TVX_Vector3& min, const TVX_Vector3& max, float margin) const;
    // True when every corner of the box is at a signed distance of at least
    // -margin from every plane (distances in the planes' own, unnormalised units).
    bool CubeFullyInView(const TVX_Vector3& min, const TVX_Vector3& max, float margin) const;
    // False when the point is at a signed distance below -margin from some plane.
    bool PointInView(const float* point, float margin) const;
    // SceneRadius = half the box diagonal; NearDistance and FarDistance from
    // the box's eye-space depth range [a, b] (a nearest): a - (b - a) and
    // b + (b - a). The near distance is not clamped and may be negative.
    void CalculateNearAndFar(const TVX_Vector3& min, const TVX_Vector3& max);

    // --- Others ---
    // Fills OldMatrix with 69.69, which no real matrix holds, so the next
    // comparison with it reports a change.
    void InvalidateOldMatrix();
    // RotationMatrix, InverseRotationMatrix and CombinedMatrix become the identity.
    void ResetRotationMatrix();
    // For each face of the cube of half-size `range` around `centre`, in the
    // order +x, -x, +y, -y, +z, -z: when `point` lies outside it, moves the
    // point along the line from LookAt towards it onto the face's plane (left
    // alone when the line is parallel to the plane).
    void ClipPointInWorldRange(TVX_Vector3& point, const TVX_Vector3& centre, float range) const;

    // --- Camera state (public: tools, presets and the project file read and write it) ---
    TVX_Vector3 LookAt;                  // point looked at and turned around; (0, 0, 0)
    float Zoom = 1.0f;                   // half the visible width in world units
    unsigned char NavLocked = 0;         // navigation lock
    unsigned char ViewLocked = 0;        // camera lock (presets)
    unsigned char AutoView = 0;          // follows another viewport's view
    unsigned char Loading = 0;           // set only inside the loading forms of the setters
    int ViewportIndex = -1;              // 0..3 once the viewport manager numbers it
    float ScreenOffset[2] = {0.0f, 0.0f};  // pan in the image plane, kept by SetLookAt
    float RotationMatrix[16];            // view rotation; identity
    float InverseRotationMatrix[16];     // transpose of RotationMatrix; identity
    float ProjectionMatrix[16];          // orthographic projection; identity
    float ModelViewMatrix[16];           // world to eye; identity
    float CombinedMatrix[16];            // world to normalised device coordinates; identity
    TVX_Vector3 ViewDirection{0.0f, 0.0f, 1.0f};  // towards the viewer, world space
    float DefaultRotationMatrix[16];     // rotation of the standard view last chosen; identity
    float InverseCombinedMatrix[16];     // normalised device coordinates to world; identity
    float OldMatrix[16];                 // the previous frame's matrix, for change detection; identity
    float DefaultZoomFactor = 1.0f;      // zoom of the last framing
    float NearDistance = 0.01f;          // clip distances along the view axis
    float FarDistance = 10.0f;
    int ViewportX = 0;                   // pixel rectangle of the viewport
    int ViewportY = 0;
    int ViewportWidth = 640;
    int ViewportHeight = 480;
    float Aspect = 0.75f;                // ViewportHeight / ViewportWidth
    float SceneRadius = 0.0f;            // half the diagonal of the last box given to CalculateNearAndFar
    bool NeedsUpdate = true;             // set at construction and by Resize
    unsigned char Shown = 1;             // part of the current layout
    float ViewVolumePlanes[6][4];        // (a, b, c, d): inside when a x + b y + c z + d >= 0

private:
    void SetLoading(bool value) { Loading = value ? 1 : 0; }
};
