#pragma once
// TVX_ViewportHoverManager: what lies under the pointer while it moves over a
// viewport without a button: the polygon is searched on a worker thread, so
// the interface never waits; a newer position cancels a running search and
// the next idle tick starts another. On the GUI thread it composes the hint
// line (viewport, object, polygon, nearest corner, texture coordinates,
// display groups) and offers the last result to the viewport panel and to
// the brushes that align to the surface.
//
// Threads: one worker at a time, joined before the next starts and before
// anything it reads changes (CancelWork, which the hub runs for every
// viewport change). Octrees are built on the GUI thread before the worker
// starts; the worker only reads. The cancel flag is cleared only when a
// search begins, and a result is offered only when no search is running and
// no cancel voided it.

#include <mutex>
#include <string>
#include <thread>

#include "app/TVX_Manager.h"
#include "core/KZMMath.h"
#include "core/TKZM3DViewport.h"

class TVX_Mesh;
class TVX_MeshRoot;
class TVX_Viewport;

// The warning line the viewport panel's info node leaves for the hint.
extern std::string PolygonHoverOverWarningHint;

class TVX_ViewportHoverManager : public virtual TVX_Manager {
public:
    TVX_ViewportHoverManager();
    // Cancels and joins the worker.
    ~TVX_ViewportHoverManager() override;

    bool IsViewportDependent() override { return true; }
    // Voids the result and waits for a running search to end.
    void CancelWork() override;

    // A pointer motion without a button, in the panel's pixels (origin top left).
    void SetMouseOver(TVX_Viewport* viewport, int x, int y);
    // Builds missing octrees here and copies the viewport's camera for the
    // worker (the GUI thread may move the view while it searches), then
    // starts the worker.
    void BeginWork();
    // The running search must stop; asked before every object and polygon.
    // Virtual so that a test can cancel at a chosen check.
    virtual bool DoCancelNow();
    // The nearest front-facing polygon under (x, y) (normalised device
    // coordinates) as the viewport manager's pick finds it, stopping with
    // false as soon as DoCancelNow answers true. Meshes without a valid
    // octree are skipped: the worker never builds one. rectMin and rectMax
    // are accepted and not used. Any thread, on a camera nobody changes meanwhile.
    bool GetClosestPolygonAndMesh(const TKZM3DViewport* viewport, TVX_MeshRoot*& mesh, int& polygon, float x, float y,
                                  float* rectMin, float* rectMax, bool baseMeshOnly, bool resolveOwner,
                                  TVX_Vector3* hitPoint);
    // The last result; false (and empty values) while a search runs or after a cancel.
    bool GetObjectAndPolygon(int& objectId, int& polygon, int& resultCount, int& x, int& y, TVX_Viewport*& viewport);
    // Restarts a pending search, shows the hint of the last result and has
    // the viewport's panel refresh its info node (TVX_Tools_UpdatePolyInfoNode).
    void ProcessViewportHoverInfo();
    // The hint text of the last result ("" without one); what ProcessViewportHoverInfo shows.
    std::string ComposeHint();
    // Waits for the worker (tests).
    void WaitForWorker();

private:
    void ThreadFunc();
    void OnExitThread();
    void Join();

    TVX_Viewport* viewport = nullptr;  // not owned
    TKZM3DViewport camera;             // the viewport's camera when the search began
    int x = -1, y = -1;
    TVX_Viewport* pendingViewport = nullptr;
    int pendingX = -1, pendingY = -1;
    unsigned int objectId = 0;
    int polygon = -1;
    int threadCount = 0;
    int resultCount = 0;
    std::thread thread;
    std::mutex mutex;  // guards the fields from objectId to pending
    bool working = false;
    bool cancel = false;
    bool pending = false;
    uint32_t hintObjectID = 0;  // the object the shown hint names; 0 for none (GUI thread)
};

// The nearest corner of `polygon` to (x, y) (normalised device coordinates).
void GetClosestVertexAndTVertexToMouseInViewport(TVX_Mesh* mesh, TVX_Viewport* viewport, int polygon, float x,
                                                 float y, int& vertex, int& tvertex, TVX_Vector3& position,
                                                 TVX_Vector2& uv);
bool DoDisplaySymmetricSideWarning(TVX_Mesh* mesh, int polygon);
bool DoDisplayPartiallyCulledWarning(TVX_Mesh* mesh, TVX_Viewport* viewport, int polygon);
// Appends `value` with decimals by its magnitude: precision 4 gives 1.235,
// 123.5, 12346 and 0.1 for 1.23456, 123.456, 12345.6 and 0.05.
void KZMstrcat_float_with_precision(std::string& text, float value, int precision);

// The hub's hover manager; null while there is none.
TVX_ViewportHoverManager* TVX_GetViewportHoverManager();
