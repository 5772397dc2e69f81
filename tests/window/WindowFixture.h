/*
 * Tests steer the window code by writing the doubles' public fields before a call and read the
 * recorded lists and values after it. A FakeTool can be reached directly as a host tool or through
 * the framework tool it hands out from FrameworkTool(), and its input calls land in the same list
 * either way, in the order they came. The records hold plain pointers to viewports and tools, so
 * they mean something only while those objects live.
 */
#pragma once
// Doubles of the floors the window calls through its seams: four real
// viewports behind a recording viewport manager, a recording tool and tool
// manager, a recording import registry and application. WindowTest installs
// them with the widget kit's recording painter and clock.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../glkit/GlkitFixture.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/TVX_Tool.h"
#include "tools/TVX_ToolInput.h"
#include "window/TVX_WindowServices.h"

// An entry may name fewer values than there are fields: {"BeforeUse"} leaves button and state at
// -1 and the coordinates at 0. The braces fill the fields in the order they are declared, so
// moving a field changes what the recording calls store.
struct ToolCall {
    std::string what;  // "BeforeUse", "OnMouse", "AfterUse", "OnMotion", "OnDoubleClick"
    int button = -1, state = -1;
    float fx = 0, fy = 0;
    // The global IsMirrorStroke as it was during the call. BeforeUse and AfterUse entries do not
    // copy it and stay false.
    bool mirrorStroke = false;
    float previousX = 0, previousY = 0;  // the tool's previous dab as the call saw it
};

// Declared ahead because the two classes need each other: the framework tool refers to its
// FakeTool, and the FakeTool contains the framework tool by value. That is also why the bodies
// that use the owner are in the .cpp file, where FakeTool is complete.
class FakeTool;

// The tool framework's side of a FakeTool: what the common input drives.
// Its calls land in the FakeTool's record.
class RecordingFrameworkTool final : public TVX_Tool {
public:
    // Runs while the owner is still being built, so it may store the reference but must not use
    // the owner.
    explicit RecordingFrameworkTool(FakeTool& owner) : owner(owner) {}
    bool IgnoreLockedViewportStatus() override;
    // Left empty so that the recorded coordinates are the ones the input code passed on.
    void PreProcess_fx_fy(float&, float&) override {}
    void BeforeUse() override;
    void AfterUse() override;
    bool OnMouse(TVX_Mesh*, TVX_Viewport* viewport, int button, int state, float x, float y) override;
    bool OnMotion(TVX_Mesh*, TVX_Viewport* viewport, float x, float y) override;

private:
    // The FakeTool that contains this object, so the two share one lifetime.
    FakeTool& owner;
};

// Its answers are the fields below: a test sets `brush`, `navigator` or `ownCursor` and the window
// code sees that kind of tool on its next question.
class FakeTool final : public TVX_HostTool {
public:
    // Without flags given, the tool takes viewport input.
    explicit FakeTool(std::string toolName, unsigned toolFlags = TVX_ToolFlag_ViewportInput) :
        name(std::move(toolName)), flags(toolFlags)
    {
    }
    std::string GetName() override { return name; }
    unsigned GetFlags() override { return flags; }
    bool IgnoreLockedViewportStatus() override { return ignoresLocks; }
    void PreProcess_fx_fy(float&, float&) override {}
    void BeforeUse() override { calls.push_back({"BeforeUse"}); }
    void AfterUse() override { calls.push_back({"AfterUse"}); }
    void OnMouse(TKZMPolyMesh*, TVX_Viewport* viewport, int button, int state, float fx, float fy) override;
    void OnMotion(TKZMPolyMesh*, TVX_Viewport*, float fx, float fy) override;
    bool OnDoubleClick(TKZMPolyMesh*, TVX_Viewport*, float fx, float fy) override;
    void OnKeyPress(TKZMPolyMesh*, unsigned char key) override { keys.push_back(key); }
    bool DrawsOwnMouseCursor() override { return ownCursor; }
    void SetCancel(bool value) override { cancelled = value; }
    // The framework tool takes the flags as they are when the input asks for it.
    TVX_Tool* FrameworkTool() override
    {
        // Copied at each request, so a test may change `flags` between two uses and the next
        // request carries the change.
        framework.flags = flags;
        return &framework;
    }
    bool IsNavigator() override { return navigator; }
    void GetDirections(bool& h, bool& v, bool& d) override { h = dirH, v = dirV, d = dirD; }
    void SetDirections(bool h, bool v, bool d) override { dirH = h, dirV = v, dirD = d; }
    bool IsBrush() override { return brush; }
    bool DoCallOnDraw(TVX_Viewport*) override { return drawsOnViewport; }
    void OnDraw(TKZMPolyMesh*, TVX_Viewport* viewport, float fx, float fy) override
    {
        draws.push_back({viewport, fx, fy});
    }
    void ValidateBrushShape(TVX_Viewport* viewport) override { outlineViewports.push_back(viewport); }

    std::string name;
    unsigned flags;
    bool ignoresLocks = false, ownCursor = false, cancelled = false, navigator = false, brush = false;
    bool drawsOnViewport = false;
    struct Draw {
        TVX_Viewport* viewport;
        float fx, fy;
    };
    std::vector<Draw> draws;
    std::vector<TVX_Viewport*> outlineViewports;  // where the brush outline was checked
    // A new tool starts with the third direction alone switched on.
    bool dirH = false, dirV = false, dirD = true;
    std::vector<ToolCall> calls;
    // Only OnMouse adds here while motions and double clicks go to `calls` alone, so an index into
    // one list does not fit the other.
    std::vector<TVX_Viewport*> viewports;  // the viewport of each OnMouse
    std::vector<unsigned char> keys;
    // Declared last, so it is destroyed before the lists its calls write to.
    RecordingFrameworkTool framework{*this};
};

class FakeTools final : public TVX_HostTools {
public:
    TVX_HostTool* CurrentTool() override { return current; }
    TVX_ToolInput& Input() override { return input; }
    TVX_HostTool* NavigationTool(TVX_NavigationTool which) override;
    // Each call is recorded, also one with null or with the tool already in use, so a test can
    // count needless changes.
    void ChangeTool(TVX_HostTool* tool) override
    {
        current = tool;
        changes.push_back(tool);
    }
    void SetToolFocus(bool focus) override { toolFocus = focus; }
    bool DoesToolHaveFocus() override { return toolFocus; }
    bool CanMirrorX() override { return mirrorX; }
    bool CanMirrorY() override { return mirrorY; }
    // A kind the test has not filled gets a default-made list, which the map keeps from then on.
    TVX_HostToolList ToolList(TVX_ToolListKind kind) override { return lists[kind]; }
    bool MirrorXSetting() override { return mirrorXSetting; }
    bool MirrorYSetting() override { return mirrorYSetting; }
    // Answers true for each key, known or not, and drops the third argument; tests look at
    // `hotkeys` to see what arrived.
    bool ProcessHotkey(int key, int modifiers, bool) override
    {
        hotkeys.push_back({key, modifiers});
        return true;
    }
    bool IsHotkeyAssignmentArmed() override { return armed; }
    void DisarmHotkeyAssignment() override { armed = false; }

    // Null until a test or ChangeTool sets it, so a fresh manager stands for no tool selected.
    TVX_HostTool* current = nullptr;
    FakeTool move{"Move", TVX_ToolFlag_ViewportInput}, rotate{"Rotate", TVX_ToolFlag_ViewportInput},
        zoom{"Zoom", TVX_ToolFlag_ViewportInput};
    std::vector<TVX_HostTool*> changes;
    std::vector<std::pair<int, int>> hotkeys;
    bool mirrorX = false, mirrorY = false, toolFocus = false, armed = false;
    bool mirrorXSetting = false, mirrorYSetting = false;
    std::map<TVX_ToolListKind, TVX_HostToolList> lists;
    // Keeps its state from call to call, so a manager shared by several tests needs it replaced
    // between them.
    TVX_ToolInput input;
};

class FakeViewports final : public TVX_HostViewports {
public:
    FakeViewports();
    // Indices outside 0 to 3 give null, so a test can select no viewport with -1. CurrentViewport
    // goes through the same check, since the index setters store what they are given.
    TVX_Viewport* Viewport(int i) override { return i >= 0 && i < 4 ? viewports[i].get() : nullptr; }
    TVX_Viewport* CurrentViewport() override { return Viewport(current); }
    void SetCurrentViewportIndex(int i) override { current = i; }
    void SetMouseOverIndex(int i) override { mouseOver = i; }
    void SetMouseDownIndex(int i) override { mouseDown = i; }
    void SetLastPointer(float fx, float fy) override { lastFx = fx, lastFy = fy; }
    void GetLastPointer(float& fx, float& fy) override { fx = lastFx, fy = lastFy; }
    int GetSpecialDisplayMode() override { return specialMode; }
    void OnSingleViewportChanged(TVX_Viewport* viewport) override
    {
        ++singleChanges;
        changedViewports.push_back(viewport);
    }

    std::unique_ptr<TVX_Viewport> viewports[4];
    // -2 is no viewport's index, so a test can tell an index that was never set from one the
    // window code wrote.
    int current = 0, mouseOver = -2, mouseDown = -2, singleChanges = 0, specialMode = 0;
    std::vector<TVX_Viewport*> changedViewports;  // each OnSingleViewportChanged, in order
    float lastFx = 0, lastFy = 0;
};

class FakeImport final : public TVX_HostImport {
public:
    // The path must not be null, since it is assigned to a std::string.
    void ConsiderImportingFile(const char* path) override { considered = path; }
    bool ImportRequiresDialog() override;
    // Copies the last considered path and leaves it in place; with none considered, `imported`
    // becomes empty.
    void ImportPendingFile() override { imported = considered; }
    void LoadProjectFromFile(const char* path) override { loadedProject = path; }

    std::string considered, imported, loadedProject;
};

class FakeApplication final : public TVX_HostApplication {
public:
    TKZMPolyMesh* CurrentMesh() override { return mesh; }
    bool ShowOrigin() override { return showOrigin; }
    bool GetRescaleMenuFrame() override { return rescaleMenuFrame; }
    std::string Title() override { return title; }
    // Not owned; null until a test supplies a mesh.
    TKZMPolyMesh* mesh = nullptr;
    std::string title = "Tarvix";
    bool showOrigin = false;
    bool rescaleMenuFrame = false;
};

class WindowTest : public GlkitTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Members rather than statics: the test framework builds a new fixture for each test, so the
    // records start empty.
    FakeViewports viewports;
    FakeTools tools;
    FakeImport import;
    FakeApplication application;
};
