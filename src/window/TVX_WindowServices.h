#pragma once
// What the window front end asks of the floors below it that are not built
// yet or not reachable from here: the application core, the viewport manager,
// the tool manager with its hotkeys, the import registry, the named-command
// dispatcher and the menu frame. Each is a small interface whose base class
// is the answer of a program without that floor (no viewports, no tools,
// commands that do nothing), so the window runs and is tested on its own.
// The composition root installs the real ones; tests install doubles, and
// KZMHookBase::ResetAll returns every slot to its base answer.
//
// The capability bits of a tool and the viewport objects are the lower
// floors' own (TVX_Viewport is the renderer's class).
//
// Threads: install and call on the GUI thread.

#include <string>
#include <vector>

#include "core/KZMTimer.h"

class TKZMPolyMesh;
class TVX_Tool;
class TVX_ToolInput;
class TVX_Viewport;
class wxWindow;

// --- Tools: the capability word of a tool ---
inline constexpr unsigned TVX_ToolFlag_AngleFade = 0x2;        // angle-fade capable
inline constexpr unsigned TVX_ToolFlag_Mirrors = 0x4;          // repeats strokes mirrored
inline constexpr unsigned TVX_ToolFlag_ViewportInput = 0x200;  // takes viewport mouse input
inline constexpr unsigned TVX_ToolFlag_DragLeavesPanel = 0x800;
inline constexpr unsigned TVX_ToolFlag_NeedsMesh = 0x1000;
inline constexpr unsigned TVX_ToolFlag_NoMirroredRepeat = 0x20000;

// The current tool as the viewport panels drive it (the tool framework's
// TVX_Tool). Pointer positions are normalised viewport coordinates.
class TVX_HostTool {
public:
    virtual ~TVX_HostTool() = default;
    virtual std::string GetName() = 0;
    virtual unsigned GetFlags() = 0;
    virtual bool IgnoreLockedViewportStatus() = 0;
    virtual void PreProcess_fx_fy(float& fx, float& fy) = 0;
    virtual void BeforeUse() = 0;
    virtual void AfterUse() = 0;
    virtual void OnMouse(TKZMPolyMesh* mesh, TVX_Viewport* viewport, int button, int state, float fx, float fy) = 0;
    virtual void OnMotion(TKZMPolyMesh* mesh, TVX_Viewport* viewport, float fx, float fy) = 0;
    virtual bool OnDoubleClick(TKZMPolyMesh* mesh, TVX_Viewport* viewport, float fx, float fy) = 0;
    virtual void OnKeyPress(TKZMPolyMesh* mesh, unsigned char key) = 0;
    virtual bool DrawsOwnMouseCursor() = 0;
    // Set when a release arrives for a press that began elsewhere.
    virtual void SetCancel(bool cancel) = 0;
    // The tool framework's tool this stands for: the one the common input
    // (TVX_HostTools::Input) drives through a press, its drag and its release.
    virtual TVX_Tool* FrameworkTool() = 0;
    // A view navigation tool (TVX_Navigator) and its direction flags.
    virtual bool IsNavigator() = 0;
    virtual void GetDirections(bool& horizontal, bool& vertical, bool& depth) = 0;
    virtual void SetDirections(bool horizontal, bool vertical, bool depth) = 0;

    // --- Drawing over the viewport (the panels' guides) ---
    // A brush of the tool framework (it has a brush outline).
    virtual bool IsBrush() { return false; }
    // The tool works in the current viewport only (its current-viewport flag).
    virtual bool WorksInCurrentViewport() { return false; }
    // Rebuilds the brush outline for the viewport when it is no longer valid there.
    virtual void ValidateBrushShape(TVX_Viewport*) {}
    virtual bool DoCallOnDraw(TVX_Viewport*) { return false; }
    // Draws the tool's cursor or outline at (fx, fy) in the viewport's normalised coordinates.
    virtual void OnDraw(TKZMPolyMesh*, TVX_Viewport*, float /*fx*/, float /*fy*/) {}
};

enum class TVX_NavigationTool { Move, Rotate, Zoom };

// The tool manager's lists as the viewports' tool menu shows them.
enum class TVX_ToolListKind { NavigateAndTransform, Selection, Paint, Deformation, Utility, Recent };
struct TVX_HostToolList {
    std::string name;                  // the list's caption (none for the recent tools)
    std::vector<TVX_HostTool*> tools;  // in order; null stands for a separator
};

// The tool manager's part (TVX_ToolManager) with the hotkey manager.
class TVX_HostTools {
public:
    virtual ~TVX_HostTools() = default;
    virtual TVX_HostTool* CurrentTool() { return nullptr; }
    virtual TVX_HostTool* NavigationTool(TVX_NavigationTool) { return nullptr; }
    // Makes the tool current, in the list that holds it.
    virtual void ChangeTool(TVX_HostTool*) {}
    // The tool manager's common input: presses, drags and releases of the
    // viewports reach the tools through it. The base keeps one of its own.
    virtual TVX_ToolInput& Input();
    virtual void SetToolFocus(bool) {}
    virtual bool DoesToolHaveFocus() { return false; }
    virtual bool CanMirrorX() { return false; }
    virtual bool CanMirrorY() { return false; }
    // Runs the command bound to the key (modifier mask 1 shift, 2 control,
    // 4 alt) or assigns the key to an armed command; true when it was used.
    virtual bool ProcessHotkey(int /*keyCode*/, int /*modifiers*/, bool /*promptForAssignment*/) { return false; }
    virtual bool IsHotkeyAssignmentArmed() { return false; }
    virtual void DisarmHotkeyAssignment() {}
    virtual TVX_HostToolList ToolList(TVX_ToolListKind) { return {}; }
    // The tool manager's mirror settings as set (CanMirrorX/Y also ask the tool).
    virtual bool MirrorXSetting() { return false; }
    virtual bool MirrorYSetting() { return false; }
    // The brush-tile gizmo: the tile setup tool draws it while brush tiling
    // with an image and a mapping style is in use and the tool panel shows
    // the brush-tile tab; false when it was not drawn.
    virtual bool DrawTileGizmo(TKZMPolyMesh*, TVX_Viewport*, float /*fx*/, float /*fy*/) { return false; }
};

// The viewport manager's part (TVX_ViewportManager) with the hover manager.
class TVX_HostViewports {
public:
    virtual ~TVX_HostViewports() = default;
    // Viewport 0..3; null outside and while there is no viewport manager.
    virtual TVX_Viewport* Viewport(int) { return nullptr; }
    virtual TVX_Viewport* CurrentViewport() { return nullptr; }
    virtual void SetCurrentViewportIndex(int) {}
    // The layout 0..5 (those of the GL main window).
    virtual int Configuration() { return configuration; }
    virtual void SetConfiguration(int value) { configuration = value; }
    virtual void OnAllViewportsChanged() {}
    virtual void OnSingleViewportChanged(TVX_Viewport*) {}
    // Draws one viewport (rendering it or showing its cached image).
    virtual void DrawViewport(TVX_Viewport*) {}
    virtual void AfterFullInterfaceDrawn() {}
    virtual bool DoFlashSelection() { return false; }
    // 0 none, 1 hot selection, 2 brush tile, 3 quick render, 4 resolution visualizer.
    virtual int GetSpecialDisplayMode() { return 0; }
    // Index of the viewport under the mouse and of the one holding it, -1 for none.
    virtual void SetMouseOverIndex(int) {}
    virtual void SetMouseDownIndex(int) {}
    // The last pointer position over a viewport, normalised.
    virtual void SetLastPointer(float fx, float fy)
    {
        lastPointer[0] = fx;
        lastPointer[1] = fy;
    }
    virtual void GetLastPointer(float& fx, float& fy)
    {
        fx = lastPointer[0];
        fy = lastPointer[1];
    }
    // The hover worker: the pointer over a viewport (panel pixels); the
    // result is taken on the GUI thread by the idle timer.
    virtual void SetMouseOver(TVX_Viewport*, int, int) {}
    virtual void ProcessViewportHoverInfo() {}

private:
    int configuration = 5;
    float lastPointer[2] = {0.0f, 0.0f};
};

// The application core's part (TVX_Application). The base keeps the few
// values a run without the application core still needs.
class TVX_HostApplication {
public:
    virtual ~TVX_HostApplication() = default;
    // Set by the start command 1011; nothing of the window acts before it.
    virtual bool IsStarted() { return started; }
    virtual void SetStarted(bool value) { started = value; }
    virtual void RestartLastInputTimer() { lastInput.Start(); }
    // Asks the exit question; on Yes the program ends (status 0) and this
    // does not return. False on No.
    virtual bool ExitRequested() { return false; }
    virtual void OnIdle() {}
    virtual void OnIdleOrPassive() {}
    // The application's ContinuousZoom setting.
    virtual bool GetContinuousZoom() { return continuousZoom; }
    virtual void SetContinuousZoom(bool value) { continuousZoom = value; }
    // Once per drawn frame: the undo action group and the frame number.
    virtual void NextFrame() {}
    virtual void ResetOneTimeNotices() {}
    virtual bool HintsEnabled() { return true; }
    virtual std::string Title() { return "Tarvix"; }
    // The message shown in the title while a long operation runs.
    virtual std::string CustomProgressMessage() { return {}; }
    virtual TKZMPolyMesh* CurrentMesh() { return nullptr; }
    // Idle work of the managers while no widget holds the mouse.
    virtual void CheckForLowRAM() {}
    // The undo journal compacts its undo list, then its redo list, each for
    // about `seconds`, and goes on where it stopped at the next call.
    virtual void OptimizeUndo(double /*seconds*/) {}
    // The settings of the toolkit application object kept in the settings file.
    virtual bool GetRescaleMenuFrame() { return false; }
    virtual bool GetPromptForHotkeyAssignment() { return true; }
    // The navigation option that shows the world origin in every viewport.
    virtual bool ShowOrigin() { return false; }

private:
    bool started = false;
    bool continuousZoom = false;
    TKZMTimer lastInput;
};

// The import registry and project loader (TVX_IOManager) and the map drop.
class TVX_HostImport {
public:
    virtual ~TVX_HostImport() = default;
    // The object and set types (OBJ, SelSet, MorSet, DisplayGroupSet, CR2,
    // CRZ) and the image-map types (PNG, BMP, JPG, JPEG, TGA, TIF, TIFF),
    // extensions without the dot, compared ignoring case.
    virtual bool IsObjectImportType(const char* extension);
    virtual bool IsImageImportType(const char* extension);
    virtual void ConsiderImportingFile(const char*) {}
    // The pending file's type needs its options panel first.
    virtual bool ImportRequiresDialog() { return false; }
    // Imports the pending file at once (a type without an options panel).
    virtual void ImportPendingFile() {}
    virtual void LoadProjectFromFile(const char*) {}
    // A map source dragged from the manager tree and dropped at canvas
    // pixel (x, y); false when no map source is selected.
    virtual bool DropSelectedMapSource(int, int) { return false; }
};

// The named commands (the dispatcher).
class TVX_HostCommands {
public:
    virtual ~TVX_HostCommands() = default;
    // Runs the named command; false for an unknown name.
    virtual bool CallCommandByName(const char*) { return false; }
    // Runs the named command for the object with this id (a tool, a scene
    // item); the base passes the name alone.
    virtual bool CallCommandByNameWithID(const char* name, int /*id*/) { return CallCommandByName(name); }
    // A right click on a control bound to the command: the hotkey and help menu.
    virtual void ArmHotkeyAssignment(const char* /*commandName*/) {}
};

// The menu frame "Action Center" of the panels floor. The base is a program
// without panels: no frame, nothing shown.
class TVX_HostMenuFrame {
public:
    virtual ~TVX_HostMenuFrame() = default;
    // Creates the frame over the main window (770 x 468, 15 right of and 36
    // below its client origin), or re-creates it: the old frame is staged for
    // deletion and its shown state carries over.
    virtual void CreateMenuFrame(wxWindow* /*mainWindow*/) {}
    // Whether the frame exists and is shown.
    virtual bool MenuFrameShown() { return false; }
    // Shows (centred when asked for) or hides it; a hidden frame keeps its position.
    virtual void ShowMenuFrame(bool) {}
    // Rebuilds the main column, the secondary menu and the action panel.
    virtual void UpdateMenuFrame() {}
    // Rebuilds the action panel only.
    virtual void UpdateActionPanel() {}
    // The next show centres the frame over the main window.
    virtual void ResetCentering() {}
    // A shown frame gets the focus and is raised (after the main window came to the front).
    virtual void RaiseIfShown() {}
    // The frame's toolkit window, which interface rescaling lays out; null
    // while there is none. The base answer finds it among the main window's
    // children by its title "Tarvix Menu" (a host that holds it answers directly).
    virtual wxWindow* Window();
};

// The brush tiling set-up of the brush-tile manager, the brush image in use
// (the IO manager's) and the tiling undo step (the undo manager's).
struct TVX_TilingSetup {
    int style = 0;  // paint mapping style: 0 viewport plane, 1 fixed plane, 2 cylindrical, 3 spherical
    float rotationMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float centre[3] = {0, 0, 0};
    float width = 1, height = 1;
    int repeat = 1;
    bool autoAlign = false;
};
class TVX_HostTiling {
public:
    virtual ~TVX_HostTiling() = default;
    virtual TVX_TilingSetup GetTiling() { return {}; }
    // The style, width and height through the manager's own setters.
    virtual void SetTiling(const TVX_TilingSetup&) {}
    virtual std::string CurrentBrushFile() { return {}; }
    virtual void LoadBrushFromFile(const char*) {}
    virtual void SetupUndoForTiling(const char* /*stepName*/) {}
};

TVX_HostApplication& TVX_App();
TVX_HostTiling& TVX_Tiling();
void TVX_AssignHostTiling(TVX_HostTiling* tiling);
TVX_HostViewports& TVX_Viewports();
TVX_HostTools& TVX_Tools();
TVX_HostImport& TVX_Import();
TVX_HostCommands& TVX_Commands();
TVX_HostMenuFrame& TVX_MenuFrame();

// Each installs the floor's object (not owned; it must outlive its use);
// null restores the base answer.
void TVX_AssignHostApplication(TVX_HostApplication* application);
void TVX_AssignHostViewports(TVX_HostViewports* viewports);
void TVX_AssignHostTools(TVX_HostTools* tools);
void TVX_AssignHostImport(TVX_HostImport* import);
void TVX_AssignHostCommands(TVX_HostCommands* commands);
void TVX_AssignHostMenuFrame(TVX_HostMenuFrame* menuFrame);

// The mesh of the current object (may be null).
inline TKZMPolyMesh* TVX_CurrentMesh() { return TVX_App().CurrentMesh(); }
