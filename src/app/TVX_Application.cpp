/*
 * Builds, resets and tears down the application object held in the global App, and does its idle
 * housekeeping. The constructor loads the settings and derives the folders; Initialize then makes
 * the worker manager before the interface, because the new-project sequence does nothing without
 * it. Managers are looked up through the hub at the point of use, and a step whose manager is
 * absent is skipped. Changes are announced by pushing numbered events to a queue. On exit the
 * object is deleted first and the global tables after it.
 */
#include "app/TVX_Application.h"

#include "app/TVX_BrushImageLibrary.h"
#include "app/TVX_Hub.h"

#include <memory>
#include <new>
#include <stdexcept>

#include "app/TVX_AppTexts.h"
#include "app/TVX_ManagerServices.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/managers/TVX_StateVariableManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMErrors.h"
#include "core/memory/KZMMemory.h"
#include "core/KZMEvent.h"
#include "core/KZMMath.h"
#include "core/KZMRandom.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/gl/KZMglut.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "core/gl/TVX_GL_Texture.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "core/TVX_Text_IO.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMPolyMesh.h"
#include "mesh/TKZMPolygonPointAllocator.h"
#include "render/raster/TVX_DepthBuffer.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_MapLayer.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SelectionUnion.h"

TVX_Application* App = nullptr;
int32_t TVX_MainWindow_DefaultWidth = 700;
int32_t TVX_MainWindow_DefaultHeight = 512;
bool currentlyDeletingMeshViaApplication = false;
bool __withPrompts = true;

namespace {

constexpr int kTextProcessing = 227;
constexpr int kTextAutoSave = 418;
constexpr int kTextExitQuestion = 186;
constexpr size_t kMaxApplicationName = 255;

// The interface textures a surface is drawn with when it has no map or no
// texture coordinates: drawn without blending; all but "MapDisabled" lose
// their alpha channel.
TVX_GL_Texture* TakeInterfaceTexture(const char* name, bool dropAlpha)
{
    TVX_GL_Texture* texture = TVX_GL_GetTextureFromList(name);
    if (!texture) return nullptr;
    texture->blend = false;
    if (dropAlpha) texture->ConvertToRGB();
    return texture;
}




}  // namespace

TVX_Application::TVX_Application(const char* name)
{
    // Tested before App is assigned, so the instance already running keeps its pointer.
    if (App) {
        OS.ErrorMessage("%s", "Only one instance of TVX_Application is allowed");
        OS.Exit(0);
    }
    App = this;
    FrameCounter = 0;
    ApplicationName = name ? name : "";
    if (ApplicationName.size() > kMaxApplicationName) ApplicationName.resize(kMaxApplicationName);
    // When the folder cannot be made the path stays empty, and the auto-save name built below then
    // has no folder in front of it.
    if (!OS.CreateApplicationDataFolder(SettingsFolder, ApplicationName.c_str())) SettingsFolder.clear();

    MaterialClipboard.SetName("%s", "__TVX_EMPTY__");
    CustomProgressMessage = Lang.GetText(kTextProcessing);
    byteDepthBuffer = std::make_unique<TVX_DepthBuffer>();
    byteDepthBuffer->SetType(eDepthBufferType_UnsignedByte);
    floatDepthBuffer = std::make_unique<TVX_DepthBuffer>();
    floatDepthBuffer->SetType(eDepthBufferType_Float);
    LockTexture = TakeInterfaceTexture("Lock", true);
    MapDisabledTexture = TakeInterfaceTexture("MapDisabled", false);
    NoMapAppliedTexture = TakeInterfaceTexture("NoMapApplied", true);
    NoUVMapTexture = TakeInterfaceTexture("NoUVMap", true);

    const std::string& install = OS.GetMainPath();
    // The user's files live in their home folder, never in the installation
    // (which an installed copy cannot even write); the settings file brings
    // back the folders chosen in earlier runs.
    ImportPath = ExportPath = ProjectsPath = TOS::GetHomePath();
    // The brush images ship with the installation.
    ImagesPath = install + "Images/";

    // The file's name is made from SettingsFolder and ApplicationName, so both must be final by
    // now.
    LoadSettings();
    // With 4 stored, this run becomes 5. Saving right after keeps the count even if the run ends
    // without reaching the destructor.
    RunCount += 1;
    AutoSaveFileName = SettingsFolder + Lang.GetText(kTextAutoSave) + ".tarvix";
    SaveSettings();

    // Added after LoadSettings, so the entries from the settings file come ahead of the data
    // folder.
    UserSearchPaths.AddPath((install + "Data/").c_str(), false);
    TVX_CallInterfaceStyle();

    BrushImages = std::make_unique<TVX_TopTreeGroup>();
    BrushImages->SetName("%s", "Images");
    BrushShapes = std::make_unique<TVX_TopTreeGroup>();
    BrushShapes->SetName("%s", "Shapes");
}

TVX_Application::~TVX_Application()
{
    // Shrinks the depth buffers, so it has to run before they are released below.
    CleanTemporaryMemory();
    byteDepthBuffer.reset();
    floatDepthBuffer.reset();
    // Saved while UserSearchPaths is still filled; once it is emptied below, the user's entries
    // would be missing from the file.
    SaveSettings();
    EnvironmentMesh.reset();
    UserSearchPaths.Empty();
    ProjectSearchPaths.Empty();
    BrushImages.reset();
    BrushShapes.reset();
    KZMfree(ColorBackup);
    KZMfree(MaskBackup);
    ColorBackup = MaskBackup = nullptr;
    GuiObject.reset();
    // A unique_ptr is nulled before its object is deleted, so GetWorkerManager answers null while
    // the hub's destructor runs. Code reached from there must allow for that.
    WorkerManager.reset();
    // Cleared last, so that whatever the releases above run can still reach the application
    // through App.
    if (App == this) App = nullptr;
}

void TVX_Application::Initialize()
{
    try {
        ThreadCruncher_Initialize();
        WorkerManager = std::make_unique<TVX_WorkerManager>();
        WorkerManager->Initialize();
        InitializeInterface();
        // Success leaves here; each handler below falls through to the exit with -1. The try block
        // also covers the GUI's Launch, so an exception that escapes from it is reported the same
        // way.
        return;
    } catch (const std::bad_alloc&) {
        ProcessException("Bad memory allocation", "main()");
    } catch (const std::exception& error) {
        ProcessException(error.what(), "main()");
    } catch (...) {
        ProcessException("Unknown exception, probably and access violation", "main()");
    }
    OS.Exit(-1);
}

void TVX_Application::InitializeInterface()
{
    GuiObject = TVX_CallCreateGui(this);
    if (GuiObject) {
        GuiObject->InitializeRenderingWindow(ApplicationName.c_str());
        GuiObject->LoadInterfaceGraphics();
    }
    InitializeAfterMainWindowCreated();
    InitializeTools();
    // Runs before the GUI windows are made, so they are created over an empty scene with its
    // defaults in place.
    CreateNewProject();
    if (auto* shapes = TVX_HubService<TVX_BrushShapeServices>(TVX_ManagerSlot::BrushShape))
        shapes->InitializeDefaultBrushShape(false);
    if (GuiObject) GuiObject->CreateGuiWindows();
    // The folder "anchor.dat" was found in: names are case-sensitive here.
    StartupProjectPath = OS.GetMainPath() + "Data/Default.tarvix";
    // Argument 0 is the program itself. With a count of 2 and an existing file as argument 1, that
    // file becomes the start-up path; a name that does not exist leaves Default.tarvix in place.
    if (OS.GetArgumentCount() > 1) {
        const char* first = OS.GetArgument(1);
        if (first && TOS::FileExists(first)) StartupProjectPath = first;
    }
    // Comes last because Launch drains the event queue, and the commands run from it need
    // StartupProjectPath to be settled.
    if (GuiObject) GuiObject->Launch();
}

TVX_Mesh* TVX_Application::CreateNewMesh(TVX_Object* owner)
{
    // The caller holds the raw pointer and gives it back through DeleteMesh, which also undoes the
    // registration made here.
    auto* mesh = new TVX_Mesh(owner);
    if (auto* symmetry = TVX_HubService<TVX_SymmetryServices>(TVX_ManagerSlot::Symmetry)) symmetry->AddMesh(mesh);
    return mesh;
}

void TVX_Application::DeleteMesh(TVX_Mesh*& mesh)
{
    if (!mesh) return;
    // Unregistered while the mesh is still alive, so the symmetry manager is not left with a
    // pointer to freed memory.
    if (auto* symmetry = TVX_HubService<TVX_SymmetryServices>(TVX_ManagerSlot::Symmetry)) symmetry->RemoveMesh(mesh);
    // Raised only around the delete, so code run by the mesh's destructor can tell this route from
    // a bare delete.
    currentlyDeletingMeshViaApplication = true;
    delete mesh;
    currentlyDeletingMeshViaApplication = false;
    mesh = nullptr;
}

void TVX_Application::InitializeAfterMainWindowCreated()
{
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport))
        viewports->InitializeAfterMainWindowCreated();
}

void TVX_Application::InitializeTools()
{
    SetToolTypeTab(3);
    TVX_UpdateBrushImageLibraryFromDisc();
    TVX_UpdateBrushShapesFromDisc();
    TVX_CallInitializeTools();
}

void TVX_Application::SetToolTypeTab(int tab)
{
    ToolTypeTab = tab;
    KZMEvents_PushEvent(7033);
    KZMEvents_PushEvent(12016);
}

void TVX_Application::SetAllMouseWheelDudesToFalse()
{
    MouseWheelNavZoom = MouseWheelVaryStrength = MouseWheelVarySize = MouseWheelVaryDensity =
        MouseWheelVaryHardness = false;
}

void TVX_Application::CreateNewProject()
{
    TVX_WorkerManager* hub = WorkerManager.get();
    // Without a hub nothing is reset, not even the application's own defaults further down.
    if (!hub) return;
    using S = TVX_ManagerSlot;
    // Running work is cancelled before the objects, maps and unions it may be using are deleted.
    hub->CancelAll();
    ProjectSearchPaths.Empty();
    // Both stacks go before the scene, so no undo record outlives the objects it was made for.
    if (TVX_UndoManager* undo = hub->UndoManager()) {
        undo->EmptyUndoStack();
        undo->EmptyRedoStack();
    }
    if (TVX_ObjectManager* objects = hub->ObjectManager()) objects->DeleteAllObjects();
    if (auto* presets = hub->Service<TVX_PresetTrees>(S::Preset)) presets->EmptyPresetTrees();
    if (TVX_MapManager* maps = hub->MapManager()) {
        // The layers are emptied first, so none in this group outlives the maps deleted next.
        maps->GetMapLayerGroup()->Empty();
        maps->DeleteAllMaps();
    }
    if (TVX_MorphManager* morphs = hub->MorphManager()) morphs->DeleteAllUnions();
    if (TVX_SelectionManager* selections = hub->SelectionManager()) selections->DeleteAllUnions();
    if (TVX_LayerManager* groups = hub->LayerManager()) groups->InitializeLayers();
    KZMEvents_PushEvent(12016);
    UseDefaultSettings();
    hub->UseDefaultSettings();
    KZMVirtualMemory_Optimize();
    // The closed project's memory goes back to the system now, not when
    // the next one happens to need it.
    OptimizePolygonMemory();
    // Last, so that it can also hand back what the deletions and the two optimizing calls have
    // just released.
    KZMReturnFreeMemory();
}

void TVX_Application::UseDefaultSettings()
{
    TVX_CallToolDefaults();
    BrushImageSymmetry = true;
    AutoCentre = true;
    SnapToClosestVertex = false;
    SetDoAngleFade(false);
    SetFadeFalloff(0.8f);
    SetFadeCutoff(0.05f);
    const float background1[3] = {0.9f, 0.9f, 0.97f}, background2[3] = {0.97f, 0.97f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        BackgroundColor1b[i] = background1[i];
        BackgroundColor2b[i] = background2[i];
    }
    auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport);
    // The rest is set per viewport; a run without a viewport manager still gets all the defaults
    // above.
    if (!viewports) return;
    for (int i = 0; i < 4; ++i) {
        if (TVX_Viewport* viewport = viewports->GetViewport(i)) {
            viewport->MaterialChannelName = "Color";
            viewport->DisplayMode = 3;
        }
    }
    TVX_Viewport* first = viewports->GetViewport(0);
    // Posted only while viewport 0 is not maximized, so a new project started with it already
    // maximized adds no event.
    if (first && !first->Maximized) KZMEvents_PushEvent(7036);
}

void TVX_Application::OnIdle()
{
    PolygonAllocator_Maintenance();
    for (const auto& [object, mesh] : TVX_ObjectMeshes(0)) mesh->CleanAllSupplementaryStructures();
    // Clears a painting flag still set when the current tool is no paint brush. With a paint brush
    // the flag is left alone, since a stroke may be under way.
    if (auto* tools = TVX_HubService<TVX_ToolServices>(TVX_ManagerSlot::Tool))
        if (!tools->IsCurrentToolAPaintBrush() && tools->IsPainting()) tools->SetPaintingFlag(false);
}

void TVX_Application::OnIdleOrPassive()
{
    // A change to binary saving or to the prompts lasts only until the next pass through here,
    // which restores both defaults.
    SetSaveAsBinaryFile(false);
    __withPrompts = true;
    if (OS.IsInProgress()) OS.NotInProgress();
    using S = TVX_ManagerSlot;
    if (auto* culling = TVX_HubService<TVX_CullingServices>(S::Culling)) culling->UpdateEffectiveCullingMethod();
    if (auto* tools = TVX_HubService<TVX_ToolServices>(S::Tool)) {
        // A selection still flagged at this point is treated as finished: the flag is dropped
        // first, then the surface change is reported and one redraw requested. Later passes skip
        // this until selecting starts again.
        if (tools->IsSelecting()) {
            tools->SetSelectingFlag(false);
            if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnFullSurfaceChanged();
            TVX_CallPostRedisplay();
        }
    }
    // Reseeds from the clock on each pass, so code that needs a repeatable random sequence must
    // set its own seed and not rely on one set before idling.
    KZMSetRandomSeed(static_cast<int>(KZMGetTime()));
    // Releases each map's in-use mark. TVX_Application_PushAllUnusedMapsToVirtualMemory checks
    // MaybeInUse before it pages a map out, so maps touched since the last pass are spared until
    // this runs.
    if (TVX_WorkerManager* hub = TVX_Hub())
        if (TVX_MapManager* maps = hub->MapManager())
            for (TVX_Queue<TKZMMaterialMapSource*> queue = maps->GetMapTree()->GetItemQueue<TKZMMaterialMapSource*>(0);
                 !queue.IsEmpty(); queue++)
                queue.Front()->NoLongerInUse();
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(S::Viewport)) {
        // The view counts as still moving until the timer reads more than 0.5 since the last
        // input: 0.5 exactly keeps the flag, 0.6 clears it and requests one final redraw.
        if (viewports->IsViewMoving() && LastInputTimer.Read() > 0.5) {
            viewports->SetViewMoving(false);
            KZMEvents_PushEvent(7033);
            TVX_CallPostRedisplay();
        }
    }
    CustomProgressMessage = Lang.GetText(kTextProcessing);
    if (TVX_ObjectManager* objects = TVX_Objects())
        if (TVX_Mesh* mesh = objects->GetCurrentMesh()) {
            TVX_Mesh::PopHiddenGroupsToTheEnd(mesh->GetMorphTree());
            TVX_Mesh::PopHiddenGroupsToTheEnd(mesh->GetSelectionTree());
        }
    if (TVX_WorkerManager* hub = TVX_Hub()) hub->OnIdle();
    // Whole gibibytes, each step rounding down: below 1 GiB free the pager
    // writes out what it holds.
    const uint64_t gibibytes = (TVX_CallFreeMemory() >> 20) >> 10;
    // 1073741823 free bytes shift to 1023 and then to 0, so the pager is flushed; one byte more
    // gives 1024 and then 1, and it is not. A reading of 0, the fallback's answer when the
    // statistics cannot be read, flushes too.
    if (gibibytes == 0) KZMVirtualMemory_Flush();
}

bool TVX_Application::ExitRequested()
{
    if (!OS.MessageYesNo("%s", Lang.GetText(kTextExitQuestion))) return false;
    // The stamping worker is stopped before anything is saved or destroyed, since it may be using
    // the paint scratch that the destructor frees.
    TVX_CallCleanupOverlayWorkhorse();
    SaveSettings();
    // Emptied before the object is deleted, so no queued event is left to run against it.
    KZMEvents_Clean();
    TVX_CallCleanMasterList();
    // The object must have been made with new. No member may be touched after this line; the
    // remaining steps use only globals and free functions.
    delete this;  // the destructor saves the settings once more and clears App
    CleanMathLookupTables();
    KZMVirtualMemory_Cleanup();
    // The interface texture pointers were borrowed from the texture list, so the textures are
    // cleaned up here and not by the destructor.
    TVX_GL_CleanupTextures();
    Lang.Empty();
    OS.CleanArguments();
    KZMglut_Ext_Clean();
    OptimizePolygonMemory();
    // The process ends here, so a caller only ever sees the false returned for No.
    OS.Exit(0);
}

void TVX_Application_PushAllUnusedMapsToVirtualMemory()
{
    KZMVirtualMemory_Flush();
    if (TVX_WorkerManager* hub = TVX_Hub())
        if (TVX_MapManager* maps = hub->MapManager())
            for (TVX_Queue<TKZMMaterialMapSource*> queue = maps->GetMapTree()->GetItemQueue<TKZMMaterialMapSource*>(0);
                 !queue.IsEmpty(); queue++)
                if (!queue.Front()->MaybeInUse()) queue.Front()->PushPixelsToVirtualMemory();
    // The first flush clears what the pager already held; this one writes out the pixels the loop
    // has just handed over.
    KZMVirtualMemory_Flush();
}
