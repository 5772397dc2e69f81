#pragma once
// The transform tools arrange whole objects without touching their vertices
// or morphs: TVX_MoveTransform ("Move Object") moves, TVX_RotateTransform
// ("Rotate Object") turns and TVX_ScaleTransform ("Scale Object") resizes the
// objects that have selected vertices (the object manager's queue with
// filter 1). They change only each mesh's placement (translation, scale,
// rotationMatrix of TKZMPolyMesh), from which GenerateTotalMatrix builds the
// model matrix; the object's centre in the scene is the centre of its base
// bounding box plus the translation.
//
// The base TVX_Transform picks and selects the object under a press,
// snapshots every placement at the press (each drag step is computed from the
// snapshot, so a drag is absolute, not cumulative), opens the undo records of
// kind 1004 through the tool manager's BeforeTransform, ignores drags
// shorter than five pixels and half a second, draws the objects' boxes while
// a button is down, finishes on the release and carries the reset buttons.
// The cameras stay navigation-locked from BeforeUse to AfterUse.
//
// Threads: the GUI thread.

#include <cstdint>
#include <map>

#include "core/KZMMath.h"
#include "core/KZMTimer.h"
#include "tools/TVX_Tool.h"

class KZMEvent;
class TVX_Object;

// Restarted at every mouse event that reaches a transform tool.
extern TKZMTimer TransformMouseButtonTimer;

// One object's placement.
struct TVX_Placement {
    float pos[3] = {0.0f, 0.0f, 0.0f};
    float scale[3] = {1.0f, 1.0f, 1.0f};
    float rotation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

class TVX_Transform : public TVX_Tool {
public:
    // Name "Transform"; flags gain MotionAnywhere and keep LockNavigation.
    TVX_Transform();

    // A turned object needs its normals recomputed.
    virtual bool DoesRequireRecalculationOfNormals() { return false; }

    bool DirectionIsEnabled() override { return true; }
    bool IsDirectionEverUsed() override { return true; }
    // The reset row (Pos, Rot, Scale).
    void UpdateParameters() override;
    // Press: placements snapshot, undo records, selection recorded, the
    // object under the pointer picked. Release: model matrices rebuilt, world
    // box recomputed, every viewport redrawn.
    bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y) override;
    // The dead zone: false until the pointer has been five pixels away from
    // the press or the button has been held half a second.
    bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    // The boxes of the objects concerned while a button is down.
    void OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;

    // The reset buttons: command id 1 position, 2 rotation, 3 scale of every
    // selected object; warns (not repeated) without one. Always true.
    static bool CommandCB(KZMEvent* event);
    // The same on its own (ids as above).
    static void ResetSelected(int commandId);

    // The placement of an object's mesh now, and as it was at the last press
    // (the present one for an object the press did not see).
    static TVX_Placement GetPlacement(const TVX_Object* object);
    static void SetPlacement(TVX_Object* object, const TVX_Placement& placement);
    const TVX_Placement& PlacementAtPress(TVX_Object* object);

    float manualAngle = 0.0f;  // degrees; used by the rotate tool

protected:
    // Tells the object manager that the object's shape changed.
    static void ShapeChanged(TVX_Object* object, bool recalculateNormals);
    // After a drag step moved `count` objects: the viewports draw quickly
    // and are all redrawn.
    static void AfterStep(int count);

private:
    void PickAtPress(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y);

    std::map<uint32_t, TVX_Placement> atPress;  // by object id, taken at the last press
};

class TVX_MoveTransform : public TVX_Transform {
public:
    TVX_MoveTransform();
    bool DepthControlledHorizontally() override { return false; }
    // Moves the selected objects by the step from the press in the view
    // plane (the depth switch: along the viewing axis).
    bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
};

class TVX_RotateTransform : public TVX_Transform {
public:
    TVX_RotateTransform();
    bool DoesRequireRecalculationOfNormals() override { return true; }
    std::string GetDepthName() override;
    std::string GetDepthHint() override;
    void UpdateParameters() override;
    // Turns the selected objects about the view's axes through their own
    // centres; several objects also turn about their common centre.
    bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    // Turns every selected object by manualAngle about the world's axis 0, 1
    // or 2 through its own centre; false (nothing changed) for another axis;
    // warns and returns true when nothing is selected.
    bool ManualRotate(int axis);
    static bool ManualRotateCB(KZMEvent* event);
};

class TVX_ScaleTransform : public TVX_Transform {
public:
    // All three direction switches on: each chooses a scaled axis.
    TVX_ScaleTransform();
    bool DepthControlledHorizontally() override { return false; }
    bool DepthIsExclusive() override { return false; }
    // Scales the selected objects by 1 + the drag (never below 1 %); several
    // objects keep their mean position.
    bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
};
