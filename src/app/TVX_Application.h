#pragma once
// TVX_Application: the application object. One per process, in the global
// App: it holds the manager hub, the GUI object, the user's settings (kept in
// the settings file of the per-user settings folder), the folders in use, the
// two search-path lists, the global view orientation and the interface and
// input settings that tools, panels and renderers read. Everything else
// reaches a manager as App->GetWorkerManager()-><accessor>().
//
// Start-up creates it after the pager and the interface textures exist and
// calls Initialize at once (TVX_Startup.h); a run ends through ExitRequested.
// Without a front end (no GUI hook installed) Initialize builds everything
// but the windows, which is how the tests run it.
//
// The settings the widget kit and the toolkit application object keep in the
// settings file (interface brightness, the two toolkit flags) are held here;
// the front end reads and writes them through App.
//
// Threads: the GUI thread. The paint engine's threads read the depth buffers
// and the paint scratch during a stroke.

#include <cstdint>
#include <memory>
#include <string>

#include "app/TVX_AppHooks.h"
#include "app/TVX_SearchPaths.h"
#include "core/KZMTimer.h"
#include "mesh/TKZMMaterial.h"
#include "scene/TVX_SelectionType.h"

class TVX_DepthBuffer;
class TVX_Mesh;
class TVX_Object;
class TVX_GL_Texture;
class TVX_WorkerManager;
class TVX_TopTreeGroup;


class TVX_Application {
public:
    // Ends the process after the box "Only one instance of TVX_Application is
    // allowed" when App is set. Otherwise sets App, the defaults, loads the
    // settings (adding 1 to RunCount) and saves them at once.
    explicit TVX_Application(const char* name);
    // Releases the paint scratch, saves the settings, deletes what it owns
    // and clears App.
    ~TVX_Application();
    TVX_Application(const TVX_Application&) = delete;
    TVX_Application& operator=(const TVX_Application&) = delete;

    // The worker pool, the hub and its managers' Initialize, then the
    // interface. An exception is reported with "main()" and ends the process
    // with status -1.
    void Initialize();
    void InitializeInterface();
    // Empties the scene and restores every default, in the fixed order of the
    // new-project sequence.
    void CreateNewProject();
    // The application's own part of a new project's defaults.
    void UseDefaultSettings();
    void InitializeTools();
    void InitializeAfterMainWindowCreated();

    int GetToolTypeTab() const { return ToolTypeTab; }
    // Stores the tab, then posts 7033 and 12016.
    void SetToolTypeTab(int tab);
    void SetSelectionType(eSelectionType type) { SelectionType = type; }
    eSelectionType GetSelectionType() const { return SelectionType; }
    void SetAllMouseWheelDudesToFalse();
    bool IsTimeChangingForAnimation() const { return false; }

    TVX_Gui* Gui() const { return GuiObject.get(); }

    // A mesh for `owner`, registered with the symmetry manager.
    TVX_Mesh* CreateNewMesh(TVX_Object* owner);
    // Unregisters and deletes the mesh (nothing for null) and nulls the
    // caller's pointer; objects release their meshes only this way.
    void DeleteMesh(TVX_Mesh*& mesh);
    TVX_WorkerManager* GetWorkerManager() const { return WorkerManager.get(); }

    // Idle housekeeping (called by the main window).
    void OnIdle();
    void OnIdleOrPassive();
    // Asks text 186; on No returns false and changes nothing; on Yes stops
    // the stamping worker, saves, empties the queues, destroys the
    // application object and the global tables and ends the process (0).
    bool ExitRequested();

    // --- Settings file and search paths (TVX_Application_Settings.cpp) ---
    // The settings file: "<SettingsFolder><ApplicationName>_v5.ini", read and
    // written under the one name.
    std::string GetSettingsFileName() const;
    void LoadSettings();
    void SaveSettings();
    // Makes `name` an existing file: as it is (relative to the installation
    // folder), through the user search paths, then the project search paths
    // (asking the user when `askUser`).
    bool LocateFile(std::string& name, bool askUser, bool* cancelled);

    // --- Services (TVX_Application_Services.cpp) ---
    // Resizes a block keeping min(old, new) leading bytes; from 100 MiB up
    // (with an old block) through a temporary file so both never coexist.
    void* SmartRealloc(void* block, uint64_t oldSize, uint64_t newSize, bool mayFail);
    // Depth buffers to 0 x 0, the paint hit grid and the affected list released.
    void CleanTemporaryMemory();
    void GetFrontMatrix(float* out) const;
    void GetBackMatrix(float* out) const;
    void GetLeftMatrix(float* out) const;
    void GetRightMatrix(float* out) const;
    void GetTopMatrix(float* out) const;
    void GetBottomMatrix(float* out) const;
    static void GetSelectionColor(float* rgb, float weight);
    void GetBackgroundGridColorsForTextures(unsigned char* first, unsigned char* second) const;
    static std::string GetDisplayNameForChannel(const char* channelName);
    static std::string GetTruncatedDisplayNameForChannel(const char* channelName);
    static void WarningNoCurrentObject(bool postCommand);
    static void WarningNoCurrentMorph(bool postCommand);
    // `format` is a language text with one "%s", filled with "ON" or "OFF".
    static void PrintMessageForBoolChange(bool value, const char* format);
    const char* GetCustomProgressMessage() const { return CustomProgressMessage.c_str(); }
    void SetCustomProgressMessage(const char* text) { CustomProgressMessage = text ? text : ""; }
    void ClearCustomProgressMessage();

    TVX_DepthBuffer* GetByteDepthBuffer() const { return byteDepthBuffer.get(); }
    TVX_DepthBuffer* GetFloatDepthBuffer() const { return floatDepthBuffer.get(); }

    // --- Links and identity ---
    std::string ApplicationName;   // names the settings folder and file (at most 255 characters)
    std::string SettingsFolder;    // "<user configuration folder>.<name>/"
    TKZMMaterial MaterialClipboard;  // named "__TVX_EMPTY__" until a material is copied
    // The environment mesh ("Data/Environment.OBJ", loaded by the start
    // command); owned, deleted with the application.
    std::unique_ptr<TVX_Mesh> EnvironmentMesh;

    // --- Folders and files ---
    std::string ImportPath;          // the home folder until a folder is chosen
    std::string ExportPath;          // the home folder until a folder is chosen
    std::string ImagesPath;          // "<install>Images/"
    std::string ProjectsPath;        // the home folder until a folder is chosen
    std::string AutoSaveFileName;    // "<settings folder>AutoSave.tarvix"
    std::string StartupProjectPath;  // set by InitializeInterface; read only by command 11004
    TVX_SearchPaths UserSearchPaths;     // the settings file's entries, then the data folder
    TVX_SearchPaths ProjectSearchPaths;  // folders of files imported in this project

    // --- Settings (persisted) ---
    int32_t RunCount = 0;
    bool Hints = true;
    int32_t UndoLimit = 1024;  // megabytes of undo payload; 0 disables the journal
    bool LoadDefaultProject = true;
    bool ContinuousZoom = false;
    bool TabletPressureVariesStrength = true;
    bool TabletPressureVariesDensity = false;
    bool TabletPressureVariesHardness = false;
    bool TabletPressureVariesPseudoSize = true;
    float TabletSensitivity = 0.5f;
    float MouseWheelSensitivity = 0.5f;
    float TabletCutoff = 0.01f;
    float InterfaceBrightness = 1.0f;     // the widget kit's, 0..1
    bool rescaleMenuFrame = false;        // the toolkit application object's
    bool doPromptforHotkeyAssignment = true;  // the toolkit application object's

    // --- View and interface state ---
    float GlobalOrientationMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float BackgroundColor1b[3] = {0.9f, 0.9f, 0.97f};
    float BackgroundColor2b[3] = {0.97f, 0.97f, 1.0f};
    eSelectionType SelectionType = eSelectionType_Vertices;
    int32_t ToolTypeTab = 3;
    std::string CustomProgressMessage;
    bool MouseWheelNavZoom = false;
    bool MouseWheelVaryStrength = false;
    bool MouseWheelVarySize = false;
    bool MouseWheelVaryDensity = false;
    bool MouseWheelVaryHardness = false;
    bool BrushImageSymmetry = true;
    bool AutoCentre = true;
    bool SnapToClosestVertex = false;
    float PrimaryBrushColor[3] = {0, 0, 0};
    float SecondaryBrushColor[3] = {1, 1, 1};
    float MarkerColor1[3] = {1, 1, 0};  // avoided by new display groups
    float MarkerColor2[3] = {1, 0, 0};  // also the touch-up brush's guide
    bool ApplicationStarted = false;
    int32_t UndoActionGroup = 0;  // one per displayed frame; stamped into every undo record
    int32_t FrameCounter = 0;
    uint32_t OneTimeNotices = 0;
    TKZMTimer LastInputTimer;
    // The interface textures drawn in place of a surface's map; null when the
    // archive lacks them.
    TVX_GL_Texture* LockTexture = nullptr;
    TVX_GL_Texture* MapDisabledTexture = nullptr;
    TVX_GL_Texture* NoMapAppliedTexture = nullptr;
    TVX_GL_Texture* NoUVMapTexture = nullptr;

    // --- Paint scratch ---
    unsigned char* ColorBackup = nullptr;  // width x height x 3, owned (KZMalloc)
    unsigned char* MaskBackup = nullptr;   // width x height, owned (KZMalloc)
    int32_t BackupWidth = 0;
    int32_t BackupHeight = 0;

    // The two brush-image trees ("Images" and "Shapes"), registered for lookup.
    std::unique_ptr<TVX_TopTreeGroup> BrushImages;
    std::unique_ptr<TVX_TopTreeGroup> BrushShapes;

private:
    std::unique_ptr<TVX_Gui> GuiObject;
    // Owned. A run ends without destroying it; the destructor (exit, tests)
    // deletes it last, after the settings are saved.
    std::unique_ptr<TVX_WorkerManager> WorkerManager;
    std::unique_ptr<TVX_DepthBuffer> byteDepthBuffer;
    std::unique_ptr<TVX_DepthBuffer> floatDepthBuffer;
};

extern TVX_Application* App;

// The main window's size, set by the screen check at start-up.
extern int32_t TVX_MainWindow_DefaultWidth;
extern int32_t TVX_MainWindow_DefaultHeight;
// Set while DeleteMesh deletes a mesh.
extern bool currentlyDeletingMeshViaApplication;
// True at start; lets deletions ask their questions.
extern bool __withPrompts;

// Pages out the pixels of every map of the map tree that is not in use
// (the allocator's memory-shortage hook).
void TVX_Application_PushAllUnusedMapsToVirtualMemory();
void CleanAllLargeTempMemory();
void DestroyTemporaryMemory();
