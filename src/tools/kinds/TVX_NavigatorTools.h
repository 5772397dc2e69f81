#pragma once
// The navigator tools: TVX_MoveView pans ("Pan View"), TVX_ZoomView zooms
// ("Zoom View"), TVX_RotateView orbits ("Rotate View") the camera of the
// viewport they are used in. Their base TVX_Navigator opens one step of the
// navigation history at each press (TVX_NavigationManager::BeginNavigation),
// can glide the view's centre to the surface point under the press
// (auto-centre), and sets the viewport manager's IsNavigating flag while a
// drag changes the view, so the viewports draw quickly meanwhile.
//
// The camera changes only through the gated setters of the camera
// (SetLookAt, SetZoom, SetRotationMatrix): a navigation-locked viewport keeps
// its view whatever asks, and the tools do not report a refused change. A
// press of a navigator lifts the navigation lock of its own viewport (the
// user asked to move that view); nothing else here unlocks.
//
// Tool coordinates: x from -1 (left) to 1 (right), y from -1 (bottom) to 1
// (top) of the viewport, the normalised device coordinates of its
// CombinedMatrix. Matrices are row-vector products (core/KZMMath.h).
//
// Threads: the GUI thread. The process-wide navigation values below are
// shared by the three tools without locks; only one navigator drags at a time.

#include "core/KZMMath.h"
#include "tools/TVX_Tool.h"

class KZMEvent;

// The look-at point at the start of an auto-centred drag and the surface
// point it glides to (world space).
extern TVX_Vector3 RotateInitialLookAt;
extern TVX_Vector3 RotateDestLookAt;
// The current drag is auto-centred (from a successful auto-centre to the
// next press or release).
extern bool NavAutoCentreThisTime;
// Auto views follow each step of a drag; never changed.
extern const bool ProcessAutoViewWhileNavigating;

// The viewport manager's IsNavigating flag (nothing without a manager).
void TVX_SetViewportsNavigating(bool on);
// The tool of the parameter entry whose id is the event's owner id, as a T;
// null when the entry is gone or belongs to another kind of tool.
template <class T>
T* TVX_ToolOfEventOwner(KZMEvent* event);

// The manual rotation entries of the orbit and rotate-object tools: the
// "Manual Rotate" separator, the angle in -360..360 and the Horiz, Vert and
// Tilt buttons (command ids 0, 1, 2) calling `callback`.
void TVX_AddManualRotateParameters(TVX_Tool* tool, float* angle, TVX_ParameterCallback callback);

class TVX_Navigator : public TVX_Tool {
public:
    // Name "Navigator"; flags gain Symmetry and MotionAnywhere and lose
    // LockNavigation (a navigator moves the cameras it would lock).
    TVX_Navigator();

    // Auto-centre moves only the depth of the look-at point (no glide).
    virtual bool AutoCentreDepthOnly() { return false; }
    // Motion sets the viewport manager's IsNavigating.
    virtual bool DoNavigateOnMotion() { return true; }
    // CanAutoCentre() and the application's auto-centre setting.
    virtual bool DoAutoCentre();
    // Whether the "Auto-Center" option applies to the navigator.
    virtual bool CanAutoCentre() { return true; }

    bool DirectionIsEnabled() override { return true; }
    bool IsDirectionEverUsed() override { return true; }
    bool CanUseSensitiveMouse() override { return true; }
    // Press: lifts the viewport's navigation lock, cancels view-dependent
    // workers, opens a navigation history step, auto-centres when asked and
    // starts the navigation. Release: queues command 7019. False when the
    // base took the event or there is no viewport.
    bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y) override;
    // Marks the navigation and glides an auto-centred view towards the
    // picked point (there after 40 motion events at the latest).
    bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    // The cursor image, and the motion guide while a button is down.
    void OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    // Clears the viewport manager's IsNavigating.
    void OnDeactivate() override;

    // The navigation copy, paste, undo and redo entries of the menus
    // (commands 536257..536262); other ids do nothing. Always true.
    static bool NavigatorCommandsCB(KZMEvent* event);
    // A pointer step from (x0, y0) to (x1, y1) in view-plane world units:
    // ((x1 - x0) z, (y1 - y0) z Aspect) for the zoom factor z.
    static void GetTwoDimStrengthForViews(TVX_Viewport* viewport, TVX_Vector2& out, float x0, float y0, float x1,
                                          float y1);

protected:
    // Auto view off and no viewport followed: the user moves this view.
    static void StopFollowing(TVX_Viewport* viewport);
    // The cursor and icon image of that name, its hot spot at its centre.
    void UseCentredCursor(const char* image);

private:
    // Picks the surface under (x, y) and moves the look-at point to its
    // depth, keeping the picture; true when a point was found.
    bool AutoCentre(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y);
};

// "Pan View": the scene follows the pointer one to one, step by step.
class TVX_MoveView : public TVX_Navigator {
public:
    TVX_MoveView();
    bool AutoCentreDepthOnly() override { return true; }
    bool CanAutoCentre() override { return false; }
    bool DepthIsEnabled() override { return false; }
    bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y) override;
    bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;

    float lastX = 0.0f, lastY = 0.0f;  // pointer at the last left-button event or pan step, tool units
};

// "Zoom View": a click halves the visible width about the clicked point (Alt:
// doubles it), a box frames itself; with ContinuousZoom a vertical drag
// zooms by e per half viewport height.
class TVX_ZoomView : public TVX_Navigator {
public:
    TVX_ZoomView();
    bool AutoCentreDepthOnly() override;
    bool DoNavigateOnMotion() override;
    bool CanAutoCentre() override;
    bool DirectionIsEnabled() override { return false; }
    bool IsDirectionEverUsed() override { return false; }
    void UpdateParameters() override;
    bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y) override;
    bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    void OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    bool DoDrawAltGraphic() override;

    // Zooms `viewport` by `factor` about (u, v) in tool coordinates: the
    // world point under (u, v) stays there. No zoom limit; queues 7018.
    // Uses nothing of the tool.
    void PerformZoom(TVX_Viewport* viewport, float factor, float u, float v);
    // 2 x the largest side of the objects' world box / Aspect; 1 when
    // Aspect is not above 1e-30. A zoom step never goes above it.
    static float ZoomLimit(const TVX_Viewport* viewport);

    float pressZoom = 1.0f;  // Zoom of the viewport at the last left-button event
};

// "Rotate View": turns the view about its look-at point, measured from the
// press; the depth switch ("Tilt") turns about the viewing axis.
class TVX_RotateView : public TVX_Navigator {
public:
    TVX_RotateView();
    std::string GetDepthName() override;
    std::string GetDepthHint() override;
    void UpdateParameters() override;
    bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y) override;
    bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;

    // Turns the current viewport by manualAngle about axis 0 (vertical), 1
    // (horizontal) or 2 (viewing axis), recorded in the navigation history;
    // false for another axis, without a current viewport or when its
    // navigation is locked.
    bool ManualRotate(int axis);
    // Button callback of the manual rotation row: the entry of the event's
    // owner id and its tool; false when either is gone.
    static bool ManualRotateCB(KZMEvent* event);
    // The turn by `radians` about axis 0, 1 or 2 as a 4 x 4 array; false
    // (nothing written) for another axis.
    static bool ManualRotationMatrix(int axis, float radians, float* matrix);

    float pressRotation[16];    // RotationMatrix at the last left-button event
    float manualAngle = 45.0f;  // degrees, -360..360
};

// ---- Template bodies ----

TVX_Tool* TVX_ToolOfEventOwnerBase(KZMEvent* event);

template <class T>
T* TVX_ToolOfEventOwner(KZMEvent* event)
{
    return dynamic_cast<T*>(TVX_ToolOfEventOwnerBase(event));
}
