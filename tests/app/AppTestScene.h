#pragma once
// Header only (the test program builds its *_test.cpp files alone).
//
// A small scene for the application core's tests: stand-ins for the managers
// that the core asks through TVX_ManagerServices.h (objects with meshes, the
// 32 display groups, four viewports, the tool manager's switches, the brush
// tiling) registered in their hub slots, and a fixture that starts the pager,
// the worker pool and a headless application object on a temporary
// installation folder.
//
// The objects are plain scene items holding a TKZMPolyMesh; the test object
// manager's map-topology update rebuilds each binding's polygon list from
// the materials' channels, as the scene mesh does.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_Manager.h"
#include "app/TVX_ManagerSlots.h"
#include "app/TVX_ManagerServices.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "core/TThreadCruncher.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMPolyMesh.h"
#include "mesh/TVX_TreeGroup.h"
#include "render/raster/TVX_Layer.h"
#include "render/raster/TVX_Viewport.h"
#include "support/ScriptedOS.h"
#include "support/TempFolder.h"

// An object: a named scene item owning its mesh.
class TestObject : public virtual TVX_Thingy {
public:
    explicit TestObject(const char* name) { SetName("%s", name); }
    std::unique_ptr<TKZMPolyMesh> mesh = std::make_unique<TKZMPolyMesh>();
};

class TestObjectManager : public virtual TVX_Manager, public TVX_SceneObjects, public TVX_HighlightTrees {
public:
    TestObjectManager();
    // Appends a new object (owned by the object tree).
    TestObject* AddObject(const char* name);

    TVX_Queue<TVX_Thingy*> GetObjectQueue(int flags) override;
    TKZMPolyMesh* GetObjectMesh(TVX_Thingy* object) override;
    TVX_Thingy* GetCurrentObject() override { return GetThingyFromID<TVX_Thingy>(currentID); }
    void SetCurrentObject(TVX_Thingy* object) override { currentID = object ? object->GetID() : 0; }
    void DeleteAllObjects() override;
    void OnShapeChanged(bool, bool, bool) override { ++shapeChanges; }
    void OnFullSurfaceChanged() override {}
    void UpdateLockedLayers() override {}
    void UpdateVisibleLayers() override {}
    void OnMeshMapTopologyChanged(TVX_Thingy* object) override;
    void TestForPaintingOverlap(TVX_Thingy*) override {}
    void CleanMapBindings(TVX_Thingy* object) override;
    void GetHighlightTrees(std::vector<TVX_TopTreeGroup*>& trees) override { trees.push_back(&tree); }

    TVX_TopTreeGroup tree;
    uint32_t currentID = 0;
    int shapeChanges = 0;
};

class TestLayerManager : public virtual TVX_Manager, public TVX_DisplayGroups {
public:
    TestLayerManager();
    TVX_Layer* GetDisplayGroup(int index) override;
    void InitializeLayers() override;
    std::vector<std::unique_ptr<TVX_Layer>> groups;
};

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
    std::vector<std::unique_ptr<TVX_Viewport>> viewports;
    int current = 0;
    int changes = 0;
    bool moving = false;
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
class AppFixture {
public:
    AppFixture();
    ~AppFixture();

    TVX_WorkerManager* Hub() const { return App->GetWorkerManager(); }
    TestObjectManager* Objects() const;
    TestLayerManager* Layers() const;
    TestViewportManager* Viewports() const;
    TestToolManager* Tools() const;
    TestBrushTileManager* Tiling() const;

    ScriptedOS scripted;
    TempFolder install;
    TempFolder config;  // the user's configuration folder: each fixture starts without settings
    std::vector<std::string> messages;  // every message and warning line, with "> " or "! "

private:
    std::string savedMainPath;
};

// A quad mesh of `columns` x `rows` quads over the unit square, its texture
// coordinates the positions' x and y, every polygon on material 0 and group 0.
void BuildGridMesh(TKZMPolyMesh& mesh, int columns, int rows);

// --- Definitions ---



inline TestObjectManager::TestObjectManager() { SetName("%s", "TVX_ObjectManager"); }

inline TestObject* TestObjectManager::AddObject(const char* name)
{
    auto* object = new TestObject(name);
    tree.AddItem(object);
    return object;
}

inline TVX_Queue<TVX_Thingy*> TestObjectManager::GetObjectQueue(int flags)
{
    TVX_Queue<TVX_Thingy*> queue;
    for (TVX_Thingy* item : tree.GetPreOrderList(false, true, false).items) {
        auto* object = dynamic_cast<TestObject*>(item);
        if (!object) continue;
        if ((flags & 4) && !object->MultiSelected()) continue;
        if (flags & 1) {
            bool selected = false;
            for (int v = 0; v < object->mesh->GetVertexCount() && !selected; ++v)
                selected = object->mesh->GetResolvedVSelect(v) > 0.0001f;
            if (!selected) continue;
        }
        queue.Push(object);
    }
    return queue;
}

inline TKZMPolyMesh* TestObjectManager::GetObjectMesh(TVX_Thingy* object)
{
    auto* own = dynamic_cast<TestObject*>(object);
    return own ? own->mesh.get() : nullptr;
}

inline void TestObjectManager::DeleteAllObjects()
{
    for (TVX_Thingy* item : tree.Items().items) delete item;
    tree.Items().Clear();
    currentID = 0;
}

inline void TestObjectManager::OnMeshMapTopologyChanged(TVX_Thingy* object)
{
    TKZMPolyMesh* mesh = GetObjectMesh(object);
    if (!mesh || !mesh->materialMaps) return;
    for (TVX_Thingy* item : mesh->materialMaps->items) {
        auto* binding = dynamic_cast<TKZMMaterialMap*>(item);
        if (!binding) continue;
        std::vector<int32_t> polygons;
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            const int material = mesh->vGetPolyM(p);
            auto* owner = mesh->materials ? mesh->materials->Get(material) : nullptr;
            if (owner && owner->IsMapInMaterial(binding)) polygons.push_back(p);
        }
        binding->SetPolygonList(std::move(polygons), 0);
    }
}

inline void TestObjectManager::CleanMapBindings(TVX_Thingy* object)
{
    TKZMPolyMesh* mesh = GetObjectMesh(object);
    if (!mesh || !mesh->materialMaps) return;
    auto& items = mesh->materialMaps->items;
    for (auto it = items.begin(); it != items.end();) {
        auto* binding = dynamic_cast<TKZMMaterialMap*>(*it);
        bool used = false;
        for (int m = 0; binding && mesh->materials && m < mesh->materials->Count(); ++m)
            used = used || (mesh->materials->Get(m) && mesh->materials->Get(m)->IsMapInMaterial(binding));
        if (binding && binding->GetMapSource() && used) {
            ++it;
        } else {
            delete *it;
            it = items.erase(it);
        }
    }
    for (int m = 0; mesh->materials && m < mesh->materials->Count(); ++m)
        if (TKZMMaterial* material = mesh->materials->Get(m))
            for (TKZMMaterialChannel* channel : material->Channels().items)
                if (!channel->GetMapBinding()) channel->SetMapID(0);
}

inline TestLayerManager::TestLayerManager()
{
    SetName("%s", "TVX_LayerManager");
    InitializeLayers();
}

inline TVX_Layer* TestLayerManager::GetDisplayGroup(int index)
{
    return index >= 0 && index < static_cast<int>(groups.size()) ? groups[static_cast<size_t>(index)].get() : nullptr;
}

inline void TestLayerManager::InitializeLayers()
{
    groups.clear();
    for (int i = 0; i < kCount; ++i) {
        groups.push_back(std::make_unique<TVX_Layer>());
        groups.back()->SetName("Group %d", i);
        groups.back()->SetEnabled(i == 0 || i >= 30);
    }
}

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
    TVX_RegisterManagerFactory(TVX_ManagerSlot::Object, TVX_MakeManager<TestObjectManager>);
    TVX_RegisterManagerFactory(TVX_ManagerSlot::Layer, TVX_MakeManager<TestLayerManager>);
    TVX_RegisterManagerFactory(TVX_ManagerSlot::Viewport, TVX_MakeManager<TestViewportManager>);
    TVX_RegisterManagerFactory(TVX_ManagerSlot::Tool, TVX_MakeManager<TestToolManager>);
    TVX_RegisterManagerFactory(TVX_ManagerSlot::BrushTile, TVX_MakeManager<TestBrushTileManager>);
}

inline AppFixture::AppFixture()
{
    savedMainPath = OS.GetMainPath();
    scripted.configFolder = config.Root();
    install.Write("Data/anchor.dat", "anchor");
    OS.SetMainPath(install.Root());
    OS.AssignOnPrintMessage([this](const char* text) { messages.push_back(std::string("> ") + text); });
    OS.AssignOnWarningMessage([this](const char* text) { messages.push_back(std::string("! ") + text); });
    ThreadCruncher_Initialize();
    KZMVirtualMemory_InitializeWithoutWriter();
    RegisterTestSceneManagers();
    // The first run's driver notice is answered by the scripted back end.
    new TVX_Application("Tarvix");
    App->Initialize();
}

inline AppFixture::~AppFixture()
{
    delete App;
    KZMVirtualMemory_Cleanup();
    OS.SetMainPath(savedMainPath);
}

template <class T>
inline T* SlotAs(TVX_ManagerSlot slot)
{
    return dynamic_cast<T*>(App->GetWorkerManager()->Manager(slot));
}

inline TestObjectManager* AppFixture::Objects() const { return SlotAs<TestObjectManager>(TVX_ManagerSlot::Object); }
inline TestLayerManager* AppFixture::Layers() const { return SlotAs<TestLayerManager>(TVX_ManagerSlot::Layer); }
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
