#include "app/TVX_WorkerManager.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "AppTestScene.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_MaterialManager.h"
#include "app/TVX_Manager.h"
#include "app/TVX_ManagerSlots.h"
#include "app/managers/TVX_StateVariableManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "mesh/TKZMMeshHooks.h"

// The tool manager lives on a higher floor; this stand-in of its class lets
// the test see the hub hand out a typed manager and link it.
class TVX_ToolManager : public virtual TVX_Manager {};

namespace {

// The creation order the hub must follow, written out here.
const std::vector<std::string> kOrder = {
    "TVX_StateVariableManager", "TVX_CullingManager",      "TVX_SymmetryManager",   "TVX_ViewportManager",
    "TVX_ViewportHoverManager", "TVX_ToolManager",         "TVX_RenderManager",     "TVX_HotkeyManager",
    "TVX_TouchupRenderManager", "TVX_VertexWeightManager", "TVX_BrushTileManager",  "TVX_BrushShapeManager",
    "TVX_ObjectManager",        "TVX_LayerManager",        "TVX_MapManager",        "TVX_SubDManager",
    "TVX_PresetManager",        "TVX_MaterialManager",     "TVX_UndoManager",       "TVX_NavigationManager",
    "TVX_UtilityManager",       "TVX_MorphManager",        "TVX_SelectionManager",  "TVX_IOManager",
};

class RecordingManager : public virtual TVX_Manager {
public:
    RecordingManager(const std::string& name, std::vector<std::string>& log, bool viewportDependent)
        : log(log), viewportDependent(viewportDependent)
    {
        SetName("%s", name.c_str());
        log.push_back("create " + name);
    }
    void Initialize() override { log.push_back(std::string("Initialize ") + GetName()); }
    void OnIdle() override { log.push_back(std::string("OnIdle ") + GetName()); }
    void CancelWork() override { log.push_back(std::string("CancelWork ") + GetName()); }
    bool IsViewportDependent() override { return viewportDependent; }
    void UseDefaultSettings() override { log.push_back(std::string("UseDefaultSettings ") + GetName()); }

private:
    std::vector<std::string>& log;
    bool viewportDependent;
};

std::vector<std::string> Expected(const std::string& call, const std::vector<std::string>& names)
{
    std::vector<std::string> lines;
    for (const std::string& name : names) lines.push_back(call + " " + name);
    return lines;
}

struct Hub : testing::Test {
    void RegisterRecorders()
    {
        const std::vector<std::string> dependent = {"TVX_CullingManager", "TVX_ViewportHoverManager",
                                                    "TVX_TouchupRenderManager", "TVX_VertexWeightManager"};
        for (int i = 0; i < TVX_ManagerSlotCount; ++i) {
            const auto slot = static_cast<TVX_ManagerSlot>(i);
            const std::string name = TVX_ManagerClassName(slot);
            const bool isDependent = std::find(dependent.begin(), dependent.end(), name) != dependent.end();
            TVX_RegisterManagerFactory(slot, [this, name, isDependent] {
                auto* manager = new RecordingManager(name, log, isDependent);
                return TVX_ManagerMade{manager, nullptr};
            });
        }
    }
    std::vector<std::string> log;
};

// The hub creates the managers in the fixed order and relays every lifecycle
// call to all of them in that order; only the four that depend on the
// viewports are cancelled with them.
TEST_F(Hub, CreatesAndRelaysInTheFixedOrder)
{
    RegisterRecorders();
    TVX_WorkerManager hub;
    EXPECT_EQ(log, Expected("create", kOrder));
    for (const char* call : {"Initialize", "OnIdle", "CancelWork", "UseDefaultSettings"}) {
        SCOPED_TRACE(call);
        log.clear();
        const std::string which = call;
        if (which == "Initialize") hub.Initialize();
        if (which == "OnIdle") hub.OnIdle();
        if (which == "CancelWork") hub.CancelAll();
        if (which == "UseDefaultSettings") hub.UseDefaultSettings();
        EXPECT_EQ(log, Expected(call, kOrder));
    }
    log.clear();
    hub.CancelAllViewportDependentWorkers();
    EXPECT_EQ(log, Expected("CancelWork", {"TVX_CullingManager", "TVX_ViewportHoverManager",
                                           "TVX_TouchupRenderManager", "TVX_VertexWeightManager"}));
    // A hub that is not the application's is not the mesh code's to stop.
    log.clear();
    TVX_CancelAllViewportDependentWorkers();
    EXPECT_TRUE(log.empty());
}

// The mesh code stops the viewport workers through the application's hub
// (the hook the application installs for the floors below it).
TEST_F(Hub, MeshCodeStopsTheViewportWorkersOfTheApplicationsHub)
{
    RegisterRecorders();
    AppFixture app;  // its own vertex-weight manager counts instead of recording
    const int cancelled = app.VertexWeights()->cancels;
    log.clear();
    TVX_CancelAllViewportDependentWorkers();
    EXPECT_EQ(log, Expected("CancelWork", {"TVX_CullingManager", "TVX_ViewportHoverManager", "TVX_TouchupRenderManager"}));
    EXPECT_EQ(app.VertexWeights()->cancels, cancelled + 1);
}

TEST_F(Hub, ManagerQueueIsACopy)
{
    TVX_WorkerManager hub;
    TVX_Queue<TVX_Manager*> queue = hub.GetManagerQueue();
    ASSERT_EQ(queue.Count(), 24);
    while (!queue.IsEmpty()) queue++;
    EXPECT_EQ(hub.Managers.Count(), 24);
    EXPECT_EQ(hub.GetManagerQueue().Count(), 24);
}

// Without registrations the slots of this floor hold the real managers and
// every other slot a plain manager named after the class it stands for.
TEST_F(Hub, SlotsWithoutAFactoryHoldPlainManagers)
{
    TVX_WorkerManager hub;
    for (int i = 0; i < TVX_ManagerSlotCount; ++i) {
        SCOPED_TRACE(kOrder[static_cast<size_t>(i)]);
        EXPECT_STREQ(hub.Managers[i]->GetName(), kOrder[static_cast<size_t>(i)].c_str());
        EXPECT_FALSE(hub.Managers[i]->IsViewportDependent() &&
                     kOrder[static_cast<size_t>(i)] != "TVX_TouchupRenderManager");
    }
    EXPECT_NE(hub.StateVariableManager(), nullptr);
    EXPECT_NE(hub.RenderManager(), nullptr);
    EXPECT_NE(hub.TouchupRenderManager(), nullptr);
    EXPECT_NE(hub.MapManager(), nullptr);
    EXPECT_NE(hub.MaterialManager(), nullptr);
    EXPECT_NE(hub.UndoManager(), nullptr);
    EXPECT_NE(hub.UtilityManager(), nullptr);
    EXPECT_NE(hub.ObjectManager(), nullptr);
    EXPECT_NE(hub.LayerManager(), nullptr);
    EXPECT_NE(hub.MorphManager(), nullptr);
    EXPECT_NE(hub.SelectionManager(), nullptr);
    EXPECT_EQ(hub.ToolManager(), nullptr);
    EXPECT_EQ(hub.IOManager(), nullptr);
    EXPECT_EQ(static_cast<TVX_Manager*>(hub.UndoManager()), hub.Manager(TVX_ManagerSlot::Undo));
}

TEST_F(Hub, LinksTheToolManagerOnce)
{
    TVX_RegisterManagerFactory(TVX_ManagerSlot::Tool, TVX_MakeManager<TVX_ToolManager>);
    TVX_WorkerManager hub;
    ASSERT_NE(hub.ToolManager(), nullptr);
    EXPECT_EQ(static_cast<TVX_Manager*>(hub.ToolManager()), hub.Manager(TVX_ManagerSlot::Tool));
    TVX_ToolManager_Aware* link = hub.StateVariableManager();
    EXPECT_EQ(link->GetInstance(), hub.ToolManager());
    try {
        link->SetInstance(nullptr);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Cannot set instance more than once in Aware class");
    }
}

// Passing a tree's root spares that tree; every other tree and every material
// channel loses its highlights.
TEST_F(Hub, ClearHighlightedItemsSparesOnlyTheTreeItIsGiven)
{
    AppFixture app;
    TVX_Object* object = app.AddObject("Head");
    BuildGridMesh(*object->GetMesh(), 1, 1);
    object->GetMesh()->materials = std::make_unique<TKZMMaterialList>();
    auto* material = new TKZMMaterial;
    object->GetMesh()->materials->AddItem(material);
    material->GetChannel(0)->SetMultiSelected(true);
    material->GetChannel(1)->SetMultiSelected(true);
    object->SetMultiSelected(true);
    TVX_MapManager* maps = app.Hub()->MapManager();
    TKZMMaterialMapSource* map = maps->CreateMapSource();
    map->SetMultiSelected(true);

    app.Hub()->ClearHighlightedItems(app.Objects()->GetObjectTree());
    EXPECT_TRUE(object->MultiSelected());
    EXPECT_FALSE(map->MultiSelected());
    EXPECT_FALSE(material->GetChannel(0)->MultiSelected());

    material->GetChannel(1)->SetMultiSelected(true);
    app.Hub()->ClearHighlightedItems(material->GetChannel(1));
    EXPECT_FALSE(object->MultiSelected());
    EXPECT_TRUE(material->GetChannel(1)->MultiSelected());
}

}  // namespace
