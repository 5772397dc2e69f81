#pragma once
// A small scene for the application core's tests: stand-ins for the managers
// of higher floors that the core asks through TVX_ManagerServices.h (four
// viewports that count what they are told, the tool manager's switches, the
// brush tiling, a symmetry and a vertex-weight manager) registered in their
// hub slots, and a fixture that starts the pager, the worker pool and a
// headless application object with its real managers on a temporary
// installation folder. Objects are real scene objects with their meshes.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_Manager.h"
#include "app/TVX_ManagerSlots.h"
#include "app/TVX_ManagerServices.h"
#include "app/TVX_WorkerManager.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMPolyMesh.h"
#include "mesh/TVX_TreeGroup.h"
#include "render/raster/TVX_Layer.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SceneHooks.h"
#include "support/ScriptedOS.h"
#include "support/TempFolder.h"

class TestViewportManager : public virtual TVX_Manager, public TVX_ViewportServices {
public:
    TestViewportManager();
    TVX_Viewport* GetViewport(int index) override;
    TVX_Viewport* CurrentViewport() override { return GetViewport(current); }
    void OnAllViewportsChanged() override { ++changes; }
    bool DoesChannelInvalidateSubDRender(const char*) override { return false; }
    void InitializeAfterMainWindowCreated() override {}
    bool IsViewMoving() override { return moving; }
    void SetViewMoving(bool on) override { moving = on; }
    void SetFlashSelection() override { flashSelection = true; }
    void ClearFlashSelection() override { flashSelection = false; }
    void SetFlashLayerColors() override { ++layerFlashes; }
    void ProcessAutoViewports() override { ++autoViewports; }
    int GetSpecialDisplayMode() override { return specialMode; }
    void SetSpecialDisplayMode(int mode) override { specialMode = mode; }
    bool GetClosestPolygonAndMesh(TVX_Viewport*, int, int, TVX_MeshRoot*& mesh, int& polygon) override
    {
        mesh = hitMesh;
        polygon = hitPolygon;
        return hitMesh != nullptr;
    }
    std::vector<std::unique_ptr<TVX_Viewport>> viewports;
    int current = 0;
    int changes = 0;
    bool moving = false;
    bool flashSelection = false;
    int layerFlashes = 0;
    int autoViewports = 0;
    int specialMode = 0;
    TVX_MeshRoot* hitMesh = nullptr;  // what GetClosestPolygonAndMesh answers
    int hitPolygon = -1;
};

class TestToolManager : public virtual TVX_Manager, public TVX_ToolServices {
public:
    bool IsCurrentToolAPaintBrush() override { return paintBrush; }
    bool IsPainting() override { return painting; }
    void SetPaintingFlag(bool on) override { painting = on; }
    bool IsSelecting() override { return selecting; }
    void SetSelectingFlag(bool on) override { selecting = on; }
    bool GetPaintChannel(TVX_PaintChannel channel) override { return switches[static_cast<int>(channel)]; }
    bool DoesBrushDependOnViewport() override { return dependsOnViewport; }
    bool switches[7] = {true, false, false, false, false, false, false};
    bool dependsOnViewport = false;
    bool paintBrush = false, painting = false, selecting = false;
};

class TestSymmetryManager : public virtual TVX_Manager, public TVX_SymmetryServices {
public:
    bool DoUseSymmetry(TVX_MeshRoot*) override { return useSymmetry; }
    void SetActiveSymmetryMapForMesh(TVX_MeshRoot* mesh) override { activeMeshes.push_back(mesh); }
    void AddMesh(TVX_MeshRoot* mesh) override { ++meshes[mesh]; }
    void RemoveMesh(TVX_MeshRoot* mesh) override { --meshes[mesh]; }
    bool useSymmetry = false;
    std::vector<TVX_MeshRoot*> activeMeshes;  // every SetActiveSymmetryMapForMesh, in order
    std::map<TVX_MeshRoot*, int> meshes;      // registrations
};

class TestVertexWeightManager : public virtual TVX_Manager, public TVX_VertexWeightServices {
public:
    TestVertexWeightManager() { SetName("%s", "TVX_VertexWeightManager"); }
    void InvalidateAll() override { ++invalidations; }
    // Viewport-dependent, as the real one is.
    bool IsViewportDependent() override { return true; }
    void CancelWork() override { ++cancels; }
    int invalidations = 0;
    int cancels = 0;
};

class TestBrushTileManager : public virtual TVX_Manager, public TVX_BrushTiling {
public:
    TVX_TilingState GetTilingState() override { return state; }
    void SetTilingState(const TVX_TilingState& value) override { state = value; }
    TVX_TilingState state;
};

// Registers the stand-ins in their slots (until the hooks are reset).
void RegisterTestSceneManagers();

// A headless application on a temporary installation folder, with the
// stand-in managers, the pager (its writer thread off, so only flushes
// and hard pauses touch the disk) and the worker pool.
// A headless program's surroundings: the scripted OS back end, a temporary
// installation folder (with its anchor file) and user configuration folder,
// the message lines, the worker pool and the pager. The application object
// is started by the fixture once it has registered the managers it wants in
// the hub slots, and deleted (at the latest) when the installation ends.
class TestInstallation {
public:
    TestInstallation();
    ~TestInstallation();
    TestInstallation(const TestInstallation&) = delete;
    TestInstallation& operator=(const TestInstallation&) = delete;

    void StartApplication();
    void StopApplication();

    ScriptedOS scripted;
    TempFolder install;
    TempFolder config;  // the user's configuration folder: each fixture starts without settings
    std::vector<std::string> messages;  // every message and warning line, with "> " or "! "

private:
    std::string savedMainPath;
};

class AppFixture : public TestInstallation {
public:
    AppFixture();

    TVX_WorkerManager* Hub() const { return App->GetWorkerManager(); }
    TVX_ObjectManager* Objects() const { return Hub()->ObjectManager(); }
    TVX_LayerManager* Layers() const { return Hub()->LayerManager(); }
    // A new object named `name` at the end of the object tree, with an empty
    // mesh (BuildGridMesh gives it polygons).
    TVX_Object* AddObject(const char* name);
    TestViewportManager* Viewports() const;
    TestSymmetryManager* Symmetry() const;
    TestVertexWeightManager* VertexWeights() const;
    TestToolManager* Tools() const;
    TestBrushTileManager* Tiling() const;
};

// A quad mesh of `columns` x `rows` quads over the unit square, its texture
// coordinates the positions' x and y, every polygon on material 0 and group 0.
void BuildGridMesh(TKZMPolyMesh& mesh, int columns, int rows);

// --- Definitions ---



inline TestViewportManager::TestViewportManager()
{
    SetName("%s", "TVX_ViewportManager");
    for (int i = 0; i < 4; ++i) viewports.push_back(std::make_unique<TVX_Viewport>());
}

inline TVX_Viewport* TestViewportManager::GetViewport(int index)
{
    return index >= 0 && index < 4 ? viewports[static_cast<size_t>(index)].get() : nullptr;
}

inline void RegisterTestSceneManagers()
{
    TVX_RegisterManagerFactory(TVX_ManagerSlot::Symmetry, TVX_MakeManager<TestSymmetryManager>);
    TVX_RegisterManagerFactory(TVX_ManagerSlot::VertexWeight, TVX_MakeManager<TestVertexWeightManager>);
    TVX_RegisterManagerFactory(TVX_ManagerSlot::Viewport, TVX_MakeManager<TestViewportManager>);
    TVX_RegisterManagerFactory(TVX_ManagerSlot::Tool, TVX_MakeManager<TestToolManager>);
    TVX_RegisterManagerFactory(TVX_ManagerSlot::BrushTile, TVX_MakeManager<TestBrushTileManager>);
}

inline TestInstallation::TestInstallation()
{
    savedMainPath = OS.GetMainPath();
    scripted.configFolder = config.Root();
    install.Write("Data/anchor.dat", "anchor");
    OS.SetMainPath(install.Root());
    OS.AssignOnPrintMessage([this](const char* text) { messages.push_back(std::string("> ") + text); });
    OS.AssignOnWarningMessage([this](const char* text) { messages.push_back(std::string("! ") + text); });
    ThreadCruncher_Initialize();
    KZMVirtualMemory_InitializeWithoutWriter();
}

inline TestInstallation::~TestInstallation()
{
    StopApplication();
    KZMVirtualMemory_Cleanup();
    OS.SetMainPath(savedMainPath);
}

inline void TestInstallation::StartApplication()
{
    // The first run's driver notice is answered by the scripted back end.
    new TVX_Application("Tarvix");
    App->Initialize();
}

inline void TestInstallation::StopApplication()
{
    delete App;
}

inline AppFixture::AppFixture()
{
    RegisterTestSceneManagers();
    StartApplication();
}

template <class T>
inline T* SlotAs(TVX_ManagerSlot slot)
{
    return dynamic_cast<T*>(App->GetWorkerManager()->Manager(slot));
}

inline TVX_Object* AppFixture::AddObject(const char* name)
{
    TVX_Object* object = Objects()->CreateNewObject();
    object->SetName("%s", name);
    object->SetMesh(TVX_CreateNewMesh(object));
    return object;
}
inline TestSymmetryManager* AppFixture::Symmetry() const { return SlotAs<TestSymmetryManager>(TVX_ManagerSlot::Symmetry); }
inline TestVertexWeightManager* AppFixture::VertexWeights() const
{
    return SlotAs<TestVertexWeightManager>(TVX_ManagerSlot::VertexWeight);
}
inline TestViewportManager* AppFixture::Viewports() const { return SlotAs<TestViewportManager>(TVX_ManagerSlot::Viewport); }
inline TestToolManager* AppFixture::Tools() const { return SlotAs<TestToolManager>(TVX_ManagerSlot::Tool); }
inline TestBrushTileManager* AppFixture::Tiling() const { return SlotAs<TestBrushTileManager>(TVX_ManagerSlot::BrushTile); }

inline void BuildGridMesh(TKZMPolyMesh& mesh, int columns, int rows)
{
    const int vertexCount = (columns + 1) * (rows + 1);
    const int polygonCount = columns * rows;
    mesh.Create(vertexCount, vertexCount, vertexCount, polygonCount);
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x) {
            const int v = y * (columns + 1) + x;
            const float u = static_cast<float>(x) / columns, w = static_cast<float>(y) / rows;
            mesh.baseVertices.data[v * 3] = u;
            mesh.baseVertices.data[v * 3 + 1] = w;
            mesh.baseVertices.data[v * 3 + 2] = 0.0f;
            mesh.textureVertices.data[v * 2] = u;
            mesh.textureVertices.data[v * 2 + 1] = w;
        }
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            TKZMPolygon& polygon = mesh.GetPolygon(y * columns + x);
            polygon.SetCount(4);
            const int corner = y * (columns + 1) + x;
            const int corners[4] = {corner, corner + 1, corner + columns + 2, corner + columns + 1};
            for (int k = 0; k < 4; ++k) polygon.points[k].v = polygon.points[k].vt = corners[k];
            polygon.material = 0;
            polygon.group = 0;
        }
    mesh.AfterRawBuild();
}
